#include "remastered/lighting/editor_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/alloc_limit.h"
#include "support/test_support.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;
using test::LogCapture;
using Clock = std::chrono::steady_clock;

// A side window of the tests: a blocking TCP client, from 127.0.0.1 or another loopback
// address.
class Client {
public:
    explicit Client(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) ADD_FAILURE() << "bind " << from;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ADD_FAILURE() << "connect";
    }
    ~Client() { close(); }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    // The next line, or empty after the timeout.
    std::string readLine(int ms = 2000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return {};
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    // Whether the game closed its end (within the timeout).
    bool closedByPeer(int ms = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK) == 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Ends the connection both ways, waking a send blocked on another thread.
    void shutdown() { ::shutdown(fd_, SHUT_RDWR); }
    // Vanishes as a killed process would: a reset in place of an orderly end.
    void reset() {
        const linger now{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close();
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

class EditorLinkIo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(link_.listen(0, why)) << why;
        ASSERT_GT(link_.port(), 0);
    }
    // Polls like a frame would until the predicate holds or two seconds pass.
    template <class F>
    bool pollUntil(F&& done, EditorLink::Poll* last = nullptr) {
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            const EditorLink::Poll p = link_.poll(messages_);
            if (last) {
                last->connectedNow |= p.connectedNow;
                last->wentAway |= p.wentAway;
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool connect(Client& c) {
        (void)c;
        return pollUntil([&] { return link_.connected(); });
    }
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const json& m : messages_) out.push_back(m.value("op", ""));
        return out;
    }

    EditorLink link_;
    std::vector<json> messages_;
};

TEST_F(EditorLinkIo, MessagesInOneSegmentOrSplitAreEachHandledOnceInOrder) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    c.send("{\"op\":\"a\"}\n{\"op\":\"b\"}\n{\"op\":\"c");
    ASSERT_TRUE(pollUntil([&] { return messages_.size() == 2; }));
    c.send("\"}\r\n");
    ASSERT_TRUE(pollUntil([&] { return messages_.size() == 3; }));
    EXPECT_EQ(ops(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(EditorLinkIo, BlankLinesAreSkippedAndBadOnesWarnedWhileTheLinkStays) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    LogCapture log;
    c.send("\r\n \t \n\n{nope\n{\"op\": \"after\"} // a comment\n{\"op\":\"ok\"}\n");
    ASSERT_TRUE(pollUntil([&] { return messages_.size() == 1; }));
    EXPECT_EQ(ops(), std::vector<std::string>{"ok"});
    EXPECT_EQ(log.count("lighting editor: bad message: "), 2) << log.all();
    EXPECT_TRUE(link_.connected());
}

TEST_F(EditorLinkIo, BinaryGarbageIsRefusedLineByLineWithBoundedWarnings) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    LogCapture log;
    std::mt19937 rng(7);
    std::string garbage(1 << 20, '\0');
    for (char& ch : garbage) ch = char(rng() & 0xff);
    c.send(garbage);
    c.send("\n{\"op\":\"ok\"}\n");
    // Now and then a piece of garbage is a JSON value (a lone digit); the editor refuses
    // what is no object.
    ASSERT_TRUE(pollUntil([&] { return !messages_.empty() && messages_.back() == json{{"op", "ok"}}; }));
    EXPECT_LE(log.count("lighting editor: bad message: "), 20) << "the log is not flooded";
    EXPECT_TRUE(link_.connected());
}

// Lines that are not JSON and the editor's own refusals (ops it does not know, messages it
// cannot take) count against one limit of warnings per connection; a new connection starts
// its own. A flood of unknown ops once put a megabyte of warnings into the log in 10 s.
TEST_F(EditorLinkIo, EveryKindOfBadMessageCountsAgainstOneLimit) {
    for (int connection = 0; connection < 2; ++connection) {
        Client c(link_.port());
        ASSERT_TRUE(connect(c));
        LogCapture log;
        std::string lines;
        for (int i = 0; i < 12; ++i) lines += "{nope\n";
        c.send(lines + "{\"op\":\"ok\"}\n");
        ASSERT_TRUE(pollUntil([&] { return !messages_.empty(); }));
        EXPECT_EQ(log.count("lighting editor: bad message: "), 12) << log.all();
        // What the editor refuses of the messages it gets, as it tells it.
        for (int i = 0; i < 30; ++i) link_.warnAboutMessage("unknown message 'op" + std::to_string(i) + "'");
        link_.warnAboutMessage("bad message: [json.exception.type_error.302] type must be number");
        link_.warnAboutMessage("unknown message '" + std::string(100000, 'x') + "'");
        EXPECT_EQ(log.count("lighting editor: unknown message 'op"), 8) << "20 warnings in all: " << log.all();
        EXPECT_EQ(log.count("lighting editor: unknown message 'op7'"), 1);
        EXPECT_EQ(log.count("lighting editor: unknown message 'op8'"), 0);
        EXPECT_EQ(log.count("lighting editor: more bad messages from the side window, not logged"), 1) << log.all();
        EXPECT_FALSE(log.contains("type must be number"));
        EXPECT_EQ(log.lines().size(), 21u) << log.all();
        EXPECT_TRUE(link_.connected());
        c.close();
        ASSERT_TRUE(pollUntil([&] { return !link_.connected(); }));
        messages_.clear();
    }
}

TEST_F(EditorLinkIo, ALineOf100MegabytesIsDroppedWithoutHoldingIt) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    LogCapture log;
    std::thread sender([&] {
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            if (!c.send(piece)) return;
        c.send("\n{\"op\":\"ok\"}\n");
    });
    double longest = 0;
    {
        test::AllocationLimit limit(64u << 20); // far less than the line
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (messages_.empty() && Clock::now() < end) {
            const auto t0 = Clock::now();
            link_.poll(messages_);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        EXPECT_FALSE(limit.exceeded());
    }
    sender.join();
    EXPECT_EQ(ops(), std::vector<std::string>{"ok"});
    EXPECT_EQ(log.count("more than 4194304 bytes, dropped"), 1) << log.all();
    EXPECT_LT(longest, 250) << "one poll took " << longest << " ms";
}

TEST_F(EditorLinkIo, HalfALineWaitsWithoutBlockingTheFrame) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    c.send("{\"op\":\"go");
    double longest = 0;
    for (int i = 0; i < 50; ++i) {
        const auto t0 = Clock::now();
        const EditorLink::Poll p = link_.poll(messages_);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        EXPECT_FALSE(p.wentAway);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(messages_.empty());
    EXPECT_LT(longest, 20);
    c.send("to\"}\n");
    ASSERT_TRUE(pollUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(ops(), std::vector<std::string>{"goto"});
}

TEST_F(EditorLinkIo, ASideWindowLeavingMidMessageHasItsCompleteMessagesHandled) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    c.send("{\"op\":\"a\"}\n{\"op\":\"b\"}\n{\"op\":\"c");
    c.close();
    EditorLink::Poll seen;
    ASSERT_TRUE(pollUntil([&] { return seen.wentAway; }, &seen));
    EXPECT_EQ(ops(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(link_.connected());
}

// A reset side window is gone at the next frame, whatever it left unread behind it: reading
// out a flood's backlog first, 64 messages a frame, would keep the game waiting on a window
// that is no more for as many frames as the socket holds lines.
TEST_F(EditorLinkIo, AResetSideWindowIsGoneAtOnceWithItsBacklogDropped) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    std::string burst;
    for (int i = 0; i < 4000; ++i) burst += "{\"op\":\"goto\",\"s\":1.5}\n";
    ASSERT_TRUE(c.send(burst));
    // Two frames' messages before it goes.
    link_.poll(messages_);
    link_.poll(messages_);
    const size_t before = messages_.size();
    EXPECT_GT(before, 0u);
    c.reset();
    int polls = 0;
    EditorLink::Poll seen;
    while (!seen.wentAway && polls < 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = link_.poll(messages_);
        ++polls;
    }
    EXPECT_TRUE(seen.wentAway);
    EXPECT_LE(polls, 5) << "frames until the reset was seen";
    EXPECT_LT(messages_.size(), 1000u) << "the backlog was handed out";
    EXPECT_FALSE(link_.connected());
}

// The game answers every frame it is asked something, so its answer may be the first to meet
// the reset: the send takes the socket's error with it, and the next frame still sees the
// window gone rather than handing out the backlog for thousands of frames.
TEST_F(EditorLinkIo, AResetMetByASendIsStillSeenAtTheNextFrame) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    std::string burst;
    for (int i = 0; i < 4000; ++i) burst += "{\"op\":\"goto\",\"s\":1.5}\n";
    ASSERT_TRUE(c.send(burst));
    link_.poll(messages_);
    c.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    link_.send(json{{"op", "at"}});
    link_.send(json{{"op", "at"}});
    int polls = 0;
    EditorLink::Poll seen;
    while (!seen.wentAway && polls < 200) {
        seen = link_.poll(messages_);
        ++polls;
    }
    EXPECT_TRUE(seen.wentAway);
    EXPECT_LE(polls, 2) << "frames until the reset was seen";
    EXPECT_LT(messages_.size(), 1000u) << "the backlog was handed out";
    EXPECT_FALSE(link_.connected());
}

TEST_F(EditorLinkIo, APeerFromAnotherAddressIsRefused) {
    LogCapture log;
    Client stranger(link_.port(), "127.0.0.2");
    ASSERT_TRUE(pollUntil([&] { return log.contains("lighting editor: a connection from "); }));
    EXPECT_TRUE(stranger.closedByPeer());
    EXPECT_FALSE(link_.connected());
    EXPECT_TRUE(log.contains("lighting editor: a connection from 127.0.0.2:")) << log.all();
    EXPECT_TRUE(log.contains("refused (only 127.0.0.1 is served)"));
    Client c(link_.port());
    EditorLink::Poll seen;
    ASSERT_TRUE(pollUntil([&] { return seen.connectedNow; }, &seen));
}

TEST_F(EditorLinkIo, ASecondSideWindowIsRefusedAndTheFirstKept) {
    Client first(link_.port());
    ASSERT_TRUE(connect(first));
    LogCapture log;
    Client second(link_.port());
    ASSERT_TRUE(pollUntil([&] { return log.contains("lighting editor: a second side window ("); })) << log.all();
    EXPECT_TRUE(second.closedByPeer());
    first.send("{\"op\":\"still\"}\n");
    ASSERT_TRUE(pollUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(ops(), std::vector<std::string>{"still"});
}

TEST_F(EditorLinkIo, AnHttpRequestIsRefusedAndTheLinkListensOn) {
    LogCapture log;
    {
        Client web(link_.port());
        ASSERT_TRUE(connect(web));
        web.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 13\r\n\r\n{\"op\":\"quit\"}\n");
        EditorLink::Poll seen;
        ASSERT_TRUE(pollUntil([&] { return !link_.connected(); }, &seen));
        EXPECT_FALSE(seen.wentAway) << "not a side window that went away";
        EXPECT_TRUE(messages_.empty()) << "nothing of the request is handled";
        EXPECT_TRUE(log.contains("lighting editor: an HTTP request refused (POST / HTTP/1.1")) << log.all();
    }
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
}

TEST_F(EditorLinkIo, AFloodingSideWindowLeavesEachFrameShort) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::string burst;
        for (int i = 0; i < 1000; ++i) burst += "{\"op\":\"goto\",\"s\":1.5}\n";
        while (!stop && c.send(burst)) {
        }
    });
    std::vector<double> ms;
    size_t most = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < end) {
        messages_.clear();
        const auto t0 = Clock::now();
        link_.poll(messages_);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        most = std::max(most, messages_.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // the rest of a frame
    }
    stop = true;
    c.shutdown();
    flood.join();
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2], longest = ms.back();
    std::printf("a poll under a flood: median %.3f ms, longest %.3f ms over %zu polls\n", median, longest, ms.size());
    EXPECT_EQ(most, EditorLinkLimits().messagesPerFrame);
    EXPECT_LT(median, 2.0);
    EXPECT_LT(longest, 25.0);
}

TEST_F(EditorLinkIo, ASideWindowThatDoesNotReadNeverStallsTheGame) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    LogCapture log;
    const json big = {{"op", "at"}, {"pad", std::string(100000, 'p')}};
    const auto t0 = Clock::now();
    for (int i = 0; i < 200; ++i) link_.send(big);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Only the writing of 20 MB of JSON: a send that waited for room, even briefly, would take
    // seconds for the messages that do not fit.
    EXPECT_LT(ms, 2000);
    EXPECT_LE(link_.queuedBytes(), EditorLinkLimits().maxQueued);
    EXPECT_EQ(log.count("lighting editor: the side window reads too slowly"), 1);
    // What was queued arrives whole, line by line, as the side window reads.
    int lines = 0;
    std::thread reader([&] {
        for (std::string line = c.readLine(); !line.empty(); line = c.readLine(500)) {
            EXPECT_EQ(json::parse(line), big);
            ++lines;
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (link_.queuedBytes() > 0 && Clock::now() < end) {
        link_.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(link_.queuedBytes(), 0u);
    reader.join();
    EXPECT_GE(lines, 40);
}

TEST_F(EditorLinkIo, MessagesGoOutAsCompactLines) {
    Client c(link_.port());
    ASSERT_TRUE(connect(c));
    link_.send({{"op", "hello"}, {"n", 1.5}, {"list", {1, 2}}});
    EXPECT_EQ(c.readLine(), R"({"list":[1,2],"n":1.5,"op":"hello"})");
}

} // namespace
} // namespace vorn::remastered

// Pipes to other programs and the end of a child that does not end: a writer waits while a
// pipe is full only as long as it allows, a reader that went away is an error and no signal,
// and a child is ended and reaped however it resists.
#include "platform/pipe.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

using namespace vorn::platform;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST(Pipe, AWriterWaitsForItsReaderOnlyAsLongAsItAllows) {
    Pipe pipe;
    int error = 0;
    ASSERT_TRUE(makePipe(pipe, 1 << 16, error)) << error;
    const std::vector<char> frame(4 << 20, 'x');
    // Nobody reads: the bound ends the wait.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeAll(pipe.writeFd, frame.data(), frame.size(), 1 << 20, 300, error));
    EXPECT_EQ(error, ETIMEDOUT);
    EXPECT_LT(secondsSince(t0), 5.0);
    // A reader that keeps up: every byte arrives within the bound.
    size_t got = 0;
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const ssize_t n = ::read(pipe.readFd, buffer.data(), buffer.size());
            if (n <= 0) break;
            got += size_t(n);
        }
    });
    const std::vector<char> next(1 << 20, 'y');
    EXPECT_TRUE(writeAll(pipe.writeFd, next.data(), next.size(), 1 << 20, 10000, error)) << error;
    closeFd(pipe.writeFd);
    reader.join();
    EXPECT_GT(got, next.size()) << "what the first write left in the pipe, then all of the second";
    // A reader that went away: a broken pipe, not the end of the process.
    ASSERT_TRUE(makePipe(pipe, 1 << 16, error));
    closeFd(pipe.readFd);
    EXPECT_FALSE(writeAll(pipe.writeFd, next.data(), next.size(), 1 << 20, 300, error));
    EXPECT_EQ(error, EPIPE);
    closeFd(pipe.writeFd);
}

// The bound is on the whole write, not on each wait for room: a reader that takes a page now
// and then (4 KiB every 20 ms, so a wait never lasts long) holds the writer no longer than
// one that takes nothing, where it held it for as long as the whole took.
TEST(Pipe, AReaderThatTakesATrickleHoldsTheWriterNoLongerThanTheBound) {
    Pipe pipe;
    int error = 0;
    ASSERT_TRUE(makePipe(pipe, 1 << 16, error)) << error;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char page[4096];
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::read(pipe.readFd, page, sizeof page) <= 0) break;
        }
    });
    const std::vector<char> frame(2 << 20, 'z');
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeAll(pipe.writeFd, frame.data(), frame.size(), 1 << 20, 300, error));
    EXPECT_EQ(error, ETIMEDOUT);
    EXPECT_LT(secondsSince(t0), 5.0) << "the writer waited for the trickle";
    stop = true;
    closeFd(pipe.writeFd);
    reader.join();
    closeFd(pipe.readFd);
}

TEST(Process, AChildThatDoesNotEndIsEndedAndReaped) {
    // One that ends when asked, and one that ignores the request.
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exec sleep 100", 128 + 15}, {"trap '' TERM; while :; do sleep 0.05; done", 128 + 9}};
    for (const auto& c : cases) {
        const SpawnResult child = spawnProcess("/bin/sh", {"-c", c.script});
        ASSERT_GT(child.pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(endProcess(child.pid, 500), c.status) << c.script;
        EXPECT_LT(secondsSince(t0), 5.0);
        EXPECT_FALSE(processAlive(child.pid)) << c.script;
    }
}

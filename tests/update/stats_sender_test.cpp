/*
 * Runs the statistics sender against a local test server and checks what arrives there and what
 * stays in its folder. The fixture gives each test a fresh server and folder; senders from make()
 * share that folder, so a second one plays the next start of the program. Posts go out beside the
 * test's own thread, so a test waits with eventually() or calls shutdown() before it reads the
 * results. Two files carry state from run to run: stats_pending.jsonl holds unsent events, one per
 * line, and stats_running marks a run that has not reached its quit.
 */
#include "update/stats_sender.h"

#include <chrono>
#include <fstream>
#include <limits>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/process_end.h"
#include "app/core/switches.h"
#include "update/fixture.h"

using namespace vorn;
using namespace vorn::update;
using nlohmann::json;
using vorn::test::LogCapture;
using vorn::test::TempDir;
using vorn::test::TestServer;
namespace fs = std::filesystem;

namespace {

// Whole seconds since 1970, the unit of the "time" field in the pending file and of the posted
// timestamp.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A missing file gives an empty list just as an empty file does, so tests that must tell the two
// apart ask fs::exists.
std::vector<std::string> lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class Stats : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test uses a server that did not
    // start.
    void SetUp() override {
        server = std::make_unique<TestServer>(root.path());
        ASSERT_TRUE(server->running()) << "python3 did not start the test server";
    }
    // An empty endpoint stands for the test server's own address; tests of a dead network pass
    // another one.
    StatsSource source(const std::string& endpoint = "") const {
        StatsSource s;
        s.endpoint = endpoint.empty() ? server->url() + "api/send" : endpoint;
        s.siteId = "site-1";
        s.host = "thevorn.test";
        s.caFile = vorn::test::testCertificate().cert.string();
        return s;
    }
    // The folder is the same for each call within a test, which is what lets a later sender find
    // the files of an earlier one. An empty id makes the sender draw its own.
    std::unique_ptr<StatsSender> make(bool consent = true, const std::string& id = "client-1",
                                      const std::string& endpoint = "") {
        return std::make_unique<StatsSender>(source(endpoint), folder.path(), "TheVornRemastered", "1.0.0", id,
                                             consent);
    }
    // Reads the bodies in the order the server got them. A body that is not JSON makes parse
    // throw, which fails the test.
    std::vector<json> posted() const {
        std::vector<json> out;
        for (auto& p : server->posts()) out.push_back(json::parse(p));
        return out;
    }

    // Members are destroyed in reverse order, so the server goes before the root folder it was
    // started on.
    TempDir root, folder;
    std::unique_ptr<TestServer> server;
};

} // namespace

TEST_F(Stats, EventsArePostedInOrderWhileThePlayerAllowsIt) {
    LogCapture log;
    auto s = make(true, "");
    // The empty id given above was replaced by a random UUID: the 4 is its version digit, and 8,
    // 9, a or b its variant.
    EXPECT_TRUE(std::regex_match(s->clientId(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << s->clientId();
    EXPECT_TRUE(log.contains("stats: " + server->url() + "api/send on, a new random number")) << log.all();
    EXPECT_TRUE(fs::exists(folder / "stats_running"));
    s->setScreenAndLanguage("1920x1080", "fi-FI");
    s->start({{"gpu", "llvmpipe"}, {"cores", 8}});
    s->stageBegin("stage1", 0, "max", 1);
    s->stageEnd("stage1", "max", "cleared", 3, 90.04f / 60.0f);
    s->demoEnd("max", 1200);
    s->quit();
    // The marker goes at quit() itself, before shutdown() is called.
    EXPECT_FALSE(fs::exists(folder / "stats_running"));
    s->shutdown();
    // shutdown() has let the queue drain, so the count needs no waiting: the start, two stage
    // events, the demo's end and the quit.
    ASSERT_EQ(server->posts().size(), 5u) << log.all();
    EXPECT_FALSE(fs::exists(folder / "stats_pending.jsonl"));

    // Each event has an id of its own.
    auto p = posted();
    std::set<std::string> ids;
    for (json& e : p) {
        const std::string id = e["payload"]["data"].value("eventId", "");
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << e.dump();
        ids.insert(id);
        // Taken out once checked, since a random id would spoil the comparison of the whole data
        // object further down.
        e["payload"]["data"].erase("eventId");
    }
    EXPECT_EQ(ids.size(), p.size()) << "no two events share an id";
    // One body in full: compact, keys in order, the payload's fixed fields.
    const std::string first = server->posts()[0];
    // Finding the text at position 0 means the body starts with it. The text stops at "windows"
    // because that value depends on the machine, and the next check picks up right after it.
    EXPECT_EQ(first.rfind("{\"payload\":{\"data\":{\"cores\":8,\"crashed\":false,\"eventId\":\"" +
                              json::parse(first)["payload"]["data"].value("eventId", "") +
                              "\",\"firstRun\":true,\"gpu\":\"llvmpipe\",\"version\":\"1.0.0\",\"windows\":",
                          0),
              0u)
        << first;
    EXPECT_NE(first.find(",\"hostname\":\"thevorn.test\",\"id\":\"" + s->clientId() +
                         "\",\"language\":\"fi-FI\",\"name\":\"start\",\"screen\":\"1920x1080\",\"title\":"
                         "\"TheVornRemastered\",\"url\":\"/start\",\"website\":\"site-1\"},\"type\":\"event\"}"),
              std::string::npos)
        << first;
    EXPECT_EQ(p[1]["payload"]["url"], "/stage/stage1");
    EXPECT_EQ(p[1]["payload"]["data"],
              (json{{"hero", "max"}, {"players", 1}, {"stage", "stage1"}, {"version", "1.0.0"}}));
    EXPECT_EQ(p[2]["payload"]["url"], "/stage/stage1/cleared");
    // 90.04 seconds are 1.5007 minutes. The sender rounds before it posts, so the exact comparison
    // with 1.5 holds.
    EXPECT_EQ(p[2]["payload"]["data"]["minutes"], 1.5);
    EXPECT_EQ(p[2]["payload"]["data"]["checkpoint"], 3);
    EXPECT_EQ(p[3]["payload"]["url"], "/demo-end");
    EXPECT_EQ(p[3]["payload"]["data"]["points"], 1200);
    EXPECT_EQ(p[4]["payload"]["name"], "quit");
    EXPECT_EQ(p[4]["payload"]["data"]["furthest"], "stage1");
    EXPECT_EQ(p[4]["payload"]["data"]["demoEnd"], true);
    // The whole run takes a moment, which rounds to zero minutes.
    EXPECT_EQ(p[4]["payload"]["data"]["minutes"], 0.0);
    // No frame time was ever added, so the key is left out, not sent as zero.
    EXPECT_FALSE(p[4]["payload"]["data"].contains("fps"));
    // A timestamp is added only to events that waited; these were posted as they happened.
    for (auto& e : p) EXPECT_FALSE(e["payload"].contains("timestamp"));
}

TEST_F(Stats, WithoutConsentNothingIsSentOrKeptButTheCrashMarkerWorks) {
    // The stream is a temporary, closed at the end of the statement, so the line is on disk before
    // the sender looks for it.
    std::ofstream(folder / "stats_pending.jsonl") << R"({"payload":{"name":"old"},"time":1})"
                                                  << "\n";
    LogCapture log;
    auto s = make(false);
    EXPECT_TRUE(log.contains("api/send off (SEND STATISTICS)")) << log.all();
    // Making the sender without consent is enough to delete events kept earlier; nothing has been
    // started yet.
    EXPECT_FALSE(fs::exists(folder / "stats_pending.jsonl"));
    // The marker is written whatever the consent, since it stays on this machine.
    EXPECT_TRUE(fs::exists(folder / "stats_running"));
    s->start({});
    s->stageBegin("stage1", 0, "max", 1);
    s->quit();
    s->shutdown();
    EXPECT_TRUE(server->posts().empty());
    EXPECT_FALSE(fs::exists(folder / "stats_running"));
    EXPECT_FALSE(fs::exists(folder / "stats_pending.jsonl"));
}

TEST_F(Stats, ARunThatDoesNotReachItsQuitIsReportedByTheNext) {
    // Only quit() removes the marker. A shutdown() without it leaves the folder as a crash would,
    // and the sender made next finds it.
    make()->shutdown(); // no quit
    EXPECT_TRUE(fs::exists(folder / "stats_running"));
    LogCapture log;
    auto s = make();
    EXPECT_TRUE(s->crashedBefore());
    EXPECT_TRUE(log.contains(", the last run did not reach its quit"));
    s->start({});
    s->quit();
    s->shutdown();
    // Must be fatal, as back() and front() on an empty vector are undefined.
    ASSERT_FALSE(posted().empty());
    EXPECT_EQ(posted().back()["payload"]["name"], "quit");
    EXPECT_EQ(posted().front()["payload"]["data"]["crashed"], true);
    EXPECT_EQ(posted().front()["payload"]["data"]["firstRun"], false);
}

TEST_F(Stats, OfflineEventsWaitInThePendingFileAndTheNextStartSendsThem) {
    {
        LogCapture log;
        // Nothing is expected to listen on port 1, so the connection is refused at once and the
        // test needs no timeout.
        auto s = make(true, "client-1", "http://127.0.0.1:1/api/send");
        s->start({});
        s->stageBegin("stage1", 0, "max", 1);
        s->quit();
        s->shutdown();
        EXPECT_EQ(log.count("stats: 'start' not sent (cannot connect): kept for the next start"), 1) << log.all();
        // After the first failed connection the sender stops trying for this run; the other two
        // events go straight to the file.
        EXPECT_EQ(log.count("not sent"), 1) << "no further post is tried";
        EXPECT_TRUE(log.contains("stats: 3 events kept for the next start"));
    }
    auto kept = lines(folder / "stats_pending.jsonl");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(json::parse(kept[0])["payload"]["name"], "start");
    // One of them as if it were an hour old.
    json old = json::parse(kept[0]);
    // Far enough back to need a timestamp. The other two lines keep their time of a moment ago,
    // and the second is checked below to go out without one.
    const int64_t hourAgo = now() - 3600;
    old["time"] = hourAgo;
    kept[0] = old.dump();
    {
        std::ofstream out(folder / "stats_pending.jsonl");
        for (auto& l : kept) out << l << "\n";
        // Three lines that must be skipped without losing the good ones: one that is not JSON, one
        // without a time and one whose time is no number.
        out << "not json\n"
            << R"({"payload":{}})"
            << "\n"
            << R"({"payload":{},"time":"x"})"
            << "\n";
    }
    LogCapture log;
    auto s = make();
    EXPECT_TRUE(log.contains("stats: 3 events kept from before")) << log.all();
    s->start({});
    s->shutdown();
    const auto p = posted();
    // The three kept events and the new start. The kept ones go first, so the server sees the
    // earlier run's quit before this run's start.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0]["payload"]["name"], "start");
    EXPECT_EQ(p[0]["payload"]["timestamp"], hourAgo) << "the hour-old event says when it happened";
    EXPECT_FALSE(p[1]["payload"].contains("timestamp"));
    EXPECT_EQ(p[2]["payload"]["name"], "quit");
    EXPECT_EQ(p[3]["payload"]["name"], "start");
    EXPECT_FALSE(fs::exists(folder / "stats_pending.jsonl"));
}

// The server took the body and answered too slowly: the event is kept and posted again at
// the next start with the id it had, so that the server can drop the copy.
TEST_F(Stats, AnEventPostedAgainCarriesTheIdItWasFirstPostedWith) {
    server->setFault("/api/send", {{"answerAfter", 4}});
    {
        auto s = make();
        s->stageBegin("stage1", 0, "max", 1);
        // Waits until the server holds the body, so that the shutdown cuts off the answer and not
        // the sending. An earlier cancel would leave only one post to compare.
        ASSERT_TRUE(vorn::test::eventually([&] { return server->posts().size() == 1; }));
        s->shutdown();
    }
    ASSERT_EQ(lines(folder / "stats_pending.jsonl").size(), 1u) << "the cancelled post is kept";
    server->clearFaults();
    // A start with no events of its own: whatever arrives now came from the file.
    make()->shutdown();
    const auto p = posted();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["payload"]["name"], "stage");
    EXPECT_EQ(p[1]["payload"]["name"], "stage");
    const std::string id = p[0]["payload"]["data"].value("eventId", "");
    // 32 hex digits and 4 dashes. Without this check two missing ids would both read as "" and
    // count as equal.
    EXPECT_EQ(id.size(), 36u) << p[0].dump();
    EXPECT_EQ(p[1]["payload"]["data"].value("eventId", ""), id) << p[1].dump();
}

TEST_F(Stats, ThePendingFileStaysUntilItsEventsArePosted) {
    std::ofstream(folder / "stats_pending.jsonl") << R"({"payload":{"name":"a"},"time":1})"
                                                  << "\n"
                                                  << R"({"payload":{"name":"b"},"time":2})"
                                                  << "\n";
    // Half a second for each post leaves time to see the file between the first and the second.
    server->setFault("/api/send", {{"delay", 0.5}});
    auto s = make();
    // Loading the events does not remove the file. Each line stays until its post is answered.
    EXPECT_TRUE(fs::exists(folder / "stats_pending.jsonl")) << "a run that ends now loses nothing";
    ASSERT_TRUE(vorn::test::eventually([&] { return server->posts().size() >= 1; }));
    // After the first is posted the file holds the second only.
    ASSERT_TRUE(vorn::test::eventually([&] {
        // The size is tested first, so l[0] is not touched when the file is empty or gone.
        auto l = lines(folder / "stats_pending.jsonl");
        return l.size() == 1 && json::parse(l[0])["payload"]["name"] == "b";
    }));
    // Once the last event is posted the file is removed, not left empty.
    ASSERT_TRUE(vorn::test::eventually([&] { return !fs::exists(folder / "stats_pending.jsonl"); }));
    s->shutdown();
}

// Times a broken pending file may hold at the ends of the number range, or beyond them:
// the events are sent, the very old ones saying when they happened, the others not.
TEST_F(Stats, PendingTimesAtTheEndsOfTheRangeAreSentWithoutOverflow) {
    // The first time is the least int64_t, where a plain "now - time" would overflow; the last is
    // the greatest. The two of 1e30 lie outside the type altogether, so converting them unchecked
    // would be undefined.
    std::ofstream(folder / "stats_pending.jsonl") << R"({"payload":{"name":"a"},"time":-9223372036854775808})"
                                                  << "\n"
                                                  << R"({"payload":{"name":"b"},"time":-1e30})"
                                                  << "\n"
                                                  << R"({"payload":{"name":"c"},"time":1e30})"
                                                  << "\n"
                                                  << R"({"payload":{"name":"d"},"time":9223372036854775807})"
                                                  << "\n";
    auto s = make();
    ASSERT_TRUE(vorn::test::eventually([&] { return server->posts().size() >= 4; }));
    s->shutdown();
    const auto p = posted();
    ASSERT_GE(p.size(), 4u);
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(p[0]["payload"]["name"], "a");
    EXPECT_EQ(p[0]["payload"]["timestamp"], least);
    EXPECT_EQ(p[1]["payload"]["name"], "b");
    // -1e30 does not fit and is held at the least value, so b gets the same timestamp as a.
    EXPECT_EQ(p[1]["payload"]["timestamp"], least);
    // A time ahead of the clock is no age at all, so the event goes out as if it were new.
    EXPECT_FALSE(p[2]["payload"].contains("timestamp")) << p[2].dump();
    EXPECT_FALSE(p[3]["payload"].contains("timestamp")) << p[3].dump();
}

TEST_F(Stats, ARefusedEventIsDroppedAndTheServersWordsAreLoggedWithoutControlCharacters) {
    // The answer holds an escape character and a line break. Written as they are, they could
    // colour a terminal or start a line that looks like a log entry.
    server->setFault("/api/send", {{"status", 400}, {"body", "bad\x1b[31m\nfake log line"}});
    LogCapture log;
    auto s = make();
    s->start({});
    // The start must have met the fault before it is cleared, or it would be accepted and nothing
    // refused.
    ASSERT_TRUE(vorn::test::eventually([&] { return server->posts().size() == 1; }));
    server->clearFaults();
    s->quit();
    s->shutdown();
    // The escape and the line break have each become a space; the printable "[31m" stays.
    EXPECT_EQ(log.count("stats: 'start' refused: HTTP 400 bad [31m fake log line"), 1) << log.all();
    ASSERT_EQ(server->posts().size(), 2u) << "not retried; the next one posted";
    EXPECT_EQ(posted()[1]["payload"]["name"], "quit");
    EXPECT_FALSE(fs::exists(folder / "stats_pending.jsonl"));
}

// A 400 above drops its event for good, while a 503 says nothing against the event itself, so it
// is kept like one that found no network.
TEST_F(Stats, AServerErrorKeepsTheEvent) {
    server->setFault("/api/send", {{"status", 503}});
    LogCapture log;
    auto s = make();
    s->start({});
    s->shutdown();
    EXPECT_TRUE(log.contains("stats: 'start' not sent (HTTP 503): kept for the next start")) << log.all();
    EXPECT_EQ(lines(folder / "stats_pending.jsonl").size(), 1u);
}

TEST_F(Stats, OnlyTheNewest500EventsAreKept) {
    auto s = make(true, "c", "http://127.0.0.1:1/api/send");
    // 600 events against a limit of 500: the oldest hundred, s0 to s99, give way and s100 becomes
    // the first line.
    for (int i = 0; i < 600; ++i) s->stageBegin("s" + std::to_string(i), i, "max", 1);
    s->shutdown();
    auto kept = lines(folder / "stats_pending.jsonl");
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(json::parse(kept.front())["payload"]["data"]["stage"], "s100");
    EXPECT_EQ(json::parse(kept.back())["payload"]["data"]["stage"], "s599");
}

TEST_F(Stats, TurningStatisticsOffDropsWhatWaitsAndTurningThemOnSendsOnlyLaterEvents) {
    // A second for each post keeps the first one busy, so that stage1 and stage2 are still waiting
    // when the option goes off.
    server->setFault("/api/send", {{"delay", 1}});
    LogCapture log;
    auto s = make();
    s->start({});
    s->stageBegin("stage1", 0, "max", 1);
    s->stageBegin("stage2", 1, "max", 1);
    s->setEnabled(false);
    EXPECT_TRUE(log.contains("stats: off (SEND STATISTICS): nothing sent, nothing kept"));
    s->stageBegin("stage3", 2, "max", 1); // dropped
    // Turning it on again must not bring back stage1 to stage3; they were dropped, not held.
    s->setEnabled(true);
    server->clearFaults();
    s->stageBegin("stage4", 3, "max", 1);
    // Waits for stage4 before the shutdown, so that it is seen at the server and not in the
    // pending file.
    ASSERT_TRUE(vorn::test::eventually([&] {
        const auto p = server->posts();
        return !p.empty() && p.back().find("/stage/stage4") != std::string::npos;
    }));
    s->shutdown();
    std::vector<std::string> names;
    for (auto& p : posted()) names.push_back(p["payload"]["url"]);
    // At most the post that was running when the option went off, then stage4 only.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "/stage/stage4");
    // Whether "/start" arrived depends on how far its post had come at the switch, so both
    // outcomes pass. Any of stage1 to stage3 fails.
    for (auto& n : names) EXPECT_TRUE(n == "/start" || n == "/stage/stage4") << n;
}

TEST_F(Stats, TheQuitSumsUpTheRun) {
    auto s = make(true, "c", "http://127.0.0.1:1/api/send");
    // The second argument is the stage's place in the game. "b" begins last, but "d" has the
    // highest place, 3, and so is the furthest.
    s->stageBegin("a", 0, "max", 1);
    s->stageBegin("d", 3, "max", 1);
    s->stageBegin("b", 1, "max", 1);
    for (float dt : {0.0f, -1.0f, 2.0f}) s->addFrameTime(dt, true); // not counted
    // 600 frames of 0.01 s make 6 s, or 100 per second. Had the 2-second frame counted, it would
    // be 601 frames in 8 s, about 75.
    for (int i = 0; i < 600; ++i) s->addFrameTime(0.01f, true);
    // Passed with false, so it is left out too; counted, it would pull the rate down to about 92.
    s->addFrameTime(0.5f, false);
    s->quit();
    s->shutdown();
    auto kept = lines(folder / "stats_pending.jsonl");
    const json quit = json::parse(kept.back())["payload"]["data"];
    EXPECT_EQ(quit["furthest"], "d");
    EXPECT_EQ(quit["fps"], 100.0);
    EXPECT_EQ(quit["demoEnd"], false);

    // A folder of its own, so that this sender does not pick up the events kept by the first.
    TempDir other;
    StatsSender none(source("http://127.0.0.1:1/x"), other.path(), "T", "dev", "c", true);
    // One counted frame of half a second is too little for a rate, so the quit carries no fps.
    none.addFrameTime(0.5f, true);
    none.quit();
    none.shutdown();
    const json q = json::parse(lines(other / "stats_pending.jsonl").back())["payload"];
    EXPECT_EQ(q["data"]["furthest"], "none");
    EXPECT_FALSE(q["data"].contains("fps"));
    // setScreenAndLanguage() was never called, and unset fields are left out of the payload, not
    // sent empty.
    EXPECT_FALSE(q.contains("screen"));
    EXPECT_FALSE(q.contains("language"));
}

TEST_F(Stats, AShutdownDoesNotWaitLongForTheNetwork) {
    server->setFault("/api/send", {{"delay", 20}});
    auto s = make();
    s->start({});
    // The request has to be under way, or the shutdown would have nothing to cancel.
    ASSERT_TRUE(vorn::test::eventually([&] { return !server->requests().empty(); }));
    const auto began = std::chrono::steady_clock::now();
    s->shutdown();
    // Far below the server's 20 seconds, so passing means the post was cut off. The steady clock
    // is not moved by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
    EXPECT_EQ(lines(folder / "stats_pending.jsonl").size(), 1u) << "the cancelled post is kept";
}

TEST(StatsChoice, ASenderIsMadeOnlyForASafeEndpointOfAnInstallOrOfTheSwitch) {
    TempDir folder;
    StatsSource good{"https://stats.example/api/send", "site", "host", ""};
    EXPECT_EQ(makeStatsSender(good, false, folder.path(), "T", "dev", "c", false), nullptr) << "not an install";
    EXPECT_NE(makeStatsSender(good, true, folder.path(), "T", "dev", "c", false), nullptr);
    // An https endpoint alone is not enough: without a site id no sender is made.
    EXPECT_EQ(makeStatsSender({"https://s/", "", "h", ""}, true, folder.path(), "T", "dev", "c", false), nullptr);
    {
        // The off switch wins even for an install. Each override lives in its own block, so it
        // ends before the next check.
        SwitchOverride off(Switch::StatsOff, "");
        EXPECT_EQ(makeStatsSender(good, true, folder.path(), "T", "dev", "c", false), nullptr);
    }
    {
        // With the address given by the switch, a copy that is not an install gets a sender as
        // well, and plain http will do because it stays on this PC.
        SwitchOverride url(Switch::StatsUrl, "http://127.0.0.1:9/api/send");
        EXPECT_NE(makeStatsSender(good, false, folder.path(), "T", "dev", "c", false), nullptr);
    }
    // The same switch with plain http to another host is turned down, install or not, and the log
    // says why.
    SwitchOverride url(Switch::StatsUrl, "http://stats.example/api/send");
    LogCapture log;
    EXPECT_EQ(makeStatsSender(good, true, folder.path(), "T", "dev", "c", false), nullptr);
    EXPECT_TRUE(log.contains("stats: off: http://stats.example/api/send is neither https nor this PC"));
}

// A run that a tool ends at once (the review tour) goes out through the process's end hook:
// the sender quits, posts what it holds, and the next start does not take the run for a crash.
TEST_F(Stats, ARunEndedAtOnceStillTellsItQuit) {
    // In this style the child is forked and runs the block directly, so it shares the server and
    // folder made by SetUp. The threadsafe style would run the test anew in the child, with a
    // fixture the parent cannot look into.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            auto s = make();
            s->start({{"gpu", "llvmpipe"}});
            setProcessEndHook([&s] {
                // In this order: quit() queues the last event and removes the marker, and
                // shutdown() then posts what is queued.
                s->quit();
                s->shutdown();
            });
            endProcessNow(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(folder / "stats_running"));
    // Read in the parent. The child's own memory is gone, but the server outside it has kept the
    // posts.
    const std::vector<json> events = posted();
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().dump().find("quit"), std::string::npos) << events.back().dump();
}

#pragma once
// Anonymous usage statistics: one small JSON event per POST to the statistics endpoint, while
// the player's "sendStats" allows it. The main thread only queues; one background thread posts
// in order. Events that cannot be sent in this run wait in "stats_pending.jsonl" for the next
// start, and the marker "stats_running" tells the next start that this run ended without its
// quit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "update/http.h"
#include "update/sources.h"

namespace vorn::update {

class StatsSender {
public:
    // source's endpoint as it is to be used (the caller has applied VORN_STATS_URL); folder:
    // the settings file's folder; title: the product folder name; version: the installed version
    // or "dev"; statsId: the "statsId" setting; consent: the "sendStats" setting. Starts the
    // sender thread.
    StatsSender(StatsSource source, const std::filesystem::path& folder, const std::string& title,
                const std::string& version, const std::string& statsId, bool consent);
    ~StatsSender();
    StatsSender(const StatsSender&) = delete;
    StatsSender& operator=(const StatsSender&) = delete;

    // The anonymous client id: the "statsId" setting, or a new random one.
    const std::string& clientId() const { return clientId_; }
    bool clientIdIsNew() const { return clientIdIsNew_; }
    bool crashedBefore() const { return crashedBefore_; }
    // Once, between the construction and start: "{w}x{h}" and the system's locale, or empty.
    void setScreenAndLanguage(const std::string& screen, const std::string& language);
    void start(const nlohmann::json& fields);
    // A stage began, and how it ended ("cleared", "game_over", "quit", "load_failed", "closed").
    void stageBegin(const std::string& stage, int stageIndex, const std::string& hero, int players);
    void stageEnd(const std::string& stage, const std::string& hero, const std::string& result, int checkpoint,
                  float minutes);
    void demoEnd(const std::string& hero, int points);
    void quit();
    void addFrameTime(float dt, bool inStage);
    void setEnabled(bool on);
    // Posts what it can for at most about 1.5 s, cancels the rest and keeps it for the next
    // start. Called once, at the end of the run.
    void shutdown();

private:
    struct Event {
        std::shared_ptr<const nlohmann::json> payload;
        int64_t time = 0;
        int64_t sequence = 0;
    };

    void enqueue(const std::string& name, const std::string& url, nlohmann::json data);
    void push(Event e); // under the mutex
    void loadPending();
    void keepPending();
    void sendLoop();
    bool post(const Event& e);

    std::string endpoint_, siteId_, hostname_, caFile_;
    std::filesystem::path folder_;
    std::string title_, version_, clientId_, agentLine_;
    bool clientIdIsNew_ = false;
    std::string screen_, language_;
    std::atomic<bool> consent_{false};
    bool crashedBefore_ = false;
    int64_t startTime_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> queue_;
    int64_t lastSequence_ = 0;
    int64_t lastKeptSequence_ = 0;  // the newest event read back from the pending file
    bool pendingFileHolds_ = false; // the pending file still holds events not yet posted
    bool stopping_ = false;
    bool offline_ = false;
    bool shutDown_ = false;
    HttpAbort abort_;
    std::thread thread_;

    int furthestIndex_ = -1;
    std::string furthestStage_;
    bool demoEnded_ = false;
    double stageSeconds_ = 0;
    int64_t stageFrames_ = 0;
};

// A random version-4 UUID from the system's random source, 36 lowercase characters.
std::string makeClientId();

// The sender of this run, or none when statistics are not to be sent: no endpoint or site
// (after VORN_STATS_URL), not an installed copy and no VORN_STATS_URL, VORN_STATS_OFF set, or
// an endpoint that is neither https nor on this PC (logged).
std::unique_ptr<StatsSender> makeStatsSender(StatsSource source, bool installed, const std::filesystem::path& folder,
                                             const std::string& title, const std::string& version,
                                             const std::string& statsId, bool consent);

} // namespace vorn::update

#pragma once
// Usage statistics, sent only while the player's "sendStats" allows it.
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "update/sources.h"

namespace vorn::update {

class StatsSender {
public:
    StatsSender(const StatsSource& source, const std::filesystem::path& folder, const std::string& product,
                const std::string& version, const std::string& clientId, bool consent);
    ~StatsSender();
    StatsSender(const StatsSender&) = delete;
    StatsSender& operator=(const StatsSender&) = delete;

    const std::string& clientId() const { return clientId_; }
    void setScreenAndLanguage(const std::string& screen, const std::string& language);
    void start(const nlohmann::json& fields);
    void addFrameTime(float dt, bool inStage);
    // A stage began, and how it ended ("cleared", "game_over", "quit", "load_failed", "closed").
    void stageBegin(const std::string& stage, int stageIndex, const std::string& hero, int players);
    void stageEnd(const std::string& stage, const std::string& hero, const std::string& result, int checkpoint,
                  float minutes);
    void quit();
    // The player's SEND STATISTICS choice; off drops what waits to be sent.
    void setEnabled(bool on);
    void shutdown();

private:
    std::string clientId_;
};

} // namespace vorn::update

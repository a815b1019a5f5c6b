#include "update/stats_sender.h"

#include <nlohmann/json.hpp>

#include "app/core/log.h"

namespace vorn::update {

// This build sends nothing: the sender keeps the player's identifier as it is and drops
// every event.
StatsSender::StatsSender(const StatsSource&, const std::filesystem::path&, const std::string&, const std::string&,
                         const std::string& clientId, bool)
    : clientId_(clientId) {
    logInfo("stats: off ({})", "this build has no statistics client");
}

StatsSender::~StatsSender() = default;
void StatsSender::setScreenAndLanguage(const std::string&, const std::string&) {}
void StatsSender::start(const nlohmann::json&) {}
void StatsSender::addFrameTime(float, bool) {}
void StatsSender::stageBegin(const std::string&, int, const std::string&, int) {}
void StatsSender::stageEnd(const std::string&, const std::string&, const std::string&, int, float) {}
void StatsSender::quit() {}
void StatsSender::setEnabled(bool) {}
void StatsSender::shutdown() {}

} // namespace vorn::update

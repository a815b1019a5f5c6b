#include "render/localization.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/log.h"

namespace vorn {

bool Localization::load(const std::filesystem::path& folder, const std::string& lang) {
    language = lang;
    strings.clear();
    std::filesystem::path file = folder / (lang + ".json");
    std::ifstream in(file);
    if (!in) {
        logWarn("localization: {} not found", file.string());
        return false;
    }
    try {
        nlohmann::json doc = nlohmann::json::parse(in);
        if (auto it = doc.find("strings"); it != doc.end()) {
            for (auto& [key, value] : it->items()) strings[key] = value.get<std::string>();
        }
    } catch (const nlohmann::json::exception& e) {
        // Still fatal for the run, but the message names the file.
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    logInfo("localization: {} ({} strings)", language, strings.size());
    return true;
}

const std::string& Localization::text(std::string_view key) {
    std::string k(key);
    if (auto it = strings.find(k); it != strings.end()) return it->second;
    auto [it, inserted] = missing.try_emplace(k, k);
    if (inserted) logWarn("localization: missing '{}' ({})", k, language);
    return it->second;
}

} // namespace vorn

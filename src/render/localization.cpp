/*
 * Loads one language's texts from JSON and looks them up by key, falling back to the key itself.
 * load() swaps the whole table, while the record of missing keys outlives it, so a key already
 * warned about stays quiet after a change of language.
 */
#include "render/localization.h"

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"

namespace vorn {

bool Localization::load(const std::filesystem::path& folder, const std::string& lang) {
    language = lang;
    // Clearing before the read means that a failed load never leaves the previous language's texts
    // under the new name.
    strings.clear();
    std::filesystem::path file = folder / (lang + ".json");
    nlohmann::json doc;
    std::string error;
    if (!readJsonFile(file, doc, error)) {
        // A language file that is missing or broken costs its texts, never the run: every
        // key then shows as itself.
        if (error == "cannot open") logWarn("localization: {} not found", file.string());
        else logWarn("localization: {}: {}", file.string(), error);
        return false;
    }
    if (!doc.is_object()) {
        logWarn("localization: {}: not a JSON object", file.string());
        return false;
    }
    // A document without "strings" still loads successfully, with an empty table.
    if (auto it = doc.find("strings"); it != doc.end()) {
        if (!it->is_object()) {
            logWarn("localization: {}: \"strings\" is not an object", file.string());
            return false;
        }
        for (auto& [key, value] : it->items()) {
            if (!value.is_string()) {
                logWarn("localization: {} at \"strings\".\"{}\": type must be string, but is {}", file.string(), key,
                        value.type_name());
                continue;
            }
            strings[key] = value.get<std::string>();
        }
    }
    logInfo("localization: {} ({} strings)", language, strings.size());
    return true;
}

const std::string& Localization::text(std::string_view key) {
    std::string k(key);
    if (auto it = strings.find(k); it != strings.end()) return it->second;
    // The key is stored as its own text, so the returned reference does not depend on the caller's
    // string_view. References into missing survive later insertions, but one into strings ends
    // with the next load().
    auto [it, inserted] = missing.try_emplace(k, k);
    if (inserted) logWarn("localization: missing '{}' ({})", k, language);
    return it->second;
}

} // namespace vorn

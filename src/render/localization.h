#pragma once
// The language table: text keys to the words shown on screen.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

class Localization {
public:
    // Reads folder/(language + ".json") and replaces the table. False, with a warning naming
    // the file, when it is missing, cannot be read or is not a JSON object (the table is then
    // empty and every key shows as itself); a text that is not a string is left out with a
    // warning naming its key.
    bool load(const std::filesystem::path& folder, const std::string& language);

    // The text of a key, or the key itself (warned about once per run).
    const std::string& text(std::string_view key);

    std::string language;
    std::unordered_map<std::string, std::string> strings;
    std::unordered_map<std::string, std::string> missing;
};

} // namespace vorn

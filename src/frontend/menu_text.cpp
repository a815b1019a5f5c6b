/*
 * Prepares strings for the menu without drawing anything: it reduces text to the letters a font
 * has, wraps it by measured width, fills placeholders in translated texts and words sizes and
 * levels. Translated text comes from the context's localization, and the key itself stands in when
 * there is none. The helpers keep no state between calls, apart from the fallback string behind
 * tr.
 */
#include "frontend/menu_text.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "app/game/game_context.h"
#include "render/bitmap_font.h"
#include "render/localization.h"

namespace vorn::frontend {

// Letters are looked up after being turned into capitals, so the given set must hold capitals.
// Spaces and line breaks pass regardless of the set.
std::string fitToFont(std::string_view text, std::string_view letters) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // 0xC3 leads the two-byte UTF-8 accented Latin letters. Setting bit 0x20 folds capitals
        // onto small letters, so 0x88 and 0xA8 both give E'. Other letters of this group are
        // dropped whole.
        if (c == 0xC3) {
            if (i + 1 >= text.size()) break;
            const unsigned char b = static_cast<unsigned char>(text[++i]) | 0x20;
            if (b == 0xA0) out += "A'";
            else if (b == 0xA8 || b == 0xA9) out += "E'";
            else if (b == 0xAC) out += "I'";
            else if (b == 0xB2) out += "O'";
            else if (b == 0xB9) out += "U'";
            continue;
        }
        if (c >= 0x80) continue;
        const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
        // A hyphen becomes a space only when the font lacks it.
        if (u == ' ' || u == '\n' || letters.find(u) != std::string_view::npos) out += u;
        else if (u == '-' || u == '\t') out += ' ';
    }
    return out;
}

std::vector<std::string> wrapText(std::string_view text, const BitmapFont& font, float spacing, float maxWidth) {
    std::vector<std::string> lines;
    std::string line, word;
    auto place = [&] {
        std::string candidate = line.empty() ? word : line + " " + word;
        // A word wider than maxWidth is never split; it gets a line of its own.
        if (!line.empty() && font.measure(candidate, spacing) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = std::move(candidate);
        }
        word.clear();
    };
    for (char c : text) {
        if (c != ' ' && c != '\n') {
            word += c;
            continue;
        }
        place();
        if (c == '\n') {
            // Pushed even when empty, so "a\n\nb" keeps its blank middle line.
            lines.push_back(line);
            line.clear();
        }
    }
    place();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would match at every position and the loop might never end.
    if (placeholder.empty()) return text;
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // Stepping past the inserted value keeps a value that contains the placeholder from being
        // replaced again.
        at += value.size();
    }
    return text;
}

const std::string& tr(GameContext& ctx, std::string_view key) {
    static std::string none;
    // The fallback shares one static string, so the next such call overwrites the text behind an
    // earlier reference.
    if (!ctx.localization) return none = std::string(key);
    return ctx.localization->text(key);
}

std::string languageTextWith(GameContext& ctx, const char* key, std::string_view v, std::string_view a,
                             std::string_view b) {
    std::string text = ctx.localization ? ctx.localization->text(key) : std::string(key);
    text = replaceAll(std::move(text), "{v}", v);
    text = replaceAll(std::move(text), "{a}", a);
    return replaceAll(std::move(text), "{b}", b);
}

std::string megabytesText(uint64_t bytes) {
    const double mb = double(bytes) / 1048576.0;
    // Anything below 0.1 shows as 0.1, so a tiny or zero size never reads 0.0; 1572864 bytes give
    // 1.5.
    if (mb < 10) return fmt::format("{:.1f}", std::max(mb, 0.1));
    return fmt::format("{:.0f}", mb);
}

std::string_view levelKey(int value, int levels) {
    static const std::array<std::string_view, 2> two{"menu.level_low", "menu.level_high"};
    static const std::array<std::string_view, 3> three{"menu.level_low", "menu.level_medium", "menu.level_high"};
    static const std::array<std::string_view, 4> four{"menu.off", "menu.level_low", "menu.level_medium",
                                                      "menu.level_high"};
    static const std::array<std::string_view, 5> five{"menu.level_minimum", "menu.level_low", "menu.level_medium",
                                                      "menu.level_high", "menu.level_maximum"};
    // Checked before the clamp, whose upper bound must not fall below 0. Value 7 of 3 levels then
    // clamps to index 2, the high level.
    if (levels < 2 || levels > 5) return {};
    const size_t i = size_t(std::clamp(value, 0, levels - 1));
    switch (levels) {
    case 2: return two[i];
    case 3: return three[i];
    case 4: return four[i];
    default: return five[i];
    }
}

} // namespace vorn::frontend

#pragma once
// Text helpers of the menu that need no menu: fitting a text to a font's letters, word
// wrapping, placeholder texts, megabytes and the names of detail levels.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
class BitmapFont;
struct GameContext;
} // namespace vorn

namespace vorn::frontend {

// The letters of the menu fonts, and those of the 2001 font "text1.tga" (the update prompt's
// info font, the intro's captions, the demo end's texts).
inline constexpr std::string_view kMenuLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.*0123456789'";
inline constexpr std::string_view kInfoLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.:,;'?!0123456789";

// UTF-8 text in capitals made of the letters only: grave and acute vowels become the capital
// and an apostrophe, a hyphen or a tab a blank; blanks and newlines stay; the rest is dropped.
std::string fitToFont(std::string_view text, std::string_view letters);

// The lines of a text no wider than maxWidth (a single wider word stands alone); newlines
// end lines, empty ones included.
std::vector<std::string> wrapText(std::string_view text, const BitmapFont& font, float spacing, float maxWidth);

// The language table's text of the key; the key itself without a table.
const std::string& tr(GameContext& ctx, std::string_view key);

// The language table's text of the key with "{v}", then "{a}", then "{b}" replaced; what a
// replacement puts in is not searched again.
std::string languageTextWith(GameContext& ctx, const char* key, std::string_view v, std::string_view a,
                             std::string_view b);
// Each occurrence of the placeholder replaced by the value (the value itself not searched).
std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value);

// Bytes as megabytes: one decimal below 10 (at least "0.1"), none from 10 on.
std::string megabytesText(uint64_t bytes);

// The language keys of a detail value for 2 .. 5 levels, the value clamped; empty for other
// numbers of levels.
std::string_view levelKey(int value, int levels);

} // namespace vorn::frontend

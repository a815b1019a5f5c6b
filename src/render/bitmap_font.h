#pragma once
// Bitmap text from the 2001 game's font images: a grid of equal cells cut from an atlas,
// one cell per letter of a letter string, drawn as one Quad2D per letter. Proportional
// metrics per atlas, read once at start-up into a process-wide registry, make any font
// over that atlas proportional; without them a font stays monospaced.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vorn::gl {
class Texture;
}
namespace vorn::render {
class RenderWorld;
}

namespace vorn {

// One atlas's proportional metrics, in atlas pixels before scaling.
struct FontMetrics {
    float pad = 0;                    // each cell is drawn this far (times the scale) left of the pen
    float tracking = 0;               // added to every letter's advance
    float nominalSpace = 0;           // taken from the caller's spacing at every letter
    float fallback = 0;               // advance of a letter whose own advance is not above 0
    std::array<float, 256> advance{}; // per byte value; 0 for letters not listed
};

// The process-wide registry, keyed by fontKey of the atlas; entries are never removed, so
// pointers to them stay valid. Filled on the main thread at start-up, read afterwards.
std::map<std::string, FontMetrics>& fontMetricsRegistry();

// The file name without folders, cut before its first ".", in lower case.
std::string fontKey(std::string_view path);

// Reads one metrics file into the registry (replacing the atlas's earlier entry). False
// without a message when the file cannot be opened; false with "font: {}: {}" when it is
// malformed (the registry keeps what it had).
bool loadFontMetrics(const std::filesystem::path& path);

class BitmapFont {
public:
    struct Glyph {
        std::array<std::array<float, 2>, 4> corner{}; // offsets from the pen (x, y), y down
        std::array<std::array<float, 2>, 4> uv{};
    };

    const FontMetrics* metrics = nullptr; // null: monospaced
    float scale = 1;
    const gl::Texture* atlas = nullptr;
    std::array<int32_t, 256> glyphIndex{};
    std::array<bool, 256> present{};
    std::array<Glyph, 256> glyphs{};
    int32_t letterCount = 0;
    float advance = 0;    // monospaced step: scaleX x cell width
    float lineHeight = 0; // scaleY x cell height

    // Cuts the letters' cells in reading order from (originX, originY), wrapping to the
    // next row when a cell would pass the atlas width; picks up the atlas's metrics.
    void init(const gl::Texture* atlas, std::string_view letters, float scaleX, float scaleY, float originX,
              float originY, float cellWidth, float cellHeight, float atlasWidth, float atlasHeight);

    // The width of the widest line in virtual pixels.
    float measure(std::string_view text, float spacing) const;

    // Appends one quad per visible letter; y is the bottom edge of the first line's cells.
    // Style 0 alpha blend with alpha test, 1 opaque with alpha test, 2 opaque, 3 additive,
    // others alpha blend. scaleX and scaleY scale positions about the screen's origin too.
    void draw(render::RenderWorld& world, std::string_view text, float x, float y, float spacing, uint32_t colour,
              int style, float scaleX, float scaleY) const;

    // The byte a letter is drawn as: a lower-case letter the font lacks becomes upper case.
    unsigned char lookup(unsigned char c) const;

private:
    float metricAdvance(unsigned char c, float spacing) const;
};

} // namespace vorn

/*
 * Loads letter widths per atlas from JSON into a process-wide map, and turns strings into textured
 * quads cut from a grid of equal cells. Metrics must be loaded before BitmapFont::init runs,
 * because init looks the atlas up once and keeps a pointer, or null for a monospaced font.
 * Measuring and drawing share lookup and metricAdvance, so a proportional line is measured with
 * the same steps it is drawn with. Drawing only appends to the world's quad list.
 */
#include "render/bitmap_font.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "gl/texture.h"
#include "render/world/render_world.h"

namespace vorn {

// A std::map does not move its entries when others are added, which lets a font keep a pointer to
// one. Loading an atlas again overwrites its entry in place, so fonts already set up see the new
// numbers.
std::map<std::string, FontMetrics>& fontMetricsRegistry() {
    static std::map<std::string, FontMetrics> registry;
    return registry;
}

// The atlas name in a metrics file and the texture's own name both pass through here, so folder,
// extension and case may differ: "fonts/Title.v2.PNG" gives "title".
std::string fontKey(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string key(name);
    // The cast matters: std::tolower is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char& c : key) c = char(std::tolower((unsigned char)c));
    return key;
}

bool loadFontMetrics(const std::filesystem::path& path) {
    nlohmann::json j;
    std::string error;
    if (!readJsonFile(path, j, error)) {
        // A missing file says nothing here; one that is there and cannot be read or parsed does.
        if (error != "cannot open") logWarn("font: {}: {}", path.string(), error);
        return false;
    }
    try {
        FontMetrics m;
        m.pad = j.value("pad", 0.0f);
        m.tracking = j.value("tracking", 0.0f);
        m.nominalSpace = j.value("nominalSpace", 0.0f);
        const nlohmann::json& advance = j.at("advance");
        if (!advance.is_object()) throw std::runtime_error("\"advance\" is not an object");
        int letters = 0;
        float sum = 0;
        for (auto it = advance.begin(); it != advance.end(); ++it) {
            // Widths are kept per byte, so a key of several bytes, such as an accented letter in
            // UTF-8, is left out.
            if (it.key().size() != 1) continue;
            const float a = it.value().get<float>();
            const unsigned char c = (unsigned char)it.key()[0];
            m.advance[c] = a;
            // The space keeps its advance but stays out of the average: A 10, B 14 and space 4
            // give a fallback of 12 when the file names none.
            if (c == ' ') continue;
            ++letters;
            sum += a;
        }
        m.fallback = j.value("fallback", letters > 0 ? sum / float(letters) : 0.0f);
        // A missing "atlas" or a value of the wrong type throws before the registry is written, so
        // an earlier entry survives a bad file.
        const std::string atlas = j.at("atlas").get<std::string>();
        fontMetricsRegistry()[fontKey(atlas)] = m;
        logInfo("font: {} in proportion ({} letters, {})", atlas, letters, path.filename().string());
        return true;
    } catch (const std::exception& e) {
        logWarn("font: {}: {}", path.string(), e.what());
        return false;
    }
}

void BitmapFont::init(const gl::Texture* atlasTexture, std::string_view letters, float scaleX, float scaleY,
                      float originX, float originY, float cellWidth, float cellHeight, float atlasWidth,
                      float atlasHeight) {
    atlas = atlasTexture;
    metrics = nullptr;
    if (atlas) {
        auto& registry = fontMetricsRegistry();
        if (auto it = registry.find(fontKey(atlas->name)); it != registry.end()) metrics = &it->second;
    }
    scale = scaleX;
    letterCount = int32_t(std::min<size_t>(letters.size(), 256));
    advance = scaleX * cellWidth;
    lineHeight = scaleY * cellHeight;
    glyphIndex.fill(0);
    present.fill(false);

    const float w = scaleX * cellWidth, h = scaleY * cellHeight;
    float l = originX, t = originY;
    for (int32_t i = 0; i < letterCount; ++i) {
        const unsigned char c = (unsigned char)letters[size_t(i)];
        Glyph& g = glyphs[size_t(i)];
        // Corners run top left, bottom left, bottom right, top right, and the uv pairs below must
        // keep that order.
        g.corner = {{{0, -h}, {0, 0}, {w, 0}, {w, -h}}};
        const float u0 = (l + 0.5f) / atlasWidth, u1 = (l + cellWidth) / atlasWidth;
        const float v0 = (t + 0.5f) / atlasHeight, v1 = (t + cellHeight - 0.5f) / atlasHeight;
        g.uv = {{{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
        // A letter listed twice is drawn from its last cell.
        glyphIndex[c] = i;
        present[c] = true;
        l += cellWidth;
        // With an atlas 256 wide and cells 16 wide from x 0, the 16th cell ends exactly at 256 and
        // stays in the row; the 17th starts the next.
        if (l + cellWidth > atlasWidth) {
            l = originX;
            t += cellHeight;
        }
    }
}

unsigned char BitmapFont::lookup(unsigned char c) const {
    // The upper-case byte is returned even if the font lacks it too; draw then uses cell 0.
    if (c >= 'a' && c <= 'z' && !present[c]) return (unsigned char)(c - 'a' + 'A');
    return c;
}

float BitmapFont::metricAdvance(unsigned char c, float spacing) const {
    // Callers check metrics for null first. The font's scale applies to the letter but not to the
    // spacing: advance 10, tracking 1, scale 0.5, spacing 3 and nominalSpace 2 give 5.5 + 1 = 6.5.
    const float a = metrics->advance[c] > 0 ? metrics->advance[c] : metrics->fallback;
    return (a + metrics->tracking) * scale + (spacing - metrics->nominalSpace);
}

float BitmapFont::measure(std::string_view text, float spacing) const {
    if (!metrics) return (advance + spacing) * float(text.size());
    float widest = 0, line = 0;
    for (char ch : text) {
        if (ch == '\n') {
            line = 0;
            continue;
        }
        line += metricAdvance(lookup((unsigned char)ch), spacing);
        widest = std::max(widest, line);
    }
    return widest;
}

void BitmapFont::draw(render::RenderWorld& world, std::string_view text, float x, float y, float spacing,
                      uint32_t colour, int style, float scaleX, float scaleY) const {
    if (text.empty()) return;
    gl::BlendMode blend = gl::BlendMode::Alpha;
    bool alphaTest = false;
    switch (style) {
    case 0: alphaTest = true; break;
    case 1:
        blend = gl::BlendMode::Opaque;
        alphaTest = true;
        break;
    case 2: blend = gl::BlendMode::Opaque; break;
    case 3: blend = gl::BlendMode::Add; break;
    default: break;
    }

    float pen = x, lineY = y;
    int count = 0;
    for (char ch : text) {
        const unsigned char c = lookup((unsigned char)ch);
        if (c == '\n') {
            count = 0;
            lineY += 1.2f * lineHeight;
            pen = x;
            continue;
        }
        if (c != ' ') {
            const Glyph& g = glyphs[size_t(present[c] ? glyphIndex[c] : 0)];
            // The pad shifts only the drawn cell, never the pen, so it does not add up along the
            // line.
            const float left = metrics ? pen - scale * metrics->pad : x + float(count) * (spacing + advance);
            Quad2D q;
            q.texture = atlas;
            for (size_t k = 0; k < 4; ++k) {
                q.pos[k] = {(left + g.corner[k][0]) * scaleX, (lineY + g.corner[k][1]) * scaleY};
                q.uv[k] = {g.uv[k][0], g.uv[k][1]};
                q.colour[k] = colour;
            }
            q.blend = blend;
            q.alphaTest = alphaTest;
            q.glyph = true;
            world.quads.push_back(q);
        }
        // A space makes no quad but still moves the count and the pen.
        ++count;
        if (metrics) pen += metricAdvance(c, spacing);
    }
}

} // namespace vorn

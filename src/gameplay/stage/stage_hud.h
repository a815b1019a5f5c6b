#pragma once
// The stage's head-up display: for each hero a panel with its name, face, lives, points and
// life bar, and under it the name, life bar and life-segment stars of the enemy it fights.
// The four player slots share the screen's width: slot s draws at x = 160 s of the 640-wide
// virtual screen and its quads are anchored at s / 3, so that on a wide screen slot 0 keeps
// to the left edge and slot 3 to the right. Its fonts and bars come from the "panels1.tga"
// atlas; the remaster's player portraits (textures/portrait_<key>.png) replace the 2001
// faces. The same text and quad operations draw the continue, drop-in and exit-menu panels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/bitmap_font.h"
#include "render/world/blend_mode.h"

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}
namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class StageHero;
class StageEnemy;

// The letters of the HUD's fonts, in the atlas's cell order.
inline constexpr const char* kHudLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-";

// Cuts the HUD's letters (cells 8 x 12 from (1, 12 + 13) of a 256 x 256 atlas) into the font
// at the vertical scale.
void initHudFont(BitmapFont& font, const gl::Texture* atlas, float scaleY);

class StageHud {
public:
    // The fonts on "panels1.tga" and, when the remaster replaces that atlas, the 2001
    // version's fonts beside them; the portraits by key; the heroes' faces.
    void load(GameContext& context);

    // One hero's panel: name, lives, points, life bar and face.
    void drawPlayer(render::RenderWorld& world, const StageHero& hero, int lives) const;
    // One enemy's bar under the panel of the hero fighting it; counts its display time down
    // (the bar goes once the time is out) and runs its shown loss back.
    void drawEnemyBar(render::RenderWorld& world, StageEnemy& enemy, float step, float ticks) const;
    // A slot's face (or its portrait) without anchoring.
    void drawFace(render::RenderWorld& world, const gl::Texture* face, int slot) const;
    // Text in the full font (bit 0 of flags clear) or the low one (set), classic or current.
    void text(render::RenderWorld& world, std::string_view text, float x, float y, int flags, uint32_t colour,
              int style) const;
    // One quad, corners (left, top), (left, bottom), (right, bottom), (right, top).
    void quad(render::RenderWorld& world, const gl::Texture* texture, float left, float top, float right, float bottom,
              float uLeft, float vTop, float uRight, float vBottom, gl::BlendMode blend, uint32_t colour) const;
    // The portrait that replaces a face: by the face texture's file name without folder,
    // extension and trailing digits, in lower case. Null without portraits, without a face
    // or while the classic fonts draw.
    const gl::Texture* portraitFor(const gl::Texture* face) const;

    const gl::Texture* atlas = nullptr;
    const gl::Texture* classicAtlas = nullptr; // the 2001 atlas when the remaster replaces it
    BitmapFont classicFull, classicLow;
    bool classicFont = false; // set by the stage's drawing while the classic pipeline draws
    std::unordered_map<std::string, const gl::Texture*> portraits;
    BitmapFont full, low;
    // The four heroes' faces (hero name + ".bmp") for the hero choice, in hero order.
    const gl::Texture* faces[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    const gl::Texture* barAtlas() const { return classicFont ? classicAtlas : atlas; }
    // The bar from x0 to x1 at rows top..bottom, filled up to fillEnd with the filled share u.
    void bar(render::RenderWorld& world, float x0, float fillEnd, float x1, float top, float bottom, float u) const;
};

// Every quad from first to the end of the list gets the anchor of the slot (clamped to 0..3).
void anchorQuads(render::RenderWorld& world, size_t first, int slot);

// The portrait file names (portrait_*.png directly in the remaster's "textures" folder),
// sorted; empty without the remaster's assets.
std::vector<std::string> hudTextureNames(GameContext& context);

// Asks the texture cache ahead for every HUD picture; true once all are in the cache.
bool preloadHud(GameContext& context);

} // namespace vorn::gameplay

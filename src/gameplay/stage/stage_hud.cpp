/*
 * Turns the state of heroes and enemies into textured quads appended to the render world's list.
 * load() fills the atlas, fonts, portraits and faces that the draw methods read, so it has to run
 * first. drawPlayer and drawEnemyBar then put text, bar and face together and at the end anchor
 * just the quads they added. classicFont selects the set of fonts and the bar atlas at draw time.
 * drawEnemyBar also changes the enemy it draws, counting down its bar time and its shown loss.
 */
#include "gameplay/stage/stage_hud.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_players.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kAtlasName = "panels1.tga";

// The face's rectangle in a 256 x 256 skin.
constexpr float kFaceU0 = 0.7617f, kFaceV0 = 0.0078f, kFaceU1 = 0.9531f, kFaceV1 = 0.2187f;

// "hudPointsX" of the definition's "hero" object (80 when it is not an object or lacks it).
float pointsX(const CharacterDef* def) {
    if (!def) return 80;
    const Json& hero = *def->hero;
    if (!hero.is_object()) return 80;
    auto it = hero.find("hudPointsX");
    return it != hero.end() && it->is_number() ? it->get<float>() : 80;
}

// The fighter's definition, also for a fighter made without a model.
const CharacterDef* definitionOf(const Character& fighter) {
    if (const CharacterDef* def = fighter.definition()) return def;
    return fighter.assets ? fighter.assets->def.get() : nullptr;
}

// Returns a reference, so a fighter without a definition gets a static empty string that outlives
// the call.
const std::string& displayName(const Character& fighter) {
    static const std::string none;
    const CharacterDef* def = definitionOf(fighter);
    return def ? def->displayName : none;
}

// With the error_code overload a path that cannot be examined counts as no file instead of
// throwing.
bool fileThere(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

void initHudFont(BitmapFont& font, const gl::Texture* atlas, float scaleY) {
    font.init(atlas, kHudLetters, 1, scaleY, 1, 25, 8, 12, 256, 256);
}

void StageHud::load(GameContext& context) {
    gl::TextureCache* textures = context.textures;
    atlas = textures ? textures->get(kAtlasName) : nullptr;
    initHudFont(full, atlas, 1.0f);
    initHudFont(low, atlas, 0.6f);
    classicAtlas = nullptr;
    // A reload goes back to the current fonts; classicFull and classicLow are set up only when the
    // classic atlas is found below.
    classicFont = false;
    const AssetLocator* assets = context.assets;
    if (textures && assets && !assets->overrideRoot.empty() && assets->wantOriginals) {
        // The remaster replaces the atlas when its tree holds another file of that name, or
        // only one of the two trees has it.
        const auto classic = assets->resolveTexture(kAtlasName);
        const auto chosen = assets->texturePath(kAtlasName);
        const bool both = classic && chosen && fileThere(*classic) && fileThere(*chosen);
        const bool one = (classic && fileThere(*classic)) != (chosen && fileThere(*chosen));
        // Two equal paths mean that nothing replaces the atlas, so classicAtlas stays null.
        if ((both && *classic != *chosen) || one) {
            classicAtlas = textures->original(kAtlasName);
            if (classicAtlas) {
                initHudFont(classicFull, classicAtlas, 1.0f);
                initHudFont(classicLow, classicAtlas, 0.6f);
            }
        }
    }
    // Emptied before the check for a texture cache, so a load without one leaves no picture of an
    // earlier load behind.
    portraits.clear();
    for (const gl::Texture*& face : faces) face = nullptr;
    if (!textures) return;
    for (int i = 0; i < 4; ++i) faces[i] = textures->get(std::string(heroName(i)) + ".bmp");
    // "portrait_abc.png" has 16 characters, so substr(9, 3) keeps "abc". hudTextureNames lets
    // through only names of at least 13 characters, which keeps size() - 13 from wrapping round.
    for (const std::string& name : hudTextureNames(context))
        if (const gl::Texture* t = textures->get(name)) portraits[name.substr(9, name.size() - 13)] = t;
}

void StageHud::text(render::RenderWorld& world, std::string_view text, float x, float y, int flags, uint32_t colour,
                    int style) const {
    const bool lowFont = (flags & 1) != 0;
    const BitmapFont& font = classicFont ? (lowFont ? classicLow : classicFull) : (lowFont ? low : full);
    font.draw(world, text, x, y, 0, colour, style, 1, 1);
}

void StageHud::quad(render::RenderWorld& world, const gl::Texture* texture, float left, float top, float right,
                    float bottom, float uLeft, float vTop, float uRight, float vBottom, gl::BlendMode blend,
                    uint32_t colour) const {
    world.quads.push_back(makeQuad(texture, left, top, right, bottom, uLeft, vTop, uRight, vBottom, colour, blend));
}

const gl::Texture* StageHud::portraitFor(const gl::Texture* face) const {
    if (portraits.empty() || !face || classicFont) return nullptr;
    // Skins that differ just by a trailing number share a portrait: "dir/Abc12.bmp" becomes "Abc"
    // and then "abc". The keys in portraits keep the spelling of their files, so a portrait is
    // found only when its key is in lower case and ends in no digit.
    std::string key = fs::path(face->name).stem().string();
    while (!key.empty() && std::isdigit(static_cast<unsigned char>(key.back()))) key.pop_back();
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto it = portraits.find(key);
    return it != portraits.end() ? it->second : nullptr;
}

// The two opaque quads meet at fillEnd with the same u, so the pattern runs on unbroken while the
// strip sampled in v changes from the filled to the empty one.
void StageHud::bar(render::RenderWorld& world, float x0, float fillEnd, float x1, float top, float bottom,
                   float u) const {
    const gl::Texture* t = barAtlas();
    quad(world, t, x0, top, fillEnd, bottom, 0.002f, 0.002f, u, 0.04883f, gl::BlendMode::Opaque, kWhite);
    quad(world, t, fillEnd, top, x1, bottom, u, 0.04492f, 0.5156f, 0.0917f, gl::BlendMode::Opaque, kWhite);
}

void StageHud::drawPlayer(render::RenderWorld& world, const StageHero& hero, int lives) const {
    const int slot = std::clamp(int(hero.playerIndex), 0, 3);
    // The panel's left edge in virtual units: slot 2 starts at 320.
    const float b = 160.0f * float(slot);
    // Taken before anything is pushed, so that anchorQuads below touches this panel's quads and
    // none drawn earlier.
    const size_t first = world.quads.size();
    text(world, displayName(hero), b + 36, 30, 0, kWhite, 1);
    text(world, fmt::format("X{}", lives), b + 142, 16, 1, kWhite, 1);
    text(world, fmt::format("{}", hero.points), b + pointsX(definitionOf(hero)), 30, 0, kWhite, 1);
    // Life is shown out of 100 with lifeChange added: life 40 and lifeChange 10 give f = 0.5, a
    // fill that ends at b + 88.5 and u = 0.254.
    const float f = (float(hero.life) + hero.lifeChange) / 100.0f;
    bar(world, b + 36, b + 36 + 105 * f, b + 141, 8, 18, f * 130 / 256);
    // The portrait is a square of 40.3 units centred on b + 19, the same x as the 30-wide face it
    // replaces.
    if (const gl::Texture* portrait = portraitFor(hero.skin))
        quad(world, portrait, b - 1.15f, -2.67f, b + 39.15f, 37.63f, 0, 0, 1, 1, gl::BlendMode::Alpha, kWhite);
    else
        quad(world, hero.skin, b + 4, 3, b + 34, 36, kFaceU0, kFaceV0, kFaceU1, kFaceV1, gl::BlendMode::Opaque, kWhite);
    anchorQuads(world, first, slot);
}

void StageHud::drawEnemyBar(render::RenderWorld& world, StageEnemy& enemy, float step, float ticks) const {
    // Stands before the early return, so the shown loss shrinks even while the enemy has no bar;
    // lifeBarTime runs down only on calls that draw.
    if (enemy.lifeLag > 0) enemy.lifeLag -= ticks * 0.3f;
    // lifeBarSlot holds the panel's left x in virtual units, not a slot number; -1 means no bar.
    const int x = enemy.lifeBarSlot;
    if (x == -1) return;
    const float X = float(x);
    const size_t first = world.quads.size();
    const std::string& name = displayName(enemy);
    text(world, name, X + 30, 55, 1, kWhite, 1);

    const CharacterDef* def = definitionOf(enemy);
    const int segments = def ? def->lifeBarSegments : 1;
    float fill = 0, range = 0, barEnd = 0;
    if (segments <= 1) {
        barEnd = X + 31 + float(enemy.fullLife);
        fill = float(enemy.life) + enemy.lifeLag;
        range = float(enemy.fullLife);
    } else {
        // A fullLife of 300 in 3 segments makes per 100. A life of 250 then gives 250 / 101 = 2
        // stars, and 250 % 101 + 1 = 49 is drawn as 49 of 100.
        const int per = enemy.fullLife / segments;
        // The stars count the whole segments left; the bar shows the one in progress.
        const int stars = per + 1 != 0 ? enemy.life / (per + 1) : 0;
        // Fixed star positions serve while the low font has no metrics; with metrics the stars
        // start 3 units after the measured name.
        float startX = X + 95, stepX = 9, y = def->lifeBarStarsY;
        if (low.metrics) {
            startX = X + 30 + low.measure(name, 0) + 3;
            stepX = low.measure("*", 0) + 1;
            y = 55;
        }
        for (int i = 0; i < stars; ++i) text(world, "*", float(i) * stepX + startX, y, 1, kWhite, 1);
        const int rem = (per + 1 != 0 ? enemy.life % (per + 1) : 0) + 1;
        // The remainder can reach per + 1, so the lag is cut to keep the fill inside the bar: with
        // per 100 and life 100, rem is 101 and lifeLag becomes -1, which fills exactly 100.
        if (float(rem) + enemy.lifeLag > float(per)) enemy.lifeLag = float(per - rem);
        fill = float(rem) + enemy.lifeLag;
        range = float(per);
        barEnd = X + 30 + float(per);
    }
    // The lower limit of 1 keeps a range of 0 from dividing by zero. A full range maps to u = 130
    // / 256, the same scale as the hero's bar.
    const float u = fill / std::max(1.0f, range) * 130 / 256;
    bar(world, X + 30, X + 30 + fill, barEnd, 39, 47, u);

    if (const gl::Texture* portrait = portraitFor(enemy.skin))
        quad(world, portrait, X - 0.23f, 30.66f, X + 32.23f, 63.12f, 0, 0, 1, 1, gl::BlendMode::Alpha, kWhite);
    else
        quad(world, enemy.skin, X + 4, 35, X + 28, 62, kFaceU0, kFaceV0, kFaceU1, kFaceV1, gl::BlendMode::Opaque,
             kWhite);
    // Rounds the x back to its slot: 320 / 160 + 0.5 is cut to 2.
    anchorQuads(world, first, int(X / 160 + 0.5f));

    // Time comes off after drawing, so the call that uses it up still shows the bar and the next
    // one returns early.
    enemy.lifeBarTime -= step;
    if (enemy.lifeBarTime <= 0) enemy.lifeBarSlot = -1;
}

// The offsets count from the face's left edge, 4 units into the slot, so x - 5.15 equals the
// panel's b - 1.15 and the picture lands where drawPlayer puts it.
void StageHud::drawFace(render::RenderWorld& world, const gl::Texture* face, int slot) const {
    const float x = 160.0f * float(std::clamp(slot, 0, 3)) + 4;
    if (const gl::Texture* portrait = portraitFor(face))
        quad(world, portrait, x - 5.15f, -2.67f, x + 35.15f, 37.63f, 0, 0, 1, 1, gl::BlendMode::Alpha, kWhite);
    else quad(world, face, x, 3, x + 30, 36, kFaceU0, kFaceV0, kFaceU1, kFaceV1, gl::BlendMode::Opaque, kWhite);
}

// Slot 1 gives an anchor of 0.333; a first equal to the list's size changes nothing.
void anchorQuads(render::RenderWorld& world, size_t first, int slot) {
    const float anchor = float(std::clamp(slot, 0, 3)) / 3.0f;
    for (size_t i = first; i < world.quads.size(); ++i) world.quads[i].anchor = anchor;
}

std::vector<std::string> hudTextureNames(GameContext& context) {
    std::vector<std::string> names;
    if (!context.assets || context.assets->overrideRoot.empty()) return names;
    std::error_code ec;
    // Errors end the loop instead of throwing, so a missing "textures" folder gives an empty list.
    for (fs::directory_iterator it(context.assets->overrideRoot / "textures", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= 13 && name.compare(0, 9, "portrait_") == 0 && it->path().extension() == ".png")
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes it the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

bool preloadHud(GameContext& context) {
    if (!context.textures) return true;
    // The names of this context's tree, looked up at each call (as the HUD's load does): a
    // list kept from the first call would ask another tree's portraits ahead, or none.
    std::vector<std::string> names = hudTextureNames(context);
    names.push_back(kAtlasName);
    bool ready = true;
    // askAhead stands left of the && so that each name is asked for even after an earlier one was
    // not ready.
    for (const std::string& name : names) ready = context.textures->askAhead(name) && ready;
    return ready;
}

} // namespace vorn::gameplay

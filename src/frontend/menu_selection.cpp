// The hero selection page: its figures and the players' choices, the staging that puts the
// selection into a live stage behind the doors, the move of what the menu drew in the
// selection's space into that stage, and the page's texts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "frontend/heroes.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "frontend/selection_staging.h"
#include "frontend/stage_backdrop.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

constexpr double kBackdropWaitMs = 3000; // the longest the menu waits for its backdrop's files
constexpr int kFigureVariant = 100;      // material variants of the figures: 100 + hero

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

// ---- The staging.

void MenuState::setupSelectionStaging(GameContext& ctx) {
    // The defaults are set before anything can return early, so a menu without a usable staging
    // file or stage is left with no backdrop, full light levels and nothing hidden. The rest of
    // the menu tests backdrop_ to tell the two cases apart.
    backdrop_.reset();
    paletteCache_.clear();
    staging_ = Mat4();
    spotLevel_ = beamLevel_ = 1;
    hidden_.clear();
    marker_ = MarkerLook{};
    // A backdrop made ahead is the menu's to take or to let go, whatever comes of the file.
    auto releaseAhead = [&ctx] {
        ctx.menuAhead.step = 3;
        ctx.menuAhead.backdrop.reset();
    };
    // The staging needs an override folder to read its file from, and the Selection2001 switch
    // turns it off altogether. Both cases end in the plain selection.
    if (!ctx.assets || ctx.assets->overrideRoot.empty() || switches::on(Switch::Selection2001)) {
        releaseAhead();
        return;
    }
    const std::filesystem::path file = selectionStagingFile(ctx);
    nlohmann::json doc;
    std::string error;
    if (!readJsonFile(file, doc, error)) {
        // The file is optional, so a failure to open it passes silently and other read errors are
        // logged. The test compares the text of the message, so it depends on the exact wording
        // that readJsonFile gives.
        if (error != "cannot open") logWarn("menu: {}: {}", file.string(), error);
        releaseAhead();
        return;
    }
    SelectionStaging staging;
    try {
        // The values go into a local first. When the reader throws on bad content, none of the
        // members below has been touched and the defaults from the top still hold.
        staging = readSelectionStaging(doc);
    } catch (const std::exception& e) {
        releaseAhead();
        logWarn("menu: {}: {}", file.string(), e.what());
        return;
    }
    staging_ = staging.transform();
    spotLevel_ = staging.spot;
    beamLevel_ = staging.beam;
    hidden_ = staging.hide;
    marker_.shade = staging.shade;
    marker_.tint = staging.tint;
    marker_.drop = staging.drop;
    marker_.grow = staging.grow;
    marker_.pad = staging.maskPad;
    marker_.maskName = staging.mask;

    const auto began = std::chrono::steady_clock::now();
    double waited = 0;
    // A backdrop made ahead counts only if it was built for the stage that the file names now. One
    // made for another stage is let go by releaseAhead and the right one is built here.
    const bool ahead = ctx.menuAhead.backdrop && ctx.menuAhead.stageId == staging.stage;
    if (ahead) {
        // This has to come before releaseAhead, which empties the handle in ctx.menuAhead.
        backdrop_ = ctx.menuAhead.backdrop;
    } else {
        // Every request is made each round, even after one that is not ready yet.
        while (true) {
            bool ready = true;
            if (!staging.mask.empty() && ctx.textures) ready = ctx.textures->askAhead(staging.mask);
            // The call stands to the left of && so that it runs even when the mask is not ready.
            // With the operands swapped, a slow mask would keep the stage's files from being asked
            // for at all.
            ready = prefetchStageBackdrop(ctx, staging.stage) && ready;
            // After kBackdropWaitMs the loop gives up waiting, and the backdrop is made with
            // whatever is still outstanding. A slow disk therefore delays the menu here by a
            // bounded time.
            if (ready || msSince(began) >= kBackdropWaitMs) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waited = msSince(began);
        backdrop_ = makeStageBackdrop(ctx, staging.stage);
    }
    releaseAhead();
    // Without a backdrop the values read above stay in the members, but placeSelectionInStage is
    // called only when a backdrop was drawn, so they move nothing.
    if (!backdrop_) return;
    if (!staging.mask.empty() && ctx.textures) marker_.mask = ctx.textures->get(staging.mask);
    // This adds the backdrop's share to preload_, so enter must empty preload_ before it calls
    // this function and not after.
    warmBackdrop(*backdrop_, staging_, preload_);
    logInfo("menu: the hero selection in {} at ({:.2f}, {:.2f}, {:.2f}), yaw {:.0f} (loaded in {:.0f} ms, {:.0f} of it "
            "the loader's{})",
            staging.stage, staging.place.x, staging.place.y, staging.place.z, staging.yaw, msSince(began), waited,
            ahead ? "; made while the intro played" : "");
}

// Moves the instances and lights from the two start indices onward, which are what the menu added
// after the backdrop, and turns the camera along with them. Since objects, lights and camera get
// the same transform, the selection keeps its look on screen while the stage appears around it.
// What stands before the indices is already in the stage's space and must stay untouched.
void MenuState::placeSelectionInStage(render::RenderWorld& world, size_t firstInstance, size_t firstLight,
                                      const Vec3& eye, const Vec3& target) {
    std::set<const Mat4*> moved; // palettes shared by several instances move once
    for (size_t i = firstInstance; i < world.instances.size(); ++i) {
        render::MeshInstance& mi = world.instances[i];
        // The instance's own transform comes first and the staging second, so the figure is posed
        // in the menu's space and then carried into the stage as a whole.
        mi.world = multiply(mi.world, staging_);
        // An instance without bones is placed by its world matrix alone.
        if (!mi.bones || mi.boneCount <= 0) continue;
        // The moved matrices go into the menu's own storage, looked up by the address of the
        // source palette. Writing into the source would apply the staging again on each frame in
        // which the pose was not renewed.
        std::vector<Mat4>& palette = paletteCache_[mi.bones];
        // insert reports true only for the first instance with this palette. For a figure of three
        // meshes sharing one palette, the matrices are multiplied once and all three instances get
        // the same result.
        if (moved.insert(mi.bones).second) {
            palette.resize(size_t(mi.boneCount));
            for (size_t b = 0; b < palette.size(); ++b) palette[b] = multiply(mi.bones[b], staging_);
        }
        // The world now points into paletteCache_, so the cache must not be cleared or resized
        // between this call and the drawing of the frame.
        mi.bones = palette.data();
    }
    for (size_t i = firstLight; i < world.lights.size(); ++i) {
        render::SceneLight& l = world.lights[i];
        l.position = transformPoint(staging_, l.position);
        // A direction is only rotated. Running it through transformPoint would add the staging's
        // offset and bend the light.
        l.direction = rotateVector(staging_, l.direction);
    }
    const Vec3 stageEye = transformPoint(staging_, eye);
    // The eye and the target are moved as points and the view is built anew from them, replacing
    // the one that render set for the menu's own space.
    world.camera.view = lookAt(stageEye, transformPoint(staging_, target), {0, 1, 0});
    world.camera.eye = stageEye;
}

// ---- The figures.

void MenuState::dropFigures() {
    figures_.clear();
    // The figures' material copies and moved palettes go with their models.
    variants_.clear();
    // The cache is keyed by the address of a figure's bones, so entries of figures that are gone
    // would never be looked up on purpose again and would only pile up.
    paletteCache_.clear();
}

// Builds a fresh figure for each hero and sets them in a row. A hero whose load fails is left out,
// so an index into figures_ is not a hero number; code that needs the hero asks the figure's
// hero().
void MenuState::openHeroSelection(GameContext& ctx) {
    dropFigures();
    for (int a = 0; a < kHeroCount; ++a) {
        auto figure = std::make_unique<HeroFigures>();
        // The figures stand 1.0112 apart and centred on x = 0: hero 0 at 1.0112 - 2.528 = -1.5168
        // and hero 3 at 4.0448 - 2.528 = 1.5168.
        const Vec3 spot{float(a + 1) * 1.0112001f - 2.528f, 0, 0};
        if (figure->load(ctx, a, float(a) * 0.25f - 0.336f, spot)) figures_.push_back(std::move(figure));
    }
    for (int h = 0; h < kHeroCount; ++h) askAheadHero(ctx, h);
    logInfo("menu: the hero selection opened ({} heroes)", figures_.size());
}

// Loads one hero, or all of them when hero is negative, and notes their materials and meshes in
// preload_ for warming. A negative hero starts the collection over; a single hero adds to it,
// which is how warm spreads the work over several frames.
void MenuState::loadFigures(GameContext& ctx, int hero) {
    if (hero < 0) {
        preload_ = {};
        loadedFigures_.clear();
    }
    const int first = hero < 0 ? 0 : hero, last = hero < 0 ? kHeroCount - 1 : hero;
    for (int h = first; h <= last; ++h) {
        auto figure = std::make_unique<HeroFigures>();
        if (!figure->load(ctx, h, 0, {0, 0, 0})) continue;
        const std::vector<std::string>& skins = pictures_[size_t(h)].names();
        for (const auto& m : figure->model().materials) {
            if (!m) continue;
            // A material with its own texture does not follow the skin, so one entry is enough.
            // The same goes when there are no skins or no texture cache to get them from.
            if (m->ownTexture || skins.empty() || !ctx.textures) {
                preload_.materials.push_back(*m);
                continue;
            }
            for (const std::string& skin : skins)
                if (gl::Texture* t = ctx.textures->get(skin)) {
                    // A skinned material is entered once per skin that loads, so that changing
                    // skins on the page finds its picture warmed. With three skins, one such
                    // material gives three entries.
                    MeshMaterial copy = *m;
                    copy.texture = t;
                    preload_.materials.push_back(copy);
                }
        }
        for (const auto& mesh : figure->model().meshes)
            for (const scene::GpuMesh& part : mesh.parts) preload_.meshes.push_back(&part);
        // preload_ holds addresses of mesh parts inside this figure's model, so the figure is kept
        // here for as long as the list is in use.
        loadedFigures_.push_back(std::move(figure));
    }
    // When heroes are loaded one at a time the totals are complete only after the last one, so the
    // line is logged then and not for each hero.
    if (hero < 0 || hero == kHeroCount - 1)
        logInfo("menu: preload {} materials of the selection's heroes ({} meshes)", preload_.materials.size(),
                preload_.meshes.size());
}

void MenuState::animateFigures(float dt) {
    for (auto& f : figures_) f->animate(dt);
}

// The full edition offers everyone and a demo only the heroes its limits allow. The entries must
// stay in the order of the hero numbers, and hero must be below kHeroCount because the index is
// not checked.
bool MenuState::heroOffered(GameContext& ctx, int hero) const {
    const EditionLimits& e = ctx.edition();
    const bool allowed[kHeroCount] = {e.max, e.alfred, e.bruce, e.lisa};
    return !e.demo || allowed[hero];
}

void MenuState::submitFigures(GameContext& ctx, render::RenderWorld& world) {
    for (const auto& figure : figures_) {
        // Marks where this figure's instances begin, so that the loop below changes only what
        // submit has just added.
        const size_t first = world.instances.size();
        figure->model().submit(world, figure->pose(), 1);
        const int hero = figure->hero();
        gl::Texture* skin = ctx.textures ? ctx.textures->get(figure->skin()) : nullptr;
        const bool offered = heroOffered(ctx, hero);
        for (size_t i = first; i < world.instances.size(); ++i) {
            render::MeshInstance& mi = world.instances[i];
            // The skin is written into a variant and not into the model's own material. The hero
            // number in the key keeps two heroes who share a material from overwriting each
            // other's picture.
            MeshMaterial* m = variants_.get(mi.material, kFigureVariant + hero);
            // The eyes keep their own picture.
            if (!m->ownTexture && skin) m->texture = skin;
            mi.material = m;
            // A hero that the demo withholds still stands in the row, but drained of colour and
            // darkened.
            if (!offered) {
                mi.saturation = 0;
                mi.shade = 0.45f;
            }
        }
    }
}

// ---- The page.

void MenuState::heroSelectionPage(GameContext& ctx, float dt) {
    const bool demo = ctx.edition().demo;
    for (int i = 0; i < players_ && i < 4; ++i) {
        const size_t p = size_t(i);
        int& pointed = heroIndex_[p];
        // One action per player and frame, in this order: right, left, then skin or punch. The
        // pointer moves only until the player has chosen.
        if (keys_.rightPressed[p]) {
            if (!heroChosen_[p]) pointed = (pointed + 1) % kHeroCount;
        } else if (keys_.leftPressed[p]) {
            // Stepping left from hero 0 wraps to the last one. The explicit test avoids taking the
            // remainder of a negative number.
            if (!heroChosen_[p]) pointed = pointed == 0 ? kHeroCount - 1 : pointed - 1;
        } else if (keys_.upPressed[p] || keys_.downPressed[p] || keys_.punchHeld[p]) {
            const size_t h = size_t(pointed);
            // On a hero the demo withholds, a punch only brings up the notice, and the skin keys
            // do nothing.
            if (demo && !heroOffered(ctx, pointed)) {
                if (keys_.punchHeld[p]) notAvailable(traits_[h].name);
                continue;
            }
            if (keys_.upPressed[p] || keys_.downPressed[p]) {
                // This stands ahead of the test for a made choice, so a player can still change
                // the skin after choosing. The picture list belongs to the hero and not to the
                // player, so two players on the same hero step through the same list.
                skinNames_[p][h] = keys_.upPressed[p] ? pictures_[h].next() : pictures_[h].previous();
                for (auto& f : figures_)
                    if (f->hero() == pointed) f->setSkin(skinNames_[p][h]);
                continue;
            }
            // A held punch chooses once: a player who has chosen keeps the figure's clip running.
            if (heroChosen_[p]) continue;
            bool taken = false;
            // Only a choice blocks a hero. Several players may point at the same one, and the
            // first punch gets him; players are handled in order, so the lower number wins within
            // one frame.
            for (int j = 0; j < players_ && j < 4; ++j)
                if (j != i && heroChosen_[size_t(j)] && heroIndex_[size_t(j)] == pointed) taken = true;
            if (taken) continue;
            heroChosen_[p] = true;
            for (auto& f : figures_)
                if (f->hero() == pointed) f->select(ctx);
            logInfo("menu: player {} takes {}", i + 1, heroTable()[h].name);
            bool all = true;
            for (int j = 0; j < players_ && j < 4; ++j) all = all && heroChosen_[size_t(j)];
            // The last player's choice ends the page. time_ restarts because PageSelectionDone
            // measures its pause with it.
            if (all) {
                previousPage_ = PageHeroSelection;
                page_ = PageSelectionDone;
                time_ = 0;
            }
        }
    }
    animateFigures(dt);
    // Going back is ignored in the frame in which the last choice was made, since the page has
    // already moved on by then.
    if (keys_.back && page_ != PageSelectionDone) {
        logInfo("menu: the hero selection closed");
        previousPage_ = PageHeroSelection;
        page_ = PagePlayers;
        row_ = 0;
        // The figures are not dropped here. They stay visible while the doors close, and this flag
        // makes update keep them moving on the players page.
        figuresLeaving_ = true;
        closeDoors(ItemPlayersBar);
    }
}

void MenuState::drawSelectionTexts(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    const float a = textFade_;
    // The packed alpha stays at 1, so the texts fade by having their colours scaled with a.
    const auto colour = [](float r, float g, float b) { return packColour(r, g, b, 1); };
    drawText(world, fonts_[1], tr(ctx, "menu.press_punch_to_select"), 26, 30, -5, colour(a, 0, 0), textMode_, -1,
             false);
    const BitmapFont& small = fonts_[3];
    const auto centredOn = [&](const BitmapFont& f, const std::string& text, float x, float y, float spacing,
                               uint32_t c) {
        drawText(world, f, text, x - f.measure(text, spacing) / 2, y, spacing, c, textMode_, -1, false);
    };
    // Each hero's name and traits stand under his feet, in his own column of 128 pixels
    // (centred on x0 - 30, as his name), on a dark panel: over the figures' legs and the floor
    // they would not read, and a long label with many stars would run into the next column.
    constexpr float kNameY = 404, kRowY = 424, kRowStep = 18, kColumnRoom = 116;
    for (int h = 0; h < kHeroCount; ++h) {
        const float x0 = float(h + 1) * 128, centre = x0 - 30;
        const HeroTraits& t = traits_[size_t(h)];
        // Without font metrics the name's width is estimated at 14 pixels a letter, so half of
        // "MAX" is 21.
        const float half = fonts_[0].metrics ? fonts_[0].measure(t.name, -5) / 2 : 7.0f * float(t.name.size());
        bool pointedAt = false;
        for (int j = 0; j < players_ && j < 4; ++j) pointedAt = pointedAt || heroIndex_[size_t(j)] == h;
        // Remembers where this hero's texts begin, so that backQuadsFrom can lay the panel behind
        // exactly those quads.
        const size_t first = world.quads.size();
        if (heroOffered(ctx, h)) {
            const uint32_t label = colour(a, a, 0.7f * a), white = colour(a, a, a);
            const std::string labels[3] = {tr(ctx, "menu.power"), tr(ctx, "menu.speed"), tr(ctx, "menu.technique")};
            const int values[3] = {t.power, t.speed, t.technique};
            float labelWidth = 0;
            for (const std::string& l : labels) labelWidth = std::max(labelWidth, small.measure(l, -5));
            // The traits can come from a file, and the 0 keeps a negative value from giving a
            // negative count of stars.
            const int stars = std::max({values[0], values[1], values[2], 0});
            const float starWidth = small.measure("*", 0), gap = 6;
            // Stars stand 9 pixels apart and move closer only when the row would exceed
            // kColumnRoom, but not below 3. With labels 80 wide, 4 stars and a star 8 wide, the
            // row needs 80 + 6 + 27 + 8 = 121, so the step becomes (116 - 80 - 6 - 8) / 3 = 7.33
            // and the row fills 116 exactly.
            float step = 9;
            if (stars > 1 && labelWidth + gap + step * float(stars - 1) + starWidth > kColumnRoom)
                step = std::max(3.0f, (kColumnRoom - labelWidth - gap - starWidth) / float(stars - 1));
            const float width = labelWidth + (stars > 0 ? gap + step * float(stars - 1) + starWidth : 0);
            const float left = centre - width / 2;
            for (int k = 0; k < 3; ++k) {
                const float y = kRowY + kRowStep * float(k);
                drawText(world, small, labels[k], left, y, -5, label, textMode_, -1, false);
                for (int j = 0; j < values[k]; ++j)
                    drawText(world, small, "*", left + labelWidth + gap + step * float(j), y, 0, white, textMode_, -1,
                             false);
            }
            drawText(world, fonts_[0], t.name, centre - half, kNameY, -5, white, textMode_, -1, false);
        } else {
            const float grey = 0.38f * a;
            drawText(world, fonts_[0], t.name, centre - half, kNameY, -5, colour(grey, grey, grey), textMode_, -1,
                     false);
            uint32_t c;
            // While demoBlink_ runs, the notice is red in one half of each 0.2 and plain in the
            // other: 0.35 leaves 0.15 and shows red, 0.25 leaves 0.05 and does not.
            if (pointedAt && demoBlink_ > 0 && std::fmod(demoBlink_, 0.2f) > 0.1f) {
                c = colour(a, 0.15f * a, 0.1f * a);
            } else {
                const float d = pointedAt ? 0.75f * a : 0.42f * a;
                c = colour(d, 0.97f * d, 0.92f * d);
            }
            centredOn(small, tr(ctx, "menu.not_available"), x0 - 20, kRowY + 6, -5, c);
            centredOn(small, tr(ctx, "menu.in_demo"), x0 - 20, kRowY + 6 + kRowStep, -5, c);
        }
        backQuadsFrom(world, first, menuUi_, 4, 3, a);
    }
    // The lookup happens once, and a null result is kept too, so an absent picture is not asked
    // for again on every frame.
    if (!powupsLooked_) {
        powupsLooked_ = true;
        powups_ = ctx.textures ? ctx.textures->get("Powups.bmp") : nullptr;
    }
    for (int j = 0; j < players_ && j < 4; ++j) {
        // update sets the blink back to 0 once it reaches 0.5, so the marker slides down by up to
        // 30 pixels and jumps back.
        const float bob = playerBlink_[size_t(j)] * 60;
        if (backdrop_) {
            drawPlayerMarker(ctx, j, bob, a);
            continue;
        }
        if (!powups_) continue;
        static constexpr float kMarkerColours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        const float* c = kMarkerColours[j];
        const float x = float(heroIndex_[size_t(j)] + 1) * 128;
        // Each player has a cell 44 texels apart in a picture 256 wide: player index 1 takes 44 to
        // 87. The additive blend lets a colour scaled to black by the fade vanish.
        world.quads.push_back(makeQuad(powups_, x - 40, bob + 12, x + 40, bob + 88, float(44 * j) / 256, 0.1953125f,
                                       float(44 * j + 43) / 256, 0.34765625f, colour(c[0] * a, c[1] * a, c[2] * a),
                                       gl::BlendMode::Add));
    }
}

} // namespace vorn::frontend

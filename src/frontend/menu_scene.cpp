// The menu's 3D set: the scene model and its items, the optional bar and gauge models, the
// gauges beside the option rows, the doors, knobs and street drawn into the render world,
// the screen-to-scene mapping and the players' markers over their heroes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "frontend/menu_state.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "render/effects/effect_geometry.h"
#include "render/effects/gfx_track.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

constexpr float kPi = 3.14159265358979f;
// Two triangles over corners listed top left, bottom left, bottom right, top right, split along
// the diagonal from 1 to 3. The quad filled in drawPlayerMarker must keep that corner order.
constexpr uint16_t kQuad[6] = {0, 3, 1, 1, 3, 2};

// The first row of the video options page on each side of the rows that page skips.
int hiddenBefore(const GameContext& ctx, int row) {
    // Rows 4 to 6 drop out as a group when there is a detail row, and rows 7 and 8 when the
    // picture is fixed. These two ranges must agree with gaugeRowShown, or gauges drift away from
    // their rows.
    const bool detail = ctx.detailRow() != nullptr;
    int hidden = 0;
    for (int r = 1; r < row; ++r) {
        if (r == 1 || (r == 2 && ctx.build().widescreenOnly) || (r >= 4 && r <= 6 && detail) ||
            (r >= 7 && r <= 8 && ctx.build().fixedPicture))
            ++hidden;
    }
    // Counts only rows before the given one. With a detail row and neither build flag set, row 7
    // has rows 1, 4, 5 and 6 hidden before it, so the result is 4 and buildGauges puts it in slot
    // 3, at y = 3 * 36 + 60 = 168.
    return hidden;
}

} // namespace

Vec3 unprojectMenuPoint(float x, float y, float depth) {
    const float t = std::tan(0.3926875f);
    // Both axes divide by 240, half the height, so a menu pixel measures the same across and down.
    const float u = (x - 320) / 240 * t;
    const float v = (1 - y / 240) * t;
    const float e = 0.077543594f * v + 0.996989f;
    const float s = (depth + 4.5f) / e;
    return {u * s, (0.996989f * v - 0.077543594f) * s + 1.5f, s * e - 4.5f};
}

void springGauges(std::vector<MenuGauge>& gauges, const std::vector<float>& targets, float dt) {
    // The frame is cut into steps of at most 1/240 s so the spring stays stable on slow frames: dt
    // = 0.01 gives 3 steps of 0.0033 s. The caps match, as 60 steps of 1/240 s are the 0.25 s
    // limit below, and a longer frame advances the needles by no more than that.
    const int n = std::clamp(int(std::ceil(dt * 240)), 1, 60);
    const float h = std::min(dt, 0.25f) / float(n);
    for (size_t i = 0; i < gauges.size(); ++i) {
        MenuGauge& g = gauges[i];
        // A gauge without a target falls back to zero.
        const float target = i < targets.size() ? targets[i] : 0.0f;
        for (int k = 0; k < n; ++k) {
            // Velocity is updated first and the needle then uses the new value; this order keeps
            // the explicit integration from gaining energy.
            g.velocity += ((target - g.needle) * 169 - g.velocity * 16.12f) * h;
            g.needle += g.velocity * h;
            if (g.needle < -0.015f || g.needle > 1.12f) {
                g.needle = std::clamp(g.needle, -0.015f, 1.12f);
                // At either stop the needle rebounds with a quarter of its speed. The upper stop
                // of 1.12 is also the ceiling of gaugeValue.
                g.velocity *= -0.25f;
            }
        }
    }
}

int MenuState::findSceneNode(const char* name) const {
    // Gives -1 both when no scene exists and when the name is unknown. Callers store that value
    // and test for it later, so a missing node costs a warning and not the menu.
    const int node = scene_ ? scene_->findNode(name) : -1;
    if (node < 0) logWarn("menu: options.x has no '{}'", name);
    return node;
}

int MenuState::addSceneItem(const scene::Model* model, const NodeDrawer& drawer, int node) {
    Mat4 m;
    // A missing model or node still gets an item, with a default matrix. Skipping it would shift
    // the number of every later item; drawScene passes over items whose node is negative.
    if (model && node >= 0 && size_t(node) < drawer.restPose().world.size()) m = drawer.restPose().world[size_t(node)];
    return animator_.add(node, m, 0, 0, 0, 0, 0, 0);
}

std::unique_ptr<scene::Model> MenuState::loadOptionalModel(GameContext& ctx, const char* name) const {
    if (!ctx.assets) return nullptr;
    const auto path = ctx.assets->modelPath("x", name);
    std::error_code ec;
    const bool there = std::filesystem::exists(path, ec);
    if (ec) {
        // An unreadable folder or file is as good as a missing one: the menu works without it.
        logWarn("menu: {}: {}", path.string(), ec.message());
        return nullptr;
    }
    if (!there || !ctx.textures) return nullptr;
    auto model = std::make_unique<scene::Model>();
    if (!model->load(path, *ctx.textures)) return nullptr;
    return model;
}

void MenuState::loadBarModel(GameContext& ctx, BarModel& bar, const char* file, const char* node, const char* what) {
    // The drawer lets go of the old model before that model is destroyed, so it never holds a
    // dangling pointer.
    bar.drawer.attach(nullptr);
    bar.model.reset();
    bar.node = -1;
    // Five sides is the fallback with the bar from the main scene. Three sides apply only when the
    // limit is two players and the optional model loads and contains the named node.
    bar.sides = 5;
    if (playerLimit_ == 2)
        if (auto m = loadOptionalModel(ctx, file); m && m->findNode(node) >= 0) {
            bar.node = m->findNode(node);
            bar.model = std::move(m);
            // Attach only after the move: by then bar.model owns the object and m is empty.
            bar.drawer.attach(bar.model.get());
            bar.sides = 3;
        }
    logInfo("menu: {} bar {} sides, {} players", what, bar.sides, playerLimit_);
}

void MenuState::setupScene(GameContext& ctx) {
    animator_.clear();
    variants_.clear();
    scene_ = std::make_unique<scene::Model>();
    if (!ctx.assets || !ctx.textures || !scene_->load(ctx.assets->modelPath("x", "options.x"), *ctx.textures)) {
        logWarn("menu: options.glb missing");
        // A failed load may leave a partly filled model, so an empty one takes its place. The rest
        // of the setup then runs as usual, with each lookup giving -1.
        scene_ = std::make_unique<scene::Model>();
    }
    sceneDrawer_.attach(scene_.get());
    // Items are numbered by the order in which they are added, and the Item constants index them
    // by that number. The four doors must come first, as drawScene treats everything up to
    // ItemLeftDoor as a door; the title and the five bars follow.
    for (const char* door : {"porta01", "porta02", "porta03", "porta04", "titolo"})
        addSceneItem(scene_.get(), sceneDrawer_, findSceneNode(door));
    animator_.show(ItemUpperDoor);
    animator_.show(ItemLowerDoor);
    animator_.show(ItemTitle);

    loadBarModel(ctx, playersBar_, "options_players2.x", "barra06", "players");
    loadBarModel(ctx, controlsBar_, "options_controls2.x", "barra07", "controls");

    for (int i = 1; i <= 5; ++i) {
        // A replacement bar takes the same slot as the bar it stands in for, so item numbers are
        // the same with either model. drawScene makes the matching choice of drawer.
        if (i == 3 && playersBar_.model) addSceneItem(playersBar_.model.get(), playersBar_.drawer, playersBar_.node);
        else if (i == 5 && controlsBar_.model)
            addSceneItem(controlsBar_.model.get(), controlsBar_.drawer, controlsBar_.node);
        else {
            char name[16];
            std::snprintf(name, sizeof name, "barra0%d", i);
            addSceneItem(scene_.get(), sceneDrawer_, findSceneNode(name));
        }
    }
    animator_.turnToAtSpeed(ItemPlayersBar, 0, 0, kPi, 0, false, false, true);
    animator_.turnToAtSpeed(ItemControlsBar, 0, 0, kPi, 0, false, false, true);

    // The side doors' limits and speed scale share this factor, so travel and speed grow together.
    // A factor of 1.5 gives limits of 3.45 and -3.45 with a speed scale of 1.5.
    const float doorScale = ctx.build().gateDoorTravel;
    animator_.setLimits(ItemUpperDoor, 1.8f, 0, 0, 0, 0, 0);
    animator_.setLimits(ItemLowerDoor, 0, -1.8f, 0, 0, 0, 0);
    animator_.setLimits(ItemRightDoor, 0, 0, 2.3f * doorScale, 0, 0, 0);
    animator_.setLimits(ItemLeftDoor, 0, 0, 0, -2.3f * doorScale, 0, 0);
    animator_.item(ItemRightDoor).speedScale = doorScale;
    animator_.item(ItemLeftDoor).speedScale = doorScale;
    animator_.setLimits(ItemTitle, 1.8f, 0, 0, 0, 0, 0);

    titleShot_ = false;
    const char* shot = switches::text(Switch::TitleShot);
    float r = 0, g = 0, b = 0;
    // All three numbers are needed: "1,0.5,0" turns the title shot on, while "1,0.5" reads only
    // two and leaves the normal swinging title. In a title shot the title gets no swing, and
    // drawScene draws nothing else.
    if (shot && *shot && std::sscanf(shot, "%f,%f,%f", &r, &g, &b) == 3) {
        titleShot_ = true;
        titleShotColour_ = {r, g, b};
    } else {
        animator_.swing(ItemTitle, 0, 0, kPi / 20, 0, 0, 0.003f, true);
        animator_.turnTo(ItemTitle, 0, 0, kPi / 20, 0, 0, 0.003f, false, false, false, true);
    }

    const char* street[3] = {"casa01", "strada01", "marciapied"};
    for (int i = 0; i < 3; ++i) streetNodes_[i] = findSceneNode(street[i]);
    knobBaseNode_ = findSceneNode("basebotton");
    knobNode_ = findSceneNode("bottone01");
    // A missing node yields a default matrix, so the knobs can be set up even with an empty scene.
    auto restOf = [&](int node) {
        return node >= 0 && size_t(node) < sceneDrawer_.restPose().world.size()
                   ? sceneDrawer_.restPose().world[size_t(node)]
                   : Mat4();
    };
    knobs_.setup(restOf(knobBaseNode_), restOf(knobNode_), {0, 0, 1});
}

void MenuState::loadGauge(GameContext& ctx) {
    gauge_.reset();
    gaugeDrawer_.attach(nullptr);
    auto model = loadOptionalModel(ctx, "menu_gauge.x");
    if (!model) return;
    gaugeBody_ = model->findNode("body");
    gaugeDial_ = model->findNode("dial");
    gaugeNeedle_ = model->findNode("needle");
    // The gauge is all or nothing. On this return gauge_ stays null, and buildGauges and
    // submitGauges test it before they use the node numbers stored above.
    if (gaugeBody_ < 0 || gaugeDial_ < 0 || gaugeNeedle_ < 0) {
        logWarn("menu: menu_gauge has no body, dial or needle");
        return;
    }
    gauge_ = std::move(model);
    gaugeDrawer_.attach(gauge_.get());
}

bool MenuState::gaugeRowShown(GameContext& ctx, int row) const {
    if (row >= 4 && row <= 6 && ctx.detailRow()) return false;
    // Same row ranges as in hiddenBefore; change both together.
    if (row >= 7 && row <= 8 && ctx.build().fixedPicture) return false;
    return true;
}

void MenuState::buildGauges(GameContext& ctx, int page) {
    gauges_.clear();
    gaugeKind_ = page;
    gaugeActiveTime_ = 0;
    // The page and the timer are recorded even when there is no gauge model. An empty list is what
    // makes updateGauges return at once.
    if (!gauge_) return;
    if (page == PageGameOptions) {
        // Rows are 40 menu pixels apart, at y = 100, 140, 180 and 220.
        for (int row = 0; row < 4; ++row) gauges_.push_back({row, float(row * 40 + 100)});
    } else if (page == PageVideoOptions) {
        // Row 3 always has a gauge. With a detail row its y is (3 - 1) * 36 + 60 = 132, since row
        // 1 is always counted as hidden.
        for (int row = 3; row <= 8; ++row)
            if (gaugeRowShown(ctx, row)) gauges_.push_back({row, float((row - hiddenBefore(ctx, row)) * 36 + 60)});
    }
}

float MenuState::gaugeValue(GameContext& ctx, int row) const {
    // Works on a copy of the settings, or on defaults when the context has none.
    const Settings s = ctx.settings ? *ctx.settings : Settings{};
    float v = 0;
    if (gaugeKind_ == PageGameOptions) {
        // Each setting is scaled so that its usual span fills 0 to 1. Lives count from 1, so 1
        // gives 0, 3 gives 2/3 and 4 gives 1.
        if (row == 0) v = float(s.difficulty) * 0.5f;
        else if (row == 1) v = float(s.lives - 1) / 3.0f;
        else if (row == 2) v = float(s.credits - 1) * 0.5f;
        else if (row == 3) v = float(s.violence) / 3.0f;
    } else if (gaugeKind_ == PageVideoOptions) {
        if (row == 3) v = detailKnobValue(ctx);
        else if (row == 4) v = float(s.atmosphereDetail) * 0.25f;
        else if (row == 5) v = float(s.lightsDetail) * 0.5f;
        else if (row == 6) v = float(s.shadowsDetail);
        else if (row == 7) v = (s.brightness + 20000) / 40000;
        else if (row == 8) v = s.contrast - 0.5f;
    } else if (gaugeKind_ == PageMusicVolume) {
        v = float(s.musicVolume) / 10;
    }
    // Values past full scale may show up to the needle's stop at 1.12. A row without a case reads
    // 0.
    return std::clamp(v, 0.0f, 1.12f);
}

void MenuState::updateGauges(GameContext& ctx, float dt) {
    if (gauges_.empty()) return;
    // With the right door hidden there is nothing for the gauges to sit beside, so they are
    // dropped until buildGauges makes them again.
    if (animator_.item(ItemRightDoor).hidden) {
        gauges_.clear();
        return;
    }
    // The two pages reached from the video options keep its gauges alive instead of letting the
    // needles fall.
    const bool shown = gaugeKind_ == shownPage_ || (gaugeKind_ == PageVideoOptions &&
                                                    (shownPage_ == PageVideoMode || shownPage_ == PageGraphicsValues));
    const bool active = shown && !transition_ && !animator_.busy();
    // Any interruption resets the timer, so the needles drop to zero and rise one after another
    // again once the menu is at rest. Gauge 0 starts after 0.12 s and gauge 3 after 0.12 + 3 *
    // 0.07 = 0.33 s.
    gaugeActiveTime_ = active ? gaugeActiveTime_ + dt : 0;
    gaugeTargets_.resize(gauges_.size());
    for (size_t i = 0; i < gauges_.size(); ++i)
        gaugeTargets_[i] =
            active && gaugeActiveTime_ >= 0.12f + 0.07f * float(i) ? gaugeValue(ctx, gauges_[i].row) : 0.0f;
    springGauges(gauges_, gaugeTargets_, dt);
    for (MenuGauge& g : gauges_) {
        const float goal = active && g.row == row_ ? 1.0f : 0.0f;
        // A full change of glow takes 0.12 s; a frame of 0.03 s moves it by 0.25. The min and max
        // stop it exactly on the goal.
        const float most = dt / 0.12f;
        g.glow = g.glow < goal ? std::min(goal, g.glow + most) : std::max(goal, g.glow - most);
    }
}

void MenuState::submitGauges(GameContext&, render::RenderWorld& world) {
    if (!gauge_) return;
    for (size_t i = 0; i < gauges_.size(); ++i) {
        const MenuGauge& g = gauges_[i];
        // x and y are solved on the plane z = -1.2286, but the gauge is then placed at z = -1.14,
        // slightly farther from the eye.
        const Vec3 p = unprojectMenuPoint(525, g.y - 8.5f, -1.2286f);
        const Mat4 at = translation({p.x, p.y, -1.14f});
        const float b = g.glow * 0.2f + 0.8f;
        auto tint = [this, i, b, &g](int node, render::MeshInstance& mi) {
            const MeshMaterial* source = mi.material;
            // Each gauge has its own material variant, keyed from 200 up, because their glows
            // differ. Key 0 belongs to the unlit variants of drawScene.
            MeshMaterial* m = variants_.get(source, 200 + int(i));
            // Colours are computed from the source material on each call, not from the variant, or
            // the dimming would build up frame after frame.
            const MeshMaterial base = source ? *source : MeshMaterial{};
            for (int c = 0; c < 3; ++c) {
                m->diffuse[size_t(c)] = base.diffuse[size_t(c)] * b;
                m->ambient[size_t(c)] = base.ambient[size_t(c)] * b;
            }
            // From no glow to full glow the body goes from 0.12 to 0.2, and the dial and needle
            // from 0.24 to 0.55.
            const float c = node == gaugeBody_ ? (g.glow * 0.4f + 0.6f) * 0.2f : g.glow * 0.31f + 0.24f;
            m->emissive = {c, c, c, 1};
            mi.material = m;
            mi.kind = render::InstanceKind::FrontOfPanes;
        };
        gaugeDrawer_.submit(world, gaugeBody_, at, tint);
        gaugeDrawer_.submit(world, gaugeDial_, at, tint);
        // Full scale is three quarters of a turn, so a needle at 0.5 stands at 135 degrees. The
        // turn comes before the placement, so the needle rotates about the model's own origin.
        const Mat4 turn = rotateAbout(Mat4(), {0, 0, 1}, g.needle * 3 * kPi / 2);
        gaugeDrawer_.submit(world, gaugeNeedle_, multiply(turn, at), tint);
    }
}

void MenuState::drawScene(GameContext& ctx, render::RenderWorld& world, bool backdropDrawn) {
    auto unlit = [this](int, render::MeshInstance& mi) {
        MeshMaterial* m = variants_.get(mi.material, 0);
        m->lighting = false;
        mi.material = m;
    };
    const float f = markFade_;
    // Shares variant 0 with the unlit look, as the fade changes only the instance and not the
    // material. At full fade the item is grey with a shade of 0.22.
    auto marked = [this, f](int, render::MeshInstance& mi) {
        MeshMaterial* m = variants_.get(mi.material, 0);
        m->lighting = false;
        mi.material = m;
        mi.saturation = 1 - f;
        mi.shade = 1 - 0.78f * f;
    };
    bool doorAdded = false;
    for (int k = 0; k < int(animator_.size()); ++k) {
        const MenuItem& item = animator_.item(k);
        if (item.hidden || item.node < 0) continue;
        if (titleShot_ && k != ItemTitle) continue;
        const NodeDrawer* drawer = &sceneDrawer_;
        if (k == ItemPlayersBar && playersBar_.model) drawer = &playersBar_.drawer;
        if (k == ItemControlsBar && controlsBar_.model) drawer = &controlsBar_.drawer;
        // Remembers where this item's instances begin, so the box below covers only what this
        // submit added.
        const size_t first = world.instances.size();
        if (k == markedItem_ && markFade_ > 0) drawer->submit(world, item.node, item.matrix, marked);
        else drawer->submit(world, item.node, item.matrix, unlit);
        if (!backdropDrawn || k > ItemLeftDoor) continue;
        // The door's box on screen, for the pipeline to cut the stage behind it.
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (size_t i = first; i < world.instances.size(); ++i) {
            const render::MeshInstance& mi = world.instances[i];
            if (!mi.part) continue;
            for (int c = 0; c < 8; ++c) {
                // The bits of c pick the corner: c = 5 takes the x maximum, y minimum and z
                // maximum. All eight are transformed because a turned box can have its extremes at
                // any of them.
                const Vec3 corner{c & 1 ? mi.part->boundsMax.x : mi.part->boundsMin.x,
                                  c & 2 ? mi.part->boundsMax.y : mi.part->boundsMin.y,
                                  c & 4 ? mi.part->boundsMax.z : mi.part->boundsMin.z};
                const Vec3 p = transformPoint(mi.world, corner);
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        // No instance with a part was added, so the starting extremes are untouched and there is
        // no box to record.
        if (hi.x < lo.x) continue;
        constexpr float kOpen = 1e6f;
        render::MenuDoor door;
        door.depth = (lo.z + hi.z) / 2;
        // Each door keeps only its inner edge and runs on past the screen in the other directions,
        // so the cut also covers the area behind its outer side. The upper door, for example,
        // takes everything from lo.y upwards.
        if (k == ItemUpperDoor) door = {-kOpen, lo.y, kOpen, kOpen, door.depth};
        else if (k == ItemLowerDoor) door = {-kOpen, -kOpen, kOpen, hi.y, door.depth};
        else if (k == ItemRightDoor) door = {lo.x, -kOpen, kOpen, kOpen, door.depth};
        else door = {-kOpen, -kOpen, hi.x, kOpen, door.depth};
        world.menuDoors.doors.push_back(door);
        doorAdded = true;
    }
    // staging_ takes menu space into the stage's world, and the boxes are in menu space, so the
    // inverse brings stage points to where they can be compared with the doors.
    if (doorAdded) world.menuDoors.space = inverse(staging_);
    // The selection pages stand in the stage itself: no doors before it there.
    if (backdropDrawn)
        world.menuDoors.on =
            shownPage_ != PageHeroSelection && shownPage_ != PageStart && shownPage_ != PageSelectionDone;
    if (titleShot_) return;
    if (!gaugeLook_)
        for (const MenuDial& d : knobs_.knobs()) {
            sceneDrawer_.submit(world, knobBaseNode_, d.base, unlit);
            sceneDrawer_.submit(world, knobNode_, d.knob, unlit);
        }
    submitGauges(ctx, world);
    if (figuresShown_ && !backdropDrawn) {
        const int* street = streetNodes_;
        sceneDrawer_.submitAll(
            world,
            [street](int node) { return node >= 0 && (node == street[0] || node == street[1] || node == street[2]); },
            nullptr);
    }
}

void MenuState::drawPlayerMarker(GameContext& ctx, int player, float bob, float fade) {
    if (!ctx.world || player < 0 || player > 3) return;
    // The texture is asked for once only; a failed lookup is remembered too and leaves the markers
    // off.
    if (!powupsLooked_) {
        powupsLooked_ = true;
        powups_ = ctx.textures ? ctx.textures->get("Powups.bmp") : nullptr;
    }
    if (!powups_) return;
    render::RenderWorld& world = *ctx.world;
    const float y = bob + 50 + marker_.drop;
    const Vec3 a = unprojectMenuPoint(320, y - 38, 0), b = unprojectMenuPoint(320, y + 38, 0);
    // g is half the marker's height in scene units, measured between points 38 pixels above and
    // below its centre. h is half its width, in the ratio of 40 to 38.
    const float g = length(a - b) / 2, h = g * 40 / 38;
    // Spaces the heroes evenly about the middle: index 0 lands at x = -1.5168 and index 3 at
    // 1.5168.
    const Vec3 local{float(heroIndex_[size_t(player)] + 1) * 1.0112001f - 2.528f, unprojectMenuPoint(320, y, 0).y, 0};
    const Vec3 at = transformPoint(staging_, local);
    // The fade darkens the tile and leaves its alpha full: fade 0.5 with tint 1 gives m = 128 and
    // the colour 0xFF808080. The tint must stay within 0 to 1, since a larger m would spill into
    // the next channel.
    const auto m = uint32_t(std::lround(std::clamp(fade, 0.0f, 1.0f) * marker_.tint * 255));
    const uint32_t colour = 0xFF000000u | (m << 16) | (m << 8) | m;
    const Mat4& view = world.camera.view;
    // The columns of the view matrix are the camera's axes in world space; building the shade quad
    // from them turns it to face the camera.
    const Vec3 right{view[0], view[4], view[8]}, up{view[1], view[5], view[9]}, forward{view[2], view[6], view[10]};

    if (marker_.shade > 0 && marker_.mask) {
        // An empty name marks the material as not yet built. The texture is set on every call,
        // since the mask can change between calls.
        if (markerShade_.name.empty()) {
            markerShade_ = MeshMaterial("menu.marker_shade");
            markerShade_.blend = gl::BlendMode::Alpha;
            markerShade_.depthWrite = false;
            markerShade_.alphaSource = AlphaSource::TextureTimesFactor;
        }
        markerShade_.texture = const_cast<gl::Texture*>(marker_.mask);
        const auto alpha = uint32_t(std::lround(fade * 255 * marker_.shade)) & 0xFFu;
        const float tw = float(std::max(1, marker_.mask->width)), th = float(std::max(1, marker_.mask->height));
        // The mask holds four columns, one for each player, and pad trims texels from every edge.
        // For player 1 with a width of 256 and a pad of 2, u runs from about 0.258 to 0.492.
        const float u0 = float(player) / 4 + marker_.pad / tw, u1 = float(player + 1) / 4 - marker_.pad / tw;
        const float v0 = marker_.pad / th, v1 = 1 - marker_.pad / th;
        const Vec3 centre = at - forward * 0.02f;
        const Vec3 dx = right * (h * marker_.grow), dy = up * (g * marker_.grow);
        // Each player has a separate set of corners, so one marker does not overwrite another's.
        auto& q = markerShadeQuads_[size_t(player)];
        const uint32_t white = (alpha << 24) | 0x00FFFFFFu;
        // Corners in the winding the effect quads face the camera with.
        q[0] = {centre - dx + dy, white, u0, v0};
        q[1] = {centre - dx - dy, white, u0, v1};
        q[2] = {centre + dx - dy, white, u1, v1};
        q[3] = {centre + dx + dy, white, u1, v0};
        render::addEffectMesh(world, markerShade_, q.data(), 4, kQuad, 6, Mat4(), render::DrawPass::Effects,
                              render::EffectKind::None);
    }

    auto& track = markerTracks_[size_t(player)];
    if (!track) track = render::GfxTrack::create();
    // The track is reused from call to call, so the last tile must go before the new one is added.
    track->clear();
    render::Quad3D tile;
    tile.texture = powups_;
    // Tiles are 44 texels apart on a sheet 256 wide, and only 43 are used, which keeps the next
    // tile from bleeding in. Player 2 spans texels 88 to 131.
    const float u0 = float(player * 44) / 256, u1 = float(player * 44 + 43) / 256;
    tile.corners[0] = {{-h, g, 0}, colour, u0, 0.671875f};
    tile.corners[1] = {{-h, -g, 0}, colour, u0, 0.82421875f};
    tile.corners[2] = {{h, -g, 0}, colour, u1, 0.82421875f};
    tile.corners[3] = {{h, g, 0}, colour, u1, 0.671875f};
    track->addFrame(0, tile);
    track->place(0, at);
    track->draw(world);
}

// ---- The named moves of the doors and bars.

void MenuState::openDoors() {
    animator_.slide(ItemUpperDoor, MotionUp, 0.02f, false, true);
    animator_.slide(ItemLowerDoor, MotionDown, 0.02f, false, true);
    animator_.slide(ItemTitle, MotionUp, 0.03f, false, true);
    // The side doors are shown here but not moved, whereas allDoorsOpen slides them away as well.
    animator_.show(ItemRightDoor);
    animator_.show(ItemLeftDoor);
    textFade_ = 0;
    gauges_.clear();
}

void MenuState::allDoorsOpen() {
    animator_.slide(ItemUpperDoor, MotionUp, 0.02f, false, true);
    animator_.slide(ItemLowerDoor, MotionDown, 0.02f, false, true);
    animator_.slide(ItemRightDoor, MotionRight, 0.02f, true, true);
    animator_.slide(ItemLeftDoor, MotionLeft, 0.02f, true, true);
    animator_.slide(ItemTitle, MotionUp, 0.03f, false, true);
}

void MenuState::closeDoors(int bar) {
    animator_.slide(ItemUpperDoor, MotionDown, 0.02f, true, false, ItemRightDoor);
    animator_.slide(ItemLowerDoor, MotionUp, 0.02f, true, false, ItemLeftDoor);
    animator_.slideAxes(ItemTitle, MotionDown, 0, 0.016f, 0.003f, true, false);
    row_ = 0;
    // Set together with the slides so that updateGauges treats the gauges as inactive while the
    // doors close.
    transition_ = true;
    barIn(bar);
    light_.setTargets(1.5f, kPi / 10);
}

void MenuState::barIn(int bar) { animator_.turnToAtSpeed(bar, 0, 0, kPi / 2, 0.02f, true, false, false); }

void MenuState::barOut(int bar, bool toPi) {
    // A bar leaves to either 0 or half a turn; barIn brings it to the quarter turn between the
    // two.
    animator_.turnTo(bar, 0, 0, toPi ? kPi : 0, 0.09f, 0, 0.02f, false, true, true, false);
}

void MenuState::stepRows(int bar, int rows) {
    // Up wins when both keys are set. The row wraps at both ends, so rows must be at least 1: with
    // 0, up would set row_ to -1.
    if (keys_.up) {
        row_ = row_ <= 0 ? rows - 1 : row_ - 1;
        entryStep(bar, rows, false);
    } else if (keys_.down) {
        row_ = row_ < rows - 1 ? row_ + 1 : 0;
        entryStep(bar, rows, true);
    }
}

void MenuState::entryStep(int bar, int sides, bool down) {
    // Turns the bar by exactly one face, so five sides give 72 degrees and three give 120.
    // stepRows passes its row count as the number of sides, which keeps the bar in step with row_.
    // The max avoids a division by zero.
    animator_.turnBy(bar, (down ? 2 : -2) * kPi / float(std::max(1, sides)), 0, 0, 0.09f);
}

} // namespace vorn::frontend

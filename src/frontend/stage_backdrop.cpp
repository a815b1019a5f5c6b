/*
 * Runs a stage as scenery behind the menu and prepares it ahead of time. prepareMenuAhead is
 * called repeatedly: it reads the staging file, asks for the stage's files until they are ready,
 * builds the Backdrop, collects its meshes and materials from two cameras and hands them to the
 * context's preload step. Progress and results live in ctx.menuAhead between calls. When drawing,
 * Backdrop lets the stage add its instances and then removes the rigid ones outside the view.
 */
#include "frontend/stage_backdrop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "frontend/selection_staging.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_hints.h"
#include "gameplay/stage/stage_hud.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn {
namespace {

// In radians, about 42.5 degrees to each side of the view direction.
constexpr float kConeHalfAngle = 0.741825f;
constexpr float kNearKeep = 6; // always kept within this much of the part's radius
constexpr float kFarDrop = 80; // dropped from this far beyond its radius

// The file's JSON, or null when it cannot be read or parsed.
Json readQuietly(const std::filesystem::path& path) {
    Json out;
    std::string error;
    return readJsonFile(path, out, error) ? out : Json();
}

} // namespace

Backdrop::Backdrop(std::unique_ptr<gameplay::Stage> stage) : stage_(std::move(stage)) {}
Backdrop::~Backdrop() = default;

void Backdrop::setCamera(const Vec3& eye, const Vec3& target) { stage_->setCamera(eye, target); }

// The second argument is the same time counted in steps of 0.0125: a dt of 0.025 gives 2.
void Backdrop::update(float dt) { stage_->update(dt, dt / 0.0125f); }

// Tests a sphere against a cone around the view direction, widened by radius over distance. At
// radius 2, a part nearer than 8 is kept and one at 82 or beyond is dropped; at distance 20 the
// cosine must exceed about 0.737 - 0.1 = 0.637, roughly 50 degrees off the axis.
bool backdropKeeps(const Vec3& centre, float radius, const Vec3& eye, const Vec3& forward) {
    const Vec3 toPart = centre - eye;
    const float d = length(toPart);
    if (d < radius + kNearKeep) return true;
    if (d - radius >= kFarDrop) return false;
    const float inv = 1.0f / std::max(d, 0.0001f);
    return dot(toPart * inv, forward) > std::cos(kConeHalfAngle) - radius * inv;
}

void Backdrop::draw(render::RenderWorld& world) {
    // Instances from here on are the stage's; earlier ones belong to other callers and are neither
    // culled nor marked.
    const size_t first = world.instances.size();
    stage_->render(world);
    world.menuWorld = true;
    const Vec3 eye = world.camera.eye;
    const float* v = world.camera.view.m;
    // The third row of the view matrix, which is stored by columns, gives the view direction in
    // world space.
    const Vec3 forward = normalize(Vec3{v[2], v[6], v[10]});
    size_t kept = first;
    for (size_t i = first; i < world.instances.size(); ++i) {
        render::MeshInstance& inst = world.instances[i];
        // Only rigid parts are tested. With bones, the part's box and world matrix alone don't
        // tell where it is drawn, so such instances stay.
        bool keep = !inst.part || inst.bones || inst.boneCount > 0;
        if (!keep) {
            const Vec3 lo = inst.part->boundsMin, hi = inst.part->boundsMax;
            const Vec3 centre = transformPoint(inst.world, (lo + hi) * 0.5f);
            // Half the box's diagonal after the instance's matrix: an unscaled box of 4 by 4 by 2
            // has the half extent (2, 2, 1) and so the radius 3.
            const float radius = length(rotateVector(inst.world, (hi - lo) * 0.5f));
            keep = backdropKeeps(centre, radius, eye, forward);
        }
        if (!keep) continue;
        if (kept != i) world.instances[kept] = inst;
        world.instances[kept++].backdrop = 1;
    }
    world.instances.resize(kept);
}

// Draws into a throwaway world to learn what the current camera shows, so setCamera has to come
// first. Meshes are added once each, even over several calls with one request; materials may
// repeat.
void Backdrop::preload(render::RenderWorld::Preload& preload) {
    render::RenderWorld scratch;
    draw(scratch);
    size_t materials = 0, meshes = 0;
    for (const render::MeshInstance& inst : scratch.instances) {
        if (inst.material) {
            preload.materials.push_back(*inst.material);
            ++materials;
        }
        if (std::find(preload.meshes.begin(), preload.meshes.end(), inst.part) == preload.meshes.end()) {
            preload.meshes.push_back(inst.part);
            ++meshes;
        }
    }
    logInfo("stage backdrop: preload {} materials, {} meshes ({} drawn)", materials, meshes, scratch.instances.size());
}

std::unique_ptr<StageBackdrop> makeStageBackdrop(GameContext& ctx, const std::string& name) {
    auto stage = std::make_unique<gameplay::Stage>(ctx, name);
    // Both flags are set before load(), so they already hold while the stage loads.
    stage->sceneryOnly = true;
    stage->menuBackdrop = true;
    if (!stage->load()) {
        logWarn("stage backdrop: {} did not load", name);
        return nullptr;
    }
    stage->setRoute({0}, 0);
    return std::make_unique<Backdrop>(std::move(stage));
}

const std::vector<std::filesystem::path>& backdropFiles(GameContext& ctx, const std::string& name) {
    // Filled on first use of a stage and kept for the run.
    static std::map<std::string, std::vector<std::filesystem::path>> lists;
    auto found = lists.find(name);
    if (found != lists.end()) return found->second;
    // References into a std::map stay valid as others are added, so the returned list can be held.
    // A definition that could not be read is not tried again: its list then holds the default-free
    // shared files only.
    std::vector<std::filesystem::path>& files = lists[name];
    const AssetLocator& assets = *ctx.assets;
    const Json def = readQuietly(assets.gamedataPath("stages/" + name + ".json"));
    if (def.is_object()) {
        const auto meshesAt = def.find("meshes");
        const bool meshesObject = meshesAt != def.end() && meshesAt->is_object();
        // For a stage "cave" without a "meshes" object the list starts with cave.mme and cave.x.
        // "stage" and "x" inside that object replace these names, and an "x" that is not a string
        // adds no file.
        std::string set = name + ".mme";
        if (meshesObject) {
            const auto s = meshesAt->find("stage");
            if (s != meshesAt->end() && s->is_string()) set = s->get<std::string>();
        }
        // Names the stage's load refuses (and warns about) are not asked for ahead either.
        auto add = [&](const char* folder, const std::string& file) {
            if (isSafeAssetName(file)) files.push_back(assets.modelPath(folder, file));
        };
        add(set.ends_with(".x") ? "x" : "stages", set);
        if (meshesObject && meshesAt->contains("x")) {
            const auto& x = (*meshesAt)["x"];
            if (x.is_string()) add("x", x.get<std::string>());
        } else {
            add("x", name + ".x");
        }
        const auto intro = def.find("intro");
        if (intro != def.end() && intro->is_object()) {
            std::string title = name + "text.x";
            const auto t = intro->find("titleFile");
            if (t != intro->end() && t->is_string()) title = t->get<std::string>();
            add("x", title);
        }
    }
    for (const char* shared : {"poligonalgfx2.x", "powerups.x", "weapons.x", "poligonalgfx1.x", "arrows.x"})
        files.push_back(assets.modelPath("x", shared));
    return files;
}

bool prefetchStageBackdrop(GameContext& ctx, const std::string& name) {
    if (!ctx.assets || !ctx.textures) return true;
    // Every request is made, even after one that is not ready yet.
    bool ready = gameplay::preloadHud(ctx);
    // The call stands left of &&: the other way round, a false ready would skip the request.
    ready = gameplay::preloadHintTextures(ctx) && ready;
    for (const std::filesystem::path& file : backdropFiles(ctx, name))
        ready = scene::Model::prefetch(file, *ctx.textures) && ready;
    return ready;
}

Mat4 stagingTransform(const Vec3& place, float yawDegrees) {
    // Turns first, then moves. With yaw 90 and place (10, 0, 5), the point (0, 0, 1) lands on (11,
    // 0, 5).
    return multiply(Mat4::rotationY(yawDegrees * 3.14159265358979f / 180.0f), translation(place));
}

void warmBackdrop(StageBackdrop& backdrop, const Mat4& staging, render::RenderWorld::Preload& preload) {
    // The eye stands at height 2.5, then 1.5, and the backdrop is left at the lower camera.
    for (float h : {1.0f, 0.0f}) {
        backdrop.setCamera(transformPoint(staging, {0, 1.5f + h, -4.5f}), transformPoint(staging, {0, 1.15f, 0}));
        backdrop.preload(preload);
    }
}

// Steps: 0 decides whether there is work, 1 loads and builds, 2 runs the preload, 3 is done. After
// a false the caller has to call again.
bool prepareMenuAhead(GameContext& ctx) {
    MenuAhead& ahead = ctx.menuAhead;
    if (ahead.step == 0) {
        // Set to done in advance, so each early return below ends the work for good; only a valid
        // staging file moves the step to 1, which then starts in this same call.
        ahead.step = 3;
        if (!ctx.assets || ctx.assets->overrideRoot.empty() || switches::on(Switch::Selection2001) ||
            switches::on(Switch::MenuAheadOff))
            return true;
        const Json doc = readQuietly(frontend::selectionStagingFile(ctx));
        if (!doc.is_object() || !doc.contains("stage") || !doc.contains("place")) return true;
        frontend::SelectionStaging staging;
        try {
            staging = frontend::readSelectionStaging(doc);
        } catch (const std::exception&) {
            return true; // the menu reports what is wrong with the file
        }
        ahead.stageId = staging.stage;
        ahead.placement = staging.transform();
        ahead.step = 1;
    }
    if (ahead.step == 1) {
        const auto began = std::chrono::steady_clock::now();
        if (ctx.textures) {
            ctx.textures->askAhead("omisc.tga");
            ctx.textures->askAhead("panels1.tga");
        }
        // The step stays 1 while files are pending, so the next call asks again.
        if (!prefetchStageBackdrop(ctx, ahead.stageId)) return false;
        std::unique_ptr<StageBackdrop> made = makeStageBackdrop(ctx, ahead.stageId);
        if (!made) {
            ahead.step = 3;
            return true;
        }
        if (!ahead.preload) ahead.preload = std::make_shared<render::Preload>();
        warmBackdrop(*made, ahead.placement, *ahead.preload);
        ahead.backdrop = std::move(made);
        ahead.step = 2;
        logInfo("menu: its stage backdrop {} made while the intro plays ({:.0f} ms here)", ahead.stageId,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        return false;
    }
    if (ahead.step == 2) {
        float progress = 1;
        // Without a preload function in the context this step counts as finished at once.
        if (ctx.preloadStep && ahead.preload && !ctx.preloadStep(*ahead.preload, progress)) return false;
        ahead.step = 3;
        logInfo("menu: its stage backdrop {} made ready while the intro plays", ahead.stageId);
        return true;
    }
    return true;
}

} // namespace vorn

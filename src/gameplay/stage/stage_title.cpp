/*
 * Turns the stage's start and game over timers into a 3D title scene on the render world's top
 * layer. Both draw methods work out the overlay's progress, draw the fade, pick an animation time
 * and a camera, and pass them to submitTitleScene, which poses the model and adds its mesh
 * instances. When the world has easing curves, the time comes from styledTitleTime along with an
 * easing for the key segments; otherwise it is the timer divided by 30. The instances point into
 * the materials list, which each draw empties first, so it must stay untouched until the frame has
 * been drawn.
 */
#include "gameplay/stage/stage_title.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_hud.h"
#include "gameplay/stage/stage_nodes.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/localization.h"
#include "render/world/render_world.h"
#include "render/world/title_easing.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// The share of the overlay's height to width, as the stage's own projection has it.
float projectionRatio(const render::RenderWorld& world) {
    // Both entries hold the same zoom, the first divided by the width's share, so their quotient
    // is height to width: about 0.5625 for a 16:9 view. A projection not yet set has 0 in m[5] and
    // falls back to 4:3.
    const float* m = world.camera.projection.m;
    return m[5] != 0 ? m[0] / m[5] : 0.75f;
}

std::string languageOf(const GameContext& ctx) { return ctx.settings ? ctx.settings->language : std::string("en"); }

// The channels of a model's first animation with two keys or more.
template <class Visit>
void forMovingChannels(const scene::Model& model, Visit&& visit) {
    if (model.animations.empty()) return;
    for (const scene::Model::Channel& c : model.animations.front().channels) {
        if (c.times.size() < 2) continue;
        visit(c);
    }
}

// Whether the channel's value changes over key segment i (i to i + 1).
bool segmentMoves(const scene::Model::Channel& c, size_t i) {
    // Kind 1 keeps its keys in rotations, the other kinds in values. A channel with fewer values
    // than key times counts as still where they are missing.
    if (c.kind == 1) {
        if (i + 1 >= c.rotations.size()) return false;
        const Quat& a = c.rotations[i];
        const Quat& b = c.rotations[i + 1];
        // A quaternion and its negative are the same rotation, hence the absolute value. The limit
        // ignores turns below roughly 1.6 degrees.
        return std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0.9999f;
    }
    if (i + 1 >= c.values.size()) return false;
    return length(c.values[i + 1] - c.values[i]) > 1e-4f;
}

// 1 before the node's first movement, falling to 0 while it makes it, 0 afterwards.
float startWait(const scene::Model& model, int node, float time) {
    // Takes the largest wait among the node's channels of kind 0. If the first movement runs from
    // 0.5 to 1.5 s, the result is 1 up to 0.5 s, 0.5 at 1 s and 0 from 1.5 s on. A node that never
    // moves gets 0.
    float w = 0;
    forMovingChannels(model, [&](const scene::Model::Channel& c) {
        if (c.node != node || c.kind != 0) return;
        for (size_t i = 0; i + 1 < c.times.size(); ++i) {
            if (!segmentMoves(c, i)) continue;
            const float span = std::max(1e-4f, c.times[i + 1] - c.times[i]);
            // Only the first moving segment counts; the break keeps later movements from raising
            // the wait again.
            w = std::max(w, std::clamp((c.times[i + 1] - time) / span, 0.0f, 1.0f));
            break;
        }
    });
    return w;
}

} // namespace

// Maps t to time in three straight pieces: landing, middle and leaving. With a duration of 5 s,
// landing over at 1 s, leaving from 4 s and both shares 0.1, t 0.1 gives 1 s, t 0.5 gives 2.5 s
// and t 0.9 gives 4 s.
float styledTitleTime(render::RenderWorld& world, const scene::Model& model, float t, float duration,
                      scene::Easing& easing) {
    float inEnd = 0;
    float outStart = duration;
    bool anyOut = false;
    forMovingChannels(model, [&](const scene::Model::Channel& c) {
        int first = -1, last = -1;
        for (size_t i = 0; i + 1 < c.times.size(); ++i)
            if (segmentMoves(c, i)) {
                if (first < 0) first = int(i);
                last = int(i);
            }
        if (first < 0) return;
        inEnd = std::max(inEnd, c.times[size_t(first) + 1]);
        // A channel with a single moving segment only flies in and says nothing about leaving.
        // Among the others the earliest last movement wins: 4.2 and 4.0 s give 4.0.
        if (first < last) {
            outStart = anyOut ? std::min(outStart, c.times[size_t(last)]) : c.times[size_t(last)];
            anyOut = true;
        }
    });

    static const render::TitleEasing none;
    const render::TitleEasing& curves = world.easingCurves ? *world.easingCurves : none;
    const float a = curves.landingShare, b = curves.leavingShare;
    const float f = std::clamp(inEnd / std::max(0.001f, duration), 0.0f, 1.0f);
    // The landing share can only shorten the flight in. If landing naturally takes 0.2 of the
    // duration, a share of 0.1 is used, but 0.3 leaves it at 0.2.
    const float g = a > 0 && a < f ? a : f;
    // One channel may start leaving before another has landed; the maximum keeps the middle piece
    // from running backwards.
    const float top = std::max(inEnd, outStart);
    // These values stand for a model with no flight out: the world is told -1, and the middle
    // piece reaches to t = 1.
    float h = -1, l = 1;
    if (top < duration - 0.001f) {
        h = b > 0 ? std::max(1 - b, g) : top / duration;
        l = h;
    }
    world.titleMoveStart = g;
    world.titleMoveEnd = h;

    float (*landing)(float) = curves.landingCurve;
    float (*leaving)(float) = curves.leavingCurve;
    // Everything is captured by value because the easing is called after this function has
    // returned. A segment that lies in neither flight keeps its straight factor, as does one whose
    // curve is null. The small tolerance absorbs rounding in key times.
    easing = [inEnd, top, landing, leaving](float factor, float segmentStart, float segmentEnd) {
        if (segmentEnd <= inEnd + 1e-4f && landing) return landing(factor);
        if (segmentStart >= top - 1e-4f && leaving) return leaving(factor);
        return factor;
    };

    // The minimum divisors cover pieces of no length. If nothing moves, inEnd and g are 0 and the
    // time is simply t times the duration.
    if (t <= g) return t / std::max(1e-4f, g) * inEnd;
    if (t <= l) return (t - g) / std::max(1e-4f, l - g) * (top - inEnd) + inEnd;
    return (t - l) / std::max(1e-4f, 1 - l) * (duration - top) + top;
}

void submitTitleScene(render::RenderWorld& world, const scene::Model& model, scene::Pose& pose, float time,
                      const Mat4& view, const Mat4& projection, std::vector<MeshMaterial>& store,
                      const scene::Easing* easing) {
    if (!model.animations.empty()) {
        if (easing) scene::sampleAnimationEased(model, model.animations.front(), time, pose, *easing);
        else scene::sampleAnimation(model, model.animations.front(), time, pose);
    }
    // A model without animations stands in its rest pose, which needs its matrices too.
    model.computeMatrices(pose, Mat4());
    world.topCamera.view = view;
    world.topCamera.projection = projection;
    // The inverse of the view matrix places the camera in the world, so its translation is the eye
    // position.
    const Mat4 eyeSpace = inverse(view);
    world.topCamera.eye = {eyeSpace.m[12], eyeSpace.m[13], eyeSpace.m[14]};

    // Counts nodes rather than meshes, since two nodes sharing a mesh still get a material each.
    // Without the reserve, a growing store would move materials that earlier instances already
    // point to.
    size_t meshed = 0;
    for (const scene::Model::Node& node : model.nodes) meshed += node.mesh >= 0 ? 1 : 0;
    store.reserve(store.size() + meshed);
    const size_t n = world.instances.size();
    for (size_t node = 0; node < model.nodes.size(); ++node) {
        const int meshIndex = model.nodes[node].mesh;
        if (meshIndex < 0 || size_t(meshIndex) >= model.meshes.size() || node >= pose.world.size()) continue;
        const scene::Model::Mesh& mesh = model.meshes[size_t(meshIndex)];
        MeshMaterial& material = store.emplace_back(nodeMaterial(model, int(node), 1));
        material.lighting = true;
        material.fog = false;
        material.specularEnable = true;
        material.depthWrite = true;
        material.blend = gl::BlendMode::Opaque;
        material.copiedFrom = nullptr;
        const float wait = world.easingCurves ? startWait(model, int(node), time) : 0;
        for (const scene::GpuMesh& part : mesh.parts) {
            render::MeshInstance& instance = world.instances.emplace_back();
            instance.part = &part;
            instance.material = &material;
            instance.world = pose.world[node];
            // The pass still follows the mesh's own flag, although the material was set to opaque
            // above.
            instance.pass = mesh.legacyTransparent ? render::DrawPass::Transparent : render::DrawPass::Opaque;
            instance.titleSoftness = wait;
        }
    }
    // The title's instances were built behind the world's own. They are copied to the top layer
    // and then cut off, so world.instances ends as it began.
    world.topInstances.insert(world.topInstances.end(), world.instances.begin() + std::ptrdiff_t(n),
                              world.instances.end());
    world.instances.resize(n);
}

void StageTitle::load(Stage& stage) {
    // Resetting first keeps one stage's camera from carrying over to the next; a stage without the
    // object plays with the defaults.
    camera = TitleCamera{};
    const Json* intro = jsonMember(*stage.definition->json, "intro");
    if (!intro || !intro->is_object()) return;
    const Json* cam = jsonMember(*intro, "camera");
    if (!cam || !cam->is_object()) return;
    JsonKeyScope introScope("intro");
    JsonKeyScope cameraScope("camera");
    auto vec = [&](const char* key) {
        const Json& value = jsonRequired(*cam, key);
        JsonKeyScope keyScope(key);
        return jsonVec3Unchecked(value);
    };
    camera.eye = vec("eye");
    camera.eyeDelta = vec("eyeDelta");
    camera.target = vec("target");
}

void StageTitle::drawIntro(Stage& stage, render::RenderWorld& out) {
    const GameContext& ctx = stage.context();
    const float start = stage.phases.settings.startStage;
    const float counter = stage.phases.startTimer;
    // With a start time of 160, a timer of 80 gives 0.5. A start time of 0 counts as finished,
    // which avoids dividing by it.
    const float t = std::min(1.0f, start > 0 ? counter / start : 1.0f);
    // The fade comes before the model test, so a stage without a title still fades in from black.
    stage.drawEndFade(out, 1 - t);
    const scene::Model* model = stage.scenery.titleModel.get();
    if (!model) return;
    out.titleProgress = t;
    out.titleStart = true;
    // The start timer gains 25 a second, so this is the overlay's length in seconds: 160 gives
    // 6.4.
    out.titleSpeed = start / 25;
    out.language = languageOf(ctx);

    scene::Easing easing;
    const float time = out.easingCurves ? styledTitleTime(out, *model, t, start / 30, easing) : counter / 30;
    const Vec3 eye = camera.eye + camera.eyeDelta * t;
    const Mat4 view = lookAt(eye, camera.target, {0, 1, 0});
    // The field of view narrows as the camera flies: a right angle at t 0, half of that at t 1.
    const Mat4 projection = perspective(3.1416f / (2 * t + 2), projectionRatio(out), 1.5f, 140);
    materials.clear();
    submitTitleScene(out, *model, stage.scenery.titlePose, time, view, projection, materials,
                     out.easingCurves ? &easing : nullptr);
}

void StageTitle::loadGameOverModel(Stage& stage) {
    if (gameOverModel || gameOverModelTried) return;
    // Set before anything can fail, so a missing file or missing assets are not tried again at the
    // next game over.
    gameOverModelTried = true;
    const GameContext& ctx = stage.context();
    if (!ctx.assets) return;
    const std::filesystem::path path = ctx.assets->modelPath("x", "gameover.x");
    gameOverModel = fileExists(path) ? loadModelFile(path, ctx.textures) : nullptr;
}

void StageTitle::drawGameOver(Stage& stage, render::RenderWorld& out) {
    GameContext& ctx = stage.context();
    const StagePhases& phases = stage.phases;
    const float length = phases.settings.gameOver;
    const float p = length > 0 ? phases.gameOverRamp / length : 1.0f;
    const float seconds = phases.gameOverTime;
    stage.drawEndFade(out, p);
    out.gameOver = true;
    out.gameOverTime = seconds;
    out.titleSpeed = length / 25;
    out.language = languageOf(ctx);

    // gameOverPhaseStep accepts any key from the same 3.6 seconds on; the two numbers have to
    // change together.
    if (ctx.gameplay.continuePrompt && seconds >= 3.6f) {
        if (!promptFontBuilt) {
            promptFontBuilt = true;
            initHudFont(promptFont, ctx.textures ? ctx.textures->get("panels1.tga") : nullptr, 1.0f);
        }
        // The blink is counted from the prompt's first moment. It affects only the drawing, and a
        // key works in the dark half as well.
        if (blinkOn(seconds - 3.6f)) {
            const std::string prompt = ctx.localization ? ctx.localization->text("menu.press_any_key_to_continue")
                                                        : std::string("PRESS ANY KEY TO CONTINUE");
            drawTextCentred(out, promptFont, prompt, 436);
        }
    }

    const scene::Model* model = gameOverModel.get();
    if (!model) return;
    const float shown = std::clamp(p, 0.0f, 1.0f);
    out.titleProgress = shown;
    scene::Easing easing;
    const float time =
        out.easingCurves ? styledTitleTime(out, *model, shown, length / 30, easing) : phases.gameOverRamp / 30;
    // One pose serves every GAME OVER screen; another model gets its own rest pose.
    static scene::Pose pose;
    if (pose.translations.size() != model->nodes.size()) pose = model->restPose();
    // The camera backs away from 6 to 8 units as the ramp fills.
    const Mat4 view = lookAt({0, 0, -6 - 2 * p}, {0, 0, 0}, {0, 1, 0});
    const Mat4 projection =
        perspective(stageSetting(*stage.definition, "render.fov", 0.785f), projectionRatio(out), 1.5f, 140);
    materials.clear();
    submitTitleScene(out, *model, pose, time, view, projection, materials, out.easingCurves ? &easing : nullptr);

    // This white light shines downwards and away from the camera, onto the side of the model the
    // viewer sees. It is added only when there is a model. The constant attenuation and huge range
    // keep it from weakening with distance.
    render::SceneLight& light = out.topLights.emplace_back();
    light.type = render::LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.specular = {1, 1, 1, 1};
    light.ambient = {0, 0, 0, 0};
    light.position = {0, 0, 0};
    light.direction = {1, -0.5f, 1};
    light.range = 1e30f;
    light.falloff = 1;
    light.attenuation0 = 1;
    light.attenuation1 = 0;
    light.attenuation2 = 0;
    light.theta = 0;
    light.phi = 0;
    light.enabled = true;
}

} // namespace vorn::gameplay

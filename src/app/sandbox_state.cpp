/*
 * Shows one animated, walkable model in a stage. enter loads both models and their rest poses,
 * update chooses a clip, moves the hero and computes its matrices, and render submits both models
 * with a camera that keeps its offset from the hero. The matrices depend on the pose and the
 * position, so update has to finish both before render draws them. Audio, input, window and
 * settings are optional in the context.
 */
#include "app/sandbox_state.h"

#include <algorithm>
#include <cmath>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "gl/texture_cache.h"
#include "render/world/render_world.h"
#include "scene/animation.h"

namespace vorn {
namespace {

constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.:,;'?!0123456789";
// At 80 ticks a second this makes about 2.1 units a second.
constexpr float kStepPerTick = 0.026f; // world units per 12.5 ms tick

std::unique_ptr<scene::Model> loadModel(GameContext& ctx, const char* folder, const char* name) {
    auto model = std::make_unique<scene::Model>();
    model->load(ctx.assets->modelPath(folder, name), *ctx.textures);
    return model;
}

// Translation by the position times a turn about +Y by the heading.
Mat4 placement(const Vec3& position, float heading) {
    // Only the four cells of the turn are written, so this relies on a default Mat4 being the
    // identity.
    Mat4 turn;
    const float c = std::cos(heading), s = std::sin(heading);
    turn.m[0] = c;
    turn.m[2] = -s;
    turn.m[8] = s;
    turn.m[10] = c;
    return multiply(turn, translation(position));
}

} // namespace

SandboxState::~SandboxState() = default;

// The pointer refers to the hero's own string and is good only while that model lives.
const char* SandboxState::clipName() const {
    if (!hero || clip < 0 || size_t(clip) >= hero->animations.size()) return "";
    return hero->animations[size_t(clip)].name.c_str();
}

void SandboxState::enter(GameContext& ctx) {
    // Leaves stage and hero null, which update and render both check for.
    if (!ctx.assets || !ctx.textures) {
        logError("sandbox: no asset locator or texture cache");
        return;
    }
    stage = loadModel(ctx, "stages", "stage1.mme");
    stagePose = stage->restPose();
    stage->computeMatrices(stagePose, Mat4()); // the stage never moves
    hero = loadModel(ctx, "characters", "max.skn");
    heroPose = hero->restPose();
    // A missing "guard" gives a negative index, which becomes clip 0. The hero may have no clips
    // at all, so the users of clip check it against the list's size.
    clip = std::max(0, hero->findAnimation("guard"));
    clipTime = 0;
    font.init(ctx.textures->get("text1.tga"), kLetters, 1, 1, 0, 0, 14, 17, 128, 128);
    if (ctx.audio) ctx.audio->playMusic(ctx.assets->musicPath("waiting.mp3"), true);
}

void SandboxState::exit(GameContext& ctx) {
    if (ctx.audio) ctx.audio->stopMusic();
}

void SandboxState::update(GameContext& ctx, float dt, float ticks) {
    if (!hero) return;
    const PlayerInput in = ctx.input ? ctx.input->actions[0] : PlayerInput{};
    // Opposite directions held together cancel out and count as standing still.
    float lateral = float(in.right) - float(in.left);
    float forward = float(in.up) - float(in.down);

    // Later choices override earlier ones: a kick beats a punch, and a punch beats walking. The
    // movement below looks at the directions alone, so the hero keeps moving during an attack.
    const char* wanted = lateral != 0 || forward != 0 ? "walk" : "guard";
    if (in.punch) wanted = "combo1";
    if (in.kick) wanted = "runkick";
    const int chosen = hero->findAnimation(wanted);
    // The time restarts only on a change; resetting it every update would hold the clip at its
    // start. A clip the model lacks leaves the current one playing.
    if (chosen >= 0 && chosen != clip) {
        clip = chosen;
        clipTime = 0;
    }

    if (lateral != 0 || forward != 0) {
        // Dividing by the length keeps diagonals from being faster: right and up give (1, 1),
        // length 1.41, and so 0.71 on each axis. The heading is 0 towards +Z and a quarter turn
        // towards +X, and stays as it was when the hero stops.
        const float len = std::sqrt(lateral * lateral + forward * forward);
        heading = std::atan2(lateral, forward);
        lateral /= len;
        forward /= len;
        const float step = ticks * kStepPerTick;
        position.x += lateral * step;
        position.z += forward * step;
    }

    if (size_t(clip) < hero->animations.size()) {
        const scene::Model::Animation& anim = hero->animations[size_t(clip)];
        clipTime += dt;
        // fmod keeps the overshoot, so a 1 s clip at 1.03 s goes on from 0.03 s. A duration of 0
        // is skipped because fmod by 0 gives no number.
        if (anim.duration > 0 && clipTime > anim.duration) clipTime = std::fmod(clipTime, anim.duration);
        scene::sampleAnimation(*hero, anim, clipTime, heroPose);
    }
    hero->computeMatrices(heroPose, placement(position, heading));

    if (ctx.input && ctx.input->keyPressed(Key::Escape)) ctx.quit = true;
}

void SandboxState::render(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    // The eye stays 4.5 above and 7 behind the hero on -Z whatever the heading, so "up" on the
    // input always leads away from the camera.
    const Vec3 eye{position.x, position.y + 4.5f, position.z - 7};
    world.camera.view = lookAt(eye, {position.x, position.y + 1, position.z}, {0, 1, 0});
    // Height over width: 0.75 is 4:3, and a 1920 by 1080 drawable gives 0.5625. The guards keep a
    // zero width out of the division and a zero height from making the ratio 0.
    float ratio = 0.75f;
    if (ctx.settings && ctx.settings->widescreen && ctx.window && ctx.window->drawableWidth > 0)
        ratio = float(std::max(1, ctx.window->drawableHeight)) / float(ctx.window->drawableWidth);
    world.camera.projection = perspective(0.785f, ratio, 0.5f, 200);
    world.camera.eye = eye;

    world.clearColor = {0, 0, 0, 1};
    world.ambient = {0.25f, 0.25f, 0.25f};
    world.fogEnabled = true;
    world.fogColor = {0.05f, 0.05f, 0.08f};
    world.fogStart = 10;
    world.fogEnd = 45;

    render::SceneLight light;
    light.direction = normalize(Vec3{-0.1f, -0.3f, -1});
    // Appended on every call, so the scene relies on the list being emptied between frames.
    world.lights.push_back(light);

    if (stage) stage->submit(world, stagePose, 1);
    if (hero) hero->submit(world, heroPose, 1);

    font.draw(world, "THE VORN", 20, 40, 2, 0xFFFFFFFFu, 0, 1, 1);
    font.draw(world, clipName(), 20, 70, 1, 0xFFC0C0C0u, 0, 1, 1);
}

std::unique_ptr<GameState> makeSandboxState() { return std::make_unique<SandboxState>(); }

} // namespace vorn

// Stage 2b: a disco. Four lamp heads swing over the dance floor, each throwing a light ray
// and driving one of the stage's lights, blinking in turn; a coloured haze cycles through
// its colours and thickens as the heroes advance; from the second checkpoint on a strobe
// takes over for five seconds every fifteen; the dance floor flashes with the first lamp;
// and in the first checkpoint a wall turns see-through while a hero stands beyond it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/stage/stage_script.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {
namespace {

using scripts::product;

// A lamp's index j is also its entry in "stageLights", so entries 0 to 3 there must stay in the
// order of kLampRig.
constexpr int kLamps = 4;
// In radians, like the swing angles it bounds. Its sine is about -0.866 and its cosine 0.5, so a
// light at this end points steeply down.
constexpr float kLowest = -1.0472f; // the swing's far end, 60 degrees down
constexpr int kStrobeEntry = 5;     // the strobe's entry in "stageLights"

struct Lamp {
    const char* head;
    const char* ray;
    Vec3 pivot;
    Vec3 axis;
    bool swingB; // swings with angle B, else with A
};

// The row order matters beyond drawing: calmStep writes the direction of entries 0 to 3 by hand,
// so rows 0 and 2 must keep angle A and rows 1 and 3 angle B, or the heads would part from their
// lights.
const std::array<Lamp, kLamps> kLampRig = {{
    {"fari04", "lightray04", {0.967f, 4.448f, 17.304f}, {1, 0, 0}, false},
    {"fari03", "lightray03", {-4.312f, 4.448f, 25.783f}, {0, 0, -1}, true},
    {"fari02", "lightray02", {0.967f, 4.448f, 29.523f}, {-1, 0, 0}, false},
    {"fari01", "lightray01", {3.558f, 4.448f, 25.783f}, {0, 0, 1}, true},
}};

// An angle that swings between 0 and kLowest at rate per step.
void swing(float& angle, bool& rising, float rate) {
    // The end is clamped before turning, so the angle never leaves its range and the overshoot is
    // dropped: -0.01 rising by 0.02 gives 0.01, which becomes 0 and starts to fall.
    if (rising) {
        angle += rate;
        if (angle > 0) {
            angle = 0;
            rising = false;
        }
    } else {
        angle -= rate;
        if (angle < kLowest) {
            angle = kLowest;
            rising = true;
        }
    }
}

float towards(float value, float step, bool up) { return std::clamp(value + (up ? step : -step), 0.0f, 1.0f); }

// update() moves the state on; adjustLights() and draw() then read it and keep no clocks of their
// own. The strobe and the calm show write the same haze, ray and floor fields, which works because
// they don't run in the same step.
class Stage2bScript : public StageScript {
public:
    void start(Stage& stage) override;
    void update(Stage& stage, float dt, StagePhase phase) override;
    void lateUpdate(Stage& stage, float dt, StagePhase phase) override;
    void adjustLights(Stage& stage, render::RenderWorld& world) override;
    void draw(Stage& stage, render::RenderWorld& world) override;

private:
    // The stage light of an entry of "stageLights", null when there is none.
    render::SceneLight* light(Stage& stage, int entry) const;
    void switchLight(Stage& stage, int entry, bool on) const;
    void strobeStep(Stage& stage, float dt);
    void calmStep(Stage& stage, float dt);

    // Node indices into the stage model; -1 marks a node that was not found, and draw() skips it.
    std::array<int, kLamps> heads_{-1, -1, -1, -1};
    std::array<int, kLamps> rays_{-1, -1, -1, -1};
    int floor_ = -1, fixedRay_ = -1;
    MeshMaterial fixedRayMaterial_, rayMaterial_, floorMaterial_;
    std::array<Mat4, kLamps> lampMatrices_{};
    // Indexed by floorFlash_: 0 is the resting look, 1 the flash.
    gl::Texture* floorTextures_[2] = {nullptr, nullptr};
    bool floorFlash_ = false;
    // Kept apart from lampLit_ because the strobe hides the rays without touching the blink state.
    // A lamp that was lit when the strobe began therefore takes its dark turn first afterwards.
    std::array<bool, kLamps> rayShown_{};
    std::array<bool, kLamps> lampLit_{};
    std::array<float, kLamps> blinkTimers_{};
    // The two swings start at opposite ends, each already heading outwards. The first step just
    // clamps and turns both, and from then on one falls while the other rises.
    float swingA_ = 0, swingB_ = kLowest;
    bool risingA_ = true, risingB_ = false;
    // hazeBase_ is the calm far distance, which outlives the strobe; hazeNear_ and hazeFar_ are
    // what is handed to the renderer.
    float hazeBase_ = 50, hazeNear_ = 0, hazeFar_ = 50;
    float red_ = 1, green_ = 0, blue_ = 0;
    int colourPhase_ = 0;
    float colourTimer_ = 0;
    // Seconds to the next change in either direction, so the first strobe comes 15 seconds after
    // strobeStep() starts being called.
    float strobeTimer_ = 15, flashTimer_ = 0;
    bool strobeOn_ = false, flashOn_ = false;
};

// Goes through two tables, entry to light index to light, and checks both ranges, so a stage with
// fewer lights gives null and not a bad access. The pointer refers into a vector: use it at once
// and don't store it.
render::SceneLight* Stage2bScript::light(Stage& stage, int entry) const {
    const std::vector<int32_t>& list = stage.definition->stageLights;
    if (entry < 0 || entry >= int(list.size())) return nullptr;
    const int k = list[size_t(entry)];
    std::vector<render::SceneLight>& lights = stage.lighting.lights;
    return k >= 0 && k < int(lights.size()) ? &lights[size_t(k)] : nullptr;
}

// Passes the entry itself on, not the light index that light() looks up.
void Stage2bScript::switchLight(Stage& stage, int entry, bool on) const {
    if (on) stage.lightsOn({entry});
    else stage.lightsOff({entry});
}

// Without a stage model the nodes stay at -1 and draw() returns early, but update() still runs the
// lights and the haze.
void Stage2bScript::start(Stage& stage) {
    const scene::Model* model = stage.scenery.stageModel.get();
    if (!model) return;
    std::vector<NodeRole>& roles = stage.scenery.nodeToProp;
    // Marks the node as Owned, since draw() submits it with a matrix and material chosen here. A
    // missing node comes back as a negative index for the callers to test.
    auto own = [&](const char* name) {
        const int node = model->findNode(name);
        if (node >= 0 && size_t(node) < roles.size()) roles[size_t(node)] = NodeRole::Owned;
        return node;
    };
    // A ray drawn as the 2001 kind of light rays: added, unlit, without depth writes.
    auto rayMaterialOf = [&](int node) {
        const MeshMaterial* source = nodePartMaterial(*model, node);
        return materialForName(source ? *source : MeshMaterial(), "NERS_LightRay");
    };
    int headsFound = 0;
    bool rayMaterialTaken = false;
    for (int j = 0; j < kLamps; ++j) {
        heads_[size_t(j)] = own(kLampRig[size_t(j)].head);
        rays_[size_t(j)] = own(kLampRig[size_t(j)].ray);
        if (heads_[size_t(j)] >= 0) ++headsFound;
        // The four swinging rays share one material, taken from the first ray found: if
        // "lightray04" is missing, "lightray03" supplies it.
        if (rays_[size_t(j)] >= 0 && !rayMaterialTaken) {
            rayMaterial_ = rayMaterialOf(rays_[size_t(j)]);
            rayMaterialTaken = true;
        }
    }
    fixedRay_ = own("lightray05");
    if (fixedRay_ >= 0) fixedRayMaterial_ = rayMaterialOf(fixedRay_);
    floor_ = own("pista01");
    if (floor_ >= 0)
        if (const MeshMaterial* source = nodePartMaterial(*model, floor_)) floorMaterial_ = *source;
    const char* floorNames[2] = {"discog2.bmp", "discog3.bmp"};
    for (int i = 0; i < 2; ++i) {
        floorTextures_[i] = stage.texture(floorNames[i]);
        if (!floorTextures_[i] && floor_ >= 0) logWarn("stage2b: floor texture {} missing", floorNames[i]);
    }
    // Staggers the lamps by 0.2 seconds. With a change every 0.3 seconds a full blink lasts about
    // 0.6, so the last lamp comes on roughly as the first does for the second time.
    blinkTimers_ = {0, 0.2f, 0.4f, 0.6f};
    logInfo("stage2b: disco rig ({} heads, floor {})", headsFound, floor_ >= 0 ? "ok" : "missing");
}

void Stage2bScript::update(Stage& stage, float dt, StagePhase) {
    // The strobe goes first because it can flip strobeOn_: the calm show then stops in the very
    // step the strobe begins and resumes in the step it ends. Swing, blink and colours stand still
    // in between.
    if (stage.route.currentCheckpoint != 0) strobeStep(stage, dt);
    if (!strobeOn_) calmStep(stage, dt);
}

void Stage2bScript::strobeStep(Stage& stage, float dt) {
    strobeTimer_ -= dt;
    if (strobeTimer_ <= 0) {
        if (strobeOn_) {
            strobeOn_ = false;
            strobeTimer_ = 15;
            switchLight(stage, kStrobeEntry, false);
            // Puts the calm haze back here because calmStep() sets hazeFar_ in checkpoints 2 to 5
            // alone; in checkpoint 1 the strobe's 150 would otherwise remain.
            hazeNear_ = 0;
            hazeFar_ = hazeBase_;
        } else {
            strobeOn_ = true;
            strobeTimer_ = 5;
            for (int j = 0; j < kLamps; ++j) {
                switchLight(stage, j, false);
                // The ray is hidden separately, as draw() looks at this flag and not at the light.
                rayShown_[size_t(j)] = false;
            }
            hazeNear_ = 40;
            hazeFar_ = 150;
            logInfo("stage2b: strobe");
            stage.debugEvent(stage.world, "strobe");
        }
    }
    // A strobe that has just begun falls through to here, so its flash timer already runs in the
    // same step.
    if (!strobeOn_) return;
    flashTimer_ -= dt;
    if (flashTimer_ <= 0) {
        flashOn_ = !flashOn_;
        // Lit for 0.05 seconds and dark for 0.15, about five flashes a second, rounded up to whole
        // steps.
        flashTimer_ = flashOn_ ? 0.05f : 0.15f;
        switchLight(stage, kStrobeEntry, flashOn_);
        floorFlash_ = flashOn_;
    }
}

void Stage2bScript::calmStep(Stage& stage, float dt) {
    // Fades and swings move by an amount per step scaled with tickRatio, while the colour and
    // blink timers count seconds in dt.
    const float r = stage.world.tickRatio;
    const int checkpoint = stage.route.currentCheckpoint;
    // The far distance closes in from 50 to 25, about 834 steps at a tickRatio of 1, then opens to
    // 40 in checkpoint 5. A base still above 40 there is left as it is.
    if (checkpoint >= 2 && checkpoint <= 4) {
        if (hazeBase_ > 25) hazeBase_ = std::max(25.0f, hazeBase_ - 0.03f * r);
        hazeFar_ = hazeBase_;
    } else if (checkpoint == 5) {
        if (hazeBase_ < 40) hazeBase_ = std::min(40.0f, hazeBase_ + 0.03f * r);
        hazeFar_ = hazeBase_;
    }

    // Red, green, blue, magenta and back to red.
    const float c = 0.003f * r;
    switch (colourPhase_) {
    case 0:
        red_ = towards(red_, c, false);
        green_ = towards(green_, c, true);
        break;
    case 1:
        green_ = towards(green_, c, false);
        blue_ = towards(blue_, c, true);
        break;
    case 2: red_ = towards(red_, c, true); break;
    default: blue_ = towards(blue_, c, false); break;
    }
    colourTimer_ += dt;
    // The phase changes on the clock, not when a fade is complete, and the next phase goes on from
    // whatever levels were reached.
    if (colourTimer_ > 4) {
        colourTimer_ = 0;
        colourPhase_ = (colourPhase_ + 1) % 4;
    }

    // Opposite lamps face each other across the floor: entries 0 and 2 along z, 1 and 3 along x,
    // hence the flipped cosine. The component not written keeps the value it had.
    if (render::SceneLight* l = light(stage, 0)) {
        l->direction.y = std::sin(swingA_);
        l->direction.z = std::cos(swingA_);
    }
    if (render::SceneLight* l = light(stage, 2)) {
        l->direction.y = std::sin(swingA_);
        l->direction.z = -std::cos(swingA_);
    }
    if (render::SceneLight* l = light(stage, 1)) {
        l->direction.y = std::sin(swingB_);
        l->direction.x = std::cos(swingB_);
    }
    if (render::SceneLight* l = light(stage, 3)) {
        l->direction.y = std::sin(swingB_);
        l->direction.x = -std::cos(swingB_);
    }

    for (int j = 0; j < kLamps; ++j) {
        const Lamp& lamp = kLampRig[size_t(j)];
        // The lamp turns about its own origin first and is then moved to its pivot; the other
        // order would swing it around the stage's origin.
        lampMatrices_[size_t(j)] =
            product(translation(lamp.pivot), axisAngleMatrix(lamp.axis, lamp.swingB ? swingB_ : swingA_));
    }

    for (int j = 0; j < kLamps; ++j) {
        float& timer = blinkTimers_[size_t(j)];
        timer -= dt;
        if (timer < 0) {
            timer = 0.3f;
            bool& lit = lampLit_[size_t(j)];
            if (lit) {
                switchLight(stage, j, false);
                rayShown_[size_t(j)] = false;
            } else {
                rayShown_[size_t(j)] = true;
                // The first two lamps light the floor only once the heroes are past the
                // entrance.
                if (j >= 2 || checkpoint > 1) switchLight(stage, j, true);
            }
            lit = !lit;
            // lit already holds the new state here, so the floor shows its flash texture while the
            // first lamp is dark.
            if (j == 0) floorFlash_ = !lit;
        }
    }

    // At a tickRatio of 1 one sweep takes 53 steps (1.0472 / 0.02). The angles move on last, so
    // lights and heads have used the same angle in this step.
    const float rate = 0.02f * r;
    swing(swingA_, risingA_, rate);
    swing(swingB_, risingB_, rate);
}

void Stage2bScript::lateUpdate(Stage& stage, float, StagePhase) {
    if (stage.route.currentCheckpoint != 0) return;
    bool see = false;
    for (const StageHero* h : stage.world.heroes)
        if (h->position.x < -4.7f) see = true;
    std::vector<SeeThroughMesh>& meshes = stage.scenery.seeThroughMeshes;
    const auto first =
        std::find_if(meshes.begin(), meshes.end(), [](const SeeThroughMesh& t) { return t.name == "murotras01"; });
    // The first mesh of that name stands for the others, so the list is written just when the
    // state changes. With no hero beyond the wall it turns solid again.
    if (first == meshes.end() || first->on == see) return;
    for (SeeThroughMesh& t : meshes)
        if (t.name == "murotras01") t.on = see;
}

void Stage2bScript::adjustLights(Stage&, render::RenderWorld& out) {
    out.fogEnabled = true;
    out.fogColor = {red_, green_, blue_};
    out.fogStart = hazeNear_;
    out.fogEnd = hazeFar_;
}

void Stage2bScript::draw(Stage& stage, render::RenderWorld& out) {
    const scene::Model* model = stage.scenery.stageModel.get();
    if (!model) return;
    const std::vector<Mat4>& rest = stage.scenery.stagePose.world;
    for (int j = 0; j < kLamps; ++j) {
        // Head and ray share one matrix, which keeps the beam fixed to its lamp. The fixed ray and
        // the floor use the stage's rest pose instead.
        const Mat4& at = lampMatrices_[size_t(j)];
        if (heads_[size_t(j)] >= 0) submitNode(out, *model, heads_[size_t(j)], at, nullptr, false);
        if (rays_[size_t(j)] >= 0 && rayShown_[size_t(j)])
            submitNode(out, *model, rays_[size_t(j)], at, &rayMaterial_, true);
    }
    if (fixedRay_ >= 0 && size_t(fixedRay_) < rest.size())
        submitNode(out, *model, fixedRay_, rest[size_t(fixedRay_)], &fixedRayMaterial_, true);
    if (floor_ >= 0 && size_t(floor_) < rest.size()) {
        // The floor keeps its own texture where the one it flashes to is missing.
        if (gl::Texture* t = floorTextures_[floorFlash_ ? 1 : 0]) floorMaterial_.texture = t;
        submitNode(out, *model, floor_, rest[size_t(floor_)], &floorMaterial_, false);
    }
}

} // namespace

std::unique_ptr<StageScript> makeDiscoScript() { return std::make_unique<Stage2bScript>(); }

} // namespace vorn::gameplay

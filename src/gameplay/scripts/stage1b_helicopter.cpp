// Stage 1b: the boss arrives by helicopter. The helicopter flies the motion that the
// stage's scene carries for it (or a recorded flight), circles until the heroes reach the
// fourth checkpoint, comes down and lands; it tells the boss what it is doing and where it
// is, its turning blades hurt heroes who climb up to them, its engine sounds where it is
// and the renderer gets the downwash under its main rotor.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/scripts/node_motion.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/stage/stage_script.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {
namespace {

using scripts::groundDistanceSq;
using scripts::product;
using scripts::translationOf;

// One frame of a recorded flight: a world position and a rotation.
struct FlightFrame {
    Vec3 position;
    Quat rotation;
};

// The blade point of the 2001 landing, in the world.
constexpr Vec3 kBladePoint{0.24f, 2.8f, -49.4f};

// The farthest, in metres, that a rig or flight file may place anything: far beyond any stage,
// and near enough that the sums and products made of it stay finite.
constexpr float kFarthest = 10000;
// The latest frame a flight file may name: a day of flight at the fastest 35 frames a second.
constexpr float kFarthestFrame = 35.0f * 86400;

// A value of the rig or flight file: finite and within [low, high], else an error naming it
// (NaN, 1e308 read as infinity, a negative length).
float inRange(float value, float low, float high, const std::string& what) {
    // Written as a negated "inside" test because NaN fails both comparisons and so throws; testing
    // for "below or above" would let it through.
    if (!(value >= low && value <= high))
        throw std::out_of_range(fmt::format("{} {} is out of range ({} to {})", what, value, low, high));
    return value;
}

Vec3 placeInRange(const Vec3& p, const std::string& what) {
    for (float c : {p.x, p.y, p.z}) inRange(c, -kFarthest, kFarthest, what);
    return p;
}

// A switch's number; none when it is unset or not a finite number ("nan" and "inf" read as
// numbers, and no frame or distance is either), which is said once (said remembers it).
std::optional<float> switchNumber(Switch s, bool& said) {
    if (!switches::set(s)) return std::nullopt;
    const double v = switches::number(s, 0);
    // The second test catches doubles that are finite but too large for a float, such as 1e39,
    // before the conversion.
    if (std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max())) return float(v);
    if (!said) logWarn("stage1b: {}={} is not a finite number: left out", switchSpec(s).name, switches::text(s));
    said = true;
    return std::nullopt;
}

// start settles which path is flown, update moves along it and derives everything else from
// world_, draw only reads the results and stop ends the sound. A negative heli_ switches update
// and draw off altogether.
class Stage1bScript : public StageScript {
public:
    void start(Stage& stage) override;
    void stop(Stage& stage) override;
    void update(Stage& stage, float dt, StagePhase phase) override;
    void draw(Stage& stage, render::RenderWorld& world) override;

private:
    void readRig(const std::filesystem::path& file);
    void loadFlight(const std::filesystem::path& file);
    Mat4 placement(float frame) const;
    Mat4 flightSample(float frame) const;
    Vec3 hubUnder(const Mat4& m) const { return transformPoint(m, builtInPivots_[0]); }
    void placeRotors();
    void bossStep(Stage& stage);

    int heli_ = -1, mainRotor_ = -1, tailRotor_ = -1;
    // The main rotor's hub comes first, the tail's second, both in the helicopter's own space:
    // they are multiplied by world_ before use.
    std::array<Vec3, 2> builtInPivots_{Vec3{0.019f, 0.439f, -0.074f}, Vec3{-0.091f, -0.077f, 4.982f}};
    std::array<Vec3, 2> rigPivots_{};
    bool rigLoaded_ = false;
    float landForward_ = 0;
    std::vector<FlightFrame> flight_;
    // Frame numbers of the scene's own motion; a recorded flight brings its own pair.
    float landFrame_ = 1050, loopFrame_ = 1100;
    // How far the hub at the end of a recorded flight lies from where the scene's motion ends. It
    // moves the blade point along with the landing.
    Vec3 landingOffset_;
    float forwardBlend_ = 0;
    Vec3 forwardOffset_;
    float wash_ = 0;
    bool startFrameApplied_ = false;
    bool frameSaid_ = false, fromSaid_ = false, forwardSaid_ = false; // a switch that is no number, said
    const Settings* settings_ = nullptr;
    NodeMotion motion_;
    float length_ = 0, frame_ = 0;
    bool landed_ = false, bladesSpared_ = false;
    float rotorAngle_ = 0;
    // The last status handed to the boss, -1 before the first, so that a change is logged once.
    int bossStatus_ = -1;
    float logTimer_ = 0;
    Mat4 parent_, world_, mainRotorMatrix_, tailRotorMatrix_;
    VoiceId engine_ = -1;
};

// The order counts: parent_ and motion_ must be ready before loadFlight, which measures its
// landing against them, and the rotors are placed last because the flight may replace world_.
void Stage1bScript::start(Stage& stage) {
    const scene::Model* scene = stage.scenery.xScene.get();
    if (!scene) return;
    GameContext& ctx = stage.context();
    heli_ = scene->findNode("elicottero");
    mainRotor_ = scene->findNode("elicotter0");
    tailRotor_ = scene->findNode("elicotter1");
    // A helicopter node that was not found has a negative index and fails here too, as load
    // refuses it.
    if (!motion_.load(*scene, heli_)) {
        logWarn("stage1b: helicopter motion missing");
        heli_ = -1;
        return;
    }
    length_ = motion_.length();
    const int parent = scene->nodes[size_t(heli_)].parent;
    const std::vector<Mat4>& rest = stage.scenery.xScenePose.world;
    // The motion is local to the node's parent, so the parent's resting world matrix has to go in
    // front of it; a node without a usable parent gets a default matrix.
    parent_ = parent >= 0 && size_t(parent) < rest.size() ? rest[size_t(parent)] : Mat4{};
    world_ = product(parent_, motion_.sample(0));
    settings_ = ctx.settings;

    // Both files are optional and are looked for only under an override root. The rig comes first
    // because an accepted flight cancels the landing push that the rig may set.
    if (ctx.assets && !ctx.assets->overrideRoot.empty()) {
        const std::filesystem::path folder = ctx.assets->overrideRoot / "gamedata" / "stages";
        readRig(folder / "stage1b.rig.json");
        const char* named = switches::text(Switch::FlightFile);
        loadFlight(named && *named ? std::filesystem::path(named) : folder / "stage1b.flight.json");
    }
    placeRotors();
    logInfo("stage1b: helicopter rig ({} frames)", int(length_));

    if (!stage.menuBackdrop) {
        const int sound = soundIdForFile(ctx, "ha1stage1b.wav");
        // Starts at a volume of -9999 and loops; update gives it the volume and pan of its place
        // from the first step on.
        engine_ = ctx.audio && sound >= 0 ? ctx.audio->playSound(sound, -9999, -10000, 0, true) : -1;
        logInfo("stage1b: helicopter sound ha1stage1b.wav {}", engine_ >= 0 ? "looping" : "failed to play");
    }
}

void Stage1bScript::readRig(const std::filesystem::path& file) {
    Json rig;
    std::string why;
    if (!readJsonFile(file, rig, why)) {
        // A rig that cannot be opened is the ordinary case and passes in silence; any other
        // failure to read it is logged.
        if (why != "cannot open") logWarn("stage1b: {}: {}", file.string(), why);
        return;
    }
    // Read into a local pair, so a file that fails at the second hub cannot leave one new pivot
    // beside an old one.
    std::array<Vec3, 2> fans{};
    int fansRead = 0;
    try {
        const Json& list = rig.at("fans");
        for (int i = 0; i < 2; ++i) {
            const Json& hub = list.at(size_t(i));
            fans[size_t(i)] = placeInRange({hub.at(0).get<float>(), hub.at(1).get<float>(), hub.at(2).get<float>()},
                                           fmt::format("a coordinate of \"fans\"[{}]", i));
            ++fansRead;
        }
        rigPivots_ = fans;
        rigLoaded_ = true;
        float forward = inRange(rig.value("landForward", 0.0f), 0, kFarthest, "\"landForward\"");
        if (const std::optional<float> named = switchNumber(Switch::LandForward, forwardSaid_)) {
            // A switch value out of range is reported and the file's own value stays in force.
            if (*named >= 0 && *named <= kFarthest) forward = *named;
            else logWarn("stage1b: VORN_LAND_FORWARD {} is out of range (0 to {}): not used", *named, kFarthest);
        }
        landForward_ = forward;
        logInfo("stage1b: rotor pivots from {}, lands {:.2f} m further along its nose", file.string(), landForward_);
    } catch (const std::exception& e) {
        logWarn("stage1b: {}: {}", file.string(), e.what());
        // Both hubs were read before the error, so only the landing distance is at fault: the
        // pivots are kept and the push stays as it was.
        if (fansRead == 2) {
            rigPivots_ = fans;
            rigLoaded_ = true;
        }
    }
}

// All values are gathered and checked in locals and taken over together at the end, so a file that
// fails anywhere leaves the scene's motion, its length and its frame numbers in force.
void Stage1bScript::loadFlight(const std::filesystem::path& file) {
    Json doc;
    std::string why;
    if (!readJsonFile(file, doc, why) && why == "cannot open") return;
    std::vector<FlightFrame> frames;
    float flightLength = 0, landFrame = 1050, loopFrame = 1100;
    try {
        // A file that opened but could not be read as JSON is thrown here, to end in the same
        // warning as one with bad contents.
        if (!why.empty()) throw std::runtime_error(why);
        if (!doc.is_object()) throw std::runtime_error("the flight is not an object");
        const Json& list = doc.at("frames");
        if (!list.is_array()) throw std::runtime_error("\"frames\" is not an array");
        for (const Json& f : list) {
            float v[7];
            for (size_t i = 0; i < 7; ++i) v[i] = f.at(i).get<float>();
            const std::string frame = fmt::format("frame {}", frames.size());
            const Vec3 at = placeInRange({v[0], v[1], v[2]}, "a coordinate of " + frame);
            // The squares are summed in double, where the square of a float cannot overflow. The
            // range of 0.9 to 1.1 allows for rounding in the file but refuses a rotation of all
            // zeros, whose length is 0.
            const float turn =
                std::sqrt(double(v[3]) * v[3] + double(v[4]) * v[4] + double(v[5]) * v[5] + double(v[6]) * v[6]);
            inRange(turn, 0.9f, 1.1f, "the length of the rotation of " + frame);
            // The file lists the position, then four rotation numbers, the last of which goes
            // first into the Quat.
            frames.push_back({at, Quat{v[6], v[3], v[4], v[5]}});
        }
        // flightSample always blends two neighbouring frames, and its c - 2 would wrap round for a
        // shorter list.
        if (frames.size() < 2) throw std::runtime_error("fewer than 2 frames");
        const float last = float(frames.size() - 1);
        // The length may end the flight early but not run past the last frame: with 301 frames,
        // 400 is cut to 300 and 250 stays.
        flightLength = std::min(inRange(doc.value("length", last), 0, kFarthestFrame, "\"length\""), last);
        landFrame = inRange(doc.value("landFrame", 1050.0f), 0, kFarthestFrame, "\"landFrame\"");
        loopFrame = inRange(doc.value("loopFrame", 1100.0f), 0, kFarthestFrame, "\"loopFrame\"");
    } catch (const std::exception& e) {
        logWarn("stage1b: {}: {} (2001's flight)", file.string(), e.what());
        flight_.clear();
        return;
    }
    // Taken from motion_ directly and not through placement, which would answer with the recorded
    // flight once flight_ is filled.
    const Vec3 landing2001 = hubUnder(product(parent_, motion_.sample(motion_.length())));
    flight_ = std::move(frames);
    length_ = flightLength;
    landFrame_ = landFrame;
    loopFrame_ = loopFrame;
    // Needs flight_ and length_ to be set already, as it samples the new flight at its end.
    landingOffset_ = hubUnder(flightSample(length_)) - landing2001;
    // A recorded path is flown as it stands, so a push that the rig set is dropped.
    landForward_ = 0;
    world_ = flightSample(0);
    logInfo("stage1b: the flight from {} ({} frames, length {:.0f}, descent at {:.0f}, loops at {:.0f}; lands {:.2f} m "
            "off 2001's)",
            file.string(), flight_.size(), length_, landFrame_, loopFrame_, length(landingOffset_));
}

// Needs two frames or more. The start index stops at c - 2 so that i + 1 stays in the list: with 5
// frames, f 4 gives i 3 and u 1, which is exactly the last frame, and f 2.25 gives i 2 and u 0.25.
Mat4 Stage1bScript::flightSample(float f) const {
    const size_t c = flight_.size();
    f = std::clamp(f, 0.0f, float(c - 1));
    const size_t i = std::min(c - 2, size_t(f));
    const float u = f - float(i);
    const FlightFrame& a = flight_[i];
    const FlightFrame& b = flight_[i + 1];
    return Mat4::fromQuatTranslation(slerp(a.rotation, b.rotation, u), a.position + (b.position - a.position) * u);
}

// Recorded frames are already in world space, so parent_ applies only to the scene's motion.
Mat4 Stage1bScript::placement(float frame) const {
    if (!flight_.empty()) return flightSample(frame);
    return product(parent_, motion_.sample(frame));
}

void Stage1bScript::placeRotors() {
    // The pivots from the rig file are used only outside the "classic" pipeline; the setting is
    // read on every call, so a change shows at the next step.
    const bool rig = rigLoaded_ && settings_ && settings_->renderPipeline != "classic";
    const std::array<Vec3, 2>& pivots = rig ? rigPivots_ : builtInPivots_;
    // Read from right to left: the blades spin about their own hub, are moved out to the pivot and
    // then follow the helicopter. Another order would swing them round the body's origin. The tail
    // shares the angle but turns about x.
    mainRotorMatrix_ = product(product(world_, translation(pivots[0])), axisAngleMatrix({0, 1, 0}, rotorAngle_));
    tailRotorMatrix_ = product(product(world_, translation(pivots[1])), axisAngleMatrix({1, 0, 0}, rotorAngle_));
}

void Stage1bScript::update(Stage& stage, float dt, StagePhase) {
    if (heli_ < 0) return;
    StageWorld& world = stage.world;
    const int checkpoint = stage.route.currentCheckpoint;
    const std::optional<float> pinnedFrame = switchNumber(Switch::ChopperFrame, frameSaid_);
    const std::optional<float> startFrame = switchNumber(Switch::ChopperFrom, fromSaid_);

    // 81 is 9 squared, which spares a square root: within 9 of the camera's target on the ground
    // the flight runs at 20 frames a second, farther off at 35. world_ is still the last step's
    // here.
    const float speed = groundDistanceSq(translationOf(world_), stage.camera.target) < 81 ? 20.0f : 35.0f;
    // The place shown is the frame from before this step's advance, while the landing tests below
    // use the advanced frame_. The two test switches set both to the same value.
    float shown = frame_;
    if (startFrame && !startFrameApplied_) {
        // The inner max keeps the upper bound from falling below the lower one, for which clamp is
        // undefined.
        frame_ = shown = std::clamp(*startFrame, 0.0f, std::max(length_, 0.0f));
        startFrameApplied_ = true;
    }
    if (pinnedFrame) {
        // Only the upper end is limited; a negative frame is shown as the first one by either
        // sampler. A pinned frame never sets landed_, so holding the last frame is not a landing.
        frame_ = shown = std::min(length_, *pinnedFrame);
    } else {
        // The end is tested before the loop, so a flight no longer than its loop frame lands
        // without circling. Otherwise, below checkpoint 3, passing loopFrame_ sends it back to
        // frame 0, unless a start frame was given.
        frame_ += speed * dt;
        if (frame_ >= length_) {
            frame_ = length_;
            if (!landed_) {
                logInfo("stage1b: helicopter landed");
                landed_ = true;
            }
        } else if (checkpoint < 3 && frame_ > loopFrame_ && !startFrame) {
            frame_ = 0;
        }
    }
    world_ = placement(shown);

    // The landing pushed along the nose, and the downwash, come in once the heroes have
    // reached the landing (or a test switch holds the helicopter).
    const bool landingNear = pinnedFrame || startFrame || checkpoint >= 3;
    // world_ was placed afresh above, so the whole push is added in each step, not just its
    // growth.
    forwardOffset_ = {};
    if (landForward_ > 0) {
        // The push begins 200 frames before the descent, at 850 for a descent at 1050, and takes
        // 1.5 seconds to come in or fade out.
        const bool in = landingNear && frame_ >= landFrame_ - 200;
        forwardBlend_ = std::clamp(forwardBlend_ + (in ? dt : -dt) / 1.5f, 0.0f, 1.0f);
        const float v = forwardBlend_;
        // The nose points along the negative z axis of the helicopter, whose direction is the
        // matrix's third column.
        const Vec3 nose = normalize(Vec3{-world_[8], -world_[9], -world_[10]});
        // Smoothed at both ends: a blend of 0.25 gives about 0.16 of the distance, 0.5 gives half
        // and 1 gives all of it.
        forwardOffset_ = nose * ((3 - 2 * v) * v * v * landForward_);
        world_[12] += forwardOffset_.x;
        world_[13] += forwardOffset_.y;
        world_[14] += forwardOffset_.z;
    }
    const bool washing = landingNear && frame_ >= landFrame_;
    wash_ = std::clamp(wash_ + (washing ? dt : -dt) / 1.5f, 0.0f, 1.0f);

    // Comes after the push, so that the boss gets the matrix that is drawn and the blade point
    // includes the offset.
    bossStep(stage);

    const Vec3 at = translationOf(world_);
    const Vec3& target = stage.camera.desiredTarget;
    const float dx = at.x - target.x, dz = at.z - target.z;
    // Falls by 50 for each unit of distance along x and z: 4 and 2 units away give -300.
    const int volume = int(-std::fabs(dz) * 50 - std::fabs(dx) * 50);
    const int pan = int(-dz * 1000);
    Audio* audio = stage.context().audio;
    if (engine_ >= 0 && audio) {
        audio->setVoiceVolume(engine_, volume);
        audio->setVoicePan(engine_, pan);
    }

    logTimer_ += dt;
    if (logTimer_ > 5) {
        logTimer_ = 0;
        const Vec3 boss = stage.spawning.boss ? stage.spawning.boss->position : Vec3{};
        logInfo("stage1b: helicopter frame {:.0f} at ({:.1f},{:.1f},{:.1f}), boss at ({:.1f},{:.1f},{:.1f})", frame_,
                at.x, at.y, at.z, boss.x, boss.y, boss.z);
        if (engine_ >= 0) logInfo("stage1b: helicopter sound volume {} pan {}", volume, pan);
    }

    // Turns on after the landing and under a pinned frame as well. The rotors are placed once
    // world_ is final, ready for draw.
    rotorAngle_ += 0.5f * world.tickRatio;
    placeRotors();
}

// Status 0 is the flight before the descent, 1 the descent, and 2 follows the landing once the
// heroes are far enough on or the switch asks for it. Between landing and 2 the status stays -1
// and the boss is sent nothing, but the blades already strike.
void Stage1bScript::bossStep(Stage& stage) {
    StageEnemy* boss = stage.spawning.boss;
    if (!boss) return;
    StageWorld& world = stage.world;
    const bool jumpAtOnce = switches::set(Switch::RogerJumps);
    int status = -1;
    if (frame_ < landFrame_) status = 0;
    else if (!landed_) status = 1;
    else if (stage.route.checkpointProgress > 0.8f || jumpAtOnce) status = 2;

    if (landed_) {
        // Worked out anew in each step, so boss life that rises above 0 makes the blades strike
        // again.
        const bool spared = stage.context().gameplay.rotorSparesAfterBoss && boss->life <= 0;
        if (spared && !bladesSpared_) logInfo("stage1b: Roger is down, the rotor blades spare the heroes");
        bladesSpared_ = spared;
        if (!bladesSpared_) {
            // The fixed blade point belongs to the scene's own landing, so it is moved by the
            // difference of the recorded flight and by the push along the nose.
            const Vec3 point = kBladePoint + landingOffset_ + forwardOffset_;
            // A copy, so the loop holds even if a blow changes the stage's list of heroes.
            const std::vector<StageHero*> heroes = world.heroes;
            for (StageHero* h : heroes) {
                // Only heroes whose position is above 1.8 can be struck; those on lower ground
                // pass beneath.
                if (!(h->position.y > 1.8f)) continue;
                const float angle = std::atan2(h->position.x - point.x, h->position.z - point.z) + scripts::kHalfTurn;
                if (h->receiveBlow(scripts::pointBlow(12, 222, point, angle, 14.71f, true)) != 0)
                    logInfo("stage1b: the rotor blades hit player {} (life {})", h->playerIndex + 1, h->life);
            }
        }
    }

    if (status < 0) return;
    if (status != bossStatus_) {
        logInfo("stage1b: boss status {} (frame {:.0f})", status, frame_);
        if (status == 1) stage.debugEvent(world, "helicopter descends");
    }
    bossStatus_ = status;
    boss->setRootTransform(status, world_);
}

void Stage1bScript::draw(Stage& stage, render::RenderWorld& out) {
    const scene::Model* scene = stage.scenery.xScene.get();
    if (!scene || heli_ < 0) return;
    submitNode(out, *scene, heli_, world_, nullptr, false);
    if (mainRotor_ >= 0) submitNode(out, *scene, mainRotor_, mainRotorMatrix_, nullptr, false);
    if (tailRotor_ >= 0) submitNode(out, *scene, tailRotor_, tailRotorMatrix_, nullptr, false);
    // The downwash is placed at the main rotor's hub, so without that node there is none.
    if (mainRotor_ < 0 || wash_ <= 0) return;
    const Vec3 hub = translationOf(mainRotorMatrix_);
    const float ground = stage.world.planes.highestFloorIn(0, hub.x, hub.z, 0);
    // Grows as the hub comes down: nothing at 12 above the floor, half at 8, full at 4 and lower,
    // then scaled by the fade in wash_.
    const float strength = std::clamp((12 - (hub.y - ground)) * 0.125f, 0.0f, 1.0f) * wash_;
    if (strength > 0) out.rotorWash.push_back({hub, ground, strength});
}

void Stage1bScript::stop(Stage& stage) {
    Audio* audio = stage.context().audio;
    if (engine_ >= 0 && audio) audio->stopVoice(engine_);
    // Forgets the voice, so a second stop does not end one that may since belong to another sound.
    engine_ = -1;
}

} // namespace

std::unique_ptr<StageScript> makeHelicopterScript() { return std::make_unique<Stage1bScript>(); }

} // namespace vorn::gameplay

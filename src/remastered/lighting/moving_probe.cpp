/*
 * Plans the capture of two alternating cube maps. Each frame calls step, draws the faces it names,
 * then passes the same Capture to finish; faceCounter_ carries the progress between frames and is
 * -1 when no capture runs.
 */
#include "remastered/lighting/moving_probe.h"

#include <algorithm>
#include <cmath>

#include "scene/model.h"

namespace vorn::remastered {
namespace {

// round(100 v), halves away from zero, as a wrapped 64-bit value.
uint64_t hundredths(float v) { return uint64_t(int64_t(std::llround(double(v) * 100.0))); }

} // namespace

// Of the lights, only their number and the first one's x and z count, in hundredths: 1.234 enters
// as 123.
uint64_t movingProbeSceneHash(const std::string& stageId, const render::RenderWorld& world) {
    uint64_t h = fnv1a64(stageId) * 7919u + uint64_t(world.lights.size());
    if (!world.lights.empty()) {
        const Vec3& p = world.lights.front().position;
        h = (h * 31 + hundredths(p.x)) * 31 + hundredths(p.z);
    }
    if (stageId.empty()) {
        h = (((h * 31 + hundredths(world.fogColor.x)) * 31 + hundredths(world.fogColor.y)) * 31 +
             hundredths(world.clearColor[0])) *
                31 +
            hundredths(world.clearColor[2]);
        for (const render::MeshInstance& inst : world.instances) {
            if (!inst.part) continue;
            h = h * 31 + fnv1a64(inst.part->name);
            break;
        }
    }
    return h;
}

MovingProbe::Capture MovingProbe::step(uint64_t hash, const Vec3& p, float dt, bool freeze) {
    fade_ = std::min(1.0f, fade_ + dt / kProbeFadeSeconds);
    Capture c;
    // Hash and distance are looked at only between captures, so a scene change during one waits
    // until it is finished.
    if (faceCounter_ < 0) {
        const float moved = inUse_ >= 0 ? length(p - inUsePosition_) : 0.0f;
        if (hash == hash_ && inUse_ >= 0 && (moved < kProbeRecaptureDistance || fade_ < 1 || freeze)) return c;
        c.started = true;
        c.sceneChanged = hash != hash_;
        c.moved = moved;
        // Dropping the cube in use makes the code below choose cube 0 and all six faces at once.
        if (hash != hash_) {
            inUse_ = -1;
            fade_ = 1;
        }
        hash_ = hash;
        capturePosition_ = p;
        faceCounter_ = 0;
    }
    c.target = inUse_ < 0 ? 0 : 1 - inUse_;
    c.first = faceCounter_;
    c.count = inUse_ < 0 ? 6 - faceCounter_ : 1;
    faceCounter_ += c.count;
    return c;
}

bool MovingProbe::finish(const Capture& c) {
    if (c.count == 0 || faceCounter_ < 6) return false;
    // Must read inUse_ before it is replaced: a first cube shows at once, a later one fades in
    // from 0.
    fade_ = inUse_ < 0 ? 1.0f : 0.0f;
    inUse_ = c.target;
    inUsePosition_ = capturePosition_;
    faceCounter_ = -1;
    return true;
}

} // namespace vorn::remastered

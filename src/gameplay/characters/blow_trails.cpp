/*
 * Turns the samples of a moving bone into a fading run of sprites. build fills the tracks and
 * colours once; until then start, update and draw return at once. After start, the header's update
 * calls advance, sample and showPoints in turn: advance limits the rate, sample writes into the
 * slot's ring and ages its points, and showPoints hands the ring to the track. Stopping only marks
 * slots as fading, so update must keep running until sample finds the points aged out and frees
 * the slot.
 */
#include "gameplay/characters/blow_trails.h"

#include <algorithm>

#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

constexpr float kHidden = -1e6f;

} // namespace

uint32_t packOpaqueColour(float r, float g, float b) {
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// For "max" at j = 0 of 15, share is 0 and c is 1, so the channels are 1/18, 1/6 and 1/6, packed
// as 14, 42 and 42. An n of 0 gives the head's colour instead of dividing by zero.
uint32_t trailColour(const std::string& name, int j, int n) {
    const float share = n > 0 ? float(j) / float(n) : 0.0f;
    const float c = 1 - share, d = c / 5, e = d / (c + 0.9f);
    if (name == "max") return packOpaqueColour(c / 18, c * c / 6, c / 6);
    if (name == "bruce") return packOpaqueColour(d * c / 1.2f, d * c, e);
    if (name == "alfred") return packOpaqueColour(d, share * d, 0);
    if (name == "lisa") return packOpaqueColour(e, e, d * c);
    return packOpaqueColour(d, d, d);
}

BlowTrails::BlowTrails() {
    for (auto& kind : tracks)
        for (auto& track : kind) track = render::GfxTrack::create();
}

void BlowTrails::build(const render::GfxSet& gfx, const std::string& name) {
    const auto& ribbon = gfx.frames[6];
    if (ribbon.empty()) return;
    for (size_t i = 0; i < 4; ++i) {
        render::GfxTrack& t = *tracks[0][i];
        t.clear();
        // Slots beyond the number of ribbon frames share the last one.
        const render::Quad3D& frame = ribbon[std::min(i, ribbon.size() - 1)];
        for (int j = 0; j < 15; ++j) {
            render::Quad3D q = frame;
            for (auto& corner : q.corners) corner.colour = trailColour(name, j, 15);
            t.addFrame(float(j) / 15, q);
        }
        t.setVisible(false);
        t.setKind(render::EffectKind::BlowTrail);
        render::setupGfxTrack(gfx, *tracks[1][i], 5);
        tracks[1][i]->setVisible(false);
    }
    const uint32_t head = trailColour(name, 0, 15);
    glowColour = {float(head >> 16 & 0xFF) / 255, float(head >> 8 & 0xFF) / 255, float(head & 0xFF) / 255};
    built = true;
}

void BlowTrails::start(int slot, int kind, int bone, bool interpolate) {
    if (!built || slot < 0 || slot > 3 || bone < 0) return;
    TrailSlot& s = slots[size_t(slot)];
    // The old track must be hidden before s.kind changes, because trackOf picks the track by it.
    if (s.active) trackOf(slot).setVisible(false);
    s.bone = bone;
    s.sampleTimer = 0;
    s.head = 0;
    s.active = true;
    s.fading = false;
    s.interpolate = interpolate;
    s.kind = kind;
    s.hasSample = false;
    for (TrailPoint& p : s.points) p = {0, {0, kHidden, 0}};
    trackOf(slot).setVisible(true);
}

bool BlowTrails::advance(int slot, float dt) {
    TrailSlot& s = slots[size_t(slot)];
    s.sampleTimer += dt;
    if (!(s.sampleTimer > 0.01f)) return false;
    s.sampleTimer = 0;
    return true;
}

void BlowTrails::sample(int slot, const Vec3& at) {
    TrailSlot& s = slots[size_t(slot)];
    const int n = ringSize(s);
    s.lastSample = at;
    s.hasSample = true;
    if (!s.fading) {
        if (s.interpolate && s.head > 0) {
            // With a ring of ten and head at 9, the midpoint fills the last place, the new point
            // is dropped and head wraps to 0.
            s.points[size_t(s.head)] = {0, (at + s.points[size_t(s.head - 1)].position) * 0.5f};
            if (s.head < n - 1) s.points[size_t(s.head + 1)] = {0, at};
            s.head += 2;
        } else {
            s.points[size_t(s.head)] = {0, at};
            s.head += 1;
        }
        if (s.head >= n) s.head = 0;
    }
    int expired = 0;
    for (int i = 0; i < n; ++i) {
        TrailPoint& p = s.points[size_t(i)];
        if (++p.frame >= n) {
            p.frame = n - 1;
            ++expired;
            if (s.fading) p.position = {kHidden, kHidden, kHidden};
        }
    }
    // Without fading, the ring keeps being rewritten and too few points expire to get here. Once
    // fading, the slot ends when at most one point is still young.
    if (expired >= n - 1) {
        trackOf(slot).setVisible(false);
        s.active = false;
    }
}

void BlowTrails::showPoints(int slot) {
    TrailSlot& s = slots[size_t(slot)];
    if (s.active) trackOf(slot).setInstances(s.points.data(), ringSize(s));
}

void BlowTrails::draw(render::RenderWorld& world) {
    if (!built) return;
    for (int i = 0; i < 4; ++i) {
        const TrailSlot& s = slots[size_t(i)];
        if (!s.active) continue;
        trackOf(i).draw(world);
        if (s.kind == 0 && !s.fading && s.hasSample) world.trailRibbons.push_back({render::TrailsIdentity(this), i, s.lastSample, glowColour});
    }
}

void BlowTrails::stopAll() {
    for (TrailSlot& s : slots) s.fading = true;
}

bool BlowTrails::anyActive() const {
    return std::any_of(slots.begin(), slots.end(), [](const TrailSlot& s) { return s.active && !s.fading; });
}

} // namespace vorn::gameplay

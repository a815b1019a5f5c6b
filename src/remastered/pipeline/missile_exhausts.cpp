/*
 * Tracks missiles as a short list of exhaust records and derives lighting from them. Each update
 * matches records to the world's missiles by id, ages those without a missile and drops them once
 * their trail has faded. The lights come from records still flying, while the trail lighting also
 * counts fading ones. Both read the state the last update left.
 */
#include "remastered/pipeline/missile_exhausts.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

// Both limits are compared with the number of exhausts started, as end lines do not raise the
// count. Start lines stop after 50 exhausts, end lines once 60 have started.
constexpr int kStartLines = 50;
constexpr int kEndLines = 60;

// How much a lamp lights the trail from a to b: its fall-off at the trail's nearest point,
// the first metre around the trail counting as touching it.
float reachOf(const render::SceneLight& l, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float len2 = dot(ab, ab);
    // A trail of almost no length is treated as the point a, which avoids dividing by zero.
    const float t = len2 <= 1e-8f ? 0.0f : std::clamp(dot(l.position - a, ab) / len2, 0.0f, 1.0f);
    const float d = std::max(0.0f, length(a + ab * t - l.position) - 1.0f);
    // Written as a negation so that a range of 0 also leaves here, before the division by it.
    if (!(d < l.range)) return 0;
    const float q = d / l.range;
    // Fades smoothly to 0 at the range. At half the range q is 0.5, w is 0.9375, and w squared
    // about 0.88.
    const float w = std::clamp(1 - q * q * q * q, 0.0f, 1.0f);
    return w * w / std::max(1e-4f, l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d);
}

Vec3 rgb(const render::SceneLight& l) { return {l.diffuse[0], l.diffuse[1], l.diffuse[2]}; }

} // namespace

void MissileExhausts::update(const render::RenderWorld& world, float step) {
    if (!readLooks_) {
        readLooks_ = true;
        readLookSwitch(Switch::FlameLook, flameLook, 4);
        readLookSwitch(Switch::TrailLook, trailLook, 4);
    }
    for (MissileExhaust& e : list) e.seen = 0;
    for (const render::WorldMissile& m : world.missiles) {
        // Gone records are skipped, so a reused id starts a fresh exhaust while the old trail
        // fades on.
        auto found =
            std::find_if(list.rbegin(), list.rend(), [&](const MissileExhaust& e) { return e.id == m.id && !e.gone; });
        MissileExhaust* e = found != list.rend() ? &*found : nullptr;
        if (!e) {
            // New records go to the back, so the front one is the oldest and makes room. The
            // pointer is taken after the push, since that may move the storage.
            if (list.size() >= kMaxExhausts) list.erase(list.begin());
            MissileExhaust fresh;
            fresh.id = m.id;
            // Fixed at the first sighting and below 31, it gives missiles from different places
            // different flicker. A position of x 1, z 0 yields 12.9898.
            fresh.phase = std::fmod(std::fabs(78.233f * m.position.z + 12.9898f * m.position.x), 31.0f);
            list.push_back(fresh);
            e = &list.back();
            if (logCount_ < kStartLines)
                logInfo("modern: missile {} exhaust: flame, light, trail from ({:.2f},{:.2f},{:.2f})", m.id, m.launch.x,
                        m.launch.y, m.launch.z);
            ++logCount_;
        }
        e->launch = m.launch;
        e->position = m.position;
        e->direction = m.direction;
        e->age = m.age;
        e->sinceGone = 0;
        e->seen = 1;
    }
    // A negative step counts as 0, so ages never run backwards; a paused world holds the fade.
    const float dt = std::max(0.0f, step);
    for (MissileExhaust& e : list) {
        if (e.seen) continue;
        if (!e.gone && logCount_ < kEndLines)
            logInfo("modern: missile {} gone at ({:.2f},{:.2f},{:.2f}), its trail fades", e.id, e.position.x,
                    e.position.y, e.position.z);
        e.gone = 1;
        e.age += dt;
        e.sinceGone += dt;
    }
    const float fade = fadeTime();
    std::erase_if(list, [&](const MissileExhaust& e) { return e.gone && e.sinceGone > fade; });
}

void MissileExhausts::exhaustLights(float t, std::vector<EffectLight>& out) const {
    for (const MissileExhaust& e : list) {
        if (e.gone) continue;
        // The sines swing the factor between 0.70 and 1.00, which the default brightness of 2.2
        // turns into 1.54 to 2.2. At an age of 0.025 s half of that is reached.
        const float h = (std::sin(29 * t + 3 * e.phase) * std::sin(47 * t + e.phase) * 0.15f + 0.85f) * flameLook[3] *
                        std::clamp(e.age / 0.05f, 0.0f, 1.0f);
        out.push_back(
            EffectLight::point(e.position - e.direction * 0.25f, Vec3{h, 0.5f * h, 0.17f * h}, 7, 0.6f, true));
    }
}

int MissileExhausts::trailLighting(std::span<const FrameLight> lights, const TrailLightScales& scales,
                                   TrailLamps& out) const {
    out = {};
    std::vector<TrailCandidate>& candidates = candidates_;
    candidates.clear();
    const float fade = fadeTime();
    for (const FrameLight& f : lights) {
        // The exhausts' own lights sit right at the trails and would otherwise compete for the
        // lamp slots.
        if (f.missileExhaust) continue;
        const render::SceneLight& l = f.light;
        if (l.type == render::LightType::Directional) {
            // Directional lights take no lamp slot; half of each one's colour goes into the sky
            // light.
            out.sky = out.sky + rgb(l) * 0.5f;
            continue;
        }
        const float own = (f.environment ? scales.environment : 1.0f) * scales.lights;
        float score = 0;
        for (const MissileExhaust& e : list) {
            if (!(e.sinceGone < fade)) continue;
            // A lamp is ranked by the trail it lights most, not by the sum over all trails.
            score = std::max(score, luminance(rgb(l) * (reachOf(l, e.launch, e.position) * own)));
        }
        if (score > 1e-4f) candidates.push_back({&f, score});
    }
    // Best first; equal scores keep the lights' order (no stable sort: it would allocate).
    std::sort(candidates.begin(), candidates.end(), [](const TrailCandidate& a, const TrailCandidate& b) {
        // The pointers lie in one span, so comparing them gives the lights' order.
        return a.score > b.score || (a.score == b.score && a.light < b.light);
    });
    out.count = int(std::min<size_t>(candidates.size(), kMaxTrailLamps));
    for (int i = 0; i < out.count; ++i) {
        const FrameLight& f = *candidates[size_t(i)].light;
        const render::SceneLight& l = f.light;
        const size_t k = size_t(i);
        out.position[k] = {l.position.x, l.position.y, l.position.z, std::min(l.range, 1e6f)};
        // Lamps that are not spots keep these values. For a spot, an outer angle of 60 degrees
        // gives the cosine of 30, about 0.866.
        float inner = -1, outer = -2;
        Vec3 dir{0, 1, 0};
        if (l.type == render::LightType::Spot) {
            const float len = length(l.direction);
            dir = len < 1e-6f ? Vec3{} : l.direction / len;
            outer = std::cos(l.phi / 2);
            inner = std::cos(l.theta / 2);
        }
        out.attenuation[k] = {l.attenuation0, l.attenuation1, l.attenuation2, inner};
        out.direction[k] = {dir.x, dir.y, dir.z, outer};
        // The same scales as in the score, so the ranking agrees with the colours handed out.
        out.colour[k] = rgb(l) * ((f.environment ? scales.environment : 1.0f) * scales.lights);
    }
    return out.count;
}

} // namespace vorn::remastered

/*
 * Gathers a frame's light cones in passes, from the light-ray meshes, the lamp sprites, the cone
 * entries and the stage's lamps. The first three passes feed one candidate list through
 * addCandidate, where the earlier of two equal cones wins, so the order of the passes is also
 * their precedence. The sprite pass notes its places for the entry pass, and the spinning lamps
 * must be known before the candidates about them are dropped and the rest sorted by distance. The
 * marked list points into the caller's dynamics, so it holds only while those objects stay where
 * they are.
 */
#include "remastered/lighting/light_cones.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

// The limits compared with this are squares too: 2.25 means 1.5 m.
float distanceSq(const Vec3& a, const Vec3& b) { return dot(a - b, a - b); }

Vec3 rgb(const std::array<float, 4>& c) { return {c[0], c[1], c[2]}; }

// A colour over its largest channel: the hue at full strength.
Vec3 hueOf(const Vec3& c) { return c / std::max({c.x, c.y, c.z, 0.001f}); }

// A zero vector stays zero instead of being divided by its length.
Vec3 unitOr0(const Vec3& v) {
    const float l = length(v);
    return l > 0 ? v / l : Vec3{};
}

// How far a cone falls from its apex: to the floor below it, between 2 and 14 m.
float floorLength(const Vec3& apex, const Vec3& d) {
    // Takes the floor as height 0 and goes half a metre past it. From 5 m straight down this gives
    // 5.5 m; a level cone divides by 0.25 instead of 0, and its 22 m are cut to 14.
    return std::clamp((apex.y + 0.5f) / std::max(0.25f, -d.y), 2.0f, 14.0f);
}

struct Candidate {
    LightCone cone;
    float distance = 0; // squared, from the focus
};

// Adds the cone as a candidate unless one already taken starts within 0.2 m of it and points
// the same way; false when it was such a duplicate.
bool addCandidate(std::vector<Candidate>& list, const LightCone& cone, const Vec3& focus) {
    // A dot product of 0.95 is about 18 degrees between unit directions. A cone with a zero
    // direction never counts as a duplicate.
    for (const Candidate& c : list)
        if (distanceSq(c.cone.apex, cone.apex) < 0.04f && dot(c.cone.direction, cone.direction) > 0.95f) return false;
    LightCone plain = cone;
    plain.flash = plain.flashRadius = plain.flashAt = 0;
    list.push_back({plain, distanceSq(cone.apex, focus)});
    return true;
}

bool isSpot(const FrameLight& f) {
    return f.light.type == render::LightType::Spot && !f.light.shadowRequest && length(f.light.direction) > 0.0001f;
}

} // namespace

bool LightConeList::owns(const render::DynamicMesh* object) const {
    return std::find(marked.begin(), marked.end(), object) != marked.end();
}

void buildLightCones(const LightConeInputs& in, LightConeList& out) {
    out.cones.clear();
    out.marked.clear();
    // Tested after the clearing, so that switched-off cones leave no sprite marked; a NaN setting
    // ends here too.
    if (!(in.setting > 0)) return;
    std::vector<Candidate> candidates;

    // The rays of the light-ray meshes.
    for (const LightRaySource& source : in.rayMeshes) {
        if (!source.instance || !source.rays) continue;
        const render::MeshInstance& inst = *source.instance;
        const Vec3 base = inst.material ? hueOf(rgb(inst.material->diffuse)) : Vec3{1, 0.95f, 0.85f};
        for (const LightRay& ray : *source.rays) {
            LightCone c;
            c.apex = transformPoint(inst.world, ray.position);
            const Vec3 d = rotateVector(inst.world, ray.direction);
            // The length the direction has after the mesh's matrix goes into the cone: 2 with a
            // ray length of 3 gives 6.
            const float e = length(d);
            c.direction = e > 0 ? d / e : Vec3{};
            c.length = e * ray.length;
            c.tangent = ray.tangent;
            c.colour = base * std::clamp(inst.opacity, 0.0f, 1.0f) * ray.intensity;
            c.lamp = true;
            for (const ExtraLamp& lamp : in.stageLamps) {
                const LampBehaviour& b = lamp.behaviour;
                // The first stage lamp within 2 m turns the ray with its own spin, and no other
                // lamp is asked.
                if (distanceSq(b.position, c.apex) >= 4) continue;
                c.direction = spunDirection(c.direction, b.spin, b.pitch, in.time);
                break;
            }
            addCandidate(candidates, c, in.focus);
        }
    }

    // The lamp sprites whose spot light stands by them.
    std::vector<Vec3> lampsWithCones;
    for (const render::DynamicMesh& object : in.dynamics) {
        if (object.kind != render::EffectKind::GfxSprite && object.kind != render::EffectKind::LightSprite) continue;
        if (object.vertexCount != 4 || !object.vertices) continue;
        Vec3 corners[4];
        Vec3 centre{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            corners[k] = transformPoint(object.world, object.vertices[k].position);
            centre = centre + corners[k] * 0.25f;
        }
        const Vec3 p = object.position;
        const float s = length(corners[2] - corners[0]);
        const float o = 2 * length(centre - p);
        // s is the quad's diagonal and o twice the way from the lamp's place to the quad's centre.
        // A diagonal of 2 m needs an o of at least 0.5. Passing this test also keeps o above zero
        // for the division below.
        if (s < 0.5f || s / 4 > o) continue;
        const FrameLight* spot = nullptr;
        float best = 2.25f;
        for (const FrameLight& f : in.lights) {
            if (!isSpot(f)) continue;
            const float d = distanceSq(f.light.position, p);
            if (d < best) {
                best = d;
                spot = &f;
            }
        }
        if (!spot) continue;
        // Marked even if addCandidate then finds a duplicate, since a matching cone already starts
        // there.
        out.marked.push_back(&object);
        LightCone c;
        c.apex = p;
        c.direction = unitOr0(spot->light.direction);
        const float a = std::clamp(spot->light.phi / 2, 0.1f, 1.2f);
        // The narrower of the light's angle and the sprite's shape. With o as the sprite's length,
        // Pythagoras gives its width: s 5 and o 4 make a width of 3, so 1.5 / 4 = 0.375, times
        // 0.85 about 0.32. The floor of 0.01 keeps the root real when o exceeds s.
        c.tangent = 0.85f * std::min(std::tan(a), 0.5f * std::sqrt(std::max(s * s - o * o, 0.01f)) / o);
        c.colour = hueOf(rgb(spot->light.diffuse)) * spot->flicker;
        c.length = floorLength(p, c.direction);
        lampsWithCones.push_back(p);
        addCandidate(candidates, c, in.focus);
    }

    // The stage's cone entries of its spot lights.
    for (const FrameLight& f : in.lights) {
        const render::SceneLight& l = f.light;
        if (!isSpot(f) || !(l.phi > 0 && l.phi <= 1.1f)) continue;
        // A light within 0.1 m of a sprite handled above has its cone already.
        if (std::any_of(lampsWithCones.begin(), lampsWithCones.end(),
                        [&](const Vec3& at) { return distanceSq(at, l.position) < 0.01f; }))
            continue;
        for (const LampOverride& entry : in.coneEntries) {
            // The entry gives the cone's place and direction, the light its colour and angle. The
            // first entry within 0.3 m is used.
            if (distanceSq(entry.light, l.position) > 0.09f) continue;
            LightCone c;
            c.apex = entry.pos;
            c.direction = unitOr0(entry.dir);
            c.tangent = 0.85f * std::tan(l.phi / 2);
            c.colour = hueOf(rgb(l.diffuse)) * f.flicker;
            c.length = floorLength(entry.pos, c.direction);
            addCandidate(candidates, c, in.focus);
            break;
        }
    }

    // The stage's lamp lights that spin or follow a part.
    std::vector<LightCone> spinning, following;
    for (const ExtraLamp& lamp : in.stageLamps) {
        const LampBehaviour& b = lamp.behaviour;
        // A copy, because placing or turning the lamp changes it.
        render::SceneLight l = lamp.light;
        const bool follows = !b.follow.empty();
        // Following goes before spinning; a lamp whose part cannot be placed gets no cone this
        // frame.
        if (follows) {
            if (!placeBoundLight(in.instances, b, l)) continue;
        } else if (b.spin != 0) {
            l.direction = spunDirection(l.direction, b.spin, b.pitch, in.time);
        } else {
            continue;
        }
        LightCone c;
        c.apex = l.position;
        c.direction = l.direction;
        // The cone stays inside its light: a range of 13 gives 10 m, and a phi of 1.2 a half angle
        // of 0.5.
        c.length = l.range / 1.3f;
        c.tangent = std::tan(l.phi / 2 / 1.2f);
        c.colour = hueOf(rgb(l.diffuse)) * 2 * b.beam;
        c.lamp = true;
        c.flash = b.flash;
        c.flashRadius = b.flashRadius;
        c.flashAt = b.flashAt;
        (follows ? following : spinning).push_back(c);
    }

    // What a spinning lamp's own cone covers: its sprites and the candidates about it.
    auto nearSpinning = [&](const Vec3& p, float reachSq) {
        return std::any_of(spinning.begin(), spinning.end(),
                           [&](const LightCone& c) { return distanceSq(c.apex, p) < reachSq; });
    };
    // Light sprites within 4 m of a spinning lamp are marked as well; owns keeps one from being
    // listed twice. Lamps that only follow a part do not take part in this.
    for (const render::DynamicMesh& object : in.dynamics)
        if (object.kind == render::EffectKind::LightSprite && nearSpinning(object.position, 16) && !out.owns(&object))
            out.marked.push_back(&object);
    std::erase_if(candidates, [&](const Candidate& c) { return nearSpinning(c.cone.apex, 4); });
    // Stable, so candidates equally far away keep the order of the passes.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    out.cones = spinning;
    out.cones.insert(out.cones.end(), following.begin(), following.end());
    for (const Candidate& c : candidates) {
        // Not a test for equality, since the lamp cones above are added without a limit and may
        // already exceed it.
        if (out.cones.size() >= kMaxLightCones) break;
        out.cones.push_back(c.cone);
    }
}

} // namespace vorn::remastered

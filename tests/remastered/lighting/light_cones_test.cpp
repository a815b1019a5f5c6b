// The frame's light cones from their four sources: the rays of light-ray meshes, the lamp
// sprites by their spot lights, the stage's cone entries and the stage's spinning and
// following lamps; duplicates, the 16 kept nearest the focus, spinning lamps first.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/lighting/light_cones.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// The direction has length 2 and the brightest channel is 2 on purpose: cones must come out with a
// unit direction and with the hue {1, 0.5, 0.25}, which shows that both are normalised.
FrameLight spotAt(const Vec3& p, float phi = 0.8f) {
    FrameLight f;
    f.light.type = render::LightType::Spot;
    f.light.position = p;
    f.light.direction = {0, -2, 0};
    f.light.phi = phi;
    f.light.range = 10;
    f.light.diffuse = {2, 1, 0.5f, 1};
    f.environment = true;
    return f;
}

// A square sprite of the given side, standing upright with its centre at up over its place.
struct Sprite {
    // The mesh points at this array and does not own it, so a Sprite must outlive each copy of its
    // mesh that is handed to the builder.
    render::DynamicVertex corners[4];
    render::DynamicMesh mesh;
    Sprite(const Vec3& at, float side, float up, render::EffectKind kind = render::EffectKind::LightSprite) {
        // The side is measured across the diagonal: for side 1, h is about 0.354, so corners 0 and
        // 2 differ by 0.707 in both x and y and lie 1 apart.
        const float h = side / std::sqrt(2.0f) / 2; // corners 0 and 2 lie side apart
        corners[0].position = {-h, up - h, 0};
        corners[1].position = {h, up - h, 0};
        corners[2].position = {h, up + h, 0};
        corners[3].position = {-h, up + h, 0};
        mesh.vertices = corners;
        mesh.vertexCount = 4;
        mesh.kind = kind;
        mesh.position = at;
        mesh.world = translation(at);
    }
};

// The place is held twice, in the light and in the behaviour, and tests may move one without the
// other. A spin of 0 gives a lamp that makes no cone by itself.
ExtraLamp spinningLamp(const Vec3& at, float spin) {
    ExtraLamp l;
    l.light.type = render::LightType::Spot;
    l.light.position = at;
    l.light.direction = {1, -1, 0};
    l.light.range = 13;
    l.light.phi = 0.6f;
    l.light.diffuse = {0.5f, 1, 0.5f, 1};
    l.behaviour.position = at;
    l.behaviour.spin = spin;
    l.behaviour.beam = 0.5f;
    l.behaviour.flash = 3;
    return l;
}

} // namespace

TEST(LightCones, NoneWhenTheSettingIsOff) {
    const Sprite s({0, 3, 0}, 1, 0.2f);
    const std::vector<render::DynamicMesh> dynamics = {s.mesh};
    const std::vector<FrameLight> lights = {spotAt({0, 3, 0})};
    const std::vector<ExtraLamp> lamps = {spinningLamp({0, 5, 0}, 1)};
    LightConeInputs in;
    in.dynamics = dynamics;
    in.lights = lights;
    in.stageLamps = lamps;
    LightConeList out;
    // Stale cones are put in first to show that the list is emptied even when the setting is off,
    // and not merely left as it was.
    out.cones.resize(3);
    in.setting = 0;
    buildLightCones(in, out);
    EXPECT_TRUE(out.cones.empty());
    EXPECT_TRUE(out.marked.empty());
    in.setting = 1;
    buildLightCones(in, out);
    // One cone is the sprite's and one the spinning lamp's. They stand exactly 2 m apart, which
    // does not yet count as too near.
    EXPECT_EQ(out.cones.size(), 2u);
}

TEST(LightCones, RaysOfALightRayMeshAndTheirDuplicates) {
    scene::GpuMesh mesh;
    MeshMaterial material;
    material.diffuse = {0.5f, 0.25f, 0.1f, 1};
    render::MeshInstance inst;
    inst.part = &mesh;
    inst.material = &material;
    inst.world = multiply(Mat4{}, translation({1, 2, 3}));
    // Only the diagonal is changed, so the translation is not scaled: the ray's start {0, 1, 0}
    // becomes {0, 2, 0} and then {1, 4, 3}. The length doubles from 3 to 6, while the tangent, a
    // ratio, stays 0.2.
    inst.world.m[0] = inst.world.m[5] = inst.world.m[10] = 2; // twice the size
    inst.opacity = 0.5f;
    const std::vector<LightRay> rays = {{{0, 1, 0}, {0, -1, 0}, 3, 0.2f, 2},
                                        {{0.05f, 1, 0}, {0, -1, 0.1f}, 3, 0.2f, 1}, // the same way within 0.2
                                        {{0, 1, 0}, {1, 0, 0}, 1, 0.1f, 1}};        // another way
    // The source holds addresses of the instance and its rays, so both must live through the calls
    // below.
    const std::vector<LightRaySource> sources = {{&inst, &rays}};
    LightConeInputs in;
    in.rayMeshes = sources;
    LightConeList out;
    buildLightCones(in, out);
    ASSERT_EQ(out.cones.size(), 2u);
    const LightCone& c = out.cones[0];
    EXPECT_EQ(c.apex, (Vec3{1, 4, 3}));
    EXPECT_EQ(c.direction, (Vec3{0, -1, 0}));
    EXPECT_EQ(c.length, 6.0f) << "the matrix's scale lengthens it";
    EXPECT_EQ(c.tangent, 0.2f);
    EXPECT_TRUE(c.lamp);
    // The hue is the diffuse colour divided by its largest channel: {0.5, 0.25, 0.1} gives 1 for
    // red and 0.5 for green, before the factors 0.5 and 2.
    EXPECT_NEAR(c.colour.x, 1 * 0.5f * 2, 1e-6f) << "the material's hue, the instance's alpha, the ray's intensity";
    EXPECT_NEAR(c.colour.y, 0.5f * 0.5f * 2, 1e-6f);
    // A stage lamp within 2 m of a ray's apex turns its rays (here by its pitch alone): the
    // third, pitched straight down, is then the first one's duplicate.
    std::vector<ExtraLamp> lamps = {spinningLamp({1, 4.5f, 3}, 0)};
    lamps[0].behaviour.pitch = -1.5707963f;
    in.stageLamps = lamps;
    buildLightCones(in, out);
    ASSERT_EQ(out.cones.size(), 1u);
    // Only the behaviour's place is moved; the light's stays 0.5 m from the apex. The distance is
    // thus taken from the behaviour.
    lamps[0].behaviour.position = {1, 6.5f, 3}; // 2.5 m off: it turns nothing
    buildLightCones(in, out);
    EXPECT_EQ(out.cones.size(), 2u);
}

TEST(LightCones, LampSpritesFindTheirSpotByItsPlace) {
    struct Case {
        const char* what;
        float side, up;
        Vec3 spot;
        bool cone;
    };
    // Each refused case breaks one limit and keeps the others: 0.45 is under the half metre, 0.05
    // is under an eighth of 1 (0.125), and 1.6 and 1.4 lie on either side of the spot's reach.
    const Case cases[] = {
        {"a sprite 1 m across, its centre 0.2 m up", 1, 0.2f, {0, 3, 0}, true},
        {"a sprite under half a metre across", 0.45f, 0.2f, {0, 3, 0}, false},
        {"a centre within an eighth of its size of its place", 1, 0.05f, {0, 3, 0}, false},
        {"its spot 1.6 m away", 1, 0.2f, {1.6f, 3, 0}, false},
        {"its spot 1.4 m away", 1, 0.2f, {0, 3, 1.4f}, true},
    };
    for (const Case& c : cases) {
        const Sprite s({0, 3, 0}, c.side, c.up);
        const std::vector<render::DynamicMesh> dynamics = {s.mesh};
        const std::vector<FrameLight> lights = {spotAt(c.spot)};
        LightConeInputs in;
        in.dynamics = dynamics;
        in.lights = lights;
        LightConeList out;
        buildLightCones(in, out);
        ASSERT_EQ(out.cones.size(), c.cone ? 1u : 0u) << c.what;
        // Ownership is asked by the address of the mesh in this very vector; the equal mesh inside
        // the Sprite is another object.
        EXPECT_EQ(out.owns(&dynamics[0]), c.cone) << c.what;
        if (!c.cone) continue;
        const LightCone& cone = out.cones[0];
        EXPECT_EQ(cone.apex, (Vec3{0, 3, 0})) << c.what;
        EXPECT_EQ(cone.direction, (Vec3{0, -1, 0})) << c.what;
        EXPECT_FALSE(cone.lamp);
        // Two angles compete and the narrower wins. For side 1 and up 0.2, o is 0.4, so the sprite
        // allows 0.5 * 0.917 / 0.4, about 1.15, while the spot's half angle gives tan(0.4), about
        // 0.42. The tangent is then 0.85 * 0.42, about 0.36.
        const float o = 2 * c.up, a = 0.4f;
        EXPECT_NEAR(cone.tangent, 0.85f * std::min(std::tan(a), 0.5f * std::sqrt(c.side * c.side - o * o) / o), 1e-5f)
            << c.what;
        // The apex is 3 above height 0 and the cone 3.5 long, so it runs half a metre through the
        // floor.
        EXPECT_NEAR(cone.length, 3.5f, 1e-5f) << "to the floor";
        EXPECT_EQ(cone.colour, (Vec3{1, 0.5f, 0.25f})) << "the spot's hue";
    }
    // The hero selection's spot (its shadow request set) is no lamp's.
    const Sprite s({0, 3, 0}, 1, 0.2f);
    const std::vector<render::DynamicMesh> dynamics = {s.mesh};
    std::vector<FrameLight> lights = {spotAt({0, 3, 0})};
    // The sprite and spot are those that gave a cone in the first case, so this flag alone takes
    // it away.
    lights[0].light.shadowRequest = true;
    LightConeInputs in;
    in.dynamics = dynamics;
    in.lights = lights;
    LightConeList out;
    buildLightCones(in, out);
    EXPECT_TRUE(out.cones.empty());
}

TEST(LightCones, ConeEntriesOfSpotsUpToAPhiOf1Point1) {
    // The first place in an entry finds the spot, here about 0.28 m away; the second is the apex
    // and the third the direction. The entry at x = 9 has no spot near it and gives nothing.
    const std::vector<LampOverride> entries = {{{0, 4, 0}, {0, 3.8f, 0}, {0, -3, 0}},
                                               {{9, 4, 0}, {9, 3, 0}, {0, -1, 0}}};
    for (float phi : {0.9f, 1.1f, 1.2f}) {
        const std::vector<FrameLight> lights = {spotAt({0.2f, 4, 0.2f}, phi)};
        LightConeInputs in;
        in.lights = lights;
        in.coneEntries = entries;
        LightConeList out;
        buildLightCones(in, out);
        // The limit includes 1.1 itself, so a strict comparison in the builder would fail the
        // middle value.
        ASSERT_EQ(out.cones.size(), phi <= 1.1f ? 1u : 0u) << phi;
        if (out.cones.empty()) continue;
        EXPECT_EQ(out.cones[0].apex, (Vec3{0, 3.8f, 0}));
        EXPECT_EQ(out.cones[0].direction, (Vec3{0, -1, 0}));
        EXPECT_NEAR(out.cones[0].tangent, 0.85f * std::tan(phi / 2), 1e-6f);
        EXPECT_NEAR(out.cones[0].length, 4.3f, 1e-5f);
    }
}

TEST(LightCones, SpinningLampsFirstThenFollowingOnesThenTheNearestCandidates) {
    // Twenty spinning lamps: all kept, whatever the limit, and no candidate beside them.
    std::vector<ExtraLamp> lamps;
    for (int i = 0; i < 20; ++i) lamps.push_back(spinningLamp({float(i) * 10, 5, 0}, 1));
    std::vector<FrameLight> spots;
    // The spots stand about 50 m from the lamps, so nearness to a lamp cannot be why they get no
    // cone; only the full list can.
    for (int i = 0; i < 20; ++i) spots.push_back(spotAt({float(i) * 10 + 5, 4, 50}));
    std::vector<LampOverride> entries;
    for (const FrameLight& s : spots) entries.push_back({s.light.position, s.light.position, {0, -1, 0}});
    LightConeInputs in;
    in.stageLamps = lamps;
    in.lights = spots;
    in.coneEntries = entries;
    in.time = 0.5f;
    LightConeList out;
    buildLightCones(in, out);
    ASSERT_EQ(out.cones.size(), 20u);
    for (const LightCone& c : out.cones) EXPECT_TRUE(c.lamp);
    const LightCone& first = out.cones[0];
    EXPECT_EQ(first.apex, (Vec3{0, 5, 0}));
    const Vec3 spun = spunDirection({1, -1, 0}, 1, 0, 0.5f);
    EXPECT_NEAR(first.direction.x, spun.x, 1e-6f);
    EXPECT_NEAR(first.length, 10.0f, 1e-5f);
    // The spot's half angle is narrowed by 1.2: 0.6 / 2 / 1.2 is 0.25, and the tangent is about
    // 0.255.
    EXPECT_NEAR(first.tangent, std::tan(0.6f / 2 / 1.2f), 1e-6f);
    EXPECT_EQ(first.colour, (Vec3{0.5f, 1, 0.5f})) << "the hue x 2 x the beam";
    EXPECT_EQ(first.flash, 3.0f);

    // Two spinning lamps and a following one; the candidates nearest the focus fill up to 16,
    // without the one within 2 m of a spinning lamp.
    scene::GpuMesh truck;
    truck.name = "stages/s:truck";
    render::MeshInstance truckAt;
    truckAt.part = &truck;
    truckAt.world = translation({100, 0, 0});
    const std::vector<render::MeshInstance> instances = {truckAt};
    std::vector<ExtraLamp> few = {spinningLamp({0, 5, 0}, 1), spinningLamp({0, 5, 40}, -1)};
    ExtraLamp follows = spinningLamp({0, 0, 0}, 0);
    follows.behaviour.follow = "stages/s:truck";
    // Place and direction are relative to the followed part: {0, 2, 1} on a part at {100, 0, 0}
    // puts the apex at {100, 2, 1}, and the direction of length 3 comes out as a unit one.
    follows.behaviour.followPos = {0, 2, 1};
    follows.behaviour.followDir = {0, 0, 3};
    few.push_back(follows);
    ExtraLamp stillLamp = spinningLamp({0, 5, 80}, 0); // neither spins nor follows: no cone
    few.push_back(stillLamp);
    ExtraLamp lost = follows;
    lost.behaviour.follow = "stages/s:gone"; // its part is not drawn: no cone
    few.push_back(lost);
    std::vector<FrameLight> candidates;
    // These stand at x = 3 to 32. Three of the 16 cones go to the spinning and following lamps,
    // which leaves 13: with the focus at 20 those are x = 14 to 26, none more than 6 away.
    for (int i = 0; i < 30; ++i) candidates.push_back(spotAt({float(i) + 3, 4, 0}));
    candidates.push_back(spotAt({0.5f, 4, 0.5f})); // within 2 m of the first spinning lamp
    entries.clear();
    for (const FrameLight& s : candidates) entries.push_back({s.light.position, s.light.position, {0, -1, 0}});
    in.stageLamps = few;
    in.lights = candidates;
    in.coneEntries = entries;
    in.instances = instances;
    in.focus = {20, 4, 0};
    buildLightCones(in, out);
    ASSERT_EQ(out.cones.size(), 16u);
    EXPECT_EQ(out.cones[0].apex, (Vec3{0, 5, 0}));
    EXPECT_EQ(out.cones[1].apex, (Vec3{0, 5, 40}));
    EXPECT_EQ(out.cones[2].apex, (Vec3{100, 2, 1})) << "the following lamp where its part is";
    EXPECT_EQ(out.cones[2].direction, (Vec3{0, 0, 1}));
    EXPECT_EQ(out.cones[3].apex.x, 20.0f) << "then the candidate nearest the focus";
    for (size_t i = 3; i < out.cones.size(); ++i) {
        EXPECT_FALSE(out.cones[i].lamp);
        EXPECT_EQ(out.cones[i].flash, 0.0f);
        EXPECT_LT(std::abs(out.cones[i].apex.x - 20), 7.0f) << "only the 13 nearest";
        EXPECT_GT(length(out.cones[i].apex - Vec3{0, 5, 0}), 2.0f) << "none by a spinning lamp";
    }

    // A light sprite within 4 m of a spinning lamp's cone is marked; one further off is not.
    const Sprite near({2, 4, 0}, 0.2f, 0.0f), far({0, 5, 20}, 0.2f, 0.0f);
    const std::vector<render::DynamicMesh> dynamics = {near.mesh, far.mesh};
    in.dynamics = dynamics;
    buildLightCones(in, out);
    EXPECT_TRUE(out.owns(&dynamics[0]));
    EXPECT_FALSE(out.owns(&dynamics[1]));
}

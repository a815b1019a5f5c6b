// What casts into a shadow tile: the lamp-housing cases and a tile's casters with their hash.
#include <gtest/gtest.h>

#include "remastered/pipeline/shadow_casters.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// A box mesh of the given half extents about its origin.
scene::GpuMesh boxMesh(const Vec3& half) {
    scene::GpuMesh m;
    m.name = "props/lamp_housing";
    m.boundsMin = -half;
    m.boundsMax = half;
    return m;
}

ShadowView lampAt(const Vec3& p, float range = 10) {
    ShadowView v;
    v.lampPos = p;
    v.range = range;
    return v;
}

} // namespace

TEST(LampHousing, TheCases) {
    scene::GpuMesh small = boxMesh({0.3f, 0.2f, 0.3f}); // radius below 1.5
    scene::GpuMesh large = boxMesh({2, 2, 2});
    std::vector<render::MeshInstance> list(2);
    list[0].part = &small;
    list[1].part = &large;
    HousingContext ctx{list, {}, "stage1"};
    struct Case {
        const char* what;
        int instance;
        Vec3 lamp;
        bool casts;
    } cases[] = {
        {"a lamp inside its small housing", 0, {0, 0, 0}, false},
        {"a lamp 0.65 m above the housing's top", 0, {0, 0.85f, 0}, false},
        {"a lamp 0.15 m beside it in x", 0, {0.45f, 0, 0}, true},
        {"a large mesh around its lamp", 1, {0, 0, 0}, true},
        {"a lamp out of reach", 0, {30, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(lampHousingCasts(ctx, c.instance, lampAt(c.lamp), false), c.casts) << c.what;
    // The distance test (the old one) drops the housing at 0.15 m beside it too.
    SwitchOverride old(Switch::LampHousingOld, "1");
    EXPECT_FALSE(lampHousingCasts(ctx, 0, lampAt({0.45f, 0, 0}), false));
}

TEST(LampHousing, RangeReachAndCharactersOnly) {
    scene::GpuMesh body = boxMesh({0.3f, 0.9f, 0.3f});
    body.skinned = true;
    scene::GpuMesh prop = boxMesh({0.3f, 0.3f, 0.3f});
    const Mat4 bone = translation({0, 0, 0});
    std::vector<render::MeshInstance> list(2);
    list[0].part = &body;
    list[0].bones = &bone;
    list[0].boneCount = 1;
    list[1].part = &prop;
    list[1].world = translation({5, 0, 0});
    HousingContext ctx{list, {}, ""};
    ShadowView noRange = lampAt({100, 0, 0}, 0);
    EXPECT_TRUE(lampHousingCasts(ctx, 0, noRange, false));
    EXPECT_TRUE(lampHousingCasts(ctx, 1, noRange, false));
    noRange.charactersOnly = 1;
    EXPECT_TRUE(lampHousingCasts(ctx, 0, noRange, false));
    EXPECT_FALSE(lampHousingCasts(ctx, 1, noRange, false));
    // A skinned caster in reach always casts, even with the lamp inside it.
    EXPECT_TRUE(lampHousingCasts(ctx, 0, lampAt({0, 0, 0}), false));
    // The shorter caster reach counts only when asked for.
    ShadowView reach = lampAt({0, 0, 0}, 10);
    reach.casterReach = 3;
    EXPECT_TRUE(lampHousingCasts(ctx, 1, reach, false));
    EXPECT_FALSE(lampHousingCasts(ctx, 1, reach, true));
}

// The near fade's decisions: the classes of typical objects, which instances the fade reaches
// as the camera comes close, and the pipeline's per-frame reach list.
#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/near_fade.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

namespace {

// Fills in only what the fade's decisions read here, with no vertices behind it; the bounds are in
// the mesh's own space, before the world matrix.
scene::GpuMesh box(const std::string& name, Vec3 lo, Vec3 hi, bool skinned = false) {
    scene::GpuMesh m;
    m.name = name;
    m.boundsMin = lo;
    m.boundsMax = hi;
    m.hasNormal = true;
    m.skinned = skinned;
    return m;
}

// Keeps the mesh's address, so the mesh must outlive the instance.
render::MeshInstance on(const scene::GpuMesh& mesh, const Mat4& at = Mat4{}) {
    render::MeshInstance i;
    i.part = &mesh;
    i.world = at;
    return i;
}

// A camera at the origin looking along +z, its near plane at 0.5.
render::Camera nearCamera() {
    render::Camera c;
    c.eye = {0, 0, 0};
    c.view = lookAt(c.eye, {0, 0, 1}, {0, 1, 0});
    c.projection = perspective(1.0f, 0.5625f, 0.5f, 200.0f);
    return c;
}

} // namespace

TEST(NearFade, NamesArePrefixesOfTheBaseNameInAnyCase) {
    struct Case {
        const char* name;
        bool vehicle;
    } cases[] = {
        {"props/Camion_03", true}, {"props/bigcamion", false}, {"stage1:ELICOTTERO", true},
        {"a\\b\\barca", true},     {"camio", false},           {"", false},
    };
    // The base name begins after the last slash, backslash or colon. "props/bigcamion" fails
    // because the word stands inside the base name, and "camio" because it is shorter than the
    // prefix.
    for (const Case& c : cases)
        EXPECT_EQ(nameStartsWith(c.name, {"elicott", "camion", "barca", "demolitor"}), c.vehicle) << c.name;
    EXPECT_TRUE(nameStartsWith("anything", {""}));
}

// The expected classes are 1, 0 and -1. Name, facts and size can disagree, so several rows repeat
// one mesh with a single fact changed to show which of them decides.
TEST(NearFade, TheClassesOfTypicalObjects) {
    const scene::GpuMesh car = box("props/Camion_03", {-1, 0, -2.5f}, {1, 2, 2.5f});
    const scene::GpuMesh big = box("props/bigcamion", {-1, 0, -4}, {1, 3, 4});
    // Same bounds as big, 2 x 3 x 8 m, so only the base name can separate their classes.
    const scene::GpuMesh truck = box("props/Camion_big", {-1, 0, -4}, {1, 3, 4});
    const scene::GpuMesh lamp = box("props/lamp", {-0.15f, 0, -0.15f}, {0.15f, 9, 0.15f});
    const scene::GpuMesh road = box("ground/road", {-20, 0, -20}, {20, 0.3f, 20});
    const scene::GpuMesh house = box("props/house", {-6, 0, -6}, {6, 8, 6});
    const scene::GpuMesh crate = box("props/crate", {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
    const scene::GpuMesh wire = box("props/Wire_2", {-10, 0, -0.1f}, {10, 0.5f, 0.1f});
    const scene::GpuMesh body = box("chars/hero", {-0.5f, 0, -0.3f}, {0.5f, 1.8f, 0.3f}, true);
    const scene::GpuMesh giant = box("chars/boss", {-3, 0, -3}, {3, 9, 3}, true);
    const Mat4 bone;
    render::MeshInstance hero = on(body), boss = on(giant);
    // The instances hold the bone's address, not a copy; bone has to live until the loop below is
    // done.
    hero.bones = boss.bones = &bone;
    hero.boneCount = boss.boneCount = 1;
    struct Case {
        render::MeshInstance instance;
        NearFadeFacts facts;
        float expected;
        const char* what;
    } cases[] = {
        {on(car), {}, 1, "a vehicle by name"},
        {on(big), {}, -1, "not a vehicle by name, large"},
        {on(big), {.source = &truck}, 1, "a vehicle by its source mesh"},
        {on(truck), {}, 1, "a large vehicle by name"},
        {on(truck), {.vehiclesOff = true}, -1, "vehicles off: by size"},
        {on(car), {.vehiclesOff = true}, 1, "vehicles off: a small one by size"},
        {on(lamp), {}, 0, "a street lamp: long and thin"},
        {on(lamp), {.thinOff = true}, -1, "thin objects off"},
        {on(road), {}, -1, "flat"},
        {on(house), {}, -1, "large"},
        {on(crate), {}, 1, "small: one piece"},
        {on(crate, scaling({10, 10, 10})), {}, -1, "small, scaled large"},
        {on(wire), {}, 0, "a wire"},
        {on(house), {.character = true}, 0, "a character"},
        {on(crate), {.swaysInWind = true}, 0, "a plant"},
        {hero, {}, 0, "a skinned body"},
        {boss, {}, -1, "a skinned body over 7 m"},
    };
    for (const Case& c : cases) EXPECT_EQ(nearFadeClassOf(c.instance, c.facts), c.expected) << c.what;
    // An instance without a mesh has no bounds or name to judge, and must give -1 instead of
    // reading through the null part.
    EXPECT_EQ(nearFadeClassOf(render::MeshInstance{}, {}), -1) << "no mesh";
}

TEST(NearFade, ACarIsReachedAt1Point2MetresAndNotAt1Point6) {
    const render::Camera camera = nearCamera();
    const NearFadeView view = NearFadeView::of(camera, 1.5f, false);
    ASSERT_TRUE(view.valid);
    // The front face is at z 0 in the mesh's own space, so the translation below is the distance
    // from the eye to the car's front.
    const scene::GpuMesh car = box("props/camion", {-1, -0.5f, 0}, {1, 0.5f, 3});
    for (float at : {1.2f, 1.6f}) {
        const render::MeshInstance i = on(car, translation({0, 0, at}));
        const BoundingSphere s = boundingSphere(i);
        // The sphere alone can't decide this. At 1.6 the box's centre is at z 3.1 and its half
        // diagonal is about 1.87, so a sphere round it begins near 1.23, inside the 1.5 reach,
        // while the box itself begins outside.
        EXPECT_EQ(nearFadeReaches(i, s.centre, s.radius, view, 1), at < 1.5f) << at;
        EXPECT_FALSE(nearFadeReaches(i, s.centre, s.radius, view, -1)) << "class -1 never fades";
    }
    // A skinned body is reached whatever its class; a far one is not.
    const scene::GpuMesh body = box("chars/hero", {-0.5f, 0, -0.3f}, {0.5f, 1.8f, 0.3f}, true);
    // The world matrix stays the identity, so the bone alone places the body: its height is
    // centred on the eye's and it spans z 0.7 to 1.3.
    const Mat4 bone = translation({0, -0.9f, 1});
    render::MeshInstance hero = on(body);
    hero.bones = &bone;
    hero.boneCount = 1;
    const BoundingSphere s = boundingSphere(hero);
    // Class -1 stops a rigid mesh but not this one, so skinning has to be considered before the
    // class.
    EXPECT_TRUE(nearFadeReaches(hero, s.centre, s.radius, view, -1));
    const Mat4 far = translation({0, -0.9f, 20});
    hero.bones = &far;
    // The sphere follows the bones, so it is taken again after the pointer changes; the first one
    // would still lie beside the camera.
    const BoundingSphere t = boundingSphere(hero);
    EXPECT_FALSE(nearFadeReaches(hero, t.centre, t.radius, view, -1));
}

TEST(NearFade, TheFadeIsOffForTheHerosViewAZeroReachOrAFlatProjection) {
    render::Camera camera = nearCamera();
    EXPECT_TRUE(NearFadeView::of(camera, 1.5f, false).valid);
    EXPECT_FALSE(NearFadeView::of(camera, 1.5f, true).valid);
    EXPECT_FALSE(NearFadeView::of(camera, 0, false).valid);
    // The near plane is at 0.5, so whatever a 0.4 reach could fade is already clipped.
    EXPECT_FALSE(NearFadeView::of(camera, 0.4f, false).valid) << "a reach inside the near plane";
    camera.projection = Mat4{}; // orthographic: element [2][3] is 0
    EXPECT_FALSE(NearFadeView::of(camera, 1.5f, false).valid);
}

TEST(NearFade, ThePipelineListsWhatItReachesEachFrame) {
    test::TempDir root;
    ModernPipeline pipeline(ModernSettings{}, root.path());
    render::RenderWorld world;
    world.camera = nearCamera();
    const scene::GpuMesh car = box("props/camion", {-1, -0.5f, 0}, {1, 0.5f, 3});
    // The instances store this material's address, so it is declared outside the loop that fills
    // the world.
    MeshMaterial m;
    for (float at : {1.2f, 30.0f}) {
        render::MeshInstance i = on(car, translation({0, 0, at}));
        i.material = &m;
        world.instances.push_back(i);
    }
    // The reach is read from the shading frame when nearFade runs, so it is set first. Placing and
    // culling come before it because it works on the placed instances.
    pipeline.shadingFrame().nearFadeEnd = 1.5f;
    pipeline.placeInstances(world);
    pipeline.cull(world);
    pipeline.nearFade(world);
    // A reference to the pipeline's own lists: the checks further down see what the later nearFade
    // call wrote. Entry k of nearFade belongs to placed instance k.
    const PlacedInstances& p = pipeline.placedInstances();
    ASSERT_EQ(p.nearFade.size(), 2u);
    EXPECT_EQ(p.nearFade[0], 1);
    // The second car, 30 m away, is within the far plane of 200 but well past the reach of 1.5.
    EXPECT_EQ(p.nearFade[1], 0);
    EXPECT_EQ(pipeline.nearFadeClass(p.instances[0], false), 1);

    pipeline.shadingFrame().nearFadeEnd = 0; // the stage track's nearFade at 0
    // Repeating nearFade alone is enough to clear the flag, since it rewrites the list for the
    // frame already placed.
    pipeline.nearFade(world);
    EXPECT_EQ(p.nearFade[0], 0);

    SwitchOverride log(Switch::NearLog, "1");
    LogCapture lines;
    for (int frame = 0; frame < 240; ++frame) {
        pipeline.placeInstances(world);
        pipeline.cull(world);
        pipeline.nearFade(world);
    }
    // The reach is still 0, hence "nothing". Two lines for 240 frames means the log speaks once in
    // 120 frames, not every frame.
    EXPECT_EQ(lines.count("near fade reaches: nothing"), 2);
}

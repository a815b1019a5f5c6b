/*
 * Checks three effects that build their own geometry on the CPU: rain, a sky dome and a box
 * shadow. Each is built or updated first, and draw then adds meshes to a render world, or none if
 * there is nothing to show. Rain keeps its vertices as built and writes scrolled copies for
 * drawing, the dome stays as built under its transform, and the shadow is collected between begin
 * and finish. Tests address vertices by index, so they also fix the layout, including the doubled
 * vertices where a ring closes.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "gl/texture.h"
#include "render/effects/box_shadow.h"
#include "render/effects/rain.h"
#include "render/effects/sky_dome.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::render;

// Twelve segments need 13 bottom and top pairs, as the ring is closed by a pair of its own, which
// makes 26 vertices a layer. Two layers fill indices 0 to 51, and the splash plane has 52 to 55.
TEST(Rain, CylindersAndTheSplashPlane) {
    gl::Texture rainTex, splashTex;
    auto rain = Rain::create();
    rain->build(0.15f, 6, 3, 1.5f, 2, 12, &rainTex, &splashTex);
    EXPECT_TRUE(rain->built);
    EXPECT_EQ(rain->vertsPerLayer, 26);
    ASSERT_EQ(rain->baseVertices.size(), 2u * 26 + 4);
    EXPECT_EQ(rain->rainIndices.size(), 2u * 24 * 3); // 24 triangles a layer
    EXPECT_EQ(rain->splashIndices.size(), 6u);
    EXPECT_EQ(rain->vertices.size(), rain->baseVertices.size());

    const auto& v = rain->baseVertices;
    EXPECT_EQ(v[0].position, (Vec3{3, 0.15f, 0}));
    EXPECT_EQ(v[0].v, 15.0f);
    EXPECT_EQ(v[1].position, (Vec3{3, 6.15f, 0}));
    EXPECT_EQ(v[1].v, 0.0f);
    // A quarter of the way round (k = 3 of 12): at -Z, 25 texture repeats along.
    EXPECT_NEAR(v[6].position.x, 0, 1e-5f);
    EXPECT_NEAR(v[6].position.z, -3, 1e-5f);
    EXPECT_FLOAT_EQ(v[6].u, 25);
    EXPECT_NEAR(v[25].position.x, 3, 1e-5f); // the last pair closes the ring at the seam
    // The closing pair has the place of the first one but u = 100 instead of 0. If the first pair
    // were reused, the last segment would squeeze the texture backwards from about 92 to 0.
    EXPECT_FLOAT_EQ(v[25].u, 100);
    EXPECT_EQ(v[26].position, (Vec3{4.5f, 0.15f, 0})); // the second layer's radius
    EXPECT_EQ(v[52].position, (Vec3{-7.5f, 0.15f, -7.5f}));
    EXPECT_EQ(v[55].position, (Vec3{7.5f, 0.15f, 7.5f}));
    EXPECT_EQ(v[54].u, 15.0f);
    EXPECT_EQ(v[54].v, 0.0f);
    for (const auto& d : v) EXPECT_EQ(d.colour, 0xFFFFFFFFu);
    EXPECT_EQ(rain->rainIndices[3], 1); // the strip's second triangle is turned: (1, 3, 2)
    EXPECT_EQ(rain->rainIndices[4], 3);
    EXPECT_EQ(rain->rainMaterial.texture, &rainTex);
    EXPECT_EQ(rain->splashTextures[2], &splashTex);
}

// A layer count of -4 becomes 0, and zero segments are raised to one, hence 2 x (1 + 1) = 4
// vertices per layer. Missing textures do not stop the build.
TEST(Rain, NoLayersStillDrawsTheSplashPlane) {
    auto rain = Rain::create();
    rain->build(0, 5, 2, 1, -4, 0, nullptr, nullptr);
    EXPECT_EQ(rain->layers, 0);
    EXPECT_EQ(rain->vertsPerLayer, 4);
    RenderWorld world;
    rain->update(0, {});
    rain->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    EXPECT_EQ(world.dynamicMeshes[0].material, &rain->splashMaterial);
    EXPECT_EQ(world.dynamicMeshes[0].vertexCount, 4);

    RenderWorld none;
    Rain::create()->draw(none); // not built
    EXPECT_TRUE(none.dynamicMeshes.empty());
}

TEST(Rain, UpdateScrollsFollowsTheEyeAndFlipsSplashes) {
    gl::Texture s1, s2, s3;
    auto rain = Rain::create();
    rain->build(0, 5, 2, 1, 1, 4, nullptr, &s1);
    rain->setSplashTextures(&s1, &s2, &s3);
    rain->setSpeed(2);

    rain->update(0, {});
    EXPECT_EQ(rain->splashFrame, 1);
    // The whole part of 2.5 is 2, and frames count from 1, so splash frame 3 is shown. Draw then
    // puts that frame's texture into the splash material.
    rain->update(2.5f / 6, {}); // speed x t x 3 = 2.5
    EXPECT_EQ(rain->splashFrame, 3);
    RenderWorld world;
    rain->draw(world);
    EXPECT_EQ(rain->splashMaterial.texture, &s3);

    rain->update(0.1f, {1, 7, 2});
    // The rain follows the eye in x and z alone. The eye's height of 7 is dropped, so the splash
    // plane stays on the floor.
    EXPECT_EQ(rain->transform, translation({1, 0, 2}));
    EXPECT_FLOAT_EQ(rain->scroll, -0.2f);
    EXPECT_NEAR(rain->vertices[0].v, 15 + 0.8f, 1e-5f); // -0.2 wraps to 0.8
    EXPECT_NEAR(rain->vertices[1].v, 0.8f, 1e-5f);
    // The splash plane drifts 15 repeats per its 10-unit width the other way round.
    EXPECT_NEAR(rain->splashU, 1 * 15 / 10.0f, 1e-5f);
    // The plane moves along with the eye and would drag its splashes with it. Shifting the texture
    // by 1.5 repeats per unit, here 1.5 and 3, makes up for that.
    EXPECT_NEAR(rain->splashV, 2 * 15 / 10.0f, 1e-5f);
    const size_t splash = rain->vertices.size() - 4;
    // As with the scroll, just the fraction is added to the built coordinates: 1.5 gives 0 + 0.5,
    // and 3 gives 15 + 0.
    EXPECT_NEAR(rain->vertices[splash].u, 0.5f, 1e-5f);
    EXPECT_NEAR(rain->vertices[splash + 3].v, 15 + 0.0f, 1e-4f);
    EXPECT_EQ(rain->baseVertices[0].v, 15.0f); // the geometry as built stays

    world.dynamicMeshes.clear();
    rain->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 2u);
    const DynamicMesh& m = world.dynamicMeshes[0];
    EXPECT_EQ(m.material, &rain->rainMaterial);
    EXPECT_EQ(m.pass, DrawPass::Effects);
    EXPECT_EQ(m.kind, EffectKind::Rain);
    EXPECT_EQ(m.world, rain->transform);
    // Four segments of two triangles make eight for the single layer. The rain mesh comes first
    // and the splash plane second.
    EXPECT_EQ(m.indexCount, 8 * 3);
    EXPECT_EQ(world.dynamicMeshes[1].indexCount, 6);
}

TEST(SkyDome, AHemisphereAtNinetyDegrees) {
    // 120 degrees must give the same dome as 90, so the sweep is limited to a hemisphere.
    for (float sweep : {90.0f, 120.0f}) {
        SCOPED_TRACE(sweep);
        DomeParams p;
        p.numSubdiv = 4;
        p.vertSweep = sweep;
        p.radius = 50;
        p.heightScale = 0.5f;
        p.textureScaleU = 2;
        p.textureScaleV = 3;
        p.origin = {1, 2, 3};
        auto dome = SkyDome::create();
        dome->build(nullptr, translation({0, 5, 0}), p);
        // Four subdivisions give four rings of 4 x 4 segments. Each ring has 17 vertices because
        // the seam is doubled, so that u can run from 0 to its full scale.
        ASSERT_EQ(dome->vertices.size(), 1u + 4 * 17);
        // The height scale flattens y alone: 2 + 50 x 0.5 = 27, while the rim keeps its radius of
        // 50. The transform's 5 is not in the vertices, since it is kept apart for drawing.
        EXPECT_NEAR(dome->vertices[0].position.y, 2 + 25, 1e-3f);
        EXPECT_EQ(dome->vertices[0].u, 0.5f);
        const DynamicVertex& rim = dome->vertices[1 + 3 * 17]; // ring 4, j = 0
        EXPECT_NEAR(rim.position.y, 2, 1e-3f);
        EXPECT_NEAR(rim.position.z, 3 + 50, 1e-3f);
        EXPECT_NEAR(rim.position.x, 1, 1e-3f);
        EXPECT_FLOAT_EQ(rim.v, 3);
        const DynamicVertex& last = dome->vertices[1 + 3 * 17 + 16];
        EXPECT_FLOAT_EQ(last.u, 2);
        EXPECT_NEAR(last.position.z, 53, 1e-3f); // the ring closes where it started
        // The fan's 16 triangles, then 16 columns of 6 triangles down the rings.
        EXPECT_EQ(dome->indices.size(), (16u + 16 * 6) * 3);
        EXPECT_EQ(dome->transform, translation({0, 5, 0}));
    }
}

TEST(SkyDome, AShallowCapKeepsItsRimRadius) {
    DomeParams p;
    p.numSubdiv = 2;
    p.vertSweep = 30;
    p.radius = 10;
    auto dome = SkyDome::create();
    dome->build(nullptr, Mat4{}, p);
    // R = 10 / cos 60 = 20 and h0 = R sin 60: the apex is R - h0 above the rim.
    EXPECT_NEAR(dome->vertices[0].position.y, 20 - 20 * std::sin(3.1415927f / 3), 1e-3f);
    // Two subdivisions make rings of eight segments and nine vertices. Index 1 + 9 skips the apex
    // and ring 1, and 2 more of the 8 segments is a quarter turn.
    const DynamicVertex& rim = dome->vertices[1 + 9 + 2]; // ring 2, a quarter round
    EXPECT_NEAR(rim.position.x, 10, 1e-3f);
    EXPECT_NEAR(rim.position.y, 0, 1e-3f);
}

TEST(SkyDome, OneSubdivisionIsOnlyTheApexFan) {
    gl::Texture tex;
    DomeParams p;
    // Zero is raised to one subdivision: the apex and one ring of four segments with five
    // vertices. The fan runs from the ring's last vertex back to its first, which fixes the
    // winding.
    p.numSubdiv = 0;
    auto dome = SkyDome::create();
    dome->build(&tex, Mat4{}, p);
    EXPECT_EQ(dome->vertices.size(), 6u);
    EXPECT_EQ(dome->indices, (std::vector<uint16_t>{0, 5, 4, 0, 4, 3, 0, 3, 2, 0, 2, 1}));
    RenderWorld world;
    dome->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    EXPECT_EQ(world.dynamicMeshes[0].pass, DrawPass::Transparent);
    EXPECT_EQ(world.dynamicMeshes[0].kind, EffectKind::SkyDome);
    EXPECT_EQ(world.dynamicMeshes[0].material->texture, &tex);
    EXPECT_TRUE(world.dynamicMeshes[0].material->fog);
}

// Counts from a stage file may be anything: the vertex limit is checked in 64 bits before
// anything is made, so a count whose vertex sum overflows 32 bits is refused at once.
TEST(SkyDome, SubdivisionsBeyondTheVertexLimitMakeNoDome) {
    // 127 is the last count that 16-bit indices can address: 1 + 127 x 509 = 64644 vertices, while
    // 128 needs 1 + 128 x 513 = 65665. 23171 is the first whose sum passes the signed 32-bit
    // maximum.
    struct Case {
        int subdiv;
        size_t vertices;
    } cases[] = {{127, 1u + 127 * 509}, {128, 0}, {23171, 0}, {1000000000, 0}, {2147483647, 0}};
    for (const Case& c : cases) {
        DomeParams p;
        p.numSubdiv = c.subdiv;
        auto dome = SkyDome::create();
        vorn::test::LogCapture cap;
        dome->build(nullptr, Mat4{}, p);
        EXPECT_EQ(dome->vertices.size(), c.vertices) << c.subdiv;
        EXPECT_EQ(cap.contains("subdivisions are too many vertices; no dome"), c.vertices == 0) << c.subdiv;
    }
}

TEST(Rain, SegmentsBeyondTheVertexLimitMakeNoRain) {
    // Each count overflows 32 bits at a different point. 2 x (1073741823 + 1) is exactly 2^31,
    // 2147483647 + 1 overflows before doubling, and with 1000000000 one layer still fits but three
    // do not.
    for (int subdiv : {1073741823, 2147483647, 1000000000}) {
        auto rain = Rain::create();
        vorn::test::LogCapture cap;
        rain->build(0, 5, 2, 1, 3, subdiv, nullptr, nullptr);
        EXPECT_FALSE(rain->built) << subdiv;
        EXPECT_TRUE(rain->baseVertices.empty()) << subdiv;
        EXPECT_TRUE(cap.contains("too many vertices; no rain")) << subdiv;
    }
}

TEST(BoxShadow, BoxesWidenedAndFlattenedOntoTheFloor) {
    auto shadow = BoxShadow::create();
    // Begin drops the boxes collected before, addBox appends eight vertices and 36 indices per
    // box, and finish completes the mesh that draw adds.
    shadow->begin();
    const Mat4 node = composeTRS({5, 3, 1}, quatFromAxisAngle({0, 1, 0}, 3.14159265f / 2), {1, 1, 1});
    shadow->addBox(node, {-1, 0, -2}, {1, 2, 2}, 0.25f, BoxShadow::kFighterColour);
    shadow->addBox(Mat4{}, {2, 0, 0}, {4, 1, 1}, 0.25f, BoxShadow::kFighterColour);
    shadow->finish();
    ASSERT_EQ(shadow->vertices.size(), 16u);
    ASSERT_EQ(shadow->indices.size(), 72u);
    // Indices of the second box are moved on by the eight vertices of the first, so they start at
    // 8. Without the offset both boxes would draw the first one's vertices.
    EXPECT_EQ(shadow->indices[36], 8);
    EXPECT_EQ(shadow->indices[71], 10);
    for (const auto& v : shadow->vertices) {
        EXPECT_EQ(v.position.y, 0.25f);
        EXPECT_EQ(v.colour, 0xFF070707u);
    }
    // The second box's x extent 2..4 becomes 3 -+ 1.7.
    EXPECT_NEAR(shadow->vertices[8].position.x, 1.3f, 1e-5f);
    EXPECT_NEAR(shadow->vertices[9].position.x, 4.7f, 1e-5f);
    // The first box turned a quarter about Y: local x maps to world -z.
    EXPECT_NEAR(shadow->vertices[0].position.x, 5 - 2, 1e-5f);
    // Widening by 1.7 happens along the box's local x before the node turns it, so it shows up in
    // world z here. Local z keeps its extent of 2, which becomes the x offset.
    EXPECT_NEAR(shadow->vertices[0].position.z, 1 + 1.7f, 1e-5f);

    RenderWorld world;
    shadow->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    const DynamicMesh& m = world.dynamicMeshes[0];
    EXPECT_EQ(m.indexCount, 72);
    EXPECT_EQ(m.pass, DrawPass::Opaque);
    EXPECT_EQ(m.kind, EffectKind::BlobShadow);
    EXPECT_EQ(m.material->name, "fx.box_shadow");

    shadow->begin(); // no boxes: no shadow mesh
    shadow->finish();
    world.dynamicMeshes.clear();
    shadow->draw(world);
    EXPECT_TRUE(world.dynamicMeshes.empty());
}

TEST(BoxShadow, OneBoxPerJointBoxOfAPosedNode) {
    scene::Model model;
    model.nodes.resize(3);
    scene::JointBox placed;
    placed.joint = 0;
    placed.node = 2;
    placed.boxMin = {-1, 0, 0};
    placed.boxMax = {1, 1, 1};
    scene::JointBox unposed = placed;
    // The pose has three matrices, so node 7 must be skipped before it is used as an index.
    unposed.node = 7; // not a node of the pose
    model.jointBoxes = {placed, unposed};
    scene::Pose pose;
    pose.world.resize(3);
    pose.world[2] = translation({10, 4, -2});

    auto shadow = BoxShadow::create();
    shadow->update(model, pose, 0.5f, BoxShadow::kFighterColour);
    ASSERT_EQ(shadow->vertices.size(), 8u);
    EXPECT_EQ(shadow->indices.size(), 36u);
    // Node 2 places the box, not joint 0. The pose's height of 4 is replaced by the floor height
    // 0.5, and x reaches 1.7 to each side of 10.
    EXPECT_EQ(shadow->vertices[0].position, (Vec3{10 - 1.7f, 0.5f, -2}));
    EXPECT_EQ(shadow->vertices[6].position, (Vec3{10 + 1.7f, 0.5f, -1}));

    model.jointBoxes.clear(); // a model without joint boxes adds no shadow mesh
    shadow->update(model, pose, 0.5f, BoxShadow::kFighterColour);
    RenderWorld world;
    shadow->draw(world);
    EXPECT_TRUE(world.dynamicMeshes.empty());
}

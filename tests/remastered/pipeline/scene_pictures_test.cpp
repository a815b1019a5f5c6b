// The scene drawing on llvmpipe, through a stand-in frame driver: placed instances, frame
// lights and shading uniforms, instance lists drawn into the scene targets at 640 x 360, and
// the pictures compared with reviewed references.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scene_harness.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::test;
using remastered::ModernPipeline;

namespace {

class ScenePictures : public SceneHarnessTest {
protected:
    static render::SceneLight sun(const Vec3& travel, float strength = 1.0f) {
        render::SceneLight l;
        l.type = render::LightType::Directional;
        l.direction = normalize(travel);
        l.diffuse = {strength, strength * 0.97f, strength * 0.92f, 1};
        return l;
    }

    static MeshMaterial litMaterial(const std::array<float, 4>& colour) {
        MeshMaterial m;
        m.name = "test.lit";
        m.diffuse = colour;
        return m;
    }

    float luminanceAround(const Picture& p, int x, int y) {
        float sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const uint8_t* px = p.at(x + dx, y + dy);
                sum += 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            }
        return sum / 25;
    }
};

} // namespace

TEST_F(ScenePictures, ALitCubeIsBrighterOnItsLitFaceThanOnItsBackFace) {
    auto cube = makeCube();
    const MeshMaterial grey = litMaterial({0.8f, 0.8f, 0.8f, 1});
    world().instances.push_back(meshInstance(*cube, grey));
    // The light travels along (+1, -1, -1): it lights the -x and +y faces, not the -z face.
    world().lights.push_back(sun({1, -1, -1}, 1.2f));
    harness_->lookFrom({-1.9f, 1.5f, -2.3f}, {0, 0, 0});
    harness_->place();
    harness_->draw();
    const Picture p = harness_->picture();
    expectMatchesReference(p, "lit_cube");
    // The -x face lies left of the centre, the -z face right of it, the top above.
    const float lit = luminanceAround(p, 285, 190);
    const float back = luminanceAround(p, 350, 200);
    const float top = luminanceAround(p, 320, 132);
    EXPECT_GT(lit, back + 40) << "lit " << lit << ", back " << back;
    EXPECT_GT(top, back + 40);
}

// A cube flattened to nothing in height (a decal, a shadow plane) is its top face alone:
// lit as the whole cube's top is, with no pixel of it that is not a number. The normal comes
// from the surface the matrix leaves, not from the matrix's collapsed column.
TEST_F(ScenePictures, AFlattenedCubeIsLitAsTheWholeCubesTop) {
    auto cube = makeCube();
    const MeshMaterial grey = litMaterial({0.8f, 0.8f, 0.8f, 1});
    world().lights.push_back(sun({0.3f, -1, 0.4f}, 1.2f));
    harness_->lookFrom({0, 2.6f, -1.6f}, {0, 0, 0});
    struct Seen {
        float luminance;
        bool finite;
    };
    auto drawn = [&](const Mat4& at) {
        world().instances.clear();
        world().instances.push_back(meshInstance(*cube, grey, at));
        harness_->place();
        harness_->draw();
        bool finite = true;
        for (int y = 150; y <= 210; y += 6)
            for (int x = 290; x <= 350; x += 6)
                for (float c : harness_->colourAt(x, y)) finite = finite && std::isfinite(c);
        return Seen{luminanceAround(harness_->picture(), 320, 180), finite};
    };
    const Seen whole = drawn(translation({0, -0.5f, 0})); // its top at height 0
    const Seen flat = drawn(scaling({1, 0, 1}));
    EXPECT_TRUE(whole.finite);
    EXPECT_TRUE(flat.finite);
    EXPECT_GT(whole.luminance, 60);
    EXPECT_NEAR(flat.luminance, whole.luminance, 4) << "whole " << whole.luminance << ", flat " << flat.luminance;
}

TEST_F(ScenePictures, ASkinnedBarIsBentByItsPalette) {
    auto bar = makeSkinnedBar();
    const MeshMaterial orange = litMaterial({0.9f, 0.5f, 0.2f, 1});
    // Bone 1 turns the right half of the bar up by 40 degrees about the bar's middle.
    const std::vector<Mat4> bones = {Mat4{}, Mat4::fromQuat(quatFromAxisAngle({0, 0, 1}, 0.6981317f))};
    render::MeshInstance i = meshInstance(*bar, orange);
    i.bones = bones.data();
    i.boneCount = 2;
    world().instances.push_back(i);
    world().lights.push_back(sun({0.3f, -0.6f, 1}, 1.2f));
    harness_->lookFrom({0, 0.3f, -3.2f}, {0, 0.2f, 0});
    harness_->place();
    harness_->draw();
    const Picture p = harness_->picture();
    expectMatchesReference(p, "skinned_bar");
    // The left end stays level; the right end is raised: high on the right, nothing there on the left.
    const size_t rightHigh = litPixels(p, 360, 125, 400, 160, 90);
    const size_t leftHigh = litPixels(p, 220, 120, 300, 170, 90);
    const size_t leftLevel = litPixels(p, 220, 190, 300, 212, 90);
    EXPECT_GT(rightHigh, 200u);
    EXPECT_EQ(leftHigh, 0u);
    EXPECT_GT(leftLevel, 1000u);
}

TEST_F(ScenePictures, AFoliageQuadKeepsItsCutOut) {
    auto quad = makeQuad("test/leaf:leaf");
    // A leaf: green inside a circle with a round hole, clear outside.
    auto texture = makeTexture("leaf.tga", 64, [](float u, float v) -> std::array<uint8_t, 4> {
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        const float hole = std::hypot(u - 0.65f, v - 0.4f);
        const bool in = r < 0.42f && hole > 0.1f;
        return {60, uint8_t(150 + 60 * u), 40, uint8_t(in ? 255 : 0)};
    });
    MeshMaterial leaf = litMaterial({1, 1, 1, 1});
    leaf.texture = texture.get();
    leaf.blend = gl::BlendMode::Alpha;
    leaf.alphaTest = true;
    leaf.alphaSource = AlphaSource::Texture;
    leaf.twoSided = true;
    world().instances.push_back(meshInstance(*quad, leaf));
    world().lights.push_back(sun({0.2f, -0.5f, 1}, 1.2f));
    harness_->lookFrom({0, 0, -2.6f}, {0, 0, 0});
    harness_->place();
    harness_->draw();
    const Picture p = harness_->picture();
    expectMatchesReference(p, "foliage_quad");
    // The leaf's centre is drawn, its hole and the quad's corners show the clear colour.
    auto green = [&](int x, int y) { return p.at(x, y)[1] > p.at(x, y)[0] + 40; };
    EXPECT_TRUE(green(300, 200));
    EXPECT_FALSE(green(180, 60)); // a corner of the quad
    // The hole (u 0.65, v 0.4) lies right of the centre and above it.
    int holeGreen = 0;
    for (int y = 147; y < 163; ++y)
        for (int x = 347; x < 363; ++x) holeGreen += green(x, y);
    EXPECT_LT(holeGreen, 20);
}

TEST_F(ScenePictures, AGrassPatchGrowsOnItsGround) {
    auto ground = makeGround(1.5f);
    auto soil = makeTexture("soil.tga", 64, [](float u, float v) -> std::array<uint8_t, 4> {
        const uint8_t n = uint8_t(90 + 40 * std::sin(u * 40) * std::sin(v * 37));
        return {uint8_t(n * 0.9f), n, uint8_t(n * 0.5f), 255};
    });
    MeshMaterial soilMaterial = litMaterial({1, 1, 1, 1});
    soilMaterial.texture = soil.get();
    world().instances.push_back(meshInstance(*ground, soilMaterial));
    auto grass = makeGrass(1.5f, 0.75f, 1200, 0.22f);
    harness_->services().grassGround = &ground->part;
    harness_->services().grassField = &grass->field;
    // The tileable dirt the blades take their lush and dry patches from.
    auto dirt = makeTexture("dirt.png", 64, [](float u, float v) -> std::array<uint8_t, 4> {
        const float a = 0.5f + 0.5f * std::sin(u * 6.2831853f) * std::cos(v * 6.2831853f);
        return {uint8_t(255 * a * 0.6f), uint8_t(255 * (0.3f + 0.4f * v)), uint8_t(255 * u), 255};
    });
    harness_->services().dirtTexture = dirt->id;
    world().lights.push_back(sun({0.4f, -1, 0.6f}, 1.4f));
    harness_->lookFrom({0, 1.4f, -2.6f}, {0, 0, 0.2f});
    harness_->place();
    harness_->draw(true);
    const Picture p = harness_->picture();
    expectMatchesReference(p, "grass_patch");
    // Blades stand above the ground's far edge, against the clear colour behind it.
    const Picture& pic = p;
    size_t greenAboveEdge = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 200; x < 440; ++x) {
            const uint8_t* px = pic.at(x, y);
            if (px[1] > px[2] + 25) ++greenAboveEdge;
        }
    EXPECT_GT(greenAboveEdge, 50u);
}

TEST_F(ScenePictures, ASpotLightsEdgeIsSoftEvenWithEqualCones) {
    auto ground = makeGround(4.0f);
    const MeshMaterial grey = litMaterial({0.8f, 0.8f, 0.8f, 1});
    world().instances.push_back(meshInstance(*ground, grey));
    render::SceneLight spot;
    spot.type = render::LightType::Spot;
    spot.position = {0, 3, 0};
    spot.direction = {0, -1, 0};
    spot.range = 20;
    spot.theta = spot.phi = 0.8f;
    spot.diffuse = {3, 3, 3, 1};
    world().lights.push_back(spot);
    harness_->lookFrom({0, 6, -0.01f}, {0, 0, 0});
    harness_->place();
    harness_->draw();
    const Picture p = harness_->picture();
    writePicture(std::filesystem::path(VORN_BINARY_DIR) / "screenshots" / "spot_edge.png", p);
    // Along the middle row from the centre out: the light falls from bright to dark over
    // many pixels (the outer 40 % of the half-angle), not in one step.
    const int y = SceneHarness::kHeight / 2;
    std::vector<int> row;
    for (int x = 320; x < 640; ++x) row.push_back(p.at(x, y)[0]);
    const int bright = row.front(), dark = row.back();
    ASSERT_GT(bright, dark + 80);
    int between = 0;
    for (int v : row)
        if (v < bright - 10 && v > dark + 10) ++between;
    EXPECT_GT(between, 25) << "bright " << bright << ", dark " << dark;
}

namespace {

// A scene of every kind of draw: a batch of cubes, a skinned bar, a leaf quad.
struct MixedScene {
    std::unique_ptr<TestMesh> cube, bar, quad;
    std::unique_ptr<gl::Texture> leafTexture;
    MeshMaterial grey, orange, leaf;
    std::vector<Mat4> bones;

    explicit MixedScene(render::RenderWorld& world) {
        cube = makeCube();
        bar = makeSkinnedBar();
        quad = makeQuad("test/leaf:leaf");
        leafTexture = makeTexture("leaf.tga", 64, [](float u, float v) -> std::array<uint8_t, 4> {
            const bool in = std::hypot(u - 0.5f, v - 0.5f) < 0.42f;
            return {60, 170, 40, uint8_t(in ? 255 : 0)};
        });
        grey.diffuse = {0.8f, 0.8f, 0.8f, 1};
        orange.diffuse = {0.9f, 0.5f, 0.2f, 1};
        leaf.texture = leafTexture.get();
        leaf.blend = gl::BlendMode::Alpha;
        leaf.alphaTest = true;
        leaf.alphaSource = AlphaSource::Texture;
        leaf.twoSided = true;
        bones = {Mat4{}, Mat4::fromQuat(quatFromAxisAngle({0, 0, 1}, 0.5f))};
        for (int k = 0; k < 3; ++k) {
            render::MeshInstance i;
            i.part = &cube->part;
            i.material = &grey;
            i.world = multiply(scaling({0.6f, 0.6f, 0.6f}), translation({-1.6f + 1.1f * float(k), -0.6f, 0.5f}));
            world.instances.push_back(i);
        }
        render::MeshInstance b;
        b.part = &bar->part;
        b.material = &orange;
        b.world = Mat4{};
        b.bones = bones.data();
        b.boneCount = 2;
        world.instances.push_back(b);
        render::MeshInstance l;
        l.part = &quad->part;
        l.material = &leaf;
        l.world = multiply(scaling({0.5f, 0.5f, 0.5f}), translation({1.4f, 0.6f, 0.2f}));
        world.instances.push_back(l);
        render::SceneLight sun;
        sun.direction = normalize(Vec3{0.4f, -0.8f, 1});
        sun.diffuse = {1.2f, 1.2f, 1.1f, 1};
        world.lights.push_back(sun);
        render::SceneLight lamp;
        lamp.type = render::LightType::Point;
        lamp.position = {0.5f, 0.8f, -0.8f};
        lamp.range = 4;
        lamp.attenuation1 = 0.4f;
        lamp.diffuse = {1.5f, 0.7f, 0.3f, 1};
        world.lights.push_back(lamp);
    }
};

} // namespace

TEST_F(ScenePictures, TheVariantsDrawWhatTheWholeSceneShaderDraws) {
    MixedScene scene(world());
    harness_->lookFrom({0.3f, 0.8f, -3.6f}, {0, 0, 0.3f});
    harness_->place();
    harness_->draw();
    const Picture variants = harness_->picture();
    const auto& v = harness_->pipeline().sceneVariants();
    ASSERT_TRUE(v.leanBuilt && v.depthBuilt && v.stageBuilt);
    // The same frame with every draw on the whole program ("modern.mesh", as a debug view's).
    {
        SwitchOverride solidOff(Switch::SolidOff, "1");
        harness_->place();
        harness_->draw();
    }
    const Picture whole = harness_->picture();
    const PictureDifference d = comparePictures(variants, whole, 1);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differing, 0u) << "largest channel difference " << d.largest;
    // And with the programs built whole (VORN_SCENE_FULL: no lean or stage-surface variants).
    {
        SwitchOverride full(Switch::SceneFull, "1");
        ASSERT_TRUE(harness_->pipeline().buildSceneShaders());
        harness_->place();
        harness_->draw();
    }
    const PictureDifference f = comparePictures(variants, harness_->picture(), 1);
    EXPECT_EQ(f.differing, 0u) << "largest channel difference " << f.largest;
}

TEST_F(ScenePictures, InstancingOffDrawsTheSamePicture) {
    MixedScene scene(world());
    harness_->lookFrom({0.3f, 0.8f, -3.6f}, {0, 0, 0.3f});
    harness_->place();
    harness_->draw();
    const Picture batched = harness_->picture();
    const int64_t batchedDraws = harness_->pipeline().drawCounters(0).draws;
    harness_->pipeline().resetDrawCounters();
    {
        SwitchOverride off(Switch::NoInstancing, "1");
        harness_->place();
        harness_->draw();
    }
    const PictureDifference d = comparePictures(batched, harness_->picture(), 0);
    EXPECT_EQ(d.differing, 0u) << "largest channel difference " << d.largest;
    // The three cubes share a draw when instancing is on.
    EXPECT_GT(harness_->pipeline().drawCounters(0).draws, batchedDraws);
}

TEST_F(ScenePictures, DebugView29GivesEachDrawnInstanceItsId) {
    MixedScene scene(world());
    harness_->pipeline().setDebugView(29);
    harness_->lookFrom({0.3f, 0.8f, -3.6f}, {0, 0, 0.3f});
    harness_->place();
    harness_->draw();
    // Five instances; the leaf draws twice (its cut-out, then its blended edge).
    const auto& ids = harness_->pipeline().objectIds();
    ASSERT_EQ(ids.size(), 6u);
    // Project each instance's centre and read its id back from the exact colour.
    const render::Camera& cam = world().camera;
    const Mat4 viewProj = multiply(cam.view, cam.projection);
    std::set<int> seen;
    for (size_t k = 0; k < 3; ++k) {
        const Vec3 c = remastered::instanceCentre(world().instances[k]);
        const Vec3 ndc = transformPoint(viewProj, c);
        const int x = int((ndc.x * 0.5f + 0.5f) * SceneHarness::kWidth);
        const int y = int((0.5f - ndc.y * 0.5f) * SceneHarness::kHeight);
        const auto colour = harness_->colourAt(x, y);
        const int id = int(std::lround(colour[0] * 255)) | int(std::lround(colour[1] * 255)) << 8 |
                       int(std::lround(colour[2] * 255)) << 16;
        ASSERT_GE(id, 1);
        ASSERT_LE(size_t(id), ids.size());
        EXPECT_EQ(ids[size_t(id - 1)].mesh, "test/cube:cube") << k;
        EXPECT_NEAR(colour[0] * 255, std::round(colour[0] * 255), 0.01f);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 3u); // three instances of one batch, three ids
}

// The menu's doors cut away what stands behind them only while the menu says they stand before
// the stage; their rectangles alone do not. A door over the left half of the view (x < 0 in
// the doors' space, its plane between the eye and a cube marked for the cut).
TEST_F(ScenePictures, TheDoorsCutTheStageOnlyWhileTheMenuSaysTheyStand) {
    auto cube = makeCube();
    const MeshMaterial grey = litMaterial({0.8f, 0.8f, 0.8f, 1});
    render::MeshInstance marked = meshInstance(*cube, grey);
    marked.doorCut = true;
    world().instances.push_back(marked);
    world().lights.push_back(sun({0.2f, -0.6f, 1}, 1.4f));
    harness_->lookFrom({0, 0, -3}, {0, 0, 0});
    const render::MenuDoor leftHalf{-1e6f, -1e6f, 0, 1e6f, -1.5f};
    struct Case {
        bool on, rectangle, cut;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    size_t whole = 0;
    for (const Case& c : cases) {
        world().menuDoors.doors.clear();
        if (c.rectangle) world().menuDoors.doors.push_back(leftHalf);
        world().menuDoors.on = c.on;
        harness_->place();
        harness_->draw();
        const Picture p = harness_->picture();
        const size_t lit = litPixels(p, 0, 0, SceneHarness::kWidth, SceneHarness::kHeight, 60);
        if (!c.cut && !whole) whole = lit;
        ASSERT_GT(lit, 2000u) << "the cube's face shows";
        if (c.cut) {
            // x < 0 in the doors' space lies on the screen's left: the face's left half goes.
            EXPECT_LT(litPixels(p, 0, 0, 310, SceneHarness::kHeight, 60), 50u);
            EXPECT_GT(litPixels(p, 330, 0, SceneHarness::kWidth, SceneHarness::kHeight, 60), 1000u);
        } else {
            EXPECT_NEAR(double(lit), double(whole), double(whole) * 0.02)
                << "flag " << c.on << ", rectangle " << c.rectangle << ": the whole face";
        }
    }
}

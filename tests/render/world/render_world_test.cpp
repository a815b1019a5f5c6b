/*
 * Pins down the data handed to a render pipeline: which parts of a RenderWorld clear() resets and
 * which it keeps, what a new world holds, and how worlds and materials copy. busyWorld fills a
 * world so that the clear and copy tests have something to lose. The other tests fix the defaults
 * of lights, quads and materials, the byte order of a vertex colour, and the answers of a pipeline
 * that overrides only what MinimalPipeline does.
 */
#include "render/world/render_world.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "render/world/pipeline.h"

using namespace vorn;
using namespace vorn::render;

namespace {

// A world with something in every list and every per-frame value away from its default.
RenderWorld busyWorld(const MeshMaterial& material) {
    // A reset shows only on a field that differs from its default. A field added to RenderWorld
    // therefore needs a value here and a check in the clear test, either among the values that are
    // reset or among those that carry over.
    RenderWorld w;
    w.camera.eye = {1, 2, 3};
    w.clearColor = {0.2f, 0.3f, 0.4f, 1};
    w.clearColorBuffer = false;
    w.ambient = {0.5f, 0.5f, 0.5f};
    w.fogEnabled = true;
    w.fogColor = {1, 0, 0};
    w.fogStart = 10;
    w.fogEnd = 50;
    w.lights.emplace_back();
    w.bakeLights.emplace_back();
    w.bakeAmbient = {0.1f, 0.2f, 0.3f};
    w.instances.emplace_back();
    w.dynamicMeshes.emplace_back();
    w.quads.emplace_back();
    w.glassBreaks.emplace_back();
    w.effectRecords.emplace_back();
    w.trailRibbons.emplace_back();
    w.explosions.emplace_back();
    w.rotorWash.emplace_back();
    w.missiles.emplace_back();
    w.bloodParticles.emplace_back();
    w.bloodBursts.emplace_back();
    w.blows.emplace_back();
    w.pickups.emplace_back();
    w.topCamera.eye = {4, 5, 6};
    w.topInstances.emplace_back();
    w.topLights.emplace_back();
    w.titleProgress = 0.5f;
    w.titleMoveStart = 0.1f;
    w.titleMoveEnd = 0.9f;
    w.titleStart = true;
    w.titleSpeed = 2;
    w.language = "de";
    w.gameOver = true;
    w.gameOverSecond = true;
    w.gameOverTime = 3;
    w.frameSeconds = 0.016f;
    w.modern = true;
    w.materials.push_back(material);
    w.stageData.lengths = {1, 2};
    w.stageData.links = {{1, -1}};
    w.stageData.route = {0};
    w.stageData.entered = {0};
    w.stageData.views.emplace_back();
    w.stageData.progress = 0.5f;
    w.overlayState = {3, true, 1.5f, 0.25f};
    w.menuWorld = true;
    // Any identity unlike the default one will do; the tests compare the key and do not follow the
    // address.
    w.stageKey = render::StageIdentity(&w);
    w.menuDoors.doors.emplace_back();
    w.menuDoors.on = true;
    w.preload.materials.push_back(material);
    // A null entry is enough, since the tests only count the meshes.
    w.preload.meshes.push_back(nullptr);
    w.viewHints = {7, 8};
    w.frameFlag = true;
    w.keepAspect = false;
    w.brightness = 0.1f;
    w.contrast = 1.2f;
    // The world holds just a pointer to these names, so the vector has to outlive the returned
    // world and every copy of it. Static storage ensures that.
    static const std::vector<std::string> hidden{"door"};
    w.hiddenNames = &hidden;
    w.sparkFloors.emplace_back();
    w.dropEdges.emplace_back();
    return w;
}

} // namespace

TEST(RenderWorld, ClearEmptiesTheFrameAndKeepsTheSetting) {
    MeshMaterial material("stage.floor");
    RenderWorld w = busyWorld(material);
    // The list holds one element, so the larger reservation makes it visible if clear() gives the
    // memory back. Keeping the capacity lets the next frame refill the list without allocating
    // again.
    w.instances.reserve(64);
    const size_t capacity = w.instances.capacity();
    w.clear();

    // The frame's lists and values.
    EXPECT_TRUE(w.lights.empty());
    EXPECT_TRUE(w.bakeLights.empty());
    EXPECT_TRUE(w.instances.empty());
    EXPECT_EQ(w.instances.capacity(), capacity);
    EXPECT_TRUE(w.dynamicMeshes.empty());
    EXPECT_TRUE(w.quads.empty());
    EXPECT_TRUE(w.glassBreaks.empty());
    EXPECT_TRUE(w.effectRecords.empty());
    EXPECT_TRUE(w.trailRibbons.empty());
    EXPECT_TRUE(w.explosions.empty());
    EXPECT_TRUE(w.rotorWash.empty());
    EXPECT_TRUE(w.missiles.empty());
    EXPECT_TRUE(w.bloodParticles.empty());
    EXPECT_TRUE(w.bloodBursts.empty());
    EXPECT_TRUE(w.blows.empty());
    EXPECT_TRUE(w.pickups.empty());
    EXPECT_TRUE(w.topInstances.empty());
    EXPECT_TRUE(w.topLights.empty());
    // The title values go back to -1 and not to 0, which matches the titleProgress of a new world.
    EXPECT_EQ(w.titleProgress, -1);
    EXPECT_EQ(w.titleMoveStart, -1);
    EXPECT_EQ(w.titleMoveEnd, -1);
    EXPECT_FALSE(w.titleStart);
    EXPECT_EQ(w.titleSpeed, -1);
    EXPECT_FALSE(w.gameOver);
    EXPECT_FALSE(w.gameOverSecond);
    EXPECT_EQ(w.gameOverTime, 0);
    // The stage data is cleared in part: entered and views are emptied, while lengths, route and
    // progress are expected further down with their old values. Replacing the whole struct in
    // clear() would break that.
    EXPECT_TRUE(w.stageData.entered.empty());
    EXPECT_TRUE(w.stageData.views.empty());
    // The overlay state is also reset in part: chapter goes from 3 to -1 and loading to false, but
    // time keeps its 1.5.
    EXPECT_EQ(w.overlayState.chapter, -1);
    EXPECT_FALSE(w.overlayState.loading);
    EXPECT_FALSE(w.menuWorld);
    EXPECT_EQ(w.stageKey, render::StageIdentity());
    EXPECT_TRUE(w.menuDoors.doors.empty());
    EXPECT_FALSE(w.menuDoors.on) << "the doors flag is set afresh by each menu frame";
    EXPECT_FALSE(w.frameFlag);
    EXPECT_EQ(w.hiddenNames, nullptr);
    EXPECT_TRUE(w.sparkFloors.empty());
    EXPECT_TRUE(w.dropEdges.empty());

    // What carries over from frame to frame.
    EXPECT_EQ(w.camera.eye, Vec3(1, 2, 3));
    EXPECT_EQ(w.clearColor[1], 0.3f);
    EXPECT_FALSE(w.clearColorBuffer);
    EXPECT_EQ(w.ambient, Vec3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(w.fogEnabled);
    EXPECT_EQ(w.fogEnd, 50);
    EXPECT_EQ(w.bakeAmbient, Vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(w.topCamera.eye, Vec3(4, 5, 6));
    EXPECT_EQ(w.language, "de");
    EXPECT_EQ(w.frameSeconds, 0.016f);
    EXPECT_TRUE(w.modern);
    ASSERT_EQ(w.materials.size(), 1u);
    // This has to be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(w.preload.materials.size(), 1u) << "a handed-over preload outlives the frame";
    EXPECT_EQ(w.preload.materials[0].name, "stage.floor");
    EXPECT_EQ(w.preload.meshes.size(), 1u);
    EXPECT_EQ(w.stageData.lengths.size(), 2u);
    EXPECT_EQ(w.stageData.route.size(), 1u);
    EXPECT_EQ(w.stageData.progress, 0.5f);
    EXPECT_EQ(w.overlayState.time, 1.5f);
    EXPECT_EQ(w.viewHints.first, 7u);
    EXPECT_FALSE(w.keepAspect);
    EXPECT_EQ(w.brightness, 0.1f);
    EXPECT_EQ(w.contrast, 1.2f);
}

TEST(RenderWorld, DefaultsAndCopies) {
    RenderWorld w;
    EXPECT_EQ(w.camera.view, Mat4());
    EXPECT_EQ(w.clearColor, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_TRUE(w.clearColorBuffer);
    EXPECT_EQ(w.fogEnd, 1);
    EXPECT_EQ(w.titleProgress, -1);
    EXPECT_EQ(w.overlayState.chapter, -1);
    EXPECT_EQ(w.easingCurves, nullptr);
    EXPECT_EQ(w.poseFilter, nullptr);
    EXPECT_TRUE(w.keepAspect);
    EXPECT_EQ(w.contrast, 1);

    MeshMaterial m;
    RenderWorld busy = busyWorld(m);
    RenderWorld copy;
    copy = busy;
    EXPECT_EQ(copy.quads.size(), 1u);
    // The pointer is copied, not the names, so both worlds refer to the same vector.
    EXPECT_EQ(copy.hiddenNames, busy.hiddenNames);
    EXPECT_EQ(copy.language, "de");
    // Going through a reference puts the same object on both sides of the assignment without the
    // compiler warning that a plain self-assignment can raise. The lists must survive it, which an
    // assignment that empties its target before copying would not manage.
    RenderWorld& self = copy;
    copy = self;
    EXPECT_EQ(copy.quads.size(), 1u);
    EXPECT_EQ(copy.stageData.lengths.size(), 2u);
}

TEST(SceneLight, DefaultIsAWhiteDirectionalLightAlongZWithoutLimit) {
    SceneLight l;
    EXPECT_EQ(l.type, render::LightType::Directional);
    EXPECT_EQ(l.diffuse, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(l.direction, Vec3(0, 0, 1));
    EXPECT_EQ(l.range, 1e30f);
    EXPECT_EQ(l.attenuation0, 1);
    EXPECT_EQ(l.attenuation1, 0);
    EXPECT_TRUE(l.enabled);
}

TEST(DynamicVertex, ColourBytesInMemoryAreBlueGreenRedAlpha) {
    DynamicVertex v;
    v.colour = 0x80FF4020u; // ARGB
    // The colour is expected 12 bytes into the vertex. On a little-endian machine the lowest byte
    // of 0x80FF4020 comes first, which gives 0x20, 0x40, 0xFF, 0x80. A member inserted before the
    // colour would shift it and fail this test.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v) + 12;
    EXPECT_EQ(bytes[0], 0x20);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x80);
}

TEST(ClassicMaterial, DefaultIsLitAndFoggedANamedOneIsNot) {
    MeshMaterial mesh;
    EXPECT_TRUE(mesh.lighting);
    EXPECT_TRUE(mesh.fog);
    EXPECT_TRUE(mesh.name.empty());
    EXPECT_EQ(mesh.alphaSource, AlphaSource::Diffuse);
    EXPECT_FLOAT_EQ(mesh.alphaRef, 8.0f / 255.0f);
    EXPECT_EQ(mesh.textureFactor, 0xFFFFFFFFu);
    EXPECT_TRUE(mesh.depthWrite);
    EXPECT_EQ(mesh.blend, gl::BlendMode::Opaque);
    EXPECT_EQ(mesh.modernFactor, 1.0f);

    // Constructing with a name switches lighting, fog and specular off, while the diffuse colour
    // stays that of a default material.
    ClassicMaterial fx("fx.rain");
    EXPECT_EQ(fx.name, "fx.rain");
    EXPECT_FALSE(fx.lighting);
    EXPECT_FALSE(fx.fog);
    EXPECT_FALSE(fx.specularEnable);
    EXPECT_EQ(fx.diffuse, mesh.diffuse);
}

TEST(ClassicMaterial, ACopyChangesAloneButSharesTheTexture) {
    // The address is made up and must not be followed; only the pointer value is compared. Both
    // materials hold it when they are destroyed, so a material must not free its texture.
    gl::Texture* shared = reinterpret_cast<gl::Texture*>(0x1234);
    ClassicMaterial a("a");
    a.texture = shared;
    a.blend = gl::BlendMode::Alpha;
    ClassicMaterial b = a;
    b.blend = gl::BlendMode::Add;
    EXPECT_EQ(a.blend, gl::BlendMode::Alpha);
    EXPECT_EQ(b.texture, shared);
}

TEST(Quad2D, DefaultsAreAPlainCentredWhiteQuad) {
    Quad2D q;
    EXPECT_EQ(q.texture, nullptr);
    EXPECT_EQ(q.anchor, 0.5f);
    EXPECT_EQ(q.kind, QuadKind::Plain);
    EXPECT_EQ(q.colour[3], 0xFFFFFFFFu);
    EXPECT_FALSE(q.glyph);
}

namespace {

// Overrides just these three functions, so the calls in the test below reach the defaults of
// IRenderPipeline itself.
class MinimalPipeline : public IRenderPipeline {
public:
    bool init() override { return true; }
    void render(const RenderWorld&, int, int) override {}
    const char* name() const override { return "minimal"; }
};

} // namespace

TEST(PipelineInterface, DefaultsOfTheOptionalOperations) {
    MinimalPipeline p;
    Settings settings;
    EXPECT_EQ(p.easingCurves(), nullptr);
    EXPECT_EQ(p.poseFilter(), nullptr);
    EXPECT_FALSE(p.isModern());
    EXPECT_FALSE(p.firstRunDetail(settings));
    EXPECT_FALSE(p.present(true));
    EXPECT_FALSE(p.drawsLoadingScreen());
    EXPECT_FALSE(p.beginLoadingFrame());
    EXPECT_FALSE(p.presentLoadingFrame(true, 320, 240));
    RenderWorld w;
    // With nothing to load, both steps must answer true on the first call and set progress to 1,
    // or a caller that repeats them until they finish would wait forever. progress goes back to 0
    // in between, so that the first call's result cannot pass for the second's.
    float progress = 0;
    EXPECT_TRUE(p.prepareStage(w, progress));
    EXPECT_EQ(progress, 1.0f);
    progress = 0;
    EXPECT_TRUE(p.preload(RenderWorld::Preload{}, 6.0f, progress));
    EXPECT_EQ(progress, 1.0f);
}

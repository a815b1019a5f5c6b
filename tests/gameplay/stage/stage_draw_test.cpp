// What a stage puts into the frame: its scenery pass (which node is drawn how), the frame's
// camera, ambient, fog and lights, the baked lights, the sky and the end fade, and the
// small drawing operations the stage's parts share.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/device/window.h"
#include "gameplay/stage/stage.h"
#include "render/world/render_world.h"
#include "scene_models.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Stands in for a body in the roster and counts how often the stage asks it to draw. It puts
// nothing into the world, so the lists under test stay as the stage filled them.
struct CountingEnemy : FakeEnemy {
    using FakeEnemy::FakeEnemy;
    void draw(render::RenderWorld&) override { ++draws; }
    int draws = 0;
};

// Writes two small scenes before each test, one with the stage's nodes and one with clips for some
// of them, and keeps the world a frame is drawn into.
class StageDraw : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // Without heroes, the exact counts of instances and lights below come from the scenery and
        // from what a test adds itself.
        makeHeroes = false;
        writeScene(assets / "models/stages/t1.glb", {{"floor", {}},
                                                     {"hidden", {1, 0, 0}},
                                                     {"fan", {-5, 2, 8}},
                                                     {"door", {0, 0, 20}},
                                                     {"ghost", {0, 0, 22}},
                                                     {"glass", {3, 0, 12}},
                                                     {"veil", {4, 0, 12}, true, true, true},
                                                     {"ray", {5, 2, 8}},
                                                     {"plain", {2, 0, 2}, true, true, true}});
        // The second scene moves nodes of the first by name. The fan goes from x -5 to -3 in two
        // seconds, and the door rises from y 0 to 3 in one. The pool exists in this scene alone.
        writeScene(assets / "models/x/t1.glb",
                   {{"fan", {-5, 2, 8}}, {"door", {0, 0, 20}}, {"ghost", {0, 0, 22}}, {"pool", {-2, 0.01f, 6}}},
                   {{"fan", {0, 2}, {{-5, 2, 8}, {-3, 2, 8}}},
                    {"door", {0, 1}, {{0, 0, 20}, {0, 3, 20}}},
                    {"ghost", {0, 1}, {{0, 0, 22}, {0, 1, 22}}}});
    }
    // Gives the nodes one role each so that a check can pick a role by its node's name; floor and
    // plain get none and show the default. Glass starts see-through, veil does not, and ghost's
    // fade begins at its last frame.
    json scenery() {
        json s = basicStage(json::array({checkpointAt(0)}));
        s["meshes"] = {{"x", "t1.x"}};
        s["hideMeshes"] = {"hidden"};
        s["externMeshes"] = json::array({{{"mesh", "fan"}}});
        s["meshAnims"] = json::array({{{"id", "d"}, {"mesh", "door"}, {"frames", 30}, {"fadeFrom", 20}},
                                      {{"id", "g"}, {"mesh", "ghost"}, {"frames", 30}, {"fadeFrom", 30}}});
        s["seeThrough"] = {{"glass", {{"on", true}}}, {"veil", json::object()}};
        s["lightRays"] = json::array({{{"mesh", "ray"}}});
        s["puddles"] = {{"meshes", {"pool"}}};
        s["dropEdges"] = json::array({{1, 2, 3, 4}});
        return s;
    }
    // The instances of one node of a model, in submission order.
    std::vector<const render::MeshInstance*> of(const scene::Model& model, const char* node) const {
        // Instances point at the model's own parts, so comparing addresses tells whose they are,
        // even when two models have nodes of the same name. The name must be that of a node with a
        // mesh.
        std::vector<const render::MeshInstance*> out;
        const int n = model.findNode(node);
        const auto& parts = model.meshes[size_t(model.nodes[size_t(n)].mesh)].parts;
        for (const render::MeshInstance& mi : world.instances)
            for (const auto& p : parts)
                if (mi.part == &p) out.push_back(&mi);
        return out;
    }
    // EXPECT_EQ records a wrong count but does not stop the test, so something has to be returned
    // even when nothing was drawn. The blank instance is static because a reference to a local one
    // would dangle.
    const render::MeshInstance& one(const scene::Model& model, const char* node) const {
        const auto list = of(model, node);
        EXPECT_EQ(list.size(), 1u) << node;
        static const render::MeshInstance none;
        return list.empty() ? none : *list[0];
    }
    // Emptying the world first makes it one frame's content. It also ends the references that
    // one() and of() gave out, since they point into the instance list.
    void draw() {
        world.clear();
        stage->render(world);
    }
    render::RenderWorld world;
};

TEST_F(StageDraw, EachSceneryRoleIsDrawnItsWay) {
    ctx.gameplay.sparksFallOffEdges = true; // the stage keeps its drop edges for the sparks
    ASSERT_TRUE(makeStage(scenery()));
    const scene::Model& m = *stage->scenery.stageModel;
    stage->scenery.externMeshes.at(0).loopFrame = 30; // one second into the loop
    stage->scenery.meshAnims.at(0).frame = 25;        // half way through its fade
    stage->scenery.meshAnims.at(1).frame = 25;
    draw();

    // Scenery at rest with its own material; the hidden node nowhere.
    const render::MeshInstance& floor = one(m, "floor");
    // The same pointer, not an equal copy: scenery at rest is drawn straight from the model's
    // material.
    EXPECT_EQ(floor.material, m.materials[size_t(floor.part->material)].get());
    EXPECT_EQ(floor.pass, render::DrawPass::Opaque);
    EXPECT_EQ(floor.objectMatrix, nullptr);
    EXPECT_EQ(one(m, "plain").pass, render::DrawPass::Transparent)
        << "a mesh marked transparent keeps the blended pass";
    EXPECT_TRUE(of(m, "hidden").empty());

    // The fan at its loop's time, pointing at its rest matrix.
    const render::MeshInstance& fan = one(m, "fan");
    // Half of the fan's two-second way: from -5 by 1 to -4.
    EXPECT_NEAR(fan.world[12], -4, 1e-5f);
    // The frame holds a pointer into the stage's scenery, so the stage has to outlive the frame
    // drawn from it.
    EXPECT_EQ(fan.objectMatrix, &stage->scenery.externMeshes[0].restMatrix);
    EXPECT_EQ(fan.pass, render::DrawPass::Opaque);

    // The door fades from frame 20 to its end at 30: half its alpha at 25, blended.
    const render::MeshInstance& door = one(m, "door");
    // Frame 25 of 30 is five sixths of the rise of 3, which is 2.5.
    EXPECT_NEAR(door.world[13], 2.5f, 1e-5f);
    ASSERT_NE(door.material, nullptr);
    // Frame 25 has 5 of the 10 fading frames left, so the alpha is 0.5. Times 255 that is 127.5,
    // cut to 127, or 7F in the top byte.
    EXPECT_EQ(door.material->textureFactor, 0x7FFFFFFFu);
    EXPECT_FALSE(door.material->depthWrite);
    EXPECT_EQ(door.material->blend, gl::BlendMode::Alpha);
    EXPECT_EQ(door.material->alphaSource, AlphaSource::TextureTimesFactor);
    // The fade works on a copy, so the model's shared material is not changed; the copy remembers
    // its source.
    EXPECT_EQ(door.material->copiedFrom, m.materials[size_t(door.part->material)].get());
    EXPECT_EQ(door.pass, render::DrawPass::Transparent);
    // The fade already sits in the material's factor. An instance opacity below 1 would apply it a
    // second time.
    EXPECT_EQ(door.opacity, 1.0f);
    EXPECT_EQ(door.objectMatrix, &stage->scenery.meshAnims[0].restMatrix);
    // A fade that starts at the end never fades.
    const render::MeshInstance& ghost = one(m, "ghost");
    EXPECT_EQ(ghost.material, m.materials[size_t(ghost.part->material)].get());
    EXPECT_EQ(ghost.pass, render::DrawPass::Opaque);

    // See-through on and off.
    const render::MeshInstance& glass = one(m, "glass");
    // A see-through entry keeps two materials of its own, and its switch decides which is drawn.
    // Glass, switched on, gets the see-through one and is blended although its mesh is not marked
    // transparent.
    EXPECT_EQ(glass.material, &stage->scenery.seeThroughMeshes.at(0).seeThroughMaterial);
    EXPECT_EQ(glass.pass, render::DrawPass::Transparent);
    const render::MeshInstance& veil = one(m, "veil");
    EXPECT_EQ(veil.material, &stage->scenery.seeThroughMeshes.at(1).material);
    EXPECT_EQ(veil.pass, render::DrawPass::Transparent) << "its mesh is transparent";

    const render::MeshInstance& ray = one(m, "ray");
    EXPECT_EQ(ray.material, &stage->scenery.lightRayMaterial);
    EXPECT_EQ(ray.pass, render::DrawPass::Transparent);

    const render::MeshInstance& pool = one(*stage->scenery.xScene, "pool");
    EXPECT_EQ(pool.material, &stage->scenery.puddleMaterial);
    EXPECT_EQ(pool.kind, render::InstanceKind::Puddle);
    EXPECT_EQ(pool.pass, render::DrawPass::Transparent);
    EXPECT_NEAR(pool.world[12], -2, 1e-5f);

    // Nine instances: floor, plain, fan, door, ghost, glass, veil, ray and pool. The fan, door and
    // ghost of the second scene lend their motion and are not drawn a second time.
    EXPECT_EQ(world.instances.size(), 9u);
    ASSERT_EQ(world.dropEdges.size(), 1u);
    EXPECT_EQ(world.dropEdges[0].z1, 4);

    // A mesh animation that ended with removeAtEnd is no longer drawn; a hidden node
    // shown again by an action is.
    stage->scenery.meshAnims[0].finished = true;
    stage->runAction(json::array({{{"op", "showMesh"}, {"mesh", "hidden"}}}));
    draw();
    EXPECT_TRUE(of(m, "door").empty());
    EXPECT_EQ(of(m, "hidden").size(), 1u);
}

// The ambient colour is used at lights detail 0. Above that it is black, unless the stage sets
// lowDetailOnly to false. Leaving the "ambient" object out works like lowDetailOnly true.
TEST_F(StageDraw, TheAmbientLightFollowsTheLightsDetail) {
    struct Case {
        const char* what;
        json ambient; // null: no "ambient" object
        int lightsDetail;
        bool coloured;
    };
    const Case cases[] = {
        {"low detail", nullptr, 0, true},
        {"full detail", nullptr, 2, false},
        {"one", nullptr, 1, false},
        {"not only at low detail", {{"lowDetailOnly", false}}, 2, true},
        {"only at low detail", {{"lowDetailOnly", true}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json s = basicStage(json::array({checkpointAt(0)}));
        s["ambientColor"] = {0.2, 0.3, 0.4};
        // A null row leaves the key out altogether, so that it tests a stage without the object.
        if (!c.ambient.is_null()) s["ambient"] = c.ambient;
        settings.lightsDetail = c.lightsDetail;
        ASSERT_TRUE(makeStage(s));
        draw();
        EXPECT_EQ(world.ambient, c.coloured ? (Vec3{0.2f, 0.3f, 0.4f}) : Vec3{});
    }
}

TEST_F(StageDraw, CameraClearColourFogAndTheCheckpointTrack) {
    json s = basicStage(json::array({checkpointAt(0), checkpointAt(10)}));
    // Replaces the fixture's whole fog object, which then has no end, so the 50 expected below is
    // what the stage falls back on.
    s["fog"] = {{"enabled", true}, {"start", 12}, {"color", {0.5, 0.6, 0.7}}};
    ASSERT_TRUE(makeStage(s));
    stage->setCamera({0, 3, -6}, {0, 1, 2});
    draw();
    EXPECT_EQ(world.clearColor, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_TRUE(world.clearColorBuffer);
    EXPECT_TRUE(world.fogEnabled);
    EXPECT_EQ(world.fogStart, 12);
    EXPECT_EQ(world.fogEnd, 50);
    EXPECT_EQ(world.fogColor, (Vec3{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(world.camera.eye, (Vec3{0, 3, -6}));
    EXPECT_EQ(world.camera.view, stage->viewMatrix());
    EXPECT_EQ(world.camera.projection, stage->projection());
    // Two entries although just checkpoint 0 has been entered: the track describes all the stage's
    // checkpoints, not the route so far.
    EXPECT_EQ(world.stageData.lengths.size(), 2u);
    EXPECT_EQ(world.stageData.links, stage->route.nextCheckpoints);
    EXPECT_EQ(world.stageData.views.size(), 2u);
}

TEST_F(StageDraw, LightsInTheFrameAndTheBakedOnes) {
    json light = {{"type", "point"},         {"diffuse", {1, 1, 1, 1}},  {"specular", {0, 0, 0, 0}},
                  {"ambient", {0, 0, 0, 0}}, {"attenuation", {1, 0, 0}}, {"range", 4}};
    json s = basicStage(json::array({checkpointAt(0)}));
    s["lights"] = json::array({light, light, light});
    // onAfterInit decides whether a light is on once the stage is loaded. Lights 0 and 2 are,
    // light 1 is not, and their ranges of 4 and 6 tell them apart in the frame.
    s["lights"][0]["onAfterInit"] = true;
    s["lights"][2]["onAfterInit"] = true;
    s["lights"][2]["range"] = 6;
    s["stageLights"] = {0, 1, 2};
    s["ambientColor"] = {0.1, 0.2, 0.3};
    s["bake"] = {{"rangeScale", 2}, {"lights", {1, 9, true, -1, 2.7}}};
    ASSERT_TRUE(makeStage(s));
    auto enemy = std::make_unique<FakeEnemy>(stage->world);
    enemy->ownLightOn = true;
    enemy->ownLight.range = 77;
    // The world's list holds plain pointers; the test keeps the ownership and has to empty the
    // list before the enemy is destroyed.
    stage->world.enemies.push_back(enemy.get());
    draw();
    ASSERT_EQ(world.runtimeLights.size(), 1u) << "the fighters' own lights are run-time lights";
    EXPECT_EQ(world.runtimeLights[0].range, 77);
    ASSERT_EQ(world.lights.size(), 2u);
    EXPECT_EQ(world.lights[0].range, 4);
    EXPECT_EQ(world.lights[1].range, 6);
    // Light 1 is off yet baked; true is 1 and 2.7 is 2; 9 and -1 are skipped.
    ASSERT_EQ(world.bakeLights.size(), 3u);
    // The range scale of 2 turns 4 into 8, and light 2's 6 into 12.
    EXPECT_EQ(world.bakeLights[0].range, 8);
    // The baked copy is on even though its stage light is off. Naming a light twice bakes it
    // twice, as the second 8 shows.
    EXPECT_TRUE(world.bakeLights[0].enabled);
    EXPECT_EQ(world.bakeLights[1].range, 8);
    EXPECT_EQ(world.bakeLights[2].range, 12);
    EXPECT_EQ(stage->lighting.lights[1].range, 4) << "the stage light itself is left";
    EXPECT_EQ(world.bakeAmbient, (Vec3{0.1f, 0.2f, 0.3f}));
    // Emptied before the stage is built anew and before the enemy goes out of scope, so no pointer
    // to it is left behind.
    stage->world.enemies.clear();

    // "bake" that is no object bakes nothing and leaves the baked ambient.
    s["bake"] = true;
    ASSERT_TRUE(makeStage(s));
    // A value no stage here sets, to show that it is not written. As draw() clears the world
    // first, it also shows that clearing leaves the baked ambient alone.
    world.bakeAmbient = {9, 9, 9};
    draw();
    EXPECT_TRUE(world.bakeLights.empty());
    EXPECT_EQ(world.bakeAmbient, (Vec3{9, 9, 9}));

    // A bake entry that is no number fails the load rather than every frame.
    s["bake"] = {{"lights", {"one"}}};
    LogCapture log;
    EXPECT_FALSE(makeStage(s));
    EXPECT_TRUE(log.contains(
        "t1.json at \"bake.lights[0]\": [json.exception.type_error.302] type must be number, but is string"))
        << log.all();
}

// Two degrees of strictness: a colour that cannot be read, or is missing, is logged and drawn
// black, while a wrong kind for "ambient" or "fog.enabled" fails the load and names the key.
TEST_F(StageDraw, DrawingKeysOfTheWrongKindAreToldAtLoad) {
    json s = basicStage(json::array({checkpointAt(0)}));
    s["ambientColor"] = "grey";
    // Without the fog object its colour is missing too, which gives the same kind of line as a
    // wrong one, and the fog stays off.
    s.erase("fog");
    LogCapture log;
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(log.contains("\"ambientColor\" is not three numbers: its ambient light is black")) << log.all();
    EXPECT_TRUE(log.contains("\"fog.color\" is not three numbers: its fog is black"));
    // At detail 0 the ambient colour would be used, so the black below comes from the unreadable
    // value and not from the detail rule.
    settings.lightsDetail = 0;
    draw();
    EXPECT_EQ(world.ambient, Vec3{});
    EXPECT_FALSE(world.fogEnabled);

    s = basicStage(json::array({checkpointAt(0)}));
    s["fog"]["enabled"] = "yes";
    EXPECT_FALSE(makeStage(s));
    EXPECT_TRUE(log.contains("t1.json at \"fog.enabled\"")) << log.all();
    // Built afresh, so that the wrong "ambient" is the one thing left that can fail this load.
    s = basicStage(json::array({checkpointAt(0)}));
    s["ambient"] = 3;
    EXPECT_FALSE(makeStage(s));
    EXPECT_TRUE(log.contains("t1.json at \"ambient\"")) << log.all();
}

// Runs all four pairs of look and in2001. The classic look draws the dome when in2001 asks for it,
// the modern one in either case. Fading bodies are drawn in the modern look alone.
TEST_F(StageDraw, TheSkyInTheClassicLookOnlyWhenAskedAndCorpsesOnlyInTheOther) {
    json s = basicStage(json::array({checkpointAt(0)}));
    for (const bool in2001 : {true, false})
        for (const char* pipeline : {"classic", "modern"}) {
            SCOPED_TRACE(std::string(pipeline) + (in2001 ? " in2001" : ""));
            s["skydome"] = {{"in2001", in2001}};
            settings.renderPipeline = pipeline;
            ASSERT_TRUE(makeStage(s));
            auto body = std::make_unique<CountingEnemy>(stage->world);
            // Taken before the move: the roster owns the body from then on, and this pointer is
            // good until the next stage replaces it.
            CountingEnemy* corpse = body.get();
            stage->roster.fadingBodies.push_back({std::move(body), -1});
            draw();
            const bool classic = std::string(pipeline) == "classic";
            const size_t domes = size_t(
                std::count_if(world.dynamicMeshes.begin(), world.dynamicMeshes.end(),
                              [](const render::DynamicMesh& d) { return d.kind == render::EffectKind::SkyDome; }));
            EXPECT_EQ(domes, in2001 || !classic ? 1u : 0u);
            EXPECT_EQ(corpse->draws, classic ? 0 : 1);
        }
}

TEST_F(StageDraw, TheEndPhaseFadesToBlack) {
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0)}))));
    stage->phase = StagePhase::Game; // the start has its own fade in
    draw();
    EXPECT_TRUE(world.quads.empty());
    stage->phase = StagePhase::End;
    stage->phases.endTimer = 45; // of "timing.endStage" 90
    draw();
    ASSERT_EQ(world.quads.size(), 1u);
    const Quad2D& q = world.quads[0];
    EXPECT_EQ(q.kind, QuadKind::EndFade);
    // 45 of 90 is half way. Half of 255 is cut to 127, so the alpha is 7F over black.
    EXPECT_EQ(q.colour[0], 0x7F000000u);
    EXPECT_EQ(q.blend, gl::BlendMode::Alpha);
    EXPECT_EQ(q.pos[0].x, -1000);
    EXPECT_EQ(q.pos[2].y, 1480);
    // Past the end of the fade the alpha stays at FF and does not run over into the colour bytes
    // or wrap round.
    stage->phases.endTimer = 200;
    draw();
    // Read from the list again, because q referred to the quad of the frame before.
    EXPECT_EQ(world.quads[0].colour[0], 0xFF000000u);
}

// Element 0 over element 5 is height over width. The 800 by 400 window gives 0.5 with widescreen
// on; with it off the ratio stays at 3/4, whatever the window's shape. The stage is not rebuilt in
// between, so the setting is read at the call.
TEST_F(StageDraw, TheProjectionKeeps43WithoutWidescreen) {
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0)}))));
    Window window;
    window.drawableWidth = 800;
    window.drawableHeight = 400;
    ctx.window = &window;
    for (const bool wide : {true, false}) {
        settings.widescreen = wide;
        const Mat4 p = stage->projection();
        EXPECT_NEAR(p[0] / p[5], wide ? 0.5f : 0.75f, 1e-6f) << wide;
    }
    // The window lives on this test's stack, so the context must not keep its address after the
    // test.
    ctx.window = nullptr;
}

TEST(StageDrawing, SharedOperations) {
    // A quarter turn about z as the table lays it out, and a zero axis.
    const Mat4 r = axisAngleMatrix({0, 0, 2}, float(M_PI / 2));
    // The axis has length 2. Element 10 would come out as 4 if it were not brought to length 1
    // first.
    EXPECT_NEAR(r[0], 0, 1e-6f);
    EXPECT_NEAR(r[1], -1, 1e-6f);
    EXPECT_NEAR(r[4], 1, 1e-6f);
    EXPECT_NEAR(r[10], 1, 1e-6f);
    // A zero axis cannot be brought to length 1. The terms with the axis drop out and the cosine
    // stays on the diagonal, about 0.54 here: finite numbers, but not the identity.
    const Mat4 z = axisAngleMatrix({0, 0, 0}, 1);
    EXPECT_NEAR(z[0], std::cos(1.0f), 1e-6f);
    EXPECT_NEAR(z[5], std::cos(1.0f), 1e-6f);
    EXPECT_EQ(z[1], 0);
    EXPECT_EQ(z[15], 1);

    TempDir dir;
    writeScene(dir / "m.glb", {{"box", {1, 2, 3}, true, true, false, {0.5f, 0.5f, 0.5f, 1}}, {"empty", {}, false}});
    scene::Model model;
    scene::ModelBuffers buffers;
    ASSERT_TRUE(model.readGltf(dir / "m.glb", buffers));
    scene::Pose pose = model.restPose();
    model.computeMatrices(pose, Mat4{});

    // The opacity goes into the top byte of the texture factor, again cut to 7F, while the diffuse
    // colour stays as the model has it.
    const MeshMaterial faded = nodeMaterial(model, 0, 0.5f);
    EXPECT_EQ(faded.diffuse[0], 0.5f);
    EXPECT_EQ(faded.copiedFrom, model.materials[0].get());
    EXPECT_EQ(faded.textureFactor, 0x7FFFFFFFu);
    EXPECT_EQ(faded.alphaSource, AlphaSource::TextureFactor);
    EXPECT_FALSE(faded.depthWrite);
    // Node 1 has no mesh, so there is nothing to copy and the result is a plain white material
    // without a source.
    const MeshMaterial none = nodeMaterial(model, 1, 3);
    EXPECT_EQ(none.copiedFrom, nullptr);
    EXPECT_EQ(none.diffuse, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(none.textureFactor, 0xFFFFFFFFu) << "the opacity is held to 1";

    const Mat4 parent = translation({0, 10, 0});
    // An index of -1 or past the two nodes gives the parent unchanged, so a failed node lookup can
    // be passed straight in.
    EXPECT_EQ(nodeWorldMatrix(pose, -1, parent), parent);
    EXPECT_EQ(nodeWorldMatrix(pose, 5, parent), parent);
    // The node's own height of 2 is added to the parent's 10.
    EXPECT_NEAR(nodeWorldMatrix(pose, 0, parent)[13], 12, 1e-5f);

    render::RenderWorld world;
    // The return value is the number of instances added. A node without a mesh and an index
    // outside the model both add none.
    EXPECT_EQ(submitNodeFaded(world, model, 1, Mat4{}, nullptr, false, 1), 0u) << "no mesh";
    EXPECT_EQ(submitNodeFaded(world, model, 7, Mat4{}, nullptr, false, 1), 0u);
    // The matrix passed in is taken as the final one, so a caller who wants the node's own place
    // has to work it out with nodeWorldMatrix first. The material is kept by address and must live
    // as long as the frame.
    EXPECT_EQ(submitNodeFaded(world, model, 0, parent, &faded, true, 0.25f), 1u);
    const render::MeshInstance& mi = world.instances.at(0);
    EXPECT_EQ(mi.material, &faded);
    EXPECT_EQ(mi.world, parent) << "the node's own matrix is not applied";
    EXPECT_EQ(mi.opacity, 0.25f);
    EXPECT_EQ(mi.pass, render::DrawPass::Transparent);
    EXPECT_EQ(mi.bones, nullptr);
    // A part whose material index names none is skipped without a material given.
    model.meshes[0].parts[0].material = 5;
    EXPECT_EQ(submitNode(world, model, 0, Mat4{}, nullptr, false), 0u);
}

} // namespace

namespace {

// The seven are position x, y and z, a brightness used for red, green and blue alike, the range,
// and the two times from and to. A null text, six numbers or a word among them is refused, and the
// light is written only after all seven have been read.
TEST(StageDrawing, TheDebugLightNeedsAllSevenNumbers) {
    render::SceneLight l;
    float from = -1, to = -1;
    EXPECT_FALSE(parseDebugLight(nullptr, l, from, to));
    EXPECT_FALSE(parseDebugLight("1,2,3,0.5,8,0", l, from, to));
    EXPECT_FALSE(parseDebugLight("1,2,3,x,8,0,5", l, from, to));
    EXPECT_EQ(l.type, render::LightType::Directional) << "left as it was";
    ASSERT_TRUE(parseDebugLight("1,2,3,0.5,8,2,4.5", l, from, to));
    EXPECT_EQ(l.type, render::LightType::Point);
    EXPECT_EQ(l.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(l.diffuse, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(l.specular, l.diffuse);
    EXPECT_EQ(l.ambient, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(l.range, 8);
    EXPECT_EQ(l.attenuation0, 1);
    EXPECT_EQ(l.falloff, 1);
    EXPECT_TRUE(l.enabled);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 4.5f);
}

} // namespace

TEST_F(StageDraw, TheWorldsRainIsOffWhileTheStagesRainStandsStill) {
    json s = basicStage(json::array({checkpointAt(0)}));
    s["rain"] = {{"subdiv", 6}};
    // A short start phase, so that 100 steps are enough to reach the game.
    s["timing"] = {{"startStage", 2.5}};
    settings.atmosphereDetail = 3;
    ASSERT_TRUE(makeStage(s));
    // Counts in the frame drawn last, so each call has to follow its own draw().
    auto rainMeshes = [&] {
        return std::count_if(world.dynamicMeshes.begin(), world.dynamicMeshes.end(),
                             [](const render::DynamicMesh& d) { return d.kind == render::EffectKind::Rain; });
    };
    draw();
    EXPECT_EQ(rainMeshes(), 2) << "the streaks and the splashes";
    EXPECT_FALSE(world.rainOff) << "not stepped yet: it falls as far as anyone knows";
    runUntil([&] { return stage->phase == StagePhase::Game; }, 100);
    ASSERT_EQ(stage->phase, StagePhase::Game);
    stage->update(0.0125f, 1);
    draw();
    EXPECT_FALSE(world.rainOff) << "the game steps its rain";
    // The exit menu: the game stands, and its rain with it; the stage still draws it.
    stage->phase = StagePhase::ExitMenu;
    stage->update(0.0125f, 1);
    draw();
    // The standing rain is still submitted; the flag is what tells a still picture of rain from
    // falling rain.
    EXPECT_EQ(rainMeshes(), 2);
    EXPECT_TRUE(world.rainOff);
    draw();
    EXPECT_TRUE(world.rainOff) << "a frame without a step keeps what the last step said";
    stage->phase = StagePhase::Game;
    stage->update(0.0125f, 1);
    draw();
    EXPECT_FALSE(world.rainOff) << "the game goes on";
    world.rainOff = true;
    world.clear();
    EXPECT_FALSE(world.rainOff) << "a flag of the frame";
    // A stage without rain says nothing of it.
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0)}))));
    // The same standing phase as before, so here it is the missing rain that keeps the flag down.
    stage->phase = StagePhase::ExitMenu;
    stage->update(0.0125f, 1);
    draw();
    EXPECT_EQ(rainMeshes(), 0);
    EXPECT_FALSE(world.rainOff);
}

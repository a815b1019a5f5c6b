// The scene set-up of a stage: its two scene models, the roles of the stage model's nodes,
// the animated, see-through, light-ray and puddle meshes, the still overlay, the smoke
// columns and the light sprites; and the mesh animations' steps and cues.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "scene/animation.h"
#include "scene_models.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// One stage document that has to be refused: the keys of patch overwrite those of a good document,
// and key is the path that the error in the log must name.
struct SceneBadCase {
    const char* what;
    json patch; // top-level keys set in the stage document
    const char* key;
};

class StageScene : public StageTest {
protected:
    // The stage model: scenery, and the nodes that the stage file gives roles.
    void writeStage(const std::vector<SceneTrack>& tracks = {}) {
        // The two flags after a position say whether the node has a mesh and whether that mesh has
        // UVs. "bare" is therefore a node without geometry, which sets it apart from a name that
        // is not in the model at all.
        writeScene(assets / "models/stages/t1.glb",
                   {{"floor", {}},
                    {"hidden", {1, 0, 0}},
                    {"fan", {-5, 2, 8}},
                    {"door", {0, 0, 20}},
                    {"glass", {3, 0, 12}, true, true, true},
                    {"ray", {5, 2, 8}},
                    {"both", {0, 1, 1}},
                    {"plain", {2, 0, 2}},
                    {"bare", {0, 0, 0}, false}},
                   tracks);
    }
    // The .x scene: the moving nodes, their motion, and puddles.
    void writeXScene() {
        // The fan goes out one unit and is back where it began after two seconds, so only a look
        // at mid-loop shows that it moves. "dry" is a mesh without UVs and "nomesh" a node without
        // a mesh, the two ways a puddle can be unusable.
        writeScene(
            assets / "models/x/t1.glb",
            {{"fan", {-5, 2, 8}},
             {"door", {0, 0, 20}},
             {"pool", {-2, 0.01f, 6}},
             {"dry", {2, 0.01f, 6}, true, false},
             {"nomesh", {0, 0, 0}, false}},
            {{"fan", {0, 1, 2}, {{-5, 2, 8}, {-4, 2, 8}, {-5, 2, 8}}}, {"door", {0, 1}, {{0, 0, 20}, {0, 3, 20}}}});
    }
    // The document names "t1.x" while the file on disk is models/x/t1.glb: the loader maps one to
    // the other. A test that wants the scene to be found has to call writeXScene() before
    // makeStage().
    json stageWithX() {
        json s = basicStage(json::array({checkpointAt(0), checkpointAt(10)}));
        s["meshes"] = {{"x", "t1.x"}};
        return s;
    }
    // Reads a node's role from nodeToProp, which is indexed by the stage model's node numbers and
    // not by those of the .x scene. The roles checked below are -1 plain scenery, -2 hidden, -3
    // animated, -4 light ray and -5 see-through. at() throws for an index outside the table
    // instead of reading past its end.
    int role(const char* node) const {
        return int(stage->scenery.nodeToProp.at(size_t(stage->scenery.stageModel->findNode(node))));
    }
};

// Loads one stage in which the nodes are claimed by different keys, some by two keys and some
// names by no node, then checks the role each node ends with and the data built for each kind of
// mesh.
TEST_F(StageScene, EveryNodeTakesItsRole) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    // "both" is also listed under "seeThrough", so its final role shows which of the two set-up
    // steps runs last. "nosuch" is in no model and must not stop the load.
    s["hideMeshes"] = {"hidden", "both", "nosuch"};
    s["externMeshes"] = json::array({{{"mesh", "fan"}}, {{"mesh", "nosuch"}}});
    s["meshAnims"] = json::array({{{"id", "open"}, {"mesh", "door"}, {"frames", 30}}});
    // A key that starts with "//" is a note and is passed over without a warning, even though its
    // value is text and not an object. An empty object is a valid entry that leaves the mesh
    // switched off.
    s["seeThrough"] = {{"// a note", "skipped"},
                       {"glass", {{"on", true}, {"material", {{"diffuse", {0.5, 0.4, 0.3, 0.25}}, {"power", 7}}}}},
                       {"both", json::object()},
                       {"missing", json::object()},
                       {"bare", json::object()}};
    s["lightRays"] = json::array({{{"mesh", "ray"}}, {{"mesh", "nosuch"}}});
    LogCapture log;
    ASSERT_TRUE(makeStage(s)) << log.all();
    EXPECT_EQ(role("floor"), -1);
    EXPECT_EQ(role("plain"), -1);
    EXPECT_EQ(role("hidden"), -2);
    EXPECT_EQ(role("fan"), -3);
    EXPECT_EQ(role("door"), -3);
    EXPECT_EQ(role("ray"), -4);
    EXPECT_EQ(role("glass"), -5);
    EXPECT_EQ(role("both"), -5) << "see-through is set up after hiding";
    EXPECT_TRUE(log.contains("[WARN ] stage t1: see-through mesh missing not found")) << log.all();
    EXPECT_TRUE(log.contains("[WARN ] stage t1: see-through mesh bare not found")) << "a node without a mesh";
    EXPECT_FALSE(log.contains("see-through mesh // a note"));
    EXPECT_FALSE(log.contains("no .x scene"));

    // See-through entries in key order; the settings' colours replace the copy's.
    ASSERT_EQ(stage->scenery.seeThroughMeshes.size(), 2u);
    EXPECT_EQ(stage->scenery.seeThroughMeshes[0].name, "both");
    // JSON objects keep their keys sorted, so "both" comes before "glass" although the document
    // lists them the other way round. The notes and the two names that were not found take no
    // place in the list.
    const SeeThroughMesh& glass = stage->scenery.seeThroughMeshes[1];
    EXPECT_TRUE(glass.on);
    EXPECT_EQ(glass.material.kind, "NERS_1LT");
    EXPECT_EQ(glass.material.diffuse, (std::array<float, 4>{0.5f, 0.4f, 0.3f, 0.25f}));
    EXPECT_EQ(glass.material.ambient, (std::array<float, 4>{1, 1, 1, 1})) << "kept from the model's material";
    EXPECT_EQ(glass.material.power, 7);
    // Each entry holds two materials: the plain one, and a blended one that does not write depth.
    // The diffuse colour set in the document reaches both, so its alpha of 0.25 is also found in
    // the blended one.
    EXPECT_EQ(glass.seeThroughMaterial.kind, "NERS_1LTAld");
    EXPECT_EQ(glass.seeThroughMaterial.blend, gl::BlendMode::Alpha);
    EXPECT_FALSE(glass.seeThroughMaterial.depthWrite);
    EXPECT_EQ(glass.seeThroughMaterial.diffuse[3], 0.25f);
    EXPECT_FALSE(stage->scenery.seeThroughMeshes[0].on);

    EXPECT_EQ(stage->scenery.lightRayNodes, (std::vector<int32_t>{stage->scenery.stageModel->findNode("ray")}));
    EXPECT_EQ(stage->scenery.lightRayMaterial.kind, "NERS_LightRay");
    EXPECT_EQ(stage->scenery.lightRayMaterial.blend, gl::BlendMode::Add);

    // The fan loops over its motion's two seconds and moves a metre by mid-loop.
    ASSERT_EQ(stage->scenery.externMeshes.size(), 1u);
    const ExternMesh& fan = stage->scenery.externMeshes[0];
    // No "frames" is given, so the length comes from the motion: 2 seconds at 30 frames a second
    // make 60 frames. Mid-loop is at 1 second, where x is -4 instead of -5, hence the 1.00 in the
    // log line.
    EXPECT_EQ(fan.frames, 60);
    EXPECT_FALSE(fan.still);
    // The motion's node number belongs to the .x scene. The same name can have another number in
    // the stage model, so the two must not be mixed.
    EXPECT_EQ(fan.motion.motionNode, stage->scenery.xScene->findNode("fan"));
    EXPECT_NEAR(fan.restMatrix[12], -5, 1e-5f);
    EXPECT_TRUE(log.contains("stage t1: extern mesh fan loops 60 frames, moves 1.00 by mid-loop")) << log.all();
    ASSERT_EQ(stage->scenery.meshAnims.size(), 1u);
    // Frame -1 marks an animation that has not been started; 0 would already be its first frame.
    EXPECT_EQ(stage->scenery.meshAnims[0].frame, -1);
    EXPECT_EQ(stage->scenery.meshAnims[0].frames, 30);
    EXPECT_EQ(stage->scenery.motionModel, stage->scenery.xScene.get());
}

// Goes through the ways a stage can end up without its .x scene. In each the load succeeds,
// puddles are dropped, and animated meshes fall back to the motion in the stage model.
TEST_F(StageScene, AMissingOrBrokenXSceneLeavesTheStageWithoutIt) {
    struct Case {
        const char* what;
        const char* file; // written as models/x/t1.glb; null: none
        json x;
        bool warned;
    };
    // A missing "x" key and an explicit null differ. Without the key the name is made from the
    // stage id, giving "t1.x", and the missing file is warned about; null says that there is no
    // such scene, so nothing is logged. The x value of the third row is not used.
    const Case cases[] = {
        {"no file", nullptr, "t1.x", true},
        {"not a model", "glTF but not really", "t1.x", true},
        {"no key: the stage id's", nullptr, nullptr, true},
        {"null", nullptr, json(), false},
    };
    // Here the stage model itself carries a two-second track for the fan, which gives the same 60
    // frames as the .x scene would.
    writeStage({{"fan", {0, 2}, {{-5, 2, 8}, {-3, 2, 8}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before may have written. Removing a file that does not exist is no
        // error, so the first pass needs no check.
        std::filesystem::remove(assets / "models/x/t1.glb");
        if (c.file) assets.write("models/x/t1.glb", c.file);
        json s = basicStage(json::array({checkpointAt(0)}));
        // rfind with position 0 can match only at the start, so this asks whether the case's name
        // begins with "no key".
        if (std::string(c.what).rfind("no key", 0) == 0) s["meshes"] = json::object();
        else s["meshes"] = {{"x", c.x}};
        s["externMeshes"] = json::array({{{"mesh", "fan"}}});
        s["puddles"] = {{"meshes", {"pool"}}};
        LogCapture log;
        ASSERT_TRUE(makeStage(s)) << log.all();
        EXPECT_EQ(log.contains("[WARN ] stage t1: no .x scene (t1.x)"), c.warned) << log.all();
        EXPECT_EQ(stage->scenery.xScene, nullptr);
        // "pool" would be a node of the .x scene; with no such scene the list stays empty and the
        // load goes on.
        EXPECT_TRUE(stage->scenery.puddleNodes.empty());
        // The stage model's own motion drives the fan instead.
        EXPECT_EQ(stage->scenery.motionModel, stage->scenery.stageModel.get());
        EXPECT_TRUE(log.contains("stage t1: prop motions from the .mme MotionSet (1 channels)")) << log.all();
        ASSERT_EQ(stage->scenery.externMeshes.size(), 1u);
        EXPECT_EQ(stage->scenery.externMeshes[0].frames, 60);
    }
}

// Neither model has a track here, so there is nothing to drive the meshes with. The entries are
// dropped rather than kept without motion, and their nodes keep role -1 and do not vanish from the
// scenery.
TEST_F(StageScene, WithoutAnyMotionAnimatedMeshesStayScenery) {
    writeStage();
    json s = basicStage(json::array({checkpointAt(0)}));
    s["externMeshes"] = json::array({{{"mesh", "fan"}}});
    s["meshAnims"] = json::array({{{"mesh", "door"}}});
    ASSERT_TRUE(makeStage(s));
    EXPECT_EQ(stage->scenery.motionModel, nullptr);
    EXPECT_TRUE(stage->scenery.externMeshes.empty());
    EXPECT_TRUE(stage->scenery.meshAnims.empty());
    EXPECT_EQ(role("fan"), -1);
    EXPECT_EQ(role("door"), -1);
}

// Four names cover the outcomes: "pool" is usable, "dry" and "nomesh" are dropped with the same
// warning, and "nosuch" is dropped without one.
TEST_F(StageScene, PuddlesComeFromTexturedMeshesOfTheXScene) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    s["puddles"] = {{"meshes", {"pool", "dry", "nomesh", "nosuch"}}};
    LogCapture log;
    ASSERT_TRUE(makeStage(s)) << log.all();
    // The numbers in puddleNodes are nodes of the .x scene, not of the stage model.
    EXPECT_EQ(stage->scenery.puddleNodes, (std::vector<int32_t>{stage->scenery.xScene->findNode("pool")}));
    EXPECT_TRUE(log.contains("[WARN ] stage t1: puddle dry has no UVs in the glb, not drawn")) << log.all();
    EXPECT_TRUE(log.contains("[WARN ] stage t1: puddle nomesh has no UVs in the glb, not drawn"));
    EXPECT_FALSE(log.contains("puddle nosuch"));
    // Puddles share one material. It blends and yet writes depth and tests alpha, unlike the
    // see-through material, which does not write depth.
    const MeshMaterial& m = stage->scenery.puddleMaterial;
    EXPECT_EQ(m.kind, "NERS_1LTAlp");
    EXPECT_TRUE(m.alphaTest);
    EXPECT_TRUE(m.depthWrite);
    EXPECT_EQ(m.blend, gl::BlendMode::Alpha);
    EXPECT_EQ(m.power, 15);
    EXPECT_EQ(m.specular, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(m.lighting);

    // Below the puddles' atmosphere detail there are none.
    settings.atmosphereDetail = 0;
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(stage->scenery.puddleNodes.empty());
    // A detail of 2 would do for many settings but is below the 3 that the document now asks for,
    // so "minAtmosphereDetail" replaces the built-in limit.
    settings.atmosphereDetail = 2;
    s["puddles"]["minAtmosphereDetail"] = 3;
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(stage->scenery.puddleNodes.empty());
}

// An extern mesh can be stopped by its own flag or by the overlay file that lists mesh names. The
// stage is loaded again after each change, since both are read during the load.
TEST_F(StageScene, TheStillOverlayOfTheRemastersAssetsStopsExternMeshes) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    s["externMeshes"] = json::array({{{"mesh", "fan"}, {"stillWithOverlay", true}, {"frames", 45}}});
    s["meshAnims"] = json::array({{{"mesh", "door"}}});

    // Without the remaster's assets neither the flag nor the overlay counts.
    ASSERT_TRUE(makeStage(s));
    EXPECT_FALSE(stage->scenery.externMeshes.at(0).still);
    EXPECT_EQ(stage->scenery.externMeshes[0].frames, 45) << "\"frames\" replaces the motion's length";

    // Setting the override root is what makes the remaster's assets present. The document is the
    // same as in the load before, so the changed result comes from this alone.
    TempDir remaster;
    locator.overrideRoot = remaster.path();
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(stage->scenery.externMeshes.at(0).still);

    // With the flag gone, only the overlay file can still stop the fan. The file also names
    // "door", which is a mesh animation and so is not touched by it.
    s["externMeshes"][0].erase("stillWithOverlay");
    const auto file = remaster.write("gamedata/stages/t1.still.json", R"({"meshes": ["fan", "door"]})");
    LogCapture log;
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(stage->scenery.externMeshes.at(0).still);
    EXPECT_TRUE(log.contains("stage t1: extern mesh fan still (its animation off: " + file.string() + ")"))
        << log.all();
    EXPECT_FALSE(log.contains("extern mesh door")) << "not an extern mesh: nothing changes";

    // One text is cut off and the other parses but holds a number where a name belongs. Both are
    // logged as errors without failing the load, and the fan then runs as if there were no
    // overlay.
    for (const char* bad : {"{\"meshes\": [", "{\"meshes\": [3]}"}) {
        remaster.write("gamedata/stages/t1.still.json", bad);
        LogCapture badLog;
        ASSERT_TRUE(makeStage(s)) << bad;
        EXPECT_FALSE(stage->scenery.externMeshes.at(0).still);
        EXPECT_TRUE(badLog.contains("[ERROR] stage t1: still overlay " + file.string() + ": ")) << badLog.all();
    }
}

// Checks how the smoke columns and light sprites are built from the document, then steps the smoke
// clock through one wrap.
TEST_F(StageScene, SmokeColumnsAndLightSprites) {
    json frame = {{"texture", "p.bmp"},
                  {"vertices", json::array({{{"pos", {-1, 1, 0}}, {"uv", {0, 0}}},
                                            {{"pos", {-1, -1, 0}}, {"uv", {0, 1}}},
                                            {{"pos", {1, -1, 0}}, {"uv", {1, 1}}},
                                            {{"pos", {1, 1, 0}}, {"uv", {1, 0}}}})}};
    json s = basicStage(json::array({checkpointAt(0)}));
    s["gfx"] = {{"stage.Gfx1Frame", {frame, frame}}, {"positions", {{"Gfx1Position", {{1, 0, 2}, {3, 0, 4}}}}}};
    // Three columns are asked for but only two positions are given, and the smaller number wins.
    s["smokes"] = {{"count", 3}};
    json sprite = {{"position", {2, 3, 4}}, {"vertices", frame["vertices"]}};
    // A corner's colour may stand under "color" or "diffuse", and the hexadecimal text may have
    // the 0x prefix or not. Corners 2 and 3 have neither key; the check on corner 2 shows that the
    // default is opaque white.
    sprite["vertices"][0]["color"] = "0x80FF0000";
    sprite["vertices"][1]["diffuse"] = "FF00FF00";
    s["lightSprites"] = json::array({sprite});
    ASSERT_TRUE(makeStage(s));
    ASSERT_EQ(stage->scenery.smokeTracks.size(), 2u) << "as many columns as places";
    // The second column starts 0.1 s in, so columns with the same frames do not move in step.
    EXPECT_EQ(stage->scenery.smokeTimes, (std::vector<float>{0, 0.1f}));
    EXPECT_EQ(stage->scenery.smokePositions[1], (Vec3{3, 0, 4}));
    EXPECT_EQ(stage->scenery.smokeTracks[0]->kind, render::EffectKind::SmokeColumn);
    EXPECT_EQ(stage->scenery.smokeTracks[0]->frames.size(), 2u);
    // The second frame starts at 0.4 s. With two frames of that length the loop lasts 0.8 s.
    EXPECT_NEAR(stage->scenery.smokeTracks[0]->times[1], 0.4f, 1e-6f);

    ASSERT_EQ(stage->scenery.lightSprites.size(), 1u);
    const render::GfxTrack& t = *stage->scenery.lightSprites[0];
    EXPECT_EQ(t.kind, render::EffectKind::LightSprite);
    ASSERT_EQ(t.instances.size(), 1u);
    EXPECT_EQ(t.instances[0].position, (Vec3{2, 3, 4}));
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0].corners[0].colour, 0x80FF0000u);
    EXPECT_EQ(t.frames[0].corners[1].colour, 0xFF00FF00u);
    EXPECT_EQ(t.frames[0].corners[2].colour, 0xFFFFFFFFu);
    EXPECT_EQ(t.frames[0].corners[3].position, (Vec3{1, 1, 0}));

    // The smoke column loops its 0.8 s at its place.
    stage->world.step = 0.3f;
    stage->updateSmokeTracks();
    stage->updateSmokeTracks();
    EXPECT_NEAR(stage->scenery.smokeTimes[1], 0.7f, 1e-6f);
    stage->updateSmokeTracks();
    EXPECT_EQ(stage->scenery.smokeTimes[1], 0.0f);
    EXPECT_EQ(stage->scenery.smokeTracks[1]->instances.at(0).position, (Vec3{3, 0, 4}));
}

// Each case spoils one entry of a stage that otherwise loads. The load must fail, and the log must
// give the full path to the value, with its list index where there is one.
TEST_F(StageScene, MalformedSceneEntriesFailTheLoadNamingTheKey) {
    writeStage();
    writeXScene();
    // A complete set of four corners, so that the sprite without a position has nothing else wrong
    // with it.
    json quad = json::array({{{"pos", {0, 0, 0}}, {"uv", {0, 0}}},
                             {{"pos", {0, 0, 0}}, {"uv", {0, 0}}},
                             {{"pos", {0, 0, 0}}, {"uv", {0, 0}}},
                             {{"pos", {0, 0, 0}}, {"uv", {0, 0}}}});
    // Builds a "lightSprites" list of one entry. The position is left out only when that is the
    // fault under test, so that each case reports its own key.
    auto sprite = [](json vertices, bool placed) {
        json e = {{"vertices", std::move(vertices)}};
        if (placed) e["position"] = {0, 0, 0};
        return json::array({e});
    };
    json noUv = json::array({json{{"pos", {0, 0, 0}}}});
    json badColour = json::array({json{{"pos", {0, 0, 0}}, {"uv", {0, 0}}, {"color", "red"}}});
    json cueObject = json::object({{"a", 1}});
    // The json::array and json{...} wrappers matter: nlohmann's JSON reads a braced list of pairs
    // that begin with text as an object, so a bare list could silently become the wrong type and
    // fail for another reason.
    const std::vector<SceneBadCase> cases = {
        {"a sprite without a place", {{"lightSprites", sprite(quad, false)}}, "lightSprites[0].position"},
        {"a sprite corner without uv", {{"lightSprites", sprite(noUv, true)}}, "lightSprites[0].vertices[0].uv"},
        {"a sprite colour that is no number",
         {{"lightSprites", sprite(badColour, true)}},
         "lightSprites[0].vertices[0].color"},
        {"a mesh animation without a mesh", {{"meshAnims", json::array({json{{"id", "a"}}})}}, "meshAnims[0].mesh"},
        {"cues that are no list",
         {{"meshAnims", json::array({json{{"mesh", "door"}, {"cues", cueObject}}})}},
         "meshAnims[0].cues"},
        {"a cue frame that is no number",
         {{"meshAnims", json::array({json{{"mesh", "door"}, {"cues", json::array({json{{"frame", "x"}}})}}})}},
         "meshAnims[0].cues[0].frame"},
        {"a light ray name that is no text", {{"lightRays", json::array({json{{"mesh", 4}}})}}, "lightRays[0].mesh"},
        {"a puddle name that is no text", {{"puddles", json{{"meshes", json::array({1})}}}}, "puddles.meshes[0]"},
        {"see-through that is a list", {{"seeThrough", json::array({1})}}, "seeThrough"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json s = stageWithX();
        // Replaces whole top-level keys and merges nothing, so an entry in the patch has to be
        // complete apart from its fault.
        for (auto it = c.patch.begin(); it != c.patch.end(); ++it) s[it.key()] = *it;
        LogCapture log;
        EXPECT_FALSE(makeStage(s));
        EXPECT_TRUE(log.contains(std::string("t1.json at \"") + c.key + "\"")) << log.all();
    }
}

// Follows one animation from waiting to its end. At 0.75 frames a step, its frame goes -1, 0,
// 0.75, 1.5, 2.25, 3 and then stays at 3.
TEST_F(StageScene, MeshAnimationsStartByActionPlayTheirCuesAndEnd) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    // The length of 3 frames is exactly four steps of 0.75, values that a float holds without
    // rounding. The second cue has no sound, yet it must still be marked as fired.
    s["meshAnims"] = json::array({{{"id", "open"},
                                   {"mesh", "door"},
                                   {"frames", 3},
                                   {"removeAtEnd", true},
                                   {"cues", json::array({{{"frame", 0}, {"sfx", "Metal"}}, {{"frame", 2}}})}},
                                  {{"id", "other"}, {"mesh", "fan"}, {"frames", 3}}});
    ASSERT_TRUE(makeStage(s));
    // The reference points into the stage's own list and is good only while that stage is not
    // loaded again.
    MeshAnim& a = stage->scenery.meshAnims.at(0);
    EXPECT_EQ(a.cueFired, (std::vector<bool>{false, false}));
    stage->world.step = 0.025f; // 0.75 frames a step
    stage->updateMeshAnims();
    EXPECT_EQ(a.frame, -1) << "not started";

    // The action finds its animation by "id", not by mesh name. It only sets the frame to 0; the
    // cue at frame 0 waits for the next update.
    stage->runAction(json::array({{{"op", "playMeshAnim"}, {"id", "open"}}}));
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(stage->scenery.meshAnims[1].frame, -1);
    stage->updateMeshAnims();
    EXPECT_FLOAT_EQ(a.frame, 0.75f);
    EXPECT_EQ(a.cueFired, (std::vector<bool>{true, false})) << "a cue at frame 0 plays on the first step";
    // These two steps go to 1.5 and 2.25. The second one passes frame 2 and fires the cue there,
    // while the animation still has 0.75 frames to go.
    stage->updateMeshAnims();
    stage->updateMeshAnims();
    EXPECT_EQ(a.cueFired, (std::vector<bool>{true, true}));
    EXPECT_FALSE(a.finished);
    stage->updateMeshAnims();
    EXPECT_FLOAT_EQ(a.frame, 3.0f);
    EXPECT_TRUE(a.finished);
    stage->updateMeshAnims();
    EXPECT_FLOAT_EQ(a.frame, 3.0f) << "an ended animation stays";
}

// With a length of 2 frames, the second step would reach 3.0. The loop then starts again at 0 and
// not at the remaining 1.0, so a loop's real length depends on the step.
TEST_F(StageScene, ExternMeshLoopsRestartAtFrameZero) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    s["externMeshes"] = json::array({{{"mesh", "fan"}, {"frames", 2}}});
    ASSERT_TRUE(makeStage(s));
    ExternMesh& m = stage->scenery.externMeshes.at(0);
    stage->world.step = 0.05f; // 1.5 frames
    stage->advanceMeshLoops();
    EXPECT_FLOAT_EQ(m.loopFrame, 1.5f);
    stage->advanceMeshLoops();
    EXPECT_EQ(m.loopFrame, 0.0f) << "the overshoot is dropped";
}

// Runs the mesh actions on nodes with different roles. Showing and hiding move a node between -1
// and -2 only; a node with the animated role keeps it.
TEST_F(StageScene, ActionsShowHideAndSwitchSceneMeshes) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    s["hideMeshes"] = {"hidden"};
    s["externMeshes"] = json::array({{{"mesh", "fan"}}});
    s["seeThrough"] = {{"glass", {{"on", true}}}};
    ASSERT_TRUE(makeStage(s));
    // Mesh names match whatever their case, as "HIDDEN" shows, and an unknown name is passed over
    // so that the actions after it still run.
    stage->runAction(json::array({{{"op", "showMesh"}, {"mesh", "HIDDEN"}},
                                  {{"op", "hideMesh"}, {"mesh", "plain"}},
                                  {{"op", "hideMesh"}, {"mesh", "fan"}},
                                  {{"op", "hideMesh"}, {"mesh", "nosuch"}},
                                  {{"op", "seeThrough"}, {"mesh", "glass"}, {"on", false}}}));
    EXPECT_EQ(role("hidden"), -1);
    EXPECT_EQ(role("plain"), -2);
    EXPECT_EQ(role("fan"), -3) << "a node another part drives is left alone";
    EXPECT_FALSE(stage->scenery.seeThroughMeshes.at(0).on);
}

// A scenery-only stage puts its meshes back as the load left them when its route changes.
TEST_F(StageScene, ARouteChangeRestoresMeshesAndSeeThroughFlags) {
    writeStage();
    writeXScene();
    json s = stageWithX();
    s["seeThrough"] = {{"glass", {{"on", true}}}};
    // The second checkpoint hides the floor on entry. This tells the order of work in setRoute()
    // apart: were the restore to come last, the floor would be back at -1.
    s["checkpoints"][1]["onEnter"] = json::array({{{"op", "hideMesh"}, {"mesh", "floor"}}});
    // The stage is built by hand here because sceneryOnly has to be set between its construction
    // and its load.
    stage = std::make_unique<Stage>(ctx, "t1");
    stage->sceneryOnly = true;
    addCharacters(s);
    ASSERT_TRUE(stage->load(readStageDef(s), "t1.json"));
    // Two changes made after the load, which the new route has to undo: one to a node's role and
    // one to a see-through flag.
    stage->runAction(json::array(
        {{{"op", "hideMesh"}, {"mesh", "plain"}}, {{"op", "seeThrough"}, {"mesh", "glass"}, {"on", false}}}));
    stage->setRoute({0, 1}, 0.5f);
    EXPECT_EQ(role("plain"), -1);
    EXPECT_EQ(role("floor"), -2) << "the route's own actions run after the restore";
    EXPECT_TRUE(stage->scenery.seeThroughMeshes.at(0).on);
}

// Checks the sampling of rotation keys on its own, then a node's motion under a parent, both
// without a stage.
TEST(SceneryMaths, RotationKeysAndMotionMatrices) {
    const Quat a = quatFromAxisAngle({0, 1, 0}, 0.5f);
    // A quaternion and its negative are the same rotation. Blending their components as they stand
    // would shrink to zero halfway, so the sampler has to flip one sign; the result then stays at
    // a for each time tried.
    const Quat negated{-a.w, -a.x, -a.y, -a.z};
    for (float t : {0.0f, 0.3f, 0.7f, 0.999f}) {
        const Quat q = scene::sampleRotationKeys({0, 1}, {a, negated}, t);
        EXPECT_NEAR(q.w, a.w, 1e-6f) << t;
        EXPECT_NEAR(q.y, a.y, 1e-6f) << t;
    }
    const Quat b = quatFromAxisAngle({0, 1, 0}, 1.5f);
    // Time 1 lies halfway between the keys at 0 and 2, so the angle is halfway between 0.5 and 1.5
    // radians, which is 1.0.
    const Quat mid = scene::sampleRotationKeys({0, 2, 4}, {a, b, a}, 1);
    const Quat expected = quatFromAxisAngle({0, 1, 0}, 1.0f);
    EXPECT_NEAR(mid.w, expected.w, 1e-5f);
    EXPECT_NEAR(mid.y, expected.y, 1e-5f);
    // Times before the first key or after the last give the end keys without extrapolating, and
    // empty lists give the default quaternion.
    EXPECT_EQ(scene::sampleRotationKeys({0, 2, 4}, {a, b, a}, -1), a);
    EXPECT_EQ(scene::sampleRotationKeys({0, 2, 4}, {a, b, a}, 9), a);
    EXPECT_EQ(scene::sampleRotationKeys({}, {}, 1), Quat{});

    // A moving child under a parent that is moved: the parent's world matrix applies.
    TempDir dir;
    // The last value, 0, makes "base" the parent of "arm". The track is in the parent's space: y
    // goes from 1 to 3 over two seconds.
    writeScene(dir / "m.glb", {{"base", {10, 0, 0}}, {"arm", {0, 1, 0}, true, true, false, {1, 1, 1, 1}, 0}},
               {{"arm", {0, 2}, {{0, 1, 0}, {0, 3, 0}}}});
    scene::Model model;
    scene::ModelBuffers buffers;
    ASSERT_TRUE(model.readGltf(dir / "m.glb", buffers));
    scene::Pose pose = model.restPose();
    // The parent's world matrix reaches propMotionMatrix() through this pose, so the matrices have
    // to be computed before it is called.
    model.computeMatrices(pose, Mat4{});
    const PropMotion arm = findPropMotion(model, "ARM");
    ASSERT_EQ(arm.channels.size(), 1u);
    // At 1 second the arm is at y 2 in its parent's space, and the parent adds 10 in x. Elements
    // 12 and 13 are the x and y of the translation.
    const Mat4 m = propMotionMatrix(arm, model, pose, 1);
    EXPECT_NEAR(m[12], 10, 1e-5f);
    EXPECT_NEAR(m[13], 2, 1e-5f);
    // An unknown node gives a motion that yields the default matrix, and a node without a track
    // gives one with no channels, so callers need not treat either as an error.
    EXPECT_EQ(propMotionMatrix(findPropMotion(model, "nosuch"), model, pose, 1), Mat4{});
    EXPECT_EQ(findPropMotion(model, "base").channels.size(), 0u);
}

// Gives one material to materialForName() under five kind names and compares what each name sets
// and what it leaves as it was.
TEST(SceneryMaths, MaterialKinds) {
    // The flags start out switched on, so that a kind which clears one can be told from a kind
    // which does not touch it: only NERS_1LTAlp clears sphereMap, and only NERS_LightRay clears
    // twoSided.
    MeshMaterial m;
    m.alphaSource = AlphaSource::TextureFactor;
    m.alphaTest = false;
    m.sphereMap = m.prelit = m.ownTexture = true;
    m.colorOp = ColorOp::Diffuse;
    m.twoSided = true;
    // Fog and ownTexture have no column because they equal lighting and sphereMap in these five
    // kinds. The two enums are held as plain numbers, so reordering their enumerators means
    // changing the rows too.
    struct Case {
        const char* kind;
        bool lighting, depthWrite;
        gl::BlendMode blend;
        uint8_t colorOp, alphaSource;
        bool alphaTest, sphereMap, twoSided;
    };
    const Case cases[] = {
        {"NERS_LightRay", false, false, gl::BlendMode::Add, 1, 2, false, true, false},
        {"NERS_1LTAlp", true, true, gl::BlendMode::Alpha, 0, 0, true, false, true},
        {"NERS_1LTAld", true, false, gl::BlendMode::Alpha, 0, 1, false, true, true},
        {"NERS_1LTAtx", true, false, gl::BlendMode::Alpha, 0, 0, false, true, true},
        {"NERS_1LT", true, true, gl::BlendMode::Opaque, 2, 2, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const MeshMaterial r = materialForName(m, c.kind);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.lighting, c.lighting);
        EXPECT_EQ(r.fog, c.lighting);
        EXPECT_EQ(r.depthWrite, c.depthWrite);
        EXPECT_EQ(r.blend, c.blend);
        EXPECT_EQ(int(r.colorOp), c.colorOp);
        EXPECT_EQ(int(r.alphaSource), c.alphaSource);
        EXPECT_EQ(r.alphaTest, c.alphaTest);
        EXPECT_EQ(r.sphereMap, c.sphereMap);
        EXPECT_EQ(r.ownTexture, c.sphereMap);
        EXPECT_EQ(r.twoSided, c.twoSided);
    }
}

} // namespace

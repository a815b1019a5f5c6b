/*
 * Checks how stage JSON becomes a StageDef: which values are taken, truncated, replaced by a
 * default or refused, and which key an error names. Most tests parse text in memory and read it
 * with readStageDef, or call the small query functions on raw JSON. The last two go through
 * loadStageDef with files in a temporary folder, where a failure is told by an empty result and a
 * log line instead of an exception. The key trail of a failed read is kept outside the definition,
 * so failingKey resets it before it reads.
 */
#include "gameplay/stage/stage_def.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using nlohmann::json;

namespace {

// json::parse throws on malformed text, so a slip in a test's document ends that test with an
// exception and does not pass for an empty stage.
std::shared_ptr<StageDef> read(const char* text) { return readStageDef(json::parse(text)); }

// The trail of the key a throwing read stopped at, or "(no error)".
std::string failingKey(const char* text) {
    // Parsed outside the try: malformed text in a test's table throws to the test and is not
    // mistaken for a key error of the reader.
    const json doc = json::parse(text);
    // The trail is not tied to one read, so it is cleared first; otherwise a key left by an
    // earlier case could be reported for this one.
    resetJsonKeyTrail();
    try {
        readStageDef(doc);
    } catch (const std::exception&) {
        // The exception's own text is dropped here, as the callers compare just the key.
        return takeFailedJsonKey();
    }
    // A read that wrongly succeeds returns this text, which equals no key, so the comparison fails
    // and says why.
    return "(no error)";
}

// Mixes full records with sparse and wrongly typed ones, so that defaults are checked beside real
// values. The first light, prop and checkpoint are nearly complete; the later ones leave keys out
// or give them the wrong kind. The test below finds records by their index, so a new record
// belongs at the end of its list.
constexpr const char* kStage = R"({
  "id": "t1", "enemies": ["billy", "cj100"],
  "stageLights": [2, 0.9, true],
  "camera": {"keys": [{"start": [0, 3, -6], "end": [0, 3, 4]}, {"start": [1, 2, 3]}]},
  "lights": [
    {"type": "point", "diffuse": [1, 0.5, 0.25, 1], "specular": [0.1, 0.2, 0.3, 0.4], "ambient": [0, 0, 0, 1],
     "position": [1, 2, 3], "direction": [0, -1, 0], "range": 12, "falloff": 1, "attenuation": [1, 0.5, 0.25],
     "theta": 0.3, "phi": 0.6, "onAfterInit": true},
    {"type": "Point", "diffuse": [0, 0, 0, 0], "specular": [0, 0, 0, 0], "ambient": [0, 0, 0, 0],
     "attenuation": [1, 0, 0]},
    {"type": "spot", "diffuse": [0, 0, 0, 0], "specular": [0, 0, 0, 0], "ambient": [0, 0, 0, 0],
     "attenuation": [1, 0, 0]}],
  "props": [
    {"id": 4, "mesh": "crate01", "anim": "hit", "pos": [2, 0, 4], "half": [0.4, 0.5], "height": 0.8, "tol": 0.1,
     "life": 20, "result": 1, "anims": [[0, 10], [10, 30]], "soundType": 2, "breakable": true, "specular": true,
     "upperPlane": false, "tops": [{"quad": [[0, 0], [1, 0], [1, 1], [0, 1]], "y": 0.8}], "nAnims": 2},
    {"pos": "here", "half": [1, 1], "tops": {"quad": []}, "result": "7"},
    {"half": [1, 1], "result": 2.9}],
  "checkpoints": [
    {"start": [0, 0, 0], "end": [0, 0, 10], "lengthSq": 100, "camDist": [5, 8],
     "view": {"minX": -5, "maxX": 5, "minZ": -4, "maxZ": 12, "minY": "1"},
     "cameraBounds": {"minX": -1, "maxZ": 2},
     "hplanes": [{"quad": [[-5, -5], [5, -5], [5, 15], [-5, 15]], "y": 0.5, "id": 3}, {"quad": [[0, 0], [1, 0], [1, 1], [0, 1]]}],
     "vplanes": [{"a": [-6, -6], "b": [-6, 26], "y": [0, 3], "tol": 0.3}, {"a": [6, -6], "b": [6, 26], "y": [0, 3]}],
     "props": [0, 2],
     "enemies": [{"type": 1, "pos": [1, 0, 7], "dir": 3.1416, "life": 40, "behaviour": 2, "stupidity": 3, "players": 2},
                 {"pos": [2, 0, 8]}],
     "explicitPlayers": true, "maxEvilsPerGood": 2,
     "onEnter": [{"op": "music"}], "onCleared": [{"op": "light"}],
     "exit": {"end": true, "allPlayers": {"axis": "z", "ge": 9}}, "wave": {"after": 5}},
    {"camDist": [4, 9], "cameraBounds": [1, 2, 3, 4]}]
})";

} // namespace

TEST(StageDef, ReadsEveryRecord) {
    auto def = read(kStage);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->id, "t1");
    EXPECT_EQ(def->enemyNames, (std::vector<std::string>{"billy", "cj100"}));
    // Light indices are cut to whole numbers, not rounded: 0.9 becomes 0, and true counts as 1.
    EXPECT_EQ(def->stageLights, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(def->cameraKeyStart[0], (Vec3{0, 3, -6}));
    EXPECT_EQ(def->cameraKeyEnd[0], (Vec3{0, 3, 4}));
    EXPECT_EQ(def->cameraKeyStart[1], (Vec3{1, 2, 3}));
    // The second key has no "end" and the third does not exist; both read as zero. The arrays
    // therefore do not tell how many keys the stage has, which the raw document, kept in
    // def->json, does.
    EXPECT_EQ(def->cameraKeyEnd[1], Vec3{});
    EXPECT_EQ(def->cameraKeyStart[2], Vec3{});
    EXPECT_EQ(def->json->at("camera").at("keys").size(), 2u);

    ASSERT_EQ(def->lights.size(), 3u);
    const StageLightDef& l = def->lights[0];
    EXPECT_EQ(l.type, render::LightType::Point);
    EXPECT_EQ(l.diffuse, (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(l.specular[3], 0.4f);
    EXPECT_EQ(l.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(l.range, 12);
    EXPECT_EQ(l.attenuation1, 0.5f);
    EXPECT_EQ(l.attenuation2, 0.25f);
    EXPECT_EQ(l.phi, 0.6f);
    EXPECT_TRUE(l.onAfterInit);
    EXPECT_EQ(def->lights[1].type, render::LightType::Directional); // "Point" is not "point": directional
    // A light without a range gets 1e30, in effect no limit.
    EXPECT_EQ(def->lights[1].range, 1e30f);
    EXPECT_FALSE(def->lights[1].onAfterInit);
    EXPECT_EQ(def->lights[2].type, render::LightType::Spot);

    ASSERT_EQ(def->props.size(), 3u);
    const PropDef& p = def->props[0];
    EXPECT_EQ(p.id, 4);
    EXPECT_EQ(p.mesh, "crate01");
    EXPECT_EQ(p.anim, "hit");
    EXPECT_EQ(p.halfZ, 0.5f);
    EXPECT_EQ(p.tol, 0.1f);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.anims, (std::vector<std::pair<float, float>>{{0, 10}, {10, 30}}));
    EXPECT_EQ(p.soundType, 2);
    EXPECT_TRUE(p.breakable);
    EXPECT_TRUE(p.specular);
    EXPECT_FALSE(p.upperPlane);
    ASSERT_TRUE(p.hasTops);
    ASSERT_EQ(p.tops.size(), 1u);
    EXPECT_EQ(p.tops[0].id, 4); // a top carries its prop's id
    EXPECT_EQ(p.tops[0].y, 0.8f);
    // Keys without a field of their own stay readable through the record's raw JSON.
    EXPECT_EQ(p.json->at("nAnims"), 2);
    // Tops given as an object, a text "pos", a text or missing "result": the fallbacks.
    EXPECT_FALSE(def->props[1].hasTops);
    EXPECT_TRUE(def->props[1].tops.empty());
    EXPECT_EQ(def->props[1].pos, Vec3{});
    EXPECT_EQ(def->props[1].result, -1);
    EXPECT_EQ(def->props[1].tol, 0.05f);
    EXPECT_TRUE(def->props[1].upperPlane);
    // A number is cut to a whole one, 2.9 to 2, while the text "7" on the prop before is not
    // converted and gives the fallback -1.
    EXPECT_EQ(def->props[2].result, 2);

    ASSERT_EQ(def->checkpoints.size(), 2u);
    const CheckpointDef& c = def->checkpoints[0];
    EXPECT_EQ(c.end, (Vec3{0, 0, 10}));
    EXPECT_EQ(c.lengthSq, 100);
    EXPECT_EQ(c.viewMinX, -5);
    EXPECT_EQ(c.viewMaxZ, 12);
    EXPECT_EQ(c.viewMinY, 0); // a text in the view box reads as 0
    EXPECT_EQ(c.camDistMax, 8);
    EXPECT_TRUE(c.hasCameraBounds);
    EXPECT_EQ(c.cameraBoundsMinX, -1);
    // A side missing from the bounds reads as 0, not as unbounded, once the object is there at
    // all.
    EXPECT_EQ(c.cameraBoundsMaxX, 0);
    EXPECT_EQ(c.cameraBoundsMaxZ, 2);
    ASSERT_EQ(c.floors.size(), 2u);
    // The corners count from 0, so x2 and z2 belong to the third one, (5, 15).
    EXPECT_EQ(c.floors[0].x2, 5);
    EXPECT_EQ(c.floors[0].z2, 15);
    EXPECT_EQ(c.floors[0].y, 0.5f);
    EXPECT_EQ(c.floors[0].id, 3);
    EXPECT_EQ(c.floors[1].id, -1);
    EXPECT_EQ(c.floors[1].y, 0);
    ASSERT_EQ(c.walls.size(), 2u);
    EXPECT_EQ(c.walls[0].bz, 26);
    EXPECT_EQ(c.walls[0].yMax, 3);
    EXPECT_EQ(c.walls[0].tol, 0.3f);
    EXPECT_EQ(c.walls[1].tol, -1); // the stage's "wallTolerance" applies
    EXPECT_EQ(c.props, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(c.enemies.size(), 2u);
    EXPECT_EQ(c.enemies[0].type, 1);
    EXPECT_EQ(c.enemies[0].stupidity, 3);
    EXPECT_EQ(c.enemies[0].players, 2);
    // Defaults of an enemy that gives just its position: life 50, stupidity 8, one player.
    EXPECT_EQ(c.enemies[1].life, 50);
    EXPECT_EQ(c.enemies[1].stupidity, 8);
    EXPECT_EQ(c.enemies[1].players, 1);
    EXPECT_TRUE(c.explicitPlayers);
    EXPECT_EQ(c.maxEvilsPerGood, 2);
    // Actions, exit and wave are not turned into fields; the definition hands out their JSON as it
    // stands.
    EXPECT_EQ(c.onEnter->at(0).at("op"), "music");
    EXPECT_EQ(c.onCleared->at(0).at("op"), "light");
    EXPECT_EQ(c.exit->at("end"), true);
    EXPECT_EQ(c.wave->at("after"), 5);

    // The second checkpoint: no view box, bounds given as an array, everything else default.
    const CheckpointDef& d = def->checkpoints[1];
    EXPECT_EQ(d.viewMaxX, 0);
    // Bounds given as an array are passed over without an error and leave the checkpoint with
    // none.
    EXPECT_FALSE(d.hasCameraBounds);
    EXPECT_EQ(d.cameraBoundsMaxX, 0);
    // A missing lengthSq reads as 1 and not as 0.
    EXPECT_EQ(d.lengthSq, 1);
    EXPECT_EQ(d.camDistMin, 4);
    EXPECT_EQ(d.maxEvilsPerGood, 3);
    // Missing keys can still be dereferenced: the action lists lead to an empty array and the exit
    // to an empty object. A missing wave leads to a JSON null instead, so it has to be tested with
    // is_null before use.
    EXPECT_TRUE(d.onEnter->is_array() && d.onEnter->empty());
    EXPECT_TRUE(d.exit->is_object() && d.exit->empty());
    EXPECT_TRUE(d.wave->is_null());
}

TEST(StageDef, OnlySixteenCameraKeysAreKept) {
    json doc = {{"camera", {{"keys", json::array()}}}};
    // Twenty keys are four more than fit. Start and end carry the key's number on different axes,
    // so a swap of the two would show at index 15.
    for (int i = 0; i < 20; ++i) doc["camera"]["keys"].push_back({{"start", {i, 0, 0}}, {"end", {0, 0, i}}});
    auto def = readStageDef(doc);
    EXPECT_EQ(def->cameraKeyStart[15], (Vec3{15, 0, 0}));
    EXPECT_EQ(def->cameraKeyEnd[15], (Vec3{0, 0, 15}));
}

// No key is required at the top level; what is required, such as camDist, is asked of the records
// that exist.
TEST(StageDef, AnEmptyDocumentGivesAnEmptyStage) {
    auto def = read("{}");
    EXPECT_EQ(def->id, "");
    EXPECT_TRUE(def->checkpoints.empty());
    EXPECT_TRUE(def->props.empty());
    EXPECT_EQ(def->cameraKeyStart[0], Vec3{});
}

// The trail joins names with dots and puts list positions in brackets. A missing value is named by
// the place where it was looked for: an empty second checkpoint gives checkpoints[1].camDist, and
// a corner with one number gives quad[2][1]. A text in place of a list fails at its first element,
// hence camDist[0]. Strictness differs by field: a text in lengthSq is an error, though one in the
// view box reads as 0. Exits are checked here too, although they are kept as raw JSON, so a bad
// bound stops the load and not the game.
TEST(StageDef, AWronglyTypedOrMissingValueNamesItsKey) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"id": 5})", "id"},
        {R"({"enemies": ["a", 1]})", "enemies[1]"},
        {R"({"checkpoints": {}})", "checkpoints"},
        {R"({"checkpoints": [{"camDist": "far"}]})", "checkpoints[0].camDist[0]"},
        {R"({"checkpoints": [{"camDist": [5, 8]}, {}]})", "checkpoints[1].camDist"},
        {R"({"checkpoints": [{"camDist": [5, 8], "lengthSq": "1"}]})", "checkpoints[0].lengthSq"},
        {R"({"checkpoints": [{"camDist": [5, 8], "explicitPlayers": 1}]})", "checkpoints[0].explicitPlayers"},
        {R"({"checkpoints": [{"camDist": [5, 8], "vplanes": [{"a": [0, 0], "b": [1, 0], "y": [0, 1]},
              {"a": [0, 0], "b": "x", "y": [0, 1]}]}]})",
         "checkpoints[0].vplanes[1].b[0]"},
        {R"({"checkpoints": [{"camDist": [5, 8], "hplanes": [{"quad": [[0, 0], [1, 0], [1]]}]}]})",
         "checkpoints[0].hplanes[0].quad[2][1]"},
        {R"({"checkpoints": [{"camDist": [5, 8], "enemies": [{"type": 1}]}]})", "checkpoints[0].enemies[0].pos"},
        {R"({"checkpoints": [{"camDist": [5, 8], "exit": {"allPlayers": {"gt": "5"}}}]})",
         "checkpoints[0].exit.allPlayers.gt"},
        {R"({"checkpoints": [{"camDist": [5, 8], "exit": {"branch": {"otherwise":
              {"now": {"zone": [[0, 0], [1, "a"], [1, 1]]}}}}}]})",
         "checkpoints[0].exit.branch.otherwise.now.zone[1]"},
        {R"({"props": [{"half": [1, 1]}, {"half": [1, 1], "breakable": "yes"}]})", "props[1].breakable"},
        {R"({"props": [{"pos": [0, 0, 0]}]})", "props[0].half"},
        {R"({"lights": [{"diffuse": [1, 1], "specular": [0, 0, 0, 0]}]})", "lights[0].diffuse[2]"},
        {R"({"stageLights": ["0"]})", "stageLights[0]"},
        {R"({"camera": []})", "camera"},
    };
    // The document is printed with a failure, since the key alone would not tell which row it came
    // from.
    for (const Case& c : cases) EXPECT_EQ(failingKey(c.text), c.key) << c.text;
}

// Only a JSON number is taken as a setting. true, the text "200" and an object each give the
// caller's default, as does a path that steps into a number, such as x.y. Empty parts are not
// skipped, so a doubled or trailing dot finds nothing. 4000000000 does not fit a 32-bit integer
// but comes back whole as a float.
TEST(StageDef, StageSettingFollowsDottedPaths) {
    auto def = read(R"({"timing": {"startStage": 200, "gameOver": true, "endStage": "200", "go": 5.5,
                                   "big": 4000000000, "neg": -3},
                        "render": {"far": 100}, "camera": {"viewSlowness": 30, "nested": {"a": 1}}, "x": 3})");
    auto none = read("{}");
    struct Case {
        const char* path;
        float def;
        float want;
    } cases[] = {
        {"timing.startStage", 160, 200},
        {"timing.gameOver", 150, 150},
        {"timing.endStage", 90, 90},
        {"timing.go", 5, 5.5f},
        {"timing.arrows", 10, 10},
        {"timing.big", 0, 4e9f},
        {"timing.neg", 0, -3},
        {"render.far", 140, 100},
        {"render.near", 1.5f, 1.5f},
        {"camera.viewSlowness", 25, 30},
        {"camera.nested", 7, 7},
        {"camera.nested.a", 0, 1},
        {"x", 0, 3},
        {"x.y", 4, 4},
        {"", 9, 9},
        {"timing..startStage", 1, 1},
        {"timing.startStage.", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stageSetting(*def, c.path, c.def), c.want) << c.path;
        // On an empty stage each of the same paths has to give the default, which also covers a
        // missing parent object.
        EXPECT_EQ(stageSetting(*none, c.path, c.def), c.def) << c.path;
    }
}

// The margin is the distance the point must keep from the edges. The centre of the 4 by 4 square
// is 2 from each side, so it is in at margin 2 and out at 2.1. A point on the border is in at
// margin 0. Height plays no part, as the point at y 5 shows.
TEST(StageDef, ZoneContainsInBothWindings) {
    const json ccw = json::parse(R"({"zone": [[0, 0], [4, 0], [4, 4], [0, 4]]})");
    const json cw = json::parse(R"({"zone": [[0, 4], [4, 4], [4, 0], [0, 0]]})");
    // The doubled corner makes an edge of length zero, which has no direction. It must neither
    // reject the point nor upset the distances.
    const json repeated = json::parse(R"({"zone": [[0, 0], [0, 0], [4, 0], [4, 4], [0, 4]]})");
    struct Case {
        Vec3 p;
        float margin;
        bool in;
    } cases[] = {
        {{2, 0, 2}, 0, true},          {{2, 5, 2}, 1.9f, true},        {{2, 0, 2}, 2, true},  {{2, 0, 2}, 2.1f, false},
        {{0, 0, 2}, 0, true},          {{0, 0, 2}, 0.1f, false},       {{5, 0, 2}, 0, false}, {{2, 0, -0.1f}, 0, false},
        {{3.5f, 0, 3.5f}, 0.5f, true}, {{3.5f, 0, 3.5f}, 0.6f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoneContains(ccw, c.p, c.margin), c.in) << c.p.x << "," << c.p.z << " margin " << c.margin;
        EXPECT_EQ(zoneContains(cw, c.p, c.margin), c.in) << c.p.x << "," << c.p.z << " margin " << c.margin;
        EXPECT_EQ(zoneContains(repeated, c.p, c.margin), c.in) << c.p.x << "," << c.p.z << " margin " << c.margin;
    }
}

// ge and le include the bound, gt and lt do not, and the axis is x when none is named. The margin
// tightens a bound: z 10 fails "ge 10" at margin 0.5, and x 0.5 passes "lt 1" at 0.4 (0.9) but not
// at 0.6 (1.1). Bounds and polygon must both hold when both are given. A polygon of fewer than
// three corners, or JSON without any condition, contains every point whatever the margin.
TEST(StageDef, ZoneContainsAxisBounds) {
    struct Case {
        const char* zone;
        Vec3 p;
        float margin;
        bool in;
    } cases[] = {
        {R"({"axis": "z", "ge": 10})", {0, 0, 10}, 0, true},
        {R"({"axis": "z", "ge": 10})", {0, 0, 10}, 0.5f, false},
        {R"({"gt": 1})", {1, 0, 0}, 0, false},
        {R"({"gt": 1})", {1.1f, 0, 0}, 0, true},
        {R"({"axis": "x", "lt": 1, "gt": -1})", {0.5f, 0, 9}, 0.4f, true},
        {R"({"axis": "x", "lt": 1, "gt": -1})", {0.5f, 0, 9}, 0.6f, false},
        {R"({"axis": "y", "le": 2})", {0, 2, 0}, 0, true},
        {R"({"axis": "height", "le": 2})", {9, 2.1f, 9}, 0, false},
        {R"({"axis": "z", "ge": 0, "zone": [[0, 0], [4, 0], [4, 4], [0, 4]]})", {5, 0, 1}, 0, false},
        {R"({"zone": [[0, 0], [4, 0]]})", {9, 9, 9}, 0, true},
        {R"({"zone": {"a": 1}})", {9, 9, 9}, 0, true},
        {R"([1, 2, 3])", {9, 9, 9}, 0, true},
        {R"(null)", {9, 9, 9}, 5, true},
    };
    for (const Case& c : cases) EXPECT_EQ(zoneContains(json::parse(c.zone), c.p, c.margin), c.in) << c.zone;
    // A bound or corner of the wrong kind throws and does not count as "outside", so a caller gets
    // an exception from zones that were not checked beforehand.
    EXPECT_THROW(zoneContains(json::parse(R"({"gt": "1"})"), {0, 0, 0}, 0), json::type_error);
    EXPECT_THROW(zoneContains(json::parse(R"({"zone": [[0, 0], ["a", 0], [1, 1]]})"), {0, 0, 0}, 0), json::type_error);
}

// "any" matches regardless, "end" needs a passed end and "before" one not yet passed. Without a
// text in "camera", or when the way is no object, the way matches if endPassed equals defaultEnd.
// An unknown text does not fall back on that rule: "other" matches with defaultEnd true and the
// end not passed.
TEST(StageDef, CheckpointCameraRules) {
    struct Case {
        const char* way;
        bool defaultEnd, endPassed, match;
    } cases[] = {
        {R"({"camera": "any"})", false, false, true},
        {R"({"camera": "any"})", true, true, true},
        {R"({"camera": "end"})", false, true, true},
        {R"({"camera": "end"})", false, false, false},
        {R"({"camera": "before"})", true, false, true},
        {R"({"camera": "before"})", true, true, false},
        {R"({"camera": "other"})", true, false, true},
        {R"({})", true, true, true},
        {R"({})", false, true, false},
        {R"({"camera": 3})", true, true, true},
        {R"(5)", false, false, true},
        {R"(5)", false, true, false},
        {R"([])", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkpointCamera(json::parse(c.way), c.defaultEnd, c.endPassed), c.match)
            << c.way << " " << c.defaultEnd << c.endPassed;
}

TEST(StageDefLoad, BadFilesFailTheLoadWithALogLine) {
    vorn::test::TempDir dir;
    vorn::test::LogCapture log;
    EXPECT_FALSE(loadStageDef("t1", dir / "none.json", {}));
    EXPECT_TRUE(log.contains("[ERROR] stage t1: no StageDef"));

    const auto notJson = dir.write("bad.json", "{\"id\": \"t1\", oops");
    EXPECT_FALSE(loadStageDef("t1", notJson, {}));
    // No key stands between the path and the colon, because the text failed to parse before any
    // key was read.
    EXPECT_TRUE(log.contains("stage t1: " + notJson.string() + ": ")) << log.all();
    EXPECT_TRUE(log.contains("parse error")) << log.all();

    const auto typed = dir.write("typed.json", R"({"checkpoints": [{"camDist": [5, "8"]}]})");
    EXPECT_FALSE(loadStageDef("t1", typed, {}));
    // Well-formed JSON with a wrong value adds the key to the line, so the entry can be found in a
    // long stage file.
    EXPECT_TRUE(log.contains("stage t1: " + typed.string() + " at \"checkpoints[0].camDist[1]\": ")) << log.all();
    EXPECT_TRUE(log.contains("type must be number, but is string")) << log.all();

    // An array is valid JSON but no stage. The failure lies at the root, so again there is no key
    // to name.
    const auto array = dir.write("array.json", "[1, 2]");
    EXPECT_FALSE(loadStageDef("t1", array, {}));
    EXPECT_TRUE(log.contains("stage t1: " + array.string() + ": ")) << log.all();
}

TEST(StageDefLoad, TheOverlayIsMergedWholeOrNotAtAll) {
    vorn::test::TempDir dir;
    // The base values, a maxX of 5 and no floors, differ from what the overlays bring, so each
    // block can tell whether its overlay took effect.
    const auto stage = dir.write("t1.json", R"({"id": "t1", "checkpoints": [
        {"camDist": [5, 8], "view": {"maxX": 5}, "hplanes": []}]})");
    {
        // Each block has a log capture of its own, so a line from an earlier load cannot satisfy a
        // later check.
        vorn::test::LogCapture log;
        // The overlay's "checkpoints" is an object keyed by index written as text, unlike the
        // stage's array, so it can touch one checkpoint without listing the others.
        const auto overlay = dir.write("good.planes.json", R"({"checkpoints": {"0": {"view": {"maxX": 5.5},
            "hplanes": [{"quad": [[0, 0], [1, 0], [1, 1], [0, 1]]}]}}})");
        auto def = loadStageDef("t1", stage, overlay);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->checkpoints[0].viewMaxX, 5.5f);
        EXPECT_EQ(def->checkpoints[0].floors.size(), 1u);
        // The counts tell what was merged: one quad gives the 1 in floors, and the changed view
        // gives the 1 in camera boxes.
        EXPECT_TRUE(log.contains("[info ] stage t1: planes overlay " + overlay.string() +
                                 ": 1 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies, "
                                 "0 exits, 1 camera boxes"))
            << log.all();
    }
    {
        // The view change comes first ("0" sorts before "x"), then the name that is no number.
        vorn::test::LogCapture log;
        const auto overlay = dir.write("broken.planes.json", R"({"checkpoints": {"0": {"view": {"maxX": 9}},
            "x": {}}})");
        auto def = loadStageDef("t1", stage, overlay);
        ASSERT_TRUE(def);
        // 5 and not 9: the change to checkpoint 0 came before the bad name and is thrown away with
        // the rest. Half an overlay is never kept, yet the stage still loads.
        EXPECT_EQ(def->checkpoints[0].viewMaxX, 5);
        EXPECT_TRUE(log.contains("[ERROR] stage t1: planes overlay " + overlay.string() + ": ")) << log.all();
    }
    {
        // Merged, but the corrected stage would not read: the stage loads as it was.
        vorn::test::LogCapture log;
        const auto overlay =
            dir.write("unreadable.planes.json", R"({"checkpoints": {"0": {"hplanes": [{"quad": 5}]}}})");
        auto def = loadStageDef("t1", stage, overlay);
        ASSERT_TRUE(def);
        EXPECT_TRUE(def->checkpoints[0].floors.empty());
        // Two lines are logged here: the failed read of the merged stage with its key, then the
        // one saying that the stage is loaded again without the overlay.
        EXPECT_TRUE(log.contains("at \"checkpoints[0].hplanes[0].quad[0]\"")) << log.all();
        EXPECT_TRUE(log.contains("[ERROR] stage t1: planes overlay " + overlay.string() +
                                 ": the corrected stage cannot be read; loading it without the overlay"))
            << log.all();
    }
    {
        vorn::test::LogCapture log;
        const auto overlay = dir.write("bad.planes.json", "{,");
        EXPECT_TRUE(loadStageDef("t1", stage, overlay));
        EXPECT_TRUE(log.contains("[ERROR] stage t1: planes overlay " + overlay.string() + ": ")) << log.all();
    }
    {
        vorn::test::LogCapture log;
        // A missing overlay is normal and leaves no log line at all, whereas one that is there but
        // cannot be parsed, as in the block before, is logged as an error.
        EXPECT_TRUE(loadStageDef("t1", stage, dir / "missing.planes.json"));
        EXPECT_EQ(log.count("planes overlay"), 0) << log.all();
    }
}

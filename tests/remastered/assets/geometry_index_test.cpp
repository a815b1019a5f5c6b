// The geometry index read from its two files: the z mirror of its matrices, the versions
// file's whole-entry replacements, the part effects' defaults and clamps, and entries that
// cannot be read left out with a warning that names their file and key.
#include "remastered/assets/geometry_index.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Going through a vector of doubles makes a JSON array with one floating-point number for each
// value, in the order given.
json matrix(std::initializer_list<double> values) { return json(std::vector<double>(values)); }

// The offset goes in elements 12, 13 and 14, where the file's matrices hold their translation:
// identityWith(2, 3, 4) ends in 2, 3, 4, 1.
json identityWith(double x, double y, double z) { return matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}); }

// An index folder with its two files (versions left out when null).
struct IndexFolder {
    TempDir dir;
    // Leaving versions out writes no versions file but does not delete one either, so one from an
    // earlier call on the same folder would still be read.
    void write(const json& index, const json& versions = nullptr) {
        dir.write("geometry/index.json", index.dump());
        // The default nullptr becomes a JSON null, which stands here for "no file". Versions text
        // that is not valid JSON has to go through dir.write instead.
        if (!versions.is_null()) dir.write("geometry/index_versions.json", versions.dump());
    }
    // The files are read again on each call, so a test can change one and call again. An empty
    // trial path stands for no trial folder.
    GeometryIndex read(const std::filesystem::path& trial = {}) const { return readGeometryIndex(root(), trial); }
    std::filesystem::path root() const { return dir.path() / "geometry"; }
};

} // namespace

// The mirror changes the sign of z on both sides of the matrix, so an element flips when exactly
// one of its row and column is z's. Six of the sixteen do.
TEST(GeometryIndexMatrix, MirrorsTheSixElementsOfZ) {
    std::vector<double> v(16);
    // The values 1 to 16 are all different and none is zero, so a moved element or a missing sign
    // shows up at its own position.
    for (int i = 0; i < 16; ++i) v[size_t(i)] = i + 1;
    const Mat4 m = readIndexMatrix(json(v));
    for (int i = 0; i < 16; ++i) {
        // Positions 2, 6 and 14 share one index with z, and 8, 9 and 11 the other. Position 10 has
        // both, so its two sign changes cancel and it stays 11, while position 14 goes from 15 to
        // -15.
        const bool mirrored = i == 2 || i == 6 || i == 8 || i == 9 || i == 11 || i == 14;
        EXPECT_FLOAT_EQ(m.m[i], mirrored ? -(i + 1) : i + 1) << "array position " << i;
    }
    // A translation of (2, 3, 4) in the file's frame is (2, 3, -4) in the game's.
    const Vec3 t = transformPoint(readIndexMatrix(identityWith(2, 3, 4)), {0, 0, 0});
    EXPECT_FLOAT_EQ(t.x, 2);
    EXPECT_FLOAT_EQ(t.y, 3);
    EXPECT_FLOAT_EQ(t.z, -4);
    // Booleans read as 0 and 1.
    json b = identityWith(0, 0, 0);
    // The identity has 1 here, so reading 0 proves that the boolean was taken. Matrices are more
    // lenient in this than "switch", which refuses a boolean.
    b[0] = false;
    b[5] = true;
    const Mat4 mb = readIndexMatrix(b);
    EXPECT_EQ(mb.m[0], 0.0f);
    EXPECT_EQ(mb.m[5], 1.0f);
}

// Called directly, the reader throws for a wrong count as well as for a wrong element. Reading a
// whole index treats the two differently: a wrong count costs the entry just that matrix, a text
// element costs it the whole entry.
TEST(GeometryIndexMatrix, RefusesWhatIsNotSixteenNumbers) {
    // Every element is a valid number, so the count alone is at fault.
    json fifteen = json::array();
    for (int i = 0; i < 15; ++i) fifteen.push_back(0);
    EXPECT_THROW(readIndexMatrix(fifteen), std::exception);
    json text = identityWith(0, 0, 0);
    // Sixteen elements again, but one is text. Text that spells a number is not converted.
    text[3] = "0";
    EXPECT_THROW(readIndexMatrix(text), std::exception);
    EXPECT_THROW(readIndexMatrix(json::object()), std::exception);
}

// Each element of the list gives one PartFx, even one that is not an object, so the later elements
// keep their positions.
TEST(GeometryIndexPartFx, DefaultsAndClamps) {
    const std::vector<PartFx> fx = readPartFx(json::parse(R"([
        3,
        {},
        {"period": 0.01, "fog": 3, "emit": -1, "mode": "Blink"},
        {"period": 0.05, "fog": -2, "emit": 2, "mode": "blink", "glow": 4, "on": 0.25, "low": 0.1},
        {"mode": "flicker", "bump": 2, "rough": 0.5, "metal": 1, "spec": 0.3, "ao": 0.7}
    ])"));
    // An ASSERT, because the lines below index up to fx[4] and must not run on a shorter list.
    ASSERT_EQ(fx.size(), 5u);
    // Not an object: the defaults, not given (it changes nothing on its part).
    EXPECT_EQ(fx[0].given, 0);
    EXPECT_FLOAT_EQ(fx[0].glow, 1);
    EXPECT_FLOAT_EQ(fx[0].period, 1);
    EXPECT_FLOAT_EQ(fx[0].on, 0.5f);
    EXPECT_FLOAT_EQ(fx[0].fog, 1);
    // An empty object: given, with the defaults.
    EXPECT_EQ(fx[1].given, 1);
    EXPECT_EQ(fx[1].mode, 0);
    EXPECT_FLOAT_EQ(fx[1].metal, 0);
    EXPECT_FLOAT_EQ(fx[1].spec, 1);
    // The clamps; a mode that differs from "blink" by a capital is steady.
    EXPECT_FLOAT_EQ(fx[2].period, 0.05f);
    // Fog is held to 0..1 from both sides: 3 comes down to 1 here, and the next element's -2 comes
    // up to 0.
    EXPECT_FLOAT_EQ(fx[2].fog, 1);
    // Emit has a floor of 0, which lifts -1. The 2 of the next element passes unchanged, so 1 is
    // not its ceiling.
    EXPECT_FLOAT_EQ(fx[2].emit, 0);
    EXPECT_EQ(fx[2].mode, 0);
    // A period given exactly at the lower limit is kept, the same value that 0.01 was raised to
    // above.
    EXPECT_FLOAT_EQ(fx[3].period, 0.05f);
    EXPECT_FLOAT_EQ(fx[3].fog, 0);
    EXPECT_FLOAT_EQ(fx[3].emit, 2);
    // The mode is stored as a number: 0 for steady, 1 for "blink" and 2 for "flicker".
    EXPECT_EQ(fx[3].mode, 1);
    EXPECT_FLOAT_EQ(fx[3].glow, 4);
    EXPECT_FLOAT_EQ(fx[3].on, 0.25f);
    EXPECT_FLOAT_EQ(fx[3].low, 0.1f);
    EXPECT_EQ(fx[4].mode, 2);
    EXPECT_FLOAT_EQ(fx[4].bump, 2);
    EXPECT_FLOAT_EQ(fx[4].rough, 0.5f);
    EXPECT_FLOAT_EQ(fx[4].metal, 1);
    EXPECT_FLOAT_EQ(fx[4].spec, 0.3f);
    EXPECT_FLOAT_EQ(fx[4].ao, 0.7f);
}

// One entry with nearly every key set is followed by an empty one, so a key that is ignored and a
// default that is wrong both show.
TEST(GeometryIndexEntry, ReadsEveryKeyWithItsDefaults) {
    const ModelEntry e = readModelEntry(json::parse(R"({
        "file": "a.glb", "mesh": "hi", "switch": 0.02, "texture": "glass:t.png", "textures": ["x.png", "decal:"],
        "twoSided": true, "original": false, "hidden": true,
        "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1],
        "place": [1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1],
        "extras": [[1,0,0,0, 0,1,0,0, 0,0,1,0, 2,0,0,1], [1,0,0,0, 0,1,0,0, 0,0,1,0, 3,0,0,1]],
        "parts": [{"file": "b.glb", "mesh": "m", "textures": "only.png"}],
        "lods": [{"parts": [{"file": "b.glb", "mesh": "m"}]}, {"switch": 0.005, "parts": []}],
        "objects": [{"name": "sign", "added": true, "base": {"file": "c.glb", "mesh": "base"},
                     "lods": [{"parts": [{"file": "c.glb", "mesh": "s"}]}]}]
    })"));
    EXPECT_EQ(e.file, "a.glb");
    EXPECT_FLOAT_EQ(e.switchValue, 0.02f);
    // "decal:" has a class but no file name after it, and still counts as an element. Dropping it
    // would shift the textures that follow.
    EXPECT_EQ(e.textures.size(), 2u);
    EXPECT_TRUE(e.twoSided);
    EXPECT_FALSE(e.original);
    EXPECT_TRUE(e.hidden);
    EXPECT_TRUE(e.hasTransform);
    // The file's z of 5 comes out as -5: an entry's matrices go through the same mirror as
    // readIndexMatrix.
    EXPECT_FLOAT_EQ(e.transform.m[14], -5);
    EXPECT_TRUE(e.hasPlace);
    ASSERT_EQ(e.extras.size(), 2u);
    // The extras keep the file's order, so the second one is the one moved by 3. The mirror does
    // not touch x.
    EXPECT_FLOAT_EQ(e.extras[1].m[12], 3);
    ASSERT_EQ(e.parts.size(), 1u);
    EXPECT_EQ(e.parts[0].textures, std::vector<std::string>{"only.png"}); // one string is a list of one
    ASSERT_EQ(e.levels.size(), 2u);
    EXPECT_FLOAT_EQ(e.levels[0].switchValue, 0.02f); // the entry's switch by default
    // A level's own switch wins over the entry's 0.02, and a level with an empty "parts" list is
    // still kept as a level.
    EXPECT_FLOAT_EQ(e.levels[1].switchValue, 0.005f);
    ASSERT_EQ(e.objects.size(), 1u);
    EXPECT_TRUE(e.objects[0].added);
    EXPECT_TRUE(e.objects[0].hasBase);
    // Neither the object nor its level gives a switch, so the level falls back to the entry's
    // 0.02, not to the general default of 0.04.
    EXPECT_FLOAT_EQ(e.objects[0].levels[0].switchValue, 0.02f);

    // An empty object is a valid entry, and no key is required at this level.
    const ModelEntry d = readModelEntry(json::object());
    EXPECT_FLOAT_EQ(d.switchValue, 0.04f);
    EXPECT_TRUE(d.original);
    EXPECT_FALSE(d.hidden);
    EXPECT_FALSE(d.hasTransform);
}

TEST(GeometryIndexVersions, ReplaceWholeEntriesRemoveAndAdd) {
    IndexFolder f;
    f.write({{"meshes",
              {{"a", {{"hidden", true}, {"switch", 0.5}}},
               {"b", {{"hidden", true}}},
               {"c", {{"original", false}}},
               {"skipped", nullptr}}}},
            {{"meshes", {{"a", {{"file", "x.glb"}, {"mesh", "m"}}}, {"b", nullptr}, {"d", {{"hidden", true}}}}},
             {"other", 1}});
    // The capture has to exist before read() is called, because the messages it checks are logged
    // during that call.
    LogCapture log;
    const GeometryIndex index = f.read();
    // Of the index's four keys "a" and "c" remain, "b" is removed and "skipped" was null from the
    // start. "d" comes from the versions file, which makes three.
    ASSERT_EQ(index.entries.size(), 3u) << log.all();
    // The versions value replaces the whole entry: "a" is no longer hidden, its switch the default.
    const ModelEntry& a = index.entries.at("a");
    EXPECT_EQ(a.file, "x.glb");
    EXPECT_FALSE(a.hidden);
    // Had the two entries been merged key by key, the index's 0.5 would still be here.
    EXPECT_FLOAT_EQ(a.switchValue, 0.04f);
    EXPECT_EQ(index.entries.count("b"), 0u); // null removes it
    EXPECT_EQ(index.entries.count("skipped"), 0u);
    EXPECT_FALSE(index.entries.at("c").original);
    EXPECT_TRUE(index.entries.at("d").hidden); // added
    EXPECT_TRUE(log.contains("geometry: 3 detail meshes, 0 grass fields in"));
}

TEST(GeometryIndexVersions, ATrialFolderReplacesTheGeometryFoldersOwn) {
    IndexFolder f;
    // The geometry folder's own versions file removes "a", so whether "a" is present tells which
    // folder's versions were used.
    f.write({{"meshes", {{"a", {{"hidden", true}}}}}}, {{"meshes", {{"a", nullptr}}}});
    TempDir trial;
    // A trial folder without a versions file: the geometry folder's is not read either.
    EXPECT_EQ(f.read(trial.path()).entries.count("a"), 1u);
    EXPECT_EQ(f.read().entries.count("a"), 0u);
    // The trial's versions file lies directly in the trial folder, not in a geometry folder below
    // it.
    trial.write("index_versions.json", json{{"meshes", {{"a", {{"mesh", "trial"}}}}}}.dump());
    EXPECT_EQ(f.read(trial.path()).entries.at("a").mesh, "trial");
}

// The steps share one folder and build on each other, so their order matters: no index, an index
// that does not parse, one without "meshes", then a good index beside a broken versions file.
TEST(GeometryIndexFiles, MissingOrBrokenFilesAreTold) {
    IndexFolder f;
    {
        // Each step has its own capture, so a line logged by an earlier step cannot satisfy a
        // later check.
        LogCapture log;
        EXPECT_TRUE(f.read().entries.empty());
        EXPECT_TRUE(log.contains("geometry: no ")) << log.all();
        EXPECT_TRUE(log.contains("(no detail meshes)"));
    }
    // The JSON parser refuses comments unless told to accept them. The well-formed "a" before the
    // comment is lost too, since the file is taken as a whole.
    f.dir.write("geometry/index.json", "{\"meshes\": {\"a\": {}} // a comment");
    {
        LogCapture log;
        EXPECT_TRUE(f.read().entries.empty());
        EXPECT_TRUE(log.contains("geometry: invalid index.json (")) << log.all();
        // The summary line is still logged after an index that could not be read, with both counts
        // at zero.
        EXPECT_TRUE(log.contains("geometry: 0 detail meshes, 0 grass fields in"));
    }
    // This one is valid JSON, so it gets past the parser and fails on the missing "meshes"
    // instead.
    f.dir.write("geometry/index.json", "{\"grass\": {}}");
    {
        LogCapture log;
        EXPECT_TRUE(f.read().entries.empty());
        EXPECT_TRUE(log.contains("geometry: invalid index.json (no \"meshes\" object)")) << log.all();
    }
    // A broken versions file is told and the index is used alone.
    f.write({{"meshes", {{"a", json::object()}}}});
    // Written straight to the folder as cut-off text, which write() could not produce because it
    // dumps a finished JSON value.
    f.dir.write("geometry/index_versions.json", "{\"meshes\": ");
    {
        LogCapture log;
        EXPECT_EQ(f.read().entries.size(), 1u);
        EXPECT_TRUE(log.contains("geometry: invalid index_versions.json (")) << log.all();
    }
}

// Each kind of fault in one entry: it is left out, told with its file and key; the rest stay.
TEST(GeometryIndexFiles, AnEntryThatCannotBeReadIsLeftOutAlone) {
    json fifteen = json::array();
    for (int i = 0; i < 15; ++i) fifteen.push_back(i == 0 ? 1 : 0);
    const json identity = identityWith(0, 0, 0);
    json sixteenWithText = identity;
    // The list still has sixteen elements, so the type of element 3 is the fault and not the
    // matrix's shape. The expected messages name that position.
    sixteenWithText[3] = "zero";
    // Braces whose items are all pairs starting with text become a JSON object, and other braces
    // an array. A list of one object therefore needs one more pair: {{"file", "a.glb"}} is an
    // object, {{{"file", "a.glb"}}} a list holding it.
    const struct {
        const char* key;
        json value;
        const char* reason;
    } cases[] = {
        {"textInMatrix", {{"transform", sixteenWithText}}, "element 3 of a matrix must be a number, but is string"},
        {"textSwitch", {{"switch", "near"}}, "\"switch\" must be a number, but is string"},
        {"boolSwitch", {{"switch", true}}, "\"switch\" must be a number, but is boolean"},
        {"numberFile", {{"file", 3}, {"mesh", "m"}}, "\"file\" must be text"},
        {"climbs", {{"file", "../../outside.glb"}, {"mesh", "m"}}, "leaves the geometry folder"},
        {"absolute", {{"parts", {{{"file", "/etc/passwd"}, {"mesh", "m"}}}}}, "leaves the geometry folder"},
        {"textureClimbs", {{"texture", "glass:../../x.png"}}, "leaves its folder"},
        {"materialClimbs", {{"textures", {"material:../../x"}}}, "leaves its folder"},
        {"partWithoutMesh", {{"parts", {{{"file", "a.glb"}}}}}, "without \"mesh\""},
        {"levelNotObject", {{"lods", {3}}}, "must be an object"},
        {"extraWithText", {{"extras", {identity, sixteenWithText}}}, "\"extras\" 1: element 3"},
        {"notAnObject", 4, "must be an object"},
        {"hiddenText", {{"hidden", "yes"}}, "must be true or false"},
        {"fxModeNumber", {{"partFx", {{{"mode", 1}}}}}, "\"mode\" must be text"},
    };
    // The one entry without a fault, which has to survive among all the others.
    json meshes = {{"good", {{"hidden", true}}}};
    for (const auto& c : cases) meshes[c.key] = c.value;
    IndexFolder f;
    // This fault sits in the versions file, so its warning has to name that file and not
    // index.json.
    f.write({{"meshes", meshes}}, {{"meshes", {{"fromVersions", {{"place", sixteenWithText}}}}}});
    LogCapture log;
    const GeometryIndex index = f.read();
    // Sixteen entries go in: fourteen cases, "fromVersions" and "good". Just the last comes out.
    EXPECT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries.count("good"), 1u);
    for (const auto& c : cases) {
        const std::string told = std::string("geometry: index.json: the entry \"") + c.key + "\" is left out";
        // Exactly one line for each entry, so a fault is not reported twice.
        EXPECT_EQ(log.count(told), 1) << c.key << "\n" << log.all();
        bool withReason = false;
        // Key and reason must stand on the same line. Several cases share a reason, such as "must
        // be an object", and a search of the whole log could find another entry's.
        for (const std::string& line : log.lines())
            if (line.find(told) != std::string::npos && line.find(c.reason) != std::string::npos) withReason = true;
        EXPECT_TRUE(withReason) << c.key << " should say " << c.reason << "\n" << log.all();
    }
    EXPECT_TRUE(log.contains("geometry: index_versions.json: the entry \"fromVersions\" is left out")) << log.all();
}

// Every list of an entry is held to a length far above any stage's, and so is what the lists
// make together (copies of objects of parts): past either the entry is left out with a
// warning that names the file and the list; at the limit it is kept.
TEST(GeometryIndexFiles, AnEntryPastItsListsLimitsIsLeftOut) {
    const json identity = identityWith(0, 0, 0);
    const json part = {{"file", "a.glb"}, {"mesh", "m"}};
    // Starting from json::array() makes a count of 0 an empty list; a default json would be null.
    auto many = [](const json& element, size_t n) {
        json list = json::array();
        for (size_t i = 0; i < n; ++i) list.push_back(element);
        return list;
    };
    // One past the limit. The expected messages spell out 257 and 256, so they have to change
    // along with the constant.
    const size_t over = kMaxIndexList + 1;
    // 64 copies of an object placed 64 times: 4096 pieces; one more placement of it, 4160.
    auto placed = [&](size_t copies, size_t placements) {
        // The entry itself is the first copy and its extras are the others, hence the minus one,
        // and likewise for the object's placements. Both arguments must be at least 1, because 0 -
        // 1 wraps around in size_t.
        return json{{"extras", many(identity, copies - 1)},
                    {"objects", {{{"name", "o"}, {"extras", many(identity, placements - 1)}, {"lods", {{{"parts", {part}}}}}}}}};
    };
    // Every list past its limit is named in its own message. In "pieces" the lists are just 64 and
    // 63 long, so nothing but their product, 65 x 64 = 4160, can be refused.
    const struct {
        const char* key;
        json value;
        const char* reason;
    } cases[] = {
        {"objects", {{"objects", many({{"name", "o"}}, over)}}, "\"objects\" has 257 entries, more than 256"},
        {"parts", {{"parts", many(part, over)}}, "\"parts\" has 257 entries, more than 256"},
        {"extras", {{"extras", many(identity, over)}}, "\"extras\" has 257 entries, more than 256"},
        {"lods", {{"lods", many({{"parts", json::array()}}, over)}}, "\"lods\" has 257 entries, more than 256"},
        {"levelParts", {{"lods", {{{"parts", many(part, over)}}}}}, "\"parts\" of a level has 257 entries"},
        {"objectExtras", {{"objects", {{{"name", "post"}, {"extras", many(identity, over)}}}}},
         "\"extras\" of the object \"post\" has 257 entries"},
        {"objectLods", {{"objects", {{{"name", "post"}, {"lods", many({{"parts", json::array()}}, over)}}}}},
         "\"lods\" of the object \"post\" has 257 entries"},
        {"textures", {{"textures", many("a.png", over)}}, "\"textures\" has 257 entries"},
        {"partFx", {{"partFx", many(json::object(), over)}}, "\"partFx\" has 257 entries"},
        {"partTextures", {{"parts", {{{"file", "a.glb"}, {"mesh", "m"}, {"textures", many("a.png", over)}}}}},
         "\"textures\" of a part has 257 entries"},
        {"partPartFx", {{"parts", {{{"file", "a.glb"}, {"mesh", "m"}, {"partFx", many(json::object(), over)}}}}},
         "\"partFx\" of a part has 257 entries"},
        {"pieces", placed(65, 64), "make 4160 pieces, more than 4096"},
    };
    // These three sit exactly at a limit, which shows that the limit itself is still allowed.
    json meshes = {
        {"manyObjects", {{"objects", many({{"name", "o"}}, kMaxIndexList)}}},
        {"manyExtras", {{"extras", many(identity, kMaxIndexList)}}},
        {"manyPieces", placed(64, 64)},
    };
    for (const auto& c : cases) meshes[c.key] = c.value;
    IndexFolder f;
    f.write({{"meshes", meshes}});
    LogCapture log;
    const GeometryIndex index = f.read();
    // Twelve cases are left out and the three entries at the limits remain.
    EXPECT_EQ(index.entries.size(), 3u) << log.all();
    ASSERT_EQ(index.entries.count("manyObjects"), 1u) << log.all();
    EXPECT_EQ(index.entries.at("manyObjects").objects.size(), kMaxIndexList);
    ASSERT_EQ(index.entries.count("manyExtras"), 1u);
    EXPECT_EQ(index.entries.at("manyExtras").extras.size(), kMaxIndexList);
    ASSERT_EQ(index.entries.count("manyPieces"), 1u) << "exactly the pieces an entry may place";
    for (const auto& c : cases) {
        // The text includes the log level, so the line must be a warning, and it ends at the
        // bracket where the reason starts.
        const std::string told = std::string("[WARN ] geometry: index.json: the entry \"") + c.key + "\" is left out (";
        bool withReason = false;
        for (const std::string& line : log.lines())
            if (line.find(told) != std::string::npos && line.find(c.reason) != std::string::npos) withReason = true;
        EXPECT_TRUE(withReason) << c.key << " should say " << c.reason << "\n" << log.all();
    }
}

// A matrix of the wrong shape, or an "extras" element that is none, is ignored with a
// warning: the entry keeps everything else, its other matrices among them.
TEST(GeometryIndexFiles, AMatrixOfTheWrongShapeLeavesTheEntryWithoutIt) {
    json fifteen = json::array();
    for (int i = 0; i < 15; ++i) fifteen.push_back(i == 0 ? 1 : 0);
    // A valid matrix to set beside the bad ones. It reads back with x 2 and z -4.
    const json moved = identityWith(2, 3, 4);
    // Most entries pair a bad matrix with something good that must survive. None of the bad ones
    // is a sixteen-element list with a text element, since that fault would leave out the whole
    // entry.
    json meshes = {
        {"fifteen", {{"file", "a.glb"}, {"mesh", "m"}, {"transform", fifteen}, {"place", moved}}},
        {"textTransform", {{"hidden", true}, {"transform", "identity"}}},
        {"extrasNotAList", {{"extras", 3}, {"transform", moved}}},
        {"oneBadExtra", {{"extras", {moved, fifteen, "x", moved}}}},
        {"partTransform",
         {{"parts", {{{"file", "a.glb"}, {"mesh", "m"}, {"transform", json::object()}}}}, {"twoSided", true}}},
        {"objectPlace", {{"objects", {{{"name", "lamp"}, {"place", fifteen}, {"extras", {fifteen}}}}}}}};
    IndexFolder f;
    f.write({{"meshes", meshes},
             {"grass", {{"kerb", {{"surface", "kerb.bin"}, {"transform", fifteen}, {"density", 100}}}}}},
            {{"meshes", {{"fromVersions", {{"mesh", "v"}, {"place", fifteen}}}}}});
    LogCapture log;
    const GeometryIndex index = f.read();
    // Six entries from the index and "fromVersions" from the versions file: none is lost.
    EXPECT_EQ(index.entries.size(), 7u) << log.all();
    const ModelEntry& a = index.entries.at("fifteen");
    EXPECT_EQ(a.file, "a.glb");
    EXPECT_FALSE(a.hasTransform);
    // A refused transform leaves the field at the identity, so code that reads it without looking
    // at hasTransform gets no movement.
    EXPECT_EQ(a.transform.m[0], 1.0f);
    EXPECT_EQ(a.transform.m[12], 0.0f);
    EXPECT_TRUE(a.hasPlace);
    EXPECT_FLOAT_EQ(a.place.m[14], -4);
    EXPECT_TRUE(index.entries.at("textTransform").hidden);
    EXPECT_FALSE(index.entries.at("textTransform").hasTransform);
    EXPECT_TRUE(index.entries.at("extrasNotAList").extras.empty());
    EXPECT_TRUE(index.entries.at("extrasNotAList").hasTransform);
    // The bad elements leave no gap: of the four, the first and the last are kept, and the last
    // moves from index 3 to index 1.
    ASSERT_EQ(index.entries.at("oneBadExtra").extras.size(), 2u) << "the two matrices of 16 numbers";
    EXPECT_FLOAT_EQ(index.entries.at("oneBadExtra").extras[1].m[12], 2);
    const ModelEntry& part = index.entries.at("partTransform");
    ASSERT_EQ(part.parts.size(), 1u);
    // The same rule holds one level down: the part stays in the list and loses just its transform.
    EXPECT_FALSE(part.parts[0].hasTransform);
    EXPECT_TRUE(part.twoSided);
    const ModelEntry& object = index.entries.at("objectPlace");
    ASSERT_EQ(object.objects.size(), 1u);
    EXPECT_EQ(object.objects[0].name, "lamp");
    EXPECT_FALSE(object.objects[0].hasPlace);
    // The list held a single matrix and that was a bad one, so the object is kept with no extras
    // at all.
    EXPECT_TRUE(object.objects[0].extras.empty());
    EXPECT_EQ(index.entries.at("fromVersions").mesh, "v");
    ASSERT_EQ(index.grass.count("kerb"), 1u);
    EXPECT_FALSE(index.grass.at("kerb").hasTransform);
    EXPECT_FLOAT_EQ(index.grass.at("kerb").density, 100);
    // Each told, with the file and the entry.
    EXPECT_TRUE(log.contains("geometry: index.json: the entry \"fifteen\" is kept without its \"transform\" (15 "
                             "numbers, not 16 numbers)"))
        << log.all();
    EXPECT_TRUE(log.contains("the entry \"textTransform\" is kept without its \"transform\" (string"));
    EXPECT_TRUE(log.contains("the entry \"extrasNotAList\" is kept without its \"extras\" (number"));
    // One line for each bad element, the short matrix and the "x", rather than one for the whole
    // list.
    EXPECT_EQ(log.count("the entry \"oneBadExtra\" is kept without its \"extras\" "), 2);
    EXPECT_TRUE(log.contains("the entry \"objectPlace\" is kept without its \"place\""));
    EXPECT_TRUE(log.contains("geometry: index_versions.json: the entry \"fromVersions\" is kept without its "
                             "\"place\""));
    EXPECT_TRUE(log.contains("geometry: index.json: the grass of \"kerb\" is kept without its \"transform\""));
    // None of these faults may take the harsher path that drops the entry.
    EXPECT_FALSE(log.contains("is left out")) << log.all();
}

TEST(GeometryIndexGrass, EntriesWithTheirDefaultsAndFaults) {
    IndexFolder f;
    // Seven grass entries: two good ones, one whose "max" is too large, and four with a fault that
    // cannot be mended.
    f.write({{"meshes", {{"a", json::object()}}},
             {"grass",
              {{"kerb", {{"surface", "kerb.bin"}, {"mask", "kerb.png"}, {"triangles", 2}, {"density", 100}}},
               {"plain", {{"surface", "p.bin"}}},
               {"noSurface", {{"triangles", 2}}},
               {"negative", {{"surface", "n.bin"}, {"triangles", -1}}},
               {"maskClimbs", {{"surface", "m.bin"}, {"mask", "../m.png"}}},
               {"huge", {{"surface", "h.bin"}, {"max", 2000000000}}},
               {"textSeed", {{"surface", "s.bin"}, {"seed", "one"}}}}}});
    LogCapture log;
    const GeometryIndex index = f.read();
    // A grass entry's fault leaves only it out; the model entries stay.
    EXPECT_EQ(index.entries.size(), 1u);
    // "kerb", "plain" and "huge" remain.
    ASSERT_EQ(index.grass.size(), 3u) << log.all();
    const GrassEntry& k = index.grass.at("kerb");
    EXPECT_EQ(k.mask, "kerb.png");
    EXPECT_EQ(k.triangles, 2);
    EXPECT_FLOAT_EQ(k.density, 100);
    // This entry gives nothing but its surface, so the values below are the reader's defaults.
    const GrassEntry& p = index.grass.at("plain");
    EXPECT_EQ(p.seed, 1);
    EXPECT_EQ(p.max, 250000);
    EXPECT_FLOAT_EQ(p.density, 450);
    EXPECT_FLOAT_EQ(p.height, 0.12f);
    EXPECT_FLOAT_EQ(p.scale, 1);
    EXPECT_FLOAT_EQ(p.width, 0.012f);
    EXPECT_FLOAT_EQ(p.tone, 1);
    EXPECT_FLOAT_EQ(p.lush, 0);
    // A "max" that is too large is lowered to the limit and the entry kept, unlike a negative
    // triangle count, which leaves the entry out.
    EXPECT_EQ(index.grass.at("huge").max, kMaxGrassBlades);
    for (const char* key : {"noSurface", "negative", "maskClimbs", "textSeed"})
        EXPECT_TRUE(log.contains(std::string("geometry: index.json: the grass of \"") + key + "\" is left out"))
            << key << "\n"
            << log.all();
    EXPECT_TRUE(log.contains("the grass of \"huge\" holds at most"));
}

TEST(GeometryIndexPaths, StayInsideTheirFolder) {
    // A step up is allowed as long as it does not climb above the start: "sub/../a.glb" goes one
    // down, one up and one down. The two dots in "a..b.glb" are part of a name and no step at all.
    for (const char* inside : {"a.glb", "sub/a.glb", "./a.glb", "sub/../a.glb", "a..b.glb", ""})
        EXPECT_TRUE(staysInside(inside)) << inside;
    // "sub/../../a.glb" goes one down and two up, which ends one above the folder. Paths that
    // start at a root are refused whatever follows.
    for (const char* outside : {"../a.glb", "sub/../../a.glb", "/a.glb", "//host/a", "sub/../.."})
        EXPECT_FALSE(staysInside(outside)) << outside;
}

// One prefix comes off and no more: "cloth:material:flag" keeps "material:", which is not a class.
// "glass1:" has to be told from "glass:", and "decal:" leaves an empty name.
TEST(GeometryIndexTextures, ClassPrefixesComeOff) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"foliage:leaf.png", "leaf.png"},
                 {"glass1:cab.png", "cab.png"},
                 {"glass:win.png", "win.png"},
                 {"emissive:sign.png", "sign.png"},
                 {"decal:", ""},
                 {"veil:v.png", "v.png"},
                 {"cutout:c.png", "c.png"},
                 {"cloth:material:flag", "material:flag"},
                 {"Glass:win.png", "Glass:win.png"}, // a capital: no prefix
                 {"plain.png", "plain.png"}};
    for (const auto& c : cases) EXPECT_EQ(stripClassPrefix(c.name), c.key) << c.name;
}

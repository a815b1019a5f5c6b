/*
 * Writes short JSON texts into a temporary directory, runs the readers of the effect files on them
 * and compares the filled tables, the limited values and the log lines with fixed expectations. A
 * reader returns a bool and fills a table that the caller owns, so many tests pass a table that
 * already holds something and check that a refused file changes nothing in it. Where log lines
 * matter, the LogCapture is created before the read, and its counts add up over the reads that
 * follow in its scope. The texture test is the one that needs a GL window.
 */
#include "remastered/pipeline/effect_files.h"

#include <limits>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "remastered/settings/modern_settings.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;
using vorn::test::TempDir;

// Three outcomes are told apart: a number outside its limits is moved to the nearer limit, an
// array with the wrong number of values is ignored, and a key that is absent keeps its default.
// None of them makes the read fail.
TEST(FogFile, EntriesTheirLimitsAndWhatIsIgnored) {
    TempDir dir;
    const auto file = dir.write("fog.json", R"({"stages": {
        "stage1": {"density": 0.5, "wind": [1, 2, 3], "color": [0.1, 0.2], "lampReach": 10, "lampFalloff": -1},
        "stage2": {"lampReach": 0.1, "wind": [1, 2], "color": [0.1, 0.2, 0.3]}}})");
    std::map<std::string, FogSettings> fog;
    EXPECT_TRUE(readFogFile(file, fog));
    // The size is checked first because operator[] below would itself add an empty entry for a
    // stage the reader had missed.
    ASSERT_EQ(fog.size(), 2u);
    const FogSettings& a = fog["stage1"];
    EXPECT_FLOAT_EQ(a.density, 0.5f);
    EXPECT_FLOAT_EQ(a.wind[0], 0.6f); // three values: the default wind stays
    // Two numbers do not make a colour, so the default 0.05 stays and the 0.1 from the text is not
    // taken.
    EXPECT_FLOAT_EQ(a.colour.x, 0.05f);
    // The reach is held between 0.25 and 4: the 10 here comes down to 4, and the 0.1 of stage2
    // goes up to 0.25.
    EXPECT_FLOAT_EQ(a.lampReach, 4.0f);
    EXPECT_FLOAT_EQ(a.lampFalloff, 0.0f);
    // The text has no height for this stage, so this is the default.
    EXPECT_FLOAT_EQ(a.height, 3.0f);
    const FogSettings& b = fog["stage2"];
    EXPECT_FLOAT_EQ(b.lampReach, 0.25f);
    EXPECT_FLOAT_EQ(b.wind[1], 2.0f);
    EXPECT_FLOAT_EQ(b.colour.z, 0.3f);
}

// A missing file is silent; a broken one (bad syntax, a wrong type part way through) warns,
// naming the file, and leaves the table exactly as it was: nothing is half applied.
TEST(EffectFiles, MissingBrokenAndPartialFiles) {
    TempDir dir;
    std::map<std::string, FogSettings> fog;
    // An entry that the files below do not name, with a density other than the default 0.3, so
    // that a cleared table and a reset entry would both show.
    fog["kept"] = FogSettings{};
    fog["kept"].density = 0.9f;
    LogCapture log;
    // Missing gives false as well, so the return value alone does not tell a missing file from a
    // broken one; the log does. It has to be checked before the next read writes its warning.
    EXPECT_FALSE(readFogFile(dir / "fog.json", fog));
    EXPECT_TRUE(log.lines().empty());

    // The text ends after a complete stage1 object: its density could be read, yet nothing of it
    // may reach the table.
    const auto broken = dir.write("fog.json", R"({"stages": {"stage1": {"density": 0.5},)");
    EXPECT_FALSE(readFogFile(broken, fog));
    EXPECT_TRUE(log.contains("modern: fog.json: ")) << log.all();

    // Stage "a" is valid and the wrong type comes only in "b". The size of 1 below shows that "a"
    // was not stored before "b" failed.
    const auto partial = dir.write("fog2.json", R"({"stages": {"a": {"density": 0.5}, "b": {"height": "tall"}}})");
    EXPECT_FALSE(readFogFile(partial, fog));
    EXPECT_EQ(fog.size(), 1u);
    EXPECT_FLOAT_EQ(fog["kept"].density, 0.9f);
    // The second file is named fog2.json, yet its warning counts under the same prefix: the name
    // in the message is fixed and is not taken from the path. The capture has seen both failures,
    // hence 2.
    EXPECT_EQ(log.count("modern: fog.json: "), 2);

    EffectTables t;
    // The second lamp has no "attenuation", which is required. The first lamp is complete but is
    // dropped with it, because the file is taken whole or not at all.
    const auto lamps = dir.write("lamps.json", R"({"lights": {"stage1": [
        {"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 0.9, 0.7], "attenuation": [1, 0, 0.02]},
        {"pos": [1, 4, 6], "dir": [0, -1, 0], "color": [1, 0.9, 0.7]}]}})");
    EXPECT_FALSE(readLampsFile(lamps, t));
    EXPECT_TRUE(log.contains("modern: lamps.json: ")) << log.all();
    EXPECT_TRUE(t.extraLamps.empty());
}

TEST(LampsFile, CorrectionsMovesAndExtraLamps) {
    TempDir dir;
    // Entries of "stages" and "moves" have the same shape but go to different tables. Their
    // directions differ, so a mix-up of the two sections would fail the checks below.
    const auto file = dir.write("lamps.json", R"({
        "stages": {"stage1": [{"light": [1, 2, 3], "pos": [4, 5, 6], "dir": [0, 0, 1]}]},
        "moves": {"stage1": [{"light": [1, 2, 3], "pos": [4, 5, 6], "dir": [0, -1, 0]}]},
        "lights": {"stage1": [{"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 0.9, 0.7],
                               "attenuation": [1, 0.1, 0.02], "range": 20, "flash": 2, "shadows": false,
                               "follow": "lamp01"}]}})");
    EffectTables t;
    ASSERT_TRUE(readLampsFile(file, t));
    ASSERT_EQ(t.lampStages["stage1"].size(), 1u);
    EXPECT_EQ(t.lampStages["stage1"][0].pos, (Vec3{4, 5, 6}));
    EXPECT_EQ(t.lampMoves["stage1"][0].dir, (Vec3{0, -1, 0}));
    const ExtraLamp& lamp = t.extraLamps["stage1"].at(0);
    // The text names no light type; an extra lamp becomes a spot light by itself.
    EXPECT_EQ(lamp.light.type, render::LightType::Spot);
    EXPECT_FLOAT_EQ(lamp.light.diffuse[1], 0.9f);
    // The colour in the file has three numbers; the fourth component is filled in as 1.
    EXPECT_FLOAT_EQ(lamp.light.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(lamp.light.range, 20.0f);
    // The cone angles are not in the text. These are the defaults, with the inner angle theta at
    // half of phi.
    EXPECT_FLOAT_EQ(lamp.light.phi, 0.3f);
    EXPECT_FLOAT_EQ(lamp.light.theta, 0.15f);
    EXPECT_FLOAT_EQ(lamp.light.attenuation1, 0.1f);
    EXPECT_FLOAT_EQ(lamp.behaviour.flash, 2.0f);
    // No "beam" is given, so the behaviour keeps 1, while the "flash" beside it was read.
    EXPECT_FLOAT_EQ(lamp.behaviour.beam, 1.0f);
    EXPECT_FALSE(lamp.behaviour.castsShadows);
    EXPECT_EQ(lamp.behaviour.follow, "lamp01");
    // The file has no key for this point: it is the lamp's own "pos", kept beside the name it
    // follows.
    EXPECT_EQ(lamp.behaviour.followPos, (Vec3{0, 4, 6}));
}

TEST(LightsStealSkyFiles, Tables) {
    TempDir dir;
    EffectTables t;
    // A copy from before the read, under a stage the file does not name, to show that reading
    // replaces the whole table of copies and does not merge into it.
    t.lightCopies["old"].push_back({});
    // The three entries cover no sprite points, both of them, and only "spriteFrom". The last is
    // still stored as a light, just without its sprite part.
    const auto lights = dir.write("lights.json", R"({"stages": {"stage1": [
        {"from": [1, 2, 3], "to": [4, 5, 6]}, {"from": [0, 0, 0], "to": [1, 1, 1], "spriteFrom": [2, 2, 2], "spriteTo": [3, 3, 3]},
        {"from": [0, 0, 0], "to": [1, 1, 1], "spriteFrom": [2, 2, 2]}]},
        "copies": {"stage2": [{"from": [7, 7, 7], "to": [8, 8, 8]}]}})");
    ASSERT_TRUE(readLightsFile(lights, t));
    ASSERT_EQ(t.lightStages["stage1"].size(), 3u);
    EXPECT_FALSE(t.lightStages["stage1"][0].sprite);
    EXPECT_TRUE(t.lightStages["stage1"][1].sprite);
    EXPECT_EQ(t.lightStages["stage1"][1].spriteTo, (Vec3{3, 3, 3}));
    EXPECT_FALSE(t.lightStages["stage1"][2].sprite); // both sprite points or none
    EXPECT_EQ(t.lightCopies.count("old"), 0u);       // the copies start empty
    EXPECT_EQ(t.lightCopies["stage2"].size(), 1u);

    // The steam, sky and glass readers each take their own container, not the EffectTables.
    std::map<std::string, std::vector<SteamSource>> steam;
    const auto steamFile = dir.write("steam.json", R"({"stages": {"stage1": [
        {"from": [1, 0, 2], "centre": [1.1, 0, 2], "axis": [1, 0], "half": [0.5, 0.3]}]}})");
    ASSERT_TRUE(readSteamFile(steamFile, steam));
    EXPECT_FLOAT_EQ(steam["stage1"][0].half[1], 0.3f);

    std::set<std::string> night;
    ASSERT_TRUE(readSkyFile(dir.write("sky.json", R"({"night": ["stage2b", "stage5"]})"), night));
    // The whole set is compared, so an extra name would fail as well as a missing one.
    EXPECT_EQ(night, (std::set<std::string>{"stage2b", "stage5"}));

    std::map<std::string, std::vector<GlassPane>> glass;
    ASSERT_TRUE(readGlassFile(
        dir.write("glass.json", R"({"props": {"stage1:car": [[1, 2, 3, 0, 1, 0], [4, 5, 6, 0, 0, 1]]}})"), glass));
    ASSERT_EQ(glass["stage1:car"].size(), 2u);
    // A pane is six numbers in file order, so index 2 of the second pane is the 6 of [4, 5, 6, 0,
    // 0, 1].
    EXPECT_FLOAT_EQ(glass["stage1:car"][1][2], 6.0f);
    // A pane of three numbers fails the file. The same map is passed again, so the two panes from
    // the good file must still be there.
    EXPECT_FALSE(readGlassFile(dir.write("glass2.json", R"({"props": {"stage1:car": [[1, 2, 3]]}})"), glass));
    EXPECT_EQ(glass["stage1:car"].size(), 2u);
}

// The reader writes straight into the settings, so keys that are absent keep what the settings
// held before.
TEST(MotionBlurFile, TheShutterAndTheLine) {
    TempDir dir;
    ModernSettings s;
    LogCapture log;
    ASSERT_TRUE(
        readMotionBlurFile(dir.write("motionblur.json", R"({"shutter": 0.5, "maxSmear": 0.2, "on": false})"), s));
    // The shutter has a lower limit of 1, which lifts the 0.5 from the file.
    EXPECT_FLOAT_EQ(s.motionBlurShutter, 1.0f);
    EXPECT_FLOAT_EQ(s.motionBlurMaxSmear, 0.2f);
    EXPECT_FALSE(s.motionBlur);
    EXPECT_EQ(s.motionBlurMaxSamples, 48);
    logMotionBlur(s);
    // The line is built from the values after limiting: the shutter shows as 1/1 and the smear of
    // 0.2 as 20 %. It is written even when the blur is off.
    EXPECT_TRUE(log.contains("modern: motion blur off: shutter 1/1 s, longest smear 20 % of the height, core 0.00"));
    ModernSettings before = s;
    EXPECT_FALSE(readMotionBlurFile(dir.write("bad.json", R"({"maxSamples": "many"})"), s));
    EXPECT_EQ(s.motionBlurMaxSamples, before.motionBlurMaxSamples);
    // A count beyond the integer range is held at its end.
    ASSERT_TRUE(readMotionBlurFile(dir.write("far.json", R"({"maxSamples": 1e12})"), s));
    // 1e12 is far above the largest int, and converting such a double directly to int is undefined
    // in C++, so the value has to be limited before the conversion.
    EXPECT_EQ(s.motionBlurMaxSamples, std::numeric_limits<int>::max());
}

// The top-level values serve as defaults for the meshes, so they must be known, and limited,
// before a mesh entry is filled.
TEST(FineNetsFile, DefaultsForTheMeshesAndTheLimits) {
    TempDir dir;
    FineNetSettings n;
    ASSERT_TRUE(readFineNetsFile(dir.write("fine_nets.json", R"({"gain": 2, "depthRef": 3,
        "meshes": {"fence": {"depthRef": 0.5}, "wire": {"gain": -4}}})"),
                                 n));
    EXPECT_FLOAT_EQ(n.gain, 2.0f);
    // The reference depth is at most 1, so the 3 in the file becomes 1.
    EXPECT_FLOAT_EQ(n.depthRef, 1.0f);
    // The fence gives only its own depthRef; its gain is the file's 2, not the built-in one.
    EXPECT_FLOAT_EQ(n.meshes["fence"].gain, 2.0f);
    EXPECT_FLOAT_EQ(n.meshes["fence"].depthRef, 0.5f);
    // A gain below zero is held at 0: the mesh's own -4 is limited and does not fall back to the
    // file's 2.
    EXPECT_FLOAT_EQ(n.meshes["wire"].gain, 0.0f);
    // The wire inherits the limited 1, not the 3 as written.
    EXPECT_FLOAT_EQ(n.meshes["wire"].depthRef, 1.0f);
}

TEST(FxSheetFile, ValuesRotationsAndErrors) {
    TempDir dir;
    FxSheet s;
    // Unlike the fog file, a missing description counts as success, since the sheet can be used
    // with its defaults.
    EXPECT_TRUE(readFxSheetFile(dir / "none.json", "none", s)); // no description: the defaults
    EXPECT_EQ(s.frames, 29);
    ASSERT_TRUE(readFxSheetFile(dir.write("a.json", R"({"frames": 12, "inbetween": 1, "centre": [0.1, 0.2],
        "rotations": [[[0, 1], [-1, 0]]]})"),
                                "a", s));
    EXPECT_EQ(s.frames, 12);
    // The steps are the in-between pictures plus the frame itself: 1 + 1 = 2.
    EXPECT_EQ(s.steps, 2);
    EXPECT_EQ(s.cols, 8);
    EXPECT_FLOAT_EQ(s.centre[1], 0.2f);
    // A rotation is a 2 by 2 matrix stored flat, row by row: [[0, 1], [-1, 0]] becomes 0, 1, -1,
    // 0, so the 1 is at index 1 and the -1 at index 2.
    EXPECT_FLOAT_EQ(s.rotations[0][1], 1.0f);
    EXPECT_FLOAT_EQ(s.rotations[0][2], -1.0f);
    // The file gives one rotation only; the next keeps its default, which starts with 1.
    EXPECT_FLOAT_EQ(s.rotations[1][0], 1.0f);
    LogCapture log;
    // "frames" is valid here and only the rotation holds a text. The 12 left from a.json shows
    // that the 3 was not applied on its own.
    EXPECT_FALSE(readFxSheetFile(dir.write("b.json", R"({"frames": 3, "rotations": [[["x", 1], [0, 1]]]})"), "b", s));
    EXPECT_TRUE(log.contains("modern: b.json: ")) << log.all();
    EXPECT_EQ(s.frames, 12);
}

TEST(ExplosionAndSplashFiles, TheirRecords) {
    TempDir dir;
    ExplosionAtlas a;
    // The 20 frames are readable, but without the extent they are not taken and the default 33
    // stays.
    EXPECT_FALSE(readExplosionFrames(dir.write("e.json", R"({"frames": 20})"), a)); // "extent" is required
    EXPECT_EQ(a.frames, 33);
    ASSERT_TRUE(readExplosionFrames(dir.write("f.json", R"({"frames": 20, "extent": [1, 2, 3, 4]})"), a));
    EXPECT_EQ(a.frames, 20);
    EXPECT_FLOAT_EQ(a.extent[3], 4.0f);
    SplashAtlas s;
    ASSERT_TRUE(readBloodSplashFile(dir.write("s.json", R"({"variants": 2, "side": {"u": [-1, 1], "v": [0, 2]}})"), s));
    EXPECT_EQ(s.variants, 2);
    // The side view's u and v ranges share one array of four, and its last number is the upper end
    // of v. The front view is absent from the text and keeps its default.
    EXPECT_FLOAT_EQ(s.side[3], 2.0f);
    EXPECT_FLOAT_EQ(s.front[0], -0.33f);
}

// The textures: without their files each feature is off with its line.
TEST(EffectTextures, AnEmptyRootLogsWhatIsMissing) {
    // Loading textures needs a current GL context, so the test stops here if the window could not
    // be made.
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    TempDir dir;
    // The explosion gets its description but no picture, so its line in the log is about the
    // missing png and not about the json.
    dir.write("fx/explosion_frames.json", R"({"frames": 1, "extent": [0, 0, 1, 1]})");
    EffectTables t;
    EffectTextures tex;
    LogCapture log;
    loadEffectTextures(EffectPaths::of(dir.path()), t, tex, false, true);
    for (const char* line :
         {"modern: no dirt texture (run tools/materials/dirt.py)",
          "modern: no in-game font (run tools/textures/hudfont.py)",
          "modern: no road layer (run tools/materials/road.py)",
          "modern: no hit sparks atlas (run tools/textures/hit_sparks.py): the original sprite",
          "modern: explosion fireball: the original 9 frames (no assets/fx/explosion_frames.png)",
          "modern: blood splash atlas: none (run tools/textures/blood_splash.py): the procedural burst"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all();
    EXPECT_FALSE(tex.sparksAtlas);
    // A description that reads well is not enough to turn the fireball on; the picture has to load
    // too.
    EXPECT_FALSE(t.explosion.on);
}

TEST(EffectPaths, TheGeometryTrialMovesLampsAndLights) {
    EXPECT_EQ(EffectPaths::of("/r").geometry, std::filesystem::path("/r/geometry"));
    // The override lasts to the end of its scope, so the path without it is checked first. The
    // switch's value replaces the geometry directory as a whole and is not joined to the root.
    SwitchOverride trial(Switch::GeometryTrial, "/trial");
    EXPECT_EQ(EffectPaths::of("/r").geometry, std::filesystem::path("/trial"));
}

TEST(LampsFile, LightRaysPerStageAndMesh) {
    TempDir dir;
    // A ray is a flat list: three numbers of position, three of direction, the length and the
    // tangent, then an optional ninth, the intensity. The first ray has eight and the second nine.
    const auto file = dir.write("lamps.json", R"({"rays": {"stage1": {
        "stages/stage1:ray01": [[1, 2, 3, 0, -1, 0, 4, 0.2], [0, 0, 0, 1, 0, 0, 2, 0.1, 0.5]]}}})");
    EffectTables t;
    ASSERT_TRUE(readLampsFile(file, t));
    // The outer key is the stage, the inner one the mesh's full name, with its slash and colon
    // kept as written.
    const std::vector<LightRay>& rays = t.rays["stage1"]["stages/stage1:ray01"];
    ASSERT_EQ(rays.size(), 2u);
    EXPECT_EQ(rays[0].position, (Vec3{1, 2, 3}));
    EXPECT_EQ(rays[0].direction, (Vec3{0, -1, 0}));
    EXPECT_FLOAT_EQ(rays[0].length, 4);
    EXPECT_FLOAT_EQ(rays[0].tangent, 0.2f);
    EXPECT_FLOAT_EQ(rays[0].intensity, 1) << "the default";
    EXPECT_FLOAT_EQ(rays[1].intensity, 0.5f);
    // A ray of the wrong length or type leaves the table as it was, with the file's warning.
    for (const char* bad : {R"({"rays": {"stage1": {"m": [[1, 2, 3]]}}})", R"({"rays": {"stage1": {"m": ["x"]}}})",
                            R"({"rays": {"stage1": [1, 2]}})", R"({"rays": {"stage1": {"m": 5}}})"}) {
        // A new capture for each text, so that a warning from an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(readLampsFile(dir.write("bad.json", bad), t)) << bad;
        EXPECT_TRUE(log.contains("modern: lamps.json: ")) << bad;
        // This counts the stage's meshes, not its rays: the bad "m" must not appear beside the
        // mesh read above.
        EXPECT_EQ(t.rays["stage1"].size(), 1u) << bad;
    }
}

// "lamps.json" held to its neighbours' checks: an entry with a number past a float's range is
// left out with a warning (the others stay), and a stage's list far longer than any stage's
// fails the file with the lamps warning, leaving the tables as they were.
TEST(LampsFile, LampsOffTheMapAreLeftOutAndEndlessListsRefused) {
    TempDir dir;
    // Every section has an entry with a number no float can hold, in a different field each time:
    // a matched position, a direction, a colour, a range, an attenuation and a ray's length. 1e39
    // is already too large, as a float ends near 3.4e38.
    const auto file = dir.write("lamps.json", R"({
        "stages": {"stage1": [{"light": [1e300, 2, 3], "pos": [4, 5, 6], "dir": [0, 0, 1]},
                              {"light": [1, 2, 3], "pos": [4, 5, 6], "dir": [0, 0, 1]}]},
        "moves": {"stage1": [{"light": [1, 2, 3], "pos": [4, 5, 6], "dir": [0, -1e300, 0]}]},
        "lights": {"stage1": [{"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 0.9, 0.7], "attenuation": [1, 0, 0]},
                              {"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1e39, 1, 1], "attenuation": [1, 0, 0]},
                              {"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 1, 1], "attenuation": [1, 0, 0],
                               "range": 1e300},
                              {"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 1, 1], "attenuation": [1, 0, -1e300]}]},
        "rays": {"stage1": {"m": [[1, 2, 3, 0, -1, 0, 4, 0.2], [1, 2, 3, 0, -1, 0, 1e300, 0.2]]}}})");
    EffectTables t;
    LogCapture log;
    ASSERT_TRUE(readLampsFile(file, t));
    EXPECT_EQ(t.lampStages["stage1"].size(), 1u);
    EXPECT_TRUE(t.lampMoves["stage1"].empty());
    EXPECT_EQ(t.extraLamps["stage1"].size(), 1u);
    EXPECT_EQ(t.rays["stage1"]["m"].size(), 1u);
    // One warning for each entry left out: one in "stages", one in "moves", three in "lights" and
    // one in "rays" make 6.
    EXPECT_EQ(log.count("[WARN ] modern: lamps.json: stage stage1: a lamp off the map is left out"), 6) << log.all();

    // One entry past the cap in any section's list, or rays past theirs: the whole file is refused.
    auto lights = [](size_t n) {
        std::string list;
        for (size_t i = 0; i < n; ++i)
            list += std::string(i ? "," : "") +
                    R"({"pos": [0, 4, 6], "dir": [0, -1, 0], "color": [1, 1, 1], "attenuation": [1, 0, 0]})";
        return R"({"lights": {"stage1": [)" + list + "]}}";
    };
    EffectTables capped;
    // A list of exactly the cap is accepted, which sets the limit at "more than", not "at least".
    // The filled table is then the starting state for the refusals below.
    ASSERT_TRUE(readLampsFile(dir.write("cap.json", lights(kMaxStageEntries)), capped));
    EXPECT_EQ(capped.extraLamps["stage1"].size(), kMaxStageEntries);
    std::string moves;
    // The <= makes one entry more than the cap, 257 here, and the rays below get 1025 in the same
    // way.
    for (size_t i = 0; i <= kMaxStageEntries; ++i)
        moves += std::string(i ? "," : "") + R"({"light": [1, 2, 3], "pos": [4, 5, 6], "dir": [0, -1, 0]})";
    std::string rays;
    for (size_t i = 0; i <= kMaxMeshRays; ++i) rays += std::string(i ? "," : "") + "[1, 2, 3, 0, -1, 0, 4, 0.2]";
    const std::pair<std::string, std::string> over[] = {
        {lights(20000), "\"lights\" of stage stage1 has 20000 entries, more than 256"},
        {R"({"moves": {"stage1": [)" + moves + "]}}", "\"moves\" of stage stage1 has 257 entries, more than 256"},
        {R"({"rays": {"stage1": {"m": [)" + rays + "]}}}", "the rays of m has 1025 entries, more than 1024"},
    };
    for (const auto& [text, reason] : over) {
        LogCapture refused;
        // A copy for each case, so that a table changed by one refusal could not hide in the next.
        EffectTables kept = capped;
        EXPECT_FALSE(readLampsFile(dir.write("over.json", text), kept)) << reason;
        EXPECT_TRUE(refused.contains("[WARN ] modern: lamps.json: " + reason)) << refused.all();
        EXPECT_EQ(kept.extraLamps["stage1"].size(), kMaxStageEntries) << "the tables stay as they were";
        EXPECT_TRUE(kept.lampMoves["stage1"].empty());
    }
}

// The atmosphere's files given what they should not hold: broken, wrongly typed or with
// values past a float's range. A broken file warns and leaves its table as it was; a grate
// off the map is left out, a fog value past range keeps its default, both with a warning.
TEST(AtmosphereFiles, BadSteamFogAndSkyFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        bool read;
        size_t grates; // stage1's after reading (it held one before; a read file adds its own)
        const char* warning;
    } steamCases[] = {
        {"broken", R"({"stages": {"stage1": [)", false, 1, "modern: steam.json: "},
        {"not an array", R"({"stages": {"stage1": {"from": [0, 0, 0]}}})", false, 1, "modern: steam.json: "},
        {"a text for a number", R"({"stages": {"stage1": [{"from": [0, "a", 0], "centre": [0, 0, 0],
            "axis": [1, 0], "half": [1, 1]}]}})", false, 1, "modern: steam.json: "},
        {"short half", R"({"stages": {"stage1": [{"from": [0, 0, 0], "centre": [0, 0, 0],
            "axis": [1, 0], "half": [1]}]}})", false, 1, "modern: steam.json: "},
        {"off the map", R"({"stages": {"stage1": [{"from": [1e300, 0, 0], "centre": [0, 0, 0],
            "axis": [1, 0], "half": [1, 1]}, {"from": [0, 0, 0], "centre": [0, 0, 0],
            "axis": [1, 0], "half": [1e300, 1]}, {"from": [2, 0, 0], "centre": [2, 0, 0],
            "axis": [1, 0], "half": [0.5, 0.3]}]}})", true, 2, "modern: steam.json: stage stage1: a grate off the map"},
    };
    for (const Case& c : steamCases) {
        std::map<std::string, std::vector<SteamSource>> steam;
        // The grate from before the read; a file that is read adds to it, and one that fails
        // leaves it alone.
        steam["stage1"].push_back({});
        LogCapture log;
        EXPECT_EQ(readSteamFile(dir.write("steam.json", c.text), steam), c.read) << c.name;
        // In the "off the map" case two of three grates are left out, one for its "from" and one
        // for its "half", so the count is 1 + 1 = 2.
        EXPECT_EQ(steam["stage1"].size(), c.grates) << c.name;
        EXPECT_TRUE(log.contains(c.warning)) << c.name << "\n" << log.all();
    }

    std::map<std::string, FogSettings> fog;
    LogCapture log;
    // 1e9 is large but fits a float, so only the density, the first wind value and the first
    // colour value are out of range.
    ASSERT_TRUE(readFogFile(dir.write("fog.json", R"({"stages": {"stage1": {"density": 1e300, "distance": 1e9,
        "wind": [1e300, 1], "color": [-1e300, 0.5, 0.5]}}})"),
                            fog));
    const FogSettings& f = fog["stage1"];
    EXPECT_FLOAT_EQ(f.density, 0.3f);
    EXPECT_FLOAT_EQ(f.distance, 1e9f); // far, but a number: the march still takes 32 steps
    // With the right number of values, each component is judged alone: the first keeps its default
    // 0.6 and the second takes the 1 from the file. An array of the wrong length is ignored as a
    // whole instead.
    EXPECT_FLOAT_EQ(f.wind[0], 0.6f);
    EXPECT_FLOAT_EQ(f.wind[1], 1.0f);
    EXPECT_FLOAT_EQ(f.colour.x, 0.05f);
    EXPECT_FLOAT_EQ(f.colour.y, 0.5f);
    // Three values were out of range, but the warning comes once for the stage, unlike the lamps,
    // which warn per entry.
    EXPECT_EQ(log.count("modern: fog.json: stage stage1: a value out of range keeps its default"), 1) << log.all();

    // The set starts with the very name the first text holds, so the second text, a number in
    // place of a name, is what shows that nothing is added.
    std::set<std::string> night{"stage2b"};
    EXPECT_FALSE(readSkyFile(dir.write("sky.json", R"({"night": "stage2b"})"), night));
    EXPECT_FALSE(readSkyFile(dir.write("sky.json", R"({"night": [2]})"), night));
    EXPECT_EQ(night, (std::set<std::string>{"stage2b"}));
    EXPECT_EQ(log.count("modern: sky.json: "), 2) << log.all();
}

// "lights.json" and "steam.json" held to the lamps' count: a stage's list of a section longer
// than any stage's fails the file with its warning, which names the list, and leaves the tables
// as they were; a list at the limit is read whole. (A copy is a light and a halo each frame.)
TEST(LightsAndSteamFiles, AStagesListPastTheLimitFailsTheFile) {
    TempDir dir;
    auto list = [](const char* entry, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += std::string(i ? "," : "") + entry;
        return out;
    };
    const char* placement = R"({"from": [5.2, 2.5, 8], "to": [5.2, 2.5, 11]})";
    const char* grate = R"({"from": [1, 0, 2], "centre": [1, 0, 2], "axis": [1, 0], "half": [0.5, 0.3]})";
    // Both sections of the file take entries of the same shape, so one placement serves for either
    // and only the section's name changes.
    auto lights = [&](const char* section, size_t n) {
        return std::string(R"({")") + section + R"(": {"stage1": [)" + list(placement, n) + "]}}";
    };
    EffectTables at;
    ASSERT_TRUE(readLightsFile(dir.write("at.json", lights("copies", kMaxStageEntries)), at));
    EXPECT_EQ(at.lightCopies["stage1"].size(), kMaxStageEntries);
    const struct {
        std::string text;
        const char* reason;
    } over[] = {
        {lights("copies", 5000), "modern: lights.json: \"copies\" of stage stage1 has 5000 entries, more than 256"},
        {lights("stages", kMaxStageEntries + 1),
         "modern: lights.json: \"stages\" of stage stage1 has 257 entries, more than 256"},
    };
    for (const auto& c : over) {
        EffectTables kept = at;
        LogCapture log;
        EXPECT_FALSE(readLightsFile(dir.write("over.json", c.text), kept)) << c.reason;
        EXPECT_TRUE(log.contains(std::string("[WARN ] ") + c.reason)) << log.all();
        EXPECT_EQ(kept.lightCopies["stage1"].size(), kMaxStageEntries) << "the tables stay as they were";
        // The refused "stages" list must not arrive even in part; the lookup itself creates an
        // empty list, so empty is the expected result.
        EXPECT_TRUE(kept.lightStages["stage1"].empty());
    }

    std::map<std::string, std::vector<SteamSource>> steam;
    ASSERT_TRUE(readSteamFile(
        dir.write("steam.json", R"({"stages": {"stage1": [)" + list(grate, kMaxStageEntries) + "]}}"), steam));
    EXPECT_EQ(steam["stage1"].size(), kMaxStageEntries);
    LogCapture log;
    // The same map goes in again. Reading adds to it, so a list wrongly accepted would show as 256
    // + 257 = 513. The limit counts the file's own list, as the 257 in the warning shows.
    EXPECT_FALSE(readSteamFile(
        dir.write("steam.json", R"({"stages": {"stage1": [)" + list(grate, kMaxStageEntries + 1) + "]}}"), steam));
    EXPECT_TRUE(log.contains("[WARN ] modern: steam.json: \"stages\" of stage stage1 has 257 entries, more than 256"))
        << log.all();
    EXPECT_EQ(steam["stage1"].size(), kMaxStageEntries);
}

// A lamp or a grate beyond the map's reach is off the map though its numbers are floats: it is
// left out with the file's warning as one past a float's range is, and the file reads on. The
// map's edge itself is on it.
TEST(LampsFile, APlaceBeyondTheMapsReachIsOffTheMap) {
    TempDir dir;
    // The first two still fit a float, so a check of the float range alone would let them pass.
    // The other two lie past the map's limit of 1e6, the last by just one unit.
    for (const char* far : {"3e38", "-3.4e38", "2e6", "-1000001"}) {
        // The number is pasted into the JSON as text, so the reader sees it exactly as written
        // here.
        const std::string x = far;
        EffectTables t;
        LogCapture log;
        ASSERT_TRUE(readLampsFile(dir.write("lamps.json", R"({
            "stages": {"stage1": [{"light": [)" + x + R"(, 2, 3], "pos": [4, 5, 6], "dir": [0, 0, 1]},
                                  {"light": [1, 2, 3], "pos": [1e6, 5, -1e6], "dir": [0, 0, 1]}]},
            "moves": {"stage1": [{"light": [1, 2, 3], "pos": [4, )" + x + R"(, 6], "dir": [0, -1, 0]}]},
            "lights": {"stage1": [{"pos": [0, 0, )" + x + R"(], "dir": [0, -1, 0], "color": [1, 1, 1], "attenuation": [1, 0, 0]}]},
            "rays": {"stage1": {"m": [[)" + x + R"(, 2, 3, 0, -1, 0, 4, 0.2]]}}})"),
                                  t))
            << far;
        EXPECT_EQ(t.lampStages["stage1"].size(), 1u) << far << ": the map's edge is on it";
        EXPECT_TRUE(t.lampMoves["stage1"].empty()) << far;
        EXPECT_TRUE(t.extraLamps["stage1"].empty()) << far;
        EXPECT_TRUE(t.rays["stage1"]["m"].empty()) << far;
        // One bad entry in each of the four sections. The number stands in x, y and z in turn, so
        // a check of a single axis would not reach 4.
        EXPECT_EQ(log.count("[WARN ] modern: lamps.json: stage stage1: a lamp off the map is left out"), 4)
            << far << "\n" << log.all();

        // Only the "centre" is far away while "from" is on the map: either point is enough to
        // leave the grate out, and the second grate is still read.
        std::map<std::string, std::vector<SteamSource>> steam;
        LogCapture steamLog;
        ASSERT_TRUE(readSteamFile(dir.write("steam.json", R"({"stages": {"stage1": [
            {"from": [1, 0, 2], "centre": [)" + x + R"(, 0, 2], "axis": [1, 0], "half": [0.5, 0.3]},
            {"from": [1, 0, 2], "centre": [1, 0, 2], "axis": [1, 0], "half": [0.5, 0.3]}]}})"),
                                  steam));
        EXPECT_EQ(steam["stage1"].size(), 1u) << far;
        EXPECT_TRUE(steamLog.contains("modern: steam.json: stage stage1: a grate off the map is left out")) << far;
    }
}

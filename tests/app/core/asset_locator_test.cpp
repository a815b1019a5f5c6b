/*
 * Each case builds a small folder tree in a temporary directory, asks the locator or one of its
 * helper functions for a path, and compares the answer with the one spelled out by hand. The
 * fixture loads its locator from an index of four textures before each test; setting overrideRoot
 * partway through a test brings a second tree into play, so the same call may give another root
 * after that line. The table read by loadSharedFiles is shared by all locators, so the test that
 * fills it also empties it again.
 */
#include "app/core/asset_locator.h"

#include <gtest/gtest.h>

#include "app/core/shared_files.h"
#include "support/test_support.h"

using namespace vorn;
namespace fs = std::filesystem;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// The entries differ in shape: png and hires, png alone, a .tga key with a .png file, and a hires
// object that names no file. The last still counts as a texture, hence the 4 in the line SetUp
// expects.
const char* kIndex = R"({"textures": {
  "wall.bmp": {"png": "wall.png", "hires": {"png": "wall_4x.png"}},
  "floor.bmp": {"png": "floor.png"},
  "sky.tga": {"png": "sky.png"},
  "odd.bmp": {"hires": {}}
}})";

// The two roots lie side by side below data. over() only builds a path: nothing exists there until
// a test writes a file into it.
struct LocatorFixture : ::testing::Test {
    TempDir dir;
    AssetLocator loc;
    fs::path root() const { return dir / "data/TheVorn/assets"; }
    fs::path over() const { return dir / "data/TheVornRemastered/assets"; }
    void SetUp() override {
        // The index has to be on disk before init runs, since init returns false without it.
        dir.write("data/TheVorn/assets/textures/index.json", kIndex);
        LogCapture cap;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // locator that did not load.
        ASSERT_TRUE(loc.init(root()));
        EXPECT_TRUE(cap.contains("assets: " + root().string() + " (4 textures)")) << cap.all();
    }
};

} // namespace

// Blanks are replaced one for one and never trimmed, so " a " keeps its three characters as "_a_".
TEST(AssetKey, LowerCaseAndBlanksBecomeUnderscores) {
    EXPECT_EQ(assetKey("Big Wall.BMP"), "big_wall.bmp");
    EXPECT_EQ(assetKey(" a "), "_a_");
}

// The name becomes a key first and then takes the .glb extension: "Crate 1.X" gives crate_1.glb,
// while "barrel", with no extension to replace, simply gains one. The main root's path is returned
// whether or not a file is there; the override root's only when the file exists.
TEST_F(LocatorFixture, ModelPaths) {
    EXPECT_EQ(loc.modelPath("props", "Crate 1.X"), root() / "models/props/crate_1.glb");
    loc.overrideRoot = over();
    dir.write("data/TheVornRemastered/assets/models/props/crate_1.glb", "");
    EXPECT_EQ(loc.modelPath("props", "Crate 1.X"), over() / "models/props/crate_1.glb");
    // modelPathIn passes over the override root even though the file is there by now.
    EXPECT_EQ(loc.modelPathIn("props", "Crate 1.X"), root() / "models/props/crate_1.glb");
    EXPECT_EQ(loc.modelPath("props", "barrel"), root() / "models/props/barrel.glb"); // no test of the main root
}

// texturePath goes by the index key, in any case of letters. resolveTexture also finds an entry by
// its png name or its bare stem: "wall.png" leads to wall.bmp and "sky" to sky.tga. Either way the
// hires picture is preferred to the original one.
TEST_F(LocatorFixture, TextureResolution) {
    EXPECT_EQ(*loc.texturePath("wall.bmp"), root() / "textures/hires/wall_4x.png");
    EXPECT_EQ(*loc.texturePath("Floor.BMP"), root() / "textures/original/floor.png");
    EXPECT_EQ(*loc.resolveTexture("wall.png"), root() / "textures/hires/wall_4x.png");
    EXPECT_EQ(*loc.resolveTexture("sky"), root() / "textures/original/sky.png");
    EXPECT_FALSE(loc.resolveTexture("nothing.bmp"));
    EXPECT_TRUE(loc.hasHiresTexture("wall.bmp"));
    // Only the key counts here, so "wall.png" is refused although resolveTexture takes it. odd.bmp
    // has a hires object but no file named in it, which is not enough.
    EXPECT_FALSE(loc.hasHiresTexture("wall.png"));
    EXPECT_FALSE(loc.hasHiresTexture("odd.bmp"));
    loc.overrideRoot = over();
    dir.write("data/TheVornRemastered/assets/textures/wall.bmp", "");
    // An override texture lies directly in textures under its key, not in hires or original.
    // texturePath picks it up, while resolveTexture on the next line still answers from the index
    // of the main root.
    EXPECT_EQ(*loc.texturePath("Wall.bmp"), over() / "textures/wall.bmp");
    EXPECT_EQ(*loc.resolveTexture("Wall.bmp"), root() / "textures/hires/wall_4x.png");
    // The names come back sorted, not in the order of the index, and odd.bmp is listed although it
    // has no picture.
    EXPECT_EQ(loc.textureNames(), (std::vector<std::string>{"floor.bmp", "odd.bmp", "sky.tga", "wall.bmp"}));
}

TEST_F(LocatorFixture, SoundMusicVideoAndGamedata) {
    EXPECT_EQ(loc.soundPath("Hit 1.wav"), root() / "audio/sfx/hit_1.wav");
    // soundPath has an answer even when no file exists; overrideSoundPath is empty until the
    // override root holds the file.
    EXPECT_FALSE(loc.overrideSoundPath("hit_1.wav"));
    loc.overrideRoot = over();
    dir.write("data/TheVornRemastered/assets/audio/sfx/hit_1.wav", "");
    EXPECT_EQ(loc.soundPath("Hit 1.wav"), over() / "audio/sfx/hit_1.wav");
    EXPECT_EQ(*loc.overrideSoundPath("hit_1.wav"), over() / "audio/sfx/hit_1.wav");
    EXPECT_EQ(loc.musicPath("Theme.mp3"), root() / "audio/music/theme.mp3");
    // Gamedata names keep their capitals, unlike the sound, music and video names, which are
    // turned into lower-case keys.
    EXPECT_EQ(loc.gamedataPath("Input_Default.json"), root() / "gamedata/Input_Default.json");

    // The files are added from the least to the most preferred, so each write changes the answer:
    // main .mpg as the fallback, main .mp4, override .mpg, override .mp4. The root counts before
    // the extension, as the override's .mpg beats the main root's .mp4.
    EXPECT_EQ(loc.videoPath("Intro"), root() / "video/intro.mpg");
    dir.write("data/TheVorn/assets/video/intro.mp4", "");
    EXPECT_EQ(loc.videoPath("Intro"), root() / "video/intro.mp4");
    dir.write("data/TheVornRemastered/assets/video/intro.mpg", "");
    EXPECT_EQ(loc.videoPath("Intro.avi"), over() / "video/intro.mpg");
    dir.write("data/TheVornRemastered/assets/video/intro.mp4", "");
    EXPECT_EQ(loc.videoPath("Intro"), over() / "video/intro.mp4");
}

TEST_F(LocatorFixture, InitLoadsTheSharedTableFromTheDataFolder) {
    // Neither a.wav is written to disk, so fileExists can only say yes because of this table. It
    // lies in data, two levels above the root given to init.
    dir.write("data/SHARED.txt", "TheVorn/assets/audio/sfx/a.wav\tTheVornRemastered/assets/audio/sfx/a.wav\n");
    AssetLocator again;
    ASSERT_TRUE(again.init(root()));
    EXPECT_TRUE(fileExists(root() / "audio/sfx/a.wav"));
    // Loading from a folder without a table empties the one in memory. Without this, an entry left
    // from an earlier init would hide a later one that read nothing.
    loadSharedFiles(dir / "none");
    EXPECT_FALSE(fileExists(root() / "audio/sfx/a.wav"));

    // A root named with a trailing separator, or with "." and ".." in it, is the same folder.
    for (const fs::path& named : {fs::path(root().string() + "/"), root() / "." / "", root() / ".." / "assets"}) {
        AssetLocator slash;
        ASSERT_TRUE(slash.init(named)) << named;
        // In std::filesystem the parent of "x/assets/" is "x/assets", so climbing from the name as
        // given would stop one folder short of data. The stored root must therefore be the plain
        // spelling.
        EXPECT_EQ(slash.root, root()) << named;
        EXPECT_TRUE(fileExists(root() / "audio/sfx/a.wav")) << named << ": SHARED.txt was not read";
        loadSharedFiles(dir / "none");
    }
}

// A missing index is an answer (false and a log line); one that is there but has the wrong shape
// or broken syntax throws. An object without "textures" is accepted. The one locator is used
// throughout, so init must also work after an earlier call threw.
TEST(AssetLocatorInit, MissingIndexAndMalformedIndex) {
    TempDir dir;
    AssetLocator loc;
    LogCapture cap;
    EXPECT_FALSE(loc.init(dir / "nowhere"));
    EXPECT_TRUE(cap.contains("missing " + (dir / "nowhere/textures/index.json").string())) << cap.all();
    dir.write("r/textures/index.json", R"({"textures": {"a.bmp": {"png": 5}}})");
    EXPECT_THROW(loc.init(dir / "r"), std::exception);
    dir.write("r/textures/index.json", R"({"textures": {"a.bmp": []}})");
    EXPECT_THROW(loc.init(dir / "r"), std::exception);
    dir.write("r/textures/index.json", "{broken");
    // EXPECT_THROW cannot look at the message, which has to name the file at fault.
    try {
        loc.init(dir / "r");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("index.json"), std::string::npos) << e.what();
    }
    dir.write("r/textures/index.json", R"({"other": 1})");
    EXPECT_TRUE(loc.init(dir / "r"));
}

TEST(FindAssetRoots, SearchesEightLevelsAndPrefersData) {
    TempDir dir;
    dir.write("data/TheVorn/assets/textures/index.json", "{}");
    fs::path deep = dir.path();
    // deep ends seven levels below dir, so dir is the eighth folder looked at, counting the start.
    // From deep/x it would be the ninth, and the search gives up before it.
    for (int i = 0; i < 7; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep / "x");
    EXPECT_EQ(*findAssetRoots(deep), dir / "data/TheVorn/assets");
    EXPECT_FALSE(findAssetRoots(deep / "x"));
    dir.write("assets/textures/index.json", "{}");
    EXPECT_EQ(*findAssetRoots(dir.path()), dir / "data/TheVorn/assets");
    TempDir other;
    other.write("assets/textures/index.json", "{}");
    EXPECT_EQ(*findAssetRoots(other.path() / ""), other / "assets");
}

// The bin folders are never created: the search climbs from a start that does not exist. The
// executable's tree is written second, while the other stays in place, so the changed answer shows
// which start comes first.
TEST(SearchAssetRoot, TheExecutablesFolderFirstThenTheWorkingFolder) {
    TempDir exe, work;
    work.write("assets/textures/index.json", "{}");
    EXPECT_EQ(*searchAssetRoot(exe / "bin", work.path()), work / "assets") << "the working folder when the "
                                                                              "executable's has none";
    exe.write("data/TheVorn/assets/textures/index.json", "{}");
    EXPECT_EQ(*searchAssetRoot(exe / "bin", work.path()), exe / "data/TheVorn/assets") << "the executable's first";
    EXPECT_EQ(*searchAssetRoot({}, work.path()), work / "assets");

    TempDir none;
    LogCapture cap;
    EXPECT_FALSE(searchAssetRoot(none / "bin", none.path()));
    EXPECT_FALSE(searchAssetRoot({}, {}));
    // One error for each failed search, however many starts it was given, and also when both are
    // empty.
    EXPECT_EQ(cap.count("[ERROR] assets folder not found (looked upward from the executable and the working "
                        "directory)"),
              2);
}

// Without a root named, the locator finds the sample tree beside the test executables.
TEST(AssetLocatorInit, WithoutARootItSearchesFromTheExecutable) {
    AssetLocator loc;
    ASSERT_TRUE(loc.init({}));
    EXPECT_EQ(loc.root, fs::path(VORN_BINARY_DIR) / "bin" / "data" / "TheVorn" / "assets");
}

// Dots are judged by whole path elements, so "a..b.png" passes while ".." between separators does
// not. A backslash counts as a separator too, even on Linux.
TEST(SafeAssetName, RefusesAbsoluteAndClimbingNames) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"wall.bmp", true},   {"models/x/a.glb", true}, {"a..b.png", true},
        {"", false},          {"/etc/passwd", false},   {"../up.png", false},
        {"a/../../b", false}, {"a\\..\\b", false},      {"C:\\x", true /* a file name with a colon on Linux */},
    };
    for (auto c : cases) EXPECT_EQ(isSafeAssetName(c.name), c.ok) << c.name;
}

// A name the file system cannot take is refused where it is read, as a climbing name is: an
// element of more than 251 bytes (the file system's 255, less room for the extension a reader
// puts in its place), more than 1024 bytes in all, or a NUL byte.
TEST(SafeAssetName, RefusesNamesTheFileSystemCannotTake) {
    const std::string longest(kLongestAssetNameElement, 'a');
    // The names are std::string here because a C string would end at the NUL byte. The limit on an
    // element applies to folders as well as to the last part: longest + ".x" is 253 bytes and
    // already too long.
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {longest, true},
        {longest + ".x", false},
        {"sub/" + longest, true},
        {"sub/" + longest + "b/c.png", false},
        {std::string(256, 'a'), false},
        {[] {
             // 300 times four bytes plus five makes 1205, over the total limit although no element
             // is longer than five.
             std::string many;
             for (int i = 0; i < 300; ++i) many += "abc/";
             return many + "x.png";
         }(),
         false},
        {std::string("a\0b.png", 7), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeAssetName(c.name), c.ok) << c.name.size() << " bytes";
    vorn::test::LogCapture log;
    // The warning quotes only the first 32 bytes of a long name and gives its full size.
    EXPECT_FALSE(acceptAssetName(std::string(256, 'v'), "intro file \"clips\"[1].\"video\""));
    EXPECT_TRUE(log.contains("[WARN ] assets: intro file \"clips\"[1].\"video\" refused: \"" + std::string(32, 'v') +
                             "...\" (256 bytes) is longer than a file name may be"))
        << log.all();
}

// Asked for a name that is too long for the file system, the locator answers that no such file
// is there instead of raising the file system's error (which would end the run).
TEST(AssetLocator, ANameTooLongForTheFileSystemIsNoFileThere) {
    TempDir dir;
    dir.write("r/textures/index.json", R"({"textures": {}})");
    AssetLocator loc;
    ASSERT_TRUE(loc.init(dir / "r"));
    loc.overrideRoot = dir / "o";
    // With overrideRoot set, the lookup has to probe the disk with this 300-byte name before it
    // falls back to the main root.
    const std::string tooLong(300, 'n');
    EXPECT_NO_THROW(EXPECT_EQ(loc.videoPath(tooLong), dir / "r" / "video" / (tooLong + ".mpg")));
    EXPECT_NO_THROW(EXPECT_EQ(loc.modelPath("x", tooLong + ".x"), loc.modelPathIn("x", tooLong + ".x")));
}

TEST(AssetLocator, AcceptAssetNameWarnsWhereARefusedNameCameFrom) {
    vorn::test::LogCapture log;
    // An empty name is accepted without a warning, although isSafeAssetName refuses it.
    EXPECT_TRUE(acceptAssetName("", "character 'x' \"model\""));
    EXPECT_TRUE(acceptAssetName("sub/max.glb", "character 'x' \"model\""));
    EXPECT_EQ(log.count("refused"), 0);
    EXPECT_FALSE(acceptAssetName("../max.glb", "character 'x' \"model\""));
    EXPECT_TRUE(log.contains("[WARN ] assets: character 'x' \"model\" refused: \"../max.glb\"")) << log.all();
}

TEST(AssetLocatorInit, IndexEntriesStayInsideTheirTextureFolders) {
    TempDir dir;
    dir.write("r/textures/index.json", R"({"textures": {
      "passwd.bmp": {"png": "/etc/passwd"},
      "up.bmp": {"png": "../../../secret.png"},
      "win.bmp": {"png": "..\\..\\secret.png"},
      "hires.bmp": {"png": "fine.png", "hires": {"png": "/etc/shadow"}},
      "good.bmp": {"png": "sub/good.png", "hires": {"png": "good_4x.png"}}
    }})");
    AssetLocator loc;
    LogCapture cap;
    ASSERT_TRUE(loc.init(dir / "r"));
    // One refusal each for passwd, up and win, and one for the hires picture of hires.bmp. A
    // refused entry does not fail init; it is just not found afterwards.
    EXPECT_EQ(cap.count("refused"), 4) << cap.all();
    EXPECT_TRUE(cap.contains("assets: texture index 'passwd.bmp' png refused: \"/etc/passwd\"")) << cap.all();
    EXPECT_FALSE(loc.resolveTexture("passwd.bmp"));
    EXPECT_FALSE(loc.resolveTexture("up.bmp"));
    EXPECT_FALSE(loc.resolveTexture("win.bmp"));
    EXPECT_EQ(*loc.resolveTexture("hires.bmp"), dir / "r/textures/original/fine.png"); // its bad hires only dropped
    EXPECT_EQ(*loc.resolveTexture("good.bmp"), dir / "r/textures/hires/good_4x.png");
}

TEST(AssetLocatorInit, AnIndexThatIsNoRegularFileIsReportedNotRead) {
    TempDir dir;
    fs::create_directories(dir / "r/textures");
    // /dev/zero never ends, so the kind of file must be checked before any reading starts.
    fs::create_symlink("/dev/zero", dir / "r/textures/index.json");
    AssetLocator loc;
    LogCapture cap;
    EXPECT_FALSE(loc.init(dir / "r"));
    EXPECT_TRUE(cap.contains("index.json cannot be read (not a regular file)")) << cap.all();
}

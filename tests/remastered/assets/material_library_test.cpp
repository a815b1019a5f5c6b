// The material library on llvmpipe: its index, the values of a "material.json", decodes that
// become GL sets a few at a time, the stage's counters, sets let go at a stage's start, and
// the originals shrunk to a quarter a side and read again at full size.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "diagnostics/file_trace.h"
#include "gl/loader.h"
#include "remastered/assets/material_library.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

// Fills all four channels with 128, then sets every fourth byte to `alpha`, so the picture is one
// flat grey whose opacity alone varies. The assertion inside returns from this helper only (which
// is why it returns void): a failed write marks the test as failed, but the caller carries on.
void writeMap(const std::filesystem::path& file, int w, int h, uint8_t alpha = 255) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * size_t(h) * 4, 128);
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = alpha;
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(writePicture(file, p));
}

// A material folder: its three maps (albedo w x h) and a "material.json".
void writeFolder(const std::filesystem::path& dir, int w, int h, const std::string& json, bool orms = true) {
    // Only the albedo takes the size asked for; the two packed maps stay at 4 x 4, so a test that
    // reads a width of 8 knows it is looking at the albedo. Without `orms` the third map is left
    // out, which makes the folder an incomplete material.
    writeMap(dir / "albedo.png", w, h);
    writeMap(dir / "packed_nh.png", 4, 4);
    if (orms) writeMap(dir / "packed_orms.png", 4, 4);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a library reads the folder.
    std::ofstream(dir / "material.json") << json;
}

// A texture with a name and no GL storage made here. That is enough to ask for a material, since
// the index is keyed by name; tests that measure or shrink the original need makeOriginal as well.
gl::Texture named(const std::string& name) {
    gl::Texture t;
    t.name = name;
    return t;
}

// An opaque (or, with one texel of alpha 254, not quite) original of w x h, read from file.
void makeOriginal(gl::Texture& t, int w, int h, bool mips, bool oneTranslucent = false,
                  const std::filesystem::path& file = {}) {
    // Grey 200 with alpha 255 throughout; `oneTranslucent` then lowers the first texel alone to
    // 254, the smallest step away from opaque. A check that sampled only some texels, or allowed a
    // tolerance, could miss it.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 200);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (oneTranslucent) px[3] = 254;
    gl::TextureDesc desc;
    // The mip chain matters to the memory sums: an original with mips counts a third more bytes
    // than its base level.
    desc.mipmaps = mips;
    t.create(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), desc);
    t.path = file;
}

// Asks the driver for the width of level 0 instead of reading `t.width`, because the recorded size
// stays at the original's after a shrink. The texture is left bound.
int levelWidth(const gl::Texture& t) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Maps decoded from their PNGs only, uploaded uncompressed.
MaterialOptions uncompressed() {
    // Without BC7 each map goes up as RGBA8, so the tests that count uncompressed maps can expect
    // three for each complete set.
    MaterialOptions o;
    o.useBc7 = false;
    return o;
}

// The format the driver reports for the level, which shows whether BPTC blocks or plain texels
// were really uploaded.
GLint internalFormat(const gl::Texture& t, int level = 0) {
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return format;
}

// An opaque square of random colours, which BC7 cannot keep well enough.
Picture grainyPicture(int side, uint32_t seed) {
    // A linear congruential generator: the unsigned product wraps modulo 2^32, and the top byte is
    // used because the low bits of such a generator repeat quickly. From seed 7 the first state is
    // 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61. The seed also advances on alpha
    // bytes, though 255 is stored there. The same seed gives the same picture on each run.
    Picture p;
    p.width = p.height = side;
    p.rgba.resize(size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p.rgba[i] = i % 4 == 3 ? 255 : uint8_t(seed >> 24);
    }
    return p;
}

// Each test gets its own temporary folder holding a "materials" tree. The order is: write the
// folders, call index(), then construct the MaterialLibrary, because the constructor is what reads
// the index.
class MaterialLibraryGl : public GlTest {
protected:
    void index(const nlohmann::json& materials) {
        root_.write("materials/index.json", nlohmann::json{{"materials", materials}}.dump());
    }
    std::filesystem::path folder() const { return root_.path() / "materials"; }
    // A fixture member outlives the locals of the test body, so the files are still there while a
    // library declared in a test is being destroyed.
    TempDir root_;
};

} // namespace

// Two states of the index in turn: no file, then a file with one entry of the wrong type. Each log
// capture is made before its library, since the messages come from the constructor.
TEST(MaterialIndex, AMissingOrBrokenIndexIsToldAndKeepsWhatItRead) {
    TempDir root;
    {
        LogCapture log;
        MaterialLibrary lib(root.path() / "materials");
        EXPECT_EQ(lib.indexSize(), 0u);
        EXPECT_TRUE(log.contains("materials: no " + (root.path() / "materials" / "index.json").string() +
                                 " (run tools/materials/matgen build)"));
        EXPECT_FALSE(log.contains("PBR materials in"));
    }
    // The number at "b.bmp" is what makes this index invalid. The entry before it must be kept;
    // whether "c.bmp" after it survives is left open, which is why the expected count below is
    // taken from indexSize().
    root.write("materials/index.json", R"({"materials": {"a.bmp": "stone", "b.bmp": 3, "c.bmp": "wood"}})");
    LogCapture log;
    MaterialLibrary lib(root.path() / "materials");
    EXPECT_TRUE(lib.inIndex("a.bmp"));
    EXPECT_FALSE(lib.inIndex("b.bmp"));
    EXPECT_TRUE(log.contains("materials: invalid index.json (")) << log.all();
    EXPECT_TRUE(log.contains("materials: " + std::to_string(lib.indexSize()) + " PBR materials in "));
    EXPECT_FALSE(lib.inIndex("A.BMP")) << "names are compared byte for byte";
}

// A pipe with nobody writing to it where the index should be is refused at once, and told as
// what it is (not as a missing index): the pipeline's start never waits on it. So are a link to
// an endless device and a folder.
TEST(MaterialIndex, APipeInPlaceOfTheIndexIsRefusedAtOnce) {
    // Each kind of non-file gets a fresh folder, so nothing left by one case stands where the next
    // is made.
    for (const vorn::test::NotAFile& c : vorn::test::notAFile()) {
        TempDir root;
        std::filesystem::create_directories(root / "materials");
        const std::filesystem::path index = root / "materials" / "index.json";
        c.make(index);
        LogCapture log;
        // Opening a pipe for reading normally waits until somebody opens it for writing. The clock
        // starts before the constructor, and the five seconds leave room for a slow machine while
        // still telling a refusal from a wait.
        const auto t0 = std::chrono::steady_clock::now();
        MaterialLibrary lib(root.path() / "materials");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0) << c.what;
        EXPECT_EQ(lib.indexSize(), 0u) << c.what;
        EXPECT_TRUE(log.contains("[WARN ] materials: " + index.string() + ": cannot be read (" + c.why + ")"))
            << c.what << ": " << log.all();
        EXPECT_FALSE(log.contains("materials: no ")) << c.what << ": told as a missing index";
        EXPECT_FALSE(log.contains("PBR materials in")) << c.what << ": the index was never opened";
    }
}

// The index's folder names stay inside the materials folder, as the texture index's file
// names stay inside theirs: a name that is absolute or climbs out is refused with a warning.
TEST(MaterialIndex, FolderNamesStayInsideTheMaterialsFolder) {
    // Four ways out of the folder: an absolute path, a plain climb, a climb written with
    // backslashes, and "sub/../../outside", which goes down one level and up two and so ends one
    // above the start. "stone/wet" shows that a nested folder is still allowed.
    TempDir root;
    root.write("materials/index.json", R"({"materials": {"abs.bmp": "/etc", "up.bmp": "../../outside",
        "win.bmp": "..\\..\\outside", "deep.bmp": "sub/../../outside", "good.bmp": "stone/wet", "plain.bmp": "wood"}})");
    LogCapture log;
    MaterialLibrary lib(root.path() / "materials");
    for (const char* refused : {"abs.bmp", "up.bmp", "win.bmp", "deep.bmp"}) {
        EXPECT_FALSE(lib.inIndex(refused)) << refused;
        EXPECT_TRUE(log.contains(std::string("[WARN ] assets: materials index '") + refused + "' refused: "))
            << log.all();
    }
    EXPECT_TRUE(lib.inIndex("good.bmp"));
    EXPECT_TRUE(lib.inIndex("plain.bmp"));
    // Six entries less the four refused: one bad name drops its own entry and not the rest of the
    // index.
    EXPECT_TRUE(log.contains("materials: 2 PBR materials in ")) << log.all();
}

// Covers values read as written, values brought into range and values that make the file fail. An
// `eyeOcclusionOpen` of 0 comes back as 0.05 and one of 3 as 1, so the usable range is 0.05 to 1.
// "muck" lands in the fourth number of `waterLook`, and the first stays at 1 when it is not given.
TEST(MaterialIndex, TheValuesOfAMaterialFile) {
    const MaterialValues v = readMaterialValues(
        R"({"uvScale": 2, "planar": [3, 4], "roadLayer": true, "eyeOcclusionOpen": 0, "waterLook": {"muck": 0.5},
            "hair": {"centre": [1, 2, 3, 4]}, "generated": {"parallaxDepth": 0.03, "dirt": 0.5, "puddles": 1}})");
    EXPECT_EQ(v.uvScale, 2.0f);
    EXPECT_EQ(v.planar[1], 4.0f);
    EXPECT_TRUE(v.roadLayer);
    EXPECT_FLOAT_EQ(v.eyeOcclusionOpen, 0.05f);
    EXPECT_EQ(v.waterLook[3], 0.5f);
    EXPECT_EQ(v.waterLook[0], 1.0f);
    EXPECT_TRUE(v.hair);
    EXPECT_EQ(v.hairCentre.z, 3.0f);
    EXPECT_FLOAT_EQ(v.parallaxDepth, 0.03f);
    EXPECT_EQ(v.puddles, 1.0f);
    // Malformed input falls into two groups. A "planar" that is not a pair of numbers, or a "hair"
    // without a "centre", is ignored and leaves the default. A missing "generated", a value of the
    // wrong type such as a number for "roadLayer", or a "centre" that is too short throws. For the
    // throwing rows the last three columns are not looked at.
    struct Case {
        const char* json;
        bool throws;
        float planar0, occlusion;
        bool hair;
    } cases[] = {
        {R"({"planar": [2], "generated": {}})", false, 0, 1, false},
        {R"({"planar": 2, "generated": {}})", false, 0, 1, false},
        {R"({"eyeOcclusionOpen": 3, "generated": {}})", false, 0, 1, false},
        {R"({"hair": {"colour": 1}, "generated": {}})", false, 0, 1, false},
        {R"({})", true, 0, 1, false},
        {R"({"roadLayer": 1, "generated": {}})", true, 0, 1, false},
        {R"({"relief": "high", "generated": {}})", true, 0, 1, false},
        {R"({"hair": {"centre": [1, 2]}, "generated": {}})", true, 0, 1, false},
        {R"([1, 2])", true, 0, 1, false},
        {R"(not json)", true, 0, 1, false},
    };
    for (const Case& c : cases) {
        if (c.throws) {
            EXPECT_ANY_THROW(readMaterialValues(c.json)) << c.json;
            continue;
        }
        const MaterialValues r = readMaterialValues(c.json);
        EXPECT_EQ(r.planar[0], c.planar0) << c.json;
        EXPECT_EQ(r.eyeOcclusionOpen, c.occlusion) << c.json;
        EXPECT_EQ(r.hair, c.hair) << c.json;
    }
}

// With a limit of 20 the 64 x 16 picture goes to 32 x 8, still too wide, and then to 16 x 4. Both
// sides are halved together, so the shape is kept even though the height was within the limit from
// the start.
TEST(MaterialIndex, AMapLargerThanTheLimitIsHalvedUntilItFits) {
    TempDir dir;
    writeMap(dir.path() / "big.png", 64, 16);
    MaterialMap map;
    std::string message;
    ASSERT_TRUE(DdsCache::load(dir.path() / "big.png", {}, 0, false, 20, map, &message));
    EXPECT_EQ(map.width, 16);
    EXPECT_EQ(map.height, 4);
    // One level of 16 * 4 texels at 4 bytes each, 256 bytes: plain RGBA with no smaller levels in
    // the map.
    ASSERT_EQ(map.levels.size(), 1u);
    EXPECT_EQ(map.levels[0].bytes.size(), 16u * 4 * 4);
    EXPECT_FALSE(map.bc7);
    EXPECT_FALSE(map.hasAlpha);
    writeMap(dir.path() / "clear.png", 2, 2, 0);
    // A limit of 2^30 is far above the picture's size, so from here on no halving takes place and
    // only alpha and failures are tested.
    ASSERT_TRUE(DdsCache::load(dir.path() / "clear.png", {}, 0, false, 1 << 30, map, &message));
    EXPECT_TRUE(map.hasAlpha);
    // `map` still holds the picture loaded just before. A failed load must empty it, or a caller
    // that overlooked the result would go on with another file's texels.
    EXPECT_FALSE(DdsCache::load(dir.path() / "none.png", {}, 0, false, 1 << 30, map, &message));
    EXPECT_EQ(message, "no " + (dir.path() / "none.png").string());
    EXPECT_TRUE(map.levels.empty());
    dir.write("bad.png", "not a picture");
    // A file that exists but does not decode gets its own message, "cannot read" instead of "no",
    // so the log tells a damaged map from an absent one.
    EXPECT_FALSE(DdsCache::load(dir.path() / "bad.png", {}, 0, false, 1 << 30, map, &message));
    EXPECT_EQ(message, "cannot read " + (dir.path() / "bad.png").string());
}

// Follows a request through its life: the first materialFor() returns null and queues the decode,
// finishPending() turns finished decodes into GL sets, and a later materialFor() returns the set.
// Callers must therefore cope with null and ask again.
TEST_F(MaterialLibraryGl, DecodesBecomeSetsAFewAtATime) {
    writeFolder(folder() / "stone", 8, 4, R"({"uvScale": 2, "generated": {"parallaxDepth": 0.02}})");
    writeFolder(folder() / "broken", 4, 4, R"({"generated": {}})", false);
    index({{"stone.bmp", "stone"}, {"stone2.bmp", "stone"}, {"broken.bmp", "broken"}});
    MaterialLibrary lib(folder());
    lib.setOptions(uncompressed());
    gl::Texture stone = named("stone.bmp"), stone2 = named("stone2.bmp"), broken = named("broken.bmp"),
                plain = named("plain.bmp");
    EXPECT_EQ(lib.materialFor(&stone), nullptr) << "the first request starts the decode";
    EXPECT_TRUE(lib.decodePending(&stone));
    EXPECT_EQ(lib.materialFor(&plain), nullptr);
    EXPECT_FALSE(lib.decodePending(&plain)) << "not in the index: nothing to decode";
    (void)lib.materialFor(&stone2);
    (void)lib.materialFor(&broken);
    EXPECT_EQ(lib.pendingCount(), 3u);
    // With a limit of zero no set is made and the three requests stay queued; finishPending()
    // below then clears them all.
    EXPECT_EQ(lib.makeReady(0), 0);
    EXPECT_EQ(lib.pendingCount(), 3u);
    LogCapture log;
    // The count is of requests dealt with, not of sets made: the broken material is one of the
    // three although it ends without a set.
    EXPECT_EQ(lib.finishPending(), 3);
    EXPECT_EQ(lib.pendingCount(), 0u);
    const MaterialSet* a = lib.materialFor(&stone);
    const MaterialSet* b = lib.materialFor(&stone2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b) << "two names of one folder: two decodes, two sets";
    EXPECT_EQ(a->uvScale, 2.0f);
    EXPECT_FLOAT_EQ(a->parallaxDepth, 0.02f);
    ASSERT_NE(a->albedo, nullptr);
    EXPECT_NE(a->albedo->id, 0u);
    EXPECT_EQ(a->albedo->width, 8);
    EXPECT_NE(a->orms->id, 0u);
    EXPECT_FALSE(a->hasClasses);
    EXPECT_EQ(lib.materialFor(&broken), nullptr);
    EXPECT_EQ(log.count("materials: " + (folder() / "broken").string() + " incomplete, using the plain texture"), 1);
    (void)lib.materialFor(&broken);
    EXPECT_EQ(lib.pendingCount(), 0u) << "an incomplete material is not tried again";
    // The broken folder's two maps that do exist are not in these counts. The cache counters stay
    // at 0 because these options give no cache folder.
    const MaterialLibrary::LoadStats stats = lib.loadStats();
    EXPECT_EQ(stats.mapsUncompressed, 6) << "three maps of each of the two sets";
    EXPECT_EQ(stats.mapsFromCache, 0);
    EXPECT_EQ(stats.mapsMade, 0);
    lib.beginStage();
    EXPECT_EQ(lib.loadStats().mapsUncompressed, 0) << "counted from the stage's start";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The release works on what was asked for since beginStage(), so the order is beginStage(), then
// the stage's requests, then releaseUnused(). A set requested before beginStage() alone counts as
// unused.
TEST_F(MaterialLibraryGl, SetsTheNewStageDidNotAskForAreLetGo) {
    writeFolder(folder() / "stone", 4, 4, R"({"generated": {}})");
    writeFolder(folder() / "wood", 4, 4, R"({"generated": {}})");
    // "broken.bmp" points to a folder that is never written, which gives a texture whose decode
    // finishes without a set.
    index({{"stone.bmp", "stone"}, {"wood.bmp", "wood"}, {"broken.bmp", "none"}});
    MaterialLibrary lib(folder());
    lib.setOptions(uncompressed());
    gl::Texture stone = named("stone.bmp"), wood = named("wood.bmp"), broken = named("broken.bmp");
    for (gl::Texture* t : {&stone, &wood, &broken}) (void)lib.materialFor(t);
    lib.finishPending();
    lib.beginStage(); // stage B asks for the wood only
    (void)lib.materialFor(&wood);
    const MaterialLibrary::Released r = lib.releaseUnused();
    EXPECT_EQ(r.count, 1);
    // A 4 x 4 map is 64 bytes, its whole mip chain is counted as 4/3 of that, and three maps come
    // to 256 bytes, here turned into megabytes of 1024 * 1024 bytes.
    EXPECT_NEAR(r.megabytes, 3 * 4.0 * 4 * 4 * 4 / 3 / (1024.0 * 1024.0), 1e-9) << "three 4 x 4 chains";
    EXPECT_NE(lib.materialFor(&wood), nullptr);
    // This call does two things: it shows that the set is gone, and it queues the new decode that
    // the next check looks for.
    EXPECT_EQ(lib.materialFor(&stone), nullptr) << "let go: a new request decodes it again";
    EXPECT_TRUE(lib.decodePending(&stone));
    (void)lib.materialFor(&broken);
    EXPECT_FALSE(lib.decodePending(&broken)) << "a texture without a usable set stays remembered";
    // Finishes the stone's decode, so both sets exist when the release is switched off. Neither is
    // requested in the stage that follows, so the zero below comes from the option and not from
    // there being nothing to release.
    lib.finishPending();
    MaterialOptions keep = uncompressed();
    keep.releaseUnused = false;
    lib.setOptions(keep);
    lib.beginStage();
    const MaterialLibrary::Released none = lib.releaseUnused();
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.megabytes, 0.0);
    EXPECT_NE(lib.materialFor(&wood), nullptr);
}

TEST_F(MaterialLibraryGl, OpaqueOriginalsAreShrunkToAQuarterAndReadAgain) {
    writeFolder(folder() / "stone", 4, 4, R"({"generated": {}})");
    index({{"stone.bmp", "stone"}, {"wall.bmp", "stone"}, {"glass.bmp", "stone"}, {"small.bmp", "stone"}});
    MaterialLibrary lib(folder());
    // Five originals of one name ask while it decodes: the first four are its requesters.
    std::vector<gl::Texture> copies(5);
    // The vector has its full size before any request is made. shrinkOriginals() takes no
    // arguments and works on textures seen in earlier requests, so they must not move or be
    // destroyed in between.
    for (gl::Texture& t : copies) {
        t.name = "stone.bmp";
        makeOriginal(t, 512, 512, false);
    }
    // The sizes probe the limit. 511 x 511 is one short of the copies' 512 x 512 and is left
    // alone, while the wall is shrunk despite its 256 side: 256 x 1024 has as many texels as 512 x
    // 512.
    gl::Texture wall = named("wall.bmp"), glass = named("glass.bmp"), small = named("small.bmp");
    writeMap(root_.path() / "wall.png", 256, 1024);
    makeOriginal(wall, 256, 1024, true, false, root_.path() / "wall.png");
    makeOriginal(glass, 1024, 1024, false, true);
    makeOriginal(small, 511, 511, false);
    // The order of these requests decides which copies are kept as requesters: elements 0 to 3
    // fill the four places and element 4 comes too late.
    for (gl::Texture& t : copies) (void)lib.materialFor(&t);
    for (gl::Texture* t : {&wall, &glass, &small}) (void)lib.materialFor(t);
    lib.finishPending();
    (void)lib.materialFor(&wall); // a second request: listed once
    const MaterialLibrary::Shrunk s = lib.shrinkOriginals();
    EXPECT_EQ(s.count, 5) << "four requesters of the stone and the wall";
    EXPECT_EQ(levelWidth(copies[0]), 128);
    EXPECT_EQ(levelWidth(copies[3]), 128);
    EXPECT_EQ(levelWidth(copies[4]), 512) << "the fifth is no requester";
    EXPECT_EQ(levelWidth(wall), 64) << "256 x 1024 becomes 64 x 256";
    EXPECT_EQ(wall.width, 256) << "the recorded size stays";
    EXPECT_EQ(levelWidth(glass), 1024) << "one texel of alpha 254 keeps it whole";
    EXPECT_EQ(levelWidth(small), 511);
    // Four copies without mips take 4 * 512 * 512 * 4 bytes, 4 MB, and the wall with its chain 4/3
    // MB, so about 5.33 MB before. A quarter a side is a sixteenth of the texels, which leaves
    // about 0.33 MB.
    const double full = 4 * 512.0 * 512 * 4 + 256.0 * 1024 * 4 * 4 / 3;
    EXPECT_NEAR(s.megabytesBefore, full / (1024.0 * 1024.0), 1e-9);
    EXPECT_NEAR(s.megabytesAfter, s.megabytesBefore / 16, 1e-9);
    // The glass and the small texture were turned down by the first call, and they are not looked
    // at again either.
    EXPECT_EQ(lib.shrinkOriginals().count, 0) << "each original is considered once";

    // Back to full size: the wall from its file; the stone copies have no file to read.
    LogCapture log;
    // The count is of originals really read again. Of the five that were shrunk only the wall has
    // a path, so the stone copies stay at 128.
    EXPECT_EQ(lib.restoreOriginals(), 1);
    EXPECT_EQ(levelWidth(wall), 256);
    // A later stage whose set replaces it again shrinks it again.
    lib.beginStage();
    // No request has been made since the new stage began, so all four sets go, those of the
    // unshrunk glass and small textures included.
    EXPECT_EQ(lib.releaseUnused().count, 4) << "the sets of the four names";
    (void)lib.materialFor(&wall);
    lib.finishPending();
    // Being restored makes the wall eligible again, although an original is otherwise considered
    // once.
    EXPECT_EQ(lib.shrinkOriginals().count, 1);
    EXPECT_EQ(levelWidth(wall), 64);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaterialLibraryGl, AShrunkOriginalWhoseFileWentStaysSmaller) {
    writeFolder(folder() / "stone", 4, 4, R"({"generated": {}})");
    index({{"wall.bmp", "stone"}});
    MaterialLibrary lib(folder());
    gl::Texture wall = named("wall.bmp");
    writeMap(root_.path() / "wall.png", 512, 512);
    makeOriginal(wall, 512, 512, false, false, root_.path() / "wall.png");
    (void)lib.materialFor(&wall);
    lib.finishPending();
    ASSERT_EQ(lib.shrinkOriginals().count, 1);
    // The file goes after the shrink and before the restore, the moment at which the full-size
    // texels exist nowhere else. The restore must then leave the 128-wide texture usable and not
    // count it.
    std::filesystem::remove(root_.path() / "wall.png");
    LogCapture log;
    EXPECT_EQ(lib.restoreOriginals(), 0);
    EXPECT_TRUE(
        log.contains("materials: " + (root_.path() / "wall.png").string() + " not read again: it stays smaller"));
    EXPECT_EQ(levelWidth(wall), 128);
}

// With the cache on, a first library makes every map and writes its file, a second reads them
// all from there; BC7 maps go to the driver as BPTC, a map that BC7 would spoil as RGBA8 with
// its whole chain.
TEST_F(MaterialLibraryGl, MapsComeThroughTheCacheAndBc7OnesAreUploadedAsBptc) {
    writeFolder(folder() / "stone", 16, 8, R"({"generated": {}})");
    // Replaces the flat map that writeFolder() has just written, so the folder holds two maps BC7
    // keeps well and one it does not.
    ASSERT_TRUE(writePicture(folder() / "stone" / "packed_orms.png", grainyPicture(16, 99)));
    index({{"stone.bmp", "stone"}});
    MaterialOptions options;
    options.cacheDir = root_.path() / "cache";
    // The library is built anew in each round, so the cache folder is all that passes from the
    // first to the second.
    for (int run = 0; run < 2; ++run) {
        MaterialLibrary lib(folder());
        lib.setOptions(options);
        gl::Texture stone = named("stone.bmp");
        (void)lib.materialFor(&stone);
        ASSERT_EQ(lib.finishPending(), 1);
        const MaterialSet* set = lib.materialFor(&stone);
        ASSERT_NE(set, nullptr);
        const MaterialLibrary::LoadStats stats = lib.loadStats();
        EXPECT_EQ(stats.mapsMade, run == 0 ? 3 : 0) << run;
        EXPECT_EQ(stats.mapsFromCache, run == 0 ? 0 : 3) << run;
        // This counter overlaps the other two: the grained map is also one of the three made in
        // the first run and one of the three read from the cache in the second.
        EXPECT_EQ(stats.mapsUncompressed, 1) << "the grained map, in run " << run;
        EXPECT_EQ(internalFormat(*set->albedo), GL_COMPRESSED_RGBA_BPTC_UNORM);
        EXPECT_EQ(internalFormat(*set->normalHeight), GL_COMPRESSED_RGBA_BPTC_UNORM);
        EXPECT_EQ(internalFormat(*set->orms), GL_RGBA8);
        // The chain is 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1, so level 4 is the last. The levels
        // smaller than a 4 x 4 block must be compressed as well.
        EXPECT_EQ(internalFormat(*set->albedo, 4), GL_COMPRESSED_RGBA_BPTC_UNORM) << "16 x 8 down to 1 x 1";
        EXPECT_EQ(set->albedo->width, 16);
        EXPECT_EQ(set->albedo->height, 8);
        EXPECT_TRUE(set->albedo->hasMips);
        EXPECT_TRUE(std::filesystem::exists(options.cacheDir / "stone" / "packed_orms.dds"));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A shrunk original with a file is one "Q" record of the file-access trace.
TEST_F(MaterialLibraryGl, AShrunkOriginalIsAQRecordOfTheFileTrace) {
    writeFolder(folder() / "stone", 4, 4, R"({"generated": {}})");
    index({{"wall.bmp", "stone"}, {"floor.bmp", "stone"}});
    const std::filesystem::path trace = root_.path() / "trace.txt";
    // The variable has to be set before installFileTrace() is called, as that call is what turns
    // the trace on.
    ScopedEnv on("VORN_FILE_TRACE", trace.string());
    installFileTrace();
    ASSERT_TRUE(fileTraceOn());
    MaterialLibrary lib(folder());
    lib.setOptions(uncompressed());
    gl::Texture wall = named("wall.bmp"), floor = named("floor.bmp");
    writeMap(root_.path() / "wall.png", 512, 512);
    makeOriginal(wall, 512, 512, false, false, root_.path() / "wall.png");
    // "floor.png" is only recorded as the path and never written. The floor is not shrunk, so its
    // name must not turn up in the trace even though the texture has a path.
    makeOriginal(floor, 512, 512, false, true, root_.path() / "floor.png"); // kept: not fully opaque
    (void)lib.materialFor(&wall);
    (void)lib.materialFor(&floor);
    lib.finishPending();
    ASSERT_EQ(lib.shrinkOriginals().count, 1);
    // The trace is read while it is still on, so a record has to reach the file when it is made
    // and not at exit.
    const std::string records = readFile(trace);
    EXPECT_NE(records.find("Q " + (root_.path() / "wall.png").string() + "\n"), std::string::npos) << records;
    EXPECT_EQ(records.find("Q " + (root_.path() / "floor.png").string()), std::string::npos) << records;
}

// The word LLVM cannot decide it: hardware drivers may name LLVM in their string too, as one of
// the false cases does. An empty name counts as hardware.
TEST(MaterialIndex, SoftwareRasterisersAreToldFromTheirRendererNames) {
    struct Case {
        const char* renderer;
        bool cpu;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"SWR (LLVM 6.0.0, 256 bits)", true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        {"Microsoft Basic Render Driver", true},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce RTX 3070/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(softwareRasteriser(c.renderer), c.cpu) << c.renderer;
}

// A software rasteriser's anisotropic reads of the maps leave dark columns down walls seen
// edge-on: there the maps are read without anisotropy; elsewhere at an anisotropy of 8.
TEST_F(MaterialLibraryGl, TheMapsAreAnisotropicUnlessTheRendererDrawsOnTheCpu) {
    writeFolder(folder() / "wall", 16, 16, R"({"generated": {"parallaxDepth": 0.02}})");
    index({{"wall.bmp", "wall"}});
    MaterialLibrary lib(folder());
    gl::Texture wall = named("wall.bmp");
    (void)lib.materialFor(&wall);
    ASSERT_EQ(lib.finishPending(), 1);
    const MaterialSet* set = lib.materialFor(&wall);
    ASSERT_NE(set, nullptr);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // The extensions are asked for one by one, because a core profile has no single extension
    // string to fetch with glGetString().
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    bool offered = false;
    for (GLint i = 0; i < extensions; ++i)
        offered = offered || std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)))) ==
                                 "GL_EXT_texture_filter_anisotropic";
    // Without the extension the anisotropy query below may be an invalid enum, so there would be
    // nothing to compare. The skip comes after the set is loaded, so the loading is still
    // exercised.
    if (!offered) GTEST_SKIP() << "no anisotropic filtering offered by " << renderer;
    const float expected = softwareRasteriser(renderer) ? 1.0f : 8.0f;
    EXPECT_EQ(anisotropicFiltering(), expected > 1.0f) << renderer;
    for (const gl::Texture* map : {set->albedo, set->normalHeight, set->orms}) {
        ASSERT_NE(map, nullptr);
        GLfloat anisotropy = 0;
        glBindTexture(GL_TEXTURE_2D, map->id);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_EQ(anisotropy, expected) << renderer;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With the loader's own GL context (the game's case) the sets are uploaded there, and their
// uncompressed maps are counted all the same: the stage's line tells how many maps went up
// as RGBA8, whichever context uploaded them.
TEST_F(MaterialLibraryGl, TheLoadersUploadsAreCountedLikeTheMainThreads) {
    writeFolder(folder() / "stone", 8, 4, R"({"generated": {}})");
    writeFolder(folder() / "brick", 8, 8, R"({"generated": {}})");
    index({{"stone.bmp", "stone"}, {"brick.bmp", "brick"}});
    test::SharedGlContext shared(window());
    ASSERT_TRUE(shared.ok());
    {
        // The order of declaration matters: the library is destroyed first, then the loader, and
        // `shared` only after the block. The loader holds the two context functions taken from
        // `shared`, so it must not outlive it.
        gl::Loader loader(shared.makeCurrent(), shared.release(), 1);
        ASSERT_TRUE(loader.hasGlContext());
        MaterialLibrary lib(folder());
        lib.setOptions(uncompressed());
        gl::Texture stone = named("stone.bmp"), brick = named("brick.bmp");
        (void)lib.materialFor(&stone);
        (void)lib.materialFor(&brick);
        ASSERT_EQ(lib.finishPending(), 2);
        const MaterialSet* set = lib.materialFor(&stone);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->albedo, nullptr);
        EXPECT_NE(set->albedo->id, 0u) << "uploaded on the loader's context";
        // The uploads happen on the loader's side while the counter is read here, so the total has
        // to be complete once finishPending() has returned.
        EXPECT_EQ(lib.loadStats().mapsUncompressed, 6) << "three maps of each set, uploaded by the loader";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// The texels of every level of a map as the driver gives them back (RGBA8, whatever it keeps).
std::vector<std::vector<uint8_t>> levelTexels(const gl::Texture& t) {
    std::vector<std::vector<uint8_t>> out;
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Rows are packed without padding, so each level is exactly w * h * 4 bytes. With an alignment
    // of 8, for example, the 4-byte rows of a level one texel wide would be padded and overrun the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Has no fixed number of levels: a level that was never defined reports a size of 0, which
    // ends the loop. The length of the result is therefore the length of the chain, and the caller
    // compares that too.
    for (int level = 0;; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w < 1 || h < 1) break;
        out.emplace_back(size_t(w) * size_t(h) * 4, 0);
        // Asking for GL_RGBA bytes makes the driver decode a BPTC level, so compressed and plain
        // maps can be compared byte for byte.
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.back().data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// What a draw reads of a map: a 64 x 64 target whose pixels sample it with its own filters
// across a range of sizes (magnified at the left, minified through its levels to the right).
std::vector<uint8_t> sampledPixels(const gl::Texture& t) {
    // The scale runs from 2^-4 at the left to 2^8 at the right, with 2^2 in the middle. For a map
    // 32 texels wide the left edge moves about 32 / 16 / 64 = 0.03 texels a pixel, while the right
    // edge skips far more than the whole map and reads the smallest level. The coordinates also
    // pass 1, so the wrap mode takes part.
    const char* fs = "#version 330 core\n"
                     "in vec2 vUv;\n"
                     "uniform sampler2D uMap;\n"
                     "out vec4 oColor;\n"
                     "void main() {\n"
                     "    float scale = exp2(vUv.x * 12.0 - 4.0);\n"
                     "    oColor = texture(uMap, vUv * scale + vec2(0.37, 0.11));\n"
                     "}\n";
    const GLuint program = buildTestProgram(kFullViewportTriangleVS, fs);
    const DrawTarget target(64, 64, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint vertexArray = 0;
    // The vertex shader needs no attributes, but a core profile refuses to draw without a vertex
    // array bound.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, 64, 64);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    // No sampler object is bound here, so the texture's own filter and wrap settings apply: two
    // maps with equal texels but different settings would give different pixels.
    glBindTexture(GL_TEXTURE_2D, t.id);
    glUniform1i(glGetUniformLocation(program, "uMap"), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    return pixels;
}

} // namespace

// A renderer that draws on the CPU decodes a BPTC texel at every read of it; there the cache's
// BC7 maps are decoded once as they go up. They are the same texels at every level, and a draw
// reads the same colours from them as from the BPTC maps; the map kept uncompressed in the
// cache is still counted as such.
TEST_F(MaterialLibraryGl, OnARendererThatDrawsOnTheCpuTheBc7MapsGoUpAsTheTexelsTheyDecodeTo) {
    const Picture grainy = grainyPicture(32, 7);
    // Smooth maps that BC7 keeps (with a hole in the albedo's alpha), and a grained one it does not.
    Picture smooth;
    smooth.width = 32;
    smooth.height = 16;
    // Rows are the outer loop because the texels are appended in row order. The gradients stay
    // within a byte: x * 8 reaches 248, y * 16 reaches 240, and the blue runs from 83 to 190, so
    // no value wraps into a hard edge. The hole covers x 21 to 31 and y 0 to 5, 66 texels.
    for (int y = 0; y < smooth.height; ++y)
        for (int x = 0; x < smooth.width; ++x)
            for (uint8_t c : {uint8_t(x * 8), uint8_t(y * 16), uint8_t(128 + x * 2 - y * 3),
                              uint8_t(x > 20 && y < 6 ? 0 : 255)})
                smooth.rgba.push_back(c);
    const std::filesystem::path stone = folder() / "stone";
    std::filesystem::create_directories(stone);
    ASSERT_TRUE(writePicture(stone / "albedo.png", smooth));
    ASSERT_TRUE(writePicture(stone / "packed_nh.png", smooth));
    ASSERT_TRUE(writePicture(stone / "packed_orms.png", grainy));
    std::ofstream(stone / "material.json") << R"({"generated": {}})";
    index({{"stone.bmp", "stone"}});
    MaterialOptions bptc;
    bptc.cacheDir = root_.path() / "cache";
    // A copy of the first options, cache folder included, so the two libraries differ in
    // `decodeBc7` alone.
    MaterialOptions decoded = bptc;
    decoded.decodeBc7 = true;

    MaterialLibrary compressedLib(folder()), decodedLib(folder());
    compressedLib.setOptions(bptc);
    decodedLib.setOptions(decoded);
    gl::Texture a = named("stone.bmp"), b = named("stone.bmp");
    (void)compressedLib.materialFor(&a);
    // The first library must finish before the second is asked: its run writes the cache files
    // that the second is expected to read.
    ASSERT_EQ(compressedLib.finishPending(), 1);
    (void)decodedLib.materialFor(&b);
    ASSERT_EQ(decodedLib.finishPending(), 1);
    const MaterialSet* kept = compressedLib.materialFor(&a);
    const MaterialSet* made = decodedLib.materialFor(&b);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(decodedLib.loadStats().mapsFromCache, 3) << "the same cache files";
    // Maps decoded from BC7 also go up as RGBA8 but are not counted here, so the counter tells how
    // the cache keeps a map and not the format the driver got.
    EXPECT_EQ(decodedLib.loadStats().mapsUncompressed, 1) << "the grained map only";
    // Guards the comparison below: if these maps were not BPTC, equal texels would prove nothing
    // about the decoding.
    ASSERT_EQ(internalFormat(*kept->albedo), GL_COMPRESSED_RGBA_BPTC_UNORM);
    ASSERT_EQ(internalFormat(*kept->normalHeight), GL_COMPRESSED_RGBA_BPTC_UNORM);
    const std::pair<const gl::Texture*, const gl::Texture*> maps[] = {
        {kept->albedo, made->albedo}, {kept->normalHeight, made->normalHeight}, {kept->orms, made->orms}};
    for (const auto& [k, m] : maps) {
        EXPECT_EQ(internalFormat(*m), GL_RGBA8);
        EXPECT_EQ(m->width, k->width);
        EXPECT_EQ(m->height, k->height);
        EXPECT_EQ(m->hasMips, k->hasMips);
        EXPECT_EQ(m->hasAlpha, k->hasAlpha);
        const auto keptLevels = levelTexels(*k), madeLevels = levelTexels(*m);
        ASSERT_EQ(madeLevels.size(), keptLevels.size()) << "32 x 16 down to 1 x 1";
        // Compares level by level, so a failure names the level that differs. The smallest levels,
        // which fill only part of a block, are included.
        for (size_t level = 0; level < keptLevels.size(); ++level)
            EXPECT_EQ(madeLevels[level], keptLevels[level]) << "level " << level;
        EXPECT_EQ(sampledPixels(*m), sampledPixels(*k)) << "a draw reads the same colours";
    }
    // The loop only shows that both maps agree about alpha; this pins the answer to true, which
    // the hole in the albedo requires.
    EXPECT_TRUE(made->albedo->hasAlpha);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Character levels of detail and shadow proxies: the table keys, the groups and seams handed
// to the simplifier, the cache file (written, read back on the next run, a damaged one made
// again with a warning), the sizes that get a build, and builds shared by equal parts.
#include "remastered/assets/simplified_meshes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/asset_locator.h"
#include "gl/texture_cache.h"
#include "remastered/assets/model_fixture.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

TEST(SimplifiedKeys, TheTableKeysAndTheHashedText) {
    SimplifyOptions o;
    o.characterLodError = 2;
    const SimplifiedKey lod = simplifiedKeyOf("x/max:body", 60000, true, o);
    EXPECT_EQ(lod.text, "x/max:body#60000#2.00");
    EXPECT_FLOAT_EQ(lod.ratio, 0.15f);
    EXPECT_FLOAT_EQ(lod.errorMetres, 0.002f);
    o.characterLodError = 0.05f; // below 0.1 mm: 0.1 mm
    EXPECT_EQ(simplifiedKeyOf("m", 3, true, o).text, "m#3#0.10");
    o.shadowProxyRatio = 0.05f;
    o.shadowProxyError = 20;
    const SimplifiedKey proxy = simplifiedKeyOf("m", 6000, false, o);
    EXPECT_EQ(proxy.text, "m#6000#0.05#20");
    EXPECT_FLOAT_EQ(proxy.errorMetres, 0.02f);
    // Another ratio or error is another key and another file.
    o.shadowProxyRatio = 0.1f;
    EXPECT_NE(simplifiedKeyOf("m", 6000, false, o).text, proxy.text);
    EXPECT_EQ(simplifiedKeyText(true, 0.15f, 0.002f), "charlod v1 0.15 0.002");
    EXPECT_EQ(simplifiedKeyText(false, 0.05f, 0.02f), "proxy v1 0.05 0.02");
    const std::vector<uint32_t> idx = {0, 1, 2};
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<int32_t> groups = {0, 0, 1};
    const uint64_t h = simplifiedHash(idx, pos, groups, "proxy v1 0.05 0.02");
    EXPECT_EQ(h, simplifiedHash(idx, pos, groups, "proxy v1 0.05 0.02"));
    EXPECT_NE(h, simplifiedHash(idx, pos, {}, "proxy v1 0.05 0.02"));
    EXPECT_NE(h, simplifiedHash(idx, pos, groups, "proxy v1 0.1 0.02"));
    // FNV-1a 64 from the given basis over nothing is the basis itself.
    EXPECT_EQ(simplifiedHash({}, {}, {}, ""), 0x14650fb0739d0383ull);
}

TEST(SimplifiedGroups, TheJointOfTheLargestWeightAndSeamsLocked) {
    const std::vector<float> joints = {3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<float> weights = {0.2f, 0.5f, 0.5f, 0, 0.25f, 0.25f, 0.25f, 0.25f};
    // A tie keeps the earlier slot.
    EXPECT_EQ(jointGroups(joints, weights, 2), (std::vector<int32_t>{4, 7}));
    // Vertices 0 and 2 share a position bit for bit; -0 and +0 differ.
    const std::vector<float> pos = {1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0, -0.0f, 0, 0};
    std::vector<int32_t> groups;
    EXPECT_EQ(lockSeams(pos, groups, 5), 2u);
    EXPECT_EQ(groups, (std::vector<int32_t>{int32_t(0x80000000u), 0, int32_t(0x80000002u), 0, 0}));
}

TEST(SimplifiedCache, WholeFilesOnlyAreRead) {
    TempDir dir;
    const std::vector<uint32_t> tris = {0, 1, 2, 2, 1, 3};
    std::string why;
    ASSERT_TRUE(writeSimplifiedCache(dir / "a.bin", tris, why)) << why;
    std::vector<uint32_t> out;
    bool missing = true;
    ASSERT_TRUE(readSimplifiedCache(dir / "a.bin", 4, out, missing, why)) << why;
    EXPECT_EQ(out, tris);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(readSimplifiedCache(dir / "none.bin", 4, out, missing, why));
    EXPECT_TRUE(missing);
    // The triangles and nothing else: three little-endian u32 each.
    const std::string whole = readFile(dir / "a.bin");
    ASSERT_EQ(whole.size(), 24u);
    EXPECT_EQ(whole.substr(12, 4), std::string("\x02\0\0\0", 4));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.bin.tmp"));
    // A file of that form written by another program is read as it is.
    std::string written;
    for (const uint32_t i : {3u, 2u, 1u}) written.append(reinterpret_cast<const char*>(&i), 4);
    dir.write("other.bin", written);
    ASSERT_TRUE(readSimplifiedCache(dir / "other.bin", 4, out, missing, why)) << why;
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 2, 1}));
    // An earlier build's file: a header of 24 bytes ("VSIM", version, count, 0, checksum)
    // before the same triangles. Its size is whole triangles too: it must be made again, not
    // read as triangles.
    std::string earlier = "VSIM";
    for (const uint32_t v : {1u, 2u, 0u, 0u, 0u}) earlier.append(reinterpret_cast<const char*>(&v), 4);
    earlier += whole;
    const struct {
        const char* what;
        std::string bytes;
        size_t vertices;
    } damaged[] = {
        {"empty", "", 4},
        {"cut inside a triangle", whole.substr(0, whole.size() - 4), 4},
        {"one byte more", whole + "x", 4},
        {"an index past the vertices", whole, 3},
        {"an earlier build's", earlier, 0x7fffffff},
    };
    for (const auto& d : damaged) {
        dir.write("d.bin", d.bytes);
        out = {7};
        EXPECT_FALSE(readSimplifiedCache(dir / "d.bin", d.vertices, out, missing, why)) << d.what;
        EXPECT_FALSE(missing) << d.what;
        EXPECT_FALSE(why.empty()) << d.what;
        EXPECT_TRUE(out.empty()) << d.what;
    }
    EXPECT_EQ(why, "a file of an earlier build, with a header");
}

namespace {

// An asset root's neighbourhood: a skinned model of a wavy sheet and the "build" folder.
class SimplifiedMeshesGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // 100 x 100 quads: 60000 indices; 40 x 40: 9600; a rigid one; a box.
        writeFixtureModel(dir_ / "models/sheets.glb", {{"big", {gridPrimitive(100, 2.0f, true)}},
                                                       {"small", {gridPrimitive(40, 2.0f, true)}},
                                                       {"rigid", {gridPrimitive(100, 2.0f, false)}}});
        ASSERT_TRUE(model_.load(dir_ / "models/sheets.glb", textures_));
    }
    const scene::GpuMesh& mesh(const std::string& name) {
        for (const auto& m : model_.meshes)
            if (m.name == name) return m.parts.front();
        throw std::runtime_error("no mesh " + name);
    }
    std::filesystem::path build() const { return dir_.path() / "build"; }
    TempDir dir_;
    AssetLocator locator_;
    gl::TextureCache textures_{locator_};
    scene::Model model_;
};

size_t filesIn(const std::filesystem::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

} // namespace

TEST_F(SimplifiedMeshesGl, SizesSkinningAndSettingsDecideWhatIsBuilt) {
    SimplifiedMeshes s({});
    const scene::GpuMesh& big = mesh("big");
    ASSERT_EQ(big.indexCount, 60000u);
    ASSERT_TRUE(big.skinned);
    LogCapture log;
    const SimplifiedRef* lod = s.characterLodFor(big);
    ASSERT_NE(lod, nullptr) << log.all();
    ASSERT_NE(lod->mesh, nullptr);
    EXPECT_GT(lod->mesh->indexCount, 0);
    EXPECT_LE(size_t(lod->mesh->indexCount) * 10, size_t(big.indexCount) * 7);
    EXPECT_NE(lod->mesh->elementBuffer, 0u);
    EXPECT_NE(lod->elementBuffer, 0u);       // the part's own, to bind back
    EXPECT_TRUE(lod->mesh->indices.empty()); // only proxies keep theirs
    EXPECT_TRUE(log.contains("modern: level 1 of " + big.name + ": 20000 -> ")) << log.all();
    EXPECT_TRUE(log.contains("vertices of seams kept"));
    EXPECT_EQ(s.characterLodFor(big), lod); // looked up again: the same

    // One index short of the size, rigid, or the settings off: nothing.
    scene::GpuMesh shorter = big;
    shorter.indexCount = 59999;
    EXPECT_EQ(s.characterLodFor(shorter), nullptr);
    EXPECT_EQ(s.characterLodFor(mesh("rigid")), nullptr);
    const SimplifiedRef* proxy = s.shadowProxyFor(mesh("small"));
    ASSERT_NE(proxy, nullptr) << log.all();
    EXPECT_FALSE(proxy->mesh->indices.empty());
    EXPECT_EQ(int32_t(proxy->mesh->indices.size()), proxy->mesh->indexCount);
    scene::GpuMesh tooSmall = mesh("small");
    tooSmall.indexCount = 5999;
    EXPECT_EQ(s.shadowProxyFor(tooSmall), nullptr);
    SimplifyOptions off;
    off.characterLod = 0;
    off.shadowProxy = false;
    SimplifiedMeshes none({});
    none.setOptions(off);
    EXPECT_EQ(none.characterLodFor(big), nullptr);
    EXPECT_EQ(none.shadowProxyFor(big), nullptr);
    EXPECT_EQ(none.builds(), 0u);

    // Two parts with the same name and index count share one build and one buffer.
    scene::GpuMesh twin = big;
    const SimplifiedRef* twinLod = s.characterLodFor(twin);
    ASSERT_NE(twinLod, nullptr);
    EXPECT_EQ(twinLod->mesh, lod->mesh);
    EXPECT_EQ(log.count("modern: level 1 of "), 1);
}

TEST_F(SimplifiedMeshesGl, TheCacheIsWrittenReadOnTheNextRunAndADamagedFileMadeAgain) {
    const scene::GpuMesh& big = mesh("big");
    const scene::GpuMesh& small = mesh("small");
    {
        // Without the "build" folder nothing is written.
        SimplifiedMeshes s(build());
        EXPECT_FALSE(s.cacheInUse());
        ASSERT_NE(s.characterLodFor(big), nullptr);
        EXPECT_FALSE(std::filesystem::exists(build()));
    }
    std::filesystem::create_directories(build());
    int32_t lodCount = 0, proxyCount = 0;
    {
        LogCapture log;
        SimplifiedMeshes s(build());
        lodCount = s.characterLodFor(big)->mesh->indexCount;
        proxyCount = s.shadowProxyFor(small)->mesh->indexCount;
        EXPECT_EQ(log.count("modern: level 1 of " + big.name + ": kept in "), 1) << log.all();
        EXPECT_EQ(log.count("modern: shadow proxy of " + small.name + ": kept in "), 1) << log.all();
        EXPECT_EQ(log.count("from the cache"), 0);
    }
    ASSERT_EQ(filesIn(build() / "cache" / "character_lods"), 1u);
    ASSERT_EQ(filesIn(build() / "cache" / "shadow_proxies"), 1u);
    const std::filesystem::path lodFile =
        std::filesystem::directory_iterator(build() / "cache" / "character_lods")->path();
    EXPECT_EQ(lodFile.filename().string().size(), std::string("0123456789abcdef.bin").size());
    {
        // The next run reads both.
        LogCapture log;
        SimplifiedMeshes s(build());
        EXPECT_EQ(s.characterLodFor(big)->mesh->indexCount, lodCount);
        EXPECT_EQ(s.shadowProxyFor(small)->mesh->indexCount, proxyCount);
        EXPECT_TRUE(log.contains("modern: level 1 of " + big.name + ": 20000 -> " + std::to_string(lodCount / 3) +
                                 " triangles, from the cache"))
            << log.all();
        EXPECT_TRUE(log.contains("modern: shadow proxy of " + small.name)) << log.all();
        EXPECT_EQ(log.count("from the cache"), 2);
        EXPECT_EQ(log.count("kept in"), 0);
    }
    {
        // A file cut short inside a triangle: told, simplified again and written whole.
        const std::string bytes = readFile(lodFile);
        std::ofstream(lodFile, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 118);
        LogCapture log;
        SimplifiedMeshes s(build());
        EXPECT_EQ(s.characterLodFor(big)->mesh->indexCount, lodCount);
        EXPECT_TRUE(log.contains("modern: level 1 of " + big.name + ": its cache file ")) << log.all();
        EXPECT_TRUE(log.contains("is damaged"));
        EXPECT_TRUE(log.contains("kept in"));
        EXPECT_EQ(readFile(lodFile), bytes);
    }
    {
        // An earlier build's file under the same name (a header of 24 bytes, then the same
        // triangles): made again in the triangles-only form, never read as triangles.
        const std::string bytes = readFile(lodFile);
        std::string earlier = "VSIM";
        for (const uint32_t v : {1u, uint32_t(bytes.size() / 12), 0u, 0u, 0u})
            earlier.append(reinterpret_cast<const char*>(&v), 4);
        std::ofstream(lodFile, std::ios::binary | std::ios::trunc) << earlier + bytes;
        LogCapture log;
        SimplifiedMeshes s(build());
        EXPECT_EQ(s.characterLodFor(big)->mesh->indexCount, lodCount);
        EXPECT_TRUE(log.contains("its cache file " + lodFile.string() +
                                 " is damaged (a file of an earlier build, with a header), made again"))
            << log.all();
        EXPECT_EQ(log.count("from the cache"), 0) << log.all();
        EXPECT_EQ(readFile(lodFile), bytes);
    }
}

TEST_F(SimplifiedMeshesGl, AMeshOfSeamsOnlyIsNotWorthIt) {
    // Every triangle with vertices of its own at shared positions: all seams, nothing moves.
    FixturePrimitive loose = gridPrimitive(100, 2.0f, true);
    FixturePrimitive split;
    split.skinned = true;
    for (uint32_t i : loose.indices) {
        split.indices.push_back(uint32_t(split.positions.size()));
        split.positions.push_back(loose.positions[i]);
    }
    writeFixtureModel(dir_ / "models/split.glb", {{"split", {split}}});
    scene::Model m;
    ASSERT_TRUE(m.load(dir_ / "models/split.glb", textures_));
    const scene::GpuMesh& part = m.meshes.front().parts.front();
    LogCapture log;
    SimplifiedMeshes s({});
    EXPECT_EQ(s.characterLodFor(part), nullptr);
    EXPECT_TRUE(log.contains(": 20000 -> 20000 triangles, not worth it")) << log.all();
    EXPECT_EQ(s.characterLodFor(part), nullptr); // not tried again
    EXPECT_EQ(log.count("not worth it"), 1);
}

// The geometry library on llvmpipe: detailFor's cases (nothing, a placement only, parts and
// levels, a file's mesh, objects only), its objects with their placements and bounds, the
// detail textures and their classes, a mesh at a reused address, and the readiness that asks
// the background loader ahead.
#include "remastered/assets/geometry_library.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gl/loader.h"
#include "gl/texture.h"
#include "remastered/assets/model_fixture.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;
using nlohmann::json;

namespace {

scene::GpuMesh part2001(const std::string& name, bool skinned = false) {
    scene::GpuMesh m;
    m.name = name;
    m.skinned = skinned;
    m.boundsMin = {-1, 0, -1};
    m.boundsMax = {1, 2, 1};
    return m;
}

json translate(double x, double y, double z) { return json{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// An asset root with a geometry folder of model files and textures and a materials index.
class GeometryLibraryGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        const auto g = geometry();
        writeFixtureModel(g / "detail.glb",
                          {{"one", {boxPrimitive({0, 0, 0}, {1, 1, 1}), boxPrimitive({0, 1, 0}, {1, 2, 1})}},
                           {"twice", {boxPrimitive({0, 0, 0}, {1, 1, 1})}},
                           {"twice", {boxPrimitive({2, 0, 0}, {3, 1, 1}), boxPrimitive({4, 0, 0}, {5, 1, 1})}},
                           {"skin", {boxPrimitive({0, 0, 0}, {1, 1, 1}, true)}},
                           {"small", {boxPrimitive({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f})}}});
        writeFixturePng(g / "red.png", 4, 4, {255, 0, 0, 255});
        writeFixturePng(g / "see.png", 4, 4, {0, 0, 255, 100});
        writeFixturePng(root_.path() / "materials" / "metal" / "albedo.png", 4, 4, {128, 128, 128, 255});
        writeFixturePng(root_.path() / "materials" / "rock" / "albedo.png", 4, 4, {90, 80, 70, 255});
        root_.write("materials/index.json",
                    json{{"materials", {{"metal.bmp", "metal"}, {"rock.png", "rock"}, {"zz.tga", "metal"}}}}.dump());
        root_.write("geometry/broken.glb", "this is no glTF file");
    }
    std::filesystem::path geometry() const { return root_.path() / "geometry"; }
    std::unique_ptr<GeometryLibrary> library(const json& meshes) {
        root_.write("geometry/index.json", json{{"meshes", meshes}}.dump());
        return std::make_unique<GeometryLibrary>(geometry(), std::filesystem::path());
    }
    TempDir root_;
};

} // namespace

TEST_F(GeometryLibraryGl, NothingOrAPlacementOnly) {
    auto lib = library({{"hiddenOnly", {{"hidden", true}}},
                        {"empty", json::object()},
                        {"placed", {{"place", translate(1, 0, 0)}}},
                        {"notOriginal", {{"original", false}}}});
    const scene::GpuMesh none = part2001("none"), hidden = part2001("hiddenOnly"), empty = part2001("empty"),
                         placed = part2001("placed"), skinnedPlaced = part2001("placed", true),
                         notOriginal = part2001("notOriginal");
    EXPECT_EQ(lib->detailFor(&none), nullptr);
    EXPECT_EQ(lib->detailFor(nullptr), nullptr);
    const DetailSet* h = lib->detailFor(&hidden);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->hidden);
    EXPECT_TRUE(h->parts.empty());
    EXPECT_TRUE(h->levels.empty());
    EXPECT_EQ(lib->detailFor(&empty), nullptr); // nothing to do: no set
    const DetailSet* p = lib->detailFor(&placed);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->hasPlace);
    EXPECT_FLOAT_EQ(p->place.m[12], 1);
    EXPECT_EQ(lib->detailFor(&skinnedPlaced), nullptr); // a skinned part takes no place
    const DetailSet* n = lib->detailFor(&notOriginal);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->original);
    EXPECT_TRUE(n->parts.empty());
    // Answers are kept: the same set (or none) again.
    EXPECT_EQ(lib->detailFor(&hidden), h);
}

TEST_F(GeometryLibraryGl, AFilesMeshWithItsTexturesAndPartEffects) {
    auto lib = library({{"a",
                         {{"file", "detail.glb"},
                          {"mesh", "one"},
                          {"texture", "glass1:see.png"},
                          {"textures", {"emissive:red.png"}},
                          {"partFx", {{{"mode", "blink"}, {"glow", 3}, {"period", 2}}}},
                          {"transform", translate(0, 0, 2)},
                          {"twoSided", true},
                          {"switch", 0.1}}},
                        {"skinnedA", {{"file", "detail.glb"}, {"mesh", "one"}}},
                        {"twice", {{"file", "detail.glb"}, {"mesh", "twice"}}},
                        {"missing", {{"file", "nothere.glb"}, {"mesh", "one"}}},
                        {"broken", {{"file", "broken.glb"}, {"mesh", "one"}}},
                        {"noMesh", {{"file", "detail.glb"}, {"mesh", "absent"}}}});
    const scene::GpuMesh a = part2001("a");
    LogCapture log;
    const DetailSet* d = lib->detailFor(&a);
    ASSERT_NE(d, nullptr) << log.all();
    ASSERT_EQ(d->parts.size(), 2u);
    ASSERT_EQ(d->levels.size(), 1u); // a set without levels gets one: its parts
    EXPECT_EQ(d->levels[0].parts.size(), 2u);
    EXPECT_FLOAT_EQ(d->levels[0].switchValue, 0.1f);
    EXPECT_EQ(d->mesh, d->parts[0].mesh);
    EXPECT_TRUE(d->twoSided);
    EXPECT_TRUE(d->hasTransform);
    EXPECT_FLOAT_EQ(d->transform.m[14], -2); // mirrored in z
    // The first primitive takes "textures"[0], the rest "texture".
    const DetailPart& first = d->parts[0];
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.texture->name, "geometry/red.png");
    EXPECT_TRUE(first.emissive);
    EXPECT_EQ(first.mode, 1);
    EXPECT_FLOAT_EQ(first.glow, 3);
    EXPECT_FLOAT_EQ(first.period, 2);
    const DetailPart& second = d->parts[1];
    ASSERT_NE(second.texture, nullptr);
    EXPECT_EQ(second.texture->name, "geometry/see.png");
    EXPECT_TRUE(second.glass);
    EXPECT_TRUE(second.glass1);
    EXPECT_TRUE(second.textureHasAlpha());
    EXPECT_EQ(second.mode, 0); // no part effect of its own
    EXPECT_EQ(d->texture, second.texture);

    // A skinned part whose detail is not skinned.
    const scene::GpuMesh s = part2001("skinnedA", true);
    EXPECT_EQ(lib->detailFor(&s), nullptr);
    EXPECT_TRUE(log.contains("geometry: skinnedA and its detail differ in skinning, ignored"));
    EXPECT_TRUE(log.contains("geometry: detail of skinnedA not found (detail.glb / one)"));
    // Two meshes of one name: the first that has primitives.
    const scene::GpuMesh t = part2001("twice");
    ASSERT_NE(lib->detailFor(&t), nullptr);
    EXPECT_EQ(lib->detailFor(&t)->parts.size(), 1u);
    // Missing, not glTF, no such mesh: told with the file and the key.
    for (const char* key : {"missing", "broken", "noMesh"}) {
        const scene::GpuMesh m = part2001(key);
        EXPECT_EQ(lib->detailFor(&m), nullptr) << key;
    }
    EXPECT_TRUE(log.contains("geometry: detail of missing not found (nothere.glb / one)")) << log.all();
    EXPECT_TRUE(log.contains("geometry: detail of broken not found (broken.glb / one)"));
    EXPECT_TRUE(log.contains("cannot load model"));
    EXPECT_TRUE(log.contains("geometry: detail of noMesh not found (detail.glb / absent)"));
}

TEST_F(GeometryLibraryGl, PartsAndLevels) {
    auto lib =
        library({{"parts",
                  {{"parts",
                    {{{"file", "detail.glb"},
                      {"mesh", "twice"},
                      {"textures", {"red.png"}},
                      {"transform", translate(0, 1, 0)}}}}}},
                 {"levels",
                  {{"switch", 0.2},
                   {"lods",
                    {{{"switch", 0.05}, {"parts", {{{"file", "detail.glb"}, {"mesh", "one"}}}}},
                     {{"switch", 0.01}, {"parts", {{{"file", "detail.glb"}, {"mesh", "small"}}}}}}}}},
                 {"firstMissing",
                  {{"lods",
                    {{{"parts", {{{"file", "detail.glb"}, {"mesh", "absent"}}}}},
                     {{"parts", {{{"file", "detail.glb"}, {"mesh", "small"}}}}}}}}},
                 {"skinnedParts",
                  {{"parts", {{{"file", "detail.glb"}, {"mesh", "small"}}}}, {"transform", translate(1, 0, 0)}}}});
    LogCapture log;
    // A part entry takes the primitives of every mesh of that name; the textures count the
    // primitives of each mesh from its first, and the rest have none.
    const scene::GpuMesh p = part2001("parts");
    const DetailSet* d = lib->detailFor(&p);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->parts.size(), 3u);
    EXPECT_NE(d->parts[0].texture, nullptr);
    EXPECT_NE(d->parts[1].texture, nullptr);
    EXPECT_EQ(d->parts[2].texture, nullptr);
    for (const DetailPart& part : d->parts) {
        EXPECT_TRUE(part.hasTransform);
        EXPECT_FLOAT_EQ(part.transform.m[13], 1);
    }
    // Levels: the parts are the first level's, the switch the last level's.
    const scene::GpuMesh l = part2001("levels");
    const DetailSet* ls = lib->detailFor(&l);
    ASSERT_NE(ls, nullptr);
    ASSERT_EQ(ls->levels.size(), 2u);
    EXPECT_EQ(ls->parts.size(), 2u);
    EXPECT_EQ(ls->levels[1].parts.size(), 1u);
    EXPECT_FLOAT_EQ(ls->levels[0].switchValue, 0.05f);
    EXPECT_FLOAT_EQ(ls->switchValue, 0.01f);
    // A first level that finds nothing: no set, although the second has parts.
    const scene::GpuMesh f = part2001("firstMissing");
    EXPECT_EQ(lib->detailFor(&f), nullptr);
    EXPECT_TRUE(log.contains("geometry: no part of firstMissing found")) << log.all();
    // A skinned part keeps no transform of the entry.
    const scene::GpuMesh s = part2001("skinnedParts", true);
    ASSERT_NE(lib->detailFor(&s), nullptr);
    EXPECT_FALSE(lib->detailFor(&s)->hasTransform);
}

TEST_F(GeometryLibraryGl, ObjectsWithPlacementsBoundsAndTheirFaults) {
    auto lib =
        library({{"withObjects",
                  {{"transform", translate(0, 0, 0)},
                   {"objects",
                    {{{"name", "sign"},
                      {"added", true},
                      {"transform", translate(0, 1, 0)},
                      {"place", translate(5, 0, 0)},
                      {"extras", {translate(7, 0, 0), translate(9, 0, 0)}},
                      {"lods",
                       {{{"parts", {{{"file", "detail.glb"}, {"mesh", "one"}}}}},
                        {{"parts", {{{"file", "detail.glb"}, {"mesh", "absent"}}}}}}},
                      {"base", {{"file", "detail.glb"}, {"mesh", "small"}}}},
                     {{"name", "lost"},
                      {"lods", {{{"parts", {{{"file", "detail.glb"}, {"mesh", "absent"}}}}}}},
                      {"base", {{"file", "detail.glb"}, {"mesh", "absent"}}}},
                     {{"name", "ghost"},
                      {"hidden", true},
                      {"lods", {{{"parts", {{{"file", "detail.glb"}, {"mesh", "small"}}}}}}}}}}}},
                 {"skinnedObjects",
                  {{"objects", {{{"name", "x"}, {"lods", {{{"parts", {{{"file", "detail.glb"}, {"mesh", "one"}}}}}}}}}},
                   {"place", translate(1, 0, 0)},
                   {"extras", {translate(2, 0, 0)}}}}});
    LogCapture log;
    const scene::GpuMesh m = part2001("withObjects");
    const DetailSet* d = lib->detailFor(&m);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->parts.empty());
    EXPECT_FLOAT_EQ(d->switchValue, 0.04f);
    ASSERT_EQ(d->objects.size(), 2u) << log.all(); // "lost" has nothing to draw
    const DetailObject& sign = d->objects[0];
    EXPECT_EQ(sign.name, "sign");
    ASSERT_EQ(sign.levels.size(), 1u); // its second level found nothing
    for (const DetailPart& p : sign.levels[0].parts) EXPECT_TRUE(p.added);
    ASSERT_EQ(sign.base.size(), 1u);
    EXPECT_FALSE(sign.base[0].added);
    // Placements: place x transform, then each extra x transform (the transform first).
    ASSERT_EQ(sign.placements.size(), 3u);
    const float xs[] = {5, 7, 9};
    for (size_t i = 0; i < 3; ++i) {
        const Vec3 at = transformPoint(sign.placements[i], {0, 0, 0});
        EXPECT_FLOAT_EQ(at.x, xs[i]);
        EXPECT_FLOAT_EQ(at.y, 1);
    }
    // Bounds over the first level (0..1, 0..2, the mirror taking z to -1..0) and the base
    // (-0.5..0.5 across, 0..1 high).
    EXPECT_NEAR(sign.centre.x, 0.25f, 1e-5f);
    EXPECT_NEAR(sign.centre.y, 1.0f, 1e-5f);
    EXPECT_NEAR(sign.centre.z, -0.25f, 1e-5f);
    EXPECT_NEAR(sign.radius, 0.5f * length(Vec3{1.5f, 2, 1.5f}), 1e-5f);
    EXPECT_TRUE(d->objects[1].hidden);
    EXPECT_TRUE(log.contains("geometry: a level of withObjects/sign not found"));
    EXPECT_TRUE(log.contains("geometry: the 2001 base of withObjects/lost not found (detail.glb / absent)"));
    EXPECT_TRUE(log.contains("geometry: withObjects/lost has nothing to draw"));

    // A skinned part: no objects (told), no place, no extras; the set itself stays.
    const scene::GpuMesh s = part2001("skinnedObjects", true);
    const DetailSet* ss = lib->detailFor(&s);
    ASSERT_NE(ss, nullptr);
    EXPECT_TRUE(ss->objects.empty());
    EXPECT_FALSE(ss->hasPlace);
    EXPECT_TRUE(ss->extras.empty());
    EXPECT_TRUE(log.contains("geometry: the objects of skinned skinnedObjects are ignored"));
}

TEST_F(GeometryLibraryGl, DetailTexturesByTheirNames) {
    auto lib = library({{"a", {{"hidden", true}}}});
    // "material:" borrows a material set's albedo, named for the material library.
    gl::Texture* metal = lib->loadTexture("foliage:material:metal");
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(metal->name, "metal.bmp"); // the materials index's first key for the folder
    gl::Texture* rock = lib->loadTexture("material:rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->name, "rock.png");
    EXPECT_EQ(lib->texturePath("material:rock"), root_.path() / "materials" / "rock" / "albedo.png");
    EXPECT_EQ(lib->loadTexture("material:metal"), metal); // one texture per key
    EXPECT_EQ(lib->loadTexture("decal:"), nullptr);
    LogCapture log;
    // A capital letter makes no prefix: the whole name is a file, which is not there (told once).
    EXPECT_EQ(lib->loadTexture("Glass:red.png"), nullptr);
    EXPECT_EQ(lib->loadTexture("Glass:red.png"), nullptr);
    EXPECT_EQ(log.count("geometry: cannot load "), 1) << log.all();
    EXPECT_TRUE(log.contains("Glass:red.png"));
}

TEST_F(GeometryLibraryGl, TheClassOfEachPrefix) {
    const char* names[] = {"foliage:red.png", "glass:red.png", "glass1:red.png", "emissive:red.png",
                           "decal:red.png",   "veil:red.png",  "cutout:red.png", "cloth:red.png"};
    json textures = json::array();
    for (const char* n : names) textures.push_back(n);
    auto lib = library({{"a", {{"parts", {{{"file", "detail.glb"}, {"mesh", "one"}, {"textures", textures}}}}}}});
    const scene::GpuMesh a = part2001("a");
    ASSERT_NE(lib->detailFor(&a), nullptr);
    // The mesh has two primitives: the first two names.
    const auto& parts = lib->detailFor(&a)->parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].foliage);
    EXPECT_FALSE(parts[0].glass);
    EXPECT_TRUE(parts[1].glass);
    EXPECT_FALSE(parts[1].glass1);
    // Each prefix alone, through makePart's flags, on a library with every name.
    const struct {
        const char* name;
        bool DetailPart::*flag;
    } flags[] = {{"foliage:red.png", &DetailPart::foliage}, {"glass:red.png", &DetailPart::glass},
                 {"glass1:red.png", &DetailPart::glass1},   {"emissive:red.png", &DetailPart::emissive},
                 {"decal:red.png", &DetailPart::decal},     {"veil:red.png", &DetailPart::veil},
                 {"cutout:red.png", &DetailPart::cutout},   {"cloth:red.png", &DetailPart::cloth}};
    json meshes = json::object();
    for (const auto& f : flags) meshes[f.name] = {{"file", "detail.glb"}, {"mesh", "small"}, {"texture", f.name}};
    auto all = library(meshes);
    for (const auto& f : flags) {
        const scene::GpuMesh m = part2001(f.name);
        const DetailSet* d = all->detailFor(&m);
        ASSERT_NE(d, nullptr) << f.name;
        const DetailPart& p = d->parts[0];
        EXPECT_TRUE(p.*f.flag) << f.name;
        int set = p.foliage + p.glass + p.veil + p.cutout + p.cloth + p.emissive + p.decal;
        EXPECT_EQ(set, 1) << f.name; // glass1 also sets glass, and nothing else
        ASSERT_NE(p.texture, nullptr);
        EXPECT_EQ(p.texture->name, "geometry/red.png");
    }
}

TEST_F(GeometryLibraryGl, AMeshAtAReusedAddressGetsItsOwnAndTheOldSetLives) {
    json meshes = json::object();
    for (int i = 0; i < 5; ++i) meshes["m" + std::to_string(i)] = {{"hidden", true}};
    auto lib = library(meshes);
    scene::GpuMesh m = part2001("m0");
    const DetailSet* first = lib->detailFor(&m);
    ASSERT_NE(first, nullptr);
    LogCapture log;
    for (int i = 1; i < 5; ++i) {
        m.name = "m" + std::to_string(i);
        EXPECT_NE(lib->detailFor(&m), nullptr);
    }
    EXPECT_TRUE(first->hidden); // the retired set is still there
    EXPECT_EQ(lib->remadeLines(), 4u);
    EXPECT_EQ(log.count("its detail made anew"), 3) << log.all();
    EXPECT_TRUE(log.contains("geometry: m3 at the address m2 had (an earlier stage's mesh): its detail made anew "
                             "(no more of these lines)"));
    // The same name, now skinned, is another mesh too.
    m.skinned = true;
    EXPECT_EQ(lib->detailFor(&m), nullptr); // a skinned part takes no "hidden" placement
    EXPECT_EQ(lib->remadeLines(), 5u);
}

TEST_F(GeometryLibraryGl, ReadinessAsksTheLoaderAheadAndThenAnswersAtOnce) {
    auto lib = library({{"a", {{"file", "detail.glb"}, {"mesh", "one"}, {"textures", {"red.png", "see.png"}}}}});
    const scene::GpuMesh a = part2001("a"), other = part2001("other");
    // Without a loader nothing is waited for.
    EXPECT_TRUE(lib->prepareTextures(&a));
    {
        gl::Loader loader({}, {}, 2);
        EXPECT_TRUE(lib->prepareTextures(&other)); // no entry
        EXPECT_FALSE(lib->prepareTextures(&a));    // the files were only now asked for
        EXPECT_TRUE(eventually([&] { return lib->prepareTextures(&a); }));
        const DetailSet* d = lib->detailFor(&a);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->parts.size(), 2u);
        EXPECT_NE(d->parts[0].texture, nullptr);
        EXPECT_NE(d->parts[1].texture, nullptr);
        EXPECT_TRUE(lib->prepareTextures(&a)); // made: one lookup
    }
    scene::Model::clearAhead();
}

// The modern pipeline with the geometry library, the simplified meshes and the caster
// geometry behind it: placement shows what the index gives (detail in place of a part, copies,
// hidden parts, objects, grass grounds; a menu's backdrop only once its files are there), the
// instanced draw of a heavy skinned part takes its level 1, the stage preparation reads the
// caster geometry back ahead while merged casters are on, and a character's two pieces cast as
// one merged caster in one draw.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "gl/loader.h"
#include "gl/texture.h"
#include "remastered/assets/model_fixture.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/scene_harness.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;
using nlohmann::json;

namespace {

json at(float x, float y, float z) { return json{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, -z, 1}; }

scene::GpuMesh part2001(const std::string& name) {
    scene::GpuMesh m;
    m.name = name;
    m.boundsMin = {-0.5f, 0, -0.5f};
    m.boundsMax = {0.5f, 1, 0.5f};
    m.indexCount = 36;
    return m;
}

// A remaster asset root whose geometry folder gives the stage "test" its detail.
class DetailPlacementGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        const auto g = root_.path() / "geometry";
        writeFixtureModel(g / "d.glb", {{"crate",
                                         {boxPrimitive({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}),
                                          boxPrimitive({-0.6f, 0.9f, -0.6f}, {0.6f, 1.0f, 0.6f})}},
                                        {"post", {boxPrimitive({-0.1f, 0, -0.1f}, {0.1f, 3, 0.1f})}}});
        writeFixturePng(g / "glow.png", 4, 4, {255, 200, 80, 255});
        const float square[2][15] = {{0, 0, 0, 1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 1, 1},
                                     {0, 0, 0, 1, 0, -1, 0, 0, -1, 0, 0, 1, 1, 0, 1}};
        std::ofstream(g / "g.bin", std::ios::binary).write(reinterpret_cast<const char*>(square), sizeof square);
        root_.write(
            "geometry/index.json",
            json{{"meshes",
                  {{"stages/test:crate",
                    {{"file", "d.glb"},
                     {"mesh", "crate"},
                     {"textures", {"emissive:glow.png"}},
                     {"partFx", {{{"mode", "blink"}}}}}},
                   {"stages/test:hidden", {{"hidden", true}}},
                   {"stages/test:copied", {{"place", at(0, 0, 5)}, {"extras", {at(0, 0, 7), at(0, 0, 9)}}}},
                   {"stages/test:pillar",
                    {{"objects",
                      {{{"name", "post"},
                        {"place", at(3, 0, 0)},
                        {"lods", {{{"switch", 0.01}, {"parts", {{{"file", "d.glb"}, {"mesh", "post"}}}}}}}}}}}}}},
                 {"grass", {{"stages/test:ground", {{"surface", "g.bin"}, {"triangles", 2}}}}}}
                .dump());
        pipeline_ = std::make_unique<ModernPipeline>(ModernSettings{}, root_.path());
        world_.camera.eye = {0, 1, -4};
        world_.camera.view = lookAt(world_.camera.eye, {0, 0.5f, 0}, {0, 1, 0});
        world_.camera.projection = perspective(1.0f, 0.75f, 0.1f, 100.0f);
        for (const scene::GpuMesh* m : {&crate_, &hidden_, &copied_, &pillar_, &ground_, &plain_}) {
            render::MeshInstance i;
            i.part = m;
            i.material = &material_;
            world_.instances.push_back(i);
        }
    }
    void TearDown() override {
        pipeline_.reset();
        scene::Model::clearAhead();
        GlTest::TearDown();
    }
    std::vector<const render::MeshInstance*> placedOf(const scene::GpuMesh& source) const {
        std::vector<const render::MeshInstance*> out;
        const PlacedInstances& p = pipeline_->placedInstances();
        for (size_t i = 0; i < p.size(); ++i)
            if (p.source[i] == &source) out.push_back(&p.instances[i]);
        return out;
    }
    TempDir root_;
    std::unique_ptr<ModernPipeline> pipeline_;
    render::RenderWorld world_;
    MeshMaterial material_;
    scene::GpuMesh crate_ = part2001("stages/test:crate"), hidden_ = part2001("stages/test:hidden"),
                   copied_ = part2001("stages/test:copied"), pillar_ = part2001("stages/test:pillar"),
                   ground_ = part2001("stages/test:ground"), plain_ = part2001("stages/test:plain");
};

} // namespace

TEST_F(DetailPlacementGl, WhatTheIndexGivesIsPlaced) {
    LogCapture log;
    pipeline_->placeInstances(world_);
    const PlacedInstances& p = pipeline_->placedInstances();
    ASSERT_EQ(p.source.size(), p.size());
    // The crate: its two detail primitives in place of the 2001 part; the first with a
    // material of its own (its texture, a blinking glow), the second as plain as the part's.
    const auto crate = placedOf(crate_);
    ASSERT_EQ(crate.size(), 2u) << log.all();
    for (const render::MeshInstance* i : crate) EXPECT_NE(i->part, &crate_);
    ASSERT_NE(crate[0]->material, nullptr);
    EXPECT_NE(crate[0]->material, &material_);
    ASSERT_NE(crate[0]->material->texture, nullptr);
    EXPECT_EQ(crate[0]->material->texture->name, "geometry/glow.png");
    EXPECT_EQ(crate[1]->material, &material_);
    ASSERT_EQ(pipeline_->partMaterials().glow.size(), 1u);
    EXPECT_EQ(pipeline_->partMaterials().glow.begin()->second.mode, 1);
    // Hidden: nothing. Copied: three copies of the 2001 part at the place and the extras.
    EXPECT_TRUE(placedOf(hidden_).empty());
    const auto copies = placedOf(copied_);
    ASSERT_EQ(copies.size(), 3u);
    const float zs[] = {5, 7, 9};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(copies[k]->part, &copied_);
        EXPECT_NEAR(transformPoint(copies[k]->world, {0, 0, 0}).z, zs[k], 1e-5f);
    }
    // The pillar keeps its 2001 part and has its post beside it.
    const auto pillar = placedOf(pillar_);
    ASSERT_EQ(pillar.size(), 2u);
    EXPECT_EQ(pillar[0]->part, &pillar_);
    EXPECT_NE(pillar[1]->part, &pillar_);
    EXPECT_NEAR(transformPoint(pillar[1]->world, {0, 0, 0}).x, 3, 1e-5f);
    // The ground carries grass; the plain part is itself.
    EXPECT_EQ(pipeline_->grassGrounds().count(&ground_), 1u);
    ASSERT_NE(pipeline_->geometry().grassFor(&ground_), nullptr);
    EXPECT_GT(pipeline_->geometry().grassFor(&ground_)->bladeCount, 400);
    ASSERT_EQ(placedOf(plain_).size(), 1u);
    EXPECT_EQ(placedOf(plain_)[0]->part, &plain_);

    // Without the setting nothing of it: every part as itself.
    ModernSettings off;
    off.geometry = false;
    ModernPipeline plain(off, root_.path());
    plain.placeInstances(world_);
    EXPECT_EQ(plain.placedInstances().size(), world_.instances.size());
}

TEST_F(DetailPlacementGl, AMenuBackdropShowsItsDetailOnceItsFilesAreThere) {
    world_.menuWorld = true;
    gl::Loader loader({}, {}, 2);
    // The first frame asks the loader for the crate's model and texture: the 2001 crate.
    pipeline_->placeInstances(world_);
    auto crate = placedOf(crate_);
    ASSERT_EQ(crate.size(), 1u);
    EXPECT_EQ(crate[0]->part, &crate_);
    ASSERT_TRUE(eventually([&] { return pipeline_->geometry().prepareTextures(&crate_); }));
    pipeline_->placeInstances(world_);
    crate = placedOf(crate_);
    ASSERT_EQ(crate.size(), 2u);
    EXPECT_NE(crate[0]->part, &crate_);
}

namespace {

// A heavy skinned sheet of 100 x 100 quads (20,000 triangles) on bone 0.
std::unique_ptr<TestMesh> makeHeavySheet() {
    std::vector<scene::ModelVertex> v;
    std::vector<uint32_t> idx;
    const int n = 100;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            scene::ModelVertex mv;
            const float x = -1 + 2.0f * float(i) / n, y = -1 + 2.0f * float(j) / n;
            mv.position = {x, y, 0.1f * std::sin(3 * x) * std::cos(2 * y)};
            mv.normal = {0, 0, -1};
            mv.weights[0] = 255;
            v.push_back(mv);
        }
    const uint32_t row = n + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = uint32_t(j) * row + uint32_t(i);
            idx.insert(idx.end(), {a, a + 1, a + row, a + 1, a + row + 1, a + row});
        }
    return makeMesh("test/heavy:sheet", v, idx, true);
}

class CharacterMeshesGl : public SceneHarnessTest {};

} // namespace

TEST_F(CharacterMeshesGl, TheInstancedDrawOfAHeavySkinnedPartTakesItsLevelOne) {
    auto sheet = makeHeavySheet();
    ASSERT_EQ(sheet->part.indexCount, 60000u);
    MeshMaterial grey;
    grey.name = "test.lit";
    grey.diffuse = {0.8f, 0.8f, 0.8f, 1};
    const std::vector<Mat4> bones = {Mat4{}};
    render::MeshInstance i = meshInstance(*sheet, grey);
    i.bones = bones.data();
    i.boneCount = 1;
    world().instances.push_back(i);
    render::SceneLight sun;
    sun.type = render::LightType::Directional;
    sun.direction = normalize(Vec3{0.3f, -0.4f, 1});
    sun.diffuse = {1.2f, 1.2f, 1.2f, 1};
    world().lights.push_back(sun);
    harness_->lookFrom({0, 0, -3}, {0, 0, 0});
    harness_->place();
    pipeline().resetDrawCounters();
    harness_->draw();
    const SimplifiedRef* lod = pipeline().characterLodFor(sheet->part);
    ASSERT_NE(lod, nullptr);
    const int64_t lodTriangles = lod->mesh->indexCount / 3;
    EXPECT_LT(lodTriangles, 20000 * 7 / 10);
    // Every skinned triangle drawn is one of the level 1's: its count in each of the sheet's
    // draws (one per opaque sub-pass), never the 20,000 of its own list.
    const DrawCounters& drawn = pipeline().drawCounters(0);
    ASSERT_GT(drawn.skinnedTriangles, 0);
    ASSERT_GT(drawn.draws, 0);
    EXPECT_EQ(drawn.skinnedTriangles % lodTriangles, 0) << drawn.skinnedTriangles << " of " << lodTriangles;
    EXPECT_LE(drawn.skinnedTriangles / lodTriangles, drawn.draws);
    // The sheet is drawn whole: lit across the middle of the picture.
    const Picture p = harness_->picture();
    EXPECT_GT(litPixels(p, 240, 110, 400, 250, 30), 15000u);
    // The part's own element buffer is bound back in its vertex array.
    sheet->part.vertexArray->bind();
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    glBindVertexArray(0);
    EXPECT_EQ(GLuint(bound), sheet->indices.id);
}

TEST_F(CharacterMeshesGl, TwoPiecesOfACharacterCastAsOneMergedCaster) {
    auto left = makeSkinnedBar(), right = makeSkinnedBar();
    right->part.name = "test/bar:right";
    const std::vector<Mat4> bones = {translation({0, 0.4f, 0}), translation({0, -0.4f, 0})};
    MeshMaterial grey;
    grey.name = "test.lit";
    for (TestMesh* m : {left.get(), right.get()}) {
        render::MeshInstance i = meshInstance(*m, grey);
        i.bones = bones.data();
        i.boneCount = 2;
        world().instances.push_back(i);
    }
    harness_->lookFrom({0, 0, -4}, {0, 0, 0});
    harness_->place();
    const scene::GpuMesh* pieces[] = {&left->part, &right->part};
    const MergedCaster* merged = pipeline().mergedCasterFor(pieces);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->indexCount, int32_t(left->part.indexCount + right->part.indexCount));
    // The group as the shadow-tile pass makes it: one palette, its pieces, their merged caster.
    const render::MeshInstance* casters[] = {&pipeline().placedInstances().instances[0],
                                             &pipeline().placedInstances().instances[1]};
    pipeline().groupCasters(casters, true);
    ASSERT_EQ(pipeline().casterGroups().size(), 1u);
    const CasterGroup& group = pipeline().casterGroups()[0];
    EXPECT_EQ(group.mesh, merged);
    EXPECT_EQ(group.morphs.size(), 2u);

    // A depth target of 256 x 256 seen from in front.
    GLuint depth = 0, fbo = 0;
    glGenTextures(1, &depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, 256, 256);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    glDrawBuffer(GL_NONE);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 256, 256);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    gl::Program& shadow = const_cast<gl::Program&>(pipeline().programs().shadow);
    shadow.use();
    shadow.setInt("uInstanced", 1);
    shadow.setInt("uTex0", 0);
    const Mat4 viewProj = multiply(lookAt({0, 0, -4}, {0, 0, 0}, {0, 1, 0}), perspective(1.0f, 1.0f, 0.1f, 20.0f));
    shadow.setMat4("uViewProj", viewProj);
    pipeline().palettes().beginFrame();
    const int64_t before = pipeline().mergedCasterDraws();
    pipeline().drawShadowCaster(shadow, casters, false);
    EXPECT_EQ(pipeline().mergedCasterDraws(), before + 1); // one draw for both pieces
    // The bars' depth, skinned: their left halves raised by bone 0, their right ones lowered.
    std::vector<float> d(256 * 256);
    glReadPixels(0, 0, 256, 256, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    auto covered = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 64; x < 192; ++x) n += d[size_t(y) * 256 + size_t(x)] < 1.0f;
        return n;
    };
    EXPECT_GT(covered(128, 256), 1000);
    EXPECT_GT(covered(0, 128), 1000);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &depth);
    glUseProgram(0);
}

// Which pieces join a palette's group: the skinned ones with its bone count and dither, not one
// cut out by its texture's alpha (a merged caster has no texture), and only while merging is on.
TEST_F(CharacterMeshesGl, PiecesSharingAPaletteGroupUnlessTheyDifferOrAreCutOut) {
    auto a = makeSkinnedBar(), b = makeSkinnedBar(), dithered = makeSkinnedBar(), cut = makeSkinnedBar(),
         other = makeSkinnedBar();
    b->part.name = "test/bar:b";
    dithered->part.name = "test/bar:dithered";
    cut->part.name = "test/bar:cut";
    cut->part.textured = true;
    other->part.name = "test/bar:other";
    const std::vector<Mat4> bones = {Mat4{}, Mat4{}}, otherBones = {Mat4{}, Mat4{}};
    gl::Texture leaves;
    MeshMaterial grey, cutOut;
    cutOut.texture = &leaves;
    cutOut.alphaTest = true;
    std::vector<render::MeshInstance> list;
    for (auto [mesh, material, palette, dither] :
         {std::tuple{a.get(), &grey, &bones, 0.0f}, std::tuple{b.get(), &grey, &bones, 0.0f},
          std::tuple{dithered.get(), &grey, &bones, 0.5f}, std::tuple{cut.get(), &cutOut, &bones, 0.0f},
          std::tuple{other.get(), &grey, &otherBones, 0.0f}}) {
        render::MeshInstance i = meshInstance(*mesh, *material);
        i.bones = palette->data();
        i.boneCount = 2;
        i.dither = dither;
        list.push_back(i);
    }
    std::vector<const render::MeshInstance*> casters;
    for (const render::MeshInstance& i : list) casters.push_back(&i);

    pipeline().groupCasters(casters, true);
    auto& of = pipeline().casterGroupOf();
    EXPECT_EQ(of.size(), 2u); // a and b; the other palette's lone piece stays apart too
    ASSERT_TRUE(of.count(&list[0]) && of.count(&list[1]));
    EXPECT_EQ(of.at(&list[0]), of.at(&list[1]));
    const CasterGroup& group = pipeline().casterGroups()[size_t(of.at(&list[0]))];
    EXPECT_NE(group.mesh, nullptr);
    EXPECT_EQ(group.pieces.size(), 2u);
    EXPECT_EQ(group.mesh->indexCount, int32_t(a->part.indexCount + b->part.indexCount));

    pipeline().groupCasters(casters, false);
    EXPECT_TRUE(pipeline().casterGroups().empty());
    EXPECT_TRUE(pipeline().casterGroupOf().empty());
}

TEST_F(CharacterMeshesGl, TheStagePreparationReadsCasterGeometryBackWithMergedCasters) {
    auto bar = makeSkinnedBar();
    bar->part.name = "stages/test:bar";
    MeshMaterial grey;
    world().instances.push_back(meshInstance(*bar, grey));
    ScopedEnv preroll("VORN_PREROLL_OFF", "1");
    float progress = 0;
    TempDir root;
    {
        ScopedEnv merge("VORN_MERGE_CASTERS", std::nullopt);
        ModernPipeline p(ModernSettings{}, root.path());
        for (int k = 0; k < 20 && !p.prepareStage(world(), progress); ++k) {}
        EXPECT_EQ(p.casterGeometry().casterCount(), 0u);
    }
    ScopedEnv merge("VORN_MERGE_CASTERS", "1");
    ModernPipeline p(ModernSettings{}, root.path());
    LogCapture log;
    bool prepared = false;
    for (int k = 0; k < 20 && !prepared; ++k) prepared = p.prepareStage(world(), progress);
    EXPECT_TRUE(prepared);
    ASSERT_EQ(p.casterGeometry().casterCount(), 1u) << log.all();
    EXPECT_TRUE(p.shadowCasterFor(bar->part)->built);
    EXPECT_TRUE(log.contains("modern: stage test prepared in ")) << log.all();
}

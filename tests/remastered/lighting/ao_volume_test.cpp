#include "remastered/lighting/ao_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gl/buffer.h"
#include "remastered/lighting/ao_plan.h"
#include "remastered/lighting/moving_probe.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/alloc_limit.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

OccluderBox boxAt(Vec3 centre, float half) {
    return {centre - Vec3{half, half, half}, centre + Vec3{half, half, half}, centre};
}

} // namespace

TEST(AoGridPlan, KeyFromLightsOrStageAndTheStageKey) {
    render::SceneLight a, b;
    a.position = {1.05f, 9, 2};   // 7 * 2 + 10 * 1.05 = 24.5: away from zero, 25
    b.position = {-1.05f, 0, -2}; // -24.5: -25
    const std::vector<render::SceneLight> lights{a, b};
    const Vec3 fog{0.125f, 0, 0}; // 12.5: 13
    uint64_t h = 2 * 0x9E3779B1ull;
    h = h * 31 + 25;
    h = h * 31 + uint64_t(-25);
    h = h * 31 + 13 + 1;
    EXPECT_EQ(aoVolumeKey(lights, fog, 0, "", "stage1"), h * 31 + fnv1a64("stage1"));
    // A light moved and the menu's copy of the stage are other occluder sets.
    EXPECT_NE(aoVolumeKey(lights, fog, 0, "", "stage1@menu"), aoVolumeKey(lights, fog, 0, "", "stage1"));
    std::vector<render::SceneLight> moved = lights;
    moved[1].position.x += 1;
    EXPECT_NE(aoVolumeKey(moved, fog, 0, "", "stage1"), aoVolumeKey(lights, fog, 0, "", "stage1"));

    // Without lights, the stage id keys a stage of more than 50 solid instances.
    EXPECT_EQ(aoVolumeKey({}, fog, 51, "stage1", "stage1"), (fnv1a64("stage1") * 31 + 7) * 31 + fnv1a64("stage1"));
    EXPECT_EQ(aoVolumeKey({}, fog, 50, "stage1", "stage1"), 0u);
    EXPECT_EQ(aoVolumeKey({}, fog, 500, "", ""), 0u);
    // A light that is not finite keys as if at 0, without undefined rounding.
    std::vector<render::SceneLight> broken = lights;
    broken[0].position.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(aoVolumeKey(broken, fog, 0, "", "stage1"), 0u);
}

TEST(AoGridPlan, BoxVoxelsAndDirections) {
    struct Case {
        const char* what;
        std::vector<OccluderBox> boxes;
        int nx, ny, nz;
        float voxel;
        int far;
        float maxX; // of the volume's box
    };
    const float long1000 = 1002 / 384.0f;
    // Ten props in a row and one 500 m away.
    std::vector<OccluderBox> row;
    for (int i = 0; i < 10; ++i) row.push_back(boxAt({float(2 * i), 0, 0}, 1));
    row.push_back(boxAt({500, 0, 0}, 1));
    const Case cases[] = {
        // The smallest stage still has 4 voxels an axis of at least 0.25 m.
        {"tiny", {boxAt({0, 0, 0}, 0.01f)}, 9, 9, 9, 0.25f, 0, 1.01f},
        // 1000 m long: x sets the voxel, z follows, y is clamped at 96.
        {"long",
         {{{-500, 0, -10}, {500, 400, 10}, {0, 200, 0}}},
         384,
         96,
         int(std::ceil(22.0 / double(long1000))),
         long1000,
         0,
         501},
        // The prop far from the rest is counted and left out of the bounds.
        {"far prop", row, 88, 16, 16, 0.25f, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AoGridPlan p = planAoGrid(c.boxes);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.nx, c.nx);
        EXPECT_EQ(p.ny, c.ny);
        EXPECT_EQ(p.nz, c.nz);
        EXPECT_FLOAT_EQ(p.voxelSize, c.voxel);
        EXPECT_EQ(p.far, c.far);
        EXPECT_EQ(p.kept + p.far, int(c.boxes.size()));
        EXPECT_NEAR(p.boxMin.x + p.boxSize.x, c.maxX, 1e-3f);
    }

    // Every direction's view holds the whole box in its clip volume, and the weights make a
    // fully open voxel 1 on every axis.
    const AoGridPlan p = planAoGrid(cases[2].boxes);
    std::array<double, 6> open{};
    for (int k = 0; k < kAoDirections; ++k) {
        const Vec3& d = p.directions[size_t(k)];
        EXPECT_NEAR(length(d), 1.0f, 1e-5f);
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 at = p.boxMin + Vec3{corner & 1 ? p.boxSize.x : 0, corner & 2 ? p.boxSize.y : 0,
                                            corner & 4 ? p.boxSize.z : 0};
            const Vec3 q = transformPoint(p.viewProj[size_t(k)], at);
            EXPECT_LE(std::fabs(q.x), 1.0001f);
            EXPECT_LE(std::fabs(q.y), 1.0001f);
            EXPECT_LE(std::fabs(q.z), 1.0001f);
        }
        // The eye looks along -d: the centre lies 2R ahead.
        const Vec3 q = transformPoint(p.viewProj[size_t(k)], p.centre);
        EXPECT_NEAR((q.z + 1) / 2 * (4 * p.radius - 0.1f) + 0.1f, 2 * p.radius, 1e-2f);
        const float parts[6] = {std::max(0.0f, d.x), std::max(0.0f, -d.x), std::max(0.0f, d.y),
                                std::max(0.0f, -d.y), std::max(0.0f, d.z), std::max(0.0f, -d.z)};
        for (size_t i = 0; i < 6; ++i) open[i] += double(parts[i] * p.invWeight[i]);
    }
    for (double o : open) EXPECT_NEAR(o, 1.0, 1e-5);
}

TEST(AoGridPlan, BadStagesPlanNothingBig) {
    {
        test::AllocationLimit limit(256u << 20);
        // No occluders.
        EXPECT_FALSE(planAoGrid({}).ok);
        // A stage a million metres wide: refused with a reason, nothing sized from it.
        const std::vector<OccluderBox> huge{{{-5e5f, 0, -5e5f}, {5e5f, 1, 5e5f}, {0, 0.5f, 0}}};
        const AoGridPlan p = planAoGrid(huge);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.refusal.find("nothing is baked"), std::string::npos) << p.refusal;
        EXPECT_EQ(p.nx * p.ny * p.nz, 0);
        EXPECT_FALSE(limit.exceeded());
    }
    // A box that is not finite never becomes an occluder box.
    scene::GpuMesh part;
    part.boundsMin = {-1, -1, -1};
    part.boundsMax = {1, 1, 1};
    Mat4 broken;
    broken.m[12] = std::numeric_limits<float>::quiet_NaN();
    OccluderBox box;
    EXPECT_FALSE(occluderBoxOf(part, broken, box));
    broken = Mat4{};
    broken.m[0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(occluderBoxOf(part, broken, box));
    EXPECT_TRUE(occluderBoxOf(part, Mat4{}, box));
    // A part without a box neither.
    EXPECT_FALSE(occluderBoxOf(scene::GpuMesh{}, Mat4{}, box));

    // The field over the smallest volume box: cells of 0.15, 14 an axis, past the box to
    // whole cells.
    const FieldPlan f = planDirtField({-1, -1, -1}, {2, 2, 2});
    EXPECT_FLOAT_EQ(f.cell, 0.15f);
    EXPECT_EQ(f.nx, 14);
    EXPECT_EQ(f.ny, 14);
    EXPECT_EQ(f.nz, 14);
    EXPECT_NEAR(f.size.x, 2.1f, 1e-5f);
    // The largest: at most 768 x 128 x 768.
    const FieldPlan big = planDirtField({0, 0, 0}, {8000, 8000, 8000});
    EXPECT_LE(big.nx, 768);
    EXPECT_LE(big.ny, 128);
    EXPECT_LE(big.nz, 768);
}

namespace {

// A mesh part of its own: positions and texture coordinates in one buffer.
struct BakeMesh {
    scene::GpuMesh part;
    gl::VertexArray vertexArray;
    gl::Buffer vertices, indices;
};

struct Vertex {
    Vec3 position;
    float uv[2];
};

// Quads given by four corners in front-facing (counter-clockwise) order.
std::unique_ptr<BakeMesh> makeQuads(const std::string& name, const std::vector<std::array<Vec3, 4>>& quads) {
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    for (const auto& q : quads) {
        const uint32_t base = uint32_t(v.size());
        for (int i = 0; i < 4; ++i) v.push_back({q[size_t(i)], {float(i & 1), float(i >> 1)}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
    }
    auto m = std::make_unique<BakeMesh>();
    m->vertexArray.bind();
    m->vertices.upload(GL_ARRAY_BUFFER, v.data(), GLsizeiptr(v.size() * sizeof(Vertex)), GL_STATIC_DRAW);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, position));
    gl::vertexAttrib(2, 2, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, uv));
    m->indices.upload(GL_ELEMENT_ARRAY_BUFFER, idx.data(), GLsizeiptr(idx.size() * 4), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m->part.name = name;
    m->part.vertexArray = &m->vertexArray;
    m->part.indexCount = uint32_t(idx.size());
    for (const Vertex& x : v) {
        m->part.boundsMin = {std::min(m->part.boundsMin.x, x.position.x), std::min(m->part.boundsMin.y, x.position.y),
                             std::min(m->part.boundsMin.z, x.position.z)};
        m->part.boundsMax = {std::max(m->part.boundsMax.x, x.position.x), std::max(m->part.boundsMax.y, x.position.y),
                             std::max(m->part.boundsMax.z, x.position.z)};
    }
    return m;
}

// A closed cube of side 2h about the origin.
std::unique_ptr<BakeMesh> makeClosedCube(const std::string& name, float h) {
    const Vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {-h, h, -h}, {h, h, -h},
                       {-h, -h, h},  {h, -h, h},  {-h, h, h},  {h, h, h}};
    return makeQuads(name, {{p[0], p[2], p[3], p[1]},
                            {p[4], p[5], p[7], p[6]},
                            {p[0], p[4], p[6], p[2]},
                            {p[1], p[3], p[7], p[5]},
                            {p[0], p[1], p[5], p[4]},
                            {p[2], p[6], p[7], p[3]}});
}

// A floor of half side h at height 0, facing up.
std::unique_ptr<BakeMesh> makeFloor(float h) {
    return makeQuads("test/floor:floor", {{Vec3{-h, 0, -h}, Vec3{-h, 0, h}, Vec3{h, 0, h}, Vec3{h, 0, -h}}});
}

render::MeshInstance instanceOf(const BakeMesh& m, const MeshMaterial& material, const Mat4& world = {}) {
    render::MeshInstance i;
    i.part = &m.part;
    i.material = &material;
    i.world = world;
    return i;
}

// The texels of a 3D texture (x, z, y order as the volume lays them out).
std::vector<float> readVolume(GLuint texture, GLenum format, int channels, int nx, int ny, int nz) {
    std::vector<float> texels(size_t(nx) * size_t(ny) * size_t(nz) * size_t(channels));
    glBindTexture(GL_TEXTURE_3D, texture);
    glGetTexImage(GL_TEXTURE_3D, 0, format, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return texels;
}

class AoBake : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(ao.createPrograms());
    }
    void TearDown() override {
        ao.releaseTextures();
        GlTest::TearDown();
    }

    // The voxel whose centre lies nearest the point.
    size_t voxelAt(const Vec3& p) const {
        auto index = [](float t, int n) { return size_t(std::clamp(int(std::floor(t * float(n))), 0, n - 1)); };
        const size_t i = index((p.x - ao.boxMin.x) / ao.boxSize.x, ao.nx());
        const size_t j = index((p.y - ao.boxMin.y) / ao.boxSize.y, ao.ny());
        const size_t k = index((p.z - ao.boxMin.z) / ao.boxSize.z, ao.nz());
        return (j * size_t(ao.nz()) + k) * size_t(ao.nx()) + i;
    }

    AoVolume ao;
    MeshMaterial solid;
};

} // namespace

TEST_F(AoBake, AClosedBoxIsDarkInsideAndOpenOutside) {
    auto box = makeClosedCube("test/box:box", 0.6f);
    auto far = makeClosedCube("test/post:post", 0.1f);
    const std::vector<render::MeshInstance> list{instanceOf(*box, solid), instanceOf(*far, solid, translation({8, 0, 0}))};
    test::LogCapture log;
    ASSERT_TRUE(ao.update(list, 1, true));
    EXPECT_EQ(ao.report().steps, kAoDirections / kAoBatch + 1);
    EXPECT_TRUE(log.contains("ao volume: 43x13x13 voxels of 0.25 over 11x3x3, 2 occluders")) << log.all();
    const std::vector<float> pos = readVolume(ao.posTexture(), GL_RGBA, 4, ao.nx(), ao.ny(), ao.nz());
    const std::vector<float> neg = readVolume(ao.negTexture(), GL_RG, 2, ao.nx(), ao.ny(), ao.nz());
    auto channels = [&](const Vec3& p) {
        const size_t v = voxelAt(p);
        return std::array<float, 6>{pos[v * 4], pos[v * 4 + 1], pos[v * 4 + 2], pos[v * 4 + 3], neg[v * 2], neg[v * 2 + 1]};
    };
    for (float c : channels({0, 0, 0})) EXPECT_LT(c, 0.15f) << "inside the box";
    // Midway between the two, more than 2.5 m from either: open on every side.
    for (float c : channels({4.2f, 0, 0})) EXPECT_GT(c, 0.9f) << "outside";
    // Beside the box, its side is darker than the open side.
    const std::array<float, 6> beside = channels({-1.0f, 0, 0});
    EXPECT_LT(beside[0], beside[1] - 0.2f) << "+X faces the box, -X the open";
}

TEST_F(AoBake, TheDirtFieldHoldsTheSignedDistanceToAFloor) {
    auto floor = makeFloor(2);
    const std::vector<render::MeshInstance> list{instanceOf(*floor, solid)};
    // A bake a step a call: valid only once its last step, the dirt field, is done.
    for (int call = 0; call < kAoDirections / kAoBatch; ++call) {
        EXPECT_FALSE(ao.update(list, 7, false)) << call;
        EXPECT_TRUE(ao.baking());
    }
    test::LogCapture log;
    ASSERT_TRUE(ao.update(list, 7, false));
    EXPECT_FALSE(ao.baking());
    EXPECT_TRUE(log.contains("dirt field: 40x14x40 cells of 0.15, 2 triangles")) << log.all();
    ASSERT_NE(ao.fieldTexture(), 0u);
    const FieldPlan& f = ao.fieldPlan();
    std::vector<uint8_t> cells(size_t(f.nx) * size_t(f.ny) * size_t(f.nz));
    glBindTexture(GL_TEXTURE_3D, ao.fieldTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, cells.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    // Over the floor's middle, every layer holds the signed distance of its centre within the
    // band (128 on the floor, 255 from 0.5 m in front, 64 at 0.25 m behind); below the band
    // behind, no triangle reaches a cell, which keeps 255.
    const int i = f.nx / 2, k = f.nz / 2;
    int checked = 0;
    for (int j = 0; j < f.ny; ++j) {
        const float y = f.min.y + (float(j) + 0.5f) * f.cell;
        const float expected = y < -kFieldBand ? 1.0f : std::clamp(y / kFieldBand, -1.0f, 1.0f) * 0.5f + 0.5f;
        const int got = cells[(size_t(j) * size_t(f.nz) + size_t(k)) * size_t(f.nx) + size_t(i)];
        EXPECT_NEAR(got, expected * 255, 1.5) << "y " << y;
        ++checked;
    }
    EXPECT_EQ(checked, 14);
    // The same key again bakes nothing; key 0 leaves the volume unused but keeps its textures;
    // a new key bakes again.
    EXPECT_TRUE(ao.update(list, 7, true));
    EXPECT_EQ(ao.report().steps, 0);
    EXPECT_FALSE(ao.update(list, 0, true));
    EXPECT_NE(ao.posTexture(), 0u);
    EXPECT_TRUE(ao.update(list, 7, true));
    EXPECT_EQ(ao.report().steps, kAoDirections / kAoBatch + 1);
}

TEST_F(AoBake, BadStagesBakeNothingBig) {
    auto cube = makeClosedCube("x/weapons:gun", 0.5f);
    auto prop = makeClosedCube("stages/stage1:prop", 0.5f);
    MeshMaterial additive;
    additive.blend = gl::BlendMode::Add;
    Mat4 notFinite;
    notFinite.m[13] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<render::MeshInstance> list;
        const char* warning; // nullptr: silent
    };
    const Case cases[] = {
        {"no occluders: a weapon and an additive prop", {instanceOf(*cube, solid), instanceOf(*prop, additive)}, nullptr},
        {"bounds not finite", {instanceOf(*prop, solid, notFinite)}, "ao volume: 1 occluder(s) without a finite box"},
        {"bounds of a million metres", {instanceOf(*prop, solid, scaling({1e6f, 1, 1e6f}))}, "nothing is baked"},
    };
    uint64_t key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        {
            test::AllocationLimit limit(256u << 20);
            EXPECT_FALSE(ao.update(c.list, ++key, true));
            EXPECT_FALSE(limit.exceeded());
        }
        EXPECT_FALSE(ao.baking());
        EXPECT_EQ(ao.posTexture(), 0u);
        EXPECT_EQ(ao.fieldTexture(), 0u);
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << log.all();
        else
            EXPECT_FALSE(log.contains("ao volume")) << log.all();
    }
}

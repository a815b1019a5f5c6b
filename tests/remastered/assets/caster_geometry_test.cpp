// Shadow-caster geometry: a skinned part read back once into its compact form (only the
// vertices its triangles use), what it has when an attribute is missing or cannot be read,
// and two skinned pieces merged into one vertex array, each vertex tagged with its piece.
#include "remastered/assets/caster_geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/core/switches.h"
#include "gl/buffer.h"
#include "remastered/assets/simplified_meshes.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

// A mesh part made by hand: n vertices at (i, 0, 0) bound to joint i % 7 (weight 255), with
// the index list given; optionally the corrective attribute 13, and weights of three
// components only.
struct HandMesh {
    // The mesh points at this vertex array, so a HandMesh has to stay where it was built and
    // outlive each use of its mesh.
    gl::VertexArray va;
    gl::Buffer vertices, cor, elements;
    scene::GpuMesh mesh;

    HandMesh(const std::string& name, int n, const std::vector<uint32_t>& indices, bool skinned = true,
             bool withCor = false, int weightComponents = 4) {
        // 20 bytes a vertex: position at 0, joints at 12, weights at 16. The stride and offsets
        // below come from this layout.
        struct V {
            float p[3];
            uint8_t j[4];
            uint8_t w[4];
        };
        std::vector<V> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[size_t(i)] = {{float(i), 0, 0}, {uint8_t(i % 7), 1, 0, 0}, {255, 0, 0, 0}};
        // Bound before the uploads, since the attribute pointers and the element buffer are
        // recorded in the bound vertex array.
        va.bind();
        vertices.upload(GL_ARRAY_BUFFER, v.data(), GLsizeiptr(v.size() * sizeof(V)), GL_STATIC_DRAW);
        gl::vertexAttrib(0, 3, GL_FLOAT, false, sizeof(V), offsetof(V, p));
        gl::vertexAttribInt(11, 4, GL_UNSIGNED_BYTE, sizeof(V), offsetof(V, j));
        // Normalized, so the byte 255 reads as weight 1. Asking for three components leaves the
        // stride alone and only hides the fourth byte of w, which is how the tests get a part
        // whose weights cannot be read.
        gl::vertexAttrib(12, weightComponents, GL_UNSIGNED_BYTE, true, sizeof(V), offsetof(V, w));
        if (withCor) {
            std::vector<float> c;
            // The first component repeats the vertex number, so a kept vertex can be traced back
            // to its source.
            for (int i = 0; i < n; ++i) c.insert(c.end(), {float(i), 1, 2, 0.5f});
            cor.upload(GL_ARRAY_BUFFER, c.data(), GLsizeiptr(c.size() * sizeof(float)), GL_STATIC_DRAW);
            gl::vertexAttrib(13, 4, GL_FLOAT, false, 16, 0);
        }
        elements.upload(GL_ELEMENT_ARRAY_BUFFER, indices.data(), GLsizeiptr(indices.size() * 4), GL_STATIC_DRAW);
        // Unbound so that element buffers bound later do not replace the one recorded here.
        glBindVertexArray(0);
        mesh.name = name;
        mesh.vertexArray = &va;
        mesh.indexCount = uint32_t(indices.size());
        mesh.indices32 = true;
        mesh.skinned = skinned;
    }
};

// Triangles over vertices first .. first + count - 1, a fan.
std::vector<uint32_t> fan(uint32_t first, uint32_t count) {
    // The bound is written i + 1 < count because count - 1 would wrap at 0; fewer than three
    // vertices give no triangles. fan(30, 10) gives 8 triangles: (30, 31, 32), (30, 32, 33) and so
    // on to (30, 38, 39).
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i + 1 < count; ++i) out.insert(out.end(), {first, first + i, first + i + 1});
    return out;
}

class CasterGeometryGl : public GlTest {
protected:
    SimplifiedMeshes proxies_{{}};
};

} // namespace

TEST_F(CasterGeometryGl, KeepsOnlyTheVerticesItsTrianglesUseInTheirOrder) {
    // 40 vertices, triangles over 30..39 then 10..19: 20 kept, the 30s first.
    std::vector<uint32_t> tris = fan(30, 10);
    const std::vector<uint32_t> second = fan(10, 10);
    tris.insert(tris.end(), second.begin(), second.end());
    HandMesh h("piece", 40, tris, true, true);
    CasterGeometry casters(proxies_);
    const ShadowCaster* c = casters.shadowCasterFor(h.mesh);
    ASSERT_TRUE(c->built);
    EXPECT_EQ(c->vertexCount(), 20u);
    // Only vertices are dropped: all 16 triangles keep their 48 indices, renumbered to the kept
    // vertices.
    EXPECT_EQ(c->indices.size(), tris.size());
    EXPECT_FLOAT_EQ(c->positions[0], 30);      // the first used vertex first
    // Three floats a vertex. The first fan fills new numbers 0 to 9, so number 10 is old vertex
    // 10, although its old number is lower than theirs.
    EXPECT_FLOAT_EQ(c->positions[3 * 10], 10); // then the second fan's
    EXPECT_EQ(c->indices[0], 0u);
    // Joints, weights and cor must move with their position: new vertex 0 is old vertex 30, so its
    // joint is 30 % 7 = 2 and its cor begins with 30.
    EXPECT_EQ(c->joints[0], 30 % 7);
    EXPECT_EQ(c->joints[1], 1);
    EXPECT_FLOAT_EQ(c->weights[0], 1);
    EXPECT_FLOAT_EQ(c->cor[0], 30);
    EXPECT_FLOAT_EQ(c->cor[3], 0.5f);
    // No morph attribute: (0, 0, 0, 1).
    EXPECT_EQ(std::vector<float>(c->morph.begin(), c->morph.begin() + 4), (std::vector<float>{0, 0, 0, 1}));
    // Read once: the same caster for a part of the same name and index count.
    EXPECT_EQ(casters.shadowCasterFor(h.mesh), c);
    // The failed or repeated request must not add an entry: callers compare and keep the pointer,
    // so one part means one caster.
    EXPECT_EQ(casters.casterCount(), 1u);
}

TEST_F(CasterGeometryGl, RigidOrUnreadablePartsStayUnbuilt) {
    CasterGeometry casters(proxies_);
    HandMesh rigid("rigid", 10, fan(0, 10), false);
    HandMesh threeWeights("three", 10, fan(0, 10), true, false, 3);
    HandMesh noCor("plain", 10, fan(0, 10));
    LogCapture log;
    // A part that gives no caster still returns an object, not null; built is what tells a caller
    // whether its arrays can be used. A rigid part is an expected case and logs nothing.
    EXPECT_FALSE(casters.shadowCasterFor(rigid.mesh)->built);
    EXPECT_EQ(log.count("shadow caster of"), 0);
    // Asked twice on purpose: the failure is remembered, so the second request neither reads again
    // with a new warning nor changes its answer.
    EXPECT_FALSE(casters.shadowCasterFor(threeWeights.mesh)->built);
    EXPECT_FALSE(casters.shadowCasterFor(threeWeights.mesh)->built);
    EXPECT_EQ(log.count("modern: shadow caster of three: its positions, joints or weights could not be read"), 1)
        << log.all();
    // Only positions, joints and weights are required. A part without attribute 13 is still built,
    // with (0, 0, 0, 1) filled in for each vertex.
    const ShadowCaster* plain = casters.shadowCasterFor(noCor.mesh);
    ASSERT_TRUE(plain->built);
    for (size_t v = 0; v < plain->vertexCount(); ++v)
        EXPECT_EQ(std::vector<float>(plain->cor.begin() + long(4 * v), plain->cor.begin() + long(4 * v + 4)),
                  (std::vector<float>{0, 0, 0, 1}));
}

TEST(MergedCasterPieces, ASecondPieceShiftsItsIndicesAndCarriesItsNumber) {
    ShadowCaster a, b;
    // Fills the arrays in step, one entry a vertex, with n - 2 triangles: 294 indices for 100
    // vertices and 144 for 50. The x value tells the pieces apart, and the joint equals the vertex
    // number.
    auto fill = [](ShadowCaster& c, int n, float x) {
        for (int i = 0; i < n; ++i) {
            c.positions.insert(c.positions.end(), {x, float(i), 0});
            c.joints.insert(c.joints.end(), {uint16_t(i), 0, 0, 0});
            c.weights.insert(c.weights.end(), {1, 0, 0, 0});
            c.cor.insert(c.cor.end(), {0, 0, 0, 1});
            c.morph.insert(c.morph.end(), {0, 0, 0, 1});
        }
        for (int i = 0; i + 2 < n; ++i)
            c.indices.insert(c.indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
        c.built = true;
    };
    fill(a, 100, 1);
    fill(b, 50, 2);
    std::vector<MergedVertex> vertices;
    std::vector<uint32_t> indices;
    appendMergedPiece(a, 0, vertices, indices);
    appendMergedPiece(b, 1, vertices, indices);
    ASSERT_EQ(vertices.size(), 150u);
    ASSERT_EQ(indices.size(), a.indices.size() + b.indices.size());
    // The second piece's indices are raised by the 100 vertices already there: its first index 0
    // becomes 100 and its last, 49, becomes 149.
    EXPECT_EQ(indices[a.indices.size()], 100u);
    EXPECT_EQ(indices.back(), 149u);
    EXPECT_FLOAT_EQ(vertices[99].piece, 0);
    EXPECT_FLOAT_EQ(vertices[100].piece, 1);
    EXPECT_FLOAT_EQ(vertices[100].position[0], 2);
    // Joints are not shifted as indices are: vertex 149 keeps joint 49 of its own piece, and the
    // piece number says whose joint it is.
    EXPECT_EQ(vertices[149].joints[0], 49);
}

TEST_F(CasterGeometryGl, TwoSkinnedPiecesInOneVertexArray) {
    // Pieces of 100 and 50 kept vertices (out of 120 and 60).
    HandMesh first("first", 120, fan(0, 100)), second("second", 60, fan(5, 50));
    CasterGeometry casters(proxies_);
    LogCapture log;
    const scene::GpuMesh* pieces[] = {&first.mesh, &second.mesh};
    const MergedCaster* m = casters.mergedCasterFor(pieces);
    ASSERT_NE(m, nullptr) << log.all();
    // A fan of n vertices has n - 2 triangles, so 98 + 48 = 146 triangles and 438 indices.
    EXPECT_EQ(m->indexCount, int32_t(3 * (98 + 48)));
    EXPECT_TRUE(log.contains("modern: one shadow caster for 2 pieces of first: 146 triangles, 150 vertices ("))
        << log.all();
    // Its vertices as GL holds them: 72 bytes each, the second piece's numbered 1 from vertex 100 on.
    glBindBuffer(GL_ARRAY_BUFFER, m->vertexBuffer);
    std::vector<MergedVertex> back(150);
    // Read straight into MergedVertex, which works only while the struct's layout is the one
    // uploaded; the stride of 72 checked below holds the two together.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(back.size() * sizeof(MergedVertex)), back.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_FLOAT_EQ(back[99].piece, 0);
    EXPECT_FLOAT_EQ(back[100].piece, 1);
    EXPECT_FLOAT_EQ(back[100].position[0], 5); // the second piece's first used vertex
    glBindVertexArray(m->vertexArray);
    GLint integer = 0, stride = 0, pieceSize = 0;
    // Joints must reach the shader as integers, so attribute 11 has to be an integer attribute.
    // Attribute 3 carries the piece number as a single component.
    glGetVertexAttribiv(11, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_SIZE, &pieceSize);
    std::vector<uint32_t> indices;
    GLint ebo = 0;
    // The element buffer binding belongs to the vertex array, so it is asked for while that is
    // still bound.
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ebo);
    glBindVertexArray(0);
    EXPECT_EQ(integer, 1);
    EXPECT_EQ(stride, 72);
    EXPECT_EQ(pieceSize, 1);
    EXPECT_EQ(GLuint(ebo), m->elementBuffer);
    // The same pieces again: the same caster; in the other order: another one.
    EXPECT_EQ(casters.mergedCasterFor(pieces), m);
    // Order is part of what identifies a merged caster, because the piece numbers stored in its
    // vertices follow the order of the list.
    const scene::GpuMesh* reversed[] = {&second.mesh, &first.mesh};
    const MergedCaster* r = casters.mergedCasterFor(reversed);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, m);
    EXPECT_EQ(casters.mergedCount(), 2u);
}

TEST_F(CasterGeometryGl, APieceThatCannotBeReadMergesNothingAndIsToldOnce) {
    HandMesh good("good", 10, fan(0, 10)), bad("bad", 10, fan(0, 10), true, false, 3);
    CasterGeometry casters(proxies_);
    LogCapture log;
    const scene::GpuMesh* pieces[] = {&good.mesh, &bad.mesh};
    // One unreadable piece gives up the whole merge, even though the other is good. The null is
    // remembered too, so the second request does not warn again.
    EXPECT_EQ(casters.mergedCasterFor(pieces), nullptr);
    EXPECT_EQ(casters.mergedCasterFor(pieces), nullptr);
    EXPECT_EQ(log.count("modern: one shadow caster for 2 pieces: bad unreadable, each piece drawn apart"), 1)
        << log.all();
}

TEST(MergeCastersSwitch, OnlyAOneAtTheStartTurnsThemOn) {
    const struct {
        const char* value;
        bool off;
    } cases[] = {{nullptr, true}, {"0", true}, {"", true}, {"yes", true}, {"1", false}, {"1yes", false}};
    for (const auto& c : cases) {
        // A null value unsets the variable for the case. The switch is read anew on each call,
        // otherwise the first case would settle the rest. Only the first character counts: "1yes"
        // turns merging on, "yes" does not.
        ScopedEnv env("VORN_MERGE_CASTERS", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(mergeCastersOff(), c.off) << (c.value ? c.value : "unset");
    }
}

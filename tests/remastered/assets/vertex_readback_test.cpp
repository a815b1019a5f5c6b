// Reading vertex data back from GL: one attribute of the bound vertex array as raw bytes or
// converted to floats the way OpenGL converts it, and the bound element buffer's indices.
#include "remastered/assets/vertex_readback.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

// The read-back of a vertex attribute, a tightly packed one (stride 0) included.
TEST(AccessorView, ReadsAnAttributeBack) {
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    // glVertexAttribPointer records the buffer bound here, and its last argument is then a byte
    // offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const float data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(4));
    glEnableVertexAttribArray(1);
    const AttributeView v = accessorView(3, 0, 12);
    ASSERT_TRUE(v.valid);
    // The attribute was set with stride 0, yet the view reports the real step of 3 floats.
    EXPECT_EQ(v.stride, 12u);
    EXPECT_EQ(v.components, 3);
    // Vertex 2, component 1 is float 2 * 3 + 1 = 7 of the data, which holds 8.
    EXPECT_FLOAT_EQ(accessorScalar(v, 2, 1), 8.0f);
    // The last of the three elements starts at 4 + 2 * 12 = 28 and ends at 36, exactly the
    // buffer's size, so it must still be accepted.
    const AttributeView offset = accessorView(3, 1, 8);
    ASSERT_TRUE(offset.valid);
    // Vertex 1 starts at byte 4 + 12 = 16, which is float 4 and holds 5.
    EXPECT_FLOAT_EQ(accessorScalar(offset, 1, 0), 5.0f);
    EXPECT_FALSE(accessorView(4, 0, 12).valid); // past the buffer
    EXPECT_FALSE(accessorView(0, 0, 12).valid);
    EXPECT_FALSE(accessorView(3, 5, 12).valid); // not enabled
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

namespace {

// Gives each test one bound vertex array and one buffer. The GL objects are created after the base
// SetUp and deleted before the base TearDown.
class VertexReadbackGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
    }
    void TearDown() override {
        glBindVertexArray(0);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }
    // Replaces the buffer's whole content and leaves it bound to GL_ARRAY_BUFFER, so a
    // glVertexAttribPointer call that follows picks it up.
    void data(const void* bytes, size_t n) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n), bytes, GL_STATIC_DRAW);
    }
    GLuint vao_ = 0, vbo_ = 0;
};

} // namespace

TEST_F(VertexReadbackGl, ConvertsEveryTypeAsOpenGLDoes) {
    // Multi-byte values are written low byte first: {0x00, 0x80} is -32768 as a short, and {0, 0,
    // 0, 1} is 16777216, which a float holds exactly. Normalised values are divided by the type's
    // maximum, so 51 / 255 gives 0.2, while -128 / 127 falls below -1 and is clamped.
    const struct {
        GLenum type;
        bool normalised;
        std::vector<uint8_t> bytes; // two components
        float first, second;
    } cases[] = {
        {GL_BYTE, true, {0x80, 0x7f}, -1.0f, 1.0f}, // -128 reads as -1, not below
        {GL_BYTE, false, {0x80, 0x05}, -128.0f, 5.0f},
        {GL_UNSIGNED_BYTE, true, {255, 51}, 1.0f, 0.2f},
        {GL_UNSIGNED_BYTE, false, {255, 3}, 255.0f, 3.0f},
        {GL_SHORT, true, {0x00, 0x80, 0xff, 0x7f}, -1.0f, 1.0f},
        {GL_UNSIGNED_SHORT, true, {0xff, 0xff, 0x00, 0x00}, 1.0f, 0.0f},
        {GL_UNSIGNED_SHORT, false, {0x10, 0x00, 0x00, 0x01}, 16.0f, 256.0f},
        {GL_INT, false, {0xff, 0xff, 0xff, 0xff, 7, 0, 0, 0}, -1.0f, 7.0f},
        {GL_UNSIGNED_INT, false, {0, 0, 0, 1, 9, 0, 0, 0}, 16777216.0f, 9.0f},
    };
    for (const auto& c : cases) {
        data(c.bytes.data(), c.bytes.size());
        glVertexAttribPointer(2, 2, c.type, c.normalised ? GL_TRUE : GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(2);
        std::vector<float> out;
        int components = 0;
        ASSERT_TRUE(readVertexAttribute(2, 1, out, components)) << c.type;
        EXPECT_EQ(components, 2);
        // Stops the test here on a wrong size, since the next checks index both elements.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], c.first) << c.type << " " << c.normalised;
        EXPECT_FLOAT_EQ(out[1], c.second) << c.type << " " << c.normalised;
    }
}

TEST_F(VertexReadbackGl, StridesOffsetsAndTheBuffersEnd) {
    // Three vertices of (position 3 floats, pad 4 bytes): stride 16, the attribute at offset 4.
    const float v[] = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    // 12 floats are 48 bytes. The third vertex starts at 4 + 2 * 16 = 36 and ends at 48, the very
    // end of the buffer, while a fourth would need bytes 52 to 64.
    data(v, sizeof v);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(4));
    glEnableVertexAttribArray(0);
    std::vector<float> out;
    int components = 0;
    ASSERT_TRUE(readVertexAttribute(0, 3, out, components));
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A fourth vertex would read past the buffer; none at all is not read.
    EXPECT_FALSE(readVertexAttribute(0, 4, out, components));
    EXPECT_FALSE(readVertexAttribute(0, 0, out, components));
    // Pointer and buffer stay as they were, so the same read that succeeded above now fails only
    // because the attribute is disabled.
    glDisableVertexAttribArray(0);
    EXPECT_FALSE(readVertexAttribute(0, 3, out, components));
    // A type it does not read (half floats).
    glVertexAttribPointer(1, 2, GL_HALF_FLOAT, GL_FALSE, 0, nullptr);
    // Enabled, and one vertex needs just 4 of the 48 bytes, so the type is the only ground left
    // for refusal.
    glEnableVertexAttribArray(1);
    EXPECT_FALSE(readVertexAttribute(1, 1, out, components));
}

TEST_F(VertexReadbackGl, TheBoundElementBuffer) {
    std::vector<uint32_t> out;
    EXPECT_FALSE(readBoundIndices(3, true, out)); // none bound
    GLuint ebo = 0;
    glGenBuffers(1, &ebo);
    // The element buffer binding belongs to the bound vertex array, here the one from SetUp.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    // 65535 shows that shorts widen without sign; read as signed it would become 4294967295.
    const uint16_t shorts[] = {5, 65535, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof shorts, shorts, GL_STATIC_DRAW);
    // The flag selects the index width: false reads 16-bit indices, true 32-bit ones.
    ASSERT_TRUE(readBoundIndices(3, false, out));
    EXPECT_EQ(out, (std::vector<uint32_t>{5, 65535, 2}));
    EXPECT_FALSE(readBoundIndices(4, false, out));
    EXPECT_FALSE(readBoundIndices(2, true, out)); // 8 bytes of 6
    // The vertex array itself is left for TearDown to delete; binding 0 a second time there
    // changes nothing.
    glBindVertexArray(0);
    glDeleteBuffers(1, &ebo);
}

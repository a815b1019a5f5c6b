/*
 * Exercises the wrappers for framebuffers, textures, blending, buffers, vertex arrays and samplers
 * against a live GL context. The tests drive a wrapper and in many places then ask GL itself,
 * through state queries or by reading pixels back, so that the recorded fields are compared with
 * what the driver holds. The texture helpers bind what they query and leave it bound, which
 * matters where a later call works on the current binding. Ownership runs through several tests:
 * textures and vertex arrays delete their object when destroyed, and a move exchanges the objects
 * of two wrappers.
 */
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

#include "gl/blend.h"
#include "gl/buffer.h"
#include "gl/framebuffer.h"
#include "gl/texture.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

namespace {

class GlObjects : public vorn::test::GlTest {};

GLint texParam(GLuint tex, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
}

// Asking for a level that was not defined gives a width of 0, which lets a test tell whether mip
// levels exist: level 1 of a 4 x 4 texture is 2 wide or 0.
GLint levelParam(GLuint tex, int level, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

// Red holds the row and green the column, so a band uploaded to the wrong rows shows in the
// comparison. Blue is y * 7 cut to a byte: row 37 gives 259, stored as 3.
std::vector<unsigned char> rows(int width, int height) {
    std::vector<unsigned char> p(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[(size_t(y) * size_t(width) + size_t(x)) * 4];
            px[0] = (unsigned char)y;
            px[1] = (unsigned char)x;
            px[2] = (unsigned char)(y * 7);
            px[3] = 255;
        }
    return p;
}

// The output is sized from the wrapper's recorded width and height, so a larger level 0 would make
// glGetTexImage write past its end.
std::vector<unsigned char> readTexture(const gl::Texture& t) {
    std::vector<unsigned char> out(size_t(t.width) * size_t(t.height) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

} // namespace

TEST_F(GlObjects, FramebufferIsMadeOnceForTheSameRequest) {
    gl::Framebuffer fb;
    ASSERT_TRUE(fb.ensure(64, 32, GL_RGBA8, false));
    const GLuint fbo = fb.fbo, colour = fb.colour, depth = fb.depth;
    ASSERT_NE(fbo, 0u);
    ASSERT_NE(colour, 0u);
    EXPECT_TRUE(glIsRenderbuffer(depth));
    EXPECT_EQ(fb.depthTexture(), 0u);

    // Fill it, then ask again: same objects, contents kept (nothing was made again).
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    glViewport(0, 0, 64, 32);
    // The same object names would not prove that the storage was kept, since GL may hand out a
    // deleted name again; the red texel read back below does.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_TRUE(fb.ensure(64, 32, GL_RGBA8, false));
    EXPECT_EQ(fb.fbo, fbo);
    EXPECT_EQ(fb.colour, colour);
    EXPECT_EQ(fb.depth, depth);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.fbo);
    unsigned char px[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    // Each change of size, format or depth kind makes it again at the new request.
    ASSERT_TRUE(fb.ensure(100, 50, GL_RGBA8, false));
    EXPECT_EQ(levelParam(fb.colour, 0, GL_TEXTURE_WIDTH), 100);
    EXPECT_EQ(levelParam(fb.colour, 0, GL_TEXTURE_HEIGHT), 50);
    ASSERT_TRUE(fb.ensure(100, 50, GL_RGBA16F, false));
    EXPECT_EQ(levelParam(fb.colour, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    ASSERT_TRUE(fb.ensure(100, 50, GL_RGBA16F, true));
    EXPECT_TRUE(fb.depthIsTexture);
    EXPECT_NE(fb.depthTexture(), 0u);
    EXPECT_TRUE(glIsTexture(fb.depthTexture()));
    EXPECT_EQ(levelParam(fb.depthTexture(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8);
    EXPECT_EQ(texParam(fb.depthTexture(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(GlObjects, DepthOnlyFramebufferDrawsToNoColour) {
    gl::Framebuffer fb;
    ASSERT_TRUE(fb.ensure(32, 32, 0, false));
    EXPECT_EQ(fb.colour, 0u);
    EXPECT_TRUE(glIsRenderbuffer(fb.depth));
    glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    // Starting at -1 keeps an unwritten result from passing as GL_NONE, which is 0. The draw and
    // read buffers are state of the bound framebuffer, so they are read before binding 0.
    GLint draw = -1, read = -1;
    glGetIntegerv(GL_DRAW_BUFFER, &draw);
    glGetIntegerv(GL_READ_BUFFER, &read);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(draw, GL_NONE);
    EXPECT_EQ(read, GL_NONE);
}

TEST_F(GlObjects, FramebufferReleaseKeepsTheRequestAndAnEmptyOneDeletesNothing) {
    gl::Framebuffer empty;
    empty.release();
    EXPECT_EQ(empty.fbo, 0u);
    EXPECT_EQ(empty.colourFormat, GLenum(GL_RGBA8));

    gl::Framebuffer fb;
    ASSERT_TRUE(fb.ensure(16, 8, GL_RGBA8, true));
    GLuint colour = fb.colour;
    fb.release();
    EXPECT_EQ(fb.fbo, 0u);
    EXPECT_EQ(fb.colour, 0u);
    EXPECT_EQ(fb.depth, 0u);
    EXPECT_FALSE(glIsTexture(colour));
    // The size and depth kind outlive the release, so a matching request alone must not make
    // ensure return early: it has to notice that there is no framebuffer.
    EXPECT_EQ(fb.width, 16);
    EXPECT_EQ(fb.height, 8);
    EXPECT_TRUE(fb.depthIsTexture);
    ASSERT_TRUE(fb.ensure(16, 8, GL_RGBA8, true)); // released, so made again
    EXPECT_NE(fb.fbo, 0u);
}

TEST_F(GlObjects, BandedUploadOfAHundredRowsIsSixtyFourThenThirtySix) {
    const int w = 8, h = 100;
    gl::Texture t;
    t.create(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, {});
    std::vector<unsigned char> pixels = rows(w, h);
    // The result is the number of bands: rows 0 to 63, then 64 to 99. No texture is passed, so the
    // upload goes to the one currently bound, here the one create left bound.
    EXPECT_EQ(gl::uploadRowsInSlices(64, 0, w, h, pixels.data()), 2);
    EXPECT_EQ(readTexture(t), pixels);

    // Other band sizes give the same picture; a band of no rows uploads all at once
    // instead of never finishing, and no rows upload nothing.
    std::vector<unsigned char> other = rows(w, h);
    // 255 - b differs from b for each value, so every byte changes and a band left out would still
    // show the old picture. With 30 rows a band, the 100 rows go as 30, 30, 30 and 10.
    for (auto& b : other) b = (unsigned char)(255 - b);
    t.bind(0);
    EXPECT_EQ(gl::uploadRowsInSlices(30, 0, w, h, other.data()), 4);
    EXPECT_EQ(readTexture(t), other);
    t.bind(0);
    EXPECT_EQ(gl::uploadRowsInSlices(0, 0, w, h, pixels.data()), 1);
    EXPECT_EQ(readTexture(t), pixels);
    t.bind(0);
    EXPECT_EQ(gl::uploadRowsInSlices(64, 0, w, 0, pixels.data()), 0);
    EXPECT_EQ(gl::uploadRowsInSlices(64, 0, w, -3, pixels.data()), 0);
}

TEST_F(GlObjects, TextureSamplingFollowsTheRecipe) {
    std::vector<unsigned char> px = rows(4, 4);
    // The three flags of desc act in order as mip filter, clamp and linear. mips is kept apart
    // from them because levels are expected only when pixels were given.
    struct Case {
        gl::TextureDesc desc;
        bool withPixels;
        GLint wrap, mag, min;
        bool mips;
    } cases[] = {
        {{false, false, true}, true, GL_REPEAT, GL_LINEAR, GL_LINEAR, false},
        {{false, true, false}, true, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, false},
        {{true, false, true}, true, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
        {{true, false, false}, true, GL_REPEAT, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, true},
        // A mip filter but no levels without pixels.
        {{true, true, true}, false, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false},
    };
    for (const auto& c : cases) {
        gl::Texture t;
        t.create(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, c.withPixels ? px.data() : nullptr, c.desc);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_WRAP_T), c.wrap);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParam(t.id, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(t.hasMips, c.mips);
        EXPECT_EQ(levelParam(t.id, 1, GL_TEXTURE_WIDTH), c.mips ? 2 : 0);
    }
}

TEST_F(GlObjects, TextureCreateAgainRedefinesTheSameTexture) {
    gl::Texture t;
    t.create(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, {});
    GLuint id = t.id;
    t.create(16, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, {});
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(levelParam(id, 0, GL_TEXTURE_WIDTH), 16);

    std::vector<unsigned char> px = rows(16, 2);
    t.update(px.data(), GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(readTexture(t), px);
}

TEST_F(GlObjects, OnlyOneOpaqueWhiteTexelIsWhite) {
    const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const unsigned char clear[4] = {255, 255, 255, 254};
    const struct {
        int w, h;
        GLenum internalFormat, format;
        const unsigned char* pixels;
        bool white;
    } cases[] = {
        {1, 1, GL_RGBA8, GL_RGBA, white, true},  {1, 1, GL_RGBA8, GL_BGRA, white, true},
        {1, 1, GL_RGBA, GL_RGBA, white, true},   {1, 1, GL_RGBA8, GL_RGBA, clear, false},
        {2, 2, GL_RGBA8, GL_RGBA, white, false}, {1, 1, GL_RGBA8, GL_RGBA, nullptr, false},
        {1, 1, GL_R8, GL_RGBA, white, false}, // sampled as red
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.internalFormat << " " << c.format);
        gl::Texture t;
        t.create(c.w, c.h, c.internalFormat, c.format, GL_UNSIGNED_BYTE, c.pixels, {});
        EXPECT_EQ(t.white, c.white);
    }

    // What the texel becomes decides it.
    gl::Texture t;
    t.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, {});
    t.update(clear, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_FALSE(t.white);
    t.update(white, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_TRUE(t.white);
    gl::Texture moved(std::move(t));
    EXPECT_TRUE(moved.white);
    EXPECT_FALSE(t.white);
    GLuint other = 0;
    glGenTextures(1, &other);
    moved.adopt(other, 1, 1, true, false); // made elsewhere: its texel is not known
    EXPECT_FALSE(moved.white);
    gl::Texture red;
    red.create(1, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, white, {});
    // White data sent to a red-only texture keeps just the red channel and samples as red, so the
    // internal format from create has to count in update as well.
    red.update(white, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_FALSE(red.white);
}

TEST_F(GlObjects, TexturesMoveByExchangeAndKeepTheirLink) {
    gl::Texture classic;
    gl::Texture a, b;
    a.create(2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, {});
    a.name = "a";
    a.original = &classic;
    b.create(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, {});
    b.name = "b";
    const GLuint ida = a.id, idb = b.id;
    // The assignment swaps id, name and size, so b now holds the old texture of a. original stays
    // with its holder: a still points to classic and b to nothing.
    a = std::move(b);
    EXPECT_EQ(a.id, idb);
    EXPECT_EQ(a.name, "b");
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.original, &classic);
    EXPECT_EQ(b.id, ida);
    EXPECT_EQ(b.name, "a");
    EXPECT_EQ(b.original, nullptr);
    {
        // c starts empty and exchanges with b, which leaves b at 0; the end of this scope then
        // deletes the texture.
        gl::Texture c(std::move(b));
        EXPECT_EQ(c.id, ida);
        EXPECT_EQ(b.id, 0u);
    }
    EXPECT_FALSE(glIsTexture(ida)); // released by the holder it ended in
    EXPECT_TRUE(glIsTexture(idb));
}

TEST_F(GlObjects, AdoptDeletesOnlyADifferentTexture) {
    GLuint made[2];
    glGenTextures(2, made);
    for (GLuint m : made) {
        // A name from glGenTextures becomes a texture only when first bound; before that
        // glIsTexture says false and the checks below would mean nothing.
        glBindTexture(GL_TEXTURE_2D, m);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl::Texture t;
    t.adopt(made[0], 1, 1, true, false);
    t.adopt(made[0], 1, 1, true, false);
    EXPECT_TRUE(glIsTexture(made[0]));
    t.adopt(made[1], 8, 4, false, true);
    EXPECT_FALSE(glIsTexture(made[0]));
    EXPECT_EQ(t.id, made[1]);
    EXPECT_EQ(t.width, 8);
    EXPECT_FALSE(t.hasAlpha);
    EXPECT_TRUE(t.hasMips);
}

TEST_F(GlObjects, BlendModes) {
    // on is passed to setBlend and also serves as the expected value for both blending and the
    // depth mask. That works because the rows pair blended modes with true and the others with
    // false.
    struct Case {
        gl::BlendMode mode;
        bool on;
        GLint src, dst;
    } cases[] = {
        {gl::BlendMode::Alpha, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {gl::BlendMode::Add, true, GL_ONE, GL_ONE},
        {gl::BlendMode::AddAlpha, true, GL_SRC_ALPHA, GL_ONE},
        {gl::BlendMode::Opaque, false, 0, 0},
        {gl::BlendMode::AlphaTest, false, 0, 0},
    };
    for (const auto& c : cases) {
        gl::setBlend(c.mode, c.on);
        EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.on) << int(c.mode);
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(bool(mask), c.on);
        if (c.on) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_RGB, &dst);
            EXPECT_EQ(src, c.src);
            EXPECT_EQ(dst, c.dst);
        }
    }
    // An unknown mode leaves the blending as it was and sets only the depth mask.
    gl::setBlend(gl::BlendMode::Add, false);
    gl::setBlend(gl::BlendMode(7), true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_ONE);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
}

TEST_F(GlObjects, BuffersRecordTheirLastUploadAndUpdateInPlace) {
    gl::Buffer b;
    const float data[4] = {1, 2, 3, 4};
    b.upload(GL_ELEMENT_ARRAY_BUFFER, data, sizeof data, GL_STREAM_DRAW);
    ASSERT_NE(b.id, 0u);
    EXPECT_EQ(b.target, GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(b.size, GLsizeiptr(sizeof data));
    const float two[2] = {9, 8};
    // The arguments are data, byte count and byte offset: an offset of one float replaces elements
    // 1 and 2, turning 1, 2, 3, 4 into 1, 9, 8, 4.
    b.update(two, sizeof two, sizeof(float));
    float back[4] = {};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.id);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof back, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 9);
    EXPECT_EQ(back[2], 8);
    EXPECT_EQ(back[3], 4);
    GLuint id = b.id;
    b.upload(GL_ARRAY_BUFFER, nullptr, 1024, GL_STREAM_DRAW); // same buffer, new store
    EXPECT_EQ(b.id, id);
    EXPECT_EQ(b.size, 1024);
    GLint64 size = 0;
    // Nothing is bound here, so this relies on upload leaving the buffer bound to GL_ARRAY_BUFFER.
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 1024);
}

TEST_F(GlObjects, VertexArrayIsMadeOnBindAndReleasedByExchange) {
    gl::VertexArray va;
    EXPECT_EQ(va.id, 0u);
    va.bind();
    GLuint id = va.id;
    ASSERT_NE(id, 0u);
    gl::Buffer vb;
    // The attribute calls below record the buffer bound to GL_ARRAY_BUFFER, so the upload has to
    // come first and leave it bound. 240 bytes hold ten vertices of the 24-byte stride.
    vb.upload(GL_ARRAY_BUFFER, nullptr, 240, GL_STATIC_DRAW);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, 24, 0);
    // Bytes 0 to 11 hold three floats, 12 to 15 four normalised bytes and 16 to 19 an unsigned
    // integer, which stays an integer in the shader.
    gl::vertexAttrib(3, 4, GL_UNSIGNED_BYTE, true, 24, 12);
    gl::vertexAttribInt(4, 1, GL_UNSIGNED_INT, 24, 16);
    GLint enabled = 0, normalised = 0, integer = 0;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(normalised);
    EXPECT_TRUE(integer);
    glBindVertexArray(0);
    {
        gl::VertexArray empty;
        // The swap gives empty the real id and va 0; empty goes out of scope at the brace and
        // deletes the vertex array.
        std::swap(empty, va);
    }
    EXPECT_EQ(va.id, 0u);
    EXPECT_FALSE(glIsVertexArray(id));
}

TEST_F(GlObjects, SamplerTakesFiltersAndOneWrapForBothAxes) {
    gl::Sampler s;
    // Minification comes first, then magnification; they differ here so that mixing them up would
    // fail.
    s.set(GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE);
    ASSERT_NE(s.id, 0u);
    GLint v = 0;
    glGetSamplerParameteriv(s.id, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetSamplerParameteriv(s.id, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetSamplerParameteriv(s.id, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
}

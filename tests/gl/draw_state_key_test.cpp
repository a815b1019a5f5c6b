/*
 * Checks how draw state is reduced to a key and how distinct keys are counted for each program.
 * The first test feeds hand-made keys to gl::DrawStateKeys and makes no GL calls itself. The GL
 * test builds a program that samples two units, reads a key from the live context, then changes
 * one piece of state at a time and undoes it. Because the key follows the current bindings and
 * enables, each change has to be undone before the next, or later comparisons with the first key
 * would fail.
 */
#include "gl/draw_state_key.h"

#include <gtest/gtest.h>

#include "gl/program.h"
#include "support/gl_test_support.h"

using namespace vorn;

namespace {

gl::DrawStateKey keyOf(std::initializer_list<std::pair<const char*, long>> fields) {
    gl::DrawStateKey k;
    for (const auto& [name, value] : fields) k.add(name, value);
    return k;
}

TEST(DrawStateKeys, CountsDistinctKeysPerProgramAndNamesWhatVaries) {
    gl::DrawStateKeys keys;
    EXPECT_TRUE(keys.add("a", keyOf({{"unit 0 format", 1}, {"target 0 blend", 0}})));
    EXPECT_FALSE(keys.add("a", keyOf({{"unit 0 format", 1}, {"target 0 blend", 0}})));
    EXPECT_TRUE(keys.add("a", keyOf({{"unit 0 format", 2}, {"target 0 blend", 0}})));
    // The same key under another program is that program's own compile.
    EXPECT_TRUE(keys.add("b", keyOf({{"unit 0 format", 1}, {"target 0 blend", 0}})));
    // Program a was added three times but with two different keys, and b once, so the total is 2 +
    // 1 = 3 distinct keys over 4 draws. Asking about c, which was not added, gives 0.
    EXPECT_EQ(keys.distinct("a"), 2u);
    EXPECT_EQ(keys.distinct("b"), 1u);
    EXPECT_EQ(keys.distinct("c"), 0u);
    EXPECT_EQ(keys.distinct(), 3u);
    EXPECT_EQ(keys.draws(), 4u);
    // The blend field is 0 in all draws of a, so only the format, seen as 1 and 2, is reported as
    // varying. A program with one key has nothing that varies.
    EXPECT_EQ(keys.varying("a"), "unit 0 format 2");
    EXPECT_EQ(keys.varying("b"), "");
    EXPECT_EQ(keys.summary(), "a 2 keys in 3 draws (varying: unit 0 format 2); b 1 keys in 1 draws");
    EXPECT_EQ(keys.keyValues("a"), (std::vector<std::string>{"unit 0 format=1 (2 draws)", "unit 0 format=2 (1 draws)"}));
    EXPECT_EQ(keys.keyValues("a", 1), (std::vector<std::string>{"unit 0 format=2 (1 draws)"}));
    EXPECT_EQ(keys.keyValues("b"), (std::vector<std::string>{"(1 draws)"}));
    EXPECT_EQ(keys.programs(), (std::vector<std::string>{"a", "b"}));
    keys.clear();
    EXPECT_EQ(keys.summary(), "none");
}

class DrawStateKeyGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(program_.build("test.keys", "void main() { gl_Position = vec4(0.0); }\n",
                                   "uniform sampler2D uA;\nuniform sampler2D uB;\nout vec4 o;\n"
                                   "void main() { o = texture(uA, vec2(0.5)) + texture(uB, vec2(0.5)); }\n"));
        program_.use();
        // Units 0 and 3 leave a gap that the test fills with a texture the program does not
        // sample. Both samplers add to the output colour, so the linker keeps them active.
        program_.setInt("uA", 0);
        program_.setInt("uB", 3);
    }
    void TearDown() override {
        if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        if (sampler_) glDeleteSamplers(1, &sampler_);
        GlTest::TearDown();
    }
    GLuint texture(GLenum format, int size, bool mips) {
        GLuint t = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &t);
        // Counts the levels down to one texel: size 4 gives 4, 2, 1 and size 6 gives 6, 3, 1, so
        // three each. Without mips it stays at one.
        int levels = 1;
        while (mips && (size >> levels) > 0) ++levels;
        glTextureStorage2D(t, levels, format, size, size);
        glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        textures_.push_back(t);
        return t;
    }
    std::string key() { return gl::currentDrawStateKey(program_.id).text(); }
    gl::Program program_;
    std::vector<GLuint> textures_;
    GLuint sampler_ = 0;
};

TEST_F(DrawStateKeyGl, ReadsTheSampledUnitsAndTheOutputState) {
    const GLuint rgba = texture(GL_RGBA8, 4, true);
    glBindTextureUnit(0, rgba);
    glBindTextureUnit(3, rgba);
    // Unit 1 is not sampled by the program: what it holds is no part of the key.
    glBindTextureUnit(1, texture(GL_R8, 4, false));
    const std::string base = key();
    EXPECT_NE(base.find("unit 0 format=32856"), std::string::npos) << base;
    EXPECT_NE(base.find("unit 3 mips=1"), std::string::npos) << base;
    EXPECT_EQ(base.find("unit 1 "), std::string::npos) << base;
    glBindTextureUnit(1, texture(GL_RGBA8, 8, false));
    EXPECT_EQ(key(), base);

    // Each of these is a variant of its own; undoing it gives the first key back.
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    };
    const GLuint srgb = texture(GL_SRGB8_ALPHA8, 4, true);
    const GLuint single = texture(GL_RGBA8, 4, false);
    const GLuint odd = texture(GL_RGBA8, 6, true);
    glCreateSamplers(1, &sampler_);
    // A bound sampler object overrides the texture's own parameters; clamping here differs from
    // the texture's default of repeating.
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    const Case cases[] = {
        {"another format", [&] { glBindTextureUnit(3, srgb); }, [&] { glBindTextureUnit(3, rgba); }},
        {"one level", [&] { glBindTextureUnit(0, single); }, [&] { glBindTextureUnit(0, rgba); }},
        {"a size not a power of two", [&] { glBindTextureUnit(0, odd); }, [&] { glBindTextureUnit(0, rgba); }},
        {"nothing bound", [&] { glBindTextureUnit(3, 0); }, [&] { glBindTextureUnit(3, rgba); }},
        {"a sampler object", [&] { glBindSampler(3, sampler_); }, [&] { glBindSampler(3, 0); }},
        {"blending", [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"a colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"the depth test", [] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }},
        {"the stencil test", [] { glEnable(GL_STENCIL_TEST); }, [] { glDisable(GL_STENCIL_TEST); }},
    };
    gl::DrawStateKeys keys;
    keys.add("p", gl::currentDrawStateKey(program_.id));
    for (const Case& c : cases) {
        c.change();
        const std::string changed = key();
        EXPECT_NE(changed, base) << c.what;
        keys.add("p", gl::currentDrawStateKey(program_.id));
        c.undo();
        EXPECT_EQ(key(), base) << c.what;
    }
    // The unchanged state was added once before the loop, hence the extra one: nine cases give ten
    // keys, which also shows that no two changes share a key.
    EXPECT_EQ(keys.distinct("p"), std::size(cases) + 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

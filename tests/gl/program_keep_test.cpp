#include "gl/program_keep.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <SDL2/SDL.h>

#include "gl/program.h"
#include "platform/gl_context.h"
#include "support/gl_test_support.h"

using namespace vorn;

namespace {

class ProgramKeeps : public vorn::test::GlTest {
protected:
    void* context() const { return platform::currentGlContext(); }
};

const char* kVs = "layout(location = 0) in vec3 aPos;\n"
                  "uniform mat4 uWorld;\n"
                  "uniform float uWeights[3];\n"
                  "void main() { gl_Position = uWorld * vec4(aPos * (uWeights[0] + uWeights[2]), 1.0); }\n";
const char* kFs = "uniform vec4 uColour;\n"
                  "uniform sampler2D uMap;\n"
                  "uniform ivec2 uCell;\n"
                  "layout(std140) uniform Block { vec4 uTint; };\n"
                  "out vec4 fragColour;\n"
                  "void main() { fragColour = uColour * uTint + texelFetch(uMap, uCell, 0); }\n";
const char* kOtherFs = "out vec4 fragColour;\n"
                       "void main() { fragColour = vec4(1.0); }\n";

} // namespace

// Under a Use, a program that goes is kept and the next build of the same name and texts takes
// it, compiling nothing, with its uniforms and blocks as a fresh link leaves them and its first
// draw already behind it; other texts, other names and other defines compile.
TEST_F(ProgramKeeps, ABuildOfTheSameTextsTakesTheKeptProgram) {
    gl::ProgramKeep keep;
    gl::ProgramKeep::Use use(context());
    GLuint kept = 0;
    {
        gl::Program p;
        ASSERT_TRUE(p.build("test.keep", kVs, kFs, {"ONE"}));
        kept = p.id;
        p.use();
        p.setVec4("uColour", 1, 2, 3, 4);
        p.setInt("uMap", 5);
        glUniform2i(p.uniform("uCell"), 7, 8);
        const float weights[3] = {0.5f, 0.25f, 2.0f};
        glUniform1fv(p.uniform("uWeights"), 3, weights);
        glUniformBlockBinding(p.id, glGetUniformBlockIndex(p.id, "Block"), 3);
        glUseProgram(0);
    }
    EXPECT_EQ(keep.size(), 1u);
    EXPECT_TRUE(glIsProgram(kept)) << "kept, not deleted";
    EXPECT_EQ(keep.firstUses(), 1);

    const int builtBefore = gl::programsBuiltOnThisThread();
    const int usesBefore = gl::programFirstUsesOnThisThread();
    gl::Program again;
    ASSERT_TRUE(again.build("test.keep", kVs, kFs, {"ONE"}));
    EXPECT_EQ(again.id, kept);
    EXPECT_EQ(gl::programsBuiltOnThisThread(), builtBefore) << "nothing compiled";
    EXPECT_EQ(keep.handedBack(), 1);
    EXPECT_EQ(keep.size(), 0u);
    GLfloat colour[4] = {9, 9, 9, 9};
    glGetUniformfv(again.id, again.uniform("uColour"), colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[3], 0.0f);
    GLint unit = 9, cell[2] = {9, 9};
    glGetUniformiv(again.id, again.uniform("uMap"), &unit);
    glGetUniformiv(again.id, again.uniform("uCell"), cell);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(cell[1], 0);
    GLfloat weight = 9;
    glGetUniformfv(again.id, glGetUniformLocation(again.id, "uWeights[2]"), &weight);
    EXPECT_EQ(weight, 0.0f);
    GLint binding = 9;
    glGetActiveUniformBlockiv(again.id, glGetUniformBlockIndex(again.id, "Block"), GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    again.use();
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), usesBefore) << "drawn with before it was kept";
    EXPECT_EQ(keep.firstUses(), 1);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const int compiledBefore = keep.compiled();
    {
        gl::Program other;
        ASSERT_TRUE(other.build("test.keep", kVs, kFs, {"TWO"}));
    }
    {
        gl::Program renamed;
        ASSERT_TRUE(renamed.build("test.keep.renamed", kVs, kFs, {"ONE"}));
    }
    {
        gl::Program texts;
        ASSERT_TRUE(texts.build("test.keep", kVs, kOtherFs, {"ONE"}));
    }
    EXPECT_EQ(keep.compiled(), compiledBefore + 3);
    EXPECT_EQ(keep.size(), 3u);
    // A rebuild of a program lets its old object go into the keep as well.
    GLuint first = again.id;
    ASSERT_TRUE(again.build("test.keep", kVs, kOtherFs, {"ONE"}));
    EXPECT_NE(again.id, first);
    EXPECT_TRUE(glIsProgram(first));
    EXPECT_EQ(keep.size(), 3u) << "one taken, one given";
}

// Without a Use, or with a Use of a context that has no keep, programs compile and are
// deleted as ever; the keep deletes what it holds when it goes.
TEST_F(ProgramKeeps, OutsideAUseNothingIsKeptAndTheKeepDeletesItsPrograms) {
    auto keep = std::make_unique<gl::ProgramKeep>();
    GLuint plain = 0;
    {
        gl::Program p;
        ASSERT_TRUE(p.build("test.plain", kVs, kFs));
        plain = p.id;
    }
    EXPECT_FALSE(glIsProgram(plain));
    EXPECT_EQ(keep->size(), 0u);
    int dummy = 0;
    GLuint other = 0;
    {
        gl::ProgramKeep::Use elsewhere(&dummy); // not this context: no keep
        gl::Program p;
        ASSERT_TRUE(p.build("test.plain", kVs, kFs));
        other = p.id;
    }
    EXPECT_FALSE(glIsProgram(other));
    GLuint kept = 0;
    {
        gl::ProgramKeep::Use use(context());
        gl::Program p;
        ASSERT_TRUE(p.build("test.plain", kVs, kFs));
        kept = p.id;
    }
    ASSERT_TRUE(glIsProgram(kept));
    EXPECT_EQ(gl::ProgramKeep::of(context()), keep.get());
    keep.reset();
    EXPECT_FALSE(glIsProgram(kept));
    EXPECT_EQ(gl::ProgramKeep::of(context()), nullptr);
}

// A program is never handed to a builder on another context: a Use opened for this context
// does nothing while another context is current.
TEST_F(ProgramKeeps, AnotherContextGetsNoneOfThem) {
    gl::ProgramKeep keep;
    void* mine = context();
    {
        gl::ProgramKeep::Use use(mine);
        gl::Program p;
        ASSERT_TRUE(p.build("test.ctx", kVs, kFs));
    }
    ASSERT_EQ(keep.size(), 1u);
    {
        vorn::test::GlWindow second(64, 64); // its own context, current now
        ASSERT_TRUE(second.ok());
        ASSERT_NE(context(), mine);
        gl::ProgramKeep::Use use(mine);
        const int built = gl::programsBuiltOnThisThread();
        gl::Program p;
        ASSERT_TRUE(p.build("test.ctx", kVs, kFs));
        EXPECT_EQ(gl::programsBuiltOnThisThread(), built + 1) << "compiled on its own context";
    }
    SDL_GL_MakeCurrent(window().sdlWindow, window().glContext);
    EXPECT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep.handedBack(), 0);
}

// No more than a few copies of one program are kept.
TEST_F(ProgramKeeps, CopiesOfOneProgramAreKeptUpToAFew) {
    gl::ProgramKeep keep;
    gl::ProgramKeep::Use use(context());
    std::vector<GLuint> ids;
    {
        std::vector<gl::Program> copies(6);
        for (auto& p : copies) {
            ASSERT_TRUE(p.build("test.copies", kVs, kOtherFs));
            ids.push_back(p.id);
        }
    }
    EXPECT_EQ(keep.size(), 4u);
    int alive = 0;
    for (GLuint id : ids) alive += glIsProgram(id) ? 1 : 0;
    EXPECT_EQ(alive, 4);
}

#include "gl/program.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

namespace {

class Programs : public vorn::test::GlTest {};

const char* kVs = "layout(location = 0) in vec3 aPos;\n"
                  "uniform mat4 uWorld;\n"
                  "void main() { gl_Position = uWorld * vec4(aPos, 1.0); }\n";
const char* kFs = "uniform vec4 uColour;\n"
                  "out vec4 fragColour;\n"
                  "void main() {\n"
                  "#ifdef TINT\n"
                  "    fragColour = uColour * TINT;\n"
                  "#else\n"
                  "    fragColour = uColour;\n"
                  "#endif\n"
                  "}\n";
// Line 3 of the stored text does not compile.
const char* kBrokenFs = "out vec4 fragColour;\n"
                        "void main() {\n"
                        "    fragColour = vec4(undefinedThing);\n"
                        "}\n";
const char* kBrokenVs = "void main() { gl_Position = nothingHere; }\n";
// Compiles, but has no main for the linker to find.
const char* kUnlinkableFs = "out vec4 fragColour;\n"
                            "void notMain() { fragColour = vec4(1.0); }\n";

} // namespace

TEST(ProgramHeader, VersionLineThenEachDefine) {
    EXPECT_EQ(gl::programHeader({}), "#version 330 core\n");
    EXPECT_EQ(gl::programHeader({"SKINNED", "TINT 0.5"}), "#version 330 core\n#define SKINNED\n#define TINT 0.5\n");
}

TEST_F(Programs, BuildsAndCachesUniformLocations) {
    gl::Program p;
    ASSERT_TRUE(p.build("test.plain", kVs, kFs, {"TINT 0.5"}));
    ASSERT_NE(p.id, 0u);
    p.use();
    GLint colour = p.uniform("uColour");
    EXPECT_GE(colour, 0);
    EXPECT_EQ(p.uniform("uMissing"), -1);
    ASSERT_EQ(p.uniforms.size(), 2u);
    EXPECT_EQ(p.uniforms.at("uMissing"), -1);
    // A cached name answers from the cache even after the entry is changed behind its back.
    p.uniforms["uColour"] = 77;
    EXPECT_EQ(p.uniform("uColour"), 77);
    p.uniforms["uColour"] = colour;
    p.setVec4("uColour", 0.25f, 0.5f, 0.75f, 1.0f);
    GLfloat back[4] = {};
    glGetUniformfv(p.id, colour, back);
    EXPECT_FLOAT_EQ(back[1], 0.5f);
    p.setInt("uMissing", 3); // location -1: nothing happens
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A successful rebuild replaces the program and empties the cache.
    glUseProgram(0);
    GLuint old = p.id;
    ASSERT_TRUE(p.build("test.plain", kVs, kFs));
    EXPECT_NE(p.id, old);
    EXPECT_FALSE(glIsProgram(old));
    EXPECT_TRUE(p.uniforms.empty());
}

TEST_F(Programs, FailedCompileKeepsTheOldProgramAndLogsTheDriver) {
    gl::Program p;
    ASSERT_TRUE(p.build("test.keep", kVs, kFs));
    p.use();
    p.uniform("uColour");
    const GLuint good = p.id;
    LogCapture log;
    EXPECT_FALSE(p.build("test.keep", kVs, kBrokenFs));
    EXPECT_EQ(p.id, good);
    EXPECT_TRUE(glIsProgram(good));
    EXPECT_EQ(p.uniforms.size(), 1u);
    EXPECT_TRUE(log.contains("[ERROR] shader 'test.keep' (fs) failed to compile:\n")) << log.all();
    // The driver's own words, counted from the stored text's first line.
    EXPECT_TRUE(log.contains("undefinedThing"));
    EXPECT_TRUE(log.contains("0:3(")) << log.all();
    EXPECT_FALSE(log.contains("(vs) failed"));
}

TEST_F(Programs, BothStagesAreCompiledSoBothErrorsShow) {
    gl::Program p;
    LogCapture log;
    EXPECT_FALSE(p.build("test.both", kBrokenVs, kBrokenFs));
    EXPECT_EQ(p.id, 0u);
    EXPECT_TRUE(log.contains("shader 'test.both' (vs) failed to compile:\n")) << log.all();
    EXPECT_TRUE(log.contains("shader 'test.both' (fs) failed to compile:\n"));
    EXPECT_TRUE(log.contains("nothingHere"));
}

TEST_F(Programs, FailedLinkKeepsTheOldProgramAndLogsTheDriver) {
    gl::Program p;
    ASSERT_TRUE(p.build("test.link", kVs, kFs));
    const GLuint good = p.id;
    LogCapture log;
    EXPECT_FALSE(p.build("test.link", kVs, kUnlinkableFs));
    EXPECT_EQ(p.id, good);
    EXPECT_TRUE(glIsProgram(good));
    EXPECT_TRUE(log.contains("[ERROR] shader 'test.link' failed to link:\n")) << log.all();
    EXPECT_TRUE(log.contains("main")) << log.all();
}

TEST_F(Programs, DumpWritesTheFinalTextsByName) {
    TempDir dir;
    ScopedEnv dump("VORN_SHADER_DUMP", (dir.path() / "nested" / "dump").string());
    gl::Program p;
    ASSERT_TRUE(p.build("test.dump", kVs, kFs, {"TINT 2.0"}));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "nested" / "dump" / "test.dump.vert"),
              std::string("#version 330 core\n#define TINT 2.0\n#line 1\n") + kVs);
    EXPECT_EQ(vorn::test::readFile(dir.path() / "nested" / "dump" / "test.dump.frag"),
              std::string("#version 330 core\n#define TINT 2.0\n#line 1\n") + kFs);
    // Also when the build then fails, the texts are there to look at.
    EXPECT_FALSE(p.build("test.dump2", kVs, kBrokenFs));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "nested" / "dump" / "test.dump2.frag"));
}

// A dumped text is written like every other file: a link is followed to its target, and a
// read-only file is left alone with a warning (also when the game runs as root).
TEST_F(Programs, DumpWritesThroughALinkAndLeavesAReadOnlyFileAlone) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path readOnly = dir.write("dump/test.linked.frag", "keep");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    dir.write("elsewhere.vert", "old");
    fs::create_symlink(dir.path() / "elsewhere.vert", dir.path() / "dump" / "test.linked.vert");
    ScopedEnv dump("VORN_SHADER_DUMP", (dir.path() / "dump").string());
    LogCapture log;
    gl::Program p;
    ASSERT_TRUE(p.build("test.linked", kVs, kFs));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dump" / "test.linked.vert"));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "elsewhere.vert"), std::string("#version 330 core\n#line 1\n") + kVs);
    EXPECT_EQ(vorn::test::readFile(readOnly), "keep");
    EXPECT_TRUE(log.contains("shader: cannot write " + readOnly.string())) << log.all();
}

TEST_F(Programs, EmptyDumpSwitchWritesNothing) {
    TempDir dir;
    auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        ScopedEnv dump("VORN_SHADER_DUMP", "");
        gl::Program p;
        EXPECT_TRUE(p.build("test.nodump", kVs, kFs));
    }
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Programs, BuildsAreCountedPerThread) {
    const int before = gl::programsBuiltOnThisThread();
    gl::Program a, b;
    a.build("test.count", kVs, kFs);
    b.build("test.count", kVs, kBrokenFs); // a failed build counts too
    EXPECT_EQ(gl::programsBuiltOnThisThread(), before + 2);
    int other = -1;
    std::thread([&] { other = gl::programsBuiltOnThisThread(); }).join();
    EXPECT_EQ(other, 0);
}

// A program counts as first used once per successful build: again after a rebuild, not after a
// failed one, and a moved program keeps what it had.
TEST_F(Programs, FirstUsesAreCountedOncePerBuild) {
    gl::Program a;
    ASSERT_TRUE(a.build("test.first", kVs, kFs));
    const int before = gl::programFirstUsesOnThisThread();
    a.use();
    a.use();
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), before + 1);
    EXPECT_FALSE(a.build("test.first", kVs, kBrokenFs)); // the old program stays, used already
    a.use();
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), before + 1);
    ASSERT_TRUE(a.build("test.first", kVs, kFs)); // a new program: its first draw compiles again
    a.use();
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), before + 2);
    gl::Program moved(std::move(a));
    moved.use();
    EXPECT_EQ(gl::programFirstUsesOnThisThread(), before + 2);
    glUseProgram(0);
}

TEST_F(Programs, MovingExchangesProgramAndCache) {
    gl::Program a;
    ASSERT_TRUE(a.build("test.move", kVs, kFs));
    a.uniform("uColour");
    const GLuint id = a.id;
    gl::Program b(std::move(a));
    EXPECT_EQ(b.id, id);
    EXPECT_EQ(b.uniforms.size(), 1u);
    EXPECT_EQ(a.id, 0u);
    EXPECT_TRUE(a.uniforms.empty());
}

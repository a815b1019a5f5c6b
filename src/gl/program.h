#pragma once
// One linked GLSL program with a cache of its uniform locations. Every program is built
// through Program::build, which adds the version line and the defines, can dump the final
// texts (VORN_SHADER_DUMP names a folder) and keeps the last good program when a rebuild fails.
// Under a ProgramKeep::Use (program_keep.h) a build takes a kept program of the same texts and
// a program that goes is kept.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::gl {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Move-only; a move exchanges the program and its cache.
class Program {
public:
    GLuint id = 0; // 0 until the first successful build
    // Every location asked for since the last successful build (-1 included).
    std::unordered_map<std::string, GLint, StringHash, std::equal_to<>> uniforms;

    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&& other) noexcept;
    Program& operator=(Program&& other) noexcept;

    // Builds from the two texts; on success replaces the program and empties the cache.
    // Each define is written after "#define " (an entry may carry a value after a blank).
    // False leaves the previous program and its cache in place; the driver's messages are logged.
    bool build(const std::string& name, std::string_view vertexSource, std::string_view fragmentSource,
               const std::vector<std::string>& defines = {});

    // Makes the program current. The first time since its last build counts as a first use:
    // a driver that compiles a program at its first draw (a software rasteriser) does it then.
    void use() const {
        if (!usedSinceBuild_) noteFirstUse();
        glUseProgram(id);
    }

    GLint uniform(const char* name);

    // Setters for the program in use (the caller has made it current).
    void setInt(const char* name, int value);
    void setFloat(const char* name, float value);
    void setVec2(const char* name, float x, float y);
    void setVec3(const char* name, const Vec3& value);
    void setVec4(const char* name, float x, float y, float z, float w);
    void setVec4(const char* name, const std::array<float, 4>& value);
    void setMat4(const char* name, const Mat4& value);
    void setMat4Array(const char* name, const Mat4* values, int count);

private:
    void noteFirstUse() const;
    // Deletes the program object, or gives it to the keep in use.
    void letGo();
    mutable bool usedSinceBuild_ = false;
    uint64_t key_ = 0; // of the name and final texts of the last successful build
};

// The header every program's stages start with: the version line and the defines.
std::string programHeader(const std::vector<std::string>& defines);

// Compiles one stage; 0 after logging the driver's message.
GLuint compileShader(GLenum stage, const std::string& name, const std::string& text);

// Binds the program's uniform block of that name to the binding point; a program without the
// block is left alone. True when it had the block.
bool bindUniformBlock(GLuint program, const char* block, GLuint binding);

// How many programs the calling thread has built (failed builds included; a program a keep
// hands back is no build).
int programsBuiltOnThisThread();
// How many times the calling thread made a program current for the first time since its build.
int programFirstUsesOnThisThread();

} // namespace vorn::gl

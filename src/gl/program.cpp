/*
 * Turns shader texts into linked GL programs and manages what becomes of them. build joins header
 * and sources, hashes the result and first asks the active ProgramKeep for a program with that
 * key; only on a miss does it compile and link. The old program is let go once a replacement is in
 * hand, so a failed build changes nothing in the object. letGo passes the program to the keep or
 * deletes it, and setters reach GL through the cached lookup in uniform. The GL calls need the
 * right context current on the calling thread.
 */
#include "gl/program.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/fnv.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/program_keep.h"
#include "platform/paths.h"

namespace vorn::gl {
namespace {

// Counted per thread, so no locking is needed and each thread sees just its own work.
thread_local int t_programsBuilt = 0;
thread_local int t_programFirstUses = 0;

std::string infoLog(GLuint object, bool program) {
    char text[4096] = {};
    GLsizei n = 0;
    if (program) glGetProgramInfoLog(object, sizeof text, &n, text);
    else glGetShaderInfoLog(object, sizeof text, &n, text);
    // n leaves out the terminating zero; a log of more than 4095 characters is cut there.
    return std::string(text, size_t(n > 0 ? n : 0));
}

// Written like every other file of the game: whatever stands at the name is respected.
void dumpStage(const std::filesystem::path& file, const std::string& text) {
    std::string why;
    if (!writeFileAtomically(file, text, why)) logWarn("shader: cannot write {} ({})", file.string(), why);
}

// FNV-1a over the name and the two texts, each ended by a zero byte.
uint64_t textKey(std::string_view name, std::string_view vs, std::string_view fs) {
    uint64_t h = kFnvOffsetBasis;
    // Hashing a zero byte is (h ^ 0) * prime, so the multiplication alone does it. The separator
    // keeps "ab" + "c" apart from "a" + "bc".
    for (std::string_view part : {name, vs, fs}) h = fnv1a64(part, h) * kFnvPrime; // the zero byte
    // Zero is reserved: letGo reads a key_ of 0 as "no key" and deletes the program instead of
    // keeping it.
    return h ? h : 1;
}

} // namespace

int programsBuiltOnThisThread() { return t_programsBuilt; }
int programFirstUsesOnThisThread() { return t_programFirstUses; }

bool bindUniformBlock(GLuint program, const char* block, GLuint binding) {
    if (!program) return false;
    const GLuint index = glGetUniformBlockIndex(program, block);
    // Also the case for a block the shader declares but the linker dropped as unused.
    if (index == GL_INVALID_INDEX) return false;
    glUniformBlockBinding(program, index, binding);
    return true;
}

// GLSL wants #version ahead of everything else, so the defines follow it. An entry "COUNT 4"
// becomes the line "#define COUNT 4".
std::string programHeader(const std::vector<std::string>& defines) {
    std::string h = "#version 330 core\n";
    for (const auto& d : defines) h += "#define " + d + "\n";
    return h;
}

// The caller owns the returned shader and must delete it.
GLuint compileShader(GLenum stage, const std::string& name, const std::string& text) {
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    GLint len = GLint(text.size());
    glShaderSource(s, 1, &src, &len);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return s;
    logError("shader '{}' ({}) failed to compile:\n{}", name, stage == GL_VERTEX_SHADER ? "vs" : "fs",
             infoLog(s, false));
    glDeleteShader(s);
    return 0;
}

Program::~Program() { letGo(); }

// Clears id alone; a caller that goes on using the object sets the cache, the used flag and key_
// itself, as build does.
void Program::letGo() {
    if (!id) return;
    if (ProgramKeep* keep = ProgramKeep::active(); keep && key_) keep->keep(key_, {id, usedSinceBuild_});
    else glDeleteProgram(id);
    id = 0;
}

// The members start at their defaults, so the swaps leave the source empty and its destructor has
// nothing to release.
Program::Program(Program&& o) noexcept {
    std::swap(id, o.id);
    uniforms.swap(o.uniforms);
    std::swap(usedSinceBuild_, o.usedSinceBuild_);
    std::swap(key_, o.key_);
}

// The target's former program moves into the source and lives until that object is destroyed or
// reassigned.
Program& Program::operator=(Program&& o) noexcept {
    std::swap(id, o.id);
    uniforms.swap(o.uniforms);
    std::swap(usedSinceBuild_, o.usedSinceBuild_);
    std::swap(key_, o.key_);
    return *this;
}

void Program::noteFirstUse() const {
    usedSinceBuild_ = true;
    ++t_programFirstUses;
    ProgramKeep::countFirstUse();
}

bool Program::build(const std::string& name, std::string_view vertexSource, std::string_view fragmentSource,
                    const std::vector<std::string>& defines) {
    const std::string header = programHeader(defines);
    const std::string vs = header + "#line 1\n" + std::string(vertexSource);
    const std::string fs = header + "#line 1\n" + std::string(fragmentSource);

    if (switches::nonEmpty(Switch::ShaderDump)) {
        std::filesystem::path dir = switches::text(Switch::ShaderDump);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        dumpStage(dir / (name + ".vert"), vs);
        dumpStage(dir / (name + ".frag"), fs);
    }

    // A program of these texts kept on this context draws without compiling again.
    const uint64_t key = textKey(name, vs, fs);
    ProgramKeep* keep = ProgramKeep::active();
    if (ProgramKeep::Kept kept; keep && keep->take(key, kept)) {
        letGo();
        id = kept.id;
        // Locations belong to one program object, so those cached for the old program cannot be
        // carried over.
        uniforms.clear();
        // Carries over whether the program was ever used, so that one already drawn with is not
        // counted as a first use again.
        usedSinceBuild_ = kept.used;
        key_ = key;
        return true;
    }
    ++t_programsBuilt;
    if (keep) keep->countCompile();

    // Both stages are compiled even if the first fails, so one build logs the errors of both.
    GLuint v = compileShader(GL_VERTEX_SHADER, name, vs);
    GLuint f = compileShader(GL_FRAGMENT_SHADER, name, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here and goes when the program does.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        logError("shader '{}' failed to link:\n{}", name, infoLog(p, true));
        glDeleteProgram(p);
        return false;
    }
    letGo();
    id = p;
    uniforms.clear();
    usedSinceBuild_ = false;
    key_ = key;
    return true;
}

GLint Program::uniform(const char* name) {
    std::string_view key(name);
    if (auto it = uniforms.find(key); it != uniforms.end()) return it->second;
    // A name the program lacks gives -1, which is cached too; glUniform calls silently ignore that
    // location.
    GLint loc = glGetUniformLocation(id, name);
    uniforms.emplace(std::string(key), loc);
    return loc;
}

void Program::setInt(const char* name, int value) { glUniform1i(uniform(name), value); }
void Program::setFloat(const char* name, float value) { glUniform1f(uniform(name), value); }
void Program::setVec2(const char* name, float x, float y) { glUniform2f(uniform(name), x, y); }
void Program::setVec3(const char* name, const Vec3& v) { glUniform3f(uniform(name), v.x, v.y, v.z); }
void Program::setVec4(const char* name, float x, float y, float z, float w) { glUniform4f(uniform(name), x, y, z, w); }
void Program::setVec4(const char* name, const std::array<float, 4>& v) { setVec4(name, v[0], v[1], v[2], v[3]); }
void Program::setMat4(const char* name, const Mat4& m) { glUniformMatrix4fv(uniform(name), 1, GL_FALSE, m.data()); }
void Program::setMat4Array(const char* name, const Mat4* values, int count) {
    // The guard keeps values[0] untouched for an empty array. GL reads count * 16 floats from
    // there, so the matrices must lie back to back without padding.
    if (count > 0) glUniformMatrix4fv(uniform(name), count, GL_FALSE, values[0].data());
}

} // namespace vorn::gl

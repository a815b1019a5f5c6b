/*
 * Stores linked programs by key for one GL context, so that a later build with the same texts can
 * skip compiling. A Use selects the keep for the calling thread, and active returns it only while
 * its context is current. Program::letGo hands programs in through keep, and Program::build gets
 * them out through take, which first resets their uniforms and block bindings. The registry that
 * maps contexts to keeps is shared by all threads under its mutex, which does not cover the
 * contents of a keep.
 */
#include "gl/program_keep.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl_context.h"

namespace vorn::gl {
namespace {

// Per thread, as the current GL context is; set and restored by Use.
thread_local ProgramKeep* t_inUse = nullptr;

// Holds plain pointers without owning them: a keep adds itself when constructed and removes itself
// when destroyed.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<void*, ProgramKeep*>> keeps;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Sets the whole uniform of that type (every element of an array) to zeros. A type not
// listed is a sampler or an image, set as an int.
void setZero(GLint at, GLenum type, GLsizei n) {
    // Zero bits read as 0 whichever the type; as long as the longest uniform met so far.
    thread_local std::vector<uint32_t> zeros;
    // 16 is the component count of the largest type, a 4 x 4 matrix: an array of 8 such matrices
    // needs 128 zeros, and smaller types use just the front part.
    if (zeros.size() < size_t(n) * 16) zeros.assign(size_t(n) * 16, 0u);
    const auto* f = reinterpret_cast<const GLfloat*>(zeros.data());
    const auto* i = reinterpret_cast<const GLint*>(zeros.data());
    const GLuint* u = zeros.data();
    // The call has to fit the declared type; GL rejects a mismatch with an error and the old value
    // would stay.
    switch (type) {
    case GL_FLOAT: glUniform1fv(at, n, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(at, n, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(at, n, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(at, n, f); break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: glUniform2iv(at, n, i); break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: glUniform3iv(at, n, i); break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4: glUniform4iv(at, n, i); break;
    case GL_UNSIGNED_INT: glUniform1uiv(at, n, u); break;
    case GL_UNSIGNED_INT_VEC2: glUniform2uiv(at, n, u); break;
    case GL_UNSIGNED_INT_VEC3: glUniform3uiv(at, n, u); break;
    case GL_UNSIGNED_INT_VEC4: glUniform4uiv(at, n, u); break;
    case GL_FLOAT_MAT2: glUniformMatrix2fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(at, n, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(at, n, GL_FALSE, f); break;
    default: glUniform1iv(at, n, i); break; // int, bool, samplers, images
    }
}

} // namespace

// Tied for good to the context current at this moment, so construct it with that context current.
ProgramKeep::ProgramKeep() : context_(platform::currentGlContext()) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.keeps.emplace_back(context_, this);
}

ProgramKeep::~ProgramKeep() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.keeps, [this](const auto& e) { return e.second == this; });
    }
    // Clears the selection of the destroying thread only; t_inUse of other threads cannot be
    // reached from here.
    if (t_inUse == this) t_inUse = nullptr;
    // Deleted on their context only; without it current they go with the context itself.
    if (platform::currentGlContext() != context_) return;
    for (const auto& [key, program] : kept_) glDeleteProgram(program.id);
}

ProgramKeep* ProgramKeep::of(void* context) {
    if (!context) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [c, keep] : r.keeps)
        if (c == context) return keep;
    return nullptr;
}

// If the context is null, not current or has no keep, the selection stays as it was, so an
// enclosing Use remains in force.
ProgramKeep::Use::Use(void* context) : previous_(t_inUse) {
    ProgramKeep* keep = context && platform::currentGlContext() == context ? of(context) : nullptr;
    if (keep) t_inUse = keep;
}

// Restores what was selected at construction, so nested Uses must end in reverse order.
ProgramKeep::Use::~Use() { t_inUse = previous_; }

ProgramKeep* ProgramKeep::active() {
    ProgramKeep* keep = t_inUse;
    // Checked on each call, because the thread may have switched contexts since the Use began; GL
    // names from one context could mean other objects in the next.
    return keep && platform::currentGlContext() == keep->context_ ? keep : nullptr;
}

void ProgramKeep::countFirstUse() {
    if (ProgramKeep* keep = active()) ++keep->firstUses_;
}

bool ProgramKeep::take(uint64_t key, Kept& out) {
    auto it = kept_.find(key);
    if (it == kept_.end()) return false;
    out = it->second;
    // The entry leaves the keep, so no two Program objects get the same id, and the caller now
    // owns it.
    kept_.erase(it);
    resetToLinked(out.id);
    ++handedBack_;
    return true;
}

// Takes ownership either way: with kCopiesPerKey programs already stored under the key, this one
// is deleted at once. The keep's context must be current.
void ProgramKeep::keep(uint64_t key, Kept program) {
    if (kept_.count(key) >= kCopiesPerKey) {
        glDeleteProgram(program.id);
        return;
    }
    kept_.emplace(key, program);
}

// Brings a used program back to zeroed uniforms, so values set by its former owner do not show up
// in the next one's drawing.
void ProgramKeep::resetToLinked(GLuint program) {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // glUniform calls write to the current program, so this one has to be current while its
    // uniforms are cleared.
    glUseProgram(program);
    GLint count = 0, longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The reported length includes the terminating zero; it is 0 for a program without uniforms,
    // hence the minimum of 1.
    std::string name(size_t(std::max(longest, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        const GLuint index = GLuint(i);
        GLint block = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        if (block != -1) continue; // a block's members live in its buffer
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        glGetActiveUniform(program, index, GLsizei(name.size()), &length, &size, &type, name.data());
        // An array is listed once, as "name[0]" with its element count in size, so this location
        // and size clear the whole array.
        const GLint location = glGetUniformLocation(program, std::string(name.data(), size_t(length)).c_str());
        // Built-in uniforms are listed as active too but have no location.
        if (location >= 0) setZero(location, type, size);
    }
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // 0 is the binding a block has after linking, so block bindings must be set again after each
    // build, whether it compiled or took a kept program.
    for (GLint b = 0; b < blocks; ++b) glUniformBlockBinding(program, GLuint(b), 0);
    // Puts the caller's program back, so a build does not change what is current.
    glUseProgram(GLuint(previous));
}

} // namespace vorn::gl

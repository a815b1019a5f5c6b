#pragma once
// The linked programs of one OpenGL context, kept past the objects that built them. A driver
// that compiles a program at its first draws (Mesa's llvmpipe: each new draw state of a
// program object is a compile of its own, minutes for all of a pipeline's programs) keeps what
// it compiled with the program object, for that object only: handed back to the next builder
// of the same texts on the same context, the object draws without compiling again.
#include <cstddef>
#include <cstdint>
#include <map>

#include <GL/glew.h>

namespace vorn::gl {

class Program;

class ProgramKeep {
public:
    // The keep of the context current on the calling thread (none is made without one). Made
    // and destroyed with that context current: it deletes what it still keeps.
    ProgramKeep();
    ~ProgramKeep();
    ProgramKeep(const ProgramKeep&) = delete;
    ProgramKeep& operator=(const ProgramKeep&) = delete;

    // The keep made for that context; null when it has none.
    static ProgramKeep* of(void* context);

    // While a Use is open on a thread and its context is current there, Program::build takes
    // a kept program of the same name, texts and defines instead of compiling one, and a
    // program that goes (destroyed, or replaced by a build) goes into the keep of that context
    // instead of being deleted. A Use of a context without a keep, or not current, does nothing.
    class Use {
    public:
        explicit Use(void* context);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ProgramKeep* previous_;
    };

    // The programs kept now.
    size_t size() const { return kept_.size(); }
    // Under its Uses: how many builds it answered with a kept program, how many compiled, and
    // how many programs were drawn with for the first time since their build.
    int handedBack() const { return handedBack_; }
    int compiled() const { return compiled_; }
    int firstUses() const { return firstUses_; }

    // A kept program's uniforms and uniform blocks as a fresh link leaves them (zeros, binding
    // 0), so that its next owner finds nothing of the last one's.
    static void resetToLinked(GLuint program);

private:
    friend class Program;
    struct Kept {
        GLuint id = 0;
        bool used = false; // drawn with since its build
    };
    // The keep in use on the calling thread, when its context is current.
    static ProgramKeep* active();
    bool take(uint64_t key, Kept& out);
    void keep(uint64_t key, Kept program);
    void countCompile() { ++compiled_; }
    static void countFirstUse();

    // A pipeline holds two copies of a program at most (its own 2D passes and its loading
    // screen's); kept copies beyond a few are deleted, so that the keep never grows from one
    // switch of pipelines to the next.
    static constexpr size_t kCopiesPerKey = 4;

    void* context_;
    std::multimap<uint64_t, Kept> kept_;
    int handedBack_ = 0, compiled_ = 0, firstUses_ = 0;
};

} // namespace vorn::gl

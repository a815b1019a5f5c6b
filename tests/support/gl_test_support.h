#pragma once
// A small window with the main OpenGL context for the GL tests, shown off-screen behind
// the other windows so that it never takes the focus.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/device/window.h"

namespace vorn::test {

// A windowed, vsync-free window shown behind the others.
WindowOptions testWindowOptions(int width = 320, int height = 240);

class GlWindow {
public:
    explicit GlWindow(int width = 320, int height = 240);
    bool ok() const { return ok_; }
    Window window;

private:
    bool ok_ = false;
};

// A second context on the window's, sharing the main context's objects, the way the game
// makes the loader's own: made on the main thread (which keeps its context current), then
// made current on the thread that runs makeCurrent().
class SharedGlContext {
public:
    explicit SharedGlContext(Window& window);
    ~SharedGlContext();
    SharedGlContext(const SharedGlContext&) = delete;
    SharedGlContext& operator=(const SharedGlContext&) = delete;
    bool ok() const { return context_ != nullptr; }
    // For gl::Loader's constructor.
    std::function<bool()> makeCurrent() const;
    std::function<void()> release() const;

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
};

// A vertex text that draws the viewport with one triangle from gl_VertexID (no vertex buffer;
// a vertex array must be bound), giving vUv 0..1 across it.
extern const char* const kFullViewportTriangleVS;
// A program linked from two GLSL texts on the current context; 0 when one does not compile or
// the link fails (the log says why on a failed ASSERT).
unsigned buildTestProgram(const char* vertex, const char* fragment);

// A width x height colour texture (its internal format, and the format and type of its
// unfilled texels) and a framebuffer drawing into it, bound as it is made; both deleted with it.
class DrawTarget {
public:
    DrawTarget(int width, int height, unsigned internalFormat, unsigned format, unsigned type);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;
    unsigned texture = 0;
    unsigned framebuffer = 0;
};

// A test fixture whose tests each run with a fresh GL window.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl_ = std::make_unique<GlWindow>(width_, height_);
        ASSERT_TRUE(gl_->ok()) << "no OpenGL window (is DISPLAY set? ./check starts Xvfb)";
    }
    void TearDown() override { gl_.reset(); }
    Window& window() { return gl_->window; }

    int width_ = 320;
    int height_ = 240;
    std::unique_ptr<GlWindow> gl_;
};

} // namespace vorn::test

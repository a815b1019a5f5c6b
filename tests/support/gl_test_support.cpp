#include "support/gl_test_support.h"

namespace vorn::test {

WindowOptions testWindowOptions(int width, int height) {
    WindowOptions o;
    o.title = "vorn test";
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.behind = true;
    return o;
}

GlWindow::GlWindow(int width, int height) { ok_ = createWindow(window, testWindowOptions(width, height)); }

SharedGlContext::SharedGlContext(Window& window) : window_(window.sdlWindow), context_(createSharedContext(window)) {}

SharedGlContext::~SharedGlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
}

std::function<bool()> SharedGlContext::makeCurrent() const {
    SDL_Window* w = window_;
    SDL_GLContext c = context_;
    return [w, c] { return c && SDL_GL_MakeCurrent(w, c) == 0; };
}

std::function<void()> SharedGlContext::release() const {
    SDL_Window* w = window_;
    return [w] { SDL_GL_MakeCurrent(w, nullptr); };
}

} // namespace vorn::test

#pragma once
// A small window with the main OpenGL context for the GL tests, shown off-screen behind
// the other windows so that it never takes the focus.
#include <memory>

#include <gtest/gtest.h>

#include "app/base/window.h"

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

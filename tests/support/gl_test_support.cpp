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

} // namespace vorn::test

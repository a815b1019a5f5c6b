#include "support/gl_test_support.h"

namespace vorn::test {

GlWindow::GlWindow(int width, int height) {
    WindowOptions o;
    o.title = "vorn test";
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.behind = true;
    ok_ = createWindow(window, o);
}

} // namespace vorn::test

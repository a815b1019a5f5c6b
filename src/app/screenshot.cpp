/*
 * Reads the current drawable's pixels back from OpenGL, passes them to the PNG writer and turns
 * its three results into a log line and a bool.
 */
#include "app/screenshot.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <vector>

#include "app/core/file_write.h"
#include "app/core/log.h"

namespace vorn {

bool writeScreenshot(const std::filesystem::path& path, platform::Links links) {
    int w = 0, h = 0;
    // Asks for the drawable's size in pixels, which on high-density displays differs from the
    // window's. Without a current window both stay 0 and the check below refuses.
    if (SDL_Window* win = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(win, &w, &h);
    const std::string name = path.string();
    if (w <= 0 || h <= 0) {
        logError("screenshot {} not written: no drawable to read", name);
        return false;
    }
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4, 0);
    // Packs rows without padding, to match the stride of w * 4 given to the writer. OpenGL
    // delivers the bottom row first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::string why;
    switch (writePngFile(path, w, h, 4, pixels.data(), w * 4, true, links, why)) {
    case FileWrite::Written: logInfo("screenshot {}", name); return true;
    case FileWrite::Refused: logWarn("screenshot {} not written ({})", name, why); return false;
    case FileWrite::Failed: break;
    }
    logError("screenshot {} not written ({})", name, why);
    return false;
}

} // namespace vorn

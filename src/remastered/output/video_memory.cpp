/*
 * Asks a switch first and the driver second for the card's dedicated video memory, and turns the
 * figure into a side limit for material maps.
 */
#include "remastered/output/video_memory.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "app/core/switches.h"
#include "platform/paths.h"

#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif

namespace vorn::remastered {

VideoMemory detectVideoMemory() {
    if (const char* v = switches::text(Switch::VramMb)) {
        int mb = std::atoi(v);
        if (mb > 0) return {mb, "VORN_VRAM_MB"};
    }
    // GLEW leaves this pointer null until it has loaded it, and calling it then would crash.
    if (!glGetStringi) return {};
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (!e || std::strcmp(reinterpret_cast<const char*>(e), "GL_NVX_gpu_memory_info") != 0) continue;
        GLint kb = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kb);
        if (kb > 0) return {kb / 1024, "NVX"};
        break;
    }
    return {};
}

int materialMaxSizeForVram(int megabytes) {
    // Both limits lie 512 MB below a round size (12288 and 8192), so a card reporting 8100 still
    // gets 2048; 0, no reading, gets 1024.
    if (megabytes >= 11776) return 4096;
    if (megabytes < 7680) return 1024;
    return 2048;
}

} // namespace vorn::remastered

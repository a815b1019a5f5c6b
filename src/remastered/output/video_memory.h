#pragma once
// How much dedicated video memory the GPU has, and what that allows the material maps.
#include <string>

namespace vorn::remastered {

struct VideoMemory {
    int megabytes = 0;  // 0: nothing read
    std::string source; // "VORN_VRAM_MB", "NVX", or empty when nothing could be read
};

// VORN_VRAM_MB when it holds a positive integer, else the GL_NVX_gpu_memory_info extension
// of the current context. (The graphics adapter list that Windows offers has no counterpart
// here, so a driver without the extension, such as Mesa's, gives no reading.)
VideoMemory detectVideoMemory();

// The largest material texture side for that much memory.
int materialMaxSizeForVram(int megabytes);

} // namespace vorn::remastered

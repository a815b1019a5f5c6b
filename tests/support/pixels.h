#pragma once
// Reading back what the 2D and picture passes drew.
#include <GL/glew.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vorn::test {

using Rgba = std::array<int, 4>;

// One pixel of the bound read framebuffer, with y counted from the top of a height-tall target.
inline Rgba pixelFromTop(int x, int y, int height) {
    unsigned char px[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2], px[3]};
}

inline bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// The bound read framebuffer as a PNG, top row first (to look at).
bool savePng(const std::filesystem::path& file, int width, int height);

} // namespace vorn::test

/*
 * Reads the framebuffer back as tightly packed RGBA bytes with the top row first, and saves such a
 * picture as a PNG; both need a current GL context.
 */
#include "pixels.h"

#include <cstring>

#include <stb_image_write.h>

namespace vorn::test {

std::vector<unsigned char> readRgba(int width, int height) {
    const size_t row = size_t(width) * 4;
    std::vector<unsigned char> bottomUp(row * size_t(height)), rows(bottomUp.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // glReadPixels delivers the bottom row first: with height 3, output row 0 comes from row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return rows;
}

bool savePng(const std::filesystem::path& file, int width, int height) {
    const std::vector<unsigned char> rows = readRgba(width, height);
    return stbi_write_png(file.string().c_str(), width, height, 4, rows.data(), width * 4) != 0;
}

} // namespace vorn::test

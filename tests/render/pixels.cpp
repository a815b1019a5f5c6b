#include "pixels.h"

#include <stb_image_write.h>

namespace vorn::test {

bool savePng(const std::filesystem::path& file, int width, int height) {
    std::vector<unsigned char> rows(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    stbi_flip_vertically_on_write(1);
    const int ok = stbi_write_png(file.string().c_str(), width, height, 4, rows.data(), width * 4);
    stbi_flip_vertically_on_write(0);
    return ok != 0;
}

} // namespace vorn::test

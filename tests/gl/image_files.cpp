/*
 * Builds small pictures of known texels in memory and writes them with stb_image_write, so that a
 * test can compare what a loader reads back with the values that were put in.
 */
#include "image_files.h"

#include <stb_image_write.h>

namespace vorn::test {

std::filesystem::path writeImage(const std::filesystem::path& file, ImageKind kind, int w, int h,
                                 std::array<uint8_t, 4> rgba) {
    std::filesystem::create_directories(file.parent_path());
    // BMP is written with three channels, so the loop below drops the alpha.
    const int comp = kind == ImageKind::Bmp ? 3 : 4;
    std::vector<unsigned char> px;
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < comp; ++k) px.push_back(rgba[size_t(k)]);
    const std::string f = file.string();
    switch (kind) {
    // Of the three writers only the PNG one takes a row stride; the rows are packed, so it is w *
    // comp bytes.
    case ImageKind::Png: stbi_write_png(f.c_str(), w, h, comp, px.data(), w * comp); break;
    case ImageKind::Bmp: stbi_write_bmp(f.c_str(), w, h, comp, px.data()); break;
    case ImageKind::Tga: stbi_write_tga(f.c_str(), w, h, comp, px.data()); break;
    }
    return file;
}

std::vector<unsigned char> patternPixels(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Only the low byte is kept, so red repeats every 16 columns; alpha still tells 256
            // columns apart.
            p[0] = (unsigned char)(x * 16);
            p[1] = (unsigned char)(y * 16);
            p[2] = (unsigned char)(x + y);
            p[3] = (unsigned char)(255 - x);
        }
    return px;
}

std::filesystem::path writePatternPng(const std::filesystem::path& file, int w, int h) {
    std::filesystem::create_directories(file.parent_path());
    auto px = patternPixels(w, h);
    stbi_write_png(file.string().c_str(), w, h, 4, px.data(), w * 4);
    return file;
}

} // namespace vorn::test

#pragma once
// Small image files written for the texture tests.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test {

enum class ImageKind { Png, Bmp, Tga };

// A w x h picture of one RGBA colour (BMP keeps only RGB) written as that kind; the
// folders are made. Returns the path.
std::filesystem::path writeImage(const std::filesystem::path& file, ImageKind kind, int w, int h,
                                 std::array<uint8_t, 4> rgba);

// Pixels where texel (x, y) is (x * 16, y * 16, x + y, 255 - x): distinct per texel.
std::vector<unsigned char> patternPixels(int w, int h);
std::filesystem::path writePatternPng(const std::filesystem::path& file, int w, int h);

} // namespace vorn::test

#pragma once
// PNG files of 16 bits per channel (RGBA), which stb_image_write does not write: the
// distance fields that need more than 256 steps.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::assetgen {

// rgba holds width x height x 4 samples, top row first.
std::string png16Bytes(int width, int height, const std::vector<uint16_t>& rgba);

} // namespace vorn::assetgen

/*
 * Fills an Image from a picture file and derives its smaller levels on the CPU. load replaces the
 * pixels and drops levels made from earlier ones, so buildMips has to follow load. buildMips then
 * feeds each level to halveLevel to get the next.
 */
#include "gl/image.h"

#include <algorithm>

#include "app/core/log.h"
#include "app/core/shared_files.h"

namespace vorn::gl {
namespace {

// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace

bool Image::load(const std::filesystem::path& asked) {
    DecodedImage decoded;
    std::string why;
    if (!decodeImageFile(redirectToShared(asked), PixelBits::Eight, decoded, why)) {
        logWarn("texture load failed: {} ({})", asked.string(), why);
        return false;
    }
    pixels = std::move(decoded.pixels);
    mips.clear();
    width = decoded.width;
    height = decoded.height;
    hasAlpha = decoded.fileChannels == 2 || decoded.fileChannels == 4;
    path = asked;
    return true;
}

bool imageFileSize(const std::filesystem::path& asked, int& width, int& height) {
    return imageFileHeaderSize(redirectToShared(asked), width, height);
}

std::vector<unsigned char> halveLevel(const unsigned char* src, int w, int h) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<unsigned char> out(size_t(nw) * size_t(nh) * 4);
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < nh; ++y) {
        // The clamp matters for a side of 1: with h = 1, row 2 * 0 + 1 falls back to row 0, which
        // is then averaged with itself.
        const unsigned char* r0 = src + size_t(std::min(2 * y, h - 1)) * stride;
        const unsigned char* r1 = src + size_t(std::min(2 * y + 1, h - 1)) * stride;
        unsigned char* d = &out[size_t(y) * size_t(nw) * 4];
        for (int x = 0; x < nw; ++x) {
            const size_t c0 = size_t(std::min(2 * x, w - 1)) * 4;
            const size_t c1 = size_t(std::min(2 * x + 1, w - 1)) * 4;
            // Adding 2 rounds to nearest: 1, 2, 2, 2 gives 9 / 4 = 2, not 7 / 4 = 1.
            for (int k = 0; k < 4; ++k)
                d[size_t(x) * 4 + size_t(k)] =
                    (unsigned char)((unsigned(r0[c0 + k]) + r0[c1 + k] + r1[c0 + k] + r1[c1 + k] + 2) / 4);
        }
    }
    return out;
}

void Image::buildMips() {
    mips.clear();
    if (!pixels || !isPowerOfTwo(width) || !isPowerOfTwo(height)) return;
    const unsigned char* level = pixels.get();
    int w = width, h = height;
    while (w > 1 || h > 1) {
        mips.push_back(halveLevel(level, w, h));
        // Stays valid when mips grows, because moving an inner vector keeps its buffer.
        level = mips.back().data();
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

void Image::releasePixels() {
    pixels.reset();
    mips.clear();
    mips.shrink_to_fit();
}

} // namespace vorn::gl

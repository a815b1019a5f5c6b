#pragma once
// Pictures for the screenshot tests: RGBA8 images read from and written to PNG, and a
// comparison that forgives the small rounding differences between software rasterisers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first

    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// False when the file cannot be read as an image.
bool readPicture(const std::filesystem::path& file, Picture& out);
bool writePicture(const std::filesystem::path& file, const Picture& picture);
// The bound read framebuffer (width x height from the bottom-left corner), top row first.
Picture readFramebuffer(int width, int height);

struct PictureDifference {
    bool sameSize = false;
    size_t differing = 0; // pixels with a channel further apart than the tolerance
    int largest = 0;      // the largest channel difference seen
};
PictureDifference comparePictures(const Picture& a, const Picture& b, int channelTolerance);

// a and b agree: the same size, and at most maxShare of the pixels have a colour channel
// more than channelTolerance apart.
bool picturesMatch(const Picture& a, const Picture& b, int channelTolerance, double maxShare,
                   std::string* why = nullptr);

// Pixels in the rectangle whose brightest channel is above the threshold.
size_t litPixels(const Picture& p, int x0, int y0, int x1, int y1, int threshold);

} // namespace vorn::test

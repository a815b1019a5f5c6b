#pragma once
// A decoded image: RGBA8 pixels from a PNG, BMP or TGA file, with optional prepared mip
// levels. Shared between a loader job and its upload (the loader calls it Loader::Image).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "gl/image_file.h"

namespace vorn::gl {

class Image {
public:
    using Pixels = std::unique_ptr<unsigned char, PixelRelease>;

    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;                        // the file had grey and alpha, or four channels
    std::filesystem::path path;                   // as asked for, before the shared-file redirect
    Pixels pixels;                                // 4 bytes a pixel, rows tightly packed, in the decoder's row order
    std::vector<std::vector<unsigned char>> mips; // levels 1, 2, ... down to 1 x 1; empty when not prepared

    // Decodes the file (after the shared-file redirect) with four channels. False after
    // logging "texture load failed" with the decoder's reason; the image is then unchanged.
    bool load(const std::filesystem::path& path);

    // Prepares every lower level by 2 x 2 box filtering; none for sizes that are not
    // powers of two.
    void buildMips();

    // Drops the pixels and the prepared levels (after an upload).
    void releasePixels();
};

// The size a picture file declares, read from its header alone (after the shared-file
// redirect); false when the header cannot be read.
bool imageFileSize(const std::filesystem::path& path, int& width, int& height);

// One box-filtered level below a w x h RGBA8 level: max(1, w / 2) x max(1, h / 2).
std::vector<unsigned char> halveLevel(const unsigned char* src, int w, int h);

} // namespace vorn::gl

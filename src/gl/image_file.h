#pragma once
// Reading a picture file: PNG, BMP or TGA, the formats of the game's textures and cards,
// decoded to four channels of 8 or 16 bits. The file is read through the regular-file
// reader (a pipe or a device at the path is refused, never waited on), and a refusal's
// reason comes from the decoder of the file's own format.
#include <filesystem>
#include <memory>
#include <string>

namespace vorn::gl {

// Frees decoded pixels with the function of whoever allocated them (the decoder's).
struct PixelRelease {
    void (*release)(void*) = nullptr;
    void operator()(unsigned char* p) const {
        if (p && release) release(p);
    }
};

enum class PixelBits { Eight, Sixteen };

struct DecodedImage {
    std::unique_ptr<unsigned char, PixelRelease> pixels; // 4 channels, rows tightly packed, top row first
    int width = 0;
    int height = 0;
    int fileChannels = 0;     // the file's own channel count (1 to 4)
    bool fileSixteen = false; // the file holds 16 bits per channel
};

// Reads and decodes the file at path (taken as it stands: no shared-file redirect). False with
// why set ("not a regular file", "PNG: bad zlib header", "not a PNG, BMP or TGA picture")
// when it cannot be read or decoded; out is then unchanged.
bool decodeImageFile(const std::filesystem::path& path, PixelBits bits, DecodedImage& out, std::string& why);

// The width and height in the header of the picture file at path (taken as it stands), read
// through the same regular-file reader; false when it cannot be read or is no such picture.
bool imageFileHeaderSize(const std::filesystem::path& path, int& width, int& height);

} // namespace vorn::gl

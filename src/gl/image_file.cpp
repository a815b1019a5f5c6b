#include "gl/image_file.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "app/core/file_read.h"

// The decoder is compiled here, for these three formats alone and private to this file: no
// other format's probe runs first and leaves its reason behind ("no SOI" from the JPEG probe
// for a broken PNG), and no decoder the game never needs sees a file from a data folder.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace vorn::gl {
namespace {

void freeDecoded(void* p) { stbi_image_free(p); }

const char* formatOf(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "PNG";
    if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0) return "BMP";
    return "TGA"; // the format without a signature: its decoder judges the header
}

} // namespace

bool decodeImageFile(const std::filesystem::path& path, PixelBits bits, DecodedImage& out, std::string& why) {
    std::string bytes;
    switch (readRegularFile(path, bytes, why, size_t(std::numeric_limits<int>::max()))) {
    case FileRead::Read: break;
    case FileRead::Missing: return false;
    case FileRead::Unreadable: return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = int(bytes.size());
    const char* format = formatOf(bytes);
    // The reason is the decoder's own for this call: a reason left by an earlier call on
    // this thread is forgotten first.
    auto fail = [&] {
        const char* reason = stbi__g_failure_reason;
        if (std::strcmp(format, "TGA") == 0 && (!reason || std::strcmp(reason, "unknown image type") == 0))
            why = "not a PNG, BMP or TGA picture";
        else why = std::string(format) + ": " + (reason && *reason ? reason : "corrupt data");
        return false;
    };
    stbi__g_failure_reason = nullptr;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &channels)) return fail();
    const bool sixteen = stbi_is_16_bit_from_memory(data, size) != 0;
    stbi__g_failure_reason = nullptr;
    void* pixels = bits == PixelBits::Sixteen
                       ? static_cast<void*>(stbi_load_16_from_memory(data, size, &w, &h, &channels, 4))
                       : static_cast<void*>(stbi_load_from_memory(data, size, &w, &h, &channels, 4));
    if (!pixels) return fail();
    out.pixels =
        std::unique_ptr<unsigned char, PixelRelease>(static_cast<unsigned char*>(pixels), PixelRelease{&freeDecoded});
    out.width = w;
    out.height = h;
    out.fileChannels = channels;
    out.fileSixteen = sixteen;
    return true;
}

bool imageFileHeaderSize(const std::filesystem::path& path, int& width, int& height) {
    std::string bytes, why;
    if (readRegularFile(path, bytes, why, size_t(std::numeric_limits<int>::max())) != FileRead::Read) return false;
    int channels = 0;
    return stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height,
                                 &channels) != 0;
}

} // namespace vorn::gl

/*
 * Encodes 16-bit RGBA samples as a complete PNG held in a string. The samples are laid out as
 * filtered rows, deflated by stb into one block, then wrapped in length-and-checksum chunks after
 * the signature. Chunks are appended in order, since IHDR must come first and IEND last.
 */
#include "assetgen/png16.h"

#include <array>
#include <cstdlib>

// stb_image_write's deflate (exported by libstb, not declared by its header).
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace vorn::assetgen {
namespace {

// Checksums from offset from to the end, so the caller must append nothing past the checked bytes
// beforehand.
uint32_t crc32(const std::string& bytes, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) c = table[(c ^ uint8_t(bytes[i])) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG requires: 258 becomes 0, 0, 1, 2.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFFu));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers type and data but not the
    // length.
    const size_t from = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, from));
}

} // namespace

std::string png16Bytes(int width, int height, const std::vector<uint16_t>& rgba) {
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += std::string{char(16), char(6), char(0), char(0), char(0)}; // 16 bits, RGBA, no interlace

    // Each row: filter 0, then the samples big-endian.
    std::string rows;
    // Eight bytes per pixel plus the filter byte: a row 2 pixels wide takes 17.
    rows.reserve(size_t(height) * (size_t(width) * 8 + 1));
    for (int y = 0; y < height; ++y) {
        rows.push_back(char(0));
        for (int i = 0; i < width * 4; ++i) {
            const uint16_t v = rgba[size_t(y) * size_t(width) * 4 + size_t(i)];
            rows.push_back(char(v >> 8));
            rows.push_back(char(v & 0xFFu));
        }
    }
    int packedSize = 0;
    unsigned char* packed =
        stbi_zlib_compress(reinterpret_cast<unsigned char*>(rows.data()), int(rows.size()), &packedSize, 8);
    // Failed compression gives an empty string, which callers can test for.
    if (!packed) return {};
    const std::string idat(reinterpret_cast<const char*>(packed), size_t(packedSize));
    std::free(packed);

    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

} // namespace vorn::assetgen

// The GPU's own BPTC decoder (Mesa's, under Xvfb) as the reference for ours: blocks
// uploaded as a compressed texture and read back must give the texels we decode.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "remastered/assets/bc7/bc7_decoder.h"
#include "remastered/assets/bc7/bc7_encoder.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

class Bc7Gpu : public vorn::test::GlTest {};

constexpr int kBlocksWide = 64;

// Uploads the blocks (kBlocksWide a row) as one BPTC texture and reads its texels back.
std::vector<uint8_t> gpuDecode(const std::vector<uint8_t>& blocks) {
    const int count = int(blocks.size() / 16);
    const int rows = (count + kBlocksWide - 1) / kBlocksWide;
    std::vector<uint8_t> padded(size_t(rows) * kBlocksWide * 16, 0);
    std::memcpy(padded.data(), blocks.data(), blocks.size());
    // Pad with opaque mode-6 blocks so that the reserved mode appears only where a test puts it.
    for (size_t b = blocks.size() / 16; b < padded.size() / 16; ++b) padded[b * 16] = 0x40;
    const int width = kBlocksWide * 4, height = rows * 4;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, width, height, 0, GLsizei(padded.size()),
                           padded.data());
    std::vector<uint8_t> texels(size_t(width) * height * 4, 0xCD);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return texels;
}

// Compares every block's 16 texels with ours; returns the number of blocks that differ
// and reports the first few.
int differingBlocks(const std::vector<uint8_t>& blocks) {
    const std::vector<uint8_t> gpu = gpuDecode(blocks);
    const int width = kBlocksWide * 4;
    int differing = 0;
    for (size_t b = 0; b < blocks.size() / 16; ++b) {
        uint8_t ours[64];
        decodeBc7Block(&blocks[b * 16], ours);
        const int bx = int(b % kBlocksWide), by = int(b / kBlocksWide);
        bool same = true;
        for (int y = 0; y < 4 && same; ++y)
            same = std::memcmp(&gpu[(size_t(by * 4 + y) * width + bx * 4) * 4], &ours[16 * y], 16) == 0;
        if (!same && ++differing <= 3) {
            std::string hex;
            for (int i = 0; i < 16; ++i)
                hex += "0123456789abcdef"[blocks[b * 16 + i] >> 4], hex += "0123456789abcdef"[blocks[b * 16 + i] & 15];
            ADD_FAILURE() << "block " << b << " (" << hex << ") decodes differently from the GPU";
        }
    }
    return differing;
}

// Random blocks of one mode: random bits with the mode's unary prefix.
std::vector<uint8_t> randomBlocks(int mode, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> blocks(size_t(count) * 16);
    for (auto& b : blocks) b = uint8_t(rng());
    for (int i = 0; i < count; ++i) {
        uint8_t& first = blocks[size_t(i) * 16];
        first = uint8_t((first & ~((2u << mode) - 1)) | (1u << mode));
    }
    return blocks;
}

TEST_F(Bc7Gpu, RandomBlocksOfEveryModeDecodeAsTheGpuDecodes) {
    ASSERT_TRUE(GLEW_ARB_texture_compression_bptc) << "the GL has no BPTC textures";
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Enough blocks that every partition, rotation and selection bit occurs many times.
        EXPECT_EQ(differingBlocks(randomBlocks(mode, 4096, 1000u + uint32_t(mode))), 0);
    }
}

// Blocks our encoder wrote, of every mode it uses (1 and 6 opaque; 5, 6 and 7 with alpha).
TEST_F(Bc7Gpu, EncodedBlocksOfEveryModeDecodeAsTheGpuDecodes) {
    initBc7Tables();
    std::mt19937 rng(77);
    std::vector<uint8_t> blocks;
    int modes[8] = {};
    for (int n = 0; n < 4096; ++n) {
        uint8_t rgba[64];
        const int kind = n % 4;
        for (int i = 0; i < 16; ++i) {
            const int t = int(rng() % 16);
            uint8_t* p = rgba + 4 * i;
            if (kind == 0 || kind == 2) { // noise
                p[0] = uint8_t(rng()), p[1] = uint8_t(rng()), p[2] = uint8_t(rng());
            } else { // a gradient with an edge
                const bool side = (i & 3) + (i >> 2) > int(rng() % 4) + 1;
                p[0] = uint8_t(side ? 30 + 8 * t : 200), p[1] = uint8_t(side ? 90 : 20 + 9 * t), p[2] = uint8_t(5 * t);
            }
            p[3] = kind < 2 ? 255 : uint8_t(kind == 2 ? rng() : 100 + 8 * t);
        }
        uint8_t block[16];
        encodeBc7Block(block, rgba, n % 8 < 4 ? Bc7Params::perceptualPreset() : Bc7Params::linearPreset());
        for (int m = 0; m < 8; ++m)
            if (block[0] & (1 << m)) {
                ++modes[m];
                break;
            }
        blocks.insert(blocks.end(), block, block + 16);
    }
    for (int m : {1, 5, 6, 7}) EXPECT_GT(modes[m], 0) << "no block of mode " << m;
    EXPECT_EQ(differingBlocks(blocks), 0);
}

TEST_F(Bc7Gpu, TheReservedModeIsTransparentBlackOnBothSides) {
    std::vector<uint8_t> blocks = randomBlocks(0, 64, 7);
    for (size_t b = 0; b < 64; ++b) blocks[b * 16] = 0;
    EXPECT_EQ(differingBlocks(blocks), 0);
}

} // namespace

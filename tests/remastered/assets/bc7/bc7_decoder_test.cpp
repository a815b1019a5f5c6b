/*
 * Checks the BC7 block decoder and the format tables behind it. Some tests write a block bit by
 * bit with known endpoints and indices and compare the decoded pixels with values worked out from
 * the format; others feed random bits and check only what must hold for any block. The table tests
 * check that partitions, anchors and mode layouts agree with one another, since a wrong entry
 * there would shift or misread the bits that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "remastered/assets/bc7/bc7_bits.h"
#include "remastered/assets/bc7/bc7_decoder.h"
#include "remastered/assets/bc7/bc7_format.h"

using namespace vorn::remastered;

namespace {

// The 16 pixels of a 4 x 4 block, four bytes each; at() takes 0 to 15.
struct Pixels {
    uint8_t rgba[64];
    const uint8_t* at(int i) const { return rgba + 4 * i; }
};

Pixels decode(const uint8_t block[16], bool* ok = nullptr) {
    Pixels p;
    // Filled with a value that is neither 0 nor 255, so bytes the decoder left unwritten cannot
    // pass for transparent black or opaque.
    std::memset(p.rgba, 0xCD, sizeof p.rgba);
    const bool decoded = decodeBc7Block(block, p.rgba);
    if (ok) *ok = decoded;
    return p;
}

TEST(Bc7Decoder, TheReservedModeGivesTransparentBlackAndFails) {
    std::mt19937 rng(3);
    for (int n = 0; n < 50; ++n) {
        uint8_t block[16];
        for (auto& b : block) b = uint8_t(rng());
        // The mode is the position of the lowest set bit in the first byte, so a zero byte names
        // no mode.
        block[0] = 0;
        bool ok = true;
        const Pixels p = decode(block, &ok);
        EXPECT_FALSE(ok);
        for (uint8_t v : p.rgba) ASSERT_EQ(v, 0);
    }
}

// A mode-6 block with both endpoints at the largest 7-bit code in every channel.
void mode6White(uint8_t block[16], int pbit) {
    Bc7BitWriter w(block);
    // Fields are written from the lowest bit up, so 1 << 6 in 7 bits is six zeros and the one that
    // marks mode 6.
    w.write(1u << 6, 7);
    // Two endpoints of four channels. As both are equal, each pixel gets the same colour whatever
    // its index.
    for (int i = 0; i < 8; ++i) w.write(127, 7);
    w.write(uint32_t(pbit), 1);
    w.write(uint32_t(pbit), 1);
    // Indices stay 0.
}

TEST(Bc7Decoder, Mode6PBitsMakeWhiteOpaqueOr254) {
    for (int pbit : {1, 0}) {
        uint8_t block[16];
        mode6White(block, pbit);
        bool ok = false;
        const Pixels p = decode(block, &ok);
        EXPECT_TRUE(ok);
        // The p-bit becomes the lowest bit of the 8-bit value: 127 * 2 + 1 = 255, and 127 * 2 + 0
        // = 254.
        const uint8_t expected = pbit ? 255 : 254;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(p.rgba[i], expected) << "p-bit " << pbit;
    }
}

// Mode 4: colour 0 -> 255 and alpha 0 -> 255, every 2-bit index 1 (weight 21) and every
// 3-bit index 2 (weight 18).
void mode4Block(uint8_t block[16], int rotation, int selection) {
    Bc7BitWriter w(block);
    w.write(1u << 4, 5);
    w.write(uint32_t(rotation), 2);
    w.write(uint32_t(selection), 1);
    for (int c = 0; c < 3; ++c) {
        w.write(0, 5);
        w.write(31, 5);
    }
    w.write(0, 6);
    w.write(63, 6);
    // Pixel 0 is the anchor: its top index bit is taken as 0 and not stored, so it takes one bit
    // less. The sets take 1 + 15 * 2 = 31 and 2 + 15 * 3 = 47 bits.
    for (int i = 0; i < 16; ++i) w.write(1, i == 0 ? 1 : 2);
    for (int i = 0; i < 16; ++i) w.write(2, i == 0 ? 2 : 3);
    // 5 + 2 + 1 for the header, 30 for colour, 12 for alpha and 31 + 47 for the indices make 128.
    ASSERT_EQ(w.position(), 128);
}

TEST(Bc7Decoder, Mode4IndexSelectionSwapsWhichIndicesDriveColourAndAlpha) {
    // By the format's rounding these are (255 * 21 + 32) >> 6 = 84 and (255 * 18 + 32) >> 6 = 72,
    // far enough apart to show a swap.
    const int w21 = bc7Interpolate(0, 255, 21), w18 = bc7Interpolate(0, 255, 18);
    for (int selection : {0, 1}) {
        uint8_t block[16];
        mode4Block(block, 0, selection);
        const Pixels p = decode(block);
        const int colour = selection ? w18 : w21, alpha = selection ? w21 : w18;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(p.at(i)[0], colour) << "selection " << selection;
            EXPECT_EQ(p.at(i)[1], colour);
            EXPECT_EQ(p.at(i)[2], colour);
            EXPECT_EQ(p.at(i)[3], alpha);
        }
    }
}

TEST(Bc7Decoder, Mode5RotationSwapsAlphaWithTheRotatedChannel) {
    // Red flat at 40, green 0 -> 255 at index 1, blue flat at 200; alpha 0 -> 255 at index 2.
    for (int rotation = 0; rotation < 4; ++rotation) {
        uint8_t block[16];
        Bc7BitWriter w(block);
        w.write(1u << 5, 6);
        w.write(uint32_t(rotation), 2);
        const int lo[3] = {20, 0, 100}, hi[3] = {20, 127, 100};
        for (int c = 0; c < 3; ++c) {
            w.write(uint32_t(lo[c]), 7);
            w.write(uint32_t(hi[c]), 7);
        }
        w.write(0, 8);
        w.write(255, 8);
        for (int i = 0; i < 16; ++i) w.write(1, i == 0 ? 1 : 2);
        // Index 2 does not fit into the single bit pixel 0 has, so that pixel gets 0 and the full
        // comparison below uses pixel 5.
        for (int i = 0; i < 16; ++i) w.write(i == 0 ? 0 : 2, i == 0 ? 1 : 2);
        const Pixels p = decode(block);
        int expected[4] = {bc7Expand(20, 7), bc7Interpolate(0, 255, 21), bc7Expand(100, 7), bc7Interpolate(0, 255, 43)};
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue; 0 leaves the channels alone.
        if (rotation) std::swap(expected[3], expected[rotation - 1]);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p.at(5)[c], expected[c]) << "rotation " << rotation << " channel " << c;
        // Pixel 0 has index 0 in both sets.
        EXPECT_EQ(p.at(0)[rotation ? rotation - 1 : 3], 0);
    }
}

TEST(Bc7Decoder, ModesWithoutAlphaAreOpaque) {
    std::mt19937 rng(11);
    for (int mode : {0, 1, 2, 3}) {
        for (int n = 0; n < 200; ++n) {
            uint8_t block[16];
            for (auto& b : block) b = uint8_t(rng());
            // Clears the lowest mode + 1 bits and sets the marker bit: for mode 2 the mask is 7
            // and the low bits become 100, while the rest stays random.
            block[0] = uint8_t((block[0] & ~((2u << mode) - 1)) | (1u << mode));
            const Pixels p = decode(block);
            for (int i = 0; i < 16; ++i) ASSERT_EQ(p.at(i)[3], 255) << "mode " << mode;
        }
    }
}

TEST(Bc7Format, EveryPartitionStartsInSubsetZeroAndHasItsAnchorsInTheirSubsets) {
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(kBc7Partitions2[k][0], 0);
        EXPECT_EQ(kBc7Partitions3[k][0], 0);
        // An anchor's index is stored without its top bit, so the anchor must lie in the subset it
        // stands for. Subset 0 has pixel 0 as its anchor, which the first two checks cover.
        EXPECT_EQ(kBc7Partitions2[k][kBc7Anchor2[k]], 1) << "partition " << k;
        EXPECT_EQ(kBc7Partitions3[k][kBc7Anchor3Second[k]], 1) << "partition " << k;
        EXPECT_EQ(kBc7Partitions3[k][kBc7Anchor3Third[k]], 2) << "partition " << k;
        std::set<int> two(kBc7Partitions2[k], kBc7Partitions2[k] + 16);
        std::set<int> three(kBc7Partitions3[k], kBc7Partitions3[k] + 16);
        EXPECT_EQ(two.size(), 2u);
        EXPECT_EQ(three.size(), 3u);
    }
}

TEST(Bc7Format, EveryModeFillsExactly128Bits) {
    for (int mode = 0; mode < 8; ++mode) {
        const Bc7ModeInfo& m = kBc7Modes[mode];
        int bits = mode + 1 + m.partitionBits + m.rotationBits + m.selectionBits;
        bits += 2 * m.subsets * (3 * m.colorBits + m.alphaBits);
        bits += m.endpointPBits * 2 * m.subsets + m.sharedPBits * m.subsets;
        // One bit is saved for each subset's anchor. For mode 6 the sum is 7 + 56 for the
        // endpoints + 2 p-bits + 63 for the indices = 128.
        bits += 16 * m.indexBits - m.subsets;
        if (m.secondIndexBits) bits += 16 * m.secondIndexBits - 1;
        EXPECT_EQ(bits, 128) << "mode " << mode;
    }
}

// Random bits through the decoder: every block gives 16 pixels without reading outside
// its 16 bytes (run under AddressSanitizer in the sanitizer build), the same each time.
TEST(Bc7Decoder, RandomBlocksDecodeWithoutFault) {
    std::mt19937_64 rng(20240601);
    for (int n = 0; n < 200000; ++n) {
        // Allocated at exactly 16 bytes, as the output is at 64, so that a single byte read or
        // written outside is reported.
        auto block = std::make_unique<uint8_t[]>(16);
        const uint64_t a = rng(), b = rng();
        std::memcpy(block.get(), &a, 8);
        std::memcpy(block.get() + 8, &b, 8);
        auto out = std::make_unique<uint8_t[]>(64);
        const bool ok = decodeBc7Block(block.get(), out.get());
        // The marker of each of the eight modes lies in the first byte, so decoding fails exactly
        // when that byte is 0.
        ASSERT_EQ(ok, block[0] != 0);
        if (n % 1000 == 0) {
            uint8_t again[64];
            decodeBc7Block(block.get(), again);
            ASSERT_EQ(std::memcmp(again, out.get(), 64), 0);
        }
    }
}

} // namespace

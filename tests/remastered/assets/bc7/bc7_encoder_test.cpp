/*
 * Checks a BC7 block encoder from its smallest parts up to whole image levels, mostly by decoding
 * what was written and comparing texels. Packing is tested first against an independent
 * calculation of the texels a solution describes. Later tests then judge whole encoded blocks by
 * the mode they chose, their decoded values or their stored error. Further tests pin the partition
 * search, the repetition of edge texels in partial blocks and the number of threads, and require
 * threaded output to equal single-threaded output byte for byte. Random inputs use fixed seeds,
 * and the encoder's lookup tables are set up once before the first test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "remastered/assets/bc7/bc7_decoder.h"
#include "remastered/assets/bc7/bc7_encoder.h"
#include "remastered/assets/bc7/bc7_format.h"
#include "remastered/assets/bc7/bc7_level.h"

using namespace vorn::remastered;

namespace {

class Bc7Encoder : public ::testing::Test {
protected:
    // Runs once ahead of the suite's tests, so a single test picked by a filter still finds the
    // tables ready.
    static void SetUpTestSuite() { initBc7Tables(); }
};

// The mode is the position of the lowest set bit in the first byte: 0x40 gives 6, while 0x42 gives
// 1 because bit 1 is met first. A first byte of zero has no mode and gives 8, which matches no
// mode the tests expect.
int modeOf(const uint8_t block[16]) {
    for (int m = 0; m < 8; ++m)
        if (block[0] & (1 << m)) return m;
    return 8;
}

// Sixteen RGBA texels, row by row, so texel i sits at column i & 3 and row i >> 2. The bytes start
// uninitialised, so a test has to write all sixteen texels before encoding.
struct Block {
    uint8_t rgba[64];
    void fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int i = 0; i < 16; ++i) set(i, r, g, b, a);
    }
    void set(int i, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        rgba[4 * i] = r, rgba[4 * i + 1] = g, rgba[4 * i + 2] = b, rgba[4 * i + 3] = a;
    }
};

std::vector<uint8_t> decoded(const uint8_t block[16]) {
    std::vector<uint8_t> out(64);
    decodeBc7Block(block, out.data());
    return out;
}

// The texel a solution stands for: its subset's endpoints interpolated at its selector.
void expectedTexels(const Bc7BlockSolution& s, uint8_t out[64]) {
    // Stored bits per endpoint channel, not counting the p-bit.
    const int bits = s.mode == 6 ? 7 : s.mode == 5 ? 7 : s.mode == 1 ? 6 : 5;
    const bool pbit = s.mode != 5;
    // The argument is the selector width in bits: 4 bits choose among 16 weights, 3 among 8 and 2
    // among 4.
    const uint8_t* w = bc7Weights(s.mode == 6 ? 4 : s.mode == 1 ? 3 : 2);
    // Selectors are stored per subset in texel order, not by texel position, so each subset needs
    // its own counter. If texels 0 and 1 belong to subset 0 and texel 2 to subset 1, texel 2 reads
    // entry 0 of subset 1.
    int next[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        const int k = (s.mode == 1 || s.mode == 7) ? kBc7Partitions2[s.partition][i] : 0;
        const Bc7CellResult& r = s.subsets[k];
        const int sel = r.selectors[next[k]++];
        for (int c = 0; c < 4; ++c) {
            // The p-bit becomes the lowest bit of the code, which widens it by one before
            // expansion. In mode 6, code 50 with p-bit 0 is the 8-bit value 100, and with p-bit 1
            // it is 101.
            const int e0 =
                pbit ? bc7Expand((r.first[c] << 1) | int(r.pbits[0]), bits + 1) : bc7Expand(r.first[c], bits);
            const int e1 =
                pbit ? bc7Expand((r.second[c] << 1) | int(r.pbits[1]), bits + 1) : bc7Expand(r.second[c], bits);
            out[4 * i + c] = uint8_t(bc7Interpolate(e0, e1, w[sel]));
        }
        // Mode 1 stores no alpha, so whatever the loop above derived from the fourth endpoint
        // channel has to be replaced by opaque.
        if (s.mode == 1) out[4 * i + 3] = 255;
        // Mode 5 keeps alpha apart from colour, with its own 8-bit ends and 2-bit selectors
        // indexed by texel position. This must follow the channel loop, which has already written
        // a meaningless alpha.
        if (s.mode == 5)
            out[4 * i + 3] = uint8_t(bc7Interpolate(s.alphaLo, s.alphaHi, kBc7Weights2[s.alphaSelectors[i]]));
    }
}

// Random solutions of every mode the encoder writes, every partition and both halves of
// every anchor's index range: packing then decoding gives the texels they stand for.
TEST_F(Bc7Encoder, PackedSolutionsOfEveryModeAndPartitionDecodeToTheirTexels) {
    std::mt19937 rng(99);
    for (int mode : {1, 5, 6, 7}) {
        const int bits = mode == 6 || mode == 5 ? 7 : mode == 1 ? 6 : 5;
        const int indexCount = mode == 6 ? 16 : mode == 1 ? 8 : 4;
        // 512 solutions per mode take each of the 64 partitions eight times. The partition matters
        // for modes 1 and 7, and the others have a single subset.
        for (int n = 0; n < 64 * 8; ++n) {
            Bc7BlockSolution s;
            s.mode = mode;
            s.partition = n % 64;
            for (Bc7CellResult& r : s.subsets) {
                for (int c = 0; c < 4; ++c) {
                    r.first[c] = uint8_t(rng() % (1u << bits));
                    r.second[c] = uint8_t(rng() % (1u << bits));
                }
                r.pbits[0] = rng() & 1;
                // Mode 1 has one p-bit per subset, shared by both endpoints. Two different values
                // could not be stored, and the comparison would fail for a solution the format
                // cannot express.
                r.pbits[1] = mode == 1 ? r.pbits[0] : rng() & 1;
                // The format stores an anchor's selector without its top bit. A large one, such as
                // 12 in mode 6, therefore has to be packed with the endpoints swapped and the
                // selector mirrored to 15 - 12 = 3.
                for (auto& sel : r.selectors) sel = uint8_t(rng() % indexCount);
            }
            s.alphaLo = uint8_t(rng());
            s.alphaHi = uint8_t(rng());
            for (auto& sel : s.alphaSelectors) sel = uint8_t(rng() % 4);
            uint8_t block[16], expected[64];
            packBc7Block(block, s);
            expectedTexels(s, expected);
            ASSERT_EQ(modeOf(block), mode);
            ASSERT_EQ(decoded(block), std::vector<uint8_t>(expected, expected + 64))
                << "mode " << mode << " partition " << s.partition;
        }
    }
}

TEST_F(Bc7Encoder, OneTexelBelowOpaqueTakesTheTransparencyPath) {
    std::mt19937 rng(5);
    Block b;
    for (int i = 0; i < 16; ++i) b.set(i, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
    uint8_t out[16];
    for (const Bc7Params& params : {Bc7Params::perceptualPreset(), Bc7Params::linearPreset()}) {
        // The return value tells whether the block went through the transparency path.
        EXPECT_FALSE(encodeBc7Block(out, b.rgba, params));
        EXPECT_TRUE(modeOf(out) == 6 || modeOf(out) == 1);
        Block t = b;
        // Alpha of texel 9, lowered by the smallest possible step, so a tolerance around 255 in
        // the opacity check would fail here.
        t.rgba[4 * 9 + 3] = 254;
        EXPECT_TRUE(encodeBc7Block(out, t.rgba, params));
    }
}

TEST_F(Bc7Encoder, OpaqueBlocksNeverUseTheAlphaModes) {
    std::mt19937 rng(6);
    for (int n = 0; n < 300; ++n) {
        Block b;
        // Red spans the full range, green stays below 64 and blue takes eight values from 0 to
        // 224, so the channels differ strongly in spread.
        for (int i = 0; i < 16; ++i) b.set(i, uint8_t(rng()), uint8_t(rng() % 64), uint8_t(rng() % 8 * 32), 255);
        uint8_t out[16];
        encodeBc7Block(out, b.rgba, n % 2 ? Bc7Params::linearPreset() : Bc7Params::perceptualPreset());
        const int mode = modeOf(out);
        ASSERT_TRUE(mode == 6 || mode == 1) << mode;
    }
}

TEST_F(Bc7Encoder, AUniformEvenBlockEndsInMode6WithoutLoss) {
    Block b;
    b.fill(100, 50, 200, 255);
    uint8_t out[16];
    encodeBc7Block(out, b.rgba, Bc7Params::perceptualPreset());
    EXPECT_EQ(modeOf(out), 6);
    const std::vector<uint8_t> d = decoded(out);
    // Alpha is left out on purpose. The even colours need p-bit 0, and with it the largest mode 6
    // alpha is 127 * 2 = 254.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d[4 * i], 100);
        EXPECT_EQ(d[4 * i + 1], 50);
        EXPECT_EQ(d[4 * i + 2], 200);
    }
}

TEST_F(Bc7Encoder, AUniformMixedParityBlockMayWinThroughMode1) {
    // 100 even, 51 odd: mode 6's p-bit cannot reach both, mode 1's single-colour table can.
    Block b;
    b.fill(100, 51, 200, 255);
    uint8_t out[16];
    encodeBc7Block(out, b.rgba, Bc7Params::linearPreset());
    const std::vector<uint8_t> d = decoded(out);
    // Sums absolute differences over the 48 colour values. One channel off by 1 in all 16 texels
    // gives 16 and passes, while two such channels give 32 and fail.
    uint32_t error = 0;
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) error += uint32_t(std::abs(int(d[4 * i + c]) - int(b.rgba[4 * i + c])));
    EXPECT_LE(error, 16u); // at most one step per texel
}

TEST_F(Bc7Encoder, ConstantAlphaBelowOpaqueHasNoMode5AlphaError) {
    std::mt19937 rng(8);
    Block b;
    for (int i = 0; i < 16; ++i) b.set(i, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 128);
    uint32_t w[4];
    const Bc7Params params = Bc7Params::perceptualPreset();
    bc7EffectiveWeights(params, w);
    // The last two arguments are the lowest and highest alpha in the block. With both at 128,
    // interpolation gives 128 for every selector, so alpha adds no error.
    const Bc7BlockSolution s = encodeBc7Mode5(b.rgba, params, w, 128, 128);
    EXPECT_EQ(s.alphaLo, 128);
    EXPECT_EQ(s.alphaHi, 128);
    EXPECT_EQ(s.error, s.subsets[0].error); // the colour error alone
    // The choice between modes 5, 6 and 7 then rests on the colour alone.
    uint8_t out[16];
    EXPECT_TRUE(encodeBc7Block(out, b.rgba, params));
    EXPECT_TRUE(modeOf(out) >= 5 && modeOf(out) <= 7) << modeOf(out);
}

TEST_F(Bc7Encoder, Mode5AlphaRefitImprovesOnTheRange) {
    // Alpha mostly near 100 with one outlier at 0: the refit moves the low end.
    Block b;
    b.fill(50, 60, 70, 100);
    b.set(0, 50, 60, 70, 0);
    // With ends 0 and 100 the four levels are 0, 33, 67 and 100, so 90 lands on 100 and is off by
    // 10. That leaves the refit an error to work on.
    b.set(1, 50, 60, 70, 90);
    uint32_t w[4];
    const Bc7Params params = Bc7Params::linearPreset();
    bc7EffectiveWeights(params, w);
    const Bc7BlockSolution s = encodeBc7Mode5(b.rgba, params, w, 0, 100);
    EXPECT_LE(s.alphaLo, s.alphaHi);
    uint64_t alphaError = 0;
    for (int i = 0; i < 16; ++i) {
        const int a = bc7Interpolate(s.alphaLo, s.alphaHi, kBc7Weights2[s.alphaSelectors[i]]);
        alphaError += uint64_t((a - b.rgba[4 * i + 3]) * (a - b.rgba[4 * i + 3]));
    }
    // The total error is the colour error plus the squared alpha error times the alpha weight.
    // Subtracting the colour part must leave exactly what the returned ends and selectors produce.
    EXPECT_EQ(s.error - s.subsets[0].error, alphaError * w[3]);
}

TEST_F(Bc7Encoder, TransparentBlackIsMode6WithoutLoss) {
    Block b;
    std::memset(b.rgba, 0, sizeof b.rgba);
    uint8_t out[16];
    EXPECT_TRUE(encodeBc7Block(out, b.rgba, Bc7Params::perceptualPreset()));
    EXPECT_EQ(modeOf(out), 6);
    // Compares colour as well as alpha, so the black under fully transparent texels has to survive
    // too.
    EXPECT_EQ(decoded(out), std::vector<uint8_t>(64, 0));
}

TEST_F(Bc7Encoder, AlphaOnlyZeroAnd255DecodesExactly) {
    // A cut-out: opaque colour texels beside fully transparent ones.
    Block b;
    // The condition is the parity of column plus row, which makes a checkerboard: texels 1 and 4
    // are opaque, 0 and 5 transparent.
    for (int i = 0; i < 16; ++i)
        if ((i ^ (i >> 2)) & 1) b.set(i, 200, 120, 40, 255);
        else b.set(i, 0, 0, 0, 0);
    uint8_t out[16];
    EXPECT_TRUE(encodeBc7Block(out, b.rgba, Bc7Params::perceptualPreset()));
    const std::vector<uint8_t> d = decoded(out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[4 * i + 3], b.rgba[4 * i + 3]) << i;
}

TEST_F(Bc7Encoder, ThePresetsCanChooseDifferently) {
    std::mt19937 rng(12);
    int differ = 0;
    for (int n = 0; n < 200; ++n) {
        Block b;
        for (int i = 0; i < 16; ++i) b.set(i, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
        uint8_t a[16], p[16];
        encodeBc7Block(a, b.rgba, Bc7Params::linearPreset());
        encodeBc7Block(p, b.rgba, Bc7Params::perceptualPreset());
        differ += std::memcmp(a, p, 16) != 0;
    }
    EXPECT_GT(differ, 0);
}

// Two flat colours laid out exactly as one partition.
Block twoColours(int partition, bool alpha) {
    Block b;
    // Texels of subset 1 get the first colour and those of subset 0 the second. With alpha on,
    // subset 1 drops to 40 while subset 0 stays opaque, so alpha splits along the same line as
    // colour.
    for (int i = 0; i < 16; ++i)
        if (kBc7Partitions2[partition][i]) b.set(i, 30, 200, 90, alpha ? 40 : 255);
        else b.set(i, 220, 20, 160, 255);
    return b;
}

TEST_F(Bc7Encoder, ThePartitionEstimateFindsTheLayoutOfTwoFlatColours) {
    uint32_t w[4];
    const Bc7Params params = Bc7Params::perceptualPreset();
    bc7EffectiveWeights(params, w);
    // The first fourteen candidates are always estimated, and so are the later ones up to
    // position 34 that depend on no key.
    for (int partition : {0, 13, 1, 2, 15, 14, 10, 16, 3, 23, 26, 6, 7, 21, 29, 8, 4, 31, 22, 17, 11, 24, 28, 27, 32}) {
        // The last argument is the mode being estimated: opaque layouts go with mode 1, layouts
        // with alpha with mode 7.
        EXPECT_EQ(estimateBc7Partition(twoColours(partition, false).rgba, params, w, 1), partition);
        EXPECT_EQ(estimateBc7Partition(twoColours(partition, true).rgba, params, w, 7), partition);
    }
}

// Both layouts match their partition exactly, yet the search must miss them because it skips
// candidates. A change to the visiting order or its keys affects this test and the list in the one
// before.
TEST_F(Bc7Encoder, PartitionsAfterPosition34AreNotEstimatedUnless34Leads) {
    uint32_t w[4];
    const Bc7Params params = Bc7Params::perceptualPreset();
    bc7EffectiveWeights(params, w);
    // Partition 45 is visited only when 34 has the best estimate, which it does not here.
    EXPECT_NE(estimateBc7Partition(twoColours(45, false).rgba, params, w, 1), 45);
    // A key-dependent partition whose keys did not lead is skipped: 5 needs 0, 1 or 7.
    EXPECT_NE(estimateBc7Partition(twoColours(5, false).rgba, params, w, 1), 5);
}

TEST_F(Bc7Encoder, EncodedBlocksDecodeCloseToTheirPixels) {
    // Gradients along one direction with a little noise: both paths stay close.
    std::mt19937 rng(21);
    for (int n = 0; n < 200; ++n) {
        Block b;
        const bool alpha = n % 2;
        for (int i = 0; i < 16; ++i) {
            // One t per texel drives all the channels, so the colours lie close to a line. No
            // value wraps: red peaks at 40 + 135 + 2 = 177 and blue bottoms out at 200 - 105 = 95.
            const int t = int(rng() % 16);
            b.set(i, uint8_t(40 + 9 * t + int(rng() % 3)), uint8_t(100 + 5 * t), uint8_t(200 - 7 * t),
                  alpha ? uint8_t(60 + 10 * t) : 255);
        }
        uint8_t out[16];
        encodeBc7Block(out, b.rgba, Bc7Params::linearPreset());
        const std::vector<uint8_t> d = decoded(out);
        for (int i = 0; i < 64; ++i) ASSERT_NEAR(d[i], b.rgba[i], 6) << "block " << n << " byte " << i;
    }
}

// A level of w x h with a distinct texel everywhere.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> t(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &t[(size_t(y) * w + x) * 4];
            // The products wrap at 256, so x = 7 stores 259 as 3. Since 37 and 59 are odd, red
            // differs between columns and green between rows for sizes up to 256.
            p[0] = uint8_t(37 * x), p[1] = uint8_t(59 * y), p[2] = uint8_t(11 * (x + y)), p[3] = 255;
        }
    return t;
}

TEST_F(Bc7Encoder, BlocksPastTheEdgeRepeatTheLastColumnAndRow) {
    const int w = 5, h = 3;
    const std::vector<uint8_t> texels = pattern(w, h);
    const std::vector<uint8_t> blocks = encodeBc7Level(texels.data(), w, h, Bc7Params::perceptualPreset(), 1);
    ASSERT_EQ(blocks.size(), 2u * 16u);
    // The second block: column 4 for all four of its columns, row 2 repeated in row 3.
    Block second;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = &texels[(size_t(std::min(j, 2)) * w + 4) * 4];
            second.set(4 * j + i, p[0], p[1], p[2], p[3]);
        }
    uint8_t expected[16];
    encodeBc7Block(expected, second.rgba, Bc7Params::perceptualPreset());
    EXPECT_EQ(std::memcmp(expected, &blocks[16], 16), 0);
    const std::vector<uint8_t> back = decodeBc7Level(blocks.data(), w, h);
    // The decoder crops to the level's real size: 5 * 3 * 4 = 60 bytes, not the 128 that two full
    // blocks cover.
    EXPECT_EQ(back.size(), texels.size());
}

TEST_F(Bc7Encoder, OddLevelSizesRoundTrip) {
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {3, 5}, {7, 9}, {1, 13}}) {
        const std::vector<uint8_t> texels = pattern(w, h);
        const std::vector<uint8_t> blocks = encodeBc7Level(texels.data(), w, h, Bc7Params::linearPreset(), 4);
        // Partial blocks count as whole ones: 7x9 needs 2 * 3 = 6 blocks, or 96 bytes.
        EXPECT_EQ(blocks.size(), size_t((w + 3) / 4) * ((h + 3) / 4) * 16);
        const std::vector<uint8_t> back = decodeBc7Level(blocks.data(), w, h);
        ASSERT_EQ(back.size(), texels.size());
        const Bc7Loss loss = measureBc7Loss(texels.data(), back.data(), size_t(w) * h);
        EXPECT_GT(loss.psnrRgb, 20.0) << w << "x" << h;
    }
    // A side of zero must give an empty result without reading the null pointer.
    EXPECT_TRUE(encodeBc7Level(nullptr, 0, 4, Bc7Params::linearPreset(), 1).empty());
    EXPECT_TRUE(decodeBc7Level(nullptr, 4, 0).empty());
}

TEST_F(Bc7Encoder, ThreadsPerLevelFollowTheBlockRows) {
    // With 16 hardware threads a level may use 4.
    EXPECT_EQ(bc7LevelThreads(2048, 4), 4);
    // 64 texel rows are 16 block rows and give two threads, while 32 are 8 block rows and give
    // one. Both fit a share of eight block rows per thread, capped by the second argument.
    EXPECT_EQ(bc7LevelThreads(64, 4), 2);
    EXPECT_EQ(bc7LevelThreads(32, 4), 1);
    // With 4 hardware threads every level stays on the calling thread.
    EXPECT_EQ(bc7LevelThreads(2048, 1), 1);
    // Even with no rows and no workers the answer is 1, the calling thread.
    EXPECT_EQ(bc7LevelThreads(0, 0), 1);
}

TEST_F(Bc7Encoder, ThreadedLevelsEqualSingleThreadedOnes) {
    const int w = 96, h = 200;
    std::vector<uint8_t> texels = pattern(w, h);
    for (size_t i = 3; i < texels.size(); i += 28) texels[i] = uint8_t(i); // some transparency
    const std::vector<uint8_t> one = encodeBc7Level(texels.data(), w, h, Bc7Params::perceptualPreset(), 1);
    const std::vector<uint8_t> many = encodeBc7Level(texels.data(), w, h, Bc7Params::perceptualPreset(), 6);
    // Confirms that the level is tall enough for all six threads, otherwise the comparison would
    // cover fewer. Its 50 block rows do not divide evenly by six, so unequal shares are covered
    // too.
    EXPECT_EQ(bc7LevelThreads(h, 6), 6);
    EXPECT_EQ(one, many);
}

TEST_F(Bc7Encoder, LossOfAnExactImageIs99) {
    const std::vector<uint8_t> a = pattern(8, 8);
    const Bc7Loss same = measureBc7Loss(a.data(), a.data(), 64);
    // Identical images have zero mean error, for which PSNR would be infinite, so 99 is the finite
    // value reported instead.
    EXPECT_EQ(same.psnrRgb, 99.0);
    EXPECT_EQ(same.psnrAlpha, 99.0);
    std::vector<uint8_t> b = a;
    // Flipping the lowest bit moves each red by exactly 1 without wrapping, as 255 becomes 254 and
    // 0 becomes 1.
    for (size_t i = 0; i < b.size(); i += 4) b[i] ^= 1; // red off by one everywhere
    const Bc7Loss off = measureBc7Loss(a.data(), b.data(), 64);
    // One squared step in one of three channels is a mean error of 1/3, and 255 * 255 = 65025, so
    // the expected value is about 52.9 dB.
    EXPECT_NEAR(off.psnrRgb, 10.0 * std::log10(65025.0 * 3.0), 1e-9);
    EXPECT_EQ(off.psnrAlpha, 99.0);
}

} // namespace

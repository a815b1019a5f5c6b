/*
 * Checks the CPU-side tables and sizes behind the shared GL objects, as plain tests with no GL
 * fixture. Each test calls its generators afresh and shares no state with the others. The filter
 * table is held to known rows and to its symmetry, the noise to its seed and its wrap at the
 * edges, and the kernel and atlas to their lengths and sizes.
 */
#include "remastered/pipeline/shared_gl_objects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using namespace vorn::remastered;

namespace {

// A phase takes 16 floats, the scaler's taps at 0 to 7 and the sharpener's at 8 to 15. The pointer
// looks into t, so t must outlive it.
const float* row(const std::vector<float>& t, int phase) { return t.data() + size_t(phase) * 16; }

} // namespace

// The rows the published NVIDIA Image Scaling tables give for checking.
TEST(NisCoefficients, ThePublishedCheckRows) {
    const std::vector<float> t = nisCoefficients();
    ASSERT_EQ(t.size(), 64u * 16u);
    const float scale0[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    const float sharp0[8] = {0, -0.6001f, 1.2002f, -0.6001f, 0, 0, 0, 0};
    const float scale16[8] = {0.0303f, -0.1333f, 0.8926f, 0.2710f, -0.0679f, 0.0073f, 0, 0};
    const float sharp16[8] = {0.0200f, -0.5728f, 0.9292f, -0.2690f, -0.1104f, 0.0034f, 0, 0};
    const float scale32[8] = {0.0244f, -0.1357f, 0.6113f, 0.6113f, -0.1357f, 0.0244f, 0, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(row(t, 0)[k], scale0[k], 1e-6f) << k;
        EXPECT_NEAR(row(t, 0)[8 + k], sharp0[k], 1e-6f) << k;
        EXPECT_NEAR(row(t, 16)[k], scale16[k], 3e-4f) << k;
        EXPECT_NEAR(row(t, 16)[8 + k], sharp16[k], 1e-6f) << k;
        EXPECT_NEAR(row(t, 32)[k], scale32[k], 3e-4f) << k;
    }
}

TEST(NisCoefficients, MirrorPhasesAndUnitGain) {
    const std::vector<float> t = nisCoefficients();
    // Phase 0 is left out, since its mirror would be row 64, one past the end. Phase 32 is its own
    // mirror, so its six taps must read the same both ways.
    for (int p = 1; p < 64; ++p) {
        float sum = 0;
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(row(t, 64 - p)[k], row(t, p)[5 - k], 1e-4f) << p << " " << k;
            EXPECT_NEAR(row(t, 64 - p)[8 + k], row(t, p)[8 + 5 - k], 1e-4f) << p << " " << k;
            sum += row(t, p)[k];
        }
        EXPECT_NEAR(sum, 1.0f, 5e-4f) << p;
        EXPECT_EQ(row(t, p)[6], 0.0f);
        EXPECT_EQ(row(t, p)[7], 0.0f);
    }
}

TEST(FogNoise, FirstValueAndSeamlessTiling) {
    const FogNoiseLattices lattices;
    // The first lattice value is the generator's first draw from seed 12345.
    const uint32_t first = 12345u * 1664525u + 1013904223u;
    // The product wraps modulo 2^32 and leaves 87628868; its top 24 bits are 342300, which over
    // 2^24 gives about 0.0204.
    EXPECT_FLOAT_EQ(lattices.values[0][0], float(first >> 8) / 16777216.0f);
    EXPECT_EQ(lattices.values[0].size(), 64u);
    EXPECT_EQ(lattices.values[2].size(), 4096u);
    for (int a = 0; a < 64; a += 7)
        for (int b = 0; b < 64; b += 9) {
            EXPECT_EQ(lattices.voxel(64, a, b), lattices.voxel(0, a, b));
            EXPECT_EQ(lattices.voxel(a, 64, b), lattices.voxel(a, 0, b));
            EXPECT_EQ(lattices.voxel(a, b, 64), lattices.voxel(a, b, 0));
        }
    const std::vector<uint8_t> volume = fogNoiseVolume();
    ASSERT_EQ(volume.size(), 64u * 64u * 64u);
    // x runs fastest, then y, then z: voxel (1, 2, 3) is byte 1 + 64 x 194 = 12417.
    EXPECT_EQ(volume[1 + 64 * (2 + 64 * 3)], lattices.voxel(1, 2, 3));
    int lowest = 255, highest = 0;
    for (uint8_t v : volume) {
        lowest = std::min<int>(lowest, v);
        highest = std::max<int>(highest, v);
    }
    EXPECT_LT(lowest, 80); // a noise, not a constant
    EXPECT_GT(highest, 170);
}

TEST(SsaoKernel, HemisphereNearerTheCentreFirst) {
    const std::array<Vec3, 16> k = ssaoKernel();
    // Both ends fit 0.15 + 0.85 t^1.5 with t = (i + 0.5) / 16: about 0.155 for the first sample,
    // 0.961 for the last.
    EXPECT_NEAR(length(k[0]), 0.15f + 0.85f * 0.03125f * std::sqrt(0.03125f), 1e-6f);
    EXPECT_NEAR(length(k[15]), 0.15f + 0.85f * 0.96875f * std::sqrt(0.96875f), 1e-6f);
    for (size_t i = 0; i < k.size(); ++i) {
        EXPECT_GT(k[i].z, 0.0f) << i;
        if (i > 0) {
            EXPECT_GT(length(k[i]), length(k[i - 1])) << i;
        }
    }
    EXPECT_EQ(ssaoKernel(), k); // the same on every run
}

TEST(ShadowAtlas, SizesFollowTheSetting) {
    EXPECT_EQ(shadowAtlasSizes(2).tile, 256);
    EXPECT_EQ(shadowAtlasSizes(2).atlas, 4096);
    EXPECT_EQ(shadowAtlasSizes(3).atlas, 4096);
    EXPECT_EQ(shadowAtlasSizes(1).tile, 128);
    EXPECT_EQ(shadowAtlasSizes(1).atlas, 2048);
    EXPECT_EQ(shadowAtlasSizes(0).atlas, 2048);
}

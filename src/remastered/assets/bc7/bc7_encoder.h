#pragma once
// Compression of one 4 x 4 block of RGBA8 pixels into one 16-byte BC7 block. Opaque
// blocks use modes 6 and 1, blocks with transparency modes 6, 5 and 7. No state: after
// initBc7Tables it may run on any number of threads.
#include <cstdint>

#include "remastered/assets/bc7/bc7_fit.h"

namespace vorn::remastered {

// The caller's choice for all blocks of an image.
struct Bc7Params {
    uint32_t weights[4] = {1, 1, 1, 1}; // R, G, B, A
    bool perceptual = false;

    // Colour maps: luma-weighted error.
    static Bc7Params perceptualPreset() { return {{128, 64, 16, 32}, true}; }
    // Linear data (normals, packed masks): plain channel error.
    static Bc7Params linearPreset() { return {{1, 1, 1, 1}, false}; }
};

// The weights the fitter uses for a block: with the perceptual metric they weigh luma and
// the two colour differences (512, 103, 18 and 128 for the perceptual preset).
void bc7EffectiveWeights(const Bc7Params& params, uint32_t out[4]);

// A chosen encoding, before its bits are written.
struct Bc7BlockSolution {
    int mode = 6;
    int partition = 0;                // modes 1 and 7
    Bc7CellResult subsets[2];         // mode 5: subsets[0] holds the colour part
    uint8_t alphaLo = 0, alphaHi = 0; // mode 5's alpha endpoints
    uint8_t alphaSelectors[16] = {};
    uint64_t error = 0; // the total weighted error
};

// Encodes 16 RGBA8 texels in row order (x + 4y); false when the block was encoded as
// opaque, true when it took the transparency path. initBc7Tables must have run.
bool encodeBc7Block(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params);

// The two paths, with the block's effective weights.
void encodeBc7Opaque(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4]);
void encodeBc7Alpha(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4]);
// Mode 5 with its separate alpha; the solution's error is the colour plus the alpha error.
Bc7BlockSolution encodeBc7Mode5(const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4],
                                int lowestAlpha, int highestAlpha);
// The partition (0..63) that a fast estimate finds best for mode 1 or 7.
int estimateBc7Partition(const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4], int mode);
// Writes the solution's mode bits.
void packBc7Block(uint8_t out[16], const Bc7BlockSolution& solution);

// A total error as the modes are compared: through a 32-bit float, rounded.
inline uint64_t bc7ModeError(uint64_t error) { return uint64_t(float(error) + 0.5f); }

} // namespace vorn::remastered

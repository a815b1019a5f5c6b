#pragma once
// The fixed tables of the BC7 (BPTC) block format, shared by the decoder and the encoder:
// the mode shapes, the partition and anchor tables and the interpolation weights.
#include <cstdint>

namespace vorn::remastered {

// One BC7 mode's bit budget.
struct Bc7ModeInfo {
    int subsets;         // 1, 2 or 3
    int partitionBits;   // 0, 4 or 6
    int rotationBits;    // 0 or 2
    int selectionBits;   // 0 or 1 (mode 4's index selection)
    int colorBits;       // per colour component, without the p-bit
    int alphaBits;       // 0 when the mode has no alpha
    int endpointPBits;   // 1: one p-bit per endpoint
    int sharedPBits;     // 1: one p-bit per subset
    int indexBits;       // the first (or only) index set
    int secondIndexBits; // modes 4 and 5: the second index set, 0 otherwise
};

extern const Bc7ModeInfo kBc7Modes[8];

// Subset of each pixel (row order, 4y + x) for the 64 two-subset and the 64 three-subset
// partitions.
extern const uint8_t kBc7Partitions2[64][16];
extern const uint8_t kBc7Partitions3[64][16];
// The anchor pixel of the second subset of a two-subset partition, and of the second and
// third subsets of a three-subset partition (the first subset's anchor is always pixel 0).
extern const uint8_t kBc7Anchor2[64];
extern const uint8_t kBc7Anchor3Second[64];
extern const uint8_t kBc7Anchor3Third[64];

// Interpolation weights (out of 64) for 2-, 3- and 4-bit indices.
extern const uint8_t kBc7Weights2[4];
extern const uint8_t kBc7Weights3[8];
extern const uint8_t kBc7Weights4[16];
const uint8_t* bc7Weights(int indexBits);

// The subset of pixel i under a partition of a mode with that many subsets (0 for one).
inline int bc7SubsetOf(int subsets, int partition, int pixel) {
    if (subsets == 2) return kBc7Partitions2[partition][pixel];
    if (subsets == 3) return kBc7Partitions3[partition][pixel];
    return 0;
}

// Whether pixel i is the anchor of its subset (its index is stored with one bit less).
bool bc7IsAnchor(int subsets, int partition, int pixel);

// A component of that many bits (its p-bit appended) widened to 8 by repeating its top bits.
inline int bc7Expand(int value, int bits) {
    return bits >= 8 ? value : (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// Interpolates two 8-bit values with a weight out of 64, as the format does.
inline int bc7Interpolate(int e0, int e1, int weight) { return (e0 * (64 - weight) + e1 * weight + 32) >> 6; }

} // namespace vorn::remastered

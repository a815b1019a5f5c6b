/*
 * Turns a 16-byte block into 64 bytes of pixels in two steps: the low bits of byte 0 select the
 * mode through a lookup table, then a routine for that mode's family reads the remaining fields.
 * Field widths come from kBc7Modes, so one routine can serve several modes, and a width of zero
 * reads nothing and yields 0. Bc7BitReader only moves forward, so the order of the read calls is
 * the block layout itself: reordering them changes the decoded pixels.
 */
#include "remastered/assets/bc7/bc7_decoder.h"

#include <cstring>
#include <utility>

#include "remastered/assets/bc7/bc7_bits.h"
#include "remastered/assets/bc7/bc7_format.h"

namespace vorn::remastered {
namespace {

// Trailing zero bits of each byte value: the mode of a block is that of its first byte
// (8 for the reserved value 0).
struct ModeTable {
    uint8_t mode[256];
};

constexpr ModeTable makeModeTable() {
    ModeTable t{};
    for (int v = 0; v < 256; ++v) {
        // For v = 0x50 the lowest set bit is bit 4, so the entry is 4; for v = 0 the bound m < 8
        // ends the search at 8.
        int m = 0;
        while (m < 8 && !((v >> m) & 1)) ++m;
        t.mode[v] = uint8_t(m);
    }
    return t;
}

constexpr ModeTable kModeOfByte = makeModeTable();

// Modes 0, 1, 2, 3, 6 and 7: one to three subsets, one index set for colour and alpha.
void decodeSubsets(int mode, const uint8_t block[16], uint8_t rgba[64]) {
    const Bc7ModeInfo& m = kBc7Modes[mode];
    Bc7BitReader bits(block);
    // Steps over the mode prefix, which is as many zero bits as the mode number and then a one: 8
    // bits for mode 7, the most that read takes at once.
    bits.read(mode + 1);
    const int partition = bits.read(m.partitionBits);
    const int subsets = m.subsets;
    int ep[3][2][4] = {};
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < subsets; ++s)
            for (int e = 0; e < 2; ++e) ep[s][e][c] = bits.read(m.colorBits);
    if (m.alphaBits)
        for (int s = 0; s < subsets; ++s)
            for (int e = 0; e < 2; ++e) ep[s][e][3] = bits.read(m.alphaBits);
    const int channels = m.alphaBits ? 4 : 3;
    int pbits = 0;
    if (m.endpointPBits) {
        for (int s = 0; s < subsets; ++s)
            for (int e = 0; e < 2; ++e) {
                // One extra low bit serves all stored channels of the endpoint: a 7-bit code 100
                // with p = 1 becomes the 8-bit value 201.
                const int p = bits.read(1);
                for (int c = 0; c < channels; ++c) ep[s][e][c] = (ep[s][e][c] << 1) | p;
            }
        pbits = 1;
    } else if (m.sharedPBits) {
        for (int s = 0; s < subsets; ++s) {
            const int p = bits.read(1);
            for (int e = 0; e < 2; ++e)
                for (int c = 0; c < channels; ++c) ep[s][e][c] = (ep[s][e][c] << 1) | p;
        }
        pbits = 1;
    }
    for (int s = 0; s < subsets; ++s)
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 3; ++c) ep[s][e][c] = bc7Expand(ep[s][e][c], m.colorBits + pbits);
            ep[s][e][3] = m.alphaBits ? bc7Expand(ep[s][e][3], m.alphaBits + pbits) : 255;
        }
    const uint8_t* weights = bc7Weights(m.indexBits);
    for (int i = 0; i < 16; ++i) {
        // The anchor pixel of each subset stores one bit less because its top index bit is known
        // to be 0. Reading the full width there would shift all later indices.
        const int index = bits.read(m.indexBits - (bc7IsAnchor(subsets, partition, i) ? 1 : 0));
        const int s = bc7SubsetOf(subsets, partition, i);
        for (int c = 0; c < 4; ++c) rgba[4 * i + c] = uint8_t(bc7Interpolate(ep[s][0][c], ep[s][1][c], weights[index]));
    }
}

} // namespace

void decodeBc7Mode02(int mode, const uint8_t block[16], uint8_t rgba[64]) { decodeSubsets(mode, block, rgba); }
void decodeBc7Mode137(int mode, const uint8_t block[16], uint8_t rgba[64]) { decodeSubsets(mode, block, rgba); }
void decodeBc7Mode6(const uint8_t block[16], uint8_t rgba[64]) { decodeSubsets(6, block, rgba); }

void decodeBc7Mode45(int mode, const uint8_t block[16], uint8_t rgba[64]) {
    const Bc7ModeInfo& m = kBc7Modes[mode];
    Bc7BitReader bits(block);
    bits.read(mode + 1);
    const int rotation = bits.read(m.rotationBits);
    const int selection = bits.read(m.selectionBits);
    int color[2][3], alpha[2];
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < 2; ++e) color[e][c] = bits.read(m.colorBits);
    for (int e = 0; e < 2; ++e) alpha[e] = bits.read(m.alphaBits);
    for (int e = 0; e < 2; ++e) {
        for (int c = 0; c < 3; ++c) color[e][c] = bc7Expand(color[e][c], m.colorBits);
        alpha[e] = bc7Expand(alpha[e], m.alphaBits);
    }
    int first[16], second[16];
    // With a single subset, pixel 0 is the anchor of both index sets, so each set is one bit short
    // there.
    for (int i = 0; i < 16; ++i) first[i] = bits.read(m.indexBits - (i == 0 ? 1 : 0));
    for (int i = 0; i < 16; ++i) second[i] = bits.read(m.secondIndexBits - (i == 0 ? 1 : 0));
    // Mode 4's selection bit makes the 3-bit set drive the colour and the 2-bit set the alpha.
    const int* colorIndex = selection ? second : first;
    const int* alphaIndex = selection ? first : second;
    // The weight table has to follow the index set: a 3-bit index would run past the four weights
    // of a 2-bit table.
    const uint8_t* colorWeights = bc7Weights(selection ? m.secondIndexBits : m.indexBits);
    const uint8_t* alphaWeights = bc7Weights(selection ? m.indexBits : m.secondIndexBits);
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = rgba + 4 * i;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(bc7Interpolate(color[0][c], color[1][c], colorWeights[colorIndex[i]]));
        p[3] = uint8_t(bc7Interpolate(alpha[0], alpha[1], alphaWeights[alphaIndex[i]]));
        // Rotation 1, 2 or 3 exchanges alpha with R, G or B, and only after interpolation: with
        // rotation 2 the value decoded as alpha ends up in p[1].
        if (rotation) std::swap(p[3], p[rotation - 1]);
    }
}

bool decodeBc7Block(const uint8_t block[16], uint8_t rgba[64]) {
    const int mode = kModeOfByte.mode[block[0]];
    switch (mode) {
    case 0:
    case 2: decodeBc7Mode02(mode, block, rgba); return true;
    case 1:
    case 3:
    case 7: decodeBc7Mode137(mode, block, rgba); return true;
    case 4:
    case 5: decodeBc7Mode45(mode, block, rgba); return true;
    case 6: decodeBc7Mode6(block, rgba); return true;
    default: std::memset(rgba, 0, 64); return false;
    }
}

} // namespace vorn::remastered

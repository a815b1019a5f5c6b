#pragma once
// Decoding of one 16-byte BC7 (BPTC) block into 16 RGBA8 pixels. Pure arithmetic: no
// allocation, no state, safe on any thread.
#include <cstdint>

namespace vorn::remastered {

// Decodes a block into 16 pixels of R, G, B, A in row order (pixel (x, y) at 4y + x).
// False for a block with no valid mode (its first byte is 0), which decodes to
// transparent black.
bool decodeBc7Block(const uint8_t block[16], uint8_t rgba[64]);

// The routines by mode family, each told its mode number.
void decodeBc7Mode02(int mode, const uint8_t block[16], uint8_t rgba[64]);
void decodeBc7Mode137(int mode, const uint8_t block[16], uint8_t rgba[64]);
void decodeBc7Mode45(int mode, const uint8_t block[16], uint8_t rgba[64]);
void decodeBc7Mode6(const uint8_t block[16], uint8_t rgba[64]);

} // namespace vorn::remastered

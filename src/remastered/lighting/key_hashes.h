#pragma once
// The 64-bit hashes the shadow tiles key their casters and views with: a finaliser, a
// combining step and the combining of a range of bytes word by word.
#include <cstddef>
#include <cstdint>

namespace vorn::remastered {

// A 64-bit finaliser: never 0 (0 maps to 1).
uint64_t hashMix64(uint64_t x);

// key = (key XOR (value + 0x9e3779b97f4a7c15 + (key << 6) + (key >> 2))) x 0xff51afd7ed558ccd.
void hashCombine(uint64_t& key, uint64_t value);

// hashCombine of each whole 8-byte little-endian word of the bytes in order; a shorter tail is
// not mixed.
void hashCombineWords(uint64_t& key, const void* bytes, size_t count);

} // namespace vorn::remastered

/*
 * Mixes 64-bit words into a running key that depends on their order, since each step feeds the
 * previous key back in.
 */
#include "remastered/lighting/key_hashes.h"

#include <cstring>

namespace vorn::remastered {

uint64_t hashMix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x ? x : 1;
}

void hashCombine(uint64_t& key, uint64_t value) {
    key = (key ^ (value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2))) * 0xff51afd7ed558ccdull;
}

void hashCombineWords(uint64_t& key, const void* bytes, size_t count) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        // Assembling the word by shifts makes it independent of the machine's byte order and the
        // pointer's alignment.
        for (size_t k = 0; k < 8; ++k) word |= uint64_t(b[i + k]) << (8 * k);
        hashCombine(key, word);
    }
}

} // namespace vorn::remastered

#pragma once
// 64-bit FNV-1a: the one hash of names and texts that the game's keys, caches and colours
// share.
#include <cstdint>
#include <string_view>

namespace vorn {

inline constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

// The hash of the bytes, continuing from h (the offset basis starts a new hash).
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t h = kFnvOffsetBasis) {
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    return h;
}

} // namespace vorn

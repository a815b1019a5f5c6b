#pragma once
// Where a binary glTF's JSON states the length of the buffer its BIN chunk holds, so that the
// chunk can be read where it lies in the file rather than through the parser's copy of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::scene {

struct ChunkLength {
    size_t at = 0;      // the number's first digit in the text
    size_t digits = 0;  // how many digits it has
    uint64_t value = 0; // the length it states
};

// Buffer 0's byteLength, when buffer 0 is the BIN chunk (it names no uri), it is the only
// buffer that does so (every other one names a non-empty uri), and nothing else in the
// document reads the buffer's bytes while it is parsed (no image lies in a buffer view).
// Nothing when the text is not a JSON object or when a plain scan cannot be sure of what a
// parser would make of it: a key written with an escape or written twice where this looks,
// a length that is not a positive integer in plain digits.
std::optional<ChunkLength> binChunkLength(std::string_view json);

} // namespace vorn::scene

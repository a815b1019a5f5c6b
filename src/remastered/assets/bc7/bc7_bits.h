#pragma once
// Reading and writing the bit fields of a 128-bit BC7 block, lowest bit of byte 0 first.
#include <cstdint>

namespace vorn::remastered {

class Bc7BitReader {
public:
    explicit Bc7BitReader(const uint8_t block[16]) {
        for (int i = 0; i < 8; ++i) {
            lo_ |= uint64_t(block[i]) << (8 * i);
            hi_ |= uint64_t(block[8 + i]) << (8 * i);
        }
    }
    // The next count bits (count at most 8).
    int read(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            const uint64_t word = pos_ < 64 ? lo_ : hi_;
            value |= int((word >> (pos_ & 63)) & 1) << i;
        }
        return value;
    }
    int position() const { return pos_; }

private:
    uint64_t lo_ = 0, hi_ = 0;
    int pos_ = 0;
};

class Bc7BitWriter {
public:
    explicit Bc7BitWriter(uint8_t block[16]) : out_(block) {
        for (int i = 0; i < 16; ++i) out_[i] = 0;
    }
    void write(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++pos_)
            if ((value >> i) & 1) out_[pos_ >> 3] |= uint8_t(1u << (pos_ & 7));
    }
    int position() const { return pos_; }

private:
    uint8_t* out_;
    int pos_ = 0;
};

} // namespace vorn::remastered

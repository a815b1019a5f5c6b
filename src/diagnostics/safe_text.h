#pragma once
// A line of text built in a fixed buffer: appends that never allocate and cut at the end,
// for code that runs inside a crash (a signal handler may use it).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn {

template <size_t N>
class SafeText {
public:
    SafeText() { text_[0] = '\0'; }

    SafeText& add(std::string_view s) {
        for (char c : s) {
            if (size_ + 1 >= N) break;
            text_[size_++] = c;
        }
        text_[size_] = '\0';
        return *this;
    }
    SafeText& add(const char* s) { return add(std::string_view(s ? s : "")); }
    SafeText& add(char c) { return add(std::string_view(&c, 1)); }

    // Upper-case hexadecimal without a prefix, at least `digits` digits.
    SafeText& hex(uint64_t value, int digits = 1) {
        char buffer[17];
        int n = 0;
        do {
            buffer[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0 && n < 16);
        while (n < digits && n < 16) buffer[n++] = '0';
        while (n > 0) add(buffer[--n]);
        return *this;
    }

    SafeText& dec(int64_t value) {
        char buffer[21];
        int n = 0;
        uint64_t v = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        do {
            buffer[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (value < 0) add('-');
        while (n > 0) add(buffer[--n]);
        return *this;
    }

    // Blanks up to the given length (left-aligned columns).
    SafeText& padTo(size_t length) {
        while (size_ < length && size_ + 1 < N) add(' ');
        return *this;
    }

    const char* c_str() const { return text_; }
    size_t size() const { return size_; }
    std::string_view view() const { return {text_, size_}; }
    void clear() {
        size_ = 0;
        text_[0] = '\0';
    }

private:
    char text_[N];
    size_t size_ = 0;
};

} // namespace vorn

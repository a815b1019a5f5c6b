#pragma once
// Our reader of glTF accessors over a parsed document: byte strides, normalised integers,
// matrix column padding and sparse substitution, with every offset, count and index
// checked against the buffers it reads. Nothing is read outside them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace vorn::scene {

// The glTF component types (the numbers the format stores).
enum : int {
    kGltfByte = 5120,
    kGltfUnsignedByte = 5121,
    kGltfShort = 5122,
    kGltfUnsignedShort = 5123,
    kGltfInt = 5124,
    kGltfUnsignedInt = 5125,
    kGltfFloat = 5126,
};

// A value of type T from bytes at any alignment (buffer data holds no alignment promise).
template <class T>
[[gnu::always_inline]] inline T loadUnaligned(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One accessor's elements, read where they lie: component k of element i is at
// data + i * stride + offset(k), of the accessor's component type. An accessor whose values
// have to be made (one without a buffer view, or with sparse substitution) is made once
// into storage of the view's own, as 32-bit floats or unsigned integers. Every element of
// a view has been checked to lie within its buffer.
class AccessorView {
public:
    AccessorView() = default;
    AccessorView(const AccessorView&) = delete; // data may point into own_
    AccessorView& operator=(const AccessorView&) = delete;
    AccessorView(AccessorView&&) = default;
    AccessorView& operator=(AccessorView&&) = default;

    size_t count() const { return count_; }
    int components() const { return components_; }

    // Normalised integers map to 0..1 (or -1..1); other integers keep their value.
    [[gnu::always_inline]] float floatAt(size_t i, int k) const {
        const unsigned char* p = data_ + i * stride_ + offsets_[size_t(k)];
        switch (type_) {
        case kGltfFloat: return loadUnaligned<float>(p);
        case kGltfUnsignedByte: return integerFloat(loadUnaligned<uint8_t>(p), 255.0);
        case kGltfUnsignedShort: return integerFloat(loadUnaligned<uint16_t>(p), 65535.0);
        case kGltfByte: return integerFloat(loadUnaligned<int8_t>(p), 127.0);
        case kGltfShort: return integerFloat(loadUnaligned<int16_t>(p), 32767.0);
        case kGltfUnsignedInt: return integerFloat(loadUnaligned<uint32_t>(p), 4294967295.0);
        default: return integerFloat(loadUnaligned<int32_t>(p), 2147483647.0);
        }
    }
    // Components 0 .. n - 1 of element i as floatAt gives them (n at most components()).
    [[gnu::always_inline]] void floatsAt(size_t i, float* out, int n) const {
        if (type_ == kGltfFloat && packed_) { // float components lie side by side
            std::memcpy(out, data_ + i * stride_, sizeof(float) * size_t(n));
            return;
        }
        for (int k = 0; k < n; ++k) out[k] = floatAt(i, k);
    }
    // Negative values become 0 and floats are truncated (NaN and below 0 give 0).
    [[gnu::always_inline]] uint32_t uintAt(size_t i, int k) const {
        const unsigned char* p = data_ + i * stride_ + offsets_[size_t(k)];
        switch (type_) {
        case kGltfUnsignedByte: return loadUnaligned<uint8_t>(p);
        case kGltfUnsignedShort: return loadUnaligned<uint16_t>(p);
        case kGltfUnsignedInt: return loadUnaligned<uint32_t>(p);
        case kGltfByte: return signedUint(loadUnaligned<int8_t>(p));
        case kGltfShort: return signedUint(loadUnaligned<int16_t>(p));
        case kGltfInt: return signedUint(loadUnaligned<int32_t>(p));
        default: {
            const float v = loadUnaligned<float>(p);
            if (!(v > 0)) return 0;
            if (v >= 4294967295.0f) return 0xFFFFFFFFu;
            return uint32_t(v);
        }
        }
    }

    // Components 0 .. n - 1 of element i as uintAt gives them (n at most components()).
    [[gnu::always_inline]] void uintsAt(size_t i, uint32_t* out, int n) const {
        const unsigned char* p = data_ + i * stride_;
        if (type_ == kGltfUnsignedByte && packed_) {
            for (int k = 0; k < n; ++k) out[k] = p[k];
            return;
        }
        if (type_ == kGltfUnsignedShort && packed_) {
            for (int k = 0; k < n; ++k) out[k] = loadUnaligned<uint16_t>(p + 2 * k);
            return;
        }
        for (int k = 0; k < n; ++k) out[k] = uintAt(i, k);
    }

    // The component type, whether the components lie side by side, and element i's first
    // byte: for loops that read one known type straight from the view.
    int componentType() const { return type_; }
    bool packed() const { return packed_; }
    [[gnu::always_inline]] const unsigned char* element(size_t i) const { return data_ + i * stride_; }
    // Bytes from one element's first byte to the next one's.
    size_t stride() const { return stride_; }

    // Whether elements i and j hold the same bytes (padding included), so that every read
    // of them gives the same values.
    [[gnu::always_inline]] bool sameBytes(size_t i, size_t j) const {
        const unsigned char* a = data_ + i * stride_;
        const unsigned char* b = data_ + j * stride_;
        switch (elementBytes_) {
        case 4: return loadUnaligned<uint32_t>(a) == loadUnaligned<uint32_t>(b);
        case 8: return loadUnaligned<uint64_t>(a) == loadUnaligned<uint64_t>(b);
        case 16:
            return loadUnaligned<uint64_t>(a) == loadUnaligned<uint64_t>(b) &&
                   loadUnaligned<uint64_t>(a + 8) == loadUnaligned<uint64_t>(b + 8);
        default: return std::memcmp(a, b, elementBytes_) == 0;
        }
    }

private:
    friend class AccessorReader;

    template <class T>
    float integerFloat(T v, double top) const {
        if (!normalized_) return float(v);
        const float f = float(double(v) / top);
        return f < -1.0f ? -1.0f : f;
    }
    template <class T>
    static uint32_t signedUint(T v) {
        return v < 0 ? 0u : uint32_t(v);
    }

    const unsigned char* data_ = nullptr;
    size_t stride_ = 0;
    size_t count_ = 0;
    int components_ = 0;
    int type_ = kGltfFloat;
    bool normalized_ = false;
    bool packed_ = true;                // the components lie side by side (matrix columns may not)
    std::array<uint8_t, 16> offsets_{}; // byte offset of each component within an element
    size_t elementBytes_ = 0;           // from an element's first byte to the end of its last component
    std::vector<uint32_t> own_;         // made values (floats as their bits)
};

class AccessorReader {
public:
    // With a chunk (a binary file's BIN chunk where it lies), buffer 0's bytes are read from
    // it rather than from the document, which then need not hold them; the chunk must
    // outlast the reader.
    explicit AccessorReader(const tinygltf::Model& document, const unsigned char* chunk = nullptr, size_t chunkSize = 0)
        : doc_(document), chunk_(chunk), chunkSize_(chunkSize) {}

    // Whether the accessor index exists.
    bool exists(int accessor) const;
    // Its element count and components per element (1 SCALAR .. 16 MAT4); 0 when it does not exist.
    size_t count(int accessor) const;
    int components(int accessor) const;

    // The accessor's elements, to be read as floats or as unsigned integers. False, with
    // error() set, when the accessor or its data does not fit the document.
    bool floatView(int accessor, AccessorView& out) { return view(accessor, out, true); }
    bool uintView(int accessor, AccessorView& out) { return view(accessor, out, false); }

    // Every element's components as floats, components() per element (AccessorView::floatAt).
    bool readFloats(int accessor, std::vector<float>& out);
    // The same as unsigned integers (AccessorView::uintAt).
    bool readUints(int accessor, std::vector<uint32_t>& out);

    const std::string& error() const { return error_; }

private:
    bool view(int accessor, AccessorView& out, bool floats);
    // The bytes of a buffer view, checked against its buffer.
    bool viewBytes(int viewIndex, const uint8_t*& data, size_t& length, size_t& stride);
    template <class Out>
    bool readAll(int accessor, std::vector<Out>& out);
    template <class Out>
    bool make(int accessor, std::vector<Out>& out);

    const tinygltf::Model& doc_;
    const unsigned char* chunk_ = nullptr;
    size_t chunkSize_ = 0;
    std::string error_;
};

} // namespace vorn::scene

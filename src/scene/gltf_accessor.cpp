/*
 * Turns a glTF accessor into numbers, either as a view over the bytes where they lie or as a new
 * array. A request first gets a layout from the accessor's component and element types; then the
 * buffer view is resolved to bytes and the stride and extent are checked against it before an
 * element is read. Accessors with sparse data or no buffer view take the slower path: make builds
 * dense values and the view then points into its own storage. The array readers are built on the
 * same view, so both share one set of checks. When a check fails, the reason is left in error_ and
 * false is returned.
 */
#include "scene/gltf_accessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <tiny_gltf.h>

namespace vorn::scene {
namespace {

// Accessors without a buffer view (all zeros, perhaps with sparse values) cost memory
// without any file data behind them; a corrupt count must not make them huge.
constexpr size_t kMaxViewlessElements = size_t(1) << 24;

// How one element is stored, padding included. Entries of offsets from components upward stay 0
// and mean nothing.
struct Layout {
    int componentType = 0;
    int componentSize = 0;
    int components = 0;
    size_t elementSize = 0;
    std::array<size_t, 16> offsets{}; // byte offset of each component within an element
};

// Fills l, or returns false for types that cannot be read. On true, componentSize and elementSize
// are above 0 and components is 1 to 16, which the fixed offsets array and the division in fits
// both rely on.
bool makeLayout(int componentType, int type, Layout& l) {
    // The constants run from BYTE (5120) to FLOAT (5126), the seven types unpack has cases for;
    // DOUBLE (5130) is refused here although tinygltf knows its size.
    if (componentType < TINYGLTF_COMPONENT_TYPE_BYTE || componentType > TINYGLTF_COMPONENT_TYPE_FLOAT) return false;
    l.componentType = componentType;
    l.componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(componentType));
    l.components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(type));
    if (l.componentSize <= 0 || l.components <= 0 || l.components > 16) return false;
    const size_t cs = size_t(l.componentSize);
    if (type == TINYGLTF_TYPE_MAT2 || type == TINYGLTF_TYPE_MAT3 || type == TINYGLTF_TYPE_MAT4) {
        // Matrix columns start on 4-byte boundaries.
        const int rows = type == TINYGLTF_TYPE_MAT2 ? 2 : type == TINYGLTF_TYPE_MAT3 ? 3 : 4;
        // Rounds a column up to a multiple of 4. For a MAT3 of bytes, 3 becomes 4, so component 5
        // (column 1, row 2) lies at 1 * 4 + 2 = 6 and the element takes 12 bytes rather than 9.
        const size_t columnStride = (rows * cs + 3) & ~size_t(3);
        for (int k = 0; k < l.components; ++k) l.offsets[k] = size_t(k / rows) * columnStride + size_t(k % rows) * cs;
        // The matrices are square, so rows is also the number of columns.
        l.elementSize = size_t(rows) * columnStride;
    } else {
        for (int k = 0; k < l.components; ++k) l.offsets[k] = size_t(k) * cs;
        l.elementSize = size_t(l.components) * cs;
    }
    return true;
}

// count elements of elementSize, stride apart, from offset: do they lie within length?
bool fits(size_t offset, size_t count, size_t stride, size_t elementSize, size_t length) {
    // The tests subtract and divide instead of multiplying, so a huge count or offset cannot wrap
    // round and pass. The stride must not be 0.
    if (count == 0) return offset <= length;
    if (offset > length || elementSize > length - offset) return false;
    // The last element needs only its own bytes, not a full stride. With length 100, offset 4,
    // elementSize 12 and stride 16, room is 84 and 84 / 16 = 5, so 6 elements fit: the sixth
    // covers bytes 84 to 95.
    const size_t room = length - offset - elementSize; // bytes left for the later elements
    return count - 1 <= room / stride;
}

// One stored component as a float or an unsigned integer. The normalized flag matters only for
// integer to float: a normalised byte of 255 gives 1.0 as a float but 255 as an unsigned integer.
// The results have to agree with AccessorView's floatAt and uintAt, which repeat these rules.
template <class Out, class T>
Out convert(T v, bool normalized) {
    if constexpr (std::is_same_v<Out, float>) {
        if constexpr (std::is_same_v<T, float>) {
            return v;
        } else {
            if (!normalized) return float(v);
            // The division is done in double, which holds 32-bit integers exactly. Signed types
            // have one value below -top: for int8_t, -128 / 127 is about -1.008 and is raised to
            // -1.
            constexpr double top = double(std::numeric_limits<T>::max());
            return std::max(float(double(v) / top), -1.0f);
        }
    } else {
        if constexpr (std::is_same_v<T, float>) {
            if (!(v > 0)) return 0; // also NaN
            // As a float this constant rounds to 2^32, so whatever passes below it fits in
            // uint32_t; casting a larger float would be undefined.
            if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
            return uint32_t(v);
        } else if constexpr (std::is_signed_v<T>) {
            return v < 0 ? 0u : uint32_t(v);
        } else {
            return uint32_t(v);
        }
    }
}

// Writes count * components values side by side, dropping stride gaps and matrix padding. The
// caller has checked the source range and sized out.
template <class Out, class T>
void unpackAs(const uint8_t* base, size_t stride, size_t count, const Layout& l, bool normalized, Out* out) {
    const int n = l.components;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = base + i * stride;
        for (int k = 0; k < n; ++k) out[k] = convert<Out>(loadUnaligned<T>(e + l.offsets[k]), normalized);
        out += n;
    }
}

// Picks the stored type once, outside the loops. It serves both a whole accessor and a single
// sparse value (count 1).
template <class Out>
void unpack(const uint8_t* base, size_t stride, size_t count, const Layout& l, bool normalized, Out* out) {
    switch (l.componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: unpackAs<Out, int8_t>(base, stride, count, l, normalized, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: unpackAs<Out, uint8_t>(base, stride, count, l, normalized, out); break;
    case TINYGLTF_COMPONENT_TYPE_SHORT: unpackAs<Out, int16_t>(base, stride, count, l, normalized, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        unpackAs<Out, uint16_t>(base, stride, count, l, normalized, out);
        break;
    case TINYGLTF_COMPONENT_TYPE_INT: unpackAs<Out, int32_t>(base, stride, count, l, normalized, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: unpackAs<Out, uint32_t>(base, stride, count, l, normalized, out); break;
    case TINYGLTF_COMPONENT_TYPE_FLOAT: unpackAs<Out, float>(base, stride, count, l, normalized, out); break;
    default: break; // refused by makeLayout
    }
}

// The default case stands for UNSIGNED_INT alone, as make refuses other index types before calling
// this.
uint32_t sparseIndex(const uint8_t* p, int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return loadUnaligned<uint8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return loadUnaligned<uint16_t>(p);
    default: return loadUnaligned<uint32_t>(p);
    }
}

// A view's stride (its element size when the view gives none) and whether count elements
// from offset fit in length; false with the reason in error.
bool checkedStride(int index, const Layout& l, size_t& stride, size_t offset, size_t count, size_t length,
                   std::string& error) {
    if (stride != 0 && stride < l.elementSize) {
        error = "accessor " + std::to_string(index) + ": its elements overlap (stride below the element size)";
        return false;
    }
    // From here the stride is at least elementSize and so not 0, as fits requires. The caller's
    // variable is updated too, and is what the elements are then read with.
    if (stride == 0) stride = l.elementSize;
    if (!fits(offset, count, stride, l.elementSize, length)) {
        error = "accessor " + std::to_string(index) + " lies outside its buffer view";
        return false;
    }
    return true;
}

} // namespace

bool AccessorReader::exists(int accessor) const { return accessor >= 0 && size_t(accessor) < doc_.accessors.size(); }

// The count as the document states it, not yet checked against any buffer; only view and make do
// that.
size_t AccessorReader::count(int accessor) const {
    return exists(accessor) ? doc_.accessors[size_t(accessor)].count : 0;
}

int AccessorReader::components(int accessor) const {
    if (!exists(accessor)) return 0;
    int n = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(doc_.accessors[size_t(accessor)].type));
    // tinygltf answers -1 for an unknown element type, which becomes 0 here.
    return n > 0 ? n : 0;
}

bool AccessorReader::readFloats(int accessor, std::vector<float>& out) { return readAll(accessor, out); }

bool AccessorReader::readUints(int accessor, std::vector<uint32_t>& out) { return readAll(accessor, out); }

// Reads through a view, so sparse and viewless accessors arrive here already made. out is emptied
// first and stays empty on failure.
template <class Out>
bool AccessorReader::readAll(int accessor, std::vector<Out>& out) {
    constexpr bool floats = std::is_same_v<Out, float>;
    AccessorView v;
    out.clear();
    if (!view(accessor, v, floats)) return false;
    const int n = v.components();
    if constexpr (floats) {
        // Packed floats are the values: copied element by element as they lie, or at once
        // when the elements lie side by side.
        if (v.componentType() == kGltfFloat && v.packed()) {
            out.resize(v.count() * size_t(n));
            const size_t bytes = sizeof(float) * size_t(n);
            // A single copy is right only when the stride leaves no gap: three floats at stride 12
            // qualify, at stride 16 they are copied one element at a time.
            if (v.count() > 0 && v.stride() == bytes) std::memcpy(out.data(), v.element(0), bytes * v.count());
            else
                for (size_t i = 0; i < v.count(); ++i) std::memcpy(out.data() + i * size_t(n), v.element(i), bytes);
            return true;
        }
    }
    // Reached for unsigned output, and for floats stored as integers, which need converting one
    // component at a time.
    out.reserve(v.count() * size_t(n));
    for (size_t i = 0; i < v.count(); ++i)
        for (int k = 0; k < n; ++k) {
            if constexpr (floats) out.push_back(v.floatAt(i, k));
            else out.push_back(v.uintAt(i, k));
        }
    return true;
}

// Sets data, length and stride only on success. A stride of 0 means the view gives none; it is
// passed on for checkedStride to resolve.
bool AccessorReader::viewBytes(int viewIndex, const uint8_t*& data, size_t& length, size_t& stride) {
    if (viewIndex < 0 || size_t(viewIndex) >= doc_.bufferViews.size()) {
        error_ = "buffer view " + std::to_string(viewIndex) + " does not exist";
        return false;
    }
    const tinygltf::BufferView& view = doc_.bufferViews[size_t(viewIndex)];
    if (view.buffer < 0 || size_t(view.buffer) >= doc_.buffers.size()) {
        error_ = "buffer view " + std::to_string(viewIndex) + " names no buffer";
        return false;
    }
    const unsigned char* bytes = doc_.buffers[size_t(view.buffer)].data.data();
    size_t size = doc_.buffers[size_t(view.buffer)].data.size();
    // Pointer and size are replaced together, so the range test below measures against the chunk
    // and not the document's copy, which may be empty.
    if (view.buffer == 0 && chunk_) {
        bytes = chunk_;
        size = chunkSize_;
    }
    // The offset is tested first so that the subtraction cannot wrap. With size 100 and offset 40,
    // a length of 60 passes and 61 does not.
    if (view.byteOffset > size || view.byteLength > size - view.byteOffset) {
        error_ = "buffer view " + std::to_string(viewIndex) + " lies outside its buffer";
        return false;
    }
    data = bytes + view.byteOffset;
    length = view.byteLength;
    stride = view.byteStride;
    return true;
}

// Points out at the stored bytes when they can be read as they lie, else at values made into own_.
// In the first case the view is valid only as long as the document or chunk it points into. After
// false, out may be partly filled and must not be read.
bool AccessorReader::view(int index, AccessorView& out, bool floats) {
    out.own_.clear();
    if (!exists(index)) {
        error_ = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& acc = doc_.accessors[size_t(index)];
    Layout l;
    if (!makeLayout(acc.componentType, acc.type, l)) {
        error_ = "accessor " + std::to_string(index) + " has an unknown component type or element type";
        return false;
    }
    out.count_ = acc.count;
    out.components_ = l.components;
    if (acc.bufferView >= 0 && !acc.sparse.isSparse) {
        const uint8_t* data = nullptr;
        size_t length = 0, stride = 0;
        if (!viewBytes(acc.bufferView, data, length, stride) ||
            !checkedStride(index, l, stride, acc.byteOffset, acc.count, length, error_))
            return false;
        out.data_ = data + acc.byteOffset;
        out.stride_ = stride;
        out.type_ = l.componentType;
        out.normalized_ = acc.normalized;
        out.packed_ = true;
        for (int k = 0; k < l.components; ++k) {
            // A byte is enough: the largest offset is 60, the last component of a MAT4 of 4-byte
            // values.
            out.offsets_[size_t(k)] = uint8_t(l.offsets[size_t(k)]);
            // One component out of place clears the flag for good. In a MAT3 of bytes, component 3
            // lies at 4 instead of 3, so the view is not packed.
            out.packed_ = out.packed_ && l.offsets[size_t(k)] == size_t(k) * size_t(l.componentSize);
        }
        // Leaves out padding after the last component, which sameBytes then does not compare: 8 +
        // 2 + 1 = 11 for a MAT3 of bytes, against an elementSize of 12.
        out.elementBytes_ = l.offsets[size_t(l.components - 1)] + size_t(l.componentSize);
        return true;
    }
    // Made values, read back as they were made.
    if (floats) {
        std::vector<float> made;
        if (!make(index, made)) return false;
        // own_ holds uint32_t for both kinds of view, so floats are copied in as bits and loaded
        // back as floats by floatAt.
        out.own_.resize(made.size());
        if (!made.empty()) std::memcpy(out.own_.data(), made.data(), made.size() * sizeof(float));
    } else if (!make(index, out.own_)) {
        return false;
    }
    // Taken once own_ has its final size, since a later resize could move the storage. Moving the
    // view keeps the pointer good, because a moved vector hands over its buffer.
    out.data_ = reinterpret_cast<const unsigned char*>(out.own_.data());
    out.stride_ = size_t(l.components) * 4;
    out.type_ = floats ? kGltfFloat : kGltfUnsignedInt;
    // convert has already scaled made floats, and on an unsigned view a set flag would make
    // floatAt divide by 4294967295.
    out.normalized_ = false;
    out.packed_ = true;
    for (int k = 0; k < l.components; ++k) out.offsets_[size_t(k)] = uint8_t(4 * k);
    out.elementBytes_ = size_t(l.components) * 4;
    return true;
}

// Builds the accessor's values in two passes: the base, from the buffer view or zeros, then the
// sparse values written over it. out counts only when this returns true, as a bad sparse index is
// found after earlier ones have been written.
template <class Out>
bool AccessorReader::make(int index, std::vector<Out>& out) {
    out.clear();
    const std::string name = "accessor " + std::to_string(index);
    if (!exists(index)) {
        error_ = name + " does not exist";
        return false;
    }
    const tinygltf::Accessor& acc = doc_.accessors[size_t(index)];
    Layout l;
    if (!makeLayout(acc.componentType, acc.type, l)) {
        error_ = name + " has an unknown component type or element type";
        return false;
    }
    const size_t count = acc.count;

    const uint8_t* data = nullptr;
    size_t length = 0, viewStride = 0;
    if (acc.bufferView >= 0) {
        if (!viewBytes(acc.bufferView, data, length, viewStride)) return false;
        size_t stride = viewStride;
        if (!checkedStride(index, l, stride, acc.byteOffset, count, length, error_)) return false;
        out.resize(count * size_t(l.components));
        if (count) unpack(data + acc.byteOffset, stride, count, l, acc.normalized, out.data());
    } else {
        // The limit counts elements, not components: 16777216 MAT4 elements still come to 1 GiB of
        // 4-byte values. Accessors with a buffer view need no such limit, as their count has to
        // fit the bytes present.
        if (count > kMaxViewlessElements) {
            error_ = name + " is too large";
            return false;
        }
        out.assign(count * size_t(l.components), Out{});
    }

    if (acc.sparse.isSparse) {
        const int sparseCount = acc.sparse.count;
        if (sparseCount < 0 || size_t(sparseCount) > count) {
            error_ = name + ": its sparse count exceeds its element count";
            return false;
        }
        const int idxType = acc.sparse.indices.componentType;
        const int idxSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(idxType));
        // idxSize is meaningful only once this test has passed; fits divides by it further down.
        if (idxType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && idxType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            idxType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            error_ = name + ": its sparse indices are not unsigned integers";
            return false;
        }
        const uint8_t* idxData = nullptr;
        const uint8_t* valData = nullptr;
        size_t idxLength = 0, valLength = 0, ignored = 0;
        // The views' own strides are ignored: indices and values are read tightly packed, at
        // idxSize and elementSize apart.
        if (!viewBytes(acc.sparse.indices.bufferView, idxData, idxLength, ignored) ||
            !viewBytes(acc.sparse.values.bufferView, valData, valLength, ignored))
            return false;
        const int idxOffset = acc.sparse.indices.byteOffset;
        const int valOffset = acc.sparse.values.byteOffset;
        // Negative offsets are refused before the casts to size_t, and the pointers move only
        // after both ranges have passed.
        if (idxOffset < 0 || valOffset < 0 ||
            !fits(size_t(idxOffset), size_t(sparseCount), size_t(idxSize), size_t(idxSize), idxLength) ||
            !fits(size_t(valOffset), size_t(sparseCount), l.elementSize, l.elementSize, valLength)) {
            error_ = name + ": its sparse data lies outside its buffer views";
            return false;
        }
        idxData += idxOffset;
        valData += valOffset;
        const size_t n = size_t(l.components);
        for (int s = 0; s < sparseCount; ++s) {
            // The order of the indices is not checked; if one occurs twice, the later value stays.
            const uint32_t target = sparseIndex(idxData + size_t(s) * size_t(idxSize), idxType);
            // Keeps the write below inside out, which holds count * n values.
            if (target >= count) {
                error_ = name + ": a sparse index lies beyond its element count";
                return false;
            }
            // Sparse values use the accessor's own layout, padding included. For a MAT3 of bytes,
            // value 2 is read from byte 24 and written from out[target * 9].
            unpack(valData + size_t(s) * l.elementSize, l.elementSize, 1, l, acc.normalized, out.data() + target * n);
        }
    }
    return true;
}

} // namespace vorn::scene

/*
 * Asks OpenGL where the bound vertex array takes an attribute or its indices from, copies the
 * start of that buffer to memory and decodes it there. Attributes go through sourceOf and then
 * readPrefix, which refuses a buffer shorter than the computed range, so decoding starts only once
 * the bytes are known to be present. One path keeps the raw bytes for later reads by element, the
 * other converts everything to floats at once. The caller must bind the vertex array first, and
 * the copy-read binding is left at 0 after a read.
 */
#include "remastered/assets/vertex_readback.h"

#include <algorithm>
#include <cstring>

namespace vorn::remastered {
namespace {

// Where the bound vertex array takes one attribute from.
struct AttributeSource {
    GLuint buffer = 0;
    GLint stride = 0, type = 0, size = 0, normalised = 0;
    size_t offset = 0;
};

// False leaves s untouched. Buffer 0 is refused because the attribute's pointer is then no offset
// into a buffer object.
bool sourceOf(GLuint location, AttributeSource& s) {
    GLint enabled = 0, buffer = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    if (!enabled || !buffer) return false;
    GLvoid* pointer = nullptr;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.stride);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.type);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.normalised);
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    s.buffer = GLuint(buffer);
    s.offset = size_t(reinterpret_cast<uintptr_t>(pointer));
    return true;
}

// The first bytes of a buffer, through the copy-read binding; false when it is shorter.
bool readPrefix(GLuint buffer, size_t bytes, std::vector<uint8_t>& out) {
    // The copy-read target is not part of vertex array state, so binding here leaves the element
    // buffer and attribute sources as they were.
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint64 size = 0;
    glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one and pass.
    const bool fits = size >= 0 && uint64_t(size) >= bytes;
    if (fits) {
        out.resize(bytes);
        if (bytes > 0) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(bytes), out.data());
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return fits;
}

// 0 marks a type that convert cannot decode; readVertexAttribute stops on it, so the default case
// of convert only meets GL_FLOAT.
size_t elementBytes(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

template <class T>
T load(const uint8_t* p) {
    // Copying through memcpy allows any alignment, as offsets and strides need not be multiples of
    // the size of T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float convert(GLenum type, bool normalised, const uint8_t* p) {
    switch (type) {
    case GL_BYTE: {
        const float c = float(load<int8_t>(p));
        // The clamp matters for the lowest value only: -128 / 127 is about -1.008 and becomes -1.
        return normalised ? std::max(c / 127.0f, -1.0f) : c;
    }
    case GL_UNSIGNED_BYTE: {
        const float c = float(load<uint8_t>(p));
        return normalised ? c / 255.0f : c;
    }
    case GL_SHORT: {
        const float c = float(load<int16_t>(p));
        return normalised ? std::max(c / 32767.0f, -1.0f) : c;
    }
    case GL_UNSIGNED_SHORT: {
        const float c = float(load<uint16_t>(p));
        return normalised ? c / 65535.0f : c;
    }
    case GL_INT: return float(load<int32_t>(p));
    case GL_UNSIGNED_INT: return float(load<uint32_t>(p));
    default: return load<float>(p);
    }
}

} // namespace

AttributeView accessorView(int count, unsigned attribute, size_t elementSize) {
    AttributeView view;
    AttributeSource s;
    if (!sourceOf(attribute, s)) return view;
    view.offset = s.offset;
    // A stride of 0 means tightly packed elements, so the element size is the step.
    view.stride = s.stride > 0 ? size_t(s.stride) : elementSize;
    view.type = GLenum(s.type);
    view.components = s.size;
    if (count <= 0) return view;
    // The last element needs only its own bytes, not a whole stride: offset 12, stride 32, size 12
    // and count 100 need 12 + 99 * 32 + 12 = 3192 bytes.
    const size_t needed = view.offset + size_t(count - 1) * view.stride + elementSize;
    view.valid = readPrefix(s.buffer, needed, view.bytes);
    if (!view.valid) view.bytes.clear();
    return view;
}

float accessorScalar(const AttributeView& view, int i, int c) {
    const size_t at = view.offset + size_t(i) * view.stride;
    auto read = [&](auto sample) {
        using T = decltype(sample);
        const size_t pos = at + size_t(c) * sizeof(T);
        // A component past the end of the copied bytes reads as 0, which also covers a view whose
        // bytes were cleared.
        if (pos + sizeof(T) > view.bytes.size()) return 0.0f;
        return float(load<T>(view.bytes.data() + pos));
    };
    switch (view.type) {
    case GL_UNSIGNED_BYTE: return read(uint8_t{});
    case GL_UNSIGNED_SHORT: return read(uint16_t{});
    case GL_UNSIGNED_INT: return read(uint32_t{});
    case GL_FLOAT: return read(float{});
    default: return 0.0f;
    }
}

bool readVertexAttribute(GLuint location, size_t n, std::vector<float>& out, int& components) {
    AttributeSource s;
    if (!sourceOf(location, s) || n == 0) return false;
    const size_t element = elementBytes(GLenum(s.type));
    if (element == 0 || s.size < 1) return false;
    const size_t size = size_t(s.size);
    const size_t stride = s.stride > 0 ? size_t(s.stride) : size * element;
    const size_t needed = s.offset + stride * (n - 1) + size * element;
    std::vector<uint8_t> bytes;
    if (!readPrefix(s.buffer, needed, bytes)) return false;
    components = s.size;
    out.resize(n * size);
    // The output is packed whatever the source stride: component j of vertex i lands at i * size +
    // j.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < size; ++j)
            out[i * size + j] =
                convert(GLenum(s.type), s.normalised != 0, bytes.data() + s.offset + i * stride + j * element);
    return true;
}

bool readBoundIndices(size_t count, bool indices32, std::vector<uint32_t>& out) {
    GLint buffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    // Cleared before the first check, so a failure leaves no old indices behind, whereas
    // readVertexAttribute leaves its output alone when it fails.
    out.clear();
    if (!buffer) return false;
    std::vector<uint8_t> bytes;
    if (!readPrefix(GLuint(buffer), count * (indices32 ? 4 : 2), bytes)) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = indices32 ? load<uint32_t>(bytes.data() + 4 * i) : load<uint16_t>(bytes.data() + 2 * i);
    return true;
}

} // namespace vorn::remastered

/*
 * Wraps GL buffers, vertex arrays and samplers in owners that create the GL name on first use and
 * delete it in the destructor. A name of 0 marks an empty owner. Moves swap contents, and the
 * attribute helpers describe the array buffer and vertex array bound when they are called.
 */
#include "gl/buffer.h"

#include <cstdint>
#include <utility>

namespace vorn::gl {

Buffer::~Buffer() {
    if (id) glDeleteBuffers(1, &id);
}

Buffer::Buffer(Buffer&& o) noexcept { *this = std::move(o); }

// The old contents pass to the source, whose destructor then deletes them. The move constructor
// swaps with default values, leaving its source empty.
Buffer& Buffer::operator=(Buffer&& o) noexcept {
    std::swap(id, o.id);
    std::swap(target, o.target);
    std::swap(size, o.size);
    return *this;
}

void Buffer::upload(GLenum t, const void* data, GLsizeiptr bytes, GLenum usage) {
    if (!id) glGenBuffers(1, &id);
    target = t;
    size = bytes;
    glBindBuffer(target, id);
    glBufferData(target, bytes, data, usage);
}

// Needs an earlier upload, which sets the name and target, and offset plus bytes must stay within
// the recorded size.
void Buffer::update(const void* data, GLsizeiptr bytes, GLintptr offset) {
    glBindBuffer(target, id);
    glBufferSubData(target, offset, bytes, data);
}

VertexArray::~VertexArray() {
    if (id) glDeleteVertexArrays(1, &id);
}

VertexArray::VertexArray(VertexArray&& o) noexcept { std::swap(id, o.id); }

VertexArray& VertexArray::operator=(VertexArray&& o) noexcept {
    std::swap(id, o.id);
    return *this;
}

void VertexArray::bind() {
    if (!id) glGenVertexArrays(1, &id);
    glBindVertexArray(id);
}

Sampler::~Sampler() {
    if (id) glDeleteSamplers(1, &id);
}

void Sampler::set(GLint minFilter, GLint magFilter, GLint wrap) {
    if (!id) glGenSamplers(1, &id);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, magFilter);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, wrap);
}

void vertexAttrib(GLuint location, GLint components, GLenum type, bool normalised, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(uintptr_t(offset)));
}

void vertexAttribInt(GLuint location, GLint components, GLenum type, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribIPointer(location, components, type, stride, reinterpret_cast<const void*>(uintptr_t(offset)));
}

} // namespace vorn::gl

#pragma once
// Owned buffers, vertex arrays and samplers, each made on first use, and the two
// vertex-attribute set-ups.
#include <GL/glew.h>

namespace vorn::gl {

class Buffer {
public:
    GLuint id = 0;
    GLenum target = GL_ARRAY_BUFFER; // binding target of the last upload
    GLsizeiptr size = 0;             // bytes of the last upload

    Buffer() = default;
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;

    // Makes the buffer when needed, binds it to target and (re)defines its store.
    void upload(GLenum target, const void* data, GLsizeiptr size, GLenum usage);
    // Replaces size bytes at offset of the store (bound to the recorded target).
    void update(const void* data, GLsizeiptr size, GLintptr offset);
};

// Move-only; a move exchanges the names. Release one early by exchanging it with an empty
// holder that then goes out of scope.
class VertexArray {
public:
    GLuint id = 0;

    VertexArray() = default;
    ~VertexArray();
    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;
    VertexArray(VertexArray&& other) noexcept;
    VertexArray& operator=(VertexArray&& other) noexcept;

    void bind();
};

class Sampler {
public:
    GLuint id = 0;

    Sampler() = default;
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Makes the sampler when needed; the wrap applies to S and T.
    void set(GLint minFilter, GLint magFilter, GLint wrap);
};

// Enables the attribute and points it into the bound array buffer (floating point,
// optionally normalised integers).
void vertexAttrib(GLuint location, GLint components, GLenum type, bool normalised, GLsizei stride, size_t offset);
// Enables the attribute and points it into the bound array buffer as integers.
void vertexAttribInt(GLuint location, GLint components, GLenum type, GLsizei stride, size_t offset);

} // namespace vorn::gl

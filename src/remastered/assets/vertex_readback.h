#pragma once
// Reading a mesh part's vertex data back from its GL buffers: one attribute of the bound
// vertex array (as raw bytes, or converted to floats the way OpenGL converts vertex data),
// and the indices of the element buffer bound to it. The read-backs stall the GL pipeline:
// they are for work done ahead of play (simplified meshes, shadow casters).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <GL/glew.h>

namespace vorn::remastered {

// One vertex attribute of the bound vertex array, read back from its buffer.
struct AttributeView {
    std::vector<uint8_t> bytes; // the start of the vertex buffer
    size_t offset = 0;          // of the attribute in the buffer
    size_t stride = 0;          // between elements
    GLenum type = 0;            // GL component type
    int components = 0;         // 1 to 4
    bool valid = false;
};

// Reads count elements of the attribute of the bound vertex array; an invalid view when the
// attribute is off or unbound, the count is 0 or the buffer is shorter than the range.
AttributeView accessorView(int count, unsigned attribute, size_t elementSize);
// Component c of element i, converted to float (not normalised); 0 for other types.
float accessorScalar(const AttributeView& view, int i, int c);

// vertexCount elements of the attribute at location of the bound vertex array as floats
// (normalised integers scaled as OpenGL does: signed ones to -1..1, unsigned to 0..1), with
// its component count; false when it is off, unbound, of another type, or its buffer is
// shorter than the range, or vertexCount is 0.
bool readVertexAttribute(GLuint location, size_t vertexCount, std::vector<float>& out, int& components);

// count indices of the element buffer bound to the bound vertex array, 32-bit or 16-bit
// widened; false when there is none or it is shorter.
bool readBoundIndices(size_t count, bool indices32, std::vector<uint32_t>& out);

} // namespace vorn::remastered

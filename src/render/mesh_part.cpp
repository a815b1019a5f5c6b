/*
 * Tests whether an instance can be drawn and issues its indexed draw; drawPart() dereferences the
 * vertex array unchecked, so callers must test hasGeometry() first.
 */
#include "render/mesh_part.h"

#include <GL/glew.h>

#include "gl/buffer.h"
#include "scene/model.h"

namespace vorn::render {

bool hasGeometry(const MeshInstance& instance) {
    return instance.part && instance.part->vertexArray && instance.part->vertexArray->id != 0;
}

void drawPart(const scene::GpuMesh& part) {
    glBindVertexArray(part.vertexArray->id);
    glDrawElements(GL_TRIANGLES, GLsizei(part.indexCount), part.indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   nullptr);
}

} // namespace vorn::render

#include "render/mesh_part.h"

#include <GL/glew.h>

#ifndef VORN_HAS_MESH_PARTS
#define VORN_HAS_MESH_PARTS 0
#endif
#if VORN_HAS_MESH_PARTS
#include "gl/buffer.h"
#include "scene/model.h"
#endif

namespace vorn::render {

bool hasGeometry(const MeshInstance& instance) {
#if VORN_HAS_MESH_PARTS
    return instance.part && instance.part->vertexArray && instance.part->vertexArray->id != 0;
#else
    (void)instance;
    return false;
#endif
}

PartInfo partInfo(const MeshInstance& instance) {
    PartInfo info;
#if VORN_HAS_MESH_PARTS
    if (!instance.part) return info;
    info.skinned = instance.part->skinned;
    info.hasColor = instance.part->hasColor;
    info.hasNormal = instance.part->hasNormal;
    info.textured = instance.part->textured;
#else
    (void)instance;
#endif
    return info;
}

void drawPart(const MeshInstance& instance) {
#if VORN_HAS_MESH_PARTS
    const scene::GpuMesh& part = *instance.part;
    glBindVertexArray(part.vertexArray->id);
    glDrawElements(GL_TRIANGLES, GLsizei(part.indexCount), part.indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   nullptr);
#else
    (void)instance;
#endif
}

} // namespace vorn::render

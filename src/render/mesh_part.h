#pragma once
// Drawing an instance's mesh part, shared by the classic pipeline and the pane mask.
#include "render/world/render_world.h"

namespace vorn::render {

// The instance has a part whose vertex array has been made.
bool hasGeometry(const MeshInstance& instance);
// Binds the part's vertex array and draws its triangles (32-bit or 16-bit indices as the
// part has them).
void drawPart(const scene::GpuMesh& part);

} // namespace vorn::render

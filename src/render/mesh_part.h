#pragma once
// What the pipelines and the pane mask read of an instance's mesh part. The models library
// brings the parts (the build defines VORN_HAS_MESH_PARTS when it is there); without it no
// instance has geometry.
#include "render/render_world.h"

namespace vorn::render {

struct PartInfo {
    bool skinned = false;
    bool hasColor = false;
    bool hasNormal = false;
    bool textured = false;
};

// The instance has a part whose vertex array exists.
bool hasGeometry(const MeshInstance& instance);
// The part's attribute flags; all off without geometry.
PartInfo partInfo(const MeshInstance& instance);
// Binds the part's vertex array and draws its triangles (32-bit or 16-bit indices as the
// part has them); only for an instance with geometry.
void drawPart(const MeshInstance& instance);

} // namespace vorn::render

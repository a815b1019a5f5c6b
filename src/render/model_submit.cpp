// A posed model into the frame's render world: one mesh instance per mesh part.
#include <algorithm>

#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::scene {

void Model::submit(render::RenderWorld& world, const Pose& pose, float alpha) const {
    const size_t n = std::min(nodes.size(), pose.world.size());
    for (size_t i = 0; i < n; ++i) {
        const Node& node = nodes[i];
        if (node.mesh < 0 || size_t(node.mesh) >= meshes.size()) continue;
        const Mesh& mesh = meshes[size_t(node.mesh)];
        const bool bones = node.skin >= 0 && !pose.skin.empty();
        for (const GpuMesh& part : mesh.parts) {
            render::MeshInstance& mi = world.instances.emplace_back();
            mi.part = &part;
            if (part.material >= 0 && size_t(part.material) < materials.size())
                mi.material = materials[size_t(part.material)].get();
            mi.world = pose.world[i];
            if (part.skinned && bones) {
                // The pose's own palette, not a copy: the pose must outlive the frame.
                mi.bones = pose.skin.data();
                mi.boneCount = int32_t(pose.skin.size());
            }
            mi.opacity = alpha;
            mi.pass = mesh.legacyTransparent ? render::DrawPass::Transparent : render::DrawPass::Opaque;
        }
    }
}

} // namespace vorn::scene

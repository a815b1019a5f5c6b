/*
 * Lets callers place or filter single nodes of a model that can only be submitted whole. attach
 * records which node each mesh part belongs to; the submit methods then add the entire model to
 * the world and visitInstances trims the newly added instances, leaving those that were there
 * before untouched.
 */
#include "frontend/node_drawer.h"

#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::frontend {

void NodeDrawer::attach(const scene::Model* model) {
    model_ = model;
    nodeOfPart_.clear();
    if (!model) return;
    rest_ = model->restPose();
    model->computeMatrices(rest_, Mat4());
    working_ = rest_;
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        const int mesh = model->nodes[i].mesh;
        if (mesh < 0 || size_t(mesh) >= model->meshes.size()) continue;
        // When several nodes use the same mesh, the last of them stays recorded for its parts.
        for (const scene::GpuMesh& part : model->meshes[size_t(mesh)].parts) nodeOfPart_[&part] = int(i);
    }
}

int NodeDrawer::nodeOfPart(const scene::GpuMesh* part) const {
    auto it = nodeOfPart_.find(part);
    return it == nodeOfPart_.end() ? -1 : it->second;
}

void NodeDrawer::submit(render::RenderWorld& world, int node, const Mat4& matrix, const PerNode& perNode) const {
    if (!model_ || node < 0 || size_t(node) >= working_.world.size()) return;
    const size_t first = world.instances.size();
    working_.world[size_t(node)] = matrix;
    model_->submit(world, working_, 1.0f);
    // Puts the rest matrix back, so working_ equals the rest pose again before the next call.
    // Because of this shared scratch pose, two threads must not submit through one drawer at once.
    working_.world[size_t(node)] = rest_.world[size_t(node)];
    visitInstances(
        world, first, [node](int n) { return n == node; }, perNode);
}

void NodeDrawer::submitAll(render::RenderWorld& world, const Keep& keep, const PerNode& perNode) const {
    if (!model_) return;
    const size_t first = world.instances.size();
    model_->submit(world, rest_, 1.0f);
    visitInstances(world, first, keep, perNode);
}

void NodeDrawer::visitInstances(render::RenderWorld& world, size_t first, const Keep& keep,
                                const PerNode& perNode) const {
    auto& list = world.instances;
    // Compacts in place: out trails i, so kept instances slide down in their order and nothing
    // unread is overwritten.
    size_t out = first;
    for (size_t i = first; i < list.size(); ++i) {
        const int node = nodeOfPart(list[i].part);
        if (keep && !keep(node)) continue;
        if (out != i) list[out] = list[i];
        if (perNode) perNode(node, list[out]);
        ++out;
    }
    list.resize(out);
}

} // namespace vorn::frontend

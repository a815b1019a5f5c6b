#pragma once
// Draws a model node by node: one node at a matrix of the caller's, or the whole model in
// its rest pose, with a callback per mesh instance that knows the node it came from.
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "app/core/math.h"
#include "scene/pose.h"

namespace vorn::scene {
class Model;
struct GpuMesh;
} // namespace vorn::scene
namespace vorn::render {
class RenderWorld;
struct MeshInstance;
} // namespace vorn::render

namespace vorn::frontend {

class NodeDrawer {
public:
    using PerNode = std::function<void(int node, render::MeshInstance&)>;
    using Keep = std::function<bool(int node)>;

    // Keeps the model (which must outlive the drawer) and its rest pose; null forgets it.
    void attach(const scene::Model* model);
    const scene::Model* model() const { return model_; }
    const scene::Pose& restPose() const { return rest_; }

    // The mesh parts of that node only, placed at matrix in place of the node's own world
    // matrix (its children and skin keep their rest placement). Nothing without a model or
    // for a negative node.
    void submit(render::RenderWorld& world, int node, const Mat4& matrix, const PerNode& perNode) const;
    // The whole model in its rest pose; instances of nodes that keep refuses are dropped.
    void submitAll(render::RenderWorld& world, const Keep& keep, const PerNode& perNode) const;
    // The instances from first on: those whose node keep refuses are removed, the others get
    // perNode (when set). An instance of a part no node holds has the node -1.
    void visitInstances(render::RenderWorld& world, size_t first, const Keep& keep, const PerNode& perNode) const;

    // The node whose mesh holds the part; -1 when none.
    int nodeOfPart(const scene::GpuMesh* part) const;

private:
    const scene::Model* model_ = nullptr;
    scene::Pose rest_;
    mutable scene::Pose working_; // the rest pose with one node's matrix swapped while it submits
    std::unordered_map<const scene::GpuMesh*, int> nodeOfPart_;
};

} // namespace vorn::frontend

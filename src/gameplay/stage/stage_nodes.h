#pragma once
// The small drawing operations that the parts of the stage share: the motion that the
// scene's first animation gives a node, node materials, the submission of one model node,
// the world matrix of a posed node, rotations about an axis and the render states of the
// 2001 material kinds.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "scene/model.h"
#include "scene/pose.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

// What a node of the prop-motion model does in that model's first animation.
struct PropMotion {
    int32_t motionNode = -1;
    std::vector<const scene::Model::Channel*> channels; // of the first animation, targeting motionNode
};

// The motion of a node at a time of the motion model's first animation: its pose values
// with the channels' keys applied, as translation x rotation x scale, under its parent's
// world matrix in the pose. The identity for motionNode -1.
Mat4 propMotionMatrix(const PropMotion& motion, const scene::Model& model, const scene::Pose& pose, float seconds);

// The motion of the named node of the model's first animation (motionNode -1 and no
// channels when the model has no such node or no animation).
PropMotion findPropMotion(const scene::Model& model, const std::string& name);

// A copy of the material under another kind name, with the render states that the
// classic game gives the kinds "NERS_LightRay", "NERS_1LTAlp", "NERS_1LTAld" and
// "NERS_1LTAtx"; any other kind changes only the name.
MeshMaterial materialForName(const MeshMaterial& material, const std::string& kind);

// The material of a node's first mesh part; null when the node, its mesh, its first part
// or that part's material is missing.
const MeshMaterial* nodePartMaterial(const scene::Model& model, int node);

// The material of a node's first mesh part (the default material when there is none) made
// translucent at the opacity: no depth writes, alpha blended by the texture factor's alpha.
MeshMaterial nodeMaterial(const scene::Model& model, int node, float opacity);

// One mesh instance per mesh part of the node at the world matrix (the node's own matrix is
// not applied), with the material given or else each part's own (a part without one is
// skipped); in the blended pass when blended is set or the mesh is marked transparent.
// Answers how many instances were appended (at the end of the world's list).
size_t submitNodeFaded(render::RenderWorld& world, const scene::Model& model, int node, const Mat4& matrix,
                       const MeshMaterial* material, bool blended, float opacity);
inline size_t submitNode(render::RenderWorld& world, const scene::Model& model, int node, const Mat4& matrix,
                         const MeshMaterial* material, bool blended) {
    return submitNodeFaded(world, model, node, matrix, material, blended, 1.0f);
}

// parent x the pose's world matrix of the node; parent itself for a node outside the pose.
Mat4 nodeWorldMatrix(const scene::Pose& pose, int node, const Mat4& parent);

} // namespace vorn::gameplay

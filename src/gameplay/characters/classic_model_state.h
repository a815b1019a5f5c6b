#pragma once
// What a character keeps to draw its 2001 model in its remaster model's place: the 2001
// skeleton posed node by node after the remaster model's drawn pose (matched by name), its
// own material copies, and the prop nodes that follow the 2001 model's own clip.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "scene/pose.h"

namespace vorn::gameplay {

struct ClassicModelState {
    scene::Pose classicPose;            // the 2001 model as drawn
    std::vector<int32_t> classicNodeOf; // per model node: the 2001 node of its name, −1
    std::vector<int32_t> modelNodeOf;   // per 2001 node: the model node of its name, −1
    std::vector<int32_t> aimChild;      // per 2001 node: the child that aims it, −1
    std::vector<int32_t> order;         // every 2001 node, parents before children
    std::vector<int32_t> anchorJoints;  // 2001 nodes that align the skeleton
    std::vector<Mat4> restWorld;        // per 2001 node, rest pose, identity root
    std::vector<Mat4> restLocal;        // per 2001 node: inverse(restWorld[parent]) · restWorld[node]
    std::vector<Mat4> counterpartRest;  // per 2001 node: its model counterpart's rest world
    std::vector<Mat4> inverseBinds;     // per joint of the 2001 first skin
    std::vector<MeshMaterial> materials;
    std::vector<MeshMaterial> pristineMaterials;
    std::vector<int32_t> propNodes; // 2001 nodes that follow the 2001 model's own clip
    std::vector<int32_t> clipMap;   // per clip of the table: the 2001 animation of its name, −1
    scene::Pose ownPose;            // the 2001 model sampled from its own animation
    bool posedForCorpse = false;
    bool fullCorpseSeen = false;
};

std::unique_ptr<ClassicModelState> newClassicModelState();

} // namespace vorn::gameplay

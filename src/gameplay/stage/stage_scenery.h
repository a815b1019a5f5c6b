#pragma once
// The stage's scenery records: the meshes that the scene set-up gives a role (looping and
// one-shot animated meshes, see-through meshes), the motion that the scene's first
// animation gives a node, and the small drawing operations that the parts of the stage
// share: node materials, the submission of one model node, the world matrix of a posed
// node, rotations about an axis and the render states of the 2001 material kinds.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/json_util.h"
#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "scene/model.h"
#include "scene/pose.h"

namespace vorn::render {
class RenderWorld;
struct SceneLight;
} // namespace vorn::render

namespace vorn::gameplay {

// Roles of the stage model's nodes (values of Stage::nodeToProp); props take 0 and above.
inline constexpr int32_t kSceneryNode = -1;
inline constexpr int32_t kHiddenNode = -2;
inline constexpr int32_t kAnimatedNode = -3;
inline constexpr int32_t kLightRayNode = -4;
inline constexpr int32_t kSeeThroughNode = -5;

// What a node of the prop-motion model does in that model's first animation.
struct PropMotion {
    int32_t motionNode = -1;
    std::vector<const scene::Model::Channel*> channels; // of the first animation, targeting motionNode
};

// A mesh that loops its motion for the whole stage.
struct ExternMesh {
    int32_t node = -1; // in the stage model
    PropMotion motion;
    float loopFrame = 0; // at 30 frames a second
    float frames = 0;    // loop length
    std::string mesh;
    bool still = false; // drawn at frame 0
    Mat4 restMatrix;    // the motion at time 0
};

// A mesh that plays its motion once when an action starts it.
struct MeshAnim {
    std::string id;
    int32_t node = -1;
    PropMotion motion;
    float frame = -1; // -1: not started
    float frames = 0;
    float fadeFrom = -1; // -1: no fade
    bool removeAtEnd = false;
    bool finished = false; // reached its end with removeAtEnd: no longer drawn
    JsonBox cues;          // the "cues" value
    std::vector<bool> cueFired;
    Mat4 restMatrix;
};

// A mesh drawn either with its normal look or see-through.
struct SeeThroughMesh {
    std::string name;
    int32_t node = -1;
    bool on = false;
    MeshMaterial material;           // kind "NERS_1LT"
    MeshMaterial seeThroughMaterial; // kind "NERS_1LTAld"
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

// An RGBA colour from an array under key of an object: elements 0 to 2 and element 3 when
// there is one (else alpha 1); def when the object has no such key.
std::array<float, 4> jsonColorOr(const Json& object, std::string_view key, const std::array<float, 4>& def);

// The rotation by angle about an axis (normalised; a zero axis gives cos(angle) on the diagonal).
Mat4 axisAngleMatrix(const Vec3& axis, float angle);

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

// The debug light of VORN_LIGHT_AT's text "x,y,z,intensity,range,from,to": a white point
// light there and its time span; false (nothing changed) unless all seven numbers read.
bool parseDebugLight(const char* text, render::SceneLight& light, float& from, float& to);

// parent x the pose's world matrix of the node; parent itself for a node outside the pose.
Mat4 nodeWorldMatrix(const scene::Pose& pose, int node, const Mat4& parent);

} // namespace vorn::gameplay

#pragma once
// The in-memory form of every 3D model: nodes, meshes whose drawable parts feed the GPU,
// skins, animations, one classic material per glTF material, joint boxes and the skin
// sample. Everything read from a glTF file is mirrored across Z into the game's
// left-handed frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "render/world/classic_material.h"
#include "scene/pose.h"

namespace vorn::gl {
class TextureCache;
}
namespace vorn::render {
class RenderWorld;
}

namespace vorn::scene {

inline constexpr float kBoundsStart = 1e30f;

// One direction of a pose corrective: evaluated on the skin matrices of joint and parent.
struct CorrectiveDriver {
    int joint = -1;
    int parent = -1;
    Vec3 dir;                        // in the joint's frame (mirrored)
    Vec3 out;                        // in the parent's frame (mirrored)
    std::array<float, 2> deg{0, 90}; // angle range in degrees, from and to
};

struct Corrective {
    int driverCount = 0; // 0: the part has no corrective
    std::array<CorrectiveDriver, 2> drivers;
    bool pair = false;
};

// One drawable part of a mesh: one glTF primitive with positions and indices.
struct GpuMesh {
    std::string name;                       // "<folder>/<model>:<mesh>[#k]"
    gl::VertexArray* vertexArray = nullptr; // owned by the model; null until the GPU buffers exist
    uint32_t indexCount = 0;
    bool indices32 = true;
    bool hasNormal = false;
    bool hasColor = false;
    bool textured = false;
    bool skinned = false;
    bool windData = false; // the aCor stream holds wind data rather than a centre of rotation
    Vec3 boundsMin{kBoundsStart, kBoundsStart, kBoundsStart};
    Vec3 boundsMax{-kBoundsStart, -kBoundsStart, -kBoundsStart};
    int mainJoint = -1;
    Corrective corrective;
    int material = -1;
};

// The 48-byte vertex the GPU receives (little-endian, tightly packed).
struct ModelVertex {
    Vec3 position;
    Vec3 normal;
    float uv[2] = {0, 0};
    uint8_t colour[4] = {255, 255, 255, 255};
    uint32_t mainJoint = 0;
    uint8_t joints[4] = {0, 0, 0, 0};
    uint8_t weights[4] = {0, 0, 0, 0}; // sum to 255 on skinned vertices
};
static_assert(sizeof(ModelVertex) == 48);
static_assert(offsetof(ModelVertex, normal) == 12);
static_assert(offsetof(ModelVertex, uv) == 24);
static_assert(offsetof(ModelVertex, colour) == 32);
static_assert(offsetof(ModelVertex, mainJoint) == 36);
static_assert(offsetof(ModelVertex, joints) == 40);
static_assert(offsetof(ModelVertex, weights) == 44);

// The CPU streams of one part, read from the file and handed to the GPU upload, and the GL
// buffers made from them (the CPU arrays are freed once uploaded).
struct MeshBuffers {
    int mesh = 0; // glTF mesh index
    int part = 0; // index within that mesh's parts
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<std::array<float, 4>> cor;   // aCor per vertex, or empty
    std::vector<std::array<float, 8>> morph; // position delta + share, normal delta + 0; or empty
    gl::Buffer vertexBuffer;
    gl::Buffer indexBuffer;
    gl::Buffer corBuffer;   // made only when the part has an aCor stream
    gl::Buffer morphBuffer; // made only when the part has a morph stream
};

// Everything that the reader produces beside the model for the GPU upload.
struct ModelBuffers {
    std::vector<MeshBuffers> parts;        // in the order the parts were made
    std::vector<std::string> textureNames; // one per material; "" when it names none
    bool made = false;                     // the GL buffers exist
};

// Uploads every part's streams into new GL_STATIC_DRAW buffers and frees the CPU arrays;
// sets made. Any thread with a context that shares the main one's objects.
void makeMeshBuffers(ModelBuffers& buffers);

// The box, in a joint's bind space, of the vertices whose main joint it is.
struct JointBox {
    int joint = 0; // index into the first skin's joints
    int node = 0;  // that joint's node
    Vec3 boxMin;
    Vec3 boxMax;
};

// One skinned vertex for the skin sample.
struct SkinPoint {
    Vec3 position; // model space
    std::array<float, 4> weights{0, 0, 0, 0};
    std::array<uint8_t, 4> joints{0, 0, 0, 0};
    int group = -1;
};

struct SkinGroup {
    int first = 0;
    int count = 0;
    int joint = 0;
    int secondJoint = -1;
    int node = -1;
    float radius = 0;
};

class Model {
public:
    struct Node {
        std::string name;
        int parent = -1;
        std::vector<int> children;
        Vec3 translation;
        Quat rotation;
        Vec3 scale{1, 1, 1};
        bool hasMatrix = false;
        Mat4 matrix;
        int mesh = -1;
        int skin = -1;
        std::string extras; // the glTF extras as compact JSON; empty for none or {}
        bool hasHoldOffset = false;
        Mat4 holdOffset;
    };

    struct Mesh {
        std::string name;
        Vec3 boundsMin{kBoundsStart, kBoundsStart, kBoundsStart};
        Vec3 boundsMax{-kBoundsStart, -kBoundsStart, -kBoundsStart};
        std::vector<GpuMesh> parts;
        bool legacyTransparent = false; // drawn in the transparent pass
    };

    struct Skin {
        std::vector<int> joints;        // node indices
        std::vector<Mat4> inverseBinds; // one per joint (identity when the file gives none)
    };

    struct Channel {
        int node = 0;
        int kind = 0; // 0 translation, 1 rotation, 2 scale
        std::vector<float> times;
        std::vector<Vec3> values;    // translations or scales
        std::vector<Quat> rotations; // rotations
    };

    struct Animation {
        std::string name;
        float duration = 0;
        float keyFramesPerSecond = 0;
        std::vector<Channel> channels;
    };

    // A model read ahead, shared by the registry, the decode job and the GL job. The jobs
    // write model and buffers before done is set under the registry's mutex; the main
    // thread reads them only after it has seen done.
    struct Ahead {
        bool done = false; // the work has finished, successfully or not
        bool ok = false;   // the read succeeded
        std::unique_ptr<Model> model;
        ModelBuffers buffers; // buffers.made: the loader's GL thread uploaded them
        double parseMs = 0;   // the read on the decode worker
        double buffersMs = 0; // the upload on the GL thread; 0 when it did not upload
    };

    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    Model(Model&&) noexcept;
    Model& operator=(Model&&) noexcept;

    // Fills this (default-constructed) model and the buffers from a .glb or .gltf file.
    // False, with "cannot load model {} ({})" (the path and the reason) logged, when the file cannot be read or parsed or
    // does not hold a well-formed model. Typed reads of extras values may throw the JSON
    // library's error. Makes no GL call; may run on any thread.
    bool readGltf(const std::filesystem::path& path, ModelBuffers& buffers);

    // Takes over every member of other, which is left empty; returns this model.
    Model& adopt(Model& other);

    // Asks for the model ahead of use on the background loader and answers whether it is
    // ready: read (or failed) and every texture it names prepared. True at once without a
    // loader. Main thread.
    static bool prefetch(const std::filesystem::path& path, gl::TextureCache& textures);
    // Fills this model: takes over a model read ahead of the same file (waiting for it when
    // need be), else reads the file here; then makes the vertex arrays and looks up the
    // textures. False when the model cannot be read. Main thread.
    bool load(const std::filesystem::path& path, gl::TextureCache& textures);
    // Drops every model read ahead that no load took. Main thread, after the loader stopped.
    static void clearAhead();
    // The main thread's end of a load: buffers (uploaded here when not yet made), one
    // vertex array per part, the materials' textures; empties buffers.parts.
    void finishGl(ModelBuffers& buffers, gl::TextureCache& textures);

    // Appends one mesh instance per mesh part, node by node, posed by the pose's world and
    // skin matrices (which must outlive the frame); alpha becomes each instance's opacity.
    void submit(render::RenderWorld& world, const Pose& pose, float alpha) const;

    // Every node's translation, rotation and scale; identity world and skin matrices.
    Pose restPose() const;
    // The node's local matrix: its fixed matrix, else T · R · S from the pose.
    Mat4 localMatrix(const Pose& pose, int node) const;
    // World matrices from the roots down, then the first skin's skin matrices.
    void computeMatrices(Pose& pose, const Mat4& root) const;
    // The same for one node and everything below it, its parent's world matrix (or the root
    // for a root node) as it stands: what computeMatrices gives when only that subtree's
    // transforms changed.
    void computeSubtree(Pose& pose, int node, const Mat4& root) const;

    // The first node or animation whose name matches, ASCII letters compared without case; -1 for none.
    int findNode(std::string_view name) const;
    // findNode of every node's name of other at once: for each node of other, this model's
    // first node of the same name, or -1; one pass over each model however many nodes.
    std::vector<int> matchNodes(const Model& other) const;
    int findAnimation(std::string_view name) const;
    // The parent of a node; -1 for a root and for an index outside the tree.
    int parentOf(int node) const;
    // Whether walking up from node (itself included) reaches bone; false when either is -1.
    // One walk to the root: a caller asking this of every node uses nodesBelow instead.
    bool liesBelow(int node, int bone) const;
    // liesBelow(node, bone) for every node at once (1 or 0 per node), in time linear in the
    // node count however deep the tree: each node's answer is found once and passed down.
    std::vector<uint8_t> nodesBelow(int bone) const;
    // The node of a joint of the first skin; -1 outside its joint list or without a skin.
    int jointNode(int joint) const;
    // The triangles of every mesh part (index count / 3).
    int triangleCount() const;

    // Groups the skinned points and keeps each group's outermost points (the skin sample).
    void buildSkinSample(std::vector<SkinPoint>& points, bool trace);

    std::string name;
    std::vector<Node> nodes;
    std::vector<int> roots;
    std::vector<Mesh> meshes;
    std::vector<Skin> skins;
    std::vector<Animation> animations;
    std::vector<std::unique_ptr<MeshMaterial>> materials;
    std::vector<std::unique_ptr<gl::VertexArray>> vertexArrays; // one per part; the parts point at them
    std::vector<gl::Buffer> buffers;                            // every part's GL buffers
    Vec3 boundsMin{kBoundsStart, kBoundsStart, kBoundsStart};
    Vec3 boundsMax{-kBoundsStart, -kBoundsStart, -kBoundsStart};
    std::vector<JointBox> jointBoxes;
    std::vector<SkinPoint> skinSample;
    std::vector<SkinPoint> skinPoints;
    std::vector<SkinGroup> skinGroups;
};

// The Z mirror between glTF's right-handed frame and the game's left-handed one.
constexpr Vec3 flipZ(const Vec3& v) { return {v.x, v.y, -v.z}; }
Mat4 flipZMatrix(const Mat4& m);
// A glTF rotation stored (x, y, z, w) as the game's (w, x, y, z).
constexpr Quat flipZQuat(float x, float y, float z, float w) { return {w, -x, -y, z}; }

// Turns four joint numbers and weights into the vertex bytes: weights summing to 255,
// joints clamped to 255, and the joint with the largest weight as read.
struct QuantizedWeights {
    std::array<uint8_t, 4> joints{0, 0, 0, 0};
    std::array<uint8_t, 4> weights{0, 0, 0, 0};
    int mainJoint = 0;
};
QuantizedWeights quantizeSkinWeights(const std::array<int, 4>& joints, const std::array<float, 4>& weights);

// The node of the skeleton's root bone: "BIP01", else "BIP02"; -1 when the model has neither.
int rootBoneIndex(const Model& model);

// The error line of a model file that was not read: "cannot load model {path} ({reason})".
void logModelRefused(const std::filesystem::path& path, std::string_view reason);

} // namespace vorn::scene

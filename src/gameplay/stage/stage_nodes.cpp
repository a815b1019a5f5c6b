/*
 * Places single model nodes, adapts their materials and submits them for drawing. findPropMotion
 * collects a node's channels, and propMotionMatrix samples them over a pose to give its matrix.
 * The material functions change copies and leave the model's own materials as they are. Nothing is
 * kept between calls, but motions and mesh instances hold pointers into the model, so it has to
 * outlive them.
 */
#include "gameplay/stage/stage_nodes.h"

#include <algorithm>
#include <cmath>

#include "render/world/render_world.h"
#include "scene/animation.h"

namespace vorn::gameplay {

namespace {

Vec3 lerp(const Vec3& a, const Vec3& b, float f) { return a + (b - a) * f; }

// A translation or scale track at a time: clamped at the ends, linear between keys.
Vec3 sampleVectorKeys(const scene::Model::Channel& c, float t) {
    // The shorter list sets the key count, so a channel with more times than values is not read
    // past its values.
    const size_t keys = std::min(c.times.size(), c.values.size());
    const scene::KeySegment s = scene::keySegment(c.times.data(), keys, t);
    // Equal indices mean there is nothing to blend. Otherwise values 2 and 6 at fraction 0.25 give
    // 2 + 4 * 0.25 = 3.
    return s.i == s.k ? c.values[s.i] : lerp(c.values[s.i], c.values[s.k], s.f);
}

} // namespace

Mat4 propMotionMatrix(const PropMotion& motion, const scene::Model& model, const scene::Pose& pose, float seconds) {
    const int node = motion.motionNode;
    if (node < 0 || size_t(node) >= model.nodes.size() || size_t(node) >= pose.translations.size() ||
        size_t(node) >= pose.rotations.size() || size_t(node) >= pose.scales.size())
        return Mat4{};
    // The pose fills in for tracks without keys: a node with rotation keys alone keeps its posed
    // translation and scale.
    Vec3 t = pose.translations[size_t(node)];
    Quat r = pose.rotations[size_t(node)];
    Vec3 s = pose.scales[size_t(node)];
    // Kind 1 is rotation, 0 translation and any other value scale; of two channels of one kind the
    // later wins.
    for (const scene::Model::Channel* c : motion.channels) {
        if (!c || c->times.empty()) continue;
        if (c->kind == 1) {
            if (!c->rotations.empty()) r = scene::sampleRotationKeys(c->times, c->rotations, seconds);
        } else if (!c->values.empty()) {
            (c->kind == 0 ? t : s) = sampleVectorKeys(*c, seconds);
        }
    }
    Mat4 m = composeTRS(t, r, s);
    const int parent = model.nodes[size_t(node)].parent;
    // The parent's matrix is taken from the pose as it stands; channels that target the parent are
    // not sampled here.
    if (parent >= 0 && size_t(parent) < pose.world.size()) m = multiply(m, pose.world[size_t(parent)]);
    return m;
}

PropMotion findPropMotion(const scene::Model& model, const std::string& name) {
    PropMotion motion;
    motion.motionNode = model.findNode(name);
    // A node that exists keeps its index even without animations; propMotionMatrix then returns
    // its posed placement.
    if (motion.motionNode < 0 || model.animations.empty()) return motion;
    for (const scene::Model::Channel& c : model.animations.front().channels)
        if (c.node == motion.motionNode) motion.channels.push_back(&c);
    return motion;
}

MeshMaterial materialForName(const MeshMaterial& material, const std::string& kind) {
    // States that a branch leaves alone keep the source's values, so NERS_1LTAld retains its
    // lighting and alpha test.
    MeshMaterial m = material;
    m.kind = kind;
    if (kind == "NERS_LightRay") {
        m.lighting = m.fog = m.specularEnable = m.twoSided = false;
        m.depthWrite = false;
        m.blend = gl::BlendMode::Add;
        m.colorOp = ColorOp::Texture;
    } else if (kind == "NERS_1LTAlp") {
        m.depthWrite = true;
        m.blend = gl::BlendMode::Alpha;
        m.colorOp = ColorOp::Modulate;
        m.alphaSource = AlphaSource::Texture;
        m.alphaTest = true;
        m.sphereMap = m.prelit = m.ownTexture = false;
    } else if (kind == "NERS_1LTAld" || kind == "NERS_1LTAtx") {
        m.depthWrite = false;
        m.blend = gl::BlendMode::Alpha;
        m.colorOp = ColorOp::Modulate;
        m.alphaSource = kind == "NERS_1LTAld" ? AlphaSource::Diffuse : AlphaSource::Texture;
    }
    return m;
}

const MeshMaterial* nodePartMaterial(const scene::Model& model, int node) {
    if (node < 0 || size_t(node) >= model.nodes.size()) return nullptr;
    const int mesh = model.nodes[size_t(node)].mesh;
    if (mesh < 0 || size_t(mesh) >= model.meshes.size() || model.meshes[size_t(mesh)].parts.empty()) return nullptr;
    const int index = model.meshes[size_t(mesh)].parts.front().material;
    return index >= 0 && size_t(index) < model.materials.size() ? model.materials[size_t(index)].get() : nullptr;
}

MeshMaterial nodeMaterial(const scene::Model& model, int node, float opacity) {
    MeshMaterial m;
    if (const MeshMaterial* source = nodePartMaterial(model, node)) {
        m = *source;
        m.copiedFrom = source;
    }
    m.depthWrite = false;
    m.blend = gl::BlendMode::Alpha;
    m.alphaSource = AlphaSource::TextureFactor;
    // Clamping first keeps alpha within one byte: 0.5 becomes 127 and the factor 0x7FFFFFFF, while
    // 1.7 becomes 255.
    const uint32_t alpha = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
    m.textureFactor = (alpha << 24) | 0x00FFFFFFu;
    return m;
}

size_t submitNodeFaded(render::RenderWorld& world, const scene::Model& model, int node, const Mat4& matrix,
                       const MeshMaterial* material, bool blended, float opacity) {
    if (node < 0 || size_t(node) >= model.nodes.size()) return 0;
    const int mesh = model.nodes[size_t(node)].mesh;
    if (mesh < 0 || size_t(mesh) >= model.meshes.size()) return 0;
    const scene::Model::Mesh& m = model.meshes[size_t(mesh)];
    size_t added = 0;
    for (const scene::GpuMesh& part : m.parts) {
        const MeshMaterial* use = material;
        if (!use) {
            // Only parts drawn with their own material need a valid index. The skip comes before
            // the append, so no half-filled instance stays in the list.
            if (part.material < 0 || size_t(part.material) >= model.materials.size()) continue;
            use = model.materials[size_t(part.material)].get();
            if (!use) continue;
        }
        render::MeshInstance& mi = world.instances.emplace_back();
        mi.part = &part;
        mi.material = use;
        mi.world = matrix;
        mi.opacity = opacity;
        // Opacity does not choose the pass: a faded node needs blended set, or a mesh marked
        // transparent, to leave the opaque pass.
        mi.pass = blended || m.legacyTransparent ? render::DrawPass::Transparent : render::DrawPass::Opaque;
        ++added;
    }
    return added;
}

Mat4 nodeWorldMatrix(const scene::Pose& pose, int node, const Mat4& parent) {
    if (node < 0 || size_t(node) >= pose.world.size()) return parent;
    return multiply(pose.world[size_t(node)], parent);
}

} // namespace vorn::gameplay

// The 2001-model path: the 2001 skeleton posed after the remaster model's drawn pose, the
// submission of a posed model with the character's own material copies (the opacity fade,
// the corpse shade and the cross-fade), and the corpse trace.
#include "gameplay/characters/classic_model_state.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "render/world/render_world.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// The upper 3 × 3 of a matrix with a zero translation.
Mat4 rotationPart(const Mat4& m) {
    // Elements 12 to 14 hold the translation and are cleared with the bottom row. Scale in the
    // upper 3 × 3 stays, so the transpose that poseClassicModel takes of the result is its inverse
    // only when the matrix carries no scale.
    Mat4 r = m;
    r.m[12] = r.m[13] = r.m[14] = 0;
    r.m[3] = r.m[7] = r.m[11] = 0;
    r.m[15] = 1;
    return r;
}

// Keys looked up in the character definition; the value found there, not the key, is the node name
// searched for in the 2001 model.
const char* const kPropNames[] = {"bazooka"};

} // namespace

std::unique_ptr<ClassicModelState> newClassicModelState() { return std::make_unique<ClassicModelState>(); }

// Gathers once what poseClassicModel needs per step: the node matches, rest matrices, walk order,
// aim children and anchors. The state is built in a local and moved into the member at the end, so
// without either model classicModelState is left as it was, and poseClassicModel does nothing
// while it is null.
void Character::setupClassicModel() {
    if (!model_ || !assets->model2001) return;
    const scene::Model& M = *model_;
    const scene::Model& C = *assets->model2001;
    auto st = newClassicModelState();
    const size_t cn = C.nodes.size();

    // The two maps run in opposite directions. Posing reads modelNodeOf, indexed by 2001 node; the
    // corpse trace reads classicNodeOf, indexed by model node, to find the same joints in the 2001
    // skeleton.
    st->classicNodeOf = C.matchNodes(M);
    st->modelNodeOf = M.matchNodes(C);

    // Both rest poses are computed under an identity root, so their world matrices can be compared
    // directly when the aim children are chosen and the turns since rest are taken.
    scene::Pose modelRest = M.restPose();
    M.computeMatrices(modelRest, Mat4{});
    scene::Pose classicRest = C.restPose();
    C.computeMatrices(classicRest, Mat4{});
    st->restWorld = classicRest.world;
    st->restLocal.resize(cn);
    st->counterpartRest.resize(cn);
    for (size_t d = 0; d < cn; ++d) {
        const int parent = C.nodes[d].parent;
        // Derived from the world matrices so that restWorld[parent] · restLocal[node] gives back
        // restWorld[node]. A root has no parent to divide out and keeps its world matrix.
        st->restLocal[d] =
            parent >= 0 ? matMul(inverse(st->restWorld[size_t(parent)]), st->restWorld[d]) : st->restWorld[d];
        const int m = st->modelNodeOf[d];
        // The identity for an unmatched node is a placeholder that keeps the indexes aligned;
        // posing tests the match before it reads this entry.
        st->counterpartRest[d] = m >= 0 ? modelRest.world[size_t(m)] : Mat4{};
    }
    const std::vector<int>& joints = skinJoints(C);
    // A skin matrix is the joint's world matrix times its inverse bind, so multiplying by the
    // inverse rest world leaves the inverse bind alone. An invalid joint gets an identity, which
    // keeps entry i paired with joint i.
    for (size_t i = 0; i < joints.size() && i < classicRest.skin.size(); ++i)
        st->inverseBinds.push_back(joints[i] >= 0 && size_t(joints[i]) < cn
                                       ? matMul(inverse(st->restWorld[size_t(joints[i])]), classicRest.skin[i])
                                       : Mat4{});

    std::vector<int32_t> stack;
    for (size_t i = 0; i < cn; ++i)
        if (C.nodes[i].parent < 0) stack.push_back(int32_t(i));
    // A child is pushed only when its parent is taken off the stack, so parents come before
    // children in the order. Posing depends on that, because it reads the parent's finished
    // matrix. The size test ends the walk even if the child lists repeat a node.
    while (!stack.empty() && st->order.size() < cn) {
        const int32_t node = stack.back();
        stack.pop_back();
        st->order.push_back(node);
        for (int child : C.nodes[size_t(node)].children) stack.push_back(child);
    }

    // Nodes without a counterpart are left out because posing averages the distance between each
    // anchor and its counterpart's drawn position.
    for (const scene::JointBox& box : C.jointBoxes)
        if (box.node >= 0 && size_t(box.node) < cn && st->modelNodeOf[size_t(box.node)] >= 0)
            st->anchorJoints.push_back(box.node);

    st->aimChild.assign(cn, -1);
    for (size_t k = 0; k < cn; ++k) {
        const int m = st->modelNodeOf[k];
        if (m < 0) continue;
        // A child may aim its parent only if its rest direction lies within 30 degrees (0.5236
        // rad) of the counterparts' direction, and the closest one wins. A child 20 degrees off
        // scores 0.94 and beats the starting 0.866; one 40 degrees off scores 0.77 and is refused,
        // and with no other child the node keeps −1.
        float best = std::cos(0.5236f);
        for (int j : C.nodes[k].children) {
            const int n = st->modelNodeOf[size_t(j)];
            if (n < 0) continue;
            const Vec3 old = translationOf(st->restWorld[size_t(j)]) - translationOf(st->restWorld[k]);
            const Vec3 now = translationOf(modelRest.world[size_t(n)]) - translationOf(modelRest.world[size_t(m)]);
            // Nodes that nearly coincide give no dependable direction, and normalising a zero
            // offset would give none at all.
            if (length(old) < 0.01f || length(now) < 0.01f) continue;
            const float s = dot(normalize(old), normalize(now));
            if (s > best) {
                best = s;
                st->aimChild[k] = j;
            }
        }
    }

    st->materials = characterMaterials(C, skin);
    // submitModel overwrites the working copies during a fade and takes the original values back
    // from this second list, so both must keep the same length and order.
    st->pristineMaterials = st->materials;

    for (const char* prop : kPropNames) {
        const std::string& node = def_->find(prop);
        if (node.empty()) continue;
        if (const int i = C.findNode(node); i >= 0) st->propNodes.push_back(i);
    }
    // The clip map and the separate pose serve only the prop nodes. The pose is sampled at the
    // running clip's current time straight away, so the prop does not start in the rest pose when
    // a clip is already playing.
    if (!st->propNodes.empty()) {
        st->clipMap.resize(clips.size());
        for (size_t i = 0; i < clips.size(); ++i) st->clipMap[i] = C.findAnimation(clips[i].name);
        st->ownPose = C.restPose();
        if (currentClip >= 0 && size_t(currentClip) < clips.size() && st->clipMap[size_t(currentClip)] >= 0)
            scene::sampleAnimation(C, C.animations[size_t(st->clipMap[size_t(currentClip)])], currentClipTime,
                                   st->ownPose);
    }
    // Moved only here because the inverse binds above still read its skin matrices.
    st->classicPose = std::move(classicRest);

    size_t shared = 0;
    for (int32_t m : st->modelNodeOf) shared += m >= 0 ? 1 : 0;
    classicModelState = std::move(st);
    logInfo(
        "character {}: its 2001 model ({} triangles, the model's {}), in the model's pose: {} of its {} nodes shared "
        "by name",
        name(), C.triangleCount(), M.triangleCount(), shared, cn);
}

// Rebuilds classicPose from drawPose, which must already be final for this frame. Rotations come
// from the drawn model, bone offsets from the 2001 rest pose; then the whole skeleton is shifted
// onto the drawn one and the skin matrices are computed last.
void Character::poseClassicModel() {
    ClassicModelState* st = classicModelState.get();
    if (!st || !assets->model2001) return;
    const scene::Model& C = *assets->model2001;
    const std::vector<Mat4>& W = drawPose.world;
    std::vector<Mat4>& P = st->classicPose.world;
    P.resize(C.nodes.size());
    auto drawn = [&](int32_t m) { return matrixPosition(W, m); };

    for (int32_t D : st->order) {
        const int E = C.nodes[size_t(D)].parent;
        // Where the node would be if it had kept its rest offset from its already posed parent.
        // Matched nodes use only its position, unmatched ones take it whole.
        const Mat4 base = E < 0 ? st->restWorld[size_t(D)] : matMul(P[size_t(E)], st->restLocal[size_t(D)]);
        const int m = st->modelNodeOf[size_t(D)];
        // A living character's prop follows the 2001 clip relative to its posed parent. On a
        // corpse the node falls through to the branches below and is treated like the rest of the
        // body.
        if (!isCorpse && std::find(st->propNodes.begin(), st->propNodes.end(), D) != st->propNodes.end()) {
            // The scale is 1 or applied: either way translation · rotation · scale.
            const Mat4 local = composeTRS(st->ownPose.translations[size_t(D)], st->ownPose.rotations[size_t(D)],
                                          st->ownPose.scales[size_t(D)]);
            P[size_t(D)] = E < 0 ? local : matMul(P[size_t(E)], local);
        } else if (m >= 0 && size_t(m) < W.size()) {
            // The turn the counterpart has made since its own rest, in world space. If it has
            // turned 30 degrees about an axis, the 2001 node gets the same 30 degrees on top of
            // its own rest orientation, however differently the two skeletons' local axes lie.
            const Mat4 delta =
                matMul(rotationPart(W[size_t(m)]), transpose(rotationPart(st->counterpartRest[size_t(D)])));
            Mat4 R = matMul(delta, rotationPart(st->restWorld[size_t(D)]));
            if (const int a = st->aimChild[size_t(D)]; a >= 0) {
                // The rest directions of the two skeletons may differ by up to the aim limit, and
                // delta alone would carry that difference along. This further turn points the bone
                // at where the drawn child really is.
                const Vec3 rest = rotateVector(delta, translationOf(st->restWorld[size_t(a)]) -
                                                          translationOf(st->restWorld[size_t(D)]));
                const Vec3 now = drawn(st->modelNodeOf[size_t(a)]) - drawn(m);
                R = matMul(rotationBetween(rest, now), R);
            }
            // Only the rotation is taken from the drawn model. Keeping the position from the
            // parent chain preserves the 2001 bone lengths, so the mesh is not stretched to the
            // other model's proportions.
            R.m[12] = base.m[12];
            R.m[13] = base.m[13];
            R.m[14] = base.m[14];
            P[size_t(D)] = R;
        } else {
            P[size_t(D)] = base;
        }
    }
    // Different bone lengths leave the joints slightly off the drawn ones. The mean gap moves the
    // whole skeleton rigidly: gaps of 0.02 and 0.04 upwards shift it by 0.03. This has to precede
    // the skin matrices, which are built from P.
    if (!st->anchorJoints.empty()) {
        Vec3 o;
        for (int32_t a : st->anchorJoints) o += drawn(st->modelNodeOf[size_t(a)]) - translationOf(P[size_t(a)]);
        o = o / float(st->anchorJoints.size());
        for (Mat4& m : P) addTranslation(m, o);
    }
    const std::vector<int>& joints = skinJoints(C);
    st->classicPose.skin.resize(joints.size());
    for (size_t i = 0; i < joints.size() && i < st->inverseBinds.size(); ++i)
        if (joints[i] >= 0 && size_t(joints[i]) < P.size())
            st->classicPose.skin[i] = matMul(P[size_t(joints[i])], st->inverseBinds[i]);

    if (switches::set(Switch::TraceProps) && !isCorpse)
        for (int32_t node : st->propNodes) {
            const Vec3 z = normalize(Vec3{P[size_t(node)].m[8], P[size_t(node)].m[9], P[size_t(node)].m[10]});
            logInfo("prop {} {} clip {} t {:.3f} z {:.3f} {:.3f} {:.3f}", name(), C.nodes[size_t(node)].name,
                    clipName(currentClip), currentClipTime, z.x, z.y, z.z);
        }
}

// Appends one instance for each part of a mesh that a node carries. The instances hold pointers
// into the model, the material copies and the pose's skin matrices, so none of these may be
// reallocated while the world's instances are in use.
void Character::submitModel(render::RenderWorld& world, const scene::Model& model, const scene::Pose& p,
                            std::vector<MeshMaterial>& copies, const std::vector<MeshMaterial>& pristine,
                            float crossFade) {
    const bool classicCorpse = shadesClassicCorpse();
    const float opacity = classicCorpse ? corpseValue : fade;
    // A negative opacity means that no fade is running, while 0 is a running fade that has become
    // fully transparent.
    const bool fading = opacity >= 0;
    float shade;
    if (switches::set(Switch::CorpseShade))
        shade = std::clamp(float(switches::number(Switch::CorpseShade, 0.7)), 0.0f, 1.0f);
    else shade = context() ? context()->build().corpseShade : 0.7f;
    // A corpse shaded the 2001 way fades by opacity alone: with a zero weight its saturation and
    // shade stay at 1 and the corpse flag at 0.
    const float lie = classicCorpse ? 0.0f : lieWeight;
    // The opacity becomes the top byte of the texture factor: 0.5 gives 127, so the factor is
    // 0x7FFFFFFF, white at half alpha.
    const uint32_t alpha = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255);

    const size_t n = std::min(model.nodes.size(), p.world.size());
    for (size_t i = 0; i < n; ++i) {
        const int mesh = model.nodes[i].mesh;
        if (mesh < 0 || size_t(mesh) >= model.meshes.size()) continue;
        const scene::Model::Mesh& m = model.meshes[size_t(mesh)];
        for (const scene::GpuMesh& part : m.parts) {
            const size_t k = part.material >= 0 ? size_t(part.material) : 0;
            // A part without a material copy is left to the pipeline to skip (it has none).
            MeshMaterial* material = k < copies.size() ? &copies[k] : nullptr;
            if (material && fading) {
                material->depthWrite = false;
                material->blend = gl::BlendMode::Alpha;
                material->alphaSource = AlphaSource::TextureFactor;
                material->textureFactor = (alpha << 24) | 0xFFFFFFu;
            } else if (material && k < pristine.size()) {
                // The copies persist between calls, so the state that a fade left in them must be
                // undone here once the fade has ended.
                material->depthWrite = pristine[k].depthWrite;
                material->blend = pristine[k].blend;
                material->alphaSource = pristine[k].alphaSource;
                material->textureFactor = pristine[k].textureFactor;
            }
            render::MeshInstance& mi = world.instances.emplace_back();
            mi.part = &part;
            mi.material = material;
            mi.world = p.world[i];
            if (part.skinned && !p.skin.empty()) {
                mi.bones = p.skin.data();
                mi.boneCount = int32_t(p.skin.size());
            }
            mi.pass = fading || m.legacyTransparent ? render::DrawPass::Transparent : render::DrawPass::Opaque;
            mi.saturation = 1 - lie;
            // Goes from 1 to the corpse shade as the lie weight rises: with a shade of 0.7, a
            // weight of 0.5 gives 0.85 and a weight of 1 gives 0.7.
            mi.shade = 1 - (1 - shade) * lie;
            mi.corpse = lie > 0 ? 1 : 0;
            mi.motionBlur = fading ? 0.0f : motionBlurWeight;
            mi.dither = crossFade;
        }
    }
}

std::string formatJointPositions(const std::vector<int32_t>& nodes, const scene::Pose& p,
                                 const std::vector<int32_t>* throughMap) {
    std::string out;
    for (int32_t node : nodes) {
        // An index that the map does not cover becomes −1 instead of being dropped, so the output
        // still has one triplet per requested node and two lists can be compared place by place.
        if (throughMap) node = node >= 0 && size_t(node) < throughMap->size() ? (*throughMap)[size_t(node)] : -1;
        const Vec3 t = matrixPosition(p.world, node);
        out += fmt::format(" {:.4f},{:.4f},{:.4f}", t.x, t.y, t.z);
    }
    return out;
}

void Character::traceCorpse(bool classic) {
    if (!switches::set(Switch::TraceCorpse)) return;
    // Both position lists are made from this one joint list; the 2001 list is translated through
    // classicNodeOf, so equal places in the log mean the same joint.
    std::vector<int32_t> joints = {pelvisBone, neckBone, headBone};
    for (int k = 0; k < 4; ++k)
        for (int32_t node : limbs.chain(k)) joints.push_back(node);
    const std::string a = formatJointPositions(joints, drawPose);
    const ClassicModelState* st = classicModelState.get();
    const std::string b = classic && st ? formatJointPositions(joints, st->classicPose, &st->classicNodeOf) : "";
    const scene::Model& shown = classic && assets->model2001 ? *assets->model2001 : *model_;
    logInfo("corpse {}: drawn with {} ({} triangles) after {:.2f} s; joints{} |{}", name(),
            classic ? "its 2001 model" : "its model", shown.triangleCount(), corpseAge, a, b);
}

} // namespace vorn::gameplay

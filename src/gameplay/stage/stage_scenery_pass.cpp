// The stage's scenery in the frame, and the per-tick motion of its animated meshes and
// smoke columns.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Points the instances appended last at the matrix their object started from.
void markLast(render::RenderWorld& out, size_t count, const Mat4* reference,
              render::InstanceKind kind = render::InstanceKind::Plain) {
    // Takes the count that submitNode returned, so it must run right after that submit. A count of
    // 0 touches nothing. Only the address of the reference is stored, so the matrix must stay in
    // place for as long as the frame's instances are used.
    for (size_t i = out.instances.size() - count; i < out.instances.size(); ++i) {
        out.instances[i].objectMatrix = reference;
        if (kind != render::InstanceKind::Plain) out.instances[i].kind = kind;
    }
}

// Null when the node has no mesh, the mesh has no parts, or an index is out of range. The node
// number itself is not checked, so callers must pass a valid one.
const MeshMaterial* firstPartMaterial(const scene::Model& model, int node) {
    const int mesh = model.nodes[size_t(node)].mesh;
    if (mesh < 0 || size_t(mesh) >= model.meshes.size() || model.meshes[size_t(mesh)].parts.empty()) return nullptr;
    const int index = model.meshes[size_t(mesh)].parts.front().material;
    return index >= 0 && size_t(index) < model.materials.size() ? model.materials[size_t(index)].get() : nullptr;
}

} // namespace

void Stage::drawProps(render::RenderWorld& out) {
    // Frees the materials made for the previous pass, so instances from that pass must no longer
    // be in use here.
    frameMaterials.clear();
    if (!stageModel) return;
    const scene::Model& model = *stageModel;

    // The static scenery at rest. Props are drawn by the prop code, which this build does
    // not have: their nodes keep the scenery role and are drawn here.
    const size_t nodes = std::min({model.nodes.size(), nodeToProp.size(), stagePose.world.size()});
    // The count is the shortest of the three arrays, so every index is valid in all of them.
    for (size_t n = 0; n < nodes; ++n)
        if (model.nodes[n].mesh >= 0 && nodeToProp[n] == kSceneryNode)
            submitNode(out, model, int(n), stagePose.world[n], nullptr, false);

    out.sparkFloors.insert(out.sparkFloors.end(), sparkFloors.begin(), sparkFloors.end());
    out.dropEdges.insert(out.dropEdges.end(), dropEdges.begin(), dropEdges.end());

    if (motionModel && motionPose) {
        for (const ExternMesh& m : externMeshes) {
            // The loop counts frames at 30 a second while the motion wants seconds: frame 45 is
            // sampled at 1.5.
            const Mat4 at = propMotionMatrix(m.motion, *motionModel, *motionPose, m.still ? 0 : m.loopFrame / 30);
            markLast(out, submitNode(out, model, m.node, at, nullptr, false), &m.restMatrix);
        }
        for (const MeshAnim& a : meshAnims) {
            if (a.finished) continue;
            // An animation not yet started (-1) is drawn at frame 0, and one that ran past its end
            // holds the last frame. The inner max keeps the upper bound from falling below the
            // lower, which std::clamp does not allow.
            const float frame = std::clamp(a.frame, 0.0f, std::max(a.frames, 0.0f));
            const Mat4 at = propMotionMatrix(a.motion, *motionModel, *motionPose, frame / 30);
            const MeshMaterial* source = firstPartMaterial(model, a.node);
            // Requiring fadeFrom below frames keeps the division below from dividing by zero. With
            // fadeFrom 30 and frames 60, frame 45 gives opacity 0.5, which becomes alpha 127 in
            // the top byte of the factor.
            if (a.fadeFrom >= 0 && frame > a.fadeFrom && a.fadeFrom < a.frames && source) {
                const float opacity = std::clamp(1 - (frame - a.fadeFrom) / (a.frames - a.fadeFrom), 0.0f, 1.0f);
                // Fades a copy, since other nodes may share the source material. The deque keeps
                // earlier elements at their addresses as it grows, so materials already submitted
                // stay valid.
                MeshMaterial& faded = frameMaterials.emplace_back(*source);
                faded.textureFactor = (uint32_t(opacity * 255.0f) << 24) | 0x00FFFFFFu;
                faded.depthWrite = false;
                faded.blend = gl::BlendMode::Alpha;
                faded.alphaSource = AlphaSource::TextureTimesFactor;
                faded.copiedFrom = source;
                markLast(out, submitNode(out, model, a.node, at, &faded, true), &a.restMatrix);
            } else {
                markLast(out, submitNode(out, model, a.node, at, nullptr, false), &a.restMatrix);
            }
        }
    }

    for (const SeeThroughMesh& t : seeThroughMeshes)
        submitNode(out, model, t.node, stagePose.world[size_t(t.node)], t.on ? &t.seeThroughMaterial : &t.material,
                   t.on);
    for (int node : lightRayNodes) submitNode(out, model, node, stagePose.world[size_t(node)], &lightRayMaterial, true);
    // Puddle nodes index the ".x" scene's model and pose, not the stage model's.
    if (xScene)
        for (int node : puddleNodes)
            markLast(out, submitNode(out, *xScene, node, xScenePose.world[size_t(node)], &puddleMaterial, true),
                     nullptr, render::InstanceKind::Puddle);
}

void Stage::advanceMeshLoops() {
    for (ExternMesh& m : externMeshes) {
        m.loopFrame += world.step * 30;
        // Restarts at exactly 0 and drops the overshoot, so the loop always begins on its first
        // frame.
        if (m.loopFrame >= m.frames) m.loopFrame = 0;
    }
}

void Stage::updateMeshAnims() {
    for (MeshAnim& a : meshAnims) {
        // Skips animations that have not started, were removed, or already stand at their end; the
        // last kind is still drawn.
        if (a.frame < 0 || a.finished || a.frame >= a.frames) continue;
        a.frame += world.step * 30;
        if (a.frame >= a.frames && a.removeAtEnd) a.finished = true;
        const Json& cues = *a.cues;
        if (!cues.is_array()) continue;
        for (size_t i = 0; i < cues.size() && i < a.cueFired.size(); ++i) {
            // A cue is due once the frame is strictly past it, so a long step that crosses several
            // cues fires them all in the same tick.
            if (a.cueFired[i] || !(jsonNumberOr(cues[i], "frame", 0) < a.frame)) continue;
            a.cueFired[i] = true;
            // Kind 10 is hmetal1.wav in the hit sound table. Elements 12 to 14 are the rest
            // matrix's translation, so the sound comes from where the mesh rests, not from where
            // it has moved to.
            if (jsonStringOr(cues[i], "sfx", "") == "Metal")
                playHitSound(10, {a.restMatrix[12], a.restMatrix[13], a.restMatrix[14]});
        }
    }
}

void Stage::updateSmokeTracks() {
    for (size_t i = 0; i < smokeTracks.size() && i < smokeTimes.size() && i < smokePositions.size(); ++i) {
        // Placed before the clock advances, so time 0 is shown after each restart. The three lists
        // run in parallel, one element per column.
        smokeTracks[i]->place(smokeTimes[i], smokePositions[i]);
        smokeTimes[i] += world.step;
        if (smokeTimes[i] > 0.8f) smokeTimes[i] = 0;
    }
}

} // namespace vorn::gameplay

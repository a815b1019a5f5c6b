/*
 * Gives surfaces their reflections from two sources: a moving probe captured ahead of the camera,
 * and a fixed grid of probes baked for the stage. The Probes pass plans a new grid when the stage
 * key changes and refreshes the moving probe while the grid is not yet baked. The ProbeGrid pass
 * then bakes the planned grid, usually one probe per frame, and fades it in. Both passes end by
 * copying the state into the shading frame, where the scene's draws find it. Faces of either kind
 * are rendered by the pipeline's own scene pass.
 */
#include "remastered/pipeline/probe_unit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/core/file_write.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "diagnostics/gpu/vram_census.h"
#include "remastered/lighting/view_planes.h"
#include "remastered/pipeline/frame_rules.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kProbePasses[] = {FramePass::Probes, FramePass::ProbeGrid};
// The readback code depends on this size too: level 3 of a 128-texel face is 16 by 16.
constexpr int kFace = 128;

// Only differences between two readings mean anything. The clock is monotonic, so a change of the
// system time cannot distort a bake's duration.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Vec3 clearColourOf(const render::RenderWorld& world) {
    return linearFromGamma({world.clearColor[0], world.clearColor[1], world.clearColor[2]});
}

// A switch set to an empty text counts as not set.
const char* dumpFolder() {
    const char* folder = switches::text(Switch::ProbeDump);
    return folder && *folder ? folder : nullptr;
}

// Expects tightly packed rows of three bytes per pixel, top row first. An error from creating the
// folder is not looked at, since the write that follows then fails and logs its reason.
void writeDump(const std::string& name, int width, int height, const std::vector<uint8_t>& rgb) {
    const char* folder = dumpFolder();
    if (!folder) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // A picture that cannot be written is only a missing diagnostic, but one that is asked for.
    std::string why;
    if (writePngFile(path, width, height, 3, rgb.data(), width * 3, false, platform::Links::Follow, why) !=
        FileWrite::Written)
        logWarn("probe: {} not written ({})", path.string(), why);
}

// The scene drawn into a probe's face by the pipeline's ordinary scene pass.
class PipelineProbeDraw final : public ProbeSceneDraw {
public:
    PipelineProbeDraw(ModernPipeline& p, const render::RenderWorld& world) : p_(p), world_(world) {}
    void drawFace(const render::Camera& camera) override {
        // The culling planes must be those of this face before renderScene runs; with the planes
        // of another face, objects visible here could be dropped.
        p_.culling().probePlanes = frustumPlanes(multiply(camera.view, camera.projection));
        p_.renderScene(world_, camera, p_.placedInstances().instances, SceneMode::Probe, kFace, kFace);
    }

private:
    ModernPipeline& p_;
    const render::RenderWorld& world_;
};

} // namespace

std::span<const FramePass> ProbeUnit::passes() const { return kProbePasses; }

// Handles of 0 mean that an object was not made. The first missing group sets the reason and
// refuses the unit, so the later code uses the handles without checking them.
bool ProbeUnit::init(ModernPipeline& p, std::string& why) {
    const SharedGlObjects& s = p.shared();
    if (!s.probeCubes[0] || !s.probeCubes[1] || !s.probeFramebuffer || !s.captureColour || !s.captureDepth ||
        !s.captureFramebuffer) {
        why = "the probe targets were not made";
        return false;
    }
    if (p.programs().probeOct.id == 0) {
        why = "the octahedral conversion program was not built";
        return false;
    }
    return true;
}

bool ProbeUnit::run(FramePass pass, ModernPipeline& p, const FramePassContext& c) {
    const render::RenderWorld& world = c.world;
    if (pass == FramePass::Probes) {
        const std::string key = stageKeyOf(p.shadingFrame().stageId, world);
        // The comparison keeps planning to once per stage key rather than once per frame.
        if (key != grid_.stageKey()) {
            plan(p, world, key);
            // The moving probe's captures below draw with the new grid's maps bound, as every
            // later frame's draws do: a driver that keys its shader variants on the bound
            // textures compiles them once, in the stage's first frame.
            publishGridMaps(p.shadingFrame());
        }
        // A finished grid stops further captures; the moving probe keeps what it last had.
        if (!grid_.baked()) updateMoving(p, world, c.step);
    } else if (grid_.planned()) {
        if (grid_.baked()) {
            // The fade grows by the share of kProbeFadeSeconds that this step covers and stops at
            // 1.
            grid_.setFade(std::min(1.0f, grid_.fade() + c.step / kProbeFadeSeconds));
        } else if (p.frameCounter() > grid_.plannedFrame() || world.menuWorld) {
            // Baking waits for a frame after the one that planned the grid: planned at counter
            // 100, it starts at 101. Menu worlds do not wait. The whole grid is baked at once for
            // a menu, a review tour or the switch, otherwise one probe per call.
            static const bool now = switches::set(Switch::ProbeGridNow);
            const bool all = now || p.reviewTour().active || world.menuWorld;
            bake(p, world, all ? grid_.count() : 1);
            if (grid_.baked() && !world.menuWorld)
                grid_.setFade(std::min(1.0f, grid_.fade() + c.step / kProbeFadeSeconds));
        }
    }
    publish(p);
    return true;
}

// Even with the grid switched off, an empty plan is handed over together with the key, so that the
// stage counts as dealt with. The warning has to be logged before the plan is moved away.
void ProbeUnit::plan(ModernPipeline& p, const render::RenderWorld& world, const std::string& key) {
    static const bool off = switches::set(Switch::ProbeGridOff);
    const render::StageData& stage = world.stageData;
    // The checkpoints entered so far: the route taken (the stage fills it), or the frame's list.
    const bool entered = !stage.route.empty() || !stage.entered.empty();
    ProbePlan plan = off ? ProbePlan{} : planProbeGrid(stage.views, entered);
    const std::string& id = p.shadingFrame().stageId;
    if (!plan.warning.empty()) logWarn("probe: stage {}: {}", id, plan.warning);
    grid_.plan(key, std::move(plan), p.frameCounter());
    // The longest time is kept per stage, so it starts again with each plan.
    longestBakeMs_ = 0;
    if (!grid_.planned()) return;
    const ProbePlan& l = grid_.layout();
    logInfo("modern: stage {}: {} reflection probes every {:.0f} m over {} checkpoint views ({}x{} nodes, {:.0f} MB)",
            id, grid_.count(), double(l.spacing), l.views, l.nodesX, l.nodesZ, grid_.arrayBytes() / 1048576.0);
    diagnostics::labelGlTexture(grid_.probeArray(), "probe grid " + id);
    diagnostics::labelGlTexture(grid_.nodeTexture(), "probe grid nodes " + id);
}

// Continues the bake by up to the given number of probes. The start time and the clock passed
// along come from the same steadyMs, since they are only comparable on one clock.
void ProbeUnit::bake(ModernPipeline& p, const render::RenderWorld& world, int probes) {
    const SharedGlObjects& s = p.shared();
    PipelineProbeDraw draw(p, world);
    const double start = steadyMs();
    ProbeBakeParams params{draw, p.programs().probeOct};
    params.colourCube = s.captureColour;
    params.depthCube = s.captureDepth;
    params.framebuffer = s.captureFramebuffer;
    params.emptyVao = s.emptyVertexArray;
    params.clearColour = clearColourOf(world);
    params.probes = probes;
    params.lookLights = p.frameLook().lights;
    params.nowMs = start;
    params.clockMs = steadyMs;
    const bool done = grid_.bake(params);
    // Calls of 4, 9 and 6 ms leave 9 here for the closing log line.
    longestBakeMs_ = std::max(longestBakeMs_, steadyMs() - start);
    if (!done) return;
    // A menu shows its grid immediately; a stage starts from 0 and lets run fade it in.
    grid_.setFade(world.menuWorld ? 1.0f : 0.0f);
    logInfo("modern: stage {}: {} reflection probes baked in {:.0f} ms over {} frames (longest {:.1f} ms)",
            p.shadingFrame().stageId, grid_.count(), grid_.bakeMilliseconds(), grid_.bakeFrames(), longestBakeMs_);
    report(p);
}

void ProbeUnit::report(ModernPipeline& p) const {
    const std::string& id = p.shadingFrame().stageId;
    if (switches::set(Switch::LightLog) || dumpFolder()) {
        const std::vector<float> means = grid_.meanLuminance();
        double sum = 0;
        // Starting both limits from the first mean keeps an arbitrary start value out of the
        // range; an empty list reports zeros.
        float lo = means.empty() ? 0 : means[0], hi = lo;
        for (float m : means) sum += m, lo = std::min(lo, m), hi = std::max(hi, m);
        logDebug("probe grid: stage {}: {} probes, mean radiance {:.4f} (from {:.4f} to {:.4f})", id, means.size(),
                 means.empty() ? 0.0 : sum / double(means.size()), double(lo), double(hi));
    }
    // The log line appears for either switch, but the picture needs the dump folder.
    if (!dumpFolder()) return;
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = grid_.sheet(width, height);
    writeDump("probes_" + id + ".png", width, height, rgb);
}

// Bakes one probe at a time while the budget lasts. Time is checked only between probes, so the
// last one may overrun it, and a budget of 0 bakes nothing. Returns true once no bake is due for
// the key, and false to be called again.
bool ProbeUnit::bakeAhead(ModernPipeline& p, const render::RenderWorld& world, const std::string& key,
                          const std::function<double()>& elapsedMs, double budgetMs, float& progress) {
    while (bakeDue(key) && elapsedMs() < budgetMs) bake(p, world, 1);
    // Baking fills the last fifth of the progress: 10 of 40 probes give 0.85. The floor of 1
    // avoids dividing by zero for an empty grid.
    progress = 0.8f + 0.2f * float(grid_.nextProbe()) / float(std::max(1, grid_.count()));
    if (bakeDue(key)) return false;
    // A grid finished ahead of time is shown in full, without a fade.
    if (grid_.baked() && grid_.stageKey() == key) grid_.setFade(1);
    publish(p);
    return true;
}

// Advances the moving probe by the faces that step asks for, which may be none. A cube can thus be
// filled over several frames, and the mipmaps and the diagnostics wait until finish accepts it as
// complete.
void ProbeUnit::updateMoving(ModernPipeline& p, const render::RenderWorld& world, float dt) {
    if (world.instances.empty()) return;
    const std::string& id = p.shadingFrame().stageId;
    const uint64_t hash = movingProbeSceneHash(id, world);
    const Mat4& v = world.camera.view;
    const Vec3 forward{v.m[2], v.m[6], v.m[10]};
    // The probe aims 8 units ahead of the eye and 1.2 higher: an eye at (0, 1.7, 0) looking along
    // +z gives (0, 2.9, 8).
    const Vec3 point = world.camera.eye + forward * 8.0f + Vec3{0, 1.2f, 0};
    static const bool freeze = switches::set(Switch::ProbeFreeze);
    const bool log = switches::set(Switch::LightLog);
    const MovingProbe::Capture c = moving_.step(hash, point, dt, freeze);
    if (c.started && log)
        logDebug("probe: frame {} capture starts ({}), {} instances, moved {:.1f}", p.frameCounter(),
                 c.sceneChanged ? "scene" : "moved", world.instances.size(), double(c.moved));
    if (c.count == 0) return;

    const SharedGlObjects& s = p.shared();
    const GLuint cube = s.probeCubes[c.target];
    const Vec3 clear = clearColourOf(world);
    PipelineProbeDraw draw(p, world);
    for (int face = c.first; face < c.first + c.count; ++face) {
        // Bound anew for each face, because the end of the loop body returns to the default
        // framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, s.probeFramebuffer);
        // OpenGL numbers the six face targets consecutively from positive X, so adding the face
        // index selects the target.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                               cube, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.probeDepth);
        glViewport(0, 0, kFace, kFace);
        // With depth writes off, glClear would leave the depth of the face before in place.
        glDepthMask(GL_TRUE);
        glClearColor(clear.x, clear.y, clear.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Uses the position held by the capture, not this frame's point, so faces drawn in
        // different frames share one centre.
        draw.drawFace(cubeFaceView(face, moving_.capturePosition()));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!moving_.finish(c)) return;
    // Rough reflections read the smaller levels, so these are built only after all six faces are
    // new.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    if (log)
        logDebug("probe: frame {} capture done, cube {} in use{}", p.frameCounter(), moving_.inUse(),
                 moving_.fade() < 1 ? ", fading in" : "");
    if (log || dumpFolder()) {
        // Averages the luminance of level 3, 256 texels for each of six faces. Reading textures
        // back makes the CPU wait for the GPU, which is why it happens only for the log or the
        // dump.
        std::vector<float> texels(16 * 16 * 4);
        double sum = 0, brightest = 0;
        for (int f = 0; f < 6; ++f) {
            glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 3, GL_RGBA, GL_FLOAT, texels.data());
            for (size_t i = 0; i < 256; ++i) {
                const double l = 0.2126 * texels[i * 4] + 0.7152 * texels[i * 4 + 1] + 0.0722 * texels[i * 4 + 2];
                sum += l;
                brightest = std::max(brightest, l);
            }
        }
        // This start value is what gets logged when no positioned environment lamp exists.
        double nearest = 1e9;
        for (const FrameLight& l : p.frameLights().lights)
            if (l.environment && l.light.type != render::LightType::Directional)
                nearest = std::min(nearest, double(length(l.light.position - moving_.inUsePosition())));
        const Vec3& at = moving_.inUsePosition();
        logDebug("probe: frame {} cube at ({:.1f},{:.1f},{:.1f}), nearest lamp {:.1f} m: mean radiance {:.4f}, "
                 "brightest {:.3f}",
                 p.frameCounter(), double(at.x), double(at.y), double(at.z), nearest, sum / (6 * 256), brightest);
    }
    if (dumpFolder()) {
        std::vector<float> face(size_t(kFace) * kFace * 4);
        std::vector<uint8_t> rgb(size_t(6 * kFace) * kFace * 3);
        for (int f = 0; f < 6; ++f) {
            glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA, GL_FLOAT, face.data());
            // Lays the faces side by side in a 768 by 128 strip and flips the rows, since OpenGL
            // returns the bottom row first. Texel x 5, y 0 of face 2 lands in column 261, row 127.
            for (int y = 0; y < kFace; ++y)
                for (int x = 0; x < kFace; ++x)
                    for (int k = 0; k < 3; ++k)
                        rgb[(size_t(kFace - 1 - y) * size_t(6 * kFace) + size_t(f * kFace + x)) * 3 + size_t(k)] =
                            dumpByte(face[(size_t(y) * kFace + size_t(x)) * 4 + size_t(k)]);
        }
        writeDump("probe_" + std::to_string(p.frameCounter()) + ".png", 6 * kFace, kFace, rgb);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// Kept apart from publish so that run can set the new maps before the captures of the same frame.
void ProbeUnit::publishGridMaps(ShadingFrame& f) const {
    f.gridArray = grid_.probeArray();
    f.gridNodes = grid_.nodeTexture();
}

// Runs at the end of both passes, so the shading frame follows each change of the probes. A
// negative probe index means that no moving capture is usable yet, and the grid's mix stays 0
// until it is fully baked.
void ProbeUnit::publish(ModernPipeline& p) const {
    ShadingFrame& f = p.shadingFrame();
    f.currentProbe = moving_.inUse();
    f.probeProgress = moving_.fade();
    f.movingProbeCapture = moving_.inUse() >= 0;
    f.gridOn = grid_.baked();
    f.gridMix = grid_.baked() ? grid_.fade() : 0.0f;
    publishGridMaps(f);
    const ProbePlan& l = grid_.layout();
    f.gridOrigin[0] = l.origin.x, f.gridOrigin[1] = l.origin.y, f.gridOrigin[2] = l.origin.z;
    // The fourth component carries the node spacing next to the origin.
    f.gridOrigin[3] = l.spacing;
    f.gridCount[0] = l.nodesX, f.gridCount[1] = l.nodesZ;
    // The moving probe takes the light level of the current look, while the grid reports the level
    // it was baked with.
    f.probeGain = p.frameLook().lights;
    f.gridGain = grid_.bakedLights();
}

std::unique_ptr<FramePassUnit> makeProbeUnit() { return std::make_unique<ProbeUnit>(); }

} // namespace vorn::remastered

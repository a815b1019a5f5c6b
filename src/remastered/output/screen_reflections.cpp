/*
 * Adds screen-space reflections to the scene colour in two draws. The trace samples the scene
 * colour and its fresh mip chain into a half-size target, and the composite blends that result
 * back into the scene colour. The order matters: the mips must be made before the trace reads
 * them, and the trace must finish before the composite changes the colour it sampled.
 */
#include "remastered/output/screen_reflections.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gl/program.h"
#include "remastered/output/screen_pass.h"

namespace vorn::remastered {

TargetSize reflectionTraceSize(int w, int h) { return {std::max(1, w / 2), std::max(1, h / 2)}; }

// For 1920 x 1080 the longer side halves ten times, 1920, 960, 480 and so on through 15, 7, 3 to
// 1, which makes 11 levels.
int sceneMipCount(int w, int h) {
    int levels = 1;
    for (int side = std::max(std::max(w, h), 1); side > 1; side >>= 1) ++levels;
    return levels;
}

bool ScreenReflections::run(const ReflectionRun& run) {
    if (!run.trace || !run.composite || !run.trace->id || !run.composite->id || !run.drawTriangle ||
        !run.bindSceneColour || !run.sceneColour || !run.depth || !run.normals || !run.tint || !run.environment)
        return false;
    // 1-2. The mip count, the sampler and the target.
    mipCount_ = sceneMipCount(run.renderWidth, run.renderHeight);
    // Made once and kept until release. A sampler object overrides the texture's own filtering, so
    // the scene colour's parameters stay as its owner set them.
    if (!mipSampler_) {
        glGenSamplers(1, &mipSampler_);
        glSamplerParameteri(mipSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(mipSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(mipSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(mipSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const TargetSize size = reflectionTraceSize(run.renderWidth, run.renderHeight);
    if (!target_.ensure(size.width, size.height, GL_RGBA16F, false)) return false;

    // 3. The scene colour's mip chain, for the rough reflections.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, run.sceneColour);
    glGenerateMipmap(GL_TEXTURE_2D);

    // 4. The trace.
    drawInto(target_);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    gl::Program& trace = *run.trace;
    bindInputs(trace,
               {{"uDepth", run.depth}, {"uNormal", run.normals}, {"uTint", run.tint}, {"uScene", run.sceneColour}});
    // Unit 3 follows from uScene being fourth in the list above; reordering the inputs means
    // changing this index too.
    glBindSampler(3, mipSampler_);
    trace.setMat4("uProj", run.projection);
    const Mat4 inverseProjection = inverse(run.projection);
    trace.setMat4("uInvProj", inverseProjection);
    trace.setFloat("uMaxDist", kReflectionReach);
    // The coarsest level's index: 11 levels give 10.
    trace.setFloat("uSceneLods", float(mipCount_ - 1));
    trace.setInt("uDebug", run.debugView);
    run.drawTriangle();
    // The composite puts the depth on unit 3, where this sampler would otherwise override its
    // filtering.
    glBindSampler(3, 0);

    // 5. The composite, added into the scene colour.
    run.bindSceneColour();
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The output is added unscaled by alpha, so any weighting has to happen in the composite
    // program.
    glBlendFunc(GL_ONE, GL_ONE);
    gl::Program& composite = *run.composite;
    bindInputs(composite,
               {{"uSsr", target_.colour}, {"uEnv", run.environment}, {"uTint", run.tint}, {"uDepth", run.depth}});
    composite.setMat4("uInvProj", inverseProjection);
    composite.setInt("uDebug", run.debugView);
    run.drawTriangle();

    // 6. The state the frame expects.
    glDisable(GL_BLEND);
    // bindInputs left unit 3 active.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return true;
}

// Also run by the destructor, so the GL context must still be current then. Zeroing the name lets
// a later run create the sampler anew.
void ScreenReflections::release() {
    target_.release();
    if (mipSampler_) glDeleteSamplers(1, &mipSampler_);
    mipSampler_ = 0;
}

} // namespace vorn::remastered

// The stage's 3D title in the modern frame: its letters drawn into a layer of their own with
// a camera that turns orthographic as they land, blurred while they still fly in, and laid
// over the finished frame with an outline, a glow, a shadow and a sweeping highlight.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {

namespace {

// Smooth step: 0, 0.5 and 1 map to themselves, with a flat slope at both ends. The input must
// already lie in 0 to 1, as 2 would give -4.
float smoothUnit(float a) { return a * a * (3 - 2 * a); }

} // namespace

// Blends the perspective matrix into an orthographic one. Dividing the x and y scales by the
// distance gives a point at that distance the same screen position in both, so the letters keep
// their size while the perspective flattens.
Mat4 titleProjection(const Mat4& perspective, float distance, float progress, float landedAt) {
    const float d = std::max(0.5f, distance);
    Mat4 ortho;
    for (float& v : ortho.m) v = 0;
    ortho.m[0] = perspective.m[0] / d;
    ortho.m[5] = perspective.m[5] / d;
    // Together with the next term this maps depth 1.5 to -1 and depth 140 to 1.
    ortho.m[10] = 0.014440433f; // depth 1.5 to 140 m
    ortho.m[14] = -1.0216607f;
    ortho.m[15] = 1;
    // A negative progress means no running animation and counts as 1, the end of it.
    const float t = progress < 0 ? 1 : progress;
    const float l = landedAt > 0 ? landedAt : 0.5f;
    // The turn starts at half the landing time and lasts 0.6 of it. With a landing at 0.5 it runs
    // from 0.25 to 0.55, and progress 0.4 gives 0.15 / 0.3 = 0.5, an even mix.
    const float s = smoothUnit(std::clamp((t - 0.5f * l) / std::max(0.001f, 0.6f * l), 0.0f, 1.0f));
    Mat4 out;
    for (int i = 0; i < 16; ++i) out.m[i] = s * ortho.m[i] + (1 - s) * perspective.m[i];
    return out;
}

// Gives the blur radius in pixels and the opacity for a moment of the title. A negative progress
// returns the default TitleFade, and a negative leavingAt disables the fade out.
TitleFade titleFade(float progress, float landedAt, float leavingAt, int height) {
    TitleFade f;
    if (progress < 0) return f;
    const float l = landedAt > 0 ? landedAt : 0.35f;
    const float a = std::clamp(progress / std::max(0.001f, l), 0.0f, 1.0f);
    float v = 0;
    if (leavingAt >= 0 && progress > leavingAt) {
        const float e = std::clamp((progress - leavingAt) / std::max(0.001f, 1 - leavingAt), 0.0f, 1.0f);
        // Exponential ease from 0 to 1 that starts slowly: halfway through the exit v is about
        // 0.22, which at height 1080 means a blur of about 10 pixels and a fade of 0.78.
        v = (std::exp(2.5f * e) - 1) / (std::exp(2.5f) - 1);
    }
    const float fadeIn = (1 - smoothUnit(a)) * 0.75f;
    f.blur = std::sqrt(v) * 22 * float(height) / 1080;
    // The stronger of the two fades wins rather than their sum. At progress 0 fadeIn is 0.75, so
    // the title begins at a quarter of its opacity.
    f.fade = 1 - std::max(v, fadeIn);
    return f;
}

bool ModernPipeline::drawTitleScene(const render::RenderWorld& world, int width, int height) {
    TitleLayer& layer = titleLayer_;
    // Cleared first, so that after a failed target compositeTitle does not lay an older layer over
    // the frame.
    layer.drawn = false;
    if (!layer.colour.ensure(width, height, GL_RGBA16F, false) || !layer.blur.ensure(width, height, GL_RGBA16F, false))
        return false;
    // The title's own lights.
    gatherLights(world, true);
    uploadFrameLights(frameLightScales());
    glBindFramebuffer(GL_FRAMEBUFFER, layer.colour.fbo);
    glViewport(0, 0, width, height);
    // Depth writes must be on before the clear, since glClear leaves the depth buffer alone while
    // they are masked.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The camera: the world's, turning orthographic at the letters' mean distance as they land.
    render::Camera camera = world.topCamera;
    Vec3 mean{0, 0, 0};
    for (const render::MeshInstance& i : world.topInstances) mean = mean + Vec3{i.world[12], i.world[13], i.world[14]};
    mean = mean * (1.0f / float(world.topInstances.size()));
    camera.projection =
        titleProjection(camera.projection, length(mean - camera.eye), world.titleProgress, world.titleMoveStart);

    // The letters, each detail set's first level in place of its mesh.
    layer.instances.clear();
    for (const render::MeshInstance& i : world.topInstances) {
        const DetailSet* set = settings_.geometry ? geometry_.detailFor(i.part) : nullptr;
        if (!set || set->levels.empty()) {
            layer.instances.push_back(i);
            continue;
        }
        for (const DetailPart& part : set->levels.front().parts) {
            render::MeshInstance p = i;
            p.part = part.mesh;
            // Applied from left to right: the part's transform, then the set's, then the
            // instance's world matrix.
            Mat4 local = part.hasTransform ? part.transform : Mat4{};
            if (set->hasTransform) local = multiply(local, set->transform);
            p.world = multiply(local, i.world);
            layer.instances.push_back(p);
        }
    }
    renderScene(world, camera, layer.instances, SceneMode::Title, width, height);
    gpuTimer_.mark("title scene");

    glBindTexture(GL_TEXTURE_2D, layer.colour.colour);
    // The smaller levels are computed from the drawn image, so they have to be rebuilt after the
    // letters are in it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glGenerateMipmap(GL_TEXTURE_2D);
    layer.texture = layer.colour.colour;
    const float t = world.titleProgress, landedAt = world.titleMoveStart;
    if (t >= 0 && landedAt > 0 && t < landedAt) {
        // Still landing: the letters further off are blurred by how far they still are.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        // Reads the colour layer and writes a second target, as a texture cannot be sampled while
        // it is being drawn to. compositeTitle then picks up whichever one layer.texture names.
        glBindFramebuffer(GL_FRAMEBUFFER, layer.blur.fbo);
        gl::Program& blur = programs_.titleDof;
        blur.use();
        blur.setInt("uLayer", 0);
        blur.setFloat("uMaxR", float(height) * 22 / 1080);
        blur.setVec2("uTexel", 1.0f / float(width), 1.0f / float(height));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, layer.colour.colour);
        drawFullscreenTriangle();
        glBindTexture(GL_TEXTURE_2D, layer.blur.colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glGenerateMipmap(GL_TEXTURE_2D);
        layer.texture = layer.blur.colour;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    layer.drawn = true;
    return true;
}

// Draws into the framebuffer the caller has bound, and does nothing unless drawTitleScene
// succeeded before it. On return blending is off, and depth test and depth writes stay off.
void ModernPipeline::compositeTitle(const render::RenderWorld& world, int width, int height) {
    TitleLayer& layer = titleLayer_;
    if (!layer.drawn) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const TitleFade fade = titleFade(world.titleProgress, world.titleMoveStart, world.titleMoveEnd, height);
    if (world.titleProgress >= 0 && !layer.loggedEased) {
        layer.loggedEased = true;
        logInfo("modern: titles eased (exponential), orthographic when steady, blurred fade in and out (landed at "
                "{:.2f}, leaving at {:.2f})",
                world.titleMoveStart, world.titleMoveEnd);
    }
    gl::Program& p = programs_.title;
    p.use();
    p.setInt("uHdr", 0);
    p.setFloat("uExposure", settings_.exposure);
    p.setInt("uTonemapper", settings_.tonemapper == "neutral" ? 0 : 1);
    p.setFloat("uTime", pipelineTime());
    p.setVec2("uTexel", 1.0f / float(width), 1.0f / float(height));
    // Scales with the height but not below 2: 1080 lines give 3.5, 540 would give 1.75 and get 2.
    p.setFloat("uR", std::max(2.0f, float(height) * 3.5f / 1080));
    p.setFloat("uBlur", fade.blur);
    p.setFloat("uFade", fade.fade);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, layer.texture);
    drawFullscreenTriangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
}

} // namespace vorn::remastered

// The per-view uniforms of the scene programs (camera, ambient, fog, near fade, occlusion,
// weather, shadows, probes) and the upload of the frame lights into "LightBlock".
#include <algorithm>

#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {

void ModernPipeline::uploadFrameLights(const LightScales& scales) {
    const auto block = packLightBlock(lighting_.list.lights, scales, int(shading_.shadowViews.size()));
    glBindBuffer(GL_UNIFORM_BUFFER, shared_.lightBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(sizeof block), block.data());
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, shared_.lightBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

namespace {

void bindCube(int unit, GLuint cube) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
}

void bind2D(int unit, GLuint texture, GLenum target = GL_TEXTURE_2D) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(target, texture);
}

} // namespace

void ModernPipeline::setShadingUniforms(SceneMode mode, const render::Camera& camera, int width, int height,
                                        bool ambientOcclusion, bool shadows, bool reflection) {
    const ShadingFrame& f = shading_;
    const bool bake = mode != SceneMode::Main;
    gl::Program& p = scene_.current();
    p.use();
    p.setFloat("uMipBias", bake ? 0.0f : f.mipBias);
    p.setMat4("uView", camera.view);
    p.setMat4("uProj", camera.projection);
    p.setVec3("uCameraPos", camera.eye);
    if (debugLevel_ == 29 && mode == SceneMode::Main) objectIds_.clear();
    p.setInt("uDebug", debugLevel_);
    p.setFloat("uTime", f.time);
    p.setVec3("uAmbient", f.ambient);
    p.setVec3("uSkyAmbient", f.skyAmbient);
    p.setVec3("uGroundAmbient", f.groundAmbient);
    p.setVec3("uFogColor", f.fogColour);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);
    p.setVec3("uFogSky", {f.nightSky && settings_.fogSky ? 1.0f : 0.0f, f.nightSkyValues[0], f.nightSkyValues[1]});
    const auto nearFade = nearFadeUniform(camera.projection, f.nearFadeEnd, bake || f.heroView);
    p.setVec2("uNearFade", nearFade[0], nearFade[1]);
    p.setInt("uNearLayerOn", mode == SceneMode::Main && nearLayer_.ready ? 1 : 0);
    p.setVec2("uViewportSize", float(width), float(height));
    p.setInt("uSsaoEnable", ambientOcclusion ? 1 : 0);
    p.setFloat("uAoStrength", bake ? 1.0f : f.aoStrength);
    p.setFloat("uAoDirect", bake ? 0.0f : f.aoDirect);
    p.setInt("uAoDirectScreen", switches::set(Switch::AoDirectSsao) ? 1 : 0);
    p.setVec4("uDirtCorner", f.dirt[0], f.dirt[1], 0, 0);

    float weather[3] = {f.weather[0], f.weather[1], f.weather[2]};
    const int override = readWeatherOverride(weather);
    const bool weathering = override == 1 || override == 2 || (override == -1 && settings_.weathering);
    if (!weathering) p.setVec4("uWeather", 0, 0, 0, 0);
    else if (override == 2) p.setVec4("uWeather", weather[0], weather[1], weather[2], f.weather[3]);
    else p.setVec4("uWeather", f.weather[0], f.weather[1], f.weather[2], 0);
    if (services_) services_->setFieldUniforms(p, bake);
    p.setInt("uShadowCount", shadows ? shaderShadowCount(f.shadowViews.size()) : 0);

    // The lamps' halos read the copy of the opaque depth on unit 13 (only while uCorona is
    // set); every scene draw finds that texture there, made at the frame's render size, so
    // the draws before the first halo and after it share one shader variant on a driver that
    // keys them on the bound textures.
    const RenderSize& size = frame_.size;
    glActiveTexture(GL_TEXTURE0);
    GLint kept = 0; // made through unit 0: its texture is kept
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &kept);
    if (fineNetDepth_.ensure(std::max(1, size.width), std::max(1, size.height), GL_R32F))
        bind2D(13, fineNetDepth_.texture);
    bind2D(0, GLuint(kept));

    // Probes.
    const bool menu = mode == SceneMode::Main && f.stageId == "options";
    const bool probeAmbient = !menu && !bake && f.currentProbe >= 0;
    GLuint envCube = environmentMaps_.sky;
    float blend = 0;
    if (menu) {
        envCube = environmentMaps_.banded;
    } else if ((probeAmbient || (reflection && f.probeReflections)) && f.currentProbe >= 0) {
        envCube = shared_.probeCubes[f.currentProbe & 1];
        if (probeAmbient) blend = 1 - f.probeProgress;
    }
    p.setFloat("uProbeAmbient", probeAmbient ? 1.0f : 0.0f);
    p.setVec3("uProbeTint", f.probeTint * f.probeStrength);
    p.setFloat("uProbeLod", 5.0f);
    bindCube(1, envCube);
    bindCube(12,
             blend > 0 && f.currentProbe >= 0 ? shared_.probeCubes[(f.currentProbe + 1) & 1] : environmentMaps_.sky);
    p.setFloat("uEnvPrev", blend);
    const bool grid = !bake && !menu && f.gridOn && f.gridMix > 0;
    p.setFloat("uGridMix", grid ? f.gridMix : 0.0f);
    // The grid's maps stay bound while it is off or still baking (the shader reads them only
    // with uGridMix above 0): a driver that keys its shader variants on the bound textures
    // compiles one variant for the frames with the grid and those without.
    bind2D(15, f.gridArray, GL_TEXTURE_2D_ARRAY);
    bind2D(16, f.gridNodes);
    if (grid) {
        p.setVec4("uGridOrigin", f.gridOrigin[0], f.gridOrigin[1], f.gridOrigin[2], f.gridOrigin[3]);
        glUniform2i(p.uniform("uGridCount"), f.gridCount[0], f.gridCount[1]);
        p.setFloat("uGridGain", f.gridGain > 1e-4f ? f.probeGain / f.gridGain : 1.0f);
    }

    // Occlusion and shadows.
    GLuint ao = shared_.whiteTexture;
    if (ambientOcclusion) {
        const GLuint pick = debugLevel_ == 6 ? f.ssao[0] : (debugLevel_ < 8 ? f.ssao[1] : f.ssao[2]);
        if (pick) ao = pick;
    }
    bind2D(2, ao);
    if (!shadows) {
        bind2D(3, shared_.placeholderShadowMap);
        bind2D(4, shared_.placeholderShadowMap);
        glBindSampler(4, shared_.nearestSampler);
        p.setInt("uOcclusionSlot", -1);
    } else {
        const std::vector<float> block = packShadowBlock(f.shadowViews, f.atlasSize);
        glBindBuffer(GL_UNIFORM_BUFFER, shared_.shadowBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(block.size() * sizeof(float)), block.data());
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, shared_.shadowBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        const bool occlusion =
            f.occlusionView >= 0 && f.occlusionView < kMaxShadowViews && size_t(f.occlusionView) < f.shadowViews.size();
        p.setInt("uOcclusionSlot", occlusion ? f.occlusionView : -1);
        p.setFloat("uOcclusionTop", switches::set(Switch::OcclusionAll) ? 1e30f : f.occlusionTop);
        p.setInt("uSunSlot", f.sunSlot);
        if (occlusion) p.setFloat("uOcclusionDepth", f.shadowViews[size_t(f.occlusionView)].occlusionDepth);
        p.setFloat("uShadowTexel", 1.0f / float(std::max(f.atlasSize, 1)));
        bind2D(3, f.shadowAtlas);
        bind2D(4, f.shadowAtlas);
        glBindSampler(4, shared_.nearestSampler);
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace vorn::remastered

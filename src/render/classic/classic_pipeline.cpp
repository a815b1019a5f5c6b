#include "render/classic/classic_pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "gl/blend.h"
#include "platform/gl_context.h"
#include "render/mesh_part.h"
#include "scene/model.h"
#include "shaders/classic_mesh.h"
#include "shaders/texture_alpha_weighted.h"

namespace vorn::render {
namespace {

constexpr float kEmulatedAlphaRef = 16.0f / 255.0f;

std::array<float, 4> argbToRgba(uint32_t argb) {
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

void setCulling(bool twoSided) {
    if (twoSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
}

// Blending, depth writes and culling of one draw.
void applyRenderStates(const ClassicMaterial& m) {
    gl::setBlend(m.blend, m.depthWrite);
    setCulling(m.twoSided);
}

bool drawable(const DynamicMesh& d) {
    return d.material && d.vertices && d.indices && d.vertexCount > 0 && d.indexCount > 0;
}

} // namespace

float classicAlphaRef(const ClassicMaterial& material, bool emulate16BitTextureAlpha) {
    if (emulate16BitTextureAlpha && material.alphaRef < kEmulatedAlphaRef) return kEmulatedAlphaRef;
    return material.alphaRef;
}

bool classicAlphaWeighted(const ClassicMaterial& m, const gl::Texture* drawn) {
    if (!drawn || drawn->hasMips) return false;
    if (m.alphaSource != AlphaSource::Texture && m.alphaSource != AlphaSource::TextureTimesFactor) return false;
    const bool usesAlpha = m.blend == gl::BlendMode::AlphaTest || m.blend == gl::BlendMode::Alpha ||
                           m.blend == gl::BlendMode::AddAlpha || m.alphaTest;
    return usesAlpha;
}

// The 2001 texture of an upgraded one; null for none or one not made yet.
const gl::Texture* classicVersion(const gl::Texture* t) {
    if (t && t->original) t = t->original;
    return t && t->id ? t : nullptr;
}

const gl::Texture* classicTexture(const ClassicMaterial& material) { return classicVersion(material.texture); }

ClassicPipeline::~ClassicPipeline() = default;

bool ClassicPipeline::init() {
    if (!platform::glContextCurrent()) {
        logError("classic: no OpenGL context is current");
        return false;
    }
    const std::string fragment = std::string(shaders::kTextureAlphaWeighted) + shaders::kClassicMeshFragment;
    if (!program_.build("classic.mesh", shaders::kClassicMeshVertex, fragment)) return false;
    if (!overlay_.init() || !gamma_.init()) return false;

    streamArray_.bind();
    streamVertices_.upload(GL_ARRAY_BUFFER, nullptr, kStreamVertexBytes, GL_STREAM_DRAW);
    streamIndices_.upload(GL_ELEMENT_ARRAY_BUFFER, nullptr, kStreamIndexBytes, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(DynamicVertex);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, stride, offsetof(DynamicVertex, position));
    gl::vertexAttrib(3, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offsetof(DynamicVertex, colour));
    gl::vertexAttrib(2, 2, GL_FLOAT, false, stride, offsetof(DynamicVertex, u));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const unsigned char white[4] = {255, 255, 255, 255};
    white_.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, gl::TextureDesc{});
    glBindTexture(GL_TEXTURE_2D, 0);
    logInfo("ClassicPipeline ready");
    return true;
}

void ClassicPipeline::beginFrame(const RenderWorld& world, int width, int height) {
    gamma_.begin(world, width, height);
}

void ClassicPipeline::drawOverlay(const RenderWorld& world, int width, int height) {
    overlay_.draw(world, width, height);
}

void ClassicPipeline::finishFrame(const RenderWorld& world, int width, int height) {
    gamma_.apply(world, width, height);
}

void ClassicPipeline::render(const RenderWorld& world, int width, int height) {
    beginFrame(world, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(world.clearColor[0], world.clearColor[1], world.clearColor[2], world.clearColor[3]);
    GLbitfield bits = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (world.clearColorBuffer) bits |= GL_COLOR_BUFFER_BIT;
    glClear(bits);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    program_.use();
    setCamera(world.camera);
    program_.setVec3("uGlobalAmbient", world.ambient);
    program_.setVec3("uFogColor", world.fogColor);
    program_.setVec2("uFogRange", world.fogStart, world.fogEnd);
    program_.setInt("uTex0", 0);
    program_.setInt("uTex1", 1);
    gatherLights(world.lights, nullptr);
    setLights(lightList_);

    drawInstances(world, world.instances, DrawPass::Opaque);
    drawDynamicMeshes(world, DrawPass::Opaque);
    drawDynamicMeshes(world, DrawPass::Transparent);
    drawInstances(world, world.instances, DrawPass::Transparent);
    drawDynamicMeshes(world, DrawPass::Effects);
    gl::setBlend(gl::BlendMode::Opaque, true);

    drawOverlay(world, width, height);
    drawTopLayer(world);
    finishFrame(world, width, height);
    glBindVertexArray(0);
}

void ClassicPipeline::setCamera(const Camera& camera) {
    program_.setMat4("uView", camera.view);
    program_.setMat4("uProj", camera.projection);
    program_.setVec3("uCameraPos", camera.eye);
}

void ClassicPipeline::gatherLights(const std::vector<SceneLight>& first, const std::vector<SceneLight>* second) {
    lightList_.clear();
    for (const SceneLight& l : first) lightList_.push_back(&l);
    if (second)
        for (const SceneLight& l : *second) lightList_.push_back(&l);
}

void ClassicPipeline::setLights(const std::vector<const SceneLight*>& lights) {
    GLint type[kMaxLights];
    float diffuse[kMaxLights * 4], specular[kMaxLights * 4], ambient[kMaxLights * 4];
    float position[kMaxLights * 3], direction[kMaxLights * 3], spot[kMaxLights * 3];
    float attenuation[kMaxLights * 4];
    int n = 0;
    for (const SceneLight* l : lights) {
        if (n == kMaxLights) break;
        if (!l || !l->enabled) continue;
        type[n] = int(l->type);
        std::copy(l->diffuse.begin(), l->diffuse.end(), diffuse + 4 * n);
        std::copy(l->specular.begin(), l->specular.end(), specular + 4 * n);
        std::copy(l->ambient.begin(), l->ambient.end(), ambient + 4 * n);
        const Vec3 dir = normalize(l->direction);
        const float p[3] = {l->position.x, l->position.y, l->position.z};
        const float d[3] = {dir.x, dir.y, dir.z};
        const float s[3] = {std::cos(l->theta / 2), std::cos(l->phi / 2), l->falloff};
        const float a[4] = {l->attenuation0, l->attenuation1, l->attenuation2, l->range};
        std::copy(p, p + 3, position + 3 * n);
        std::copy(d, d + 3, direction + 3 * n);
        std::copy(s, s + 3, spot + 3 * n);
        std::copy(a, a + 4, attenuation + 4 * n);
        ++n;
    }
    lightsSet_ = n;
    program_.setInt("uLightCount", n);
    if (n == 0) return;
    glUniform1iv(program_.uniform("uLightType"), n, type);
    glUniform4fv(program_.uniform("uLightDiffuse"), n, diffuse);
    glUniform4fv(program_.uniform("uLightSpecular"), n, specular);
    glUniform4fv(program_.uniform("uLightAmbient"), n, ambient);
    glUniform3fv(program_.uniform("uLightPos"), n, position);
    glUniform3fv(program_.uniform("uLightDir"), n, direction);
    glUniform4fv(program_.uniform("uLightAtt"), n, attenuation);
    glUniform3fv(program_.uniform("uLightSpot"), n, spot);
}

void ClassicPipeline::setMaterial(const RenderWorld& world, const ClassicMaterial& m, bool textureAllowed,
                                  float opacity) {
    program_.setInt("uLighting", m.lighting);
    program_.setInt("uSpecularEnable", m.specularEnable);
    program_.setInt("uSphereMap", m.sphereMap);
    program_.setVec4("uMatDiffuse", m.diffuse);
    program_.setVec4("uMatAmbient", m.ambient);
    program_.setVec4("uMatSpecular", m.specular);
    program_.setVec4("uMatEmissive", m.emissive);
    program_.setFloat("uMatPower", m.power);
    program_.setInt("uColorOp", int(m.colorOp));
    program_.setInt("uAlphaSource", int(m.alphaSource));
    program_.setVec4("uTextureFactor", argbToRgba(m.textureFactor));
    program_.setInt("uAlphaTest", m.blend == gl::BlendMode::AlphaTest || m.alphaTest);
    program_.setFloat("uAlphaRef", classicAlphaRef(m, emulate16BitTextureAlpha));
    program_.setFloat("uAlphaScale", opacity);
    program_.setInt("uFogEnable", world.fogEnabled && m.fog);

    const gl::Texture* texture = textureAllowed ? classicTexture(m) : nullptr;
    program_.setInt("uUseTexture", texture != nullptr);
    program_.setInt("uAlphaWeighted", classicAlphaWeighted(m, texture));
    (texture ? *texture : white_).bind(0);
    const gl::Texture* detail = texture ? classicVersion(m.detailTexture) : nullptr;
    program_.setInt("uUseDetail", detail != nullptr);
    if (detail) detail->bind(1);
}

void ClassicPipeline::drawInstances(const RenderWorld& world, const std::vector<MeshInstance>& list, DrawPass pass) {
    for (const MeshInstance& inst : list) {
        // A part whose vertex array has not been made yet has nothing to draw either.
        if (!inst.material || inst.pass != pass || !hasGeometry(inst)) continue;
        const scene::GpuMesh& part = *inst.part;
        applyRenderStates(*inst.material);
        program_.setMat4("uWorld", inst.world);
        const bool skinned = part.skinned && inst.bones && inst.boneCount > 0;
        program_.setInt("uSkinned", skinned);
        if (skinned) program_.setMat4Array("uBones", inst.bones, std::min<int>(inst.boneCount, kMaxBones));
        program_.setInt("uHasColor", part.hasColor);
        program_.setInt("uHasNormal", part.hasNormal);
        setMaterial(world, *inst.material, part.textured, inst.opacity);
        drawPart(part);
    }
    glEnable(GL_CULL_FACE);
}

void ClassicPipeline::drawDynamicMeshes(const RenderWorld& world, DrawPass pass) {
    const auto& list = world.dynamicMeshes;
    if (std::none_of(list.begin(), list.end(), [&](const DynamicMesh& d) { return d.pass == pass && drawable(d); }))
        return;
    streamArray_.bind();
    program_.setInt("uSkinned", 0);
    program_.setInt("uHasColor", 1);
    program_.setInt("uHasNormal", 0);
    for (const DynamicMesh& d : list) {
        if (d.pass != pass || !drawable(d)) continue;
        applyRenderStates(*d.material);
        const GLsizeiptr vertexBytes = GLsizeiptr(d.vertexCount) * GLsizeiptr(sizeof(DynamicVertex));
        const GLsizeiptr indexBytes = GLsizeiptr(d.indexCount) * GLsizeiptr(sizeof(uint16_t));
        // The stream buffers only grow: to twice what a record needs, without data.
        if (vertexBytes > streamVertices_.size)
            streamVertices_.upload(GL_ARRAY_BUFFER, nullptr, vertexBytes * 2, GL_STREAM_DRAW);
        if (indexBytes > streamIndices_.size)
            streamIndices_.upload(GL_ELEMENT_ARRAY_BUFFER, nullptr, indexBytes * 2, GL_STREAM_DRAW);
        streamVertices_.update(d.vertices, vertexBytes, 0);
        streamIndices_.update(d.indices, indexBytes, 0);
        program_.setMat4("uWorld", d.world);
        setMaterial(world, *d.material, true, d.opacity);
        glDrawElements(GL_TRIANGLES, GLsizei(d.indexCount), GL_UNSIGNED_SHORT, nullptr);
    }
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

void ClassicPipeline::drawTopLayer(const RenderWorld& world) {
    if (world.topInstances.empty()) return;
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    program_.use();
    setCamera(world.topCamera);
    // Without lights of its own the top layer keeps the main scene's.
    if (!world.topLights.empty()) {
        gatherLights(world.lights, &world.topLights);
        setLights(lightList_);
    }
    drawInstances(world, world.topInstances, DrawPass::Opaque);
    drawInstances(world, world.topInstances, DrawPass::Transparent);
    gl::setBlend(gl::BlendMode::Opaque, true);
}

std::unique_ptr<IRenderPipeline> makeClassicPipeline(const Settings& settings) {
    auto p = std::make_unique<ClassicPipeline>();
    p->emulate16BitTextureAlpha = settings.emulate16BitTextureAlpha;
    return p;
}

} // namespace vorn::render

/*
 * Draws a RenderWorld with OpenGL: the scene's meshes pass by pass, then the overlay, then a top
 * layer under its own camera. Each mesh draw picks a shader variant by kind and form, built on
 * first use, with the full form of each kind built in init as the fallback. Camera, fog and lights
 * wait in frame_ under a stamp, and a variant receives them when its own stamp differs. Dynamic
 * meshes are copied together into two streaming buffers, at most once a frame, and their passes
 * draw from there. init must succeed, with an OpenGL context current, before render is called.
 */
#include "render/classic/classic_pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "gl/blend.h"
#include "platform/gl_context.h"
#include "render/mesh_part.h"
#include "scene/model.h"
#include "shaders/classic_mesh.h"
#include "shaders/surface_normal.h"
#include "shaders/texture_alpha_weighted.h"

namespace vorn::render {
namespace {

constexpr float kEmulatedAlphaRef = 16.0f / 255.0f;

// The input holds alpha in its top byte, the result holds it last: 0x80FF0000 becomes {1, 0, 0,
// 0.502}.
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

// Both the choice of program form and the uFogEnable uniform come from this test, so a draw with
// fog on does not ask for a form built without it.
bool fogged(const RenderWorld& world, const ClassicMaterial& m) { return world.fogEnabled && m.fog; }

// The test can be asked for by the blend mode or by the flag alone, so a material may blend and be
// alpha tested at once.
bool alphaTested(const ClassicMaterial& m) { return m.blend == gl::BlendMode::AlphaTest || m.alphaTest; }

// The early exit in drawDynamicMeshes and the placing of meshes share this test; if they differed,
// a pass could set up for meshes that were given no place.
bool drawable(const DynamicMesh& d) {
    return d.material && d.vertices && d.indices && d.vertexCount > 0 && d.indexCount > 0;
}

// Works for any positive align: 6 rounded up to 4 gives 8, and 8 stays 8.
GLintptr roundUp(GLintptr at, GLsizeiptr align) { return (at + align - 1) / align * align; }

void setVec4(GLint location, const std::array<float, 4>& v) { glUniform4f(location, v[0], v[1], v[2], v[3]); }
void setVec3(GLint location, const Vec3& v) { glUniform3f(location, v.x, v.y, v.z); }
void setMat4(GLint location, const Mat4& m) { glUniformMatrix4fv(location, 1, GL_FALSE, m.data()); }

} // namespace

float classicAlphaRef(const ClassicMaterial& material, bool emulate16BitTextureAlpha) {
    if (emulate16BitTextureAlpha && material.alphaRef < kEmulatedAlphaRef) return kEmulatedAlphaRef;
    return material.alphaRef;
}

// Weighting is chosen only where the texture's alpha reaches the result: it must be part of the
// alpha source, and the draw must test or blend by it. A texture with mips is left to the plain
// kind, and so is an opaque draw without an alpha test.
bool classicAlphaWeighted(const ClassicMaterial& m, const gl::Texture* drawn) {
    if (!drawn || drawn->hasMips) return false;
    if (m.alphaSource != AlphaSource::Texture && m.alphaSource != AlphaSource::TextureTimesFactor) return false;
    return alphaTested(m) || m.blend == gl::BlendMode::Alpha || m.blend == gl::BlendMode::AddAlpha;
}

// The 2001 texture of an upgraded one; null for none or one not made yet.
const gl::Texture* classicVersion(const gl::Texture* t) {
    // The id is checked after the switch to the original, so an upgraded texture whose original
    // has not been made yet gives null, not the upgraded picture.
    if (t && t->original) t = t->original;
    return t && t->id ? t : nullptr;
}

const gl::Texture* classicTexture(const ClassicMaterial& material) { return classicVersion(material.texture); }

ClassicPipeline::~ClassicPipeline() = default;

bool ClassicPipeline::init() {
    // OpenGL calls need a current context, so this comes before the first shader is built.
    if (!platform::glContextCurrent()) {
        logError("classic: no OpenGL context is current");
        return false;
    }
    // All kinds get their full form up front, because useVariantFor falls back to it when a
    // lighter form fails. A failure here therefore fails init, while a later failure costs only
    // the lighter program.
    for (int kind = 0; kind < kKinds; ++kind)
        if (!buildVariant(kind, kFullForm)) return false;
    if (!overlay_.init() || !gamma_.init()) return false;

    // The vertex array stays bound through both uploads and the attribute calls: it records the
    // index buffer binding and the buffer each attribute reads from. drawDynamicMeshes then needs
    // to bind only this array.
    streamArray_.bind();
    streamVertices_.upload(GL_ARRAY_BUFFER, nullptr, kStreamVertexBytes, GL_STREAM_DRAW);
    streamIndices_.upload(GL_ELEMENT_ARRAY_BUFFER, nullptr, kStreamIndexBytes, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(DynamicVertex);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, stride, offsetof(DynamicVertex, position));
    // GL_BGRA with normalised bytes reads a 32-bit ARGB colour as it lies in little-endian memory,
    // so the colours need no conversion on the CPU.
    gl::vertexAttrib(3, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offsetof(DynamicVertex, colour));
    gl::vertexAttrib(2, 2, GL_FLOAT, false, stride, offsetof(DynamicVertex, u));
    // The array is unbound before the buffer, so later buffer bindings cannot change what it
    // recorded.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    logInfo("ClassicPipeline ready");
    return true;
}

// Variants lie in one flat array, kForms entries per kind. The form's bits decide both name and
// defines: kind 1 with only kSpecular set is "classic.mesh.modulate.nofog" with TEXTURED, MODULATE
// and SPECULAR. Combining is the one bit that works the other way round, since its absence adds a
// define.
bool ClassicPipeline::buildVariant(int kind, int form) {
    static const char* const kKindNames[kKinds] = {"classic.mesh.untextured", "classic.mesh",
                                                   "classic.mesh.alphaweighted", "classic.mesh.detail",
                                                   "classic.mesh.alphaweighted.detail"};
    static const std::vector<std::string> kKindDefines[kKinds] = {{},
                                                                  {"TEXTURED"},
                                                                  {"TEXTURED", "ALPHA_WEIGHTED"},
                                                                  {"TEXTURED", "DETAIL"},
                                                                  {"TEXTURED", "ALPHA_WEIGHTED", "DETAIL"}};
    Variant& v = variants_[kind * kForms + form];
    // Set before the build, so a form that fails is not compiled again, and warned about again, at
    // every draw.
    v.tried = true;
    std::string name = kKindNames[kind];
    std::vector<std::string> defines = kKindDefines[kind];
    // The full form keeps the kind's own name.
    if (!(form & kCombine)) {
        name += ".modulate";
        defines.push_back("MODULATE");
    }
    if (form & kSpecular) defines.push_back("SPECULAR");
    else name += ".nospecular";
    if (form & kFog) defines.push_back("FOG");
    else name += ".nofog";
    const std::string vertex = std::string(shaders::kSurfaceNormal) + shaders::kClassicMeshVertex;
    const std::string fragment = std::string(shaders::kTextureAlphaWeighted) + shaders::kClassicMeshFragment;
    if (!v.program.build(name, vertex, fragment, defines)) return false;
    resolveUniforms(v);
    return true;
}

// Makes a variant current and brings its frame state up to date. Uniform values belong to a
// program, so each variant carries its own stamp: one that is already current is still sent the
// state again after setCamera or setLights has moved frameStamp_.
void ClassicPipeline::useVariant(Variant& v) {
    if (&v != current_) {
        current_ = &v;
        u_ = &v.u;
        v.program.use();
    }
    if (v.stamp != frameStamp_) sendFrameState();
}

void ClassicPipeline::useVariantFor(const ClassicMaterial& material, const gl::Texture* texture, bool specular,
                                    bool fog) {
    int kind = 0;
    if (texture) {
        kind = classicAlphaWeighted(material, texture) ? 2 : 1;
        // Detail adds 2 to either textured kind, so plain 1 becomes 3 and alpha weighted 2 becomes
        // 4. This ties the numbers to the order of the tables in buildVariant.
        if (classicVersion(material.detailTexture)) kind += 2;
    }
    // Without a texture the texel is white, so the diffuse colour is also the modulated one.
    const bool modulatedColour =
        material.colorOp == ColorOp::Modulate || (kind == 0 && material.colorOp == ColorOp::Diffuse);
    // The lighter form is taken only when colour and alpha both reduce to the simple case. A
    // textured material with ColorOp::Modulate and AlphaSource::Diffuse qualifies; turning on its
    // alpha test sends it back to a form with kCombine.
    const bool modulates = modulatedColour && material.alphaSource == AlphaSource::Diffuse && !alphaTested(material);
    const int form = (modulates ? 0 : kCombine) | (specular ? kSpecular : 0) | (fog ? kFog : 0);
    Variant* v = &variants_[kind * kForms + form];
    if (!v->tried && !buildVariant(kind, form))
        logWarn("classic: a lighter program cannot be built: the full one draws in its place");
    // A form that could not be built is drawn by the kind's full one, which does everything.
    if (!v->program.id) v = &variants_[kind * kForms + kFullForm];
    useVariant(*v);
}

// Locations hold for one linked program only, so every variant resolves its own set, and u_ must
// point at the set of the program in use.
void ClassicPipeline::resolveUniforms(Variant& v) {
    Uniforms& u = v.u;
    auto at = [&v](const char* name) { return v.program.uniform(name); };
    u.world = at("uWorld");
    u.view = at("uView");
    u.proj = at("uProj");
    u.cameraPos = at("uCameraPos");
    u.skinned = at("uSkinned");
    u.bones = at("uBones");
    u.hasColor = at("uHasColor");
    u.hasNormal = at("uHasNormal");
    u.lighting = at("uLighting");
    u.specularEnable = at("uSpecularEnable");
    u.sphereMap = at("uSphereMap");
    u.globalAmbient = at("uGlobalAmbient");
    u.matDiffuse = at("uMatDiffuse");
    u.matAmbient = at("uMatAmbient");
    u.matSpecular = at("uMatSpecular");
    u.matEmissive = at("uMatEmissive");
    u.matPower = at("uMatPower");
    u.lightCount = at("uLightCount");
    u.lightType = at("uLightType");
    u.lightDiffuse = at("uLightDiffuse");
    u.lightSpecular = at("uLightSpecular");
    u.lightAmbient = at("uLightAmbient");
    u.lightPos = at("uLightPos");
    u.lightDir = at("uLightDir");
    u.lightAtt = at("uLightAtt");
    u.lightSpot = at("uLightSpot");
    u.tex0 = at("uTex0");
    u.tex1 = at("uTex1");
    u.colorOp = at("uColorOp");
    u.alphaSource = at("uAlphaSource");
    u.textureFactor = at("uTextureFactor");
    u.alphaTest = at("uAlphaTest");
    u.alphaRef = at("uAlphaRef");
    u.alphaScale = at("uAlphaScale");
    u.fogEnable = at("uFogEnable");
    u.fogColor = at("uFogColor");
    u.fogRange = at("uFogRange");
}

void ClassicPipeline::beginFrame(const RenderWorld& world, int width, int height) {
    gamma_.begin(world, width, height);
    // Cleared once a frame, so the first pass with something to draw copies this frame's dynamic
    // meshes and later passes reuse the copy.
    placed_ = false;
    // The overlay and the picture passes use programs of their own between frames.
    current_ = nullptr;
}

void ClassicPipeline::drawOverlay(const RenderWorld& world, int width, int height) {
    overlay_.draw(world, width, height);
}

void ClassicPipeline::finishFrame(const RenderWorld& world, int width, int height) {
    gamma_.apply(world, width, height);
}

void ClassicPipeline::render(const RenderWorld& world, int width, int height) {
    beginFrame(world, width, height);
    // glClear obeys the scissor box and the write masks, so anything left over from earlier
    // drawing would make it clear only in part.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(world.clearColor[0], world.clearColor[1], world.clearColor[2], world.clearColor[3]);
    GLbitfield bits = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // Without this bit the colour buffer keeps what was drawn there before, and the scene goes on
    // top of it.
    if (world.clearColorBuffer) bits |= GL_COLOR_BUFFER_BIT;
    glClear(bits);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    // These writes do not move the stamp themselves. They reach the shaders because setCamera and
    // setLights follow before the first draw; a change made later without either call would not be
    // sent to a variant already up to date.
    frame_.ambient = world.ambient;
    frame_.fogColor = world.fogColor;
    frame_.fogStart = world.fogStart;
    frame_.fogEnd = world.fogEnd;
    setCamera(world.camera);
    gatherLights(world, nullptr);
    setLights(lightList_);

    // Opaque meshes go first, so that their depth is in place when the transparent ones are tested
    // against it. Effects come last among the scene's passes, over both.
    drawInstances(world, world.instances, DrawPass::Opaque);
    drawDynamicMeshes(world, DrawPass::Opaque);
    drawDynamicMeshes(world, DrawPass::Transparent);
    drawInstances(world, world.instances, DrawPass::Transparent);
    drawDynamicMeshes(world, DrawPass::Effects);
    // Restores opaque blending with depth writes on, since the last material drawn may have left
    // either one changed.
    gl::setBlend(gl::BlendMode::Opaque, true);

    drawOverlay(world, width, height);
    drawTopLayer(world);
    // Runs after the overlay and the top layer, so the gamma pass closes a picture that already
    // holds both.
    finishFrame(world, width, height);
    glBindVertexArray(0);
}

void ClassicPipeline::setCamera(const Camera& camera) {
    frame_.camera = camera;
    ++frameStamp_;
}

// Needs current_ and its program in use, because glUniform calls write to the bound program
// through u_'s locations.
void ClassicPipeline::sendFrameState() {
    Variant& v = *current_;
    v.stamp = frameStamp_;
    // A palette sent before may have been sent under another camera or frame.
    v.palette = nullptr;
    v.paletteCount = 0;
    const FrameState& f = frame_;
    setMat4(u_->view, f.camera.view);
    setMat4(u_->proj, f.camera.projection);
    setVec3(u_->cameraPos, f.camera.eye);
    setVec3(u_->globalAmbient, f.ambient);
    setVec3(u_->fogColor, f.fogColor);
    glUniform2f(u_->fogRange, f.fogStart, f.fogEnd);
    glUniform1i(u_->tex0, 0);
    glUniform1i(u_->tex1, 1);
    const int n = f.lightCount;
    // Sent even when it is 0, so a program does not keep counting the lights of an earlier frame;
    // the arrays are then left as they were.
    glUniform1i(u_->lightCount, n);
    if (n == 0) return;
    glUniform1iv(u_->lightType, n, f.lightType);
    glUniform4fv(u_->lightDiffuse, n, f.lightDiffuse);
    glUniform4fv(u_->lightSpecular, n, f.lightSpecular);
    glUniform4fv(u_->lightAmbient, n, f.lightAmbient);
    glUniform3fv(u_->lightPos, n, f.lightPos);
    glUniform3fv(u_->lightDir, n, f.lightDir);
    glUniform4fv(u_->lightAtt, n, f.lightAtt);
    glUniform3fv(u_->lightSpot, n, f.lightSpot);
}

// Collects pointers, not copies, so the world's light lists must not change until setLights has
// read them. Lights in second come last and are the first to be dropped when the slots run out.
void ClassicPipeline::gatherLights(const RenderWorld& world, const std::vector<SceneLight>* second) {
    // The fighters' own lights first: of the eight lights a draw takes, a muzzle flash is never
    // the one left out.
    lightList_.clear();
    for (const SceneLight& l : world.runtimeLights) lightList_.push_back(&l);
    for (const SceneLight& l : world.lights) lightList_.push_back(&l);
    if (second)
        for (const SceneLight& l : *second) lightList_.push_back(&l);
}

void ClassicPipeline::setLights(const std::vector<const SceneLight*>& lights) {
    FrameState& f = frame_;
    int n = 0;
    for (const SceneLight* l : lights) {
        if (n == kMaxLights) break;
        // Skipped lights take no slot: with three lights of which the second is disabled, the
        // third lands in slot 1.
        if (!l || !l->enabled) continue;
        f.lightType[n] = int(l->type);
        std::copy(l->diffuse.begin(), l->diffuse.end(), f.lightDiffuse + 4 * n);
        std::copy(l->specular.begin(), l->specular.end(), f.lightSpecular + 4 * n);
        std::copy(l->ambient.begin(), l->ambient.end(), f.lightAmbient + 4 * n);
        const Vec3 dir = normalize(l->direction);
        const float p[3] = {l->position.x, l->position.y, l->position.z};
        const float d[3] = {dir.x, dir.y, dir.z};
        // The cone angles are full angles in radians, stored as cosines of their halves: a theta
        // of 1.047, or 60 degrees, gives cos(30 degrees), about 0.866.
        const float sp[3] = {std::cos(l->theta / 2), std::cos(l->phi / 2), l->falloff};
        const float a[4] = {l->attenuation0, l->attenuation1, l->attenuation2, l->range};
        // The arrays are packed for glUniform3fv and glUniform4fv, so slot 2 starts at float 6 in
        // the position, direction and spot arrays and at float 8 in the others.
        std::copy(p, p + 3, f.lightPos + 3 * n);
        std::copy(d, d + 3, f.lightDir + 3 * n);
        std::copy(sp, sp + 3, f.lightSpot + 3 * n);
        std::copy(a, a + 4, f.lightAtt + 4 * n);
        ++n;
    }
    f.lightCount = n;
    // Makes each variant take the whole frame state again at its next use, the camera and bone
    // palette included.
    ++frameStamp_;
}

// Must follow useVariantFor for the same material, since it writes through u_ into the program in
// use. Every value is sent on each call, so nothing carries over from the previous material.
void ClassicPipeline::setMaterial(const RenderWorld& world, const ClassicMaterial& m, bool textureAllowed,
                                  float opacity) {
    glUniform1i(u_->lighting, m.lighting);
    glUniform1i(u_->specularEnable, m.specularEnable);
    glUniform1i(u_->sphereMap, m.sphereMap);
    setVec4(u_->matDiffuse, m.diffuse);
    setVec4(u_->matAmbient, m.ambient);
    setVec4(u_->matSpecular, m.specular);
    setVec4(u_->matEmissive, m.emissive);
    glUniform1f(u_->matPower, m.power);
    glUniform1i(u_->colorOp, int(m.colorOp));
    glUniform1i(u_->alphaSource, int(m.alphaSource));
    setVec4(u_->textureFactor, argbToRgba(m.textureFactor));
    glUniform1i(u_->alphaTest, alphaTested(m));
    glUniform1f(u_->alphaRef, classicAlphaRef(m, emulate16BitTextureAlpha));
    glUniform1f(u_->alphaScale, opacity);
    glUniform1i(u_->fogEnable, fogged(world, m));

    // The variant in use samples what is bound here (useVariantFor chose it by the same texture).
    const gl::Texture* texture = textureAllowed ? classicTexture(m) : nullptr;
    if (texture) texture->bind(0);
    // A detail texture counts only on top of a base texture, the same rule as in useVariantFor.
    // Units 0 and 1 match the values sendFrameState gives uTex0 and uTex1.
    const gl::Texture* detail = texture ? classicVersion(m.detailTexture) : nullptr;
    if (detail) detail->bind(1);
}

void ClassicPipeline::drawInstances(const RenderWorld& world, const std::vector<MeshInstance>& list, DrawPass pass) {
    for (const MeshInstance& inst : list) {
        // A part whose vertex array has not been made yet has nothing to draw either.
        if (!inst.material || inst.pass != pass || !hasGeometry(inst)) continue;
        const scene::GpuMesh& part = *inst.part;
        const ClassicMaterial& m = *inst.material;
        // The vertex program gives a specular colour only to lit parts with normals whose
        // material has a specular power.
        useVariantFor(m, part.textured ? classicTexture(m) : nullptr,
                      m.lighting && m.specularEnable && m.power > 0 && part.hasNormal, fogged(world, m));
        applyRenderStates(m);
        setMat4(u_->world, inst.world);
        // A skinned part without a pose is drawn rigid, by its world matrix alone.
        const bool skinned = part.skinned && inst.bones && inst.boneCount > 0;
        glUniform1i(u_->skinned, skinned);
        if (skinned) {
            // The parts of one character share its palette; the frame's poses stay put.
            const int count = std::min<int>(inst.boneCount, kMaxBones);
            // The palette is recognised by address and count, not by content. Rewriting the
            // matrices in place between two draws of a frame would go unnoticed until the stamp
            // moves. The record is kept per variant because another program holds its own copy of
            // the bones.
            if (inst.bones != current_->palette || count != current_->paletteCount) {
                glUniformMatrix4fv(u_->bones, count, GL_FALSE, inst.bones[0].data());
                current_->palette = inst.bones;
                current_->paletteCount = count;
            }
        }
        glUniform1i(u_->hasColor, part.hasColor);
        glUniform1i(u_->hasNormal, part.hasNormal);
        setMaterial(world, m, part.textured, inst.opacity);
        drawPart(part);
    }
    // The last material may have been two-sided; culling is turned back on for whatever draws
    // next.
    glEnable(GL_CULL_FACE);
}

void ClassicPipeline::drawDynamicMeshes(const RenderWorld& world, DrawPass pass) {
    const auto& list = world.dynamicMeshes;
    // Leaves before anything is bound or copied when this pass has no drawable mesh.
    if (std::none_of(list.begin(), list.end(), [&](const DynamicMesh& d) { return d.pass == pass && drawable(d); }))
        return;
    if (!placed_) placeDynamicMeshes(world);
    streamArray_.bind();
    for (size_t r = 0; r < list.size() && r < placements_.size(); ++r) {
        const DynamicMesh& d = list[r];
        const Placement& at = placements_[r];
        // A negative vertexAt marks a mesh that has no place in the stream, so there is nothing to
        // read for it.
        if (d.pass != pass || at.vertexAt < 0) continue;
        // Without normals the records are never lit, so they carry no specular.
        useVariantFor(*d.material, classicTexture(*d.material), false, fogged(world, *d.material));
        applyRenderStates(*d.material);
        setMat4(u_->world, d.world);
        glUniform1i(u_->skinned, 0);
        glUniform1i(u_->hasColor, 1);
        glUniform1i(u_->hasNormal, 0);
        setMaterial(world, *d.material, true, d.opacity);
        // Each mesh's 16-bit indices count from its own first vertex, and the base vertex moves
        // them to its place: a mesh placed after one of 100 vertices draws with base 100. indexAt
        // is a byte offset into the bound index buffer, not an address.
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(d.indexCount), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(at.indexAt),
                                 GLint(at.vertexAt / GLintptr(sizeof(DynamicVertex))));
    }
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// Lays out the meshes of all passes in one go, first computing offsets and then copying.
// placements_ runs parallel to world.dynamicMeshes, so that list must keep its order and contents
// for the rest of the frame.
void ClassicPipeline::placeDynamicMeshes(const RenderWorld& world) {
    placed_ = true;
    const std::vector<DynamicMesh>& list = world.dynamicMeshes;
    placements_.assign(list.size(), Placement{});
    // Vertices start on a whole vertex, so that a draw names them by number.
    constexpr GLsizeiptr vertexSize = sizeof(DynamicVertex);
    GLsizeiptr vertexBytes = 0, indexBytes = 0;
    for (size_t r = 0; r < list.size(); ++r) {
        const DynamicMesh& d = list[r];
        if (!drawable(d)) continue;
        placements_[r] = {vertexBytes, indexBytes};
        vertexBytes += GLsizeiptr(d.vertexCount) * vertexSize;
        // Three indices take 6 bytes and are rounded up to 8, so each mesh's indices start on a
        // multiple of 4.
        indexBytes = roundUp(indexBytes + GLsizeiptr(d.indexCount) * GLsizeiptr(sizeof(uint16_t)), 4);
    }
    // Mapping a range of length 0 is an error in OpenGL, so an empty frame stops here.
    if (vertexBytes == 0) return;
    // The index buffer binding belongs to the bound vertex array. Filling the indices with another
    // array bound would change that array's index buffer instead.
    streamArray_.bind();
    const bool ok = fill(streamVertices_, vertexBytes, list, placements_, true) &&
                    fill(streamIndices_, indexBytes, list, placements_, false);
    glBindVertexArray(0);
    // If either buffer fails, all places are dropped: vertices without their indices, or the
    // reverse, cannot be drawn. placed_ stays true, so the copy is not tried again this frame.
    if (!ok) placements_.assign(list.size(), Placement{});
}

bool ClassicPipeline::fill(gl::Buffer& buffer, GLsizeiptr bytes, const std::vector<DynamicMesh>& list,
                           const std::vector<Placement>& placements, bool vertices) {
    // A new store of the size (twice the frame's needs when that is beyond it): the frame
    // before may still be drawn from the old one.
    buffer.upload(buffer.target, nullptr, bytes > buffer.size ? bytes * 2 : buffer.size, GL_STREAM_DRAW);
    // The mapping is for writing only and its old contents are discarded. Gaps left by rounding
    // stay undefined, which is harmless because no draw reads them.
    auto* out = static_cast<unsigned char*>(
        glMapBufferRange(buffer.target, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (!out) return false;
    for (size_t r = 0; r < list.size(); ++r) {
        const DynamicMesh& d = list[r];
        if (placements[r].vertexAt < 0) continue;
        if (vertices)
            std::memcpy(out + placements[r].vertexAt, d.vertices, size_t(d.vertexCount) * sizeof(DynamicVertex));
        else std::memcpy(out + placements[r].indexAt, d.indices, size_t(d.indexCount) * sizeof(uint16_t));
    }
    // glUnmapBuffer returns false when the store was lost while mapped; its contents are then
    // undefined, and the caller must not draw from it.
    return glUnmapBuffer(buffer.target) == GL_TRUE;
}

// Draws the top instances over the finished scene by clearing depth but not colour, so they are
// hidden only by one another. The depth mask has to be on first, or the clear would do nothing.
void ClassicPipeline::drawTopLayer(const RenderWorld& world) {
    if (world.topInstances.empty()) return;
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Without lights of its own the top layer keeps the main scene's.
    current_ = nullptr; // the overlay's program is in use
    // Moves the stamp even when no lights follow, so the variants take the top camera together
    // with the lights still held in frame_.
    setCamera(world.topCamera);
    if (!world.topLights.empty()) {
        // The main scene's lights are gathered again ahead of the top layer's. If they already
        // fill all the slots, the top layer's own lights are left out.
        gatherLights(world, &world.topLights);
        setLights(lightList_);
    }
    drawInstances(world, world.topInstances, DrawPass::Opaque);
    drawInstances(world, world.topInstances, DrawPass::Transparent);
    gl::setBlend(gl::BlendMode::Opaque, true);
}

// Only creates the object and copies the setting; the caller still has to run init. The setting is
// read at each setMaterial, so changing the member later takes effect from the next draw.
std::unique_ptr<IRenderPipeline> makeClassicPipeline(const Settings& settings) {
    auto p = std::make_unique<ClassicPipeline>();
    p->emulate16BitTextureAlpha = settings.emulate16BitTextureAlpha;
    return p;
}

} // namespace vorn::render

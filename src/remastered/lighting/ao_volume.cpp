#include "remastered/lighting/ao_volume.h"

#include "app/core/log.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "shaders/modern.h"

namespace vorn::remastered {

bool countsAsOccluder(const render::MeshInstance& i) {
    if (!i.part || !i.material) return false;
    if (i.part->skinned && i.bones) return false;
    const int kind = int(i.kind);
    if (kind >= 1 && kind <= 5) return false;
    for (const char* name : {"weapons:", "powerups:", "arrows:", "poligonalgfx"})
        if (i.part->name.find(name) != std::string::npos) return false;
    switch (i.material->blend) {
    case gl::BlendMode::Add:
    case gl::BlendMode::AddAlpha: return false;
    case gl::BlendMode::Alpha: return i.material->alphaTest;
    default: return true;
    }
}

AoVolume::~AoVolume() { releaseTextures(); }

std::vector<shaders::ProgramText> AoVolume::programTexts() {
    using namespace shaders;
    return {
        {"modern.aoDepth", kShadowVS, kShadowFS, {}},
        {"modern.aoFill", kFullscreenVS, kAoFillFS, {}},
        {"modern.fieldCapture", kFieldCaptureVS, kFieldCaptureFS, {}},
        {"modern.fieldSplat", kFieldSplatVS, kFieldSplatFS, {}},
        {"modern.fieldResolve", kFullscreenVS, kFieldResolveFS, {}},
    };
}

bool AoVolume::createPrograms() {
    const std::vector<shaders::ProgramText> texts = programTexts();
    gl::Program* programs[] = {&depth, &fill, &fieldCapture, &fieldSplat, &fieldResolve};
    for (size_t i = 0; i < texts.size(); ++i) {
        const shaders::ProgramText& t = texts[i];
        if (!programs[i]->build(t.name, t.vertex, t.fragment, t.defines)) return false;
        if (programs[i] == &depth) gl::bindUniformBlock(depth.id, "BonePalette", 2);
        if (programs[i] == &fieldCapture) {
            // The triangles are read back through transform feedback of vWorld.
            const char* varyings[] = {"vWorld"};
            glTransformFeedbackVaryings(fieldCapture.id, 1, varyings, GL_INTERLEAVED_ATTRIBS);
            glLinkProgram(fieldCapture.id);
            GLint linked = GL_FALSE;
            glGetProgramiv(fieldCapture.id, GL_LINK_STATUS, &linked);
            fieldCapture.uniforms.clear();
            if (linked != GL_TRUE) {
                logError("modern.fieldCapture: the transform feedback program did not link");
                return false;
            }
        }
    }
    emptyVertexArray_.bind();
    glBindVertexArray(0);
    const unsigned char white[4] = {255, 255, 255, 255};
    whiteTexture_.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, gl::TextureDesc{false, false, true});
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool AoVolume::update(uint64_t key) {
    if (key != 0 && key != key_ && !announced_) {
        logInfo("ao volume: the occlusion bake is not part of this build yet; the scene shades without the volume");
        announced_ = true;
    }
    key_ = key;
    valid_ = false;
    return false;
}

void AoVolume::releaseTextures() {
    GLuint textures[] = {posTexture_, negTexture_, fieldTexture_};
    for (GLuint t : textures)
        if (t) glDeleteTextures(1, &t);
    if (fillFramebuffer_) glDeleteFramebuffers(1, &fillFramebuffer_);
    posTexture_ = negTexture_ = fieldTexture_ = fillFramebuffer_ = 0;
    valid_ = false;
}

} // namespace vorn::remastered

#pragma once
// The stage-wide ambient-occlusion volume and the dirt field baked into its box. This build
// has its programs (the pipeline's initialisation needs them) but not its bake yet: the
// volume stays invalid and the scene shades without it.
#include <cstdint>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "shaders/program_text.h"

namespace vorn::render {
struct MeshInstance;
}

namespace vorn::remastered {

// Whether an instance occludes the light of the stage (the occlusion volume's bake and the
// guide arrows' ground captures draw only these): it has a mesh and a material, is not an
// animated character, not an effect (instance kinds 1 to 5), not a weapon, power-up, arrow
// or effect shell by its mesh's name, and not blended (additive never; alpha-blended only
// when cut out).
bool countsAsOccluder(const render::MeshInstance& instance);

class AoVolume {
public:
    AoVolume() = default;
    ~AoVolume();
    AoVolume(const AoVolume&) = delete;
    AoVolume& operator=(const AoVolume&) = delete;

    // "modern.aoDepth", "modern.aoFill", "modern.fieldCapture" (relinked for transform
    // feedback of vWorld), "modern.fieldSplat", "modern.fieldResolve"; false at the first
    // failure. Then the empty vertex array and the white texture.
    bool createPrograms();
    // The five programs' names and texts, in the order they are built.
    static std::vector<shaders::ProgramText> programTexts();

    // The bake is not part of this build: the volume answers that it is not in use.
    bool update(uint64_t key);
    void releaseTextures();

    bool valid() const { return valid_; }
    GLuint posTexture() const { return posTexture_; }
    GLuint negTexture() const { return negTexture_; }
    GLuint fieldTexture() const { return fieldTexture_; }

    gl::Program depth, fill, fieldCapture, fieldSplat, fieldResolve;
    // Where the volume and the dirt field lie, and the volume's voxel size (set by the bake).
    Vec3 boxMin, boxSize, fieldMin, fieldSize;
    float voxel = 0;

private:
    gl::VertexArray emptyVertexArray_;
    gl::Texture whiteTexture_;
    GLuint posTexture_ = 0, negTexture_ = 0, fieldTexture_ = 0, fillFramebuffer_ = 0;
    uint64_t key_ = 0;
    bool valid_ = false;
    bool announced_ = false;
};

} // namespace vorn::remastered

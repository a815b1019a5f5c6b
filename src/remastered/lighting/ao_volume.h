#pragma once
// The stage-wide ambient-occlusion volume and the dirt field baked into its box: once per
// occluder set, from 64 orthographic depth views of the stage's solid occluders (an ambient
// cube a voxel) and from the occluders' triangles captured on the GPU (a signed distance a
// cell). The bake runs in steps: whole in one call, or a step a call so that no frame of play
// carries all of it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/lighting/ao_plan.h"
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

    // Key 0: invalid (the textures stay). A key other than the last bake's starts a bake of
    // the occluders among instances (copied: a bake over frames keeps its own list). Each call
    // takes the bake's next step, or all of them when whole is set. Answers whether a finished
    // bake is in use.
    bool update(std::span<const render::MeshInstance> instances, uint64_t key, bool whole);
    void releaseTextures();

    // What the last calls did, for the frame's reports.
    struct Report {
        int steps = 0;              // bake steps taken by the last update
        bool finished = false;      // the last update finished a bake
        double bakeMs = 0;          // CPU milliseconds of the last finished bake's steps
        int bakeFrames = 0;         // calls it was spread over
        double longestStepMs = 0;   // the longest of them
        double gpuMs = -1;          // GPU milliseconds of the last finished bake (-1: not known yet)
        bool gpuMsFresh = false;    // gpuMs became known in the last update
        double volumeBytes = 0, fieldBytes = 0;
        int fieldTriangles = 0;
    };
    const Report& report() const { return report_; }
    bool baking() const { return step_ >= 0; }
    uint64_t key() const { return key_; }

    bool valid() const { return valid_; }
    GLuint posTexture() const { return posTexture_; }
    GLuint negTexture() const { return negTexture_; }
    GLuint fieldTexture() const { return fieldTexture_; }

    gl::Program depth, fill, fieldCapture, fieldSplat, fieldResolve;
    // Where the volume and the dirt field lie, and the volume's voxel size (set by the bake).
    Vec3 boxMin, boxSize, fieldMin, fieldSize;
    float voxel = 0;

    int nx() const { return plan_.nx; }
    int ny() const { return plan_.ny; }
    int nz() const { return plan_.nz; }
    const FieldPlan& fieldPlan() const { return field_; }

private:
    void begin(std::span<const render::MeshInstance> instances);
    void drawBatch(int batch);
    void bakeDirtField();
    void finish();
    void abandon();
    void collectGpuTime();

    gl::VertexArray emptyVertexArray_;
    gl::Texture whiteTexture_;
    GLuint posTexture_ = 0, negTexture_ = 0, fieldTexture_ = 0, fillFramebuffer_ = 0;
    uint64_t key_ = 0;
    bool valid_ = false;

    // The bake under way: -1 none, 0 .. kAoDirections / kAoBatch - 1 the next batch of
    // directions, then the dirt field.
    int step_ = -1;
    std::vector<render::MeshInstance> occluders_;
    AoGridPlan plan_;
    FieldPlan field_;
    GLuint depthArray_ = 0, depthFramebuffer_ = 0;
    double callStartMs_ = 0, stepsMs_ = 0, longestMs_ = 0;
    int frames_ = 0;
    std::vector<GLuint> timeQueries_; // of the bake being resolved
    double gpuNs_ = 0;
    bool timing_ = false;
    Report report_;
};

} // namespace vorn::remastered

#pragma once
// The stage's grid of fixed reflection probes: where they stand (planned over the views of
// the stage's checkpoints), the array of octahedral layers they are baked into (colour and
// the distance to the first surface), and the bake itself, one probe at a time through the
// scene drawing its owner hands in. The scene programs look the grid up through the node
// table (one texel per node: the serving probe's layer and position).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// Where the probes stand. A node row is z, a column x (index z x nodesX + x).
struct ProbePlan {
    Vec3 origin;       // node (0, 0); y is 0
    float spacing = 8; // metres between nodes
    int nodesX = 0, nodesZ = 0;
    std::vector<Vec3> probes;   // index = layer
    std::vector<int> nodeProbe; // per node, the probe serving it
    int views = 0;              // the usable views, grown
    // Why the plan left views out or spread its nodes wider than the probe count needs
    // (non-finite or oversized bounds); empty when nothing was.
    std::string warning;
};

inline constexpr int kMaxGridProbes = 160;
// The nodes a plan may hold at once: the spacing grows past the probes' own need until the
// node table fits, so that a stage spread over thousands of kilometres plans in bounded memory.
inline constexpr int kMaxGridNodes = 256 * 256;
// Coordinates beyond this are taken as broken data, not as a stage.
inline constexpr float kMaxGridCoordinate = 1.0e7f;

// The plan over the checkpoint views (no plan when entered is false or no view has a box).
ProbePlan planProbeGrid(std::span<const render::CheckpointView> views, bool entered);

// The camera of one cube face at p (faces +X, -X, +Y, -Y, +Z, -Z): a right angle of view,
// near 0.1, far 150.
render::Camera cubeFaceView(int face, const Vec3& p);
inline constexpr float kProbeNear = 0.1f, kProbeFar = 150.0f;

// The direction of octahedral coordinate (ex, ey) in 0..1 (the +y hemisphere is the inner
// diamond).
Vec3 octDecode(float ex, float ey);

// A dump's byte of a linear value: x = 4 v, round(255 (x / (x + 1))^(1/2.2)).
uint8_t dumpByte(float value);

// Who draws the scene into a probe's faces.
class ProbeSceneDraw {
public:
    virtual ~ProbeSceneDraw() = default;
    // Draws the scene of the world seen by camera into the bound 128 x 128 target (cleared
    // already), culled by its planes.
    virtual void drawFace(const render::Camera& camera) = 0;
};

// What a bake call works with.
struct ProbeBakeParams {
    ProbeSceneDraw& draw;
    gl::Program& octProgram;       // the octahedral conversion
    GLuint colourCube = 0, depthCube = 0, framebuffer = 0, emptyVao = 0;
    Vec3 clearColour;              // linear
    int probes = 1;                // how many this call (at most the rest)
    float lookLights = 1;          // the look's "lights" now
    double nowMs = 0;              // the steady clock's milliseconds at the start
    double (*clockMs)() = nullptr; // the steady clock (for the bake's time)
};

class ProbeGrid {
public:
    ~ProbeGrid() { reset(); }

    // Deletes the textures and puts every field back to its reset value (the stage key one
    // that no stage has, so that the next frame plans again).
    void reset();
    // Takes the plan for the key: the textures made (no textures for an empty plan).
    void plan(const std::string& key, ProbePlan plan, uint32_t frame);
    // Bakes params.probes probes; true when the grid is complete after it.
    bool bake(const ProbeBakeParams& params);

    // A probe layer read back at a level (RGBA floats, side x side a layer, all layers).
    std::vector<float> readLevel(int level, int& side) const;
    // Each probe's mean luminance at level 3.
    std::vector<float> meanLuminance() const;
    // The sheet of level 2: 16 probes a row, 64 pixels each, RGB; width 1024.
    std::vector<uint8_t> sheet(int& width, int& height) const;

    const std::string& stageKey() const { return stageKey_; }
    bool planned() const { return probeArray_ != 0; }
    bool baked() const { return baked_; }
    int count() const { return int(plan_.probes.size()); }
    int nextProbe() const { return nextProbe_; }
    int bakeFrames() const { return bakeFrames_; }
    uint32_t plannedFrame() const { return plannedFrame_; }
    double bakeMilliseconds() const { return bakeMs_; }
    float fade() const { return fade_; }
    void setFade(float fade) { fade_ = fade; }
    float bakedLights() const { return bakedLights_; }
    const ProbePlan& layout() const { return plan_; }
    GLuint probeArray() const { return probeArray_; }
    GLuint nodeTexture() const { return nodeTexture_; }
    // The bytes of the probe array with its mip chain.
    double arrayBytes() const { return double(count()) * 256.0 * 256.0 * 8.0 * 4.0 / 3.0; }

private:
    std::string stageKey_ = std::string(1, '\1');
    ProbePlan plan_;
    int nextProbe_ = 0, bakeFrames_ = 0;
    uint32_t plannedFrame_ = 0;
    double bakeMs_ = 0;
    bool baked_ = false;
    float fade_ = 0, bakedLights_ = 1;
    GLuint probeArray_ = 0, nodeTexture_ = 0;
};

} // namespace vorn::remastered

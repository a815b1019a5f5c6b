#pragma once
// The passes of the lighting, effects and post-processing that the modern frame runs in its
// fixed order but does not own. Each is asked through one entry point; an implementation that
// does not have a pass answers false, the frame goes on without it, and the frame driver says
// once in the log which passes it drew without.
#include <cstdint>
#include <string>

namespace vorn::render {
class RenderWorld;
}

namespace vorn::remastered {

enum class FramePass : uint8_t {
    LightCones,    // the frame's light cones
    ShadowLamps,   // the lamps that cast shadows and their views in the atlas
    ShadowTiles,   // the shadow atlas tiles of those views
    Probes,        // the reflection probes
    AoVolume,      // the ambient-occlusion volume
    ProbeGrid,     // the bake and fade of the stage's grid of reflection probes
    Ssao,          // the screen-space occlusion outside the depth prepass
    MotionVectors, // motion vectors for the temporal step
    MotionBlur,    // the motion blur
    Reflections,   // the screen-space reflections
    Blood,         // the blood drops
    Markers,       // the pick-up markers
    WreckSmoke,    // the wrecks' smoke
    Smoke,         // the volumetric smoke and blast waves
    Rain,          // the rain
    Beams,         // the light beams
    FogBanks,      // the fog banks
    BeamLamps,     // the beam lamps
    LensFlares,    // the lens flares
    Bloom,         // the bloom
    AutoExposure,  // the automatic exposure
    Halation,      // the halation
    Temporal,      // the temporal step (its own tone map and upscale)
    Count
};

// "missile exhausts", "hit looks", ...: the words the log line uses.
const char* framePassName(FramePass pass);

// What a pass is drawn with: the world, the render size and the output size.
struct FramePassContext {
    const render::RenderWorld& world;
    int renderWidth = 1, renderHeight = 1;
    int outputWidth = 1, outputHeight = 1;
    float step = 0;
};

class FramePasses {
public:
    virtual ~FramePasses() = default;
    // Runs the pass; false when it is not available here (nothing was drawn or changed).
    virtual bool run(FramePass pass, const FramePassContext& context) = 0;
    // Whether the pass is available here at all (what the start-up line tells).
    virtual bool offers(FramePass pass) const = 0;
};

// Has none of them.
class NoFramePasses final : public FramePasses {
public:
    bool run(FramePass, const FramePassContext&) override { return false; }
    bool offers(FramePass) const override { return false; }
};

// The names of the passes that the seam does not offer, ", "-joined in the frame's order.
std::string passesNotOffered(const FramePasses& passes);

// The passes a frame was drawn without, each told once: the first time a frame asked for one
// that answered false. pending() gives the names not yet told (", "-joined), and marks them
// told.
class MissingPasses {
public:
    void note(FramePass pass);
    bool missing(FramePass pass) const { return (seen_ >> unsigned(pass)) & 1u; }
    std::string takeUntold();

private:
    uint64_t seen_ = 0, told_ = 0;
};

} // namespace vorn::remastered

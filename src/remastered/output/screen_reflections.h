#pragma once
// Screen-space reflections: on smooth surfaces the reflection the shading took from the
// environment maps and probes is swapped for what the frame itself shows in the mirrored
// direction. Each reflected ray is marched through the depth at half resolution and refined
// between its last two steps; rough surfaces read coarser mips of the scene colour. A composite
// at the render size blurs the hits with a depth-aware disc and adds the traced reflection
// times the surface's tint, minus the environment reflection already there, weighted by how
// sure the trace is.
#include <cstdint>
#include <functional>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "remastered/output/bloom.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// How far a reflected ray is marched, in metres of view space.
inline constexpr float kReflectionReach = 40;

// The trace target's size for a render size: half of it, at least 1 each way.
TargetSize reflectionTraceSize(int renderWidth, int renderHeight);
// The levels of a full mip chain of the render size: floor(log2(max(w, h))) + 1.
int sceneMipCount(int renderWidth, int renderHeight);

struct ReflectionRun {
    int renderWidth = 1, renderHeight = 1;
    uint32_t sceneColour = 0; // HDR, its mip chain made by the run; the composite adds into it
    uint32_t depth = 0;       // the opaque depth (a copy of it when the scene made one)
    uint32_t normals = 0;     // view normal * 0.5 + 0.5; alpha 1 reflects, 0.75 water, < 0.5 not
    uint32_t tint = 0;        // rgb the reflection's tint, alpha the smoothness
    uint32_t environment = 0; // the reflection the shading added from the maps and probes
    Mat4 projection;
    int debugView = 0; // the modern debug view (14 and 19 to 22 show the trace)
    gl::Program* trace = nullptr;
    gl::Program* composite = nullptr;
    // Binds a framebuffer whose only target is the scene colour, viewport the render size.
    std::function<void()> bindSceneColour;
    std::function<void()> drawTriangle;
};

class ScreenReflections {
public:
    ScreenReflections() = default;
    ~ScreenReflections() { release(); }
    ScreenReflections(const ScreenReflections&) = delete;
    ScreenReflections& operator=(const ScreenReflections&) = delete;

    // Traces and composites; false, with the scene colour untouched, when a program or the
    // trace target is missing. Leaves blending off, unit 0 active, depth test and writes on.
    bool run(const ReflectionRun& run);
    // The half-resolution trace of the last run: rgb the reflected colour, alpha the confidence.
    uint32_t traceTexture() const { return target_.colour; }
    int mipCount() const { return mipCount_; }
    void release();

private:
    gl::Framebuffer target_;
    uint32_t mipSampler_ = 0;
    int mipCount_ = 1;
};

} // namespace vorn::remastered

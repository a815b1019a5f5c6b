#pragma once
// Screen-space ambient occlusion: a hemisphere kernel traced against the frame's depth (at half
// resolution when asked), a depth-aware 4 x 4 box blur and a joint bilateral upsample back to
// the render size. Characters receive occlusion but cast none: their trace depth is negated
// and a negative depth occludes nothing. Near the camera, where surfaces dissolve, the trace
// looks through the dissolving surface at what lies behind it.
#include <array>
#include <cstdint>
#include <functional>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "remastered/output/bloom.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// Half the render size (each at least 1) at half resolution, else the render size.
TargetSize ssaoTraceSize(int renderWidth, int renderHeight, bool half);

// The window depth 0..1 of the near fade's end for a projection (m22, m32); 0 without one.
float ssaoFadeDepth(const Mat4& projection, float fadeEnd);

struct SsaoRun {
    int renderWidth = 1, renderHeight = 1;
    bool half = true;
    // Where the depth and the character flags come from: the scene's own prepass (its depth
    // blitted over, the flags from its stencil) or a depth prepass already drawn into the
    // normals target.
    bool fromPrepass = false;
    uint32_t sceneFramebuffer = 0, sceneDepthStencil = 0;
    uint32_t normalsFramebuffer = 0, normals = 0, normalsDepth = 0;
    Mat4 projection;
    std::array<float, 2> nearFade{0, 0}; // start, end in metres (0, 0: none)
    const std::array<Vec3, 16>* kernel = nullptr; // the hemisphere kernel, made once
    float radius = 1.4f;
    int samples = 16;
    int diagnostic = 0; // 1 view depth, 2 window depth
    gl::Program* flag = nullptr;
    gl::Program* depth = nullptr;
    gl::Program* depthStencil = nullptr; // none where stencil texturing is missing
    gl::Program* trace = nullptr;
    gl::Program* blur = nullptr;
    std::function<void()> drawTriangle;
    std::function<void()> markNormals; // the GPU profiler's section of the depth and flags
};

class Ssao {
public:
    Ssao() = default;
    ~Ssao() { release(); }
    Ssao(const Ssao&) = delete;
    Ssao& operator=(const Ssao&) = delete;
    // Traces, blurs and upsamples; false (and no valid occlusion) when a target failed.
    bool run(const SsaoRun& run);
    // The render-size occlusion (1 open, 0 closed); 0 before a successful run.
    uint32_t occlusion() const { return valid_ ? occlusion_.colour : 0; }
    // The traced occlusion at the trace size and the trace depth (negative on characters).
    uint32_t rawOcclusion() const { return valid_ ? raw_.colour : 0; }
    uint32_t traceDepth() const { return traceDepth_.colour; }
    void release();

private:
    bool ensureTargets(const SsaoRun& run, TargetSize trace);
    void flagCharacters(const SsaoRun& run);

    gl::Framebuffer traceDepth_, raw_, blurred_, occlusion_;
    uint32_t flagFramebuffer_ = 0, flagColour_ = 0, flagDepth_ = 0;
    int flagWidth_ = 0, flagHeight_ = 0;
    bool valid_ = false;
};

} // namespace vorn::remastered

/*
 * Undoes a frame's changes to the camera and the GL bindings, cuts and tints bar quads, and logs
 * the instance count by bands. The bar work takes two steps over one shared list: split appends
 * pieces to out, then colour tints those from a given index on, so an index taken before splitting
 * picks out just the new pieces.
 */
#include "remastered/pipeline/frame_support.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "diagnostics/gpu/frame_pacing.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

void FrameCleanup::endPacingFrame() {
    if (pacing) pacing->endFrame();
}

void FrameCleanup::restoreProjection() {
    if (!camera || !projectionSaved) return;
    camera->projection = savedProjection;
    // With the flag cleared, a second call cannot write the saved projection over a newer one.
    projectionSaved = false;
}

void FrameCleanup::rebindOutputForRead() {
    if (outputUsed) glBindFramebuffer(GL_READ_FRAMEBUFFER, outputFramebuffer);
}

void FrameCleanup::rebindReadFramebuffer() {
    if (savedRead) glBindFramebuffer(GL_READ_FRAMEBUFFER, savedRead);
}

void BarPieces::split(float x0, float x1, float u0, float u1) {
    // A reversed range gives a negative width and is dropped here too.
    if (x1 - x0 <= 1e-4f) return;
    Quad2D q = bar;
    q.pos = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    q.uv = {{{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
    out.push_back(q);
}

// At t = 0 red is 0.55 + 0.45 * 0.9 = 0.955, stored as 244, and the whole result is 0xFFF49F9A.
uint32_t barColour(float t) {
    struct Stop {
        float at;
        float c[3];
    };
    static constexpr Stop kStops[3] = {
        {0, {0.9f, 0.16f, 0.12f}}, {0.45f, {0.98f, 0.66f, 0.1f}}, {1, {0.36f, 0.86f, 0.3f}}};
    t = std::clamp(t, 0.0f, 1.0f);
    const int k = t <= 0.45f ? 0 : 1;
    const float f = (t - kStops[k].at) / (kStops[k + 1].at - kStops[k].at);
    uint32_t packed = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const float c = 0.55f + 0.45f * (kStops[k].c[i] + (kStops[k + 1].c[i] - kStops[k].c[i]) * f);
        packed |= uint32_t(255 * c + 0.5f) << (16 - 8 * i);
    }
    return packed;
}

void BarPieces::colour(size_t first) {
    if (skipColour) return;
    // The floor keeps the divisions below finite when the bar's ends coincide.
    const float span = std::max(0.001f, max - min);
    for (size_t i = first; i < out.size(); ++i) {
        Quad2D& q = out[i];
        const uint32_t left = barColour((q.pos[0].x - min) / span);
        const uint32_t right = barColour((q.pos[2].x - min) / span);
        // Corners 0 and 1 are the left edge and 2 and 3 the right in the order split writes;
        // neighbours sharing an x get the same colour there, so the ramp shows no seam.
        q.colour = {left, left, right, right};
    }
}

void logInstanceBand(uint32_t frame, size_t instances) {
    // No count divided by 64 reaches this start value, so the first call with the switch on logs;
    // after that 63 to 64 logs and 64 to 127 does not.
    static size_t lastBand = SIZE_MAX;
    if (!switches::set(Switch::LightLog)) return;
    const size_t band = instances / 64;
    if (band == lastBand) return;
    lastBand = band;
    logDebug("probe: frame {} drawn instances {}, across a multiple of 64", frame, instances);
}

} // namespace vorn::remastered

/*
 * Measures the HDR frame's brightness in two draws and keeps a smoothed result: the first fills a
 * small luminance grid, the second reduces it to one texel with the previous texel as its other
 * input. The two 1 x 1 targets swap roles through current_, so a draw never samples the target it
 * writes. A requested reset stays pending until an update has drawn.
 */
#include "remastered/output/auto_exposure.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/program.h"

namespace vorn::remastered {
namespace {

constexpr int kGrid = 64;
constexpr float kLogPeriod = 2.0f;

} // namespace

float autoExposureFactor(float fast, const ExposureKey& key) {
    // Written as a negation so that NaN also gives the neutral factor.
    if (!(fast > 0)) return 1.0f;
    // With a key of (0.18, 0.5, 0.5, 2), a fast value of 0.02 gives 9 ^ 0.5 = 3, held to 2; 0.72
    // gives 0.25 ^ 0.5 = 0.5.
    return std::clamp(std::pow(key[0] / fast, key[1]), key[2], key[3]);
}

bool AutoExposure::update(const AutoExposureRun& run) {
    if (!run.lum || !run.adapt || !run.drawTriangle) return false;
    // Targets made afresh hold nothing to adapt from.
    if (!adapt_[0].fbo || !adapt_[1].fbo) reset_ = true;
    if (!lum_.ensure(kGrid, kGrid, GL_RG16F, false) || !adapt_[0].ensure(1, 1, GL_RG16F, false) ||
        !adapt_[1].ensure(1, 1, GL_RG16F, false))
        return false;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);

    // The log luminance on the 64 x 64 grid.
    glBindFramebuffer(GL_FRAMEBUFFER, lum_.fbo);
    glViewport(0, 0, kGrid, kGrid);
    run.lum->use();
    run.lum->setInt("uHdr", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, run.hdr);
    run.drawTriangle();

    // Its mean, adapted into the target that is not current.
    const int next = 1 - current_;
    glBindFramebuffer(GL_FRAMEBUFFER, adapt_[size_t(next)].fbo);
    glViewport(0, 0, 1, 1);
    run.adapt->use();
    run.adapt->setInt("uLum", 0);
    run.adapt->setInt("uPrev", 1);
    run.adapt->setFloat("uDt", run.step);
    run.adapt->setInt("uReset", reset_ ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, lum_.colour);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, adapt_[size_t(current_)].colour);
    run.drawTriangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // Swapped only after the draw, so adaptation() names the texel just written.
    current_ = next;
    reset_ = false;

    static const bool logging = switches::set(Switch::ExposureLog);
    if (logging) {
        logClock_ += run.step;
        if (logClock_ > kLogPeriod) {
            logClock_ = 0;
            float texel[4] = {};
            // Reads the adapt target, still bound from the draw above. The read waits for the GPU,
            // hence the switch and the clock.
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
            logInfo("modern: exposure: scene luminance fast {:.4f} slow {:.4f}, exposure x{:.2f}", texel[0], texel[1],
                    autoExposureFactor(texel[0], run.key));
        }
    }
    return true;
}

void AutoExposure::release() {
    lum_.release();
    for (auto& a : adapt_) a.release();
}

} // namespace vorn::remastered

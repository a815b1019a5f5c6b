/*
 * Spreads light out of the bright parts of the HDR frame in two independent effects, each drawn
 * with the programs and the triangle callback its run hands in. The bloom walks down a chain of
 * shrinking targets and adds its way back up, so the first level ends up holding the sum. The
 * halation draws a mask and blurs it between two targets of one size. Both clear their result
 * before anything can fail, so after a failed draw their texture is 0 and not an older frame's.
 */
#include "remastered/output/bloom.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "gl/program.h"
#include "remastered/output/screen_pass.h"

namespace vorn::remastered {
namespace {

constexpr int kSmallestLevel = 8;
constexpr float kThreshold = 2.5f;
constexpr float kKnee = 1.0f;
constexpr int kMaxHaloTaps = 48;

} // namespace

// For a 1280 x 720 render and a 1920 x 1080 output, level 0 is 640 x 360 and the others start from
// 640 x 360 shifted by their index: 320 x 180, 160 x 90, 80 x 45, 40 x 22 and 20 x 11.
int bloomLevelSizes(int rw, int rh, int ow, int oh, bool sameScale, std::array<TargetSize, kBloomLevels>& sizes) {
    int count = 0;
    for (int i = 0; i < kBloomLevels; ++i) {
        TargetSize s;
        if (i == 0) s = {rw / 2, rh / 2};
        else if (sameScale) s = {(rw / 2) >> i, (rh / 2) >> i};
        else s = {(ow / 3) >> i, (oh / 3) >> i};
        if (s.width < kSmallestLevel || s.height < kSmallestLevel) break;
        sizes[size_t(count++)] = s;
    }
    return count;
}

float bloomDownTexel(int sourceSize, int destinationSize) {
    // The ratio of 2.5 in whole numbers. From 960 to 320 the test is 1920 > 1600 and the offset
    // 0.5 / 320; from 640 to 320 it is 1280 > 1600, false, and the offset 1 / 640.
    if (2 * sourceSize > 5 * destinationSize) return 0.5f / float(destinationSize);
    return 1.0f / float(sourceSize);
}

bool Bloom::draw(const BloomRun& run) {
    count_ = 0;
    if (!run.prefilter || !run.down || !run.up || !run.drawTriangle) return false;
    std::array<TargetSize, kBloomLevels> sizes{};
    // Read once, at the first draw that gets here; the chain's scaling then stays for the whole
    // run of the program.
    static const bool sameScale = switches::set(Switch::UpscaleSameOff);
    const int wanted = bloomLevelSizes(run.renderWidth, run.renderHeight, run.outputWidth, run.outputHeight,
                                       sameScale, sizes);
    // A level that cannot be made ends the chain there, and the larger ones before it are still
    // used.
    for (int i = 0; i < wanted; ++i) {
        if (!levels_[size_t(i)].ensure(sizes[size_t(i)].width, sizes[size_t(i)].height, GL_RGBA16F, false)) break;
        ++count_;
    }
    if (count_ == 0) return false;

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);

    // The prefilter from the HDR frame into level 0.
    drawInto(levels_[0]);
    run.prefilter->use();
    run.prefilter->setInt("uSrc", 0);
    run.prefilter->setVec2("uTexel", 1.0f / float(run.renderWidth), 1.0f / float(run.renderHeight));
    run.prefilter->setFloat("uThreshold", kThreshold);
    run.prefilter->setFloat("uKnee", kKnee);
    bindTexture2D(0, run.hdr);
    run.drawTriangle();

    // Down the chain.
    run.down->use();
    run.down->setInt("uSrc", 0);
    for (int i = 1; i < count_; ++i) {
        const gl::Framebuffer& from = levels_[size_t(i - 1)];
        const gl::Framebuffer& to = levels_[size_t(i)];
        drawInto(to);
        run.down->setVec2("uTexel", bloomDownTexel(from.width, to.width), bloomDownTexel(from.height, to.height));
        bindTexture2D(0, from.colour);
        run.drawTriangle();
    }

    // Back up, each level added onto the one above it.
    run.up->use();
    run.up->setInt("uSrc", 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Goes from the second smallest level to level 0, so each source already holds the sum of
    // everything smaller. With a single level the loop does not run and the prefilter's result is
    // the bloom.
    for (int j = count_ - 2; j >= 0; --j) {
        const gl::Framebuffer& from = levels_[size_t(j + 1)];
        drawInto(levels_[size_t(j)]);
        run.up->setVec2("uTexel", 1.0f / float(from.width), 1.0f / float(from.height));
        bindTexture2D(0, from.colour);
        run.drawTriangle();
    }
    bindTexture2D(0, 0);
    // Depth test and depth writes end switched on and blending off, whatever they were before the
    // call.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return true;
}

void Bloom::release() {
    for (auto& l : levels_) l.release();
    count_ = 0;
}

// Rounds up, so 1281 pixels give 321 and 1280 give 320.
TargetSize halationSize(int rw, int rh) { return {std::max(1, (rw + 3) / 4), std::max(1, (rh + 3) / 4)}; }

float halationSigma(int renderHeight, float share) { return std::max(0.3f, float(renderHeight) * share * 0.25f); }

// Three sigma take in nearly all of a Gaussian: 2.7 gives ceil(8.1) = 9 taps. The limit is applied
// before the conversion, so a huge sigma cannot overflow the int.
int halationTaps(float sigma) { return int(std::min(std::ceil(3.0f * sigma), float(kMaxHaloTaps))); }

bool Halation::draw(const HalationRun& run) {
    ready_ = false;
    if (!run.mask || !run.blur || !run.drawTriangle) return false;
    const TargetSize size = halationSize(run.renderWidth, run.renderHeight);
    for (auto& t : targets_)
        if (!t.ensure(size.width, size.height, GL_R16F, false)) return false;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // A bound sampler object overrides a texture's own filter and wrap settings, so none may stay
    // on the three units the mask reads.
    for (GLuint unit = 0; unit < 3; ++unit) glBindSampler(unit, 0);

    // The mask of what the tone map leaves bright.
    drawInto(targets_[0]);
    gl::Program& m = *run.mask;
    m.use();
    m.setInt("uHdr", 0);
    m.setInt("uBloom", 1);
    m.setInt("uAdapt", 2);
    m.setInt("uBloomEnable", run.bloom ? 1 : 0);
    m.setFloat("uBloomStrength", run.bloomStrength);
    m.setFloat("uExposure", run.exposure);
    m.setInt("uAutoExposure", run.adaptation ? 1 : 0);
    m.setVec4("uAutoKey", run.exposureKey);
    m.setInt("uTonemapper", run.neutralCurve ? 0 : 1);
    m.setInt("uGrade", run.grade ? 1 : 0);
    m.setVec2("uTexel", 1.0f / float(run.renderWidth), 1.0f / float(run.renderHeight));
    m.setFloat("uThreshold", run.threshold);
    bindTexture2D(2, run.adaptation);
    bindTexture2D(1, run.bloom);
    bindTexture2D(0, run.hdr);
    run.drawTriangle();

    // The Gaussian, across then down.
    gl::Program& b = *run.blur;
    b.use();
    b.setInt("uSrc", 0);
    b.setFloat("uSigma", halationSigma(run.renderHeight, run.sigma));
    // Two passes bring the result back into targets_[0], the one texture() hands out; the mask
    // there is overwritten once it has been read.
    drawInto(targets_[1]);
    b.setVec2("uStep", 1.0f / float(size.width), 0);
    bindTexture2D(0, targets_[0].colour);
    run.drawTriangle();
    drawInto(targets_[0]);
    b.setVec2("uStep", 0, 1.0f / float(size.height));
    bindTexture2D(0, targets_[1].colour);
    run.drawTriangle();
    for (int unit = 2; unit >= 0; --unit) bindTexture2D(unit, 0);
    ready_ = true;
    return true;
}

void Halation::release() {
    for (auto& t : targets_) t.release();
    ready_ = false;
}

} // namespace vorn::remastered

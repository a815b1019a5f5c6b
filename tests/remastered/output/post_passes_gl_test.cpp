// Auto exposure, bloom and halation on synthetic HDR frames, drawn with the game's own shaders.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/program.h"
#include "remastered/output/auto_exposure.h"
#include "remastered/output/bloom.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Shared base of the GL tests below: it holds a vertex array without attributes, because a core
// profile refuses to draw unless one is bound, and it owns the input textures the tests make.
class PostPassesGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
    }
    void TearDown() override {
        for (GLuint t : textures_) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }
    // A failed build is recorded with EXPECT, since the ASSERT macros return void and cannot stand
    // in a function that returns a value; the program is handed back either way.
    gl::Program program(const char* name, const std::string& fragment) {
        gl::Program p;
        EXPECT_TRUE(p.build(name, shaders::kFullscreenVS, fragment));
        return p;
    }
    // An RGBA16F frame of w x h from one colour per pixel.
    GLuint hdrTexture(int w, int h, const std::function<std::array<float, 3>(int, int)>& colour) {
        std::vector<float> texels(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto c = colour(x, y);
                // Rows lie one after another, four floats per pixel: with w = 4, pixel (1, 2)
                // starts at (2 * 4 + 1) * 4 = 36.
                float* t = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                t[0] = c[0], t[1] = c[1], t[2] = c[2], t[3] = 1;
            }
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, texels.data());
        // Only level 0 is uploaded, while GL's default minifying filter expects mipmaps and would
        // leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps wide filters near one border from picking up light from the opposite one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // TearDown deletes what is listed here, so callers just use the returned name and may make
        // textures in the middle of an expression.
        textures_.push_back(t);
        return t;
    }
    GLuint flat(float luminance) {
        return hdrTexture(256, 256, [=](int, int) { return std::array<float, 3>{luminance, luminance, luminance}; });
    }
    // Reads level 0 at whatever size the texture has. The channel count must match the format
    // (GL_RED 1, GL_RG 2, GL_RGBA 4), or GL writes past the end of the vector. The texture stays
    // bound afterwards.
    static std::vector<float> read(GLuint texture, GLenum format, int channels) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<float> v(size_t(w) * size_t(h) * size_t(channels));
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, v.data());
        return v;
    }
    std::function<void()> triangle() {
        return [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
    }
    GLuint vao_ = 0;
    std::vector<GLuint> textures_;
};

// The adapted luminances as stored in the adaptation texture: fast in red, slow in green.
struct Adapted {
    float fast, slow;
};

class ExposureGl : public PostPassesGl {
protected:
    void SetUp() override {
        PostPassesGl::SetUp();
        lum_ = program("modern.lum", shaders::kLumFS);
        adapt_ = program("modern.adapt", shaders::kAdaptFS);
    }
    // Runs one frame of the given length and reads the result back. exposure_ carries its state
    // from call to call, so the order of updates within a test matters.
    Adapted update(GLuint hdr, float step) {
        AutoExposureRun run{hdr, step, &lum_, &adapt_, {0.045f, 0.4f, 0.7f, 1.7f}, triangle()};
        EXPECT_TRUE(exposure_.update(run));
        const std::vector<float> v = read(exposure_.adaptation(), GL_RG, 2);
        return {v[0], v[1]};
    }
    gl::Program lum_, adapt_;
    AutoExposure exposure_;
};

} // namespace

TEST_F(ExposureGl, TheFirstFrameShowsTheMeasureAndThenAdaptsBothWays) {
    // Reset: the measured value at once, no fade-in.
    Adapted a = update(flat(0.2f), 0.5f);
    EXPECT_NEAR(a.fast, 0.2f, 0.002f);
    EXPECT_NEAR(a.slow, 0.2f, 0.002f);
    // Brighter: 3 per second for the fast copy, a 12 s time constant for the slow one.
    const GLuint bright = flat(0.8f);
    a = update(bright, 0.5f);
    // The gap closes by 1 - exp(-rate * step): 1 - exp(-1.5) is about 0.777, so fast reaches about
    // 0.666, while slow closes only 4 % of it and stands near 0.224.
    EXPECT_NEAR(a.fast, 0.2f + 0.6f * (1 - std::exp(-1.5f)), 0.004f);
    EXPECT_NEAR(a.slow, 0.2f + 0.6f * (1 - std::exp(-0.5f / 12)), 0.003f);
    // A step of 0 moves nothing.
    const Adapted still = update(bright, 0);
    EXPECT_NEAR(still.fast, a.fast, 0.001f);
    EXPECT_NEAR(still.slow, a.slow, 0.001f);
    // Darker: 0.8 per second.
    const float before = a.fast;
    a = update(flat(0.1f), 0.5f);
    // From about 0.666 a third of the gap closes (1 - exp(-0.4) is about 0.33), which gives
    // roughly 0.48.
    EXPECT_NEAR(a.fast, before + (0.1f - before) * (1 - std::exp(-0.4f)), 0.004f);
    // A stage change starts afresh.
    exposure_.requestReset();
    // The step is kept tiny on purpose: plain adaptation would move fast only from about 0.48 to
    // 0.49, so reaching 0.8 proves the reset.
    a = update(bright, 0.016f);
    EXPECT_NEAR(a.fast, 0.8f, 0.005f);
    EXPECT_NEAR(a.slow, 0.8f, 0.005f);
}

TEST_F(ExposureGl, ConvergesToTheGeometricMeanNotTheAverage) {
    // Left half 0.05, right half 1.25: the geometric mean is 0.25, the average 0.65. The centre
    // weights are the same left and right.
    const GLuint split = hdrTexture(256, 256, [](int x, int) {
        const float l = x < 128 ? 0.05f : 1.25f;
        return std::array<float, 3>{l, l, l};
    });
    // The first update takes 2.0 over at once, so the split frame has to be approached from above,
    // at the slower darkening rate.
    update(flat(2.0f), 0);
    Adapted a{};
    // 40 steps of 0.25 s make 10 s; at 0.8 per second exp(-8) of the gap of 1.75 is left, about
    // 0.0006 and well inside the tolerance.
    for (int i = 0; i < 40; ++i) a = update(split, 0.25f);
    EXPECT_NEAR(a.fast, 0.25f, 0.01f);
}

TEST_F(ExposureGl, BlackMeasuresTheFloorAndGivesAFiniteFactor) {
    const Adapted a = update(flat(0), 0.1f);
    EXPECT_NEAR(a.fast, 0.0001f, 0.00002f);
    // The floor keeps the division finite: (0.045 / 0.0001) ^ 0.4 is about 11.5, which the upper
    // limit cuts to 1.7.
    EXPECT_FLOAT_EQ(autoExposureFactor(a.fast, {0.045f, 0.4f, 0.7f, 1.7f}), 1.7f);
}

TEST(AutoExposureFactor, ClampedPowerOfKeyOverFast) {
    // In order: the luminance that gives a factor of 1, the power, then the lower and upper limit
    // of the factor.
    const ExposureKey key{0.045f, 0.4f, 0.7f, 1.7f};
    EXPECT_FLOAT_EQ(autoExposureFactor(0.045f, key), 1.0f);
    // About 0.758, between the limits, so this case checks the power itself and not the clamp.
    EXPECT_NEAR(autoExposureFactor(0.09f, key), std::pow(0.5f, 0.4f), 1e-6f);
    EXPECT_FLOAT_EQ(autoExposureFactor(100, key), 0.7f);
    EXPECT_FLOAT_EQ(autoExposureFactor(0, key), 1.0f);  // nothing adapted yet
    EXPECT_FLOAT_EQ(autoExposureFactor(-1, key), 1.0f);
    EXPECT_FLOAT_EQ(autoExposureFactor(std::nanf(""), key), 1.0f);
}

// Level 0 is half the render size. Level 1 is a sixth of the output, or half of level 0 when the
// flag is set, and each later level halves the one before, rounding down. The chain ends before a
// level gets too small: for 320 x 240, 13 x 10 is kept and 6 x 5 is not.
TEST(BloomLevels, SizesFollowTheOutputFromLevelOne) {
    struct Case {
        int rw, rh, ow, oh;
        bool same;
        std::vector<TargetSize> want;
    } cases[] = {
        {1920, 1080, 1920, 1080, false, {{960, 540}, {320, 180}, {160, 90}, {80, 45}, {40, 22}, {20, 11}}},
        // A render scale of a half: level 0 follows the render size, the chain the output.
        {960, 540, 1920, 1080, false, {{480, 270}, {320, 180}, {160, 90}, {80, 45}, {40, 22}, {20, 11}}},
        {960, 540, 1920, 1080, true, {{480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}, {15, 8}}},
        {320, 240, 320, 240, false, {{160, 120}, {53, 40}, {26, 20}, {13, 10}}},
        {15, 400, 15, 400, false, {}}, // level 0 under 8 pixels wide: no bloom
        {16, 16, 16, 16, false, {{8, 8}}},
    };
    for (const Case& c : cases) {
        std::array<TargetSize, kBloomLevels> sizes{};
        const int n = bloomLevelSizes(c.rw, c.rh, c.ow, c.oh, c.same, sizes);
        // Fatal on a mismatch, because the loop below indexes want up to n.
        ASSERT_EQ(size_t(n), c.want.size()) << c.rw << "x" << c.rh;
        for (int i = 0; i < n; ++i) EXPECT_EQ(sizes[size_t(i)], c.want[size_t(i)]) << c.rw << " level " << i;
    }
    // Level 0 to 1 at the full render size shrinks three times: half a destination texel.
    EXPECT_FLOAT_EQ(bloomDownTexel(960, 320), 0.5f / 320);
    // When halving, half a destination texel equals one source texel: 0.5 / 160 = 1 / 320.
    EXPECT_FLOAT_EQ(bloomDownTexel(320, 160), 1.0f / 320);
}

TEST(HalationSizes, QuarterTargetsSigmaAndTaps) {
    EXPECT_EQ(halationSize(1920, 1080), (TargetSize{480, 270}));
    // Quarter sizes round up: 80.25 becomes 81 and 60.75 becomes 61.
    EXPECT_EQ(halationSize(321, 243), (TargetSize{81, 61}));
    EXPECT_EQ(halationSize(1, 1), (TargetSize{1, 1}));
    // Sigma is a share of the quarter height: 1080 / 4 * 0.05 = 13.5.
    EXPECT_FLOAT_EQ(halationSigma(1080, 0.05f), 13.5f);
    // Three sigma rounded up: 40.5 becomes 41. At 2160 lines it would be 81, which the limit holds
    // to 48.
    EXPECT_EQ(halationTaps(halationSigma(1080, 0.05f)), 41);
    EXPECT_FLOAT_EQ(halationSigma(2160, 0.05f), 27.0f);
    EXPECT_EQ(halationTaps(halationSigma(2160, 0.05f)), 48);
    // The plain result would be 0.006; sigma is held to at least 0.3.
    EXPECT_FLOAT_EQ(halationSigma(240, 0.0001f), 0.3f);
}

class BloomGl : public PostPassesGl {
protected:
    void SetUp() override {
        PostPassesGl::SetUp();
        prefilter_ = program("modern.bloomPrefilter", shaders::kBloomPrefilterFS);
        down_ = program("modern.bloomDown", shaders::kBloomDownFS);
        up_ = program("modern.bloomUp", shaders::kBloomUpFS);
    }
    // The sizes passed here set the levels, independently of the texture's own size; false means
    // that no bloom was made.
    bool draw(GLuint hdr, int rw, int rh, int ow, int oh) {
        return bloom_.draw({hdr, rw, rh, ow, oh, &prefilter_, &down_, &up_, triangle()});
    }
    // The largest value and the sum of the composed bloom's red.
    std::pair<float, double> redOfLevel0() {
        const std::vector<float> v = read(bloom_.texture(), GL_RGBA, 4);
        float most = 0;
        double sum = 0;
        for (size_t i = 0; i < v.size(); i += 4) {
            // Checked by itself because std::max(most, NaN) returns most, so the maximum alone
            // would hide a NaN.
            EXPECT_FALSE(std::isnan(v[i])) << "a NaN at texel " << i / 4;
            most = std::max(most, v[i]);
            sum += v[i];
        }
        return {most, sum};
    }
    gl::Program prefilter_, down_, up_;
    Bloom bloom_;
};

TEST_F(BloomGl, MakesTheLevelsFor1080pAndNoneForATinyFrame) {
    const GLuint black = hdrTexture(64, 64, [](int, int) { return std::array<float, 3>{0, 0, 0}; });
    ASSERT_TRUE(draw(black, 1920, 1080, 1920, 1080));
    ASSERT_EQ(bloom_.levelCount(), 6);
    EXPECT_EQ(bloom_.levelSize(0), (TargetSize{960, 540}));
    EXPECT_EQ(bloom_.levelSize(5), (TargetSize{20, 11}));
    EXPECT_NE(bloom_.texture(), 0u);
    // Level 0 would be 7 x 7, under the limit of 8. Drawing after a successful frame also shows
    // that the old levels are not reported any more.
    EXPECT_FALSE(draw(black, 14, 14, 14, 14));
    EXPECT_EQ(bloom_.levelCount(), 0);
    EXPECT_EQ(bloom_.texture(), 0u);
}

TEST_F(BloomGl, ABrightPatchGlowsWhileOneHugeOrNanPixelDoesNot) {
    const int n = 128;
    auto withPixel = [&](float value) {
        return hdrTexture(n, n, [=](int x, int y) {
            const float v = x == 64 && y == 64 ? value : 0.0f;
            return std::array<float, 3>{v, v, v};
        });
    };
    const GLuint patch = hdrTexture(n, n, [](int x, int y) {
        const bool in = x >= 56 && x < 72 && y >= 56 && y < 72;
        return std::array<float, 3>{in ? 20.0f : 0, in ? 20.0f : 0, in ? 20.0f : 0};
    });
    ASSERT_TRUE(draw(patch, n, n, n, n));
    const auto [patchMost, patchSum] = redOfLevel0();
    EXPECT_GT(patchMost, 1.0f);
    // The glow reaches past the patch: a texel of level 0 well outside it is lit.
    const std::vector<float> v = read(bloom_.texture(), GL_RGBA, 4);
    // Level 0 is 64 x 64 and the patch covers its columns 28 to 35, so column 22 of row 32 lies
    // six texels outside.
    EXPECT_GT(v[(size_t(32) * 64 + 22) * 4], 0.001f);

    // 60000 still fits a half float, whose largest value is 65504. That one pixel holds over
    // eleven times the patch's total light (256 * 20 = 5120), yet must leave less than a
    // thousandth of its glow.
    for (float lone : {60000.0f, std::nanf("")}) {
        ASSERT_TRUE(draw(withPixel(lone), n, n, n, n));
        const auto [most, sum] = redOfLevel0();
        EXPECT_LT(most, 0.01f) << lone;
        EXPECT_LT(sum, patchSum * 0.001) << lone;
    }
}

TEST_F(PostPassesGl, HalationMasksWhatStaysBrightAndBlursIt) {
    // The tone mapping source goes first, as GLSL needs a function declared before it is used.
    gl::Program mask = program("modern.haloPre", std::string(shaders::kPbrNeutral) + shaders::kHaloPreFS);
    gl::Program blur = program("modern.haloBlur", shaders::kHaloBlurFS);
    const int n = 128;
    // A bright bar down the middle, the rest dark.
    const GLuint hdr = hdrTexture(n, n, [](int x, int) {
        const float v = x >= 60 && x < 68 ? 8.0f : 0.01f;
        return std::array<float, 3>{v, v, v};
    });
    Halation halation;
    HalationRun run;
    run.hdr = hdr;
    run.renderWidth = n;
    run.renderHeight = n;
    run.exposure = 1;
    run.threshold = 0.7f;
    // A share of the height, not texels: 128 / 4 * 0.05 gives a blur sigma of 1.6 texels.
    run.sigma = 0.05f;
    run.mask = &mask;
    run.blur = &blur;
    run.drawTriangle = triangle();
    ASSERT_TRUE(halation.draw(run));
    ASSERT_TRUE(halation.ready());
    const std::vector<float> r = read(halation.texture(), GL_RED, 1);
    ASSERT_EQ(r.size(), size_t(32 * 32));
    // In the 32 x 32 target the bar fills columns 15 and 16. Column 19 is about two sigma from it,
    // where the blur still reaches; column 2 is over eight sigma away.
    const float centre = r[16 * 32 + 16], near = r[16 * 32 + 19], far = r[16 * 32 + 2];
    EXPECT_GT(centre, 0.3f);
    EXPECT_GT(near, 0.0f);   // blurred out of the bar
    EXPECT_LT(near, centre);
    EXPECT_LT(far, 0.001f);  // the dark parts stay unmasked
    halation.clear();
    EXPECT_EQ(halation.texture(), 0u);
}

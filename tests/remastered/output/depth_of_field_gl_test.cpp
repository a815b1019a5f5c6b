// The depth of field on a fixture of a near fighter (left), a far street (right) and the sky
// above both, each a checkerboard so that a blur shows: the far street goes soft, the fighter
// and the sky away from the street stay exactly as drawn.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/program.h"
#include "remastered/output/depth_of_field.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Draws a small synthetic scene on a GL context, runs the depth of field over it and checks the
// pixels and the GL state that come out. drawScene() fills a colour, a normal and a depth texture,
// run() packs them with the four programs into a DofRun, and dof_ writes its result back into the
// same colour texture. colour() reads that texture, so a test that compares has to take its copy
// before the run. dof_ also carries its history from one run to the next, which makes the order of
// the runs inside a test part of what is tested.
constexpr int kW = 128, kH = 96;
constexpr int kSkyRow = 72; // rows from here up are sky
constexpr int kSplit = 64;  // columns from here on are the far street
// Metres from the eye, one on each side of the 13 m where run() starts the blur: the fighter at 5
// must stay sharp, the street at 60 is far beyond it.
constexpr float kNearZ = 5, kFarZ = 60;

// Writes its own depth, so one fullscreen triangle stands in for geometry at two distances. A view
// distance z becomes clip z over w, uProj[2][2] + uProj[3][2] / z, and is then moved from -1..1 to
// 0..1; the sky takes the far plane's 1.0 and an all-zero normal. The checker of pixel (4, 0) is
// (1 + 0) & 1 = 1, white, and that of (4, 4) is (1 + 1) & 1 = 0, black.
const char* const kFixtureFS = R"(
uniform mat4 uProj;
uniform vec2 uSplit; // the first far column, the first sky row
uniform vec2 uDepths;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oNormal;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float checker = float(((p.x >> 2) + (p.y >> 2)) & 1); // squares of 4 pixels
    if (gl_FragCoord.y >= uSplit.y) {
        gl_FragDepth = 1.0;
        oColor = vec4(0.2, 0.4, 0.8, 1.0);
        oNormal = vec4(0.0);
        return;
    }
    float z = gl_FragCoord.x >= uSplit.x ? uDepths.y : uDepths.x;
    gl_FragDepth = (uProj[2][2] + uProj[3][2] / z) * 0.5 + 0.5;
    oColor = vec4(vec3(checker), 1.0);
    oNormal = vec4(0.5, 0.5, 0.0, 1.0);
}
)";

// GoogleTest makes a new fixture object for each test, so dof_ starts every test without a history
// from the one before.
class DepthOfFieldGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        // Stays bound for the whole test: the draws fetch no vertex attributes, but a core profile
        // still refuses to draw without a vertex array.
        glBindVertexArray(vao_);
        const std::string common = shaders::kDofCommon;
        ASSERT_TRUE(fixture_.build("fixture", shaders::kFullscreenVS, kFixtureFS));
        ASSERT_TRUE(down_.build("modern.dofDown", shaders::kFullscreenVS, common + shaders::kDofDownFS));
        ASSERT_TRUE(blur_.build("modern.dofBlur", shaders::kFullscreenVS, shaders::kDofBlurFS));
        ASSERT_TRUE(history_.build("modern.dofHistory", shaders::kFullscreenVS, common + shaders::kDofHistoryFS));
        ASSERT_TRUE(composite_.build("modern.dofComposite", shaders::kFullscreenVS, common + shaders::kDofCompositeFS));
        glGenFramebuffers(1, &sceneFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        gl::allocateTargetTexture(colour_, GL_RGBA16F, kW, kH, GL_RGBA, GL_FLOAT, GL_LINEAR);
        gl::allocateTargetTexture(normals_, GL_RGBA8, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
        gl::allocateTargetTexture(depth_, GL_DEPTH24_STENCIL8, kW, kH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                  GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, normals_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        // A new framebuffer draws to attachment 0 alone; without this list the shader's oNormal at
        // location 1 would be dropped.
        const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, both);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // A second framebuffer over the same colour texture, without the normals and the depth.
        // The run gets those two as inputs, and a texture must not be sampled while it is attached
        // to the target being drawn.
        glGenFramebuffers(1, &colourFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, colourFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        projection_ = perspective(1.0f, float(kH) / float(kW), 0.1f, 200.0f);
    }
    void TearDown() override {
        // Comes before the base class's TearDown, since GL objects have to be deleted while their
        // context is still current.
        dof_.release();
        glDeleteFramebuffers(1, &sceneFbo_);
        glDeleteFramebuffers(1, &colourFbo_);
        for (GLuint t : {colour_, normals_, depth_}) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }

    void drawScene() {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(0, 0, kW, kH);
        // Depth is written only while the depth test is on, so it is enabled and GL_ALWAYS lets
        // every fragment through. The triangle covers the whole target, so nothing needs clearing
        // first.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        fixture_.use();
        fixture_.setMat4("uProj", projection_);
        fixture_.setVec2("uSplit", float(kSplit), float(kSkyRow));
        fixture_.setVec2("uDepths", kNearZ, kFarZ);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthFunc(GL_LEQUAL);
    }

    // A run of the fixture: the play zone at the fighter (the blur from 13 m), 8 pixels of
    // blur at this height.
    DofRun run(float amount = 1, Vec3 eye = {}) {
        DofRun r;
        r.renderWidth = kW;
        r.renderHeight = kH;
        r.colour = colour_;
        r.depth = depth_;
        r.normals = normals_;
        r.amount = amount;
        r.playZone = kNearZ;
        // The start is playZone + dofStart but at least dofMinStart: 5 + 8 = 13, above 10.
        r.dofStart = 8;
        r.dofMinStart = 10;
        // dofBlur counts pixels at 1080 rows, so the wanted 8 are scaled up to 8 * 1080 / 96 = 90,
        // which comes back to 8 at this height.
        r.dofBlur = 8.0f * 1080 / kH;
        // The target moves with the eye, so the view keeps looking along +z and another eye
        // changes the position alone, never the direction.
        r.view = lookAt(eye, eye + Vec3{0, 0, 1}, {0, 1, 0});
        r.projection = projection_;
        r.eye = eye;
        r.down = &down_;
        r.blur = &blur_;
        r.history = &history_;
        r.composite = &composite_;
        r.bindSceneColour = [this] {
            glBindFramebuffer(GL_FRAMEBUFFER, colourFbo_);
            glViewport(0, 0, kW, kH);
        };
        r.drawTriangle = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
        return r;
    }

    std::vector<float> colour() const {
        std::vector<float> v(size_t(kW) * kH * 4);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
        return v;
    }
    // Four floats a pixel, rows from the bottom as in gl_FragCoord: pixel (94, 30) starts at (30 *
    // 128 + 94) * 4 = 15736.
    static const float* at(const std::vector<float>& v, int x, int y) { return &v[(size_t(y) * kW + size_t(x)) * 4]; }
    // Whether every pixel of the box [x0, x1) x [y0, y1) is as it was.
    static bool same(const std::vector<float>& a, const std::vector<float>& b, int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 4; ++k)
                    if (at(a, x, y)[k] != at(b, x, y)[k]) return false;
        return true;
    }
    // The mean and the variance of red over a box.
    static std::pair<float, float> spread(const std::vector<float>& v, int x0, int x1, int y0, int y1) {
        // The variance is the mean of the squares less the square of the mean. A box with as many
        // white squares as black ones has the mean 0.5 and the variance 0.5 - 0.25 = 0.25.
        double sum = 0, square = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                sum += at(v, x, y)[0];
                square += double(at(v, x, y)[0]) * at(v, x, y)[0];
            }
        const double mean = sum / n;
        return {float(mean), float(square / n - mean * mean)};
    }

    GLuint vao_ = 0, sceneFbo_ = 0, colourFbo_ = 0, colour_ = 0, normals_ = 0, depth_ = 0;
    gl::Program fixture_, down_, blur_, history_, composite_;
    Mat4 projection_;
    DepthOfField dof_;
};

} // namespace

TEST_F(DepthOfFieldGl, TheFarStreetBlursWhileTheFighterAndTheOpenSkyStaySharp) {
    drawScene();
    const std::vector<float> before = colour();
    ASSERT_TRUE(dof_.run(run()));
    const std::vector<float> after = colour();
    // The box runs right up to the split, so it also catches street colour that bleeds onto the
    // fighter's edge.
    EXPECT_TRUE(same(before, after, 0, kSplit, 0, kSkyRow)) << "nothing nearer than the start blurs";
    EXPECT_TRUE(same(before, after, 0, kSplit - 16, kSkyRow + 8, kH)) << "sky that no far blur reaches stays";
    // The 12 pixels left free towards the fighter and the sky are more than the blur's 8, which
    // keeps their colours out of the figures. The box holds 12 x 13 whole squares, so the sharp
    // variance is 0.25 and the limit below 0.075.
    const auto [sharpMean, sharpVariance] = spread(before, kSplit + 12, kW - 4, 8, kSkyRow - 12);
    const auto [mean, variance] = spread(after, kSplit + 12, kW - 4, 8, kSkyRow - 12);
    EXPECT_LT(variance, 0.3f * sharpVariance) << "the far checkerboard goes soft";
    // A blur only moves light around, so the mean has to hold while the variance falls.
    EXPECT_NEAR(mean, sharpMean, 0.05f);
    // The sky just above the street takes the cover of the street's blur.
    EXPECT_FALSE(same(before, after, kSplit + 8, kW - 8, kSkyRow, kSkyRow + 2));
}

TEST_F(DepthOfFieldGl, ShowPaintsTheBlurredAreaMagentaByItsShare) {
    drawScene();
    DofRun r = run();
    r.show = true;
    ASSERT_TRUE(dof_.run(r));
    const std::vector<float> after = colour();
    const float* far = at(after, kSplit + 30, 30);
    // The float target can hold values above 1. At full share the magenta replaces the checker
    // entirely, hence an exact 4, 0, 4.
    EXPECT_NEAR(far[0], 4.0f, 0.01f);
    EXPECT_NEAR(far[1], 0.0f, 0.01f);
    EXPECT_NEAR(far[2], 4.0f, 0.01f);
    EXPECT_EQ(far[3], 1.0f) << "the scene's alpha stays";
    const float* fighter = at(after, 20, 30);
    // The fighter's checker is 0 or 1, so a blue above 1 could only come from the magenta.
    EXPECT_LE(fighter[2], 1.0f);
}

TEST_F(DepthOfFieldGl, TheHistoryLastsUntilASkipACutOrTheSwitch) {
    drawScene();
    ASSERT_TRUE(dof_.run(run()));
    EXPECT_FALSE(dof_.historyUsed()) << "the first frame has no history";
    ASSERT_TRUE(dof_.run(run()));
    EXPECT_TRUE(dof_.historyUsed());
    // A jump of 3 m is a cut: one frame from its own blur, then the history again.
    ASSERT_TRUE(dof_.run(run(1, {3, 0, 0})));
    EXPECT_FALSE(dof_.historyUsed());
    ASSERT_TRUE(dof_.run(run(1, {3, 0, 0})));
    EXPECT_TRUE(dof_.historyUsed());
    // No amount: nothing drawn, and the next frame starts afresh.
    const std::vector<float> before = colour();
    // The eye is that of the run before, so the missing history two lines on comes from the skip
    // and not from a cut.
    EXPECT_FALSE(dof_.run(run(0, {3, 0, 0})));
    EXPECT_EQ(colour(), before);
    ASSERT_TRUE(dof_.run(run(1, {3, 0, 0})));
    EXPECT_FALSE(dof_.historyUsed());
    DofRun off = run(1, {3, 0, 0});
    // The run before left a history and the camera stands still, so only the switch can keep it
    // from being used.
    off.historyOff = true;
    ASSERT_TRUE(dof_.run(off));
    EXPECT_FALSE(dof_.historyUsed());
}

TEST_F(DepthOfFieldGl, ItPutsBackTheStateOfTheScenePass) {
    drawScene();
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    // Unlike the full 128 x 96 viewport that bindSceneColour sets, so a viewport that is not put
    // back shows.
    glViewport(3, 4, 50, 60);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    fixture_.use();
    glActiveTexture(GL_TEXTURE2);
    ASSERT_TRUE(dof_.run(run()));
    GLint fbo = 0, viewport[4] = {}, program = 0, unit = 0, func = 0, src = 0, dstAlpha = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    EXPECT_EQ(GLuint(fbo), sceneFbo_);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_EQ(GLuint(program), fixture_.id);
    // GL answers with the enum GL_TEXTURE2, not with the index 2.
    EXPECT_EQ(unit, GL_TEXTURE2);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dstAlpha, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // drawScene() turns blending off by itself but leaves culling as it finds it, so both are
    // cleared here.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

// The occlusion trace on a fixture of two depths side by side: the nearer half occludes the
// farther one next to it unless the nearer half is a character.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/program.h"
#include "remastered/output/ssao.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kW = 128, kH = 96;
constexpr float kNear = 0.5f, kFar = 100.0f;

const char* const kFixtureFS = R"(
// Left of the split one view distance and flag, right of it the other.
uniform float uSplit;
uniform vec2 uDepths;
uniform vec2 uAlphas;
layout(location = 0) out vec4 oColor;
void main() {
    bool left = gl_FragCoord.x < uSplit;
    gl_FragDepth = left ? uDepths.x : uDepths.y;
    oColor = vec4(0.5, 0.5, 1.0, left ? uAlphas.x : uAlphas.y);
}
)";

// SetUp builds the programs and one framebuffer of normals and depth; drawFixture fills it,
// occlusion runs the trace over it and reads the result back, and besideTheStep reduces that to
// one number. The textures start with undefined contents, so a test has to draw before it traces.
class SsaoGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        auto build = [](gl::Program& p, const char* name, const std::string& fs) {
            ASSERT_TRUE(p.build(name, shaders::kFullscreenVS, fs));
        };
        build(fixture_, "fixture", kFixtureFS);
        build(flag_, "modern.ssaoFlag", shaders::kSsaoFlagFS);
        build(z_, "modern.ssaoZ", shaders::kSsaoZFS);
        build(trace_, "modern.ssao", shaders::kSsaoFS);
        build(blur_, "modern.ssaoBlur", shaders::kSsaoBlurFS);
        normals_ = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        depth_ = texture(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, normals_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // A plain hemisphere kernel, growing outwards.
        for (int i = 0; i < 16; ++i) {
            // The turn of about 2.4 radians spreads the directions around the axis, while r grows
            // from 0.2 at i = 0 to 1 at i = 15. A sample is about 0.99 r long, so the kernel stays
            // inside the unit hemisphere around +z.
            const float a = float(i) * 2.3999632f, r = 0.2f + 0.8f * float(i) / 15;
            kernel_[size_t(i)] = Vec3{std::cos(a) * 0.7f * r, std::sin(a) * 0.7f * r, 0.7f * r};
        }
        projection_ = perspective(1.0f, float(kH) / float(kW), kNear, kFar);
    }
    void TearDown() override {
        // The GL objects go before the base's TearDown, because deleting them needs the context.
        ssao_.release();
        glDeleteFramebuffers(1, &fbo_);
        for (GLuint t : {normals_, depth_}) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }
    static GLuint texture(GLenum internal, GLenum format, GLenum type) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), kW, kH, 0, format, type, nullptr);
        // The default minifying filter wants mipmaps, and with level 0 alone the texture would be
        // incomplete. Nearest also keeps depths and flags from blending across the split.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }
    // Clip z over w, with w taken as viewZ, moved from -1..1 to 0..1. With near 0.5 and far 100, 4
    // m gives about 0.879 and 4.6 m about 0.896. The trace must get the same projection_, or it
    // would work with other distances.
    float windowDepth(float viewZ) const {
        return (projection_.m[10] + projection_.m[14] / viewZ + 1) * 0.5f;
    }
    // The left half at 4 m, the right half at 4.6 m; each half a character or not.
    void drawFixture(bool leftCharacter, bool rightCharacter) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kW, kH);
        glEnable(GL_DEPTH_TEST);
        // Depth is written only while the depth test is enabled, so the test stays on and
        // GL_ALWAYS lets each draw replace the last one without a clear.
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        fixture_.use();
        // The split is at 64: pixel centre 63.5 is left of it and 64.5 right, so column 64 is the
        // first of the farther half.
        fixture_.setFloat("uSplit", kW / 2);
        fixture_.setVec2("uDepths", windowDepth(4.0f), windowDepth(4.6f));
        fixture_.setVec2("uAlphas", leftCharacter ? 0.5f : 1.0f, rightCharacter ? 0.5f : 1.0f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthFunc(GL_LEQUAL);
    }
    std::vector<float> occlusion(bool half) {
        SsaoRun run;
        run.renderWidth = kW;
        run.renderHeight = kH;
        run.half = half;
        run.normalsFramebuffer = fbo_;
        run.normals = normals_;
        run.normalsDepth = depth_;
        run.projection = projection_;
        run.kernel = &kernel_;
        run.radius = 1.4f;
        run.samples = 16;
        run.flag = &flag_;
        run.depth = &z_;
        run.trace = &trace_;
        run.blur = &blur_;
        run.drawTriangle = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
        EXPECT_TRUE(ssao_.run(run));
        // glGetTexImage writes the whole level, so this buffer counts on the occlusion texture
        // being kW by kH for the half-size trace too. A value of 1 is open, a lower one darker.
        std::vector<float> v(size_t(kW) * kH);
        glBindTexture(GL_TEXTURE_2D, ssao_.occlusion());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, v.data());
        return v;
    }
    // The mean occlusion of the columns just right of the split, middle rows.
    static float besideTheStep(const std::vector<float>& v) {
        double sum = 0;
        int n = 0;
        // Rows 24 to 71 and columns 66 to 71, 288 values in all; the two columns right at the
        // split are left out.
        for (int y = kH / 4; y < kH * 3 / 4; ++y)
            for (int x = kW / 2 + 2; x < kW / 2 + 8; ++x, ++n) sum += v[size_t(y) * kW + size_t(x)];
        return float(sum / n);
    }
    GLuint vao_ = 0, fbo_ = 0, normals_ = 0, depth_ = 0;
    gl::Program fixture_, flag_, z_, trace_, blur_;
    std::array<Vec3, 16> kernel_{};
    Mat4 projection_;
    Ssao ssao_;
};

} // namespace

TEST_F(SsaoGl, AWallDarkensAFighterButNotTheReverse) {
    for (bool half : {true, false}) {
        // Scenery in front of scenery: the far side of the step is darkened.
        drawFixture(false, false);
        const float scenery = besideTheStep(occlusion(half));
        // A wall in front of a fighter: the fighter receives it.
        drawFixture(false, true);
        const float fighter = besideTheStep(occlusion(half));
        // A fighter in front of a wall: the wall stays open.
        drawFixture(true, false);
        const float wall = besideTheStep(occlusion(half));
        // Without this bound the next check would also pass if nothing were darkened at all, both
        // means being 1.
        EXPECT_LT(scenery, 0.95f) << half;
        EXPECT_NEAR(fighter, scenery, 0.02f) << half;
        EXPECT_GT(wall, 0.99f) << half;
    }
}

TEST_F(SsaoGl, OpenFloorAndEmptyPixelsStayOpen) {
    drawFixture(false, false);
    const std::vector<float> v = occlusion(true);
    // Far from the step, a flat plane facing the camera occludes nothing.
    EXPECT_GT(v[size_t(kH / 2) * kW + 10], 0.99f);
    // Nothing drawn (depth 1) is never occluded.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearDepth(1.0);
    // Only depth is cleared, with the depth mask still on from drawFixture. Normals and flags keep
    // their old contents, so the depth of 1 alone has to keep the pixels open.
    glClear(GL_DEPTH_BUFFER_BIT);
    for (float o : occlusion(true)) ASSERT_EQ(o, 1.0f);
    EXPECT_EQ(ssaoTraceSize(kW, kH, true), (TargetSize{kW / 2, kH / 2}));
    // Half of 1 is 0 in integers, so the half size has to be held at 1 at least.
    EXPECT_EQ(ssaoTraceSize(1, 1, true), (TargetSize{1, 1}));
    EXPECT_EQ(ssaoTraceSize(kW, kH, false), (TargetSize{kW, kH}));
}

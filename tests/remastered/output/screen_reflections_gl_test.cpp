// The screen-space reflections on a fixture of a floor before a red wall, drawn analytically
// into scene targets of the game's layout: where the trace is sure, the floor's environment
// reflection (blue) is swapped for the wall it mirrors (red).
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/program.h"
#include "remastered/output/screen_reflections.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kW = 128, kH = 96;
constexpr float kNear = 0.1f, kFar = 200.0f;

// Per pixel the nearer of a floor (y = uFloor, from the view depth uFloorFrom on) and a wall
// across the view (z = uWall, none when 0); the floor reflects with the given smoothness and
// normals alpha, the wall does not; where neither is, the sky.
const char* const kFixtureFS = R"(
uniform mat4 uProj;
uniform vec2 uSize;
uniform float uFloor;
uniform float uWall;
uniform float uSmooth;
uniform float uFloorAlpha;
uniform float uFloorFrom;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oEnv;
layout(location = 2) out vec4 oTint;
layout(location = 3) out vec4 oNormal;
void main() {
    vec2 ndc = gl_FragCoord.xy / uSize * 2.0 - 1.0;
    vec3 d = vec3(ndc.x / uProj[0][0], ndc.y / uProj[1][1], 1.0);
    float tFloor = d.y < 0.0 && uFloor / d.y >= uFloorFrom ? uFloor / d.y : 1e9;
    float tWall = uWall > 0.0 ? uWall : 1e9;
    float t = min(tFloor, tWall);
    if (t > 1e8) {
        gl_FragDepth = 1.0;
        oColor = vec4(0.2, 0.3, 0.4, 1.0);
        oEnv = vec4(0.0);
        oTint = vec4(0.0);
        oNormal = vec4(0.0);
        return;
    }
    float z = d.z * t;
    gl_FragDepth = (uProj[2][2] + uProj[3][2] / z) * 0.5 + 0.5;
    if (tWall < tFloor) {
        oColor = vec4(2.0, 0.0, 0.0, 1.0);
        oEnv = vec4(0.0);
        oTint = vec4(0.0);
        oNormal = vec4(0.5, 0.5, 0.0, 0.25);
    } else {
        oColor = vec4(0.1, 0.1, 0.6, 1.0);
        oEnv = vec4(0.0, 0.0, 0.5, 1.0);
        oTint = vec4(1.0, 1.0, 1.0, uSmooth);
        oNormal = vec4(0.5, 1.0, 0.5, uFloorAlpha);
    }
}
)";

struct Scene {
    float floorY = -1; // metres below the camera
    float wall = 6;    // the wall's view depth (0: none)
    float smoothness = 1;
    float floorAlpha = 1; // 1 reflects, 0.75 water
    float floorFrom = 0;  // the view depth where the floor begins
};

class ReflectionsGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        ASSERT_TRUE(fixture_.build("fixture", shaders::kFullscreenVS, kFixtureFS));
        ASSERT_TRUE(trace_.build("modern.ssr", shaders::kFullscreenVS, shaders::kSsrFS));
        ASSERT_TRUE(composite_.build("modern.ssrComposite", shaders::kFullscreenVS, shaders::kSsrCompositeFS));
        const GLenum formats[4] = {GL_RGBA16F, GL_RGBA16F, GL_RGBA8, GL_RGBA8};
        glGenFramebuffers(1, &sceneFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        for (int i = 0; i < 4; ++i) {
            gl::allocateTargetTexture(targets_[i], formats[i], kW, kH, GL_RGBA, i < 2 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                      GL_LINEAR);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, targets_[i], 0);
        }
        gl::allocateTargetTexture(depth_, GL_DEPTH24_STENCIL8, kW, kH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                  GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        const GLenum all[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
        glDrawBuffers(4, all);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glGenFramebuffers(1, &colourFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, colourFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets_[0], 0);
        projection_ = perspective(1.0f, float(kH) / float(kW), kNear, kFar);
    }
    void TearDown() override {
        reflections_.release();
        glDeleteFramebuffers(1, &sceneFbo_);
        glDeleteFramebuffers(1, &colourFbo_);
        for (GLuint t : targets_) glDeleteTextures(1, &t);
        glDeleteTextures(1, &depth_);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }

    void drawScene(const Scene& s) {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(0, 0, kW, kH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        fixture_.use();
        fixture_.setMat4("uProj", projection_);
        fixture_.setVec2("uSize", float(kW), float(kH));
        fixture_.setFloat("uFloor", s.floorY);
        fixture_.setFloat("uWall", s.wall);
        fixture_.setFloat("uSmooth", s.smoothness);
        fixture_.setFloat("uFloorAlpha", s.floorAlpha);
        fixture_.setFloat("uFloorFrom", s.floorFrom);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthFunc(GL_LEQUAL);
    }

    // The fixture's run with its own programs; a test may swap what it wants to see missing.
    ReflectionRun fixtureRun(int debugView = 0) {
        ReflectionRun run;
        run.renderWidth = kW;
        run.renderHeight = kH;
        run.sceneColour = targets_[0];
        run.environment = targets_[1];
        run.tint = targets_[2];
        run.normals = targets_[3];
        run.depth = depth_;
        run.projection = projection_;
        run.debugView = debugView;
        run.trace = &trace_;
        run.composite = &composite_;
        run.bindSceneColour = [this] {
            glBindFramebuffer(GL_FRAMEBUFFER, colourFbo_);
            glViewport(0, 0, kW, kH);
        };
        run.drawTriangle = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
        return run;
    }

    bool reflect(int debugView = 0) { return reflections_.run(fixtureRun(debugView)); }

    std::vector<float> colour() const {
        std::vector<float> v(size_t(kW) * kH * 4);
        glBindTexture(GL_TEXTURE_2D, targets_[0]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
        return v;
    }
    static const float* at(const std::vector<float>& v, int x, int y) { return &v[(size_t(y) * kW + size_t(x)) * 4]; }

    // The rows (from the bottom) where the floor of a scene reaches a view depth.
    int floorRowAt(float floorY, float viewDepth) const {
        const float ndcY = floorY / viewDepth * projection_.m[5];
        return int((ndcY * 0.5f + 0.5f) * kH);
    }

    // The mean change of red and of blue over the floor pixels of a band of rows.
    struct Change {
        float red = 0, blue = 0;
    };
    static Change change(const std::vector<float>& before, const std::vector<float>& after, int row0, int row1) {
        Change c;
        int n = 0;
        for (int y = row0; y <= row1; ++y)
            for (int x = kW / 4; x < 3 * kW / 4; ++x) {
                c.red += at(after, x, y)[0] - at(before, x, y)[0];
                c.blue += at(after, x, y)[2] - at(before, x, y)[2];
                ++n;
            }
        c.red /= float(n);
        c.blue /= float(n);
        return c;
    }

    GLuint vao_ = 0, sceneFbo_ = 0, colourFbo_ = 0, depth_ = 0;
    GLuint targets_[4] = {0, 0, 0, 0};
    gl::Program fixture_, trace_, composite_;
    Mat4 projection_;
    ScreenReflections reflections_;
};

} // namespace

TEST(ReflectionSizes, TheTraceRunsAtHalfTheRenderSizeOverAFullMipChain) {
    struct Case {
        int w, h, traceW, traceH, mips;
    };
    const Case cases[] = {{1, 1, 1, 1, 1},           {2, 1, 1, 1, 2},
                          {1280, 720, 640, 360, 11}, {1920, 1080, 960, 540, 11},
                          {1281, 721, 640, 360, 11}, {2048, 3, 1024, 1, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(reflectionTraceSize(c.w, c.h), (TargetSize{c.traceW, c.traceH})) << c.w << "x" << c.h;
        EXPECT_EQ(sceneMipCount(c.w, c.h), c.mips) << c.w << "x" << c.h;
    }
}

TEST_F(ReflectionsGl, ASmoothFloorSwapsItsEnvironmentForTheWallItMirrors) {
    drawScene({});
    const std::vector<float> before = colour();
    ASSERT_TRUE(reflect());
    const std::vector<float> after = colour();
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, reflections_.traceTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, kW / 2);
    EXPECT_EQ(h, kH / 2);
    EXPECT_EQ(reflections_.mipCount(), 8);
    // The floor from 3 to 5 m: its mirrored rays climb the wall at 6 m.
    const Change c = change(before, after, floorRowAt(-1, 3), floorRowAt(-1, 5));
    EXPECT_GT(c.red, 1.2f) << "the red wall is reflected";
    EXPECT_LT(c.blue, -0.3f) << "the blue environment reflection is taken out";
    // The wall itself reflects nothing.
    const int wallRow = floorRowAt(-1, 6) + 6;
    for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at(after, x, wallRow)[k], at(before, x, wallRow)[k]);
}

TEST_F(ReflectionsGl, TheTracedReflectionFadesInWithSmoothnessAndNeverBelowItsThreshold) {
    drawScene({});
    std::vector<float> before = colour();
    ASSERT_TRUE(reflect());
    const int row0 = floorRowAt(-1, 3), row1 = floorRowAt(-1, 5);
    const Change mirror = change(before, colour(), row0, row1);

    Scene fading;
    fading.smoothness = 0.2f;
    drawScene(fading);
    before = colour();
    ASSERT_TRUE(reflect());
    const Change half = change(before, colour(), row0, row1);
    EXPECT_GT(half.red, 0.05f);
    EXPECT_LT(half.red, 0.6f * mirror.red);

    Scene rough;
    rough.smoothness = 0.1f;
    drawScene(rough);
    before = colour();
    ASSERT_TRUE(reflect());
    EXPECT_EQ(colour(), before) << "a surface below 0.12 smoothness never traces";
}

TEST_F(ReflectionsGl, RaysThatFindNothingLeaveTheEnvironmentReflection) {
    // No wall: every mirrored ray climbs into the sky, off the screen or past 40 m.
    Scene open;
    open.wall = 0;
    drawScene(open);
    const std::vector<float> before = colour();
    ASSERT_TRUE(reflect());
    // (Grazing rays far out may graze the floor they left, at a confidence near 0.)
    const std::vector<float> after = colour();
    float largest = 0;
    for (size_t i = 0; i < after.size(); ++i) largest = std::max(largest, std::abs(after[i] - before[i]));
    EXPECT_LT(largest, 0.01f);
}

TEST_F(ReflectionsGl, AFarMirrorKeepsItsEnvironmentWhileFarWaterStillReflects) {
    // The floor 4 m down from 30 m on, the wall at 34 m: view depths where the probes take over.
    Scene far;
    far.floorY = -4;
    far.wall = 34;
    far.floorFrom = 30;
    const int row0 = floorRowAt(-4, 30.5f), row1 = floorRowAt(-4, 33.2f);
    ASSERT_LE(row0, row1);
    drawScene(far);
    std::vector<float> before = colour();
    ASSERT_TRUE(reflect());
    const Change floor = change(before, colour(), row0, row1);
    EXPECT_NEAR(floor.red, 0.0f, 1e-6f);
    EXPECT_NEAR(floor.blue, 0.0f, 1e-6f);

    far.floorAlpha = 0.75f;
    drawScene(far);
    before = colour();
    ASSERT_TRUE(reflect());
    const Change water = change(before, colour(), row0, row1);
    EXPECT_GT(water.red, 0.3f) << "water keeps its traced reflection at any distance";
}

TEST_F(ReflectionsGl, WithoutItsProgramsItChangesNothing) {
    drawScene({});
    const std::vector<float> before = colour();
    gl::Program none;
    ReflectionRun run = fixtureRun();
    run.trace = &none;
    run.bindSceneColour = [] {};
    EXPECT_FALSE(reflections_.run(run));
    EXPECT_EQ(colour(), before);
}

// The motion blur's velocities, tile reductions and gather on small synthetic frames, drawn
// with the game's own fragment shaders (the velocity's vertex side is a plain moving band here,
// in place of the skinned fighter).
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/program.h"
#include "remastered/output/motion_blur.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// A band of columns [uBand.x, uBand.y) in clip x over the whole height at depth uZ, which moved
// by uShift (clip units) since the previous frame.
const char* const kBandVS = R"(
uniform vec2 uBand;
uniform float uShift;
uniform float uZ;
out vec4 vClipNow;
out vec4 vClipPrev;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec4 p = vec4(mix(uBand.x, uBand.y, corner.x), corner.y * 2.0 - 1.0, uZ, 1.0);
    vClipNow = p;
    vClipPrev = p - vec4(uShift, 0.0, 0.0, 0.0);
    gl_Position = p;
}
)";

constexpr int kW = 128, kH = 48; // 8 x 3 tiles

class MotionBlurGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        ASSERT_TRUE(band_.build("test.band", kBandVS, shaders::kVelocityFS));
        ASSERT_TRUE(tileMax_.build("modern.tilemax", shaders::kFullscreenVS, shaders::kTileMaxFS));
        ASSERT_TRUE(neighborMax_.build("modern.neighbormax", shaders::kFullscreenVS, shaders::kNeighborMaxFS));
        ASSERT_TRUE(gather_.build("modern.motionblur", shaders::kFullscreenVS, shaders::kMotionBlurFS));
        // The scene's depth: everything far.
        glGenTextures(1, &depth_);
        glBindTexture(GL_TEXTURE_2D, depth_);
        std::vector<uint32_t> far(size_t(kW) * kH, 0xFFFFFF00u);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kW, kH, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                     far.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    void TearDown() override {
        glDeleteTextures(1, &depth_);
        for (GLuint t : textures_) glDeleteTextures(1, &t);
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }

    // The band of pixel columns [x0, x1) moving shiftPx to the right, at depth z.
    MotionVelocityRun run(float x0, float x1, float shiftPx, float maxSmear, float z = 0) {
        MotionVelocityRun r;
        r.renderWidth = kW;
        r.renderHeight = kH;
        r.sceneDepthStencil = depth_;
        r.maxSmear = maxSmear;
        r.velocity = &band_;
        r.tileMax = &tileMax_;
        r.neighborMax = &neighborMax_;
        r.drawTriangle = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
        r.drawFighters = [=](gl::Program& p) {
            p.setVec2("uBand", x0 / kW * 2 - 1, x1 / kW * 2 - 1);
            p.setFloat("uShift", shiftPx / kW * 2);
            p.setFloat("uZ", z);
            p.setFloat("uScale", 1);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        };
        return r;
    }
    static std::vector<float> read(GLuint texture) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<float> v(size_t(w) * size_t(h) * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
        return v;
    }
    static const float* at(const std::vector<float>& v, int w, int x, int y) { return &v[(size_t(y) * w + x) * 4]; }

    GLuint colourTexture(const std::function<float(int)>& column) {
        std::vector<float> texels(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float* t = &texels[(size_t(y) * kW + x) * 4];
                t[0] = t[1] = t[2] = column(x);
                t[3] = 0.5f;
            }
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kW, kH, 0, GL_RGBA, GL_FLOAT, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textures_.push_back(t);
        return t;
    }

    GLuint vao_ = 0, depth_ = 0;
    gl::Program band_, tileMax_, neighborMax_, gather_;
    std::vector<GLuint> textures_;
};

TEST_F(MotionBlurGl, VelocitiesAreDrawnShortenedAndReducedToTiles) {
    struct Case {
        float shift, maxSmear;
        float want; // the smear drawn, in pixels
    } cases[] = {
        {8, 0.5f, 8},         // within the longest smear (24 px)
        {40, 0.5f, 24},       // shortened to 0.5 x 48 px, its direction kept
        {-40, 0.12f, -5.76f}, // 0.12 x 48 px, to the left
    };
    for (const Case& c : cases) {
        MotionBlur blur;
        ASSERT_TRUE(blur.drawVelocities(run(16, 32, c.shift, c.maxSmear)));
        EXPECT_EQ(blur.tiles(), (MotionTiles{8, 3}));
        const std::vector<float> v = read(blur.velocity());
        EXPECT_NEAR(at(v, kW, 20, 10)[0], c.want, 0.02f) << c.shift;
        EXPECT_NEAR(at(v, kW, 20, 10)[1], 0, 1e-3f);
        EXPECT_EQ(at(v, kW, 20, 10)[3], 1) << "drawn by a fighter";
        EXPECT_EQ(at(v, kW, 40, 10)[3], 0) << "outside the band";
        EXPECT_EQ(at(v, kW, 40, 10)[0], 0);

        // The tile of columns 16..31 holds the band's velocity, its neighbours none.
        const std::vector<float> tiles = read(blur.tileMaximum());
        for (int ty = 0; ty < 3; ++ty) {
            EXPECT_NEAR(at(tiles, 8, 1, ty)[0], c.want, 0.02f) << c.shift;
            EXPECT_EQ(at(tiles, 8, 0, ty)[0], 0);
            EXPECT_EQ(at(tiles, 8, 2, ty)[0], 0);
        }
        // The neighbourhood reaches ceil(longest / 2 / 16) + 1 tiles each way.
        const int reach = motionBlurReach(kH * c.maxSmear);
        const std::vector<float> near = read(blur.neighbourMaximum());
        for (int tx = 0; tx < 8; ++tx)
            EXPECT_NEAR(at(near, 8, tx, 2)[0], std::abs(tx - 1) <= reach ? c.want : 0.0f, 0.02f)
                << c.shift << " tile " << tx;

        const MotionTrace trace = blur.readTrace();
        EXPECT_EQ(trace.drawnTexels, 16 * kH);
        EXPECT_NEAR(trace.largestTexel, std::abs(c.want), 0.02f);
        EXPECT_NEAR(trace.largestTile, std::abs(c.want), 0.02f);
        EXPECT_EQ(trace.movingTiles, std::abs(c.want) > 2 ? 3 : 0);
    }
}

TEST_F(MotionBlurGl, TheFightersAreHiddenByWhatIsInFrontOfThem) {
    MotionBlur blur;
    // The band at window depth 0.75: the far scene lets it through, a scene at 0.25 hides it.
    ASSERT_TRUE(blur.drawVelocities(run(16, 32, 8, 0.5f, 0.5f)));
    EXPECT_EQ(blur.readTrace().drawnTexels, 16 * kH);
    glBindTexture(GL_TEXTURE_2D, depth_);
    std::vector<uint32_t> nearer(size_t(kW) * kH, 0x40000000u); // window depth 0.25
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kW, kH, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nearer.data());
    ASSERT_TRUE(blur.drawVelocities(run(16, 32, 8, 0.5f, 0.5f)));
    EXPECT_EQ(blur.readTrace().drawnTexels, 0);
    EXPECT_EQ(blur.readTrace().largestTile, 0);
}

TEST_F(MotionBlurGl, TheGatherSmearsAlongTheMotionAndLeavesStillTilesAlone) {
    MotionBlur blur;
    EXPECT_FALSE(blur.gather({})) << "no velocities yet";
    // A bright column at x = 24 in a band moving 16 px to the right; a second one far away in
    // tiles that do not move.
    const GLuint colour = colourTexture([](int x) { return x == 24 || x == 100 ? 1.0f : 0.0f; });
    ASSERT_TRUE(blur.drawVelocities(run(8, 40, 16, 0.5f)));
    gl::Framebuffer out;
    ASSERT_TRUE(out.ensure(kW, kH, GL_RGBA16F, false));
    glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    glViewport(0, 0, kW, kH);
    glDisable(GL_DEPTH_TEST);
    MotionGatherRun g;
    g.colour = colour;
    g.depth = depth_;
    g.renderWidth = g.outputWidth = kW;
    g.renderHeight = g.outputHeight = kH;
    g.projection = perspective(1.0f, float(kW) / kH, 0.1f, 100.0f);
    g.maxSamples = 48;
    g.gather = &gather_;
    g.drawTriangle = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
    ASSERT_TRUE(blur.gather(g));
    const std::vector<float> v = read(out.colour);
    float row = 0;
    for (int x = 0; x < kW; ++x)
        if (x < 60) row += at(v, kW, x, 20)[0];
    // The column is spread over its neighbours along the motion: dimmer, with light on both sides.
    float left = 0, right = 0;
    for (int x = 14; x < 24; ++x) left += at(v, kW, x, 20)[0];
    for (int x = 25; x < 35; ++x) right += at(v, kW, x, 20)[0];
    EXPECT_LT(at(v, kW, 24, 20)[0], 0.6f);
    EXPECT_GT(left, 0.05f);
    EXPECT_GT(right, 0.05f);
    EXPECT_NEAR(at(v, kW, 24, 20)[1], at(v, kW, 24, 20)[0], 1e-3f) << "a grey stays grey";
    EXPECT_GT(row, 0.3f);
    EXPECT_LT(row, 2.0f) << "the light is spread, not made";
    EXPECT_FLOAT_EQ(at(v, kW, 24, 20)[3], 0.5f) << "the alpha is kept";
    // The still column and its still neighbours come through unchanged.
    EXPECT_FLOAT_EQ(at(v, kW, 100, 20)[0], 1.0f);
    EXPECT_FLOAT_EQ(at(v, kW, 98, 20)[0], 0.0f);
}

} // namespace

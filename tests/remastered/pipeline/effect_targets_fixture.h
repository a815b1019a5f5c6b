#pragma once
// What the GL tests of the passes drawn over the scene share: a scene target whose depth is a
// texture (the pass reads it as the scene's depth) and a colour target without depth that the
// pass draws into, as the pipeline's effect target has none; the depth of a wall at a view
// distance, and the colour read back.
#include <gtest/gtest.h>

#include <vector>

#include "gl/framebuffer.h"
#include "support/gl_test_support.h"

namespace vorn::test {

class EffectTargetsGl : public GlTest {
protected:
    void makeTargets(int width, int height) {
        side_[0] = width;
        side_[1] = height;
        ASSERT_TRUE(scene_.ensure(width, height, GL_RGBA16F, true));
        ASSERT_TRUE(colour_.ensure(width, height, GL_RGBA16F, false));
    }
    void TearDown() override {
        scene_.release();
        colour_.release();
        GlTest::TearDown();
    }
    // The window depth of a point `ahead` metres down the view (which looks along +z).
    static double windowDepth(const Mat4& projection, float ahead) {
        const Mat4& p = projection;
        return 0.5 * double(p.m[10] * ahead + p.m[14]) / double(p.m[11] * ahead + p.m[15]) + 0.5;
    }
    // The scene's depth: `everywhere`, and `inside` over the pixels [x, x + w) x [y, y + h).
    void sceneDepth(double everywhere, int x = 0, int y = 0, int w = 0, int h = 0, double inside = 1) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
        glViewport(0, 0, side_[0], side_[1]);
        glDepthMask(GL_TRUE);
        glClearDepth(everywhere);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (w > 0 && h > 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x, y, w, h);
            glClearDepth(inside);
            glClear(GL_DEPTH_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
        glClearDepth(1);
        // llvmpipe's vertex stage may read the depth as it was before a clear that has not run
        // yet: wait for it.
        glFinish();
    }
    // The colour target bound and cleared, with the state the scene pass leaves (back faces
    // culled, fronts clockwise).
    void clearColour(float r, float g, float b, float a) {
        glBindFramebuffer(GL_FRAMEBUFFER, colour_.fbo);
        glViewport(0, 0, side_[0], side_[1]);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
    }
    std::vector<float> readColour() {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<float> out(size_t(side_[0] * side_[1] * 4));
        glBindFramebuffer(GL_FRAMEBUFFER, colour_.fbo);
        glReadPixels(0, 0, side_[0], side_[1], GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    // The green summed over the picture (the light an additive pass added over black).
    static double greenSum(const std::vector<float>& p) {
        double sum = 0;
        for (size_t i = 1; i < p.size(); i += 4) sum += p[i];
        return sum;
    }

    gl::Framebuffer scene_, colour_;
    int side_[2] = {1, 1};
};

} // namespace vorn::test

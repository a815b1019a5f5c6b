// The hand-off to a vendor upscaler, driven by backends of the test's own behind the same
// interface: one that upscales its colour input by a blit, and ones that fail at each step.
#include "remastered/upscale/upscaler_handoff.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gl/framebuffer.h"
#include "gl/program.h"
#include "remastered/upscale/temporal_programs.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using namespace vorn::test;

namespace {

// The caller owns the returned name. The binding is left at 0, so a test that uploads pixels has
// to bind the texture again first.
GLuint texture(int w, int h, GLenum internal, GLenum format) {
    GLuint t = 0;
    gl::allocateTargetTexture(t, internal, w, h, format, GL_FLOAT, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// A backend whose library is a blit of the colour input onto the output; fails where told.
class BlitBackend final : public TemporalBackend {
public:
    // Picks the one step that reports an error, so that each failure path of the hand-off can be
    // reached alone.
    enum class Fails { Nothing, Prepare, Evaluate };
    explicit BlitBackend(Fails fails) : fails_(fails) {}
    ~BlitBackend() override { drop(); }
    const char* description() const override { return description_.c_str(); }
    // Called again for each frame, so unchanged sizes must cost nothing. The unnamed float plays
    // no part in this backend.
    bool prepare(int rw, int rh, int ow, int oh, float, std::string& error) override {
        ++prepares;
        // Fails before any texture exists and before the description gains its sizes, which is why
        // the expected warning says plain "BLIT".
        if (fails_ == Fails::Prepare) {
            error = "no room for the images";
            return false;
        }
        // Keeps the textures while all four sizes match. Otherwise the old set is deleted first,
        // since their names are about to be overwritten.
        if (rw == rw_ && rh == rh_ && ow == ow_ && oh == oh_) return true;
        drop();
        colour_ = texture(rw, rh, GL_RGBA16F, GL_RGBA);
        depth_ = texture(rw, rh, GL_R32F, GL_RED);
        motion_ = texture(rw, rh, GL_RG16F, GL_RG);
        reactive_ = texture(rw, rh, GL_R8, GL_RED);
        output_ = texture(ow, oh, GL_RGBA16F, GL_RGBA);
        rw_ = rw, rh_ = rh, ow_ = ow, oh_ = oh;
        // The hand-off logs this text, so the sizes in the expected messages, "BLIT 4x2 to 8x4",
        // come from here.
        description_ = "BLIT " + std::to_string(rw) + "x" + std::to_string(rh) + " to " + std::to_string(ow) + "x" +
                       std::to_string(oh);
        return true;
    }
    GLuint colorTexture() const override { return colour_; }
    GLuint depthTexture() const override { return depth_; }
    GLuint motionTexture() const override { return motion_; }
    GLuint reactiveTexture() const override { return reactive_; }
    GLuint outputTexture() const override { return output_; }
    bool evaluate(const BackendFrame& frame, std::string& error) override {
        // Stored before the failure check, so the record is kept even when evaluate reports an
        // error.
        last = frame;
        if (fails_ == Fails::Evaluate) {
            error = "vkQueueSubmit failed (-4)";
            return false;
        }
        GLuint fbo[2];
        glGenFramebuffers(2, fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output_, 0);
        // Nearest filtering copies texels unblended: from 4x2 to 8x4 each one becomes a 2x2 block,
        // so the corner colours stay exact enough to compare.
        glBlitFramebuffer(0, 0, rw_, rh_, 0, 0, ow_, oh_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Resets both the read and the draw binding, so whatever draws next has to bind its own
        // target.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, fbo);
        return true;
    }
    bool present(int, int, bool, std::string& error) override {
        error = "no swapchain";
        return false;
    }
    void stopPresenting(bool) override {}
    void releaseGlFramebuffer() override {}

    int prepares = 0;
    BackendFrame last;

private:
    // Setting the names back to 0 makes a second call harmless. Both the destructor and a change
    // of size rely on that, and the GL context must still be current.
    void drop() {
        const GLuint all[] = {colour_, depth_, motion_, reactive_, output_};
        for (GLuint t : all)
            if (t) glDeleteTextures(1, &t);
        colour_ = depth_ = motion_ = reactive_ = output_ = 0;
    }
    Fails fails_;
    std::string description_ = "BLIT";
    GLuint colour_ = 0, depth_ = 0, motion_ = 0, reactive_ = 0, output_ = 0;
    int rw_ = 0, rh_ = 0, ow_ = 0, oh_ = 0;
};

class UpscalerHandoffTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A failed build returns from SetUp with vao_ still 0. TearDown runs even then, and
        // deleting the name 0 is ignored by GL.
        ASSERT_TRUE(programs_.build());
        glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        GlTest::TearDown();
    }
    // A factory counting its calls, making BlitBackends that fail as told (none for a kind
    // other than dlss).
    BackendFactory factory(BlitBackend::Fails fails, BlitBackend** made = nullptr) {
        return [this, fails, made](UpscalerKind kind, std::string* why) -> std::unique_ptr<TemporalBackend> {
            // Counted before the kind is checked, so refused requests count as attempts too.
            ++factoryCalls_;
            if (kind != UpscalerKind::Dlss) {
                *why = "no library";
                return nullptr;
            }
            auto b = std::make_unique<BlitBackend>(fails);
            if (made) *made = b.get();
            return b;
        };
    }
    // Describes one frame from 4x2 to 8x4. These sizes must agree with the ones the tests pass to
    // ensure(), because the backend's textures are made from those.
    HandoffRun run(UpscalerKind kind, GLuint input, GLuint history) {
        HandoffRun r;
        r.kind = kind;
        r.inputColour = input;
        r.renderWidth = 4;
        r.renderHeight = 2;
        r.outputWidth = 8;
        r.outputHeight = 4;
        r.jitter = {0.25f, -0.125f};
        r.stepSeconds = 0.001f;
        r.projection = perspective(1.0f, 0.5f, 0.5f, 100.0f);
        r.writtenHistory = history;
        r.pack = &programs_.pack;
        // The vertex array holds no attributes, but a core profile context refuses to draw without
        // one bound.
        r.drawTriangle = [this] {
            glBindVertexArray(vao_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        };
        return r;
    }
    TemporalPrograms programs_;
    GLuint vao_ = 0;
    int factoryCalls_ = 0;
};

} // namespace

TEST(UpscalerHandoffFrame, TheBackendsRecordComesFromTheStepAndTheProjection) {
    const Mat4 p = perspective(1.0f, 0.75f, 0.5f, 100.0f);
    // The second pair holds the jitter factors: y is -0.125 times -1, so 0.125, while x keeps its
    // sign. The motion scale is the render size, 640 by 360.
    const BackendFrame f = backendFrameOf({0.25f, -0.125f}, {1.0f, -1.0f}, 640, 360, true, 0.001f, p);
    EXPECT_FLOAT_EQ(f.jitterX, 0.25f);
    EXPECT_FLOAT_EQ(f.jitterY, 0.125f);
    EXPECT_FLOAT_EQ(f.motionScaleX, 640);
    EXPECT_FLOAT_EQ(f.motionScaleY, 360);
    EXPECT_TRUE(f.reset);
    EXPECT_NEAR(f.frameTimeMs, 4.1667f, 1e-3); // at least 1/240 s
    // Near, far and field of view are worked back out of the matrix, so they are compared with a
    // tolerance.
    EXPECT_NEAR(f.cameraNear, 0.5f, 1e-3);
    EXPECT_NEAR(f.cameraFar, 100.0f, 0.1);
    EXPECT_NEAR(f.fovY, 1.0f, 1e-4);
    // A projection that is no left-handed perspective: the defaults.
    Mat4 flat;
    flat.m[10] = -1;
    const BackendFrame d = backendFrameOf({0, 0}, {1, 1}, 1, 1, false, 0.02f, flat);
    EXPECT_FLOAT_EQ(d.cameraNear, 0.5f);
    EXPECT_FLOAT_EQ(d.cameraFar, 140.0f);
    EXPECT_FLOAT_EQ(d.fovY, 0.785f);
    // 0.02 s lies above the 1/240 s minimum and passes through as 20 ms.
    EXPECT_FLOAT_EQ(d.frameTimeMs, 20.0f);
}

TEST(UpscalerHandoffFrame, JitterFactorsComeFromEachKindsSwitch) {
    // A single number sets only the x factor: "2" gives 2 and leaves y at its default -1. TAA has
    // no override here and shows the full default, 1 and -1.
    SwitchOverride dlss(Switch::DlssJitter, "0,0"), xess(Switch::XessJitter, "1,1"), fsr3(Switch::Fsr3Jitter, "2");
    const auto pairs = readJitterSettings();
    EXPECT_EQ(pairs[size_t(UpscalerKind::Dlss)], std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(pairs[size_t(UpscalerKind::Xess)], std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(pairs[size_t(UpscalerKind::Fsr3)], std::make_pair(2.0f, -1.0f));
    EXPECT_EQ(pairs[size_t(UpscalerKind::Taa)], std::make_pair(1.0f, -1.0f));
}

TEST_F(UpscalerHandoffTest, TheBackendUpscalesIntoTheHistoryUpright) {
    // A 4 x 2 input whose bottom row is red and top row green.
    const float pixels[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1,
                            0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    GLuint input = texture(4, 2, GL_RGBA16F, GL_RGBA);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_RGBA, GL_FLOAT, pixels);
    gl::Framebuffer history;
    // The hand-off writes its result into this framebuffer, so its size must be the output size,
    // 8x4.
    ASSERT_TRUE(history.ensure(8, 4, GL_RGBA16F, false));
    UpscalerHandoff handoff;
    BlitBackend* made = nullptr;
    handoff.setFactory(factory(BlitBackend::Fails::Nothing, &made));
    LogCapture log;
    ASSERT_TRUE(handoff.ensure(UpscalerKind::Dlss, 4, 2, 8, 4, 0.5f));
    ASSERT_TRUE(handoff.ensure(UpscalerKind::Dlss, 4, 2, 8, 4, 0.5f)); // prepared each frame
    ASSERT_TRUE(handoff.evaluate(run(UpscalerKind::Dlss, input, history.fbo)));
    // Two calls to ensure() must share one backend: one factory call, two prepares and one log
    // line. A second factory call would mean the images are rebuilt each frame.
    EXPECT_EQ(factoryCalls_, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->prepares, 2);
    EXPECT_EQ(log.count("modern: upscaler BLIT 4x2 to 8x4 (made in "), 1) << log.all();
    EXPECT_FLOAT_EQ(made->last.jitterY, 0.125f); // the y factor -1
    std::vector<float> out(8 * 4 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, history.fbo);
    glReadPixels(0, 0, 8, 4, GL_RGBA, GL_FLOAT, out.data());
    // A pixel's offset is (row * 8 + column) * 4 + channel, and glReadPixels starts at the bottom
    // row. The top right pixel is (3 * 8 + 7) * 4 = 124, so its green is at 125. An upside-down
    // result would swap the two colours.
    EXPECT_NEAR(out[0], 1, 1e-3);                 // bottom left red
    EXPECT_NEAR(out[(3 * 8 + 7) * 4 + 1], 1, 1e-3); // top right green
    EXPECT_NEAR(out[(3 * 8 + 7) * 4 + 0], 0, 1e-3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &input);
}

TEST_F(UpscalerHandoffTest, AFailingBackendWarnsOnceAndLatchesUntilTheKindChanges) {
    struct Case {
        const char* what;
        UpscalerKind kind;
        BlitBackend::Fails fails;
        const char* warning;
    };
    const Case cases[] = {
        {"no backend", UpscalerKind::Xess, BlitBackend::Fails::Nothing,
         "modern: XESS not running (no library): the own TAA instead"},
        {"prepare", UpscalerKind::Dlss, BlitBackend::Fails::Prepare,
         "modern: BLIT could not be prepared (no room for the images): the own TAA instead"},
        {"evaluate", UpscalerKind::Dlss, BlitBackend::Fails::Evaluate,
         "modern: BLIT 4x2 to 8x4 failed (vkQueueSubmit failed (-4)): the own TAA instead"},
    };
    GLuint input = texture(4, 2, GL_RGBA16F, GL_RGBA);
    gl::Framebuffer history;
    ASSERT_TRUE(history.ensure(8, 4, GL_RGBA16F, false));
    for (const Case& c : cases) {
        factoryCalls_ = 0;
        UpscalerHandoff handoff;
        handoff.setFactory(factory(c.fails));
        LogCapture log;
        // The failure happens in the first frame. In the two after it ensure() must return false
        // at once, or the warning and the factory call would repeat.
        for (int frame = 0; frame < 3; ++frame) {
            if (handoff.ensure(c.kind, 4, 2, 8, 4, 0.5f)) {
                // Reached only in the evaluate case, since in the other two ensure() already
                // refuses.
                EXPECT_FALSE(handoff.evaluate(run(c.kind, input, history.fbo)));
            }
        }
        EXPECT_EQ(log.count(c.warning), 1) << c.what << ": " << log.all();
        EXPECT_EQ(log.count("the own TAA instead"), 1) << c.what;
        EXPECT_TRUE(handoff.latched()) << c.what;
        // The failed backend is released as well as disabled, so a later attempt starts with a new
        // one.
        EXPECT_EQ(handoff.backend(), nullptr) << c.what;
        EXPECT_EQ(factoryCalls_, 1) << c.what;
        // Another kind chosen: tried again.
        handoff.kindChanged();
        EXPECT_FALSE(handoff.latched());
        // The same kind is passed again, which shows that kindChanged() alone lifts the latch. The
        // second factory call proves a real new attempt.
        handoff.ensure(c.kind, 4, 2, 8, 4, 0.5f);
        EXPECT_EQ(factoryCalls_, 2) << c.what;
    }
    glDeleteTextures(1, &input);
}

TEST(UpscalerHandoffVendors, ThisBuildsVendorBackendsSayWhyTheyDoNotRun) {
    for (UpscalerKind k : {UpscalerKind::Dlss, UpscalerKind::Fsr3, UpscalerKind::Xess}) {
        std::string why;
        // The reason must be filled in along with the null result, because the hand-off puts it in
        // brackets in its "not running" warning.
        EXPECT_EQ(makeVendorBackend(k, &why), nullptr);
        EXPECT_FALSE(why.empty()) << upscalerKey(k);
    }
}

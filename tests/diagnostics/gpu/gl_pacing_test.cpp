// The frame pacing on a real OpenGL context: the timestamp queries give GPU frame times.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "diagnostics/gpu/gl_pacing_device.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

namespace {

class GlPacing : public vorn::test::GlTest {};

TEST_F(GlPacing, TimestampsGiveTheGpuTimeOfEachFrameFourFramesLater) {
    vorn::GlPacingDevice device([] { return 0; });
    EXPECT_NE(device.renderer(), "");
    vorn::test::LogCapture log;
    vorn::FramePacing pacing(device, std::make_unique<vorn::Nvml>());
    pacing.start(false);
    for (int i = 0; i < 12; ++i) {
        pacing.beginFrame();
        glClearColor(0.1f * float(i % 10), 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        pacing.endFrame();
        glFinish(); // every result is there by the time its entry is read
    }
    EXPECT_EQ(pacing.gpuReads(), 9u); // from the fourth frame on
    EXPECT_GE(pacing.lastGpuFrameMs(), 0.0);
    EXPECT_LT(pacing.lastGpuFrameMs(), 1000.0);
    EXPECT_TRUE(pacing.lastGpuReadCounted());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    pacing.logSummary();
    EXPECT_FALSE(pacing.on());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("frame pacing: the GPU's temperature not read (no libnvidia-ml.so.1")) << log.all();
}

} // namespace

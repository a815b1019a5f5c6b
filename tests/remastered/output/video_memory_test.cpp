/*
 * Checks which reading of video memory is taken and which texture size follows from an amount. A
 * positive VORN_VRAM_MB wins; with neither that nor a driver reading, the answer is 0 megabytes
 * and an empty source.
 */
#include "remastered/output/video_memory.h"

#include <gtest/gtest.h>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::ScopedEnv;

TEST(VideoMemory, TheSwitchWinsWhenItHoldsAPositiveNumber) {
    ScopedEnv vram("VORN_VRAM_MB", "8192");
    VideoMemory v = detectVideoMemory();
    EXPECT_EQ(v.megabytes, 8192);
    EXPECT_EQ(v.source, "VORN_VRAM_MB");
}

TEST(VideoMemory, MesaOffersNoReading) {
    for (const char* ignored : {"0", "-5", "lots"}) {
        ScopedEnv vram("VORN_VRAM_MB", ignored);
        VideoMemory none = detectVideoMemory(); // no context at all
        EXPECT_EQ(none.megabytes, 0) << ignored;
        EXPECT_EQ(none.source, "");
    }
    ScopedEnv unset("VORN_VRAM_MB", std::nullopt);
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    VideoMemory v = detectVideoMemory(); // llvmpipe has no GL_NVX_gpu_memory_info
    EXPECT_EQ(v.megabytes, 0);
    EXPECT_EQ(v.source, "");
}

TEST(VideoMemory, MaterialMapSizes) {
    // The steps lie at 11.5 and 7.5 GiB (11776 and 7680 MB), each tried one below and at the edge;
    // 0, an unknown amount, gets the smallest size.
    EXPECT_EQ(materialMaxSizeForVram(11775), 2048);
    EXPECT_EQ(materialMaxSizeForVram(11776), 4096);
    EXPECT_EQ(materialMaxSizeForVram(7679), 1024);
    EXPECT_EQ(materialMaxSizeForVram(7680), 2048);
    EXPECT_EQ(materialMaxSizeForVram(0), 1024);
}

#include "app/video_capture.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

TEST(VideoCapture, AskedForItSaysThatThisBuildHasNone) {
    {
        ScopedEnv capture("VORN_CAPTURE", std::string("/tmp/replay.mp4"));
        LogCapture log;
        EXPECT_EQ(startVideoCapture(), nullptr);
        EXPECT_TRUE(log.contains("[WARN ] capture: the replay capture is not part of this build: /tmp/replay.mp4"));
    }
    ScopedEnv none("VORN_CAPTURE", std::string(""));
    LogCapture log;
    EXPECT_EQ(startVideoCapture(), nullptr);
    EXPECT_FALSE(log.contains("capture:"));
}

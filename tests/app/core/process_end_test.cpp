// Ending the run at once: the application's hook runs first, once, and the exit code is the
// one asked for; without a hook the process still ends with it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/process_end.h"
#include "support/test_support.h"

using namespace vorn;

TEST(ProcessEnd, TheHookRunsBeforeTheExit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    vorn::test::TempDir dir;
    const std::string marker = (dir / "hook.txt").string();
    EXPECT_EXIT(
        {
            setProcessEndHook([marker] {
                std::ofstream(marker, std::ios::app) << "ran\n";
                // A hook that asks for the end itself does not run again.
                endProcessNow(7);
            });
            endProcessNow(3);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(vorn::test::readFile(marker), "ran\n");
    EXPECT_EXIT(endProcessNow(2), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(
        {
            setProcessEndHook(nullptr);
            endProcessNow(0);
        },
        ::testing::ExitedWithCode(0), "");
}

/*
 * Checks how the program starts itself again around an update: which arguments it carries over,
 * which folder it takes for an install, and what it starts and logs. The restart test runs a real
 * shell script that writes down the arguments it was given.
 */
#include "update/relaunch.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "platform/process.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

TEST(Relaunch, ArgumentsExcept) {
    const char* a[] = {"vorn", "--state", "menu", "--update-wait", "42"};
    // The last number is how many values follow the option: --update-wait goes together with its
    // 42. The program's name is dropped too.
    EXPECT_EQ(update::argumentsExcept(5, a, "--update-wait", 1), (std::vector<std::string>{"--state", "menu"}));
    // The option comes last, without its value; it must go without a read past the end.
    const char* b[] = {"vorn", "x", "--update-wait"};
    EXPECT_EQ(update::argumentsExcept(3, b, "--update-wait", 1), (std::vector<std::string>{"x"}));
    const char* c[] = {"vorn", "--update-wait", "1", "--update-wait", "2", "y"};
    EXPECT_EQ(update::argumentsExcept(6, c, "--update-wait", 1), (std::vector<std::string>{"y"}));
}

TEST(Relaunch, TheExecutablesFolderIsAnInstallOnlyWithItsList) {
    EXPECT_EQ(update::executablePath().filename(), "test_update");
    // The test programs' folder holds no installed.json.
    EXPECT_TRUE(update::updateInstallDir().empty());
}

#if VORN_TEST_HOOKS
TEST(Relaunch, InstallDirNeedsInstalledJson) {
    TempDir dir;
    {
        // The override ends with this block, so the folder counts as the install only inside it.
        SwitchOverride e(Switch::UpdateDir, dir.path().c_str());
        EXPECT_TRUE(update::updateInstallDir().empty());
        dir.write("installed.json", "{}");
        EXPECT_EQ(update::updateInstallDir(), dir.path());
    }
}
#endif

TEST(Relaunch, RestartPassesArgumentsUnchangedAndTheWait) {
    TempDir dir;
    // Writes one argument per line, so a split, expanded or unquoted argument would show.
    auto script = dir.write("echo.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScopedEnv out("OUT", (dir / "args.txt").string());
    LogCapture cap;
    ASSERT_TRUE(update::restartForUpdate(script, {"a b", "$(touch x)", "\"q\""}, true));
    EXPECT_TRUE(cap.contains("update: started echo.sh again"));
    // The script runs as its own process and may write after the restart call has returned, so the
    // test looks up to 200 times, 10 ms apart.
    for (int i = 0; i < 200 && vorn::test::readFile(dir / "args.txt").find("--update-wait") == std::string::npos; ++i)
        usleep(10000);
    // The number after --update-wait is this process's own id, the one the new program is to wait
    // for.
    std::string expect =
        "a b\n$(touch x)\n\"q\"\n--update-wait\n" + std::to_string(platform::currentProcessId()) + "\n";
    EXPECT_EQ(vorn::test::readFile(dir / "args.txt"), expect);
}

TEST(Relaunch, AFailedStartIsLoggedWithTheError) {
    LogCapture cap;
    EXPECT_FALSE(update::restartForUpdate("/no/such/program", {}, false));
    // The text stops before the number, so the test holds for whatever error code the system
    // gives.
    EXPECT_TRUE(cap.contains("update: cannot start /no/such/program (error ")) << cap.all();
}

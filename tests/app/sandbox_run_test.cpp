// The game itself started on the sandbox under the classic pipeline, asked for a screenshot
// after 60 frames: the picture must match the sandbox's reference.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/picture.h"
#include "support/test_support.h"

using vorn::test::ScopedEnv;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path kGame = fs::path(VORN_BINARY_DIR) / "bin" / "vorn";
const fs::path kReference = fs::path(VORN_SOURCE_DIR) / "tests" / "app" / "reference" / "sandbox_classic.png";
const fs::path kShots = fs::path(VORN_BINARY_DIR) / "test-shots";

} // namespace

TEST(SandboxRun, TheGamesScreenshotAfterSixtyFramesMatchesTheReference) {
    if (!fs::exists(kGame)) GTEST_SKIP() << "the game is not built (" << kGame << ")";
    TempDir dir;
    // A 640 x 480 window, and one 60th of a second per frame whatever the real time, so that
    // the guard clip is where the reference shows it.
    dir.write("settings.json", R"({"windowWidth": 640, "windowHeight": 480, "fullscreen": false})");
    ScopedEnv dt("VORN_FRAME_DT", "0.0166666667");
    const fs::path shot = dir / "s.png";
    const auto child = vorn::platform::spawnProcess(
        kGame.string(), {"--settings", (dir / "settings.json").string(), "--pipeline", "classic", "--state",
                         "sandbox", "--screenshot", shot.string(), "60"});
    ASSERT_GT(child.pid, 0) << "error " << child.error;
    EXPECT_EQ(vorn::platform::waitProcess(child.pid, 120000), 0);
    vorn::test::Picture got, reference;
    ASSERT_TRUE(vorn::test::readPicture(shot, got)) << "no screenshot " << shot;
    ASSERT_TRUE(vorn::test::writePicture(kShots / "sandbox_run.png", got));
    ASSERT_TRUE(vorn::test::readPicture(kReference, reference)) << kReference;
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(got, reference, 12, 0.005, &why))
        << why << "; the game's picture is in " << (kShots / "sandbox_run.png");
}

#include "app/screenshot.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

class Screenshots : public vorn::test::GlTest {};

void clearRect(int x, int y, int w, int h, float r, float g, float b) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

TEST_F(Screenshots, WritesTheDrawablePicturedTopDown) {
    const int w = window().drawableWidth, h = window().drawableHeight;
    // Upper half red, lower half blue, and a green square in the lower left corner.
    clearRect(0, h / 2, w, h - h / 2, 1, 0, 0);
    clearRect(0, 0, w, h / 2, 0, 0, 1);
    clearRect(0, 0, 40, 40, 0, 1, 0);
    TempDir dir;
    LogCapture log;
    auto path = dir.path() / "shot.png";
    ASSERT_TRUE(writeScreenshot(path));
    EXPECT_TRUE(log.contains("[info ] screenshot " + path.string()));
    // Kept for a look at it by eye as well.
    std::filesystem::copy_file(path, std::filesystem::path(VORN_BINARY_DIR) / "screenshot_test.png",
                               std::filesystem::copy_options::overwrite_existing);

    int pw = 0, ph = 0, n = 0;
    unsigned char* px = stbi_load(path.string().c_str(), &pw, &ph, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    auto at = [&](int x, int y) { return px + (size_t(y) * size_t(pw) + size_t(x)) * 4; };
    EXPECT_EQ(at(w / 2, 5)[0], 255); // top row of the file: red
    EXPECT_EQ(at(w / 2, 5)[2], 0);
    EXPECT_EQ(at(w / 2, h - 60)[2], 255); // lower half: blue
    EXPECT_EQ(at(10, h - 10)[1], 255);    // green in the lower left
    EXPECT_EQ(at(10, h - 10)[0], 0);
    EXPECT_EQ(at(w - 10, h - 10)[3], 255);
    stbi_image_free(px);
}

TEST_F(Screenshots, AFileThatCannotBeWrittenIsReportedAsNotWritten) {
    TempDir dir;
    LogCapture log;
    auto path = dir.path() / "no such folder" / "shot.png";
    EXPECT_FALSE(writeScreenshot(path));
    EXPECT_TRUE(log.contains("[ERROR] screenshot " + path.string() + " not written"));
    EXPECT_FALSE(log.contains("[info ] screenshot "));
}

TEST(ScreenshotWithoutWindow, NothingToRead) {
    LogCapture log;
    EXPECT_FALSE(writeScreenshot("never.png"));
    EXPECT_TRUE(log.contains("screenshot never.png not written: no drawable to read"));
    EXPECT_FALSE(std::filesystem::exists("never.png"));
}

#include "app/screenshot.h"

#include <GL/glew.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>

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

// What stands at a screenshot's name and is no regular file is left as it is, at once, with a
// warning: a pipe (read here, so a writer that opened it would be seen writing into it) and
// a folder.
TEST_F(Screenshots, APipeOrAFolderAtTheNameIsLeftAloneWithAWarning) {
    TempDir dir;
    const std::filesystem::path pipe = dir / "pipe.png";
    vorn::test::PipeReader reader(pipe);
    std::filesystem::create_directories(dir / "folder.png");
    LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeScreenshot(pipe));
    EXPECT_FALSE(writeScreenshot(dir / "folder.png"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_TRUE(log.contains("[WARN ] screenshot " + pipe.string() + " not written (not a regular file)")) << log.all();
    EXPECT_TRUE(
        log.contains("[WARN ] screenshot " + (dir / "folder.png").string() + " not written (a folder, not a file)"));
    EXPECT_FALSE(log.contains("[info ] screenshot "));
    EXPECT_EQ(reader.taken(), 0u) << "written into the pipe";
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// A symbolic link at the name is left alone when links are refused (a state's request, a side
// window's name), with a warning; it is written through when followed (the command line's
// own file).
TEST_F(Screenshots, ALinkIsWrittenThroughOnlyWhereLinksAreFollowed) {
    TempDir dir;
    const std::filesystem::path target = dir.write("target.png", "keep");
    std::filesystem::create_symlink(target, dir / "link.png");
    LogCapture log;
    EXPECT_FALSE(writeScreenshot(dir / "link.png", platform::Links::Refuse));
    EXPECT_TRUE(log.contains("[WARN ] screenshot " + (dir / "link.png").string() +
                             " not written (a symbolic link: not followed)"))
        << log.all();
    EXPECT_EQ(vorn::test::readFile(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
    ASSERT_TRUE(writeScreenshot(dir / "link.png"));
    EXPECT_EQ(vorn::test::readFile(target).substr(1, 3), "PNG") << "followed: the target written";
}

// A name that is a hard link to a file elsewhere gets a picture of its own: the file it shared
// is left as it was, whether links are refused (a side window's name) or followed.
TEST_F(Screenshots, AHardLinkAtTheNameIsReplacedNotWrittenThrough) {
    TempDir dir;
    for (const platform::Links links : {platform::Links::Refuse, platform::Links::Follow}) {
        const std::filesystem::path victim = dir.write("elsewhere/victim.txt", "keep");
        const std::filesystem::path name = dir / "hard.png";
        std::filesystem::remove(name);
        std::filesystem::create_hard_link(victim, name);
        ASSERT_TRUE(writeScreenshot(name, links));
        EXPECT_EQ(vorn::test::readFile(victim), "keep") << "the other file was emptied and rewritten";
        EXPECT_EQ(vorn::test::readFile(name).substr(1, 3), "PNG");
        EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
    }
}

namespace {

// Writes to regular files stop at `bytes` for the object's life (as a full disk would stop
// them), with the signal that such a write raises ignored, so that the write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

} // namespace

// A screenshot that cannot be written whole (the disk full part of the way) leaves the earlier
// picture under its name whole, and nothing beside it; the failure is logged as one.
TEST_F(Screenshots, AShotThatCannotBeWrittenWholeLeavesTheEarlierPicture) {
    clearRect(0, 0, window().drawableWidth, window().drawableHeight, 0.2f, 0.6f, 0.9f);
    TempDir dir;
    const std::filesystem::path path = dir / "shot000.png";
    ASSERT_TRUE(writeScreenshot(path));
    const std::string earlier = vorn::test::readFile(path);
    ASSERT_GT(earlier.size(), 200u);
    LogCapture log;
    {
        FileSizeLimit full(100);
        EXPECT_FALSE(writeScreenshot(path));
    }
    EXPECT_TRUE(log.contains("[ERROR] screenshot " + path.string() + " not written (write failed: ")) << log.all();
    EXPECT_EQ(vorn::test::readFile(path), earlier) << "the earlier picture was emptied";
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file was left beside it";
}

TEST(ScreenshotWithoutWindow, NothingToRead) {
    LogCapture log;
    EXPECT_FALSE(writeScreenshot("never.png"));
    EXPECT_TRUE(log.contains("screenshot never.png not written: no drawable to read"));
    EXPECT_FALSE(std::filesystem::exists("never.png"));
}

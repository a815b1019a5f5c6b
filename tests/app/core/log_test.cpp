/*
 * Pins the exact text of log lines and where they end up: standard output, standard error or the
 * log file. The logger is state shared by the whole process: it reads its environment switches at
 * the first line and keeps them, and a frame number holds until the next one is set. The fixture
 * therefore resets both around a case, and a case sets its environment before it logs. Output is
 * gathered by gtest's capture, by LogCapture or from a real file, depending on whether streams,
 * lines or their order matter.
 */
#include "app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

namespace {

// Each case starts a fresh "first line", so the switches are read again.
struct LogFixture : ::testing::Test {
    void SetUp() override {
        logtest::resetFirstLine();
        setLogFrame(-1);
    }
    // Repeated after the case so that its switches and frame number do not leak into tests outside
    // this fixture, which share the process.
    void TearDown() override {
        logtest::resetFirstLine();
        setLogFrame(-1);
    }
};

} // namespace

TEST_F(LogFixture, LevelsGoToTheirStreamsWithFiveCharacterTags) {
    // Shorter level names are padded to five characters inside the brackets, so messages start in
    // the same column.
    struct Case {
        LogLevel level;
        const char* line;
        bool toStderr;
    } cases[] = {
        {LogLevel::Debug, "[debug] m\n", false},
        {LogLevel::Info, "[info ] m\n", false},
        {LogLevel::Warn, "[WARN ] m\n", true},
        {LogLevel::Error, "[ERROR] m\n", true},
    };
    // Keeps the time and frame parts out whatever the environment of the run holds, so whole lines
    // can be compared.
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
    for (const auto& c : cases) {
        logtest::resetFirstLine();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        logMessage(c.level, "m");
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.toStderr ? err : out, c.line);
        // The other stream must stay empty: a line sent to both would pass the check above.
        EXPECT_EQ(c.toStderr ? out : err, "");
    }
}

TEST_F(LogFixture, AWarningKeepsItsPlaceAmongTheLinesBeforeItInOneFile) {
    // Both streams sent to one file, as a shell's "> log 2>&1" does, the standard output
    // buffered (as it is into a file or a pipe): a warning went out at once, before the
    // lines still buffered, often in the middle of one.
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
    vorn::test::TempDir dir;
    const std::string file = (dir.path() / "both.txt").string();
    // Text still buffered from earlier output would otherwise land in the file once the
    // descriptors are swapped.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real descriptors, needed to undo the redirection. Until they are put back,
    // gtest's own messages would go into the file too, so nothing is checked in between.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
    std::vector<std::string> expected;
    // About 14 KB in all, more than a 4096-byte stdio buffer holds, so part of a line may still be
    // waiting when the warning comes.
    for (int i = 0; i < 300; ++i) {
        logInfo("line {} of the lines before the warning", i);
        expected.push_back(fmt::format("[info ] line {} of the lines before the warning", i));
    }
    logWarn("the warning");
    expected.push_back("[WARN ] the warning");
    logInfo("the line after it");
    expected.push_back("[info ] the line after it");
    // Has to come before the descriptors are restored, or the last buffered lines would go to the
    // real output and be absent from the file.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Comparing the whole list catches a lost, doubled, split or misplaced line alike.
    EXPECT_EQ(lines, expected);
}

TEST_F(LogFixture, TimeAndFramePartsFollowTheSwitchesTimeFirst) {
    ScopedEnv t("VORN_LOG_TIME", "1"), f("VORN_LOG_FRAME", "");
    LogCapture cap;
    logInfo("first");
    // Zero is a real frame and prints as #f0; the first line has no frame part because the fixture
    // set -1.
    setLogFrame(0);
    logInfo("second");
    setLogFrame(7);
    logWarn("third {}", 3);
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The clock starts at the first line, so its time is exactly 0 and can be compared as text;
    // later times vary and need a pattern.
    EXPECT_EQ(lines[0], "[info ] first @0 ms\n");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[info \] second @\d+ ms #f0\n)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\[WARN \] third 3 @\d+ ms #f7\n)"))) << lines[2];
}

TEST_F(LogFixture, SwitchesAreReadOnceAtTheFirstLine) {
    LogCapture cap;
    {
        ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
        logInfo("before");
    }
    // Both switches are on now, but "before" has already fixed them as off, so "after" carries
    // neither part.
    ScopedEnv t("VORN_LOG_TIME", "1"), f("VORN_LOG_FRAME", "1");
    setLogFrame(3);
    logInfo("after");
    EXPECT_EQ(cap.lines().back(), "[info ] after\n");
}

TEST_F(LogFixture, NegativeFrameMeansNoFramePart) {
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", "1");
    LogCapture cap;
    logInfo("a");
    setLogFrame(2);
    logInfo("b");
    // Any negative number should drop the part, not just the fixture's -1.
    setLogFrame(-5);
    logInfo("c");
    auto l = cap.lines();
    EXPECT_EQ(l[0], "[info ] a\n");
    EXPECT_EQ(l[1], "[info ] b #f2\n");
    EXPECT_EQ(l[2], "[info ] c\n");
}

TEST_F(LogFixture, FormattingFrontEndsPassPlainTextAndFormatSpecs) {
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
    LogCapture cap;
    // Text without arguments is still a format string, so literal braces have to be doubled.
    logInfo("no placeholders {{here}}");
    // 2.25 is exact in binary, so one decimal is a tie, which rounds to the even digit: 2.2.
    logDebug("texture {}: loaded here in {:.1f} ms{}", "wall", 2.25, "");
    EXPECT_EQ(cap.lines()[0], "[info ] no placeholders {here}\n");
    EXPECT_EQ(cap.lines()[1], "[debug] texture wall: loaded here in 2.2 ms\n");
}

TEST_F(LogFixture, FileGetsEveryLineAndAppendKeepsEarlierOnes) {
    vorn::test::TempDir dir;
    auto path = (dir / "x.log").string();
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The flag chooses between emptying the file (false) and adding to it (true).
    openLog(path.c_str(), false);
    logInfo("one");
    logError("two");
    openLog(path.c_str(), true);
    logInfo("three");
    // Read while the log is still open, so lines must reach the file as they are logged, not at
    // close.
    EXPECT_EQ(vorn::test::readFile(path), "[info ] one\n[ERROR] two\n[info ] three\n");
    openLog(path.c_str(), false);
    logInfo("four");
    EXPECT_EQ(vorn::test::readFile(path), "[info ] four\n");
    openLog((dir / "missing-folder/y.log").string().c_str(), false); // cannot open: no file
    logInfo("five");
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    // The failed open has also let go of the earlier file: "five" does not appear in it.
    EXPECT_EQ(vorn::test::readFile(path), "[info ] four\n");
}

TEST_F(LogFixture, ALogFileThatCannotBeOpenedIsSaidOnTheStandardError) {
    vorn::test::TempDir dir;
    std::filesystem::create_directories(dir / "game.log"); // a folder where the log should be
    // A pipe that nobody reads (and a link to one): opening it for writing must not wait.
    ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0644), 0);
    std::filesystem::create_symlink(dir / "pipe.log", dir / "link.log");
    ScopedEnv t("VORN_LOG_TIME", std::nullopt), f("VORN_LOG_FRAME", std::nullopt);
    for (const auto& [name, why] :
         {std::pair{"game.log", "a folder, not a file"}, std::pair{"pipe.log", "not a regular file"},
          std::pair{"link.log", "not a regular file"}}) {
        ::testing::internal::CaptureStderr();
        openLog((dir / name).c_str(), false);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The link is judged by what it points to, but the message names the path that was asked
        // for.
        EXPECT_EQ(err, "[WARN ] log: " + (dir / name).string() + " cannot be opened (" + why + "): no log file\n");
    }
    // A refusal leaves what stood at the path in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "game.log"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.log"));
}

TEST_F(LogFixture, CrashLineWaitsBoundedTimeForTheLock) {
    ::testing::internal::CaptureStderr();
    // A crash can strike while the lock is held and will not be released, so waiting for it
    // without end would hang the dying process.
    logtest::holdLock();
    auto t0 = std::chrono::steady_clock::now();
    logCrashLine("boom");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    logtest::releaseLock();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[ERROR] boom\n");
    // The lower bound shows that the call did wait, the upper one that it gave up; the line is
    // printed although the lock was still held.
    EXPECT_GE(ms, 80);
    EXPECT_LT(ms, 1000);
}

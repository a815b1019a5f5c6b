// The replay capture: its WAV header and scaler, and whole runs whose frames are those of a
// replay playing back, encoded by the real ffmpeg program (or by stand-ins that fail).
#include "app/video_capture.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_run.h"
#include "platform/process.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// ffprobe's count of the video frames and their size: "frames,width,height".
std::string probe(const fs::path& video) {
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames,width,height -of csv=p=0 '" +
                                video.string() + "' 2>&1";
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool ffmpegThere() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

class CaptureRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "capture runs need a display (./check starts Xvfb)";
        script->replayFrames = true;
    }
    // A run of "steady" that quits after `frames` updates, with the capture to `output`.
    int run(const fs::path& output, int frames, const std::vector<std::pair<const char*, std::string>>& env = {}) {
        script->quitAfter = frames;
        std::vector<std::unique_ptr<ScopedEnv>> set;
        set.push_back(std::make_unique<ScopedEnv>("VORN_CAPTURE", output.string()));
        for (const auto& [name, value] : env) set.push_back(std::make_unique<ScopedEnv>(name, value));
        AppConfig config = testConfig(journal, {PipelineTraits{"alpha"}}, script);
        return runApp(config, {"--settings", writeSettings(dir, "alpha").string(), "--state", "steady"});
    }
    std::shared_ptr<StateScript> script = std::make_shared<StateScript>();
    RunJournal journal;
    TempDir dir;
    ScopedEnv audio{"SDL_AUDIODRIVER", std::string("dummy")};
    ScopedEnv appdata{"APPDATA", dir.path().string()};
};

} // namespace

TEST(CaptureWav, TheHeaderSaysFloatStereoAt48000AndTheDataSize) {
    TempDir dir;
    const fs::path file = dir / "h.wav";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(writeWavHeader(f, 768000));
    std::fclose(f);
    const std::string b = bytesOf(file);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 768036u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le32(b, 20), 3u | 2u << 16); // float, two channels
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 384000u);
    EXPECT_EQ(le32(b, 32), 8u | 32u << 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), 768000u);
}

TEST(CaptureScale, BilinearInFixedPoint) {
    // A 2 x 1 picture, black and white, to 4 x 1: the ends stay, the inner pixels blend.
    const std::array<uint8_t, 8> src{0, 0, 0, 255, 255, 255, 255, 255};
    std::array<uint8_t, 16> dst{};
    scaleRgbaBilinear(src.data(), 2, 1, dst.data(), 4, 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[4], 64);  // s = 0.25: a quarter of the way
    EXPECT_EQ(dst[8], 191); // s = 0.75
    EXPECT_EQ(dst[12], 255);
    for (int i = 3; i < 16; i += 4) EXPECT_EQ(dst[size_t(i)], 255);
    // The same size copies.
    std::array<uint8_t, 8> same{};
    scaleRgbaBilinear(src.data(), 2, 1, same.data(), 2, 1);
    EXPECT_EQ(same, src);
}

TEST(CaptureStart, OnlyWithAnOutputAndTheLimitAsItIsRead) {
    {
        ScopedEnv none("VORN_CAPTURE", std::string(""));
        LogCapture log;
        EXPECT_EQ(startVideoCapture(), nullptr);
        EXPECT_FALSE(log.contains("capture:"));
    }
    struct Case {
        const char* limit;
        int frames;
    } cases[] = {{"0", 0}, {"-5", 0}, {"abc", 0}, {"120", 120}};
    for (const Case& c : cases) {
        ScopedEnv capture("VORN_CAPTURE", std::string("/tmp/vorn-capture-test.mp4"));
        ScopedEnv limit("VORN_CAPTURE_FRAMES", std::string(c.limit));
        LogCapture log;
        auto cap = startVideoCapture();
        ASSERT_TRUE(cap);
        EXPECT_EQ(cap->frameLimit(), c.frames) << c.limit;
        EXPECT_TRUE(log.contains("capture: a replay's frames to /tmp/vorn-capture-test.mp4 (60 fps, the sound "
                                 "offline at 48000 Hz)" +
                                 (c.frames ? ", " + std::to_string(c.frames) + " frames" : std::string())));
        cap.reset();
        EXPECT_FALSE(log.contains("capture: 0 frames")) << "no frame, no finish line";
    }
}

TEST_F(CaptureRun, EveryReplayFrameIsEncodedWithItsSound) {
    if (!ffmpegThere()) GTEST_SKIP() << "no ffmpeg program";
    const fs::path out = dir / "video" / "a b \"quoted\".mp4"; // a folder to make, a name to pass whole
    LogCapture log;
    ASSERT_EQ(run(out, 30, {{"VORN_CAPTURE_FRAMES", "12"}}), 0);
    EXPECT_TRUE(log.contains("VORN_CAPTURE_FRAMES: 12 frames captured, quitting"));
    EXPECT_TRUE(log.contains("capture: 12 frames (0.20 s), 9600 sound samples, ffmpeg exit 0")) << log.all();
    EXPECT_EQ(probe(out), "320,240,12");
    const std::string wav = bytesOf(out.string() + ".wav");
    ASSERT_EQ(wav.size(), 44u + 9600u * 8u);
    EXPECT_EQ(le32(wav, 40), 9600u * 8u);
    EXPECT_EQ(le32(wav, 4), 9600u * 8u + 36u);
    EXPECT_TRUE(fs::exists(out.string() + ".ffmpeg.txt"));
}

TEST_F(CaptureRun, AnOutputBeginningWithADashIsAPathNotAnOption) {
    if (!ffmpegThere()) GTEST_SKIP() << "no ffmpeg program";
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    LogCapture log;
    const int code = run("-lead.mp4", 30, {{"VORN_CAPTURE_FRAMES", "3"}});
    fs::current_path(before);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(log.contains("\"./-lead.mp4\"")) << log.all();
    EXPECT_EQ(probe(dir / "-lead.mp4"), "320,240,3");
}

TEST_F(CaptureRun, FailuresStopTheCaptureAndLeaveAWavThatSaysWhatItHolds) {
    struct Case {
        const char* what;
        std::string ffmpeg;
        std::string line;
    } cases[] = {
        {"no such program", (dir / "no-ffmpeg").string(), "[ERROR] capture: ffmpeg did not start ("},
        {"a program that ends at once", "/bin/true", "[ERROR] capture: ffmpeg stopped taking frames at frame "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / (std::string(c.what) + ".mp4");
        LogCapture log;
        EXPECT_EQ(run(out, 400, {{"VORN_FFMPEG", c.ffmpeg}}), 1) << "a capture that failed fails the run";
        EXPECT_TRUE(log.contains(c.line)) << log.all();
        EXPECT_LT(journal.count("update steady"), 400) << "the failure ends the main loop";
        const std::string wav = bytesOf(out.string() + ".wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header matches the samples";
    }
    LogCapture log;
    EXPECT_EQ(run("/proc/no-folder-here/out.mp4", 20), 1);
    EXPECT_TRUE(log.contains("[ERROR] capture: cannot write /proc/no-folder-here/out.mp4.wav")) << log.all();
}

// An output that is a folder (refused before the encoder starts), and an encoder that takes
// every frame and then cannot write its file (a full disk). The run's exit says so.
TEST_F(CaptureRun, AnEncoderThatFailsFailsTheRun) {
    if (!ffmpegThere()) GTEST_SKIP() << "no ffmpeg program";
    const fs::path folder = dir / "a folder";
    fs::create_directories(folder);
    {
        LogCapture log;
        EXPECT_EQ(run(folder, 400), 1);
        EXPECT_TRUE(log.contains("[ERROR] capture: cannot write " + folder.string() + " (a folder, not a file)"))
            << log.all();
    }
    const fs::path full = dir.write("full-disk-ffmpeg.sh", "#!/bin/sh\ncat >/dev/null\nexit 1\n");
    fs::permissions(full, fs::perms::owner_all);
    LogCapture log;
    EXPECT_EQ(run(dir / "full.mp4", 30, {{"VORN_FFMPEG", full.string()}, {"VORN_CAPTURE_FRAMES", "5"}}), 1);
    EXPECT_TRUE(log.contains("capture: 5 frames (0.08 s), 4000 sound samples, ffmpeg exit 1 - FAILED")) << log.all();
}

// An output that is a pipe nobody reads (the encoder would wait on it for good, and the game
// behind it once the pipe to the encoder filled), or a folder: refused before the encoder
// starts, at once, and the run fails as any capture that fails does.
TEST_F(CaptureRun, AnOutputThatIsNoRegularFileIsRefusedBeforeTheEncoderStarts) {
    const fs::path pipe = dir / "pipe.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const auto t0 = std::chrono::steady_clock::now();
    LogCapture log;
    EXPECT_EQ(run(pipe, 400, {{"VORN_FFMPEG", (dir / "no-ffmpeg").string()}}), 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 60.0);
    EXPECT_TRUE(log.contains("[ERROR] capture: cannot write " + pipe.string() + " (not a regular file)")) << log.all();
    EXPECT_FALSE(log.contains("ffmpeg did not start")) << "the encoder was started";
    EXPECT_FALSE(fs::exists(pipe.string() + ".wav"));
    EXPECT_LT(journal.count("update steady"), 400) << "the failure ends the main loop";
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// Encoders that stop taking frames and never end: one that reads nothing (the game waits
// while the pipe is full, then gives up), and one that closes its input at once. Either way the
// capture stops with its error, the encoder is given a short while and then ended, and the
// run fails within a minute, where it waited for good (or five minutes) before.
TEST_F(CaptureRun, AnEncoderThatStopsTakingFramesIsEndedSoon) {
    struct Case {
        const char* what;
        const char* script;
        const char* code; // the error the write met: a time-out, a broken pipe
    } cases[] = {
        {"reads nothing", "exec sleep 1000", "(110)"},
        {"closes its input", "exec 0<&-\nexec sleep 1000", "(32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pidFile = dir / "encoder.pid";
        const fs::path encoder =
            dir.write("stuck.sh", std::string("#!/bin/sh\necho $$ >'") + pidFile.string() + "'\n" + c.script + "\n");
        fs::permissions(encoder, fs::perms::owner_all);
        const auto t0 = std::chrono::steady_clock::now();
        LogCapture log;
        EXPECT_EQ(run(dir / (std::string(c.what) + ".mp4"), 2000, {{"VORN_FFMPEG", encoder.string()}}), 1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 60.0);
        bool stopped = false;
        for (const std::string& line : log.lines())
            stopped = stopped || (line.find("[ERROR] capture: ffmpeg stopped taking frames at frame ") == 0 &&
                                  line.find(c.code) != std::string::npos);
        EXPECT_TRUE(stopped) << log.all();
        EXPECT_TRUE(log.contains("[WARN ] capture: ffmpeg had not ended 5 s after it stopped taking frames: ended"));
        const int pid = std::atoi(vorn::test::readFile(pidFile).c_str());
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(platform::processAlive(pid)) << "the encoder was left running";
    }
}

TEST_F(CaptureRun, AWindowThatShrinksIsScaledAndSetBack) {
    if (!ffmpegThere()) GTEST_SKIP() << "no ffmpeg program";
    const fs::path out = dir / "shrink.mp4";
    LogCapture log;
    ASSERT_EQ(run(out, 200, {{"VORN_CAPTURE_SHRINK_AT", "5"}, {"VORN_CAPTURE_FRAMES", "40"}}), 0);
    // The window is set back as soon as its smaller drawable is seen; the frame drawn small
    // before the resize takes effect is scaled.
    EXPECT_TRUE(
        linesInOrder(log.lines(), {"capture: VORN_CAPTURE_SHRINK_AT: the window halved at frame 5 (160x120 points)",
                                   "capture: the window drawn at 160x120, not 320x240: resized from 160x120 "
                                   "to 320x240 points",
                                   "capture: drawn at 160x120, not 320x240, from frame ",
                                   "capture: drawn at 320x240 again at frame ", "frames scaled from another size"}))
        << log.all();
    EXPECT_EQ(probe(out), "320,240,40");
}

namespace {

// A stand-in encoder: a shell script that first notes its process id in pidFile; its last
// argument is the output path ("$out" in the body).
fs::path encoderScript(const TempDir& dir, const std::string& name, const fs::path& pidFile, const std::string& body) {
    const fs::path script =
        dir.write(name, "#!/bin/sh\necho $$ >'" + pidFile.string() + "'\neval \"out=\\${$#}\"\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// The stand-in encoder whose id pidFile holds is gone: nothing of it was left running.
::testing::AssertionResult encoderEnded(const fs::path& pidFile) {
    const int pid = std::atoi(vorn::test::readFile(pidFile).c_str());
    if (pid <= 0) return ::testing::AssertionFailure() << "the encoder noted no process id";
    if (platform::processAlive(pid))
        return ::testing::AssertionFailure() << "the encoder " << pid << " was left running";
    return ::testing::AssertionSuccess();
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// An encoder that takes a page now and then (4 KiB every 50 ms: a 320x240 frame every few
// seconds) never leaves the pipe full for long, yet takes a frame far more slowly than the
// bound on a frame's write allows: it is stopped as one that takes nothing is, where the game
// crawled along with it a frame every few seconds, handling no event. More frames are asked
// for than the pipe's buffer holds, so the bound is met however large the buffer is.
TEST_F(CaptureRun, AnEncoderThatTakesAFrameTooSlowlyIsEndedAsOneThatTakesNothing) {
    const fs::path pidFile = dir / "trickle.pid";
    const fs::path encoder =
        encoderScript(dir, "trickle.sh", pidFile, "while [ \"$(head -c 4096 | wc -c)\" -gt 0 ]; do sleep 0.05; done");
    const auto t0 = std::chrono::steady_clock::now();
    LogCapture log;
    EXPECT_EQ(
        run(dir / "trickle.mp4", 2000,
            {{"VORN_FFMPEG", encoder.string()}, {"VORN_CAPTURE_FRAME_MS", "1000"}, {"VORN_CAPTURE_FRAMES", "60"}}),
        1);
    EXPECT_LT(secondsSince(t0), 40.0);
    bool stopped = false;
    for (const std::string& line : log.lines())
        stopped = stopped || (line.find("[ERROR] capture: ffmpeg stopped taking frames at frame ") == 0 &&
                              line.find("(110)") != std::string::npos);
    EXPECT_TRUE(stopped) << log.all();
    EXPECT_FALSE(log.contains("VORN_CAPTURE_FRAMES: 60 frames captured")) << "every frame was taken";
    // It ends by itself once it has read the rest, or is ended after its short while.
    EXPECT_TRUE(encoderEnded(pidFile));
}

// An encoder that took every frame and then never ends, whether it waits or also ignores a
// request to stop: after the wait for it (VORN_CAPTURE_END_MS here, five minutes in a game) it
// is ended, said so, and the capture counts as failed, where it was left running with nobody to
// wait for it.
TEST_F(CaptureRun, AnEncoderThatNeverEndsIsEndedAfterTheWait) {
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"waits", "cat >/dev/null\nexec sleep 1000"},
        {"ignores the request to stop", "trap '' TERM\ncat >/dev/null\nwhile :; do sleep 0.05; done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pidFile = dir / "endless.pid";
        const fs::path encoder = encoderScript(dir, "endless.sh", pidFile, c.body);
        const auto t0 = std::chrono::steady_clock::now();
        LogCapture log;
        EXPECT_EQ(
            run(dir / "endless.mp4", 200,
                {{"VORN_FFMPEG", encoder.string()}, {"VORN_CAPTURE_FRAMES", "5"}, {"VORN_CAPTURE_END_MS", "500"}}),
            1);
        EXPECT_LT(secondsSince(t0), 30.0);
        EXPECT_TRUE(
            linesInOrder(log.lines(), {"[WARN ] capture: ffmpeg had not ended 0.5 s after its input ended: ended",
                                       "capture: 5 frames (0.08 s), 4000 sound samples, ffmpeg exit -1 - FAILED"}))
            << log.all();
        EXPECT_TRUE(encoderEnded(pidFile));
    }
}

// An encoder that takes every frame and ends with exit code 0 is believed only with a video to
// show for it: nothing at the output, an empty file, a folder, or the older file that stood
// there before the capture, left as it was, is a failed capture; a file it wrote is a good one.
TEST_F(CaptureRun, AnEncoderThatEndsWellWithoutAVideoFailsTheCapture) {
    const struct {
        const char* what;
        const char* body;
        const char* before; // what stands at the output before the run, or null
        const char* why;    // the reason the capture failed, or null for a good capture
    } cases[] = {
        {"writes nothing", "cat >/dev/null", nullptr, "nothing there"},
        {"leaves an empty file", "cat >/dev/null\n: >\"$out\"", nullptr, "an empty file"},
        {"makes a folder", "cat >/dev/null\nmkdir \"$out\"", nullptr, "a folder, not a file"},
        {"leaves an older video standing", "cat >/dev/null", "an older video",
         "the file that stood there before, unchanged"},
        {"writes its video", "cat >/dev/null\necho video >\"$out\"", nullptr, nullptr},
        {"writes over an older video", "cat >/dev/null\necho video >\"$out\"", "an older video", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / ("out" + std::to_string(n++) + ".mp4");
        if (c.before) dir.write(out.filename().string(), c.before);
        const fs::path encoder = encoderScript(dir, "quiet.sh", dir / "quiet.pid", c.body);
        LogCapture log;
        EXPECT_EQ(run(out, 200, {{"VORN_FFMPEG", encoder.string()}, {"VORN_CAPTURE_FRAMES", "3"}}), c.why ? 1 : 0);
        if (c.why) {
            EXPECT_TRUE(linesInOrder(
                log.lines(),
                {"[ERROR] capture: ffmpeg ended with exit 0 but wrote no video to " + out.string() + " (" + c.why + ")",
                 "capture: 3 frames (0.05 s), 2400 sound samples, ffmpeg exit 0 - FAILED"}))
                << log.all();
        } else {
            EXPECT_TRUE(log.contains("capture: 3 frames (0.05 s), 2400 sound samples, ffmpeg exit 0")) << log.all();
            EXPECT_FALSE(log.contains("FAILED")) << log.all();
            EXPECT_EQ(vorn::test::readFile(out), "video\n");
        }
    }
}

// The video player on the generated clips: an H.264 ".mp4" and an MPEG-1 ".mpg", 64 x 48,
// 25 frames a second for one second, frame n one flat grey of luma 16 + 8 n.
#include "app/device/video_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";
const fs::path kMp4 = kData / "TheVornRemastered" / "assets" / "video" / "clip1.mp4";
const fs::path kMpg = kData / "TheVorn" / "assets" / "video" / "harnoxlogos.mpg";

// The grey that frame n decodes to (limited-range luma 16 + 8 n).
int greyOf(int n) { return int(std::lround(std::clamp(8.0 * n * 255.0 / 219.0, 0.0, 255.0))); }

// The frame number the picture's centre shows, from its grey.
int frameShown(const VideoPlayer& v) {
    const size_t at = (size_t(v.height / 2) * size_t(v.width) + size_t(v.width / 2)) * 4;
    const int grey = v.frame[at + 1];
    int best = 0;
    for (int n = 1; n < 32; ++n)
        if (std::abs(greyOf(n) - grey) < std::abs(greyOf(best) - grey)) best = n;
    return best;
}

bool clipsThere() { return fs::exists(kMp4) && fs::exists(kMpg); }

// The bytes the calling thread has read so far (the kernel's per-thread account), -1 where
// there is none.
long long bytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class VideoClips : public ::testing::TestWithParam<fs::path> {
protected:
    void SetUp() override {
        if (!clipsThere()) GTEST_SKIP() << "the sample clips were not made (no ffmpeg when the assets were written)";
    }
};

TEST_P(VideoClips, SizeRateLengthAndTheFramesInTime) {
    ScopedEnv trace("VORN_VIDEO_TRACE", std::string("1"));
    VideoPlayer v;
    LogCapture log;
    ASSERT_TRUE(v.open(GetParam()));
    EXPECT_EQ(v.width, 64);
    EXPECT_EQ(v.height, 48);
    EXPECT_NEAR(v.frameRate(), 25.0, 1e-6);
    EXPECT_NEAR(v.duration(), 1.0, 0.041);
    ASSERT_EQ(v.frame.size(), 64u * 48u * 4u);
    EXPECT_EQ(v.frame[0], 255) << "white until the first picture";
    EXPECT_FALSE(v.finished());

    // dt 0 right after the open shows the first frame, whose time is 0: the update waits for
    // it to be decoded.
    EXPECT_TRUE(v.update(0));
    EXPECT_EQ(frameShown(v), 0);
    EXPECT_EQ(v.frame[3], 255);

    // One step over several frame times (a stall) shows each due frame in turn, more than the
    // decoder keeps ready, and the latest stays: the picture is where its clock is.
    const int before = log.count("video: shown");
    EXPECT_TRUE(v.update(0.5));
    EXPECT_EQ(log.count("video: shown") - before, 12) << "frames 1 to 12 (0.04 ... 0.48 s)";
    EXPECT_EQ(frameShown(v), 12);
    // The next frame (0.52 s) is not due yet.
    EXPECT_FALSE(v.update(0.01));
    EXPECT_EQ(frameShown(v), 12);

    // To the end: 25 frames in all, then finished.
    for (int i = 0; i < 400 && !v.finished(); ++i) {
        v.update(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(v.finished());
    EXPECT_EQ(log.count("video: shown"), 25);
    EXPECT_EQ(frameShown(v), 24);
    EXPECT_FALSE(v.update(1.0));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, VideoClips, ::testing::Values(kMp4, kMpg),
                         [](const auto& info) { return info.param.extension() == ".mp4" ? "mp4" : "mpg"; });

TEST(VideoPlayer, TheOpenLineNamesTheDecoderOfAnMp4) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    LogCapture log;
    VideoPlayer v;
    ASSERT_TRUE(v.open(kMp4));
    EXPECT_TRUE(
        log.contains("[info ] video: " + kMp4.string() + " (64x48, 25 fps, 1.00 s, FFmpeg, the CPU's decoder (h264))"))
        << log.all();
    LogCapture quiet;
    ASSERT_TRUE(v.open(kMpg));
    EXPECT_TRUE(quiet.lines().empty()) << "an MPEG-1 clip opens without a line";
}

TEST(VideoPlayer, AnMp4FallsBackToItsMpgUnderTheSwitch) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    TempDir dir;
    const fs::path mp4 = dir / "intro.mp4", mpg = dir / "intro.mpg";
    fs::copy_file(kMp4, mp4);
    ScopedEnv noMp4("VORN_VIDEO_NO_MF", std::string("1"));
    {
        LogCapture log;
        VideoPlayer v;
        EXPECT_FALSE(v.open(mp4));
        EXPECT_TRUE(log.contains("[WARN ] video: cannot open " + mp4.string() + " (FFmpeg) and there is no intro.mpg"));
        EXPECT_TRUE(v.finished());
    }
    fs::copy_file(kMpg, mpg);
    LogCapture log;
    VideoPlayer v;
    ASSERT_TRUE(v.open(mp4));
    EXPECT_TRUE(log.contains("[info ] video: " + mp4.string() + " not played by FFmpeg: " + mpg.string() + " instead"));
    EXPECT_EQ(v.width, 64);
}

// The sample clips show what they stand for: white letters on a dark band across the upper
// third (and, for the logo and the intro's clips, the lower third), the middle left to the
// frame counter.
TEST(VideoPlayer, TheSampleClipsCarryTheirLinesAboveAndBelowTheMiddle) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    const fs::path hero = kData / "TheVorn" / "assets" / "video" / "maxintros.mpg";
    for (const fs::path& clip : {kMp4, kMpg, hero}) {
        SCOPED_TRACE(clip.filename().string());
        VideoPlayer v;
        ASSERT_TRUE(v.open(clip));
        v.update(0.36);
        for (int i = 0; i < 200 && frameShown(v) < 9; ++i) {
            v.update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto count = [&](int y0, int y1, bool bright) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < v.width; ++x) {
                    const uint8_t* p = &v.frame[(size_t(y) * size_t(v.width) + size_t(x)) * 4];
                    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                    n += bright ? lo > 190 : hi < 50;
                }
            return n;
        };
        EXPECT_GT(count(4, 13, true), 25) << "letters in the upper band";
        EXPECT_GT(count(4, 13, false), 150) << "the band under them";
        EXPECT_EQ(count(20, 29, true) + count(20, 29, false), 0) << "the middle: the frame counter's grey alone";
        if (clip != hero) {
            EXPECT_GT(count(35, 44, true), 20) << "a second line in the lower band";
        }
    }
}

// Every picture of the big logo (an MPEG-1 stream whose pictures carry their own times, read
// once to its end for its length) is shown, from the first one on.
TEST(VideoPlayer, AnMpegClipReadForItsLengthStillShowsItsFirstPictures) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    ScopedEnv trace("VORN_VIDEO_TRACE", std::string("1"));
    LogCapture log;
    VideoPlayer v;
    ASSERT_TRUE(v.open(kData / "TheVorn" / "assets" / "video" / "harnoxlogob.mpg"));
    for (int i = 0; i < 200 && !v.update(0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(frameShown(v), 0);
    EXPECT_TRUE(log.contains("video: shown 0.000 s")) << log.all();
}

TEST(VideoPlayer, NothingOpenAndFilesThatAreNoVideo) {
    TempDir dir;
    VideoPlayer v;
    EXPECT_TRUE(v.finished());
    EXPECT_FALSE(v.update(0.1));
    EXPECT_EQ(v.duration(), 0);
    LogCapture log;
    EXPECT_FALSE(v.open(dir / "none.mpg"));
    EXPECT_TRUE(log.contains("[WARN ] video: cannot open " + (dir / "none.mpg").string()));
    const fs::path text = dir.write("text.mpg", "this is not a video at all");
    EXPECT_FALSE(v.open(text));
    EXPECT_TRUE(v.finished());
    EXPECT_EQ(v.frameRate(), 0);
}

// FFmpeg would wait for ever on a pipe that nobody writes to: a pipe in place of a clip is
// refused at once, named, and the owner goes on without the clip.
TEST(VideoPlayer, APipeInPlaceOfAClipIsRefusedAtOnce) {
    TempDir dir;
    for (const char* name : {"pipe.mp4", "pipe.mpg"}) ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (const char* name : {"pipe.mp4", "pipe.mpg"}) {
        LogCapture log;
        VideoPlayer v;
        EXPECT_FALSE(v.open(dir / name)) << name;
        EXPECT_TRUE(log.contains("[WARN ] video: " + (dir / name).string() + ": not a regular file")) << log.all();
        EXPECT_TRUE(v.finished());
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}

TEST(VideoPlayer, AClipSwappedForAnotherShowsTheNewOneFromItsStart) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    VideoPlayer v;
    ASSERT_TRUE(v.open(kMp4));
    ASSERT_TRUE(v.update(0.6));
    EXPECT_EQ(frameShown(v), 15);
    ASSERT_TRUE(v.open(kMpg));
    ASSERT_TRUE(v.update(0));
    EXPECT_EQ(frameShown(v), 0) << "the clock starts again with the new clip";
}

// A clip of noise at the finest quantiser (about 2.8 MB a second) made by the ffmpeg
// program; false when there is no ffmpeg.
bool noiseClip(const fs::path& clip, int seconds) {
    const platform::SpawnResult p = platform::spawnProcess(
        "ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=gray:s=320x240:r=25:d=" + std::to_string(seconds) + ",noise=alls=80:allf=t", "-an",
                   "-c:v", "mpeg1video", "-q:v", "1", "-threads", "1", clip.string()});
    if (p.pid < 0) return false;
    EXPECT_EQ(platform::waitProcess(p.pid, 120000), 0);
    return true;
}

// A clip of a few megabytes, read whole to tell its length, plays from its first frame.
TEST(VideoPlayer, AMpegReadWholeForItsLengthPlaysFromItsFirstFrame) {
    TempDir dir;
    const fs::path clip = dir / "short.mpg";
    if (!noiseClip(clip, 1)) GTEST_SKIP() << "no ffmpeg to make the clip";
    VideoPlayer v;
    ASSERT_TRUE(v.open(clip));
    EXPECT_NEAR(v.duration(), 1.0, 0.041);
    EXPECT_TRUE(v.update(0)) << "the first frame, at 0 s, was not shown";
}

// Opening a long MPEG-1 clip tells its length from its first and last frames without
// reading the whole file on the caller's thread.
TEST(VideoPlayer, ALongMpegIsMeasuredFromItsStartAndItsEndOnly) {
    TempDir dir;
    const fs::path clip = dir / "long.mpg";
    if (!noiseClip(clip, 6)) GTEST_SKIP() << "no ffmpeg to make the clip";
    const uintmax_t size = fs::file_size(clip);
    ASSERT_GT(size, uintmax_t(12) << 20);
    const long long before = bytesReadByThisThread();
    if (before < 0) GTEST_SKIP() << "no per-thread read account on this system";
    VideoPlayer v;
    ASSERT_TRUE(v.open(clip));
    const long long read = bytesReadByThisThread() - before;
    EXPECT_NEAR(v.duration(), 6.0, 0.041);
    EXPECT_LT(read, 10ll << 20) << "bytes read to open a file of " << size;
    // It still plays from its first frame, and to the end of its frames.
    EXPECT_TRUE(v.update(0));
    EXPECT_TRUE(v.update(5.99));
    EXPECT_FALSE(v.update(1.0));
    EXPECT_TRUE(v.finished());
}

// Truncated and mutated clips: a clean refusal or a clean end, never a crash or a hang.
TEST(VideoPlayerFuzz, BrokenClipsEndCleanly) {
    if (!clipsThere()) GTEST_SKIP() << "no sample clips";
    TempDir dir;
    std::mt19937 random(7);
    for (const fs::path& source : {kMp4, kMpg}) {
        const std::string bytes = readBytes(source);
        for (int round = 0; round < 60; ++round) {
            std::string copy = bytes;
            if (round < 10) {
                copy.resize(copy.size() * size_t(round + 1) / 11);
            } else {
                const int flips = 1 + int(random() % 16);
                for (int k = 0; k < flips; ++k) copy[random() % copy.size()] = char(random() & 0xFF);
            }
            const fs::path broken = dir / ("broken" + std::to_string(round) + source.extension().string());
            std::ofstream(broken, std::ios::binary) << copy;
            VideoPlayer v;
            if (!v.open(broken)) {
                EXPECT_TRUE(v.finished());
                continue;
            }
            EXPECT_LE(size_t(v.width) * size_t(v.height), 8192u * 8192u);
            int steps = 0;
            for (; steps < 600 && !v.finished(); ++steps) {
                v.update(0.05);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(v.finished()) << broken << " still plays after 30 s of clock";
            EXPECT_EQ(v.frame.size(), size_t(v.width) * size_t(v.height) * 4);
        }
    }
}

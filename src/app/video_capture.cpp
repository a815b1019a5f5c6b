#include "app/video_capture.h"

#include <GL/glew.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/core.h>

#include "app/core/file_write.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/window.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"

namespace vorn {
namespace {

constexpr int kFps = 60;
constexpr int kSampleRate = 48000;
constexpr uint32_t kFramesPerVideoFrame = kSampleRate / kFps; // 800
constexpr int kMaxScaledRun = 300;
constexpr size_t kPipeBuffer = 8u << 20;
constexpr size_t kWritePiece = 16u << 20;
// The game waits for the encoder while the pipe is full, but not for good: an encoder that
// has not taken a whole frame in this long (stopped, held by an output that blocks, or taking
// a little now and then) has stopped taking frames. VORN_CAPTURE_FRAME_MS sets it.
constexpr int kFrameWriteMs = 30000;
// What an encoder that stopped taking frames is given to end by itself before it is ended.
constexpr int kStalledEncoderEndMs = 5000;
// What an encoder that took every frame is given to finish its file (VORN_CAPTURE_END_MS),
// and, once it is asked to stop, to end before it is killed.
constexpr int kEncoderEndMs = 300000;
constexpr int kEndGraceMs = 1000;

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A path given to ffmpeg as one argument: one that begins with '-' would be read as an option.
std::string pathArgument(const std::filesystem::path& p) {
    const std::string s = p.string();
    return !s.empty() && s[0] == '-' ? "./" + s : s;
}

std::string commandText(const std::string& program, const std::vector<std::string>& args) {
    std::string out = "\"" + program + "\"";
    for (size_t i = 0; i < args.size(); ++i) out += i + 1 == args.size() ? " \"" + args[i] + "\"" : " " + args[i];
    return out;
}

int boundMs(Switch s, int fallback) {
    const int ms = switches::integer(s, fallback);
    return ms > 0 ? ms : fallback;
}

// The output file's identity and age, to tell an encoder that wrote it from one that left an
// older file standing there.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const struct stat& st) { return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? stampOf(st) : FileStamp{};
}

// Why the encoder's output is no video it wrote, or nothing when it is one: it must be a
// regular file (a link to one counts), not empty, and not the file that stood there before
// the capture began.
std::string noVideoReason(const std::filesystem::path& p, const FileStamp& before) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT ? "nothing there" : platform::errorText(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_size == 0) return "an empty file";
    if (before.exists && stampOf(st) == before) return "the file that stood there before, unchanged";
    return {};
}

class FfmpegCapture final : public VideoCapture {
public:
    FfmpegCapture(std::filesystem::path output, int limit) : outputPath_(std::move(output)), frameLimit_(limit) {}
    ~FfmpegCapture() override { finish(); }

    void checkWindowSize(Window& window) override {
        if (framesSent_ == 0 || stopped_ || window.fullscreen || !window.sdlWindow) return;
        if (const int at = switches::integer(Switch::CaptureShrinkAt, 0); at > 0 && framesSent_ >= at && !shrunk_) {
            int pw = 0, ph = 0;
            SDL_GetWindowSize(window.sdlWindow, &pw, &ph);
            const int hw = std::max(1, pw / 2), hh = std::max(1, ph / 2);
            logInfo("capture: VORN_CAPTURE_SHRINK_AT: the window halved at frame {} ({}x{} points)", framesSent_, hw,
                    hh);
            SDL_SetWindowSize(window.sdlWindow, hw, hh);
            shrunk_ = true;
            return;
        }
        const int dw = window.drawableWidth, dh = window.drawableHeight;
        if (dw <= 0 || dh <= 0 || (dw == captureWidth_ && dh == captureHeight_)) return;
        if (framesSent_ - lastResizeFrame_ < 60 || resizes_ >= 20) return;
        int pw = 0, ph = 0;
        SDL_GetWindowSize(window.sdlWindow, &pw, &ph);
        const int nw = std::max(1, int(std::lround(double(captureWidth_) * pw / dw)));
        const int nh = std::max(1, int(std::lround(double(captureHeight_) * ph / dh)));
        logInfo("capture: the window drawn at {}x{}, not {}x{}: resized from {}x{} to {}x{} points", dw, dh,
                captureWidth_, captureHeight_, pw, ph, nw, nh);
        SDL_SetWindowSize(window.sdlWindow, nw, nh);
        lastResizeFrame_ = framesSent_;
        ++resizes_;
    }

    bool captureFrame(int w, int h) override {
        if (stopped_) return false;
        if (framesSent_ == 0 && !process_ && !startFfmpeg(w, h)) {
            stopped_ = true;
            return false;
        }
        const bool scaled = w != captureWidth_ || h != captureHeight_;
        if (!scaled) {
            if (scaledRun_ > 0) {
                logInfo("capture: drawn at {}x{} again at frame {} ({} frames scaled)", captureWidth_, captureHeight_,
                        framesSent_, scaledRun_);
                scaledRun_ = 0;
            }
            readPixels(w, h, frameBuffer_.data());
        } else {
            if (scaledRun_ == 0)
                logWarn("capture: drawn at {}x{}, not {}x{}, from frame {}: scaled until the window is back", w, h,
                        captureWidth_, captureHeight_, framesSent_);
            if (++scaledRun_ > kMaxScaledRun) {
                logError("capture: drawn at {}x{}, not {}x{}, for {} frames (to frame {}): stopped", w, h,
                         captureWidth_, captureHeight_, kMaxScaledRun, framesSent_);
                stopped_ = true;
                return false;
            }
            ++scaledFrames_;
            readBuffer_.resize(size_t(w) * size_t(h) * 4);
            readPixels(w, h, readBuffer_.data());
            scaleRgbaBilinear(readBuffer_.data(), w, h, frameBuffer_.data(), captureWidth_, captureHeight_);
        }
        int error = 0;
        if (!platform::writeAll(pipe_, frameBuffer_.data(), frameBuffer_.size(), kWritePiece,
                                boundMs(Switch::CaptureFrameMs, kFrameWriteMs), error)) {
            logError("capture: ffmpeg stopped taking frames at frame {} ({})", framesSent_, error);
            stopped_ = true;
            encoderStopped_ = true;
            return false;
        }
        ++framesSent_;
        return true;
    }

    void writeFrameSound(Audio& audio) override {
        if (!soundFile_) return;
        audio.mixOffline(soundBuffer_.data(), kFramesPerVideoFrame);
        if (std::fwrite(soundBuffer_.data(), sizeof(float), soundBuffer_.size(), soundFile_) != soundBuffer_.size()) {
            // A full disk: the file keeps what it holds, with a header that says so.
            logError("capture: cannot write {} past {} sound samples", wavPath().string(), soundFrames_);
            soundFailed_ = true;
            std::fclose(soundFile_);
            soundFile_ = nullptr;
            completeWav();
            return;
        }
        soundFrames_ += kFramesPerVideoFrame;
    }

    void finish() override {
        if (finished_) return;
        finished_ = true;
        if (soundFile_) {
            // The last samples reach the disk only here.
            if (std::fclose(soundFile_) != 0) {
                logError("capture: cannot write {} past {} sound samples", wavPath().string(), soundFrames_);
                soundFailed_ = true;
            }
            soundFile_ = nullptr;
            completeWav();
        }
        platform::closeFd(pipe_);
        int exitCode = -1;
        if (process_) {
            if (encoderStopped_) {
                // It took no more frames: it gets a short while to end on its own, then it is
                // ended, rather than holding the game's end for minutes.
                const int status = platform::waitProcess(pid_, kStalledEncoderEndMs);
                if (status == -2) {
                    logWarn("capture: ffmpeg had not ended {} s after it stopped taking frames: ended",
                            kStalledEncoderEndMs / 1000);
                    platform::endProcess(pid_, 1000);
                } else {
                    exitCode = status >= 0 ? status : -1;
                }
            } else {
                const int endMs = boundMs(Switch::CaptureEndMs, kEncoderEndMs);
                const int status = platform::waitProcess(pid_, endMs);
                if (status == -2) {
                    // Left running it would outlive the game with nobody to wait for it.
                    logWarn("capture: ffmpeg had not ended {:g} s after its input ended: ended", endMs / 1000.0);
                    platform::endProcess(pid_, kEndGraceMs);
                } else {
                    exitCode = status >= 0 ? status : -1;
                }
            }
            process_ = false;
        }
        // An encoder that took every frame can still fail at the end (a full disk, an output
        // it cannot write): the capture failed as surely as one that stopped. One that says it
        // did well is believed only with a video to show for it.
        bool noVideo = false;
        if (started_ && !stopped_ && exitCode == 0) {
            if (const std::string why = noVideoReason(outputPath_, outputBefore_); !why.empty()) {
                logError("capture: ffmpeg ended with exit 0 but wrote no video to {} ({})", outputPath_.string(), why);
                noVideo = true;
            }
        }
        failed_ = stopped_ || soundFailed_ || noVideo || (started_ && exitCode != 0);
        if (framesSent_ > 0)
            logInfo("capture: {} frames ({:.2f} s), {} sound samples, ffmpeg exit {}{}{}", framesSent_,
                    double(framesSent_) / kFps, soundFrames_, exitCode,
                    scaledFrames_ > 0 ? fmt::format(", {} frames scaled from another size", scaledFrames_) : "",
                    failed_ ? " - FAILED" : "");
    }

    bool failed() const override { return failed_; }

    int frameLimit() const override { return frameLimit_; }
    int framesSent() const override { return framesSent_; }

private:
    std::filesystem::path wavPath() const { return outputPath_.string() + ".wav"; }

    bool startFfmpeg(int w, int h) {
        captureWidth_ = w;
        captureHeight_ = h;
        std::error_code ec;
        if (outputPath_.has_parent_path()) std::filesystem::create_directories(outputPath_.parent_path(), ec);
        // The encoder writes the output itself: anything but a regular file or nothing there
        // (a pipe nobody reads would hold it, and the game behind it, for good) is refused
        // before it starts.
        if (const platform::OpenedFile there = platform::checkRegularFile(outputPath_);
            there.refusal != platform::OpenRefusal::None && there.refusal != platform::OpenRefusal::Missing) {
            logError("capture: cannot write {} ({})", outputPath_.string(), there.why());
            return false;
        }
        std::string why;
        soundFile_ = openRegularFileStream(wavPath(), {}, why);
        if (!soundFile_ || !writeWavHeader(soundFile_, 0)) {
            logError("capture: cannot write {}", wavPath().string());
            if (soundFile_) std::fclose(soundFile_);
            soundFile_ = nullptr;
            return false;
        }
        const char* named = switches::text(Switch::Ffmpeg);
        const std::string program = named && *named ? named : "ffmpeg";
        const std::vector<std::string> args = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-y",
                                               "-f",
                                               "rawvideo",
                                               "-pix_fmt",
                                               "rgba",
                                               "-s",
                                               fmt::format("{}x{}", w, h),
                                               "-framerate",
                                               std::to_string(kFps),
                                               "-i",
                                               "-",
                                               "-vf",
                                               "vflip",
                                               "-c:v",
                                               "libx264rgb",
                                               "-preset",
                                               "veryfast",
                                               "-crf",
                                               "6",
                                               "-pix_fmt",
                                               "rgb24",
                                               pathArgument(outputPath_)};
        const std::string command = commandText(program, args);
        outputBefore_ = stampOf(outputPath_);
        platform::Pipe pipe;
        int error = 0;
        if (!platform::makePipe(pipe, kPipeBuffer, error)) {
            logError("capture: no pipe ({})", error);
            return false;
        }
        const std::string logPath = outputPath_.string() + ".ffmpeg.txt";
        int logFd = platform::openRegularFileForWriting(logPath).fd;
        if (logFd < 0) logWarn("capture: {} cannot be written: ffmpeg's messages go to the console", logPath);
        platform::SpawnPipes io;
        io.stdinFd = pipe.readFd;
        io.stdoutFd = logFd;
        io.stderrFd = logFd;
        const platform::SpawnResult started = platform::spawnProcess(program, args, io);
        platform::closeFd(pipe.readFd);
        platform::closeFd(logFd);
        if (started.pid < 0) {
            logError("capture: ffmpeg did not start ({}): {}", started.error, command);
            platform::closeFd(pipe.writeFd);
            return false;
        }
        pid_ = started.pid;
        process_ = true;
        started_ = true;
        pipe_ = pipe.writeFd;
        frameBuffer_.assign(size_t(w) * size_t(h) * 4, 0);
        soundBuffer_.assign(size_t(kFramesPerVideoFrame) * 2, 0.0f);
        logInfo("capture: {}x{} from here on: {}", w, h, command);
        return true;
    }

    // The header again, with the size of the samples the file holds.
    void completeWav() {
        std::string why;
        std::FILE* f = openRegularFileStream(wavPath(), {platform::WriteMode::Keep}, why);
        const bool written = f && writeWavHeader(f, soundFrames_ * 8);
        if ((f && std::fclose(f) != 0) || !written) {
            logError("capture: cannot write {}", wavPath().string());
            soundFailed_ = true;
        }
    }

    static void readPixels(int w, int h, uint8_t* out) {
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        if (bound != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
        if (bound != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
    }

    std::filesystem::path outputPath_;
    int frameLimit_ = 0;
    int captureWidth_ = 0, captureHeight_ = 0;
    int framesSent_ = 0;
    bool stopped_ = false;
    int scaledRun_ = 0, scaledFrames_ = 0;
    int lastResizeFrame_ = -1000;
    int resizes_ = 0;
    bool shrunk_ = false;
    std::vector<uint8_t> frameBuffer_, readBuffer_;
    std::vector<float> soundBuffer_;
    std::FILE* soundFile_ = nullptr;
    uint64_t soundFrames_ = 0;
    int pipe_ = -1;
    pid_t pid_ = -1;
    bool process_ = false;
    bool started_ = false;        // ffmpeg was started
    bool encoderStopped_ = false; // a frame could not be written to it (it had stopped reading)
    FileStamp outputBefore_;      // the output as it stood before the encoder started
    bool soundFailed_ = false;    // the sound file could not be written whole
    bool finished_ = false;
    bool failed_ = false;
};

} // namespace

bool writeWavHeader(std::FILE* file, uint64_t dataBytes) {
    unsigned char h[44];
    const uint32_t size = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, size + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 3); // IEEE floating point
    put16(h + 22, 2);
    put32(h + 24, kSampleRate);
    put32(h + 28, kSampleRate * 8);
    put16(h + 32, 8);
    put16(h + 34, 32);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, size);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h &&
           std::fseek(file, 0, SEEK_END) == 0;
}

void scaleRgbaBilinear(const uint8_t* src, int sw, int sh, uint8_t* dst, int tw, int th) {
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
    auto axis = [](int x, int source, int target, int& i0, int& i1, int& f) {
        double s = (x + 0.5) * source / target - 0.5;
        s = std::clamp(s, 0.0, double(source - 1));
        i0 = int(s);
        i1 = std::min(i0 + 1, source - 1);
        f = int((s - i0) * 256);
    };
    for (int y = 0; y < th; ++y) {
        int y0, y1, fy;
        axis(y, sh, th, y0, y1, fy);
        for (int x = 0; x < tw; ++x) {
            int x0, x1, fx;
            axis(x, sw, tw, x0, x1, fx);
            const uint8_t* p00 = src + (size_t(y0) * sw + x0) * 4;
            const uint8_t* p10 = src + (size_t(y0) * sw + x1) * 4;
            const uint8_t* p01 = src + (size_t(y1) * sw + x0) * 4;
            const uint8_t* p11 = src + (size_t(y1) * sw + x1) * 4;
            uint8_t* out = dst + (size_t(y) * tw + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const uint32_t top = uint32_t((256 - fx) * p00[c] + fx * p10[c]);
                const uint32_t bottom = uint32_t((256 - fx) * p01[c] + fx * p11[c]);
                out[c] = uint8_t(((256 - fy) * top + fy * bottom + 32768) >> 16);
            }
        }
    }
}

std::unique_ptr<VideoCapture> startVideoCapture() {
    if (!switches::nonEmpty(Switch::Capture)) return nullptr;
    const std::filesystem::path output = switches::text(Switch::Capture);
    const int limit = std::max(0, switches::integer(Switch::CaptureFrames, 0));
    logInfo("capture: a replay's frames to {} (60 fps, the sound offline at {} Hz){}", output.string(), kSampleRate,
            limit > 0 ? fmt::format(", {} frames", limit) : "");
    return std::make_unique<FfmpegCapture>(output, limit);
}

} // namespace vorn

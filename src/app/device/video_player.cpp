#include "app/device/video_player.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace vorn {
namespace {

// Frames decoded ahead of the clock.
constexpr size_t kAhead = 4;
// What the container's probe may read before the first frame (as the 2001 decoder probed).
constexpr int64_t kProbeBytes = 5120000;
// A picture larger than this on either side is refused: a corrupted header must not ask for
// gigabytes.
constexpr int kMaxSide = 8192;
// An MPEG-1 file up to this size is read whole (without decoding) to tell its length from
// its first and last frames; a larger program stream has only its start and its end read, a
// window of the first size, widened up to the second while its end shows no frame time.
constexpr uintmax_t kScanWholeBytes = 4u << 20;
constexpr int64_t kEndWindow = 1 << 20, kEndWindowMost = 8 << 20;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string lowerExtension(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

double millisSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// The FFmpeg side of one open file and the thread that decodes ahead of the clock.
struct VideoPlayer::Decoder {
    struct Picture {
        double time = 0; // seconds from the video's start
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };

    std::filesystem::path path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
    int stream = -1;
    double timeBase = 0;
    int64_t startPts = AV_NOPTS_VALUE;
    int width = 0, height = 0;
    double fps = 0, seconds = 0;
    bool trace = false;

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable arrived; // a picture was queued, or the stream ended
    std::deque<Picture> ready;
    std::vector<std::vector<uint8_t>> spare; // picture buffers to use again
    bool stop = false;
    bool ended = false;

    ~Decoder() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        sws_freeContext(scaler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const std::filesystem::path& file) {
        path = file;
        // FFmpeg would wait for ever on a pipe that nobody writes to: only a regular file is
        // handed to it.
        const platform::OpenedFile checked = platform::checkRegularFile(file);
        if (checked.refusal != platform::OpenRefusal::None) {
            if (checked.refusal != platform::OpenRefusal::Missing)
                logWarn("video: {}: {}", file.string(), checked.why());
            return false;
        }
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "probesize", kProbeBytes, 0);
        const int opened = avformat_open_input(&format, file.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        // Only the video stream is read; the others (sound above all) are dropped by the demuxer.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        AVStream* s = format->streams[stream];
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) return false;
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
        width = codec->width;
        height = codec->height;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
        timeBase = av_q2d(s->time_base);
        startPts = s->start_time;
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        seconds = measureDuration(s);
        thread = platform::startThread([this] { decodeAhead(); });
        return true;
    }

    // The stream's length; for an MPEG-1 file, whose container holds no length, from its
    // first frame to the end of its last one, found by reading packets (without decoding).
    // Bounded: a large file has only its start and its end read.
    double measureDuration(AVStream* s) {
        double d = s->duration != AV_NOPTS_VALUE && s->duration > 0 ? double(s->duration) * timeBase : 0;
        if (d <= 0 && format->duration > 0) d = double(format->duration) / AV_TIME_BASE;
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(path, ec);
        const std::string container = format->iformat && format->iformat->name ? format->iformat->name : "";
        const bool programStream = container == "mpeg";
        if ((!programStream && container != "mpegvideo") || ec) return d;
        const bool whole = bytes <= kScanWholeBytes;
        // A raw stream's frames carry no times of their own: only a small one is counted out.
        if (!whole && !programStream) return d;
        int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
        bool endFound = whole;
        if (whole) {
            readTimes(-1, first, last);
        } else {
            readTimes(kEndWindow, first, last);
            for (int64_t window = kEndWindow; !endFound && window <= kEndWindowMost; window *= 2) {
                const int64_t from = std::max<int64_t>(0, int64_t(bytes) - window);
                if (av_seek_frame(format, -1, from, AVSEEK_FLAG_BYTE) < 0) break;
                int64_t tailFirst = AV_NOPTS_VALUE, tailLast = AV_NOPTS_VALUE;
                readTimes(-1, tailFirst, tailLast);
                if (tailLast != AV_NOPTS_VALUE) {
                    last = std::max(last, tailLast);
                    endFound = true;
                }
                if (from == 0) break;
            }
        }
        // Back to the first frame. In a program stream a seek by time can land on a later key
        // frame than the first (its search goes by the packs' times): the first frame is at
        // the start of the file. A raw stream's frame times count from where it is read, so
        // it goes back by time.
        if (programStream) av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
        else av_seek_frame(format, stream, startPts != AV_NOPTS_VALUE ? startPts : 0, AVSEEK_FLAG_BACKWARD);
        if (!endFound || first == AV_NOPTS_VALUE || last <= first) return d;
        double scanned = double(last - first) * timeBase;
        // A last packet without a duration still shows for one frame time.
        if (fps > 0 && scanned > 0) scanned = std::max(scanned, std::round(scanned * fps) / fps);
        return scanned;
    }

    // Reads the video stream's packets from where the demuxer stands to the end of the file,
    // or until one starts past the byte `until` (-1: no limit); widens [first, last] by their
    // times. Most packets of an MPEG-1 stream carry only their decoding time.
    void readTimes(int64_t until, int64_t& first, int64_t& last) {
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            const bool past = until >= 0 && packet->pos > until;
            const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (!past && packet->stream_index == stream && at != AV_NOPTS_VALUE) {
                const int64_t end = at + std::max<int64_t>(packet->duration, 0);
                if (first == AV_NOPTS_VALUE || at < first) first = at;
                if (last == AV_NOPTS_VALUE || end > last) last = end;
            }
            av_packet_unref(packet);
            if (past) break;
        }
        av_packet_free(&packet);
    }

    // The decoding thread: keeps up to kAhead pictures ready, until the stream ends, a
    // packet cannot be decoded, or the player closes.
    void decodeAhead() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        bool draining = false;
        double lastTime = -1;
        while (packet && decoded) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || ready.size() < kAhead; });
                if (stop) break;
            }
            const auto t0 = std::chrono::steady_clock::now();
            const int got = avcodec_receive_frame(codec, decoded);
            if (got == 0) {
                lastTime = push(*decoded, lastTime, t0);
                av_frame_unref(decoded);
                continue;
            }
            if (got == AVERROR_EOF) break;
            if (got != AVERROR(EAGAIN)) {
                logWarn("video: {} cannot be decoded past {:.3f} s ({})", path.string(), std::max(lastTime, 0.0),
                        errorText(got));
                break;
            }
            if (draining) break;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // The end, or a file that cannot be read further: what the decoder holds still shows.
                avcodec_send_packet(codec, nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    logWarn("video: {} cannot be decoded past {:.3f} s ({})", path.string(), std::max(lastTime, 0.0),
                            errorText(sent));
                    av_packet_unref(packet);
                    break;
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&decoded);
        av_packet_free(&packet);
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        arrived.notify_all();
    }

    // Converts a decoded frame to RGBA and queues it; answers its time.
    double push(const AVFrame& f, double lastTime, std::chrono::steady_clock::time_point t0) {
        const int w = f.width, h = f.height;
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return lastTime;
        int64_t pts = f.best_effort_timestamp;
        double time;
        if (pts == AV_NOPTS_VALUE) {
            time = lastTime < 0 ? 0 : lastTime + (fps > 0 ? 1.0 / fps : 0.04);
        } else {
            if (startPts == AV_NOPTS_VALUE) startPts = pts;
            time = std::max(0.0, double(pts - startPts) * timeBase);
        }
        if (!scaler || scalerWidth != w || scalerHeight != h || scalerFormat != f.format) {
            sws_freeContext(scaler);
            scaler = sws_getContext(w, h, AVPixelFormat(f.format), w, h, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                    nullptr);
            scalerWidth = w;
            scalerHeight = h;
            scalerFormat = f.format;
            if (!scaler) return lastTime;
        }
        std::vector<uint8_t> rgba;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                rgba = std::move(spare.back());
                spare.pop_back();
            }
        }
        rgba.resize(size_t(w) * size_t(h) * 4);
        uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(scaler, f.data, f.linesize, 0, h, planes, strides);
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        if (trace) logInfo("video: read {:.3f} s in {:.1f} ms", time, millisSince(t0));
        {
            std::lock_guard lock(mutex);
            ready.push_back(Picture{time, w, h, std::move(rgba)});
        }
        arrived.notify_all();
        return time;
    }
};

VideoPlayer::VideoPlayer() : trace_(switches::set(Switch::VideoTrace)) {}

VideoPlayer::~VideoPlayer() { close(); }

bool VideoPlayer::openDecoder(const std::filesystem::path& path) {
    auto decoder = std::make_unique<Decoder>();
    decoder->trace = trace_;
    if (!decoder->open(path)) return false;
    width = decoder->width;
    height = decoder->height;
    frame.assign(size_t(width) * size_t(height) * 4, 255);
    decoder_ = std::move(decoder);
    return true;
}

bool VideoPlayer::open(const std::filesystem::path& path) {
    close();
    if (lowerExtension(path) != ".mp4") {
        if (openDecoder(path)) return true;
        logWarn("video: cannot open {}", path.string());
        return false;
    }
    if (!switches::set(Switch::VideoNoMf) && openDecoder(path)) {
        logInfo("video: {} ({}x{}, {:.3g} fps, {:.2f} s, FFmpeg, the CPU's decoder ({}))", path.string(), width, height,
                frameRate(), duration(), decoder_->codec->codec->name);
        return true;
    }
    std::filesystem::path mpg = path;
    mpg.replace_extension(".mpg");
    std::error_code ec;
    if (std::filesystem::is_regular_file(mpg, ec)) {
        logInfo("video: {} not played by FFmpeg: {} instead", path.string(), mpg.string());
        if (openDecoder(mpg)) return true;
        logWarn("video: cannot open {}", mpg.string());
        return false;
    }
    logWarn("video: cannot open {} (FFmpeg) and there is no {}", path.string(), mpg.filename().string());
    return false;
}

bool VideoPlayer::update(double dt) {
    if (!decoder_) return false;
    clock_ += dt;
    Decoder& d = *decoder_;
    bool shown = false;
    std::unique_lock lock(d.mutex);
    for (;;) {
        while (!d.ready.empty() && d.ready.front().time <= clock_ + 0.000001) {
            const auto t0 = std::chrono::steady_clock::now();
            Decoder::Picture& p = d.ready.front();
            if (p.width != width || p.height != height) {
                width = p.width;
                height = p.height;
                frame.assign(size_t(width) * size_t(height) * 4, 255);
            }
            frame.swap(p.rgba);
            d.spare.push_back(std::move(p.rgba));
            const double time = p.time;
            d.ready.pop_front();
            shown = true;
            nextDue_ = time + (d.fps > 0 ? 1.0 / d.fps : 0.04);
            if (trace_) logInfo("video: shown {:.3f} s at {:.3f} s, copied in {:.1f} ms", time, clock_, millisSince(t0));
        }
        // Caught up: the next picture lies ahead of the clock, or there is none to come.
        if (!d.ready.empty() || d.ended || clock_ + 0.000001 < nextDue_) break;
        // A picture is due that is not decoded yet (right after the open, or after a step
        // longer than the frames kept ready): the decoder, which may be waiting for room, is
        // woken and waited for, so that the picture keeps up with the clock. A decoder that
        // delivers nothing for a while ends the wait; the next update tries again.
        d.wake.notify_one();
        if (!d.arrived.wait_for(lock, std::chrono::milliseconds(250), [&d] { return !d.ready.empty() || d.ended; }))
            break;
    }
    lock.unlock();
    if (shown) d.wake.notify_one();
    return shown;
}

bool VideoPlayer::finished() const {
    if (!decoder_) return true;
    std::lock_guard lock(decoder_->mutex);
    return decoder_->ended && decoder_->ready.empty();
}

double VideoPlayer::duration() const { return decoder_ ? decoder_->seconds : 0; }

double VideoPlayer::frameRate() const { return decoder_ ? decoder_->fps : 0; }

void VideoPlayer::close() {
    decoder_.reset();
    clock_ = 0;
    nextDue_ = 0;
}

} // namespace vorn

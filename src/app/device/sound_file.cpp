/*
 * Decodes sound files to stereo floats, either in one go into a buffer or bit by bit into a ring
 * with one writer and one reader. Both ways open the file through the same checks. For a stream,
 * open fills the start of the ring on the caller's thread, then a decoding thread takes over as
 * the only writer. The two sides share the ring through two counters that only grow, so reading
 * takes no lock; the mutex guards just the stop flag.
 */
#include "app/device/sound_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sndfile.h>

#include "platform/files.h"
#include "platform/threads.h"

namespace vorn {
namespace {

constexpr sf_count_t kChunkFrames = 4096;
constexpr uint64_t kRingFrames = uint64_t(1) << 17; // about 2.7 s at 48 kHz
constexpr uint64_t kPrefillFrames = uint64_t(1) << 15;

SNDFILE* openSound(const std::filesystem::path& path, SF_INFO& info, std::string& error) {
    // libsndfile wants the info cleared before it opens a file for reading.
    std::memset(&info, 0, sizeof info);
    // Opened here, so that a pipe or a device at the path is refused instead of waited on.
    const platform::OpenedFile opened = platform::openRegularFile(path);
    if (opened.fd < 0) {
        error = opened.why();
        return nullptr;
    }
    // SF_TRUE hands the descriptor over, so that sf_close closes it too.
    SNDFILE* f = sf_open_fd(opened.fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(f);
        error = "no channels or no sample rate";
        return nullptr;
    }
    return f;
}

// Interleaved frames of any channel count into stereo.
void toStereo(const float* in, int channels, sf_count_t frames, float* out) {
    for (sf_count_t i = 0; i < frames; ++i) {
        const float* f = in + i * channels;
        out[2 * i] = f[0];
        out[2 * i + 1] = channels > 1 ? f[1] : f[0];
    }
}

} // namespace

std::shared_ptr<const PcmBuffer> decodeSoundFile(const std::filesystem::path& path, std::string& error) {
    SF_INFO info;
    SNDFILE* f = openSound(path, info, error);
    if (!f) return nullptr;
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->sampleRate = info.samplerate;
    // The header's frame count only sizes the reservation; the loop below reads until no frames
    // come, whatever the header says.
    if (info.frames > 0 && info.frames < (sf_count_t(1) << 31)) pcm->samples.reserve(size_t(info.frames) * 2);
    std::vector<float> chunk(size_t(kChunkFrames) * info.channels);
    for (;;) {
        sf_count_t got = sf_readf_float(f, chunk.data(), kChunkFrames);
        if (got <= 0) break;
        size_t at = pcm->samples.size();
        pcm->samples.resize(at + size_t(got) * 2);
        toStereo(chunk.data(), info.channels, got, pcm->samples.data() + at);
    }
    int err = sf_error(f);
    sf_close(f);
    // An error after some frames keeps what was decoded; a file that ends cleanly without frames
    // gives an empty buffer, not null.
    if (err != SF_ERR_NO_ERROR && pcm->samples.empty()) {
        error = sf_error_number(err);
        return nullptr;
    }
    return pcm;
}

struct MusicStream::SndFile {
    SNDFILE* handle = nullptr;
    ~SndFile() {
        if (handle) sf_close(handle);
    }
};

std::shared_ptr<MusicStream> MusicStream::open(const std::filesystem::path& path, bool loop, std::string& error) {
    SF_INFO info;
    SNDFILE* f = openSound(path, info, error);
    if (!f) return nullptr;
    std::shared_ptr<MusicStream> s(new MusicStream());
    s->file_ = std::make_unique<SndFile>();
    s->file_->handle = f;
    s->channels_ = info.channels;
    s->sampleRate_ = info.samplerate;
    s->loop_ = loop;
    s->ringFrames_ = kRingFrames;
    s->ring_.assign(kRingFrames * 2, 0.0f);
    s->scratch_.resize(size_t(kChunkFrames) * info.channels);
    // The first part is there before anything is played, so the start never waits.
    while (!s->decoderDone_.load() && s->written_.load() < kPrefillFrames) {
        uint64_t before = s->written_.load();
        // A looping file shorter than the prefill stops here: its rewind writes no frames, and the
        // thread decodes the next pass.
        if (!s->decodeSome() || s->written_.load() == before) break;
    }
    // The thread gets a plain pointer: a shared one would keep the stream alive, and the
    // destructor that ends the thread would not run.
    if (!s->decoderDone_.load()) s->thread_ = platform::startThread([raw = s.get()] { raw->decodeLoop(); });
    return s;
}

MusicStream::~MusicStream() { stop(); }

void MusicStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex released, since decodeLoop takes it to see the flag. A second call
    // finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

bool MusicStream::decodeSome() {
    uint64_t w = written_.load(std::memory_order_relaxed);
    uint64_t r = read_.load(std::memory_order_acquire);
    // The counters' difference is the fill: with w 140000 and r 20000, 120000 frames wait and
    // 11072 are free.
    uint64_t space = ringFrames_ - (w - r);
    if (space == 0) return true;
    sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(space, kChunkFrames));
    sf_count_t got = sf_readf_float(file_->handle, scratch_.data(), want);
    if (got <= 0) {
        // A pass without a single frame counts as the end; otherwise an empty looping file would
        // be rewound for ever.
        if (loop_ && decodedThisPass_ > 0 && sf_seek(file_->handle, 0, SEEK_SET) == 0) {
            if (passFrames_.load() == 0) passFrames_.store(decodedThisPass_);
            decodedThisPass_ = 0;
            return true;
        }
        decoderDone_.store(true, std::memory_order_release);
        return false;
    }
    decodedThisPass_ += uint64_t(got);
    // Written in up to two parts around the end of the ring.
    uint64_t at = w & (ringFrames_ - 1);
    // With at 130072 and 4096 frames got, 1000 go to the end of the ring and 3096 to its start.
    uint64_t first = std::min<uint64_t>(uint64_t(got), ringFrames_ - at);
    toStereo(scratch_.data(), channels_, sf_count_t(first), ring_.data() + at * 2);
    if (first < uint64_t(got))
        toStereo(scratch_.data() + first * channels_, channels_, got - sf_count_t(first), ring_.data());
    // Published only after the samples are in place; the release pairs with the acquire in read.
    written_.store(w + uint64_t(got), std::memory_order_release);
    return true;
}

void MusicStream::decodeLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        uint64_t before = written_.load(std::memory_order_relaxed);
        if (!decodeSome()) return;
        uint64_t after = written_.load(std::memory_order_relaxed);
        bool roomLeft = ringFrames_ - (after - read_.load(std::memory_order_acquire)) >= uint64_t(kChunkFrames);
        if (after == before || !roomLeft) {
            std::unique_lock lock(mutex_);
            // Reading does not signal wake_, so the wait ends after 10 ms to look for room again;
            // stop cuts it short.
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_; });
        }
    }
}

uint32_t MusicStream::read(float* stereo, uint32_t frames) {
    uint64_t r = read_.load(std::memory_order_relaxed);
    uint64_t w = written_.load(std::memory_order_acquire);
    uint64_t n = std::min<uint64_t>(frames, w - r);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t at = (r + i) & (ringFrames_ - 1);
        stereo[2 * i] = ring_[at * 2];
        stereo[2 * i + 1] = ring_[at * 2 + 1];
    }
    // Gives the frames back to the decoder, which may overwrite them from here on, so it must
    // follow the copy.
    read_.store(r + n, std::memory_order_release);
    return static_cast<uint32_t>(n);
}

bool MusicStream::finished() const {
    // The done flag is looked at first: once it is set, written_ no longer changes, and an empty
    // ring stays empty.
    return decoderDone_.load(std::memory_order_acquire) &&
           read_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
}

uint64_t MusicStream::position() const {
    uint64_t consumed = read_.load(std::memory_order_relaxed);
    uint64_t pass = passFrames_.load(std::memory_order_relaxed);
    // With a pass of 100000 frames, 250000 consumed gives 50000. Until the first pass is decoded
    // its length is 0 and the plain count holds.
    return pass > 0 ? consumed % pass : consumed;
}

} // namespace vorn

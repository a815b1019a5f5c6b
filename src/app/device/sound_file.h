#pragma once
// Sound files (WAV, FLAC, MP3, through libsndfile): decoded whole into stereo floats for
// sound effects, or streamed for music, decoded ahead on a thread of its own into a ring
// that the mixer drains.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn {

// Interleaved stereo frames at the file's own rate (mono files are doubled, channels past
// the second are dropped).
struct PcmBuffer {
    int sampleRate = 0;
    std::vector<float> samples; // 2 floats a frame
    uint64_t frames() const { return samples.size() / 2; }
};

// The whole file; null with a short reason when it cannot be opened or decoded.
std::shared_ptr<const PcmBuffer> decodeSoundFile(const std::filesystem::path& path, std::string& error);

// One music file read ahead by its own thread. The decoding side runs on that thread; read
// and the queries are for the one consumer (the mixer); stop is for the owner.
class MusicStream {
public:
    // Opens the file and fills the first part of the ring before the thread starts; null
    // with a reason when the file is no sound file.
    static std::shared_ptr<MusicStream> open(const std::filesystem::path& path, bool loop, std::string& error);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    int sampleRate() const { return sampleRate_; }
    // Up to frames stereo frames taken from the ring; fewer when the decoder is behind or done.
    uint32_t read(float* stereo, uint32_t frames);
    // The decoder reached the end (not looping) and the ring is empty.
    bool finished() const;
    // The frame of the file that the next read delivers (wrapped at each loop).
    uint64_t position() const;
    // Ends the decoding thread; what is already in the ring can still be read.
    void stop();

private:
    MusicStream() = default;
    void decodeLoop();
    // Decodes into the free part of the ring; false at the end of a file that does not loop.
    bool decodeSome();

    struct SndFile;
    std::unique_ptr<SndFile> file_;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool loop_ = false;
    std::vector<float> ring_; // stereo frames, a power of two of them
    uint64_t ringFrames_ = 0;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::atomic<bool> decoderDone_{false};
    std::atomic<uint64_t> passFrames_{0}; // the length of one pass, once the first has ended
    uint64_t decodedThisPass_ = 0;
    std::vector<float> scratch_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace vorn

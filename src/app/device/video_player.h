#pragma once
// One video file played into an RGBA picture in memory, frame by frame as its owner advances
// time; the owner uploads each new picture into a texture of its own. ".mp4" (H.264) and
// ".mpg" (MPEG-1) files are decoded by FFmpeg on the CPU, on a thread of the player's own that
// keeps a few frames ready ahead of the clock. Sound is never decoded: only the first video
// stream is read. Users see no FFmpeg types. Main thread only, apart from the player's own
// decoding thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vorn {

class VideoPlayer {
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Closes what was open, then opens the file; false (with a log line) when nothing can be
    // played. A ".mp4" that cannot be played, or any ".mp4" under VORN_VIDEO_NO_MF, is played
    // from the ".mpg" of the same name when there is one.
    bool open(const std::filesystem::path& path);
    // Advances the playback clock by dt seconds; true when `frame` holds a new picture: the
    // latest of the frames that came due, each due frame shown in order. Frames that are due
    // but not decoded yet are waited for, so the picture never falls behind its clock.
    bool update(double dt);
    // Nothing open, or every frame of the video has been shown.
    bool finished() const;
    // The video's length in seconds and its frames a second (0 when unknown or nothing is open).
    double duration() const;
    double frameRate() const;
    // Releases everything; the picture and its size stay until the next open sets them.
    void close();

    // The current picture: width x height pixels of R, G, B, A (A always 255), top row first,
    // rows packed; filled with 255 whenever its size is set.
    std::vector<uint8_t> frame;
    int width = 0;
    int height = 0;

private:
    struct Decoder;
    bool openDecoder(const std::filesystem::path& path);
    std::unique_ptr<Decoder> decoder_;
    double clock_ = 0;
    double nextDue_ = 0; // when the picture after the one shown is due
    bool trace_ = false;
};

} // namespace vorn

#pragma once
// The video of a replay (VORN_CAPTURE): every drawn frame of a playing replay goes to an
// external encoder, the offline mix of the game's sound beside it. The main loop drives it
// at three points of a frame.
#include <cstdint>
#include <cstdio>
#include <memory>

namespace vorn {

class Audio;
class Window;

class VideoCapture {
public:
    virtual ~VideoCapture() = default;
    // Right after the window's events.
    virtual void checkWindowSize(Window& window) = 0;
    // After a drawn frame, with the drawable size; false when the capture failed.
    virtual bool captureFrame(int width, int height) = 0;
    // After the present, for a frame that captureFrame took.
    virtual void writeFrameSound(Audio& audio) = 0;
    // Completes the video and the sound file (at shutdown).
    virtual void finish() = 0;
    // After finish: the capture failed (stopped on an error, a sound file not written, an
    // encoder that did not end with exit code 0 or that left no video). The run then ends with
    // a non-zero exit.
    virtual bool failed() const = 0;
    // VORN_CAPTURE_FRAMES (0: no limit) and the frames sent so far.
    virtual int frameLimit() const = 0;
    virtual int framesSent() const = 0;
};

// The capture when VORN_CAPTURE names an output file, else none. ffmpeg (VORN_FFMPEG, else
// "ffmpeg" on the search path) starts with the first captured frame.
std::unique_ptr<VideoCapture> startVideoCapture();

// The capture's WAV header (48000 Hz stereo 32-bit float) for that many bytes of samples,
// written at the file's start; the file is left at its end. False when it cannot be written.
bool writeWavHeader(std::FILE* file, uint64_t dataBytes);

// Bilinear scaling of an RGBA picture in 8-bit fixed point, the four channels alike.
void scaleRgbaBilinear(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* target, int targetWidth,
                       int targetHeight);

} // namespace vorn

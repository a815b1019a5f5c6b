#pragma once
// The video of a replay (VORN_CAPTURE): every drawn frame of a playing replay goes to an
// external encoder, the offline mix of the game's sound beside it. The main loop drives it
// at three points of a frame.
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
    // VORN_CAPTURE_FRAMES (0: no limit) and the frames sent so far.
    virtual int frameLimit() const = 0;
    virtual int framesSent() const = 0;
};

// The capture when VORN_CAPTURE asks for one and this build can make it, else none.
std::unique_ptr<VideoCapture> startVideoCapture();

} // namespace vorn

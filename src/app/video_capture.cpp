#include "app/video_capture.h"

#include "app/core/log.h"
#include "platform/paths.h"

namespace vorn {

std::unique_ptr<VideoCapture> startVideoCapture() {
    if (platform::envNonEmpty("VORN_CAPTURE"))
        logWarn("capture: the replay capture is not part of this build: {} is not written",
                platform::env("VORN_CAPTURE"));
    return nullptr;
}

} // namespace vorn

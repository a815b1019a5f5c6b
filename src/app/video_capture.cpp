#include "app/video_capture.h"

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/paths.h"

namespace vorn {

std::unique_ptr<VideoCapture> startVideoCapture() {
    if (switches::nonEmpty(Switch::Capture))
        logWarn("capture: the replay capture is not part of this build: {} is not written",
                switches::text(Switch::Capture));
    return nullptr;
}

} // namespace vorn

#include "diagnostics/gpu/gpu_timer.h"

#include <atomic>

#include "app/core/log.h"

namespace vorn::diagnostics {

void GpuTimer::init() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) logInfo("gpu timer: the GPU profiler is not part of this build yet (off)");
}

} // namespace vorn::diagnostics

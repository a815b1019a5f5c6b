#include "app/sandbox_state.h"

#include "app/base/log.h"

namespace vorn {

std::unique_ptr<GameState> makeSandboxState() {
    logError("sandbox: not part of this build");
    return nullptr;
}

} // namespace vorn

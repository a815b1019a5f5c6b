/*
 * Keeps one function-local static set of makers, which installStageHooks replaces whole and
 * stageHooks lends out by const reference.
 */
#include "gameplay/stage/stage_hooks.h"

namespace vorn::gameplay {
namespace {
StageHooks& installed() {
    static StageHooks hooks;
    return hooks;
}
} // namespace

const StageHooks& stageHooks() { return installed(); }
void installStageHooks(StageHooks hooks) { installed() = std::move(hooks); }

} // namespace vorn::gameplay

#pragma once
// Ending the run at once from deep inside a frame (a tool that has finished its work, such as
// the review tour): the game's shutdown does not run, but the hook the application set does
// (its statistics sender's quit and shutdown, so that the next start does not take the run
// for a crash), then the process exits with the code.
#include <functional>

namespace vorn {

// The application's last words; none by default. Main thread only.
void setProcessEndHook(std::function<void()> hook);
[[noreturn]] void endProcessNow(int code);

} // namespace vorn

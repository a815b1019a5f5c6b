/*
 * Ends the process at a chosen pass of a named step, keeping one counter per step name behind a
 * mutex.
 */
#include "update/test_cut.h"

#if VORN_TEST_HOOKS
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "app/core/switches.h"
#include "platform/process.h"

namespace vorn::update {

void testCut(const char* step) {
    const char* value = switches::text(Switch::UpdateCutAfter);
    if (!value || !*value) return;
    std::string spec = value, name = "move";
    if (size_t colon = spec.find(':'); colon != std::string::npos) {
        name = spec.substr(0, colon);
        spec = spec.substr(colon + 1);
    }
    if (name != step) return;
    const int n = std::atoi(spec.c_str());
    static std::mutex mutex;
    static std::map<std::string, int> passes;
    std::lock_guard lock(mutex);
    // Only passes of the named step reach the counter: with "part:3" the third testCut("part")
    // exits. An n of 0 never matches.
    if (++passes[name] == n) platform::exitNow(3);
}

} // namespace vorn::update
#endif

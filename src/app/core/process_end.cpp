#include "app/core/process_end.h"

#include <cstdio>
#include <cstdlib>

namespace vorn {
namespace {
std::function<void()>& endHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setProcessEndHook(std::function<void()> hook) { endHook() = std::move(hook); }

void endProcessNow(int code) {
    // Taken out first: a hook that ends the process itself is not run twice.
    const std::function<void()> hook = std::move(endHook());
    endHook() = nullptr;
    if (hook) hook();
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace vorn

#include "platform/crash_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <unistd.h>

namespace vorn::platform {
namespace {

CrashHandler g_handler = nullptr;
std::atomic<bool> g_inside{false};

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void onSignal(int sig, siginfo_t* info, void*) {
    if (!g_inside.exchange(true) && g_handler) {
        const char* what = sig == SIGABRT ? "abort" : "fatal signal";
        g_handler(sig, info ? info->si_addr : nullptr, what);
    }
    // Die of the same signal with the default action, so a debugger or the shell sees it.
    signal(sig, SIG_DFL);
    raise(sig);
}

void onTerminate() {
    if (!g_inside.exchange(true) && g_handler) g_handler(SIGABRT, nullptr, "terminate");
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

void installCrashSignals(CrashHandler handler) {
    g_handler = handler;
    // Preload the unwinder so the first backtrace in a signal handler allocates nothing.
    void* frames[2];
    backtrace(frames, 2);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    std::set_terminate(onTerminate);
}

void writeBacktrace(int fd) {
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
}

} // namespace vorn::platform

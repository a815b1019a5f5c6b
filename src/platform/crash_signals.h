#pragma once
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and std::terminate routed to
// one handler, which runs once; the process then ends with the original signal.
namespace vorn::platform {

// handler(signal number, fault address or nullptr, what happened in a few words).
using CrashHandler = void (*)(int signal, const void* address, const char* what);

void installCrashSignals(CrashHandler handler);

// Writes a backtrace of the calling thread to the descriptor (async-signal-safe enough for
// a dying process: no allocation after the first call).
void writeBacktrace(int fd);

} // namespace vorn::platform

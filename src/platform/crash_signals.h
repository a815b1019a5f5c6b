#pragma once
// Last-chance handlers: the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// std::terminate and pure virtual calls all reach one handler. The signals are taken on an
// alternate stack, so a thread whose stack ran out still gets its report. The handler runs
// in a dying process, possibly inside a signal: it must stay async-signal-safe (no
// allocation, no locks, no stdio); platform/safe_io.h and platform/code_locations.h offer
// what it may call.
#include <cstdint>

namespace vorn::platform {

enum class CrashCause : uint8_t {
    Signal,    // a processor fault or a fatal signal: the process then dies of that signal
    Abort,     // SIGABRT (abort()): exit code 3 afterwards
    Terminate, // std::terminate: exit code 3
    PureCall,  // a pure virtual function was called: exit code 3
};

struct CrashRegister {
    const char* name;
    uint64_t value;
};

// What is known of the fault.
struct CrashEvent {
    CrashCause cause = CrashCause::Signal;
    int signal = 0;             // the signal number, 0 for Terminate and PureCall
    int code = 0;               // the signal's si_code
    uintptr_t address = 0;      // si_addr: the address that could not be reached (SIGSEGV, SIGBUS) or
                                // the instruction (SIGILL, SIGFPE)
    bool hasContext = false;    // the faulting thread's registers are known (a Signal from the processor)
    uintptr_t pc = 0, sp = 0;   // from those registers
    char access = 0;            // SIGSEGV: 'r' reading, 'w' writing, 'x' executing, 0 unknown
    bool stackOverflow = false; // SIGSEGV just below the stack pointer: the stack ran out
    CrashRegister registers[18] = {};
    int registerCount = 0;
};

using CrashHandler = void (*)(const CrashEvent&);

// Installs the handler (replacing the earlier ones, which are not chained), gives the
// calling thread its alternate signal stack and prepares the code locations. The handler
// returns; the process then ends as its cause says. The other threads get their alternate
// stacks as they start (platform/threads.h).
void installCrashSignals(CrashHandler handler);

// The text of a signal number ("SIGSEGV") and of a signal's si_code ("SEGV_MAPERR"); "?"
// when unknown. Async-signal-safe.
const char* signalName(int signal);
const char* signalCodeName(int signal, int code);

} // namespace vorn::platform

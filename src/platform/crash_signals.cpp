#include "platform/crash_signals.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/code_locations.h"
#include "platform/safe_io.h"
#include "platform/threads.h"

namespace vorn::platform {
namespace {

std::atomic<CrashHandler> g_handler{nullptr};

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Room for the handler, the unwinder and the report's lines, with a guard page below.
constexpr size_t kAltStackSize = 256 * 1024;

size_t guardSize() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? size_t(page) : 4096;
}

// Gives the calling thread an alternate signal stack unless it has one; the mapping made, or
// null.
void* prepareAlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return nullptr;
    const size_t guard = guardSize();
    void* block = mmap(nullptr, kAltStackSize + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    mprotect(block, guard, PROT_NONE);
    stack_t st{};
    st.ss_sp = static_cast<char*>(block) + guard;
    st.ss_size = kAltStackSize;
    st.ss_flags = 0;
    if (sigaltstack(&st, nullptr) != 0) {
        munmap(block, kAltStackSize + guard);
        return nullptr;
    }
    return block;
}

void fillContext(CrashEvent& e, const void* contextPointer) {
    if (!contextPointer) return;
    const auto* uc = static_cast<const ucontext_t*>(contextPointer);
    const greg_t* g = uc->uc_mcontext.gregs;
    e.hasContext = true;
    e.pc = uintptr_t(g[REG_RIP]);
    e.sp = uintptr_t(g[REG_RSP]);
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},   {"rax", REG_RAX}, {"rbx", REG_RBX},
                      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},   {"rdi", REG_RDI}, {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},   {"r12", REG_R12}, {"r13", REG_R13},
                      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& r : kRegisters) e.registers[e.registerCount++] = {r.name, uint64_t(g[r.index])};
    if (e.signal != SIGSEGV) return;
    // A page fault's error code tells a write (bit 1) and an instruction fetch (bit 4).
    constexpr greg_t kPageFault = 14;
    if (g[REG_TRAPNO] == kPageFault) {
        const greg_t err = g[REG_ERR];
        e.access = (err & 0x10) ? 'x' : (err & 0x2) ? 'w' : 'r';
    }
    if (e.address == e.pc && e.address != 0) e.access = 'x';
    // Pushing or probing beyond the stack's end faults just below the stack pointer.
    e.stackOverflow = e.address != 0 && e.address <= e.sp + 256 && e.address + 64 * 1024 >= e.sp;
}

void endProcess(CrashCause cause, int sig) {
    if (cause != CrashCause::Signal) _exit(3);
    // Die of the same signal with its default action, so the shell and a debugger see it.
    // A processor fault repeats when the handler returns; a sent signal is raised again.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);
}

void onSignal(int sig, siginfo_t* info, void* context) {
    CrashEvent e;
    e.cause = sig == SIGABRT ? CrashCause::Abort : CrashCause::Signal;
    e.signal = sig;
    if (info) {
        e.code = info->si_code;
        e.address = uintptr_t(info->si_addr);
    }
    // Only a fault of the processor has registers worth reporting; abort() and kill do not.
    const bool fault = info && info->si_code > 0 && sig != SIGABRT;
    if (fault) fillContext(e, context);
    if (CrashHandler h = g_handler.load()) h(e);
    endProcess(e.cause, sig);
}

void reportAndExit(CrashCause cause) {
    CrashEvent e;
    e.cause = cause;
    if (CrashHandler h = g_handler.load()) h(e);
    _exit(3);
}

void onTerminate() { reportAndExit(CrashCause::Terminate); }

} // namespace

ThreadCrashStack::ThreadCrashStack() : block_(prepareAlternateStack()) {}

ThreadCrashStack::~ThreadCrashStack() {
    if (!block_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // The stack stays mapped when it cannot be taken back (a handler still runs on it).
    if (sigaltstack(&off, nullptr) == 0) munmap(block_, kAltStackSize + guardSize());
}

void installCrashSignals(CrashHandler handler) {
    prepareCodeLocations();
    prepareAlternateStack();
    g_handler.store(handler);
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler ends the process at once instead of nesting.
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    std::set_terminate(onTerminate);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "?";
    }
}

const char* signalCodeName(int signal, int code) {
    switch (code) {
    case SI_USER: return "SI_USER";
    case SI_KERNEL: return "SI_KERNEL";
    case SI_QUEUE: return "SI_QUEUE";
    case SI_TKILL: return "SI_TKILL";
    default: break;
    }
    switch (signal) {
    case SIGSEGV:
        switch (code) {
        case SEGV_MAPERR: return "SEGV_MAPERR";
        case SEGV_ACCERR: return "SEGV_ACCERR";
        default: return "?";
        }
    case SIGBUS:
        switch (code) {
        case BUS_ADRALN: return "BUS_ADRALN";
        case BUS_ADRERR: return "BUS_ADRERR";
        case BUS_OBJERR: return "BUS_OBJERR";
        default: return "?";
        }
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return "FPE_INTDIV";
        case FPE_INTOVF: return "FPE_INTOVF";
        case FPE_FLTDIV: return "FPE_FLTDIV";
        case FPE_FLTOVF: return "FPE_FLTOVF";
        case FPE_FLTUND: return "FPE_FLTUND";
        case FPE_FLTRES: return "FPE_FLTRES";
        case FPE_FLTINV: return "FPE_FLTINV";
        case FPE_FLTSUB: return "FPE_FLTSUB";
        default: return "?";
        }
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC: return "ILL_ILLOPC";
        case ILL_ILLOPN: return "ILL_ILLOPN";
        case ILL_ILLADR: return "ILL_ILLADR";
        case ILL_ILLTRP: return "ILL_ILLTRP";
        case ILL_PRVOPC: return "ILL_PRVOPC";
        case ILL_PRVREG: return "ILL_PRVREG";
        case ILL_COPROC: return "ILL_COPROC";
        case ILL_BADSTK: return "ILL_BADSTK";
        default: return "?";
        }
    default: return "?";
    }
}

} // namespace vorn::platform

// The run time calls this for a pure virtual function; the crash handler reports it like
// the other last-chance cases. Without a handler it does what the run time's own does.
extern "C" void __cxa_pure_virtual() {
    if (vorn::platform::g_handler.load()) vorn::platform::reportAndExit(vorn::platform::CrashCause::PureCall);
    vorn::platform::safe::writeText(2, "pure virtual method called\n");
    std::terminate();
}

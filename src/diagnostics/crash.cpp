/*
 * Turns a fatal signal, an abort, a terminate or a pure virtual call into one text report, sent to
 * the log and to a dump file. installCrashHandlers prepares the path and folder and registers
 * onCrash, which hands writeCrashReport either the event or a message. The first caller there
 * takes a latch that is never released, then writes header, cause, frames and memory map in that
 * order; later callers write nothing. Lines are built in fixed-size buffers and written through
 * platform::safe, because the heap or a lock may be unusable after a fault.
 */
#include "diagnostics/crash.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

#include "app/core/log.h"
#include "diagnostics/safe_text.h"
#include "platform/code_locations.h"
#include "platform/crash_signals.h"
#include "platform/demangle.h"
#include "platform/safe_io.h"

namespace vorn {
namespace {

using Line = SafeText<1024>;

char g_dumpPath[260] = "crash.dmp";
// The dump's folder, opened at installation, and the part of the path inside it.
int g_dumpFolder = -1;
// Points into g_dumpPath, at its start or just past the last slash, so the distance between the
// two is the length of the folder part.
const char* g_dumpName = g_dumpPath;

// Goes from 0 to 1 once and is never reset: whoever reads 0 from the exchange owns the report.
std::atomic<int> g_latch{0};
std::atomic<int64_t> g_reportThread{0};
std::atomic<bool> g_reportDone{false};

constexpr int kMaxFrames = 40;
constexpr int kDumpNames = 9;
// A thread that faults while another one reports waits this long for that report.
constexpr int kWaitForOtherReportMs = 10000;

void logCrash(std::string_view text) {
    Line line;
    line.add("crash: ").add(text);
    logCrashLine(line.view());
}

// Both outputs of a report line: the log and the dump (when there is one).
struct Output {
    int dump = -1;
    bool dumpOk = true;

    void dumpLine(std::string_view text) {
        if (dump < 0) return;
        // The write stands before `&& dumpOk`, so later lines are still tried after a failure,
        // while one failure keeps the flag false.
        dumpOk = platform::safe::writeAll(dump, text.data(), text.size()) && dumpOk;
        dumpOk = platform::safe::writeAll(dump, "\n", 1) && dumpOk;
    }
    void both(std::string_view text) {
        logCrash(text);
        dumpLine(text);
    }
};

// The k-th candidate name of the dump (0: the name as given; k: ".{k+1}" before the extension).
void dumpNameFor(int k, SafeText<260>& name) {
    name.clear();
    if (k == 0) {
        name.add(g_dumpName);
        return;
    }
    // For "crash.dmp", k = 1 gives "crash.2.dmp" and k = 8 gives "crash.9.dmp". A name whose only
    // dot comes first has no extension here: ".dmp" becomes ".dmp.2".
    const char* dot = std::strrchr(g_dumpName, '.');
    const size_t stem = dot && dot != g_dumpName ? size_t(dot - g_dumpName) : std::strlen(g_dumpName);
    name.add(std::string_view(g_dumpName, stem)).add('.').dec(k + 1);
    if (dot && dot != g_dumpName) name.add(dot);
}

// Creates the dump under the first free name; -1 when none can be created.
int createDump(SafeText<260>& name) {
    if (g_dumpFolder < 0) return -1;
    for (int k = 0; k < kDumpNames; ++k) {
        dumpNameFor(k, name);
        bool exists = false;
        const int fd = platform::safe::createNewFile(g_dumpFolder, name.c_str(), &exists);
        // Only a name already taken leads to the next one; another failure, such as a folder
        // without write permission, would meet every name alike.
        if (fd >= 0 || !exists) return fd;
    }
    return -1;
}

// The offset from the module's base stays the same wherever the module was loaded: base
// 0x7f0000400000 and address 0x7f0000401234 give "+0x1234".
void addLocation(Line& line, const platform::CodeLocation& where, uintptr_t address) {
    line.add(where.module).add("+0x").hex(address - where.base);
}

void faultLine(const platform::CrashEvent& e, Line& line) {
    line.add(crashFaultName(e.signal, e.code, e.stackOverflow))
        .add(" (")
        .add(platform::signalName(e.signal))
        .add(", ")
        .add(platform::signalCodeName(e.signal, e.code))
        .add(')');
    if (e.hasContext) {
        platform::CodeLocation where;
        platform::locateCode(e.pc, false, where);
        line.add(" in ");
        addLocation(line, where, e.pc);
    }
    // A SIGSEGV with SI_KERNEL carries no usable fault address (on x86, a non-canonical pointer
    // reports 0), so none is printed.
    if (e.signal == SIGSEGV && e.hasContext && e.access && e.code != SI_KERNEL) {
        line.add(", ").add(e.access == 'w' ? "writing" : e.access == 'x' ? "executing" : "reading");
        line.add(" address 0x").hex(e.address);
    }
}

void dumpHeader(Output& out, const platform::CrashEvent* e) {
    Line line;
    line.add("crash report: process ").dec(platform::safe::processId()).add(", thread ");
    line.dec(platform::safe::threadId());
    out.dumpLine(line.view());
    if (e) {
        line.clear();
        line.add("signal ").dec(e->signal).add(' ').add(platform::signalName(e->signal));
        line.add(", code ").dec(e->code).add(' ').add(platform::signalCodeName(e->signal, e->code));
        line.add(", address 0x").hex(e->address);
        out.dumpLine(line.view());
        if (e->registerCount > 0) {
            line.clear();
            line.add("registers:");
            for (int i = 0; i < e->registerCount; ++i)
                line.add(' ').add(e->registers[i].name).add(" 0x").hex(e->registers[i].value, 16);
            out.dumpLine(line.view());
        }
    }
}

// The exception that is being handled, for a report of std::terminate.
void dumpCurrentException(Output& out) {
    // Null when no exception is being handled, as for a plain abort(); the dump then gets no
    // exception line.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return;
    SafeText<512> mangled;
    // type_info::name() lacks the "_Z" that starts a mangled symbol: "St13runtime_error" becomes
    // "_ZSt13runtime_error". If demangling fails, the raw name is printed.
    mangled.add("_Z").add(type->name());
    char name[512];
    Line line;
    line.add("exception: ");
    line.add(platform::demangleFunctionName(mangled.c_str(), name, sizeof name) ? name : type->name());
    out.dumpLine(line.view());
}

void frameLines(Output& out, uintptr_t startPc) {
    uintptr_t frames[kMaxFrames];
    const int n = platform::captureFrames(frames, kMaxFrames, startPc);
    out.dumpLine("frames:");
    for (int i = 0; i < n; ++i) {
        // Frame 0 of a fault is the faulting instruction itself. The others are return addresses,
        // which point past their call and could already lie in the next function, so locateCode is
        // told which kind it gets.
        const bool faulting = startPc != 0 && i == 0;
        platform::CodeLocation where;
        platform::locateCode(frames[i], !faulting, where);
        Line line;
        line.add("  #");
        const size_t column = line.size();
        // The index fills two columns, so that "#7" and "#12" line up; kMaxFrames keeps it below
        // 100.
        line.dec(i).padTo(column + 2).add(' ');
        addLocation(line, where, frames[i]);
        if (where.symbol[0]) line.add(' ').add(where.symbol).add("+0x").hex(where.displacement);
        out.both(line.view());
    }
}

void onCrash(const platform::CrashEvent& e) {
    switch (e.cause) {
    case platform::CrashCause::Signal: writeCrashReport(&e, nullptr); break;
    case platform::CrashCause::Abort: writeCrashReport(nullptr, "abort()"); break;
    case platform::CrashCause::Terminate:
        writeCrashReport(nullptr, "std::terminate (an exception nobody caught, or a noexcept function threw)");
        break;
    case platform::CrashCause::PureCall: writeCrashReport(nullptr, "pure virtual function called"); break;
    }
}

} // namespace

const char* crashFaultName(int signal, int code, bool stackOverflow) {
    switch (signal) {
    case SIGSEGV: return stackOverflow ? "stack overflow" : "access violation";
    case SIGBUS:
        if (code == BUS_ADRALN) return "misaligned data";
        // BUS_ADRERR is also what touching a mapped file beyond its end raises.
        if (code == BUS_ADRERR || code == BUS_OBJERR)
            return "in-page error (the file could not be read: a disk or network drive)";
        return "exception";
    case SIGILL:
        if (code == ILL_PRVOPC || code == ILL_PRVREG) return "privileged instruction";
        return "illegal instruction (a CPU without an instruction the code uses?)";
    case SIGFPE:
        if (code == FPE_INTDIV) return "integer division by zero";
        if (code == FPE_FLTDIV) return "float division by zero";
        return "exception";
    default: return "exception";
    }
}

void installCrashHandlers(const std::string& dumpPath) {
    const std::string& path = dumpPath.empty() ? std::string("crash.dmp") : dumpPath;
    const size_t kept = std::min<size_t>(path.size(), sizeof g_dumpPath - 1);
    std::memcpy(g_dumpPath, path.data(), kept);
    g_dumpPath[kept] = '\0';
    // Open the folder now, so that the dump needs no path look-up inside the crash.
    char* slash = std::strrchr(g_dumpPath, '/');
    if (slash) {
        *slash = '\0';
        // With the slash cut out, "/crash.dmp" leaves an empty string, hence the explicit "/".
        g_dumpFolder = platform::safe::openFolder(slash == g_dumpPath ? "/" : g_dumpPath);
        *slash = '/';
        g_dumpName = slash + 1;
    } else {
        g_dumpFolder = platform::safe::openFolder(".");
        g_dumpName = g_dumpPath;
    }
    // Comes last, so that a crash arriving at once finds the folder and name already set.
    platform::installCrashSignals(&onCrash);
}

void writeCrashReport(const platform::CrashEvent* fault, const char* message) {
    const int64_t self = platform::safe::threadId();
    // A fault inside the report brings the same thread back here: it returns at once, since
    // waiting for itself could only time out. Another thread polls every 5 ms, up to
    // kWaitForOtherReportMs.
    if (g_latch.exchange(1) == 1) {
        // One report per process. Another thread's report is let finish before this
        // thread's handler ends the process.
        if (g_reportThread.load() != self)
            for (int waited = 0; !g_reportDone.load() && waited < kWaitForOtherReportMs; waited += 5)
                platform::safe::sleepMs(5);
        return;
    }
    g_reportThread.store(self);

    SafeText<260> dumpName;
    Output out;
    out.dump = createDump(dumpName);
    dumpHeader(out, fault);
    Line first;
    if (fault) faultLine(*fault, first);
    else first.add(message ? message : "?");
    out.both(first.view());
    if (!fault) dumpCurrentException(out);
    // A start of 0 tells frameLines that no faulting instruction is known.
    frameLines(out, fault && fault->hasContext ? fault->pc : 0);

    if (out.dump >= 0) {
        out.dumpLine("memory map:");
        out.dumpOk = platform::safe::copyFile("/proc/self/maps", out.dump) && out.dumpOk;
        platform::safe::closeFile(out.dump);
        Line line;
        if (out.dumpOk) {
            line.add("minidump ");
            if (g_dumpName != g_dumpPath) line.add(std::string_view(g_dumpPath, size_t(g_dumpName - g_dumpPath)));
            line.add(dumpName.view());
        } else {
            line.add("no minidump");
        }
        logCrash(line.view());
    }
    // Set after the last log line, because waiting threads return, and may let the process end, as
    // soon as they see it.
    g_reportDone.store(true);
}

} // namespace vorn

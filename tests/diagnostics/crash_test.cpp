// The crash handlers, in a child process that crashes for real: the fault line, the frames,
// the dump, the exit, and that the report allocates nothing (the child's allocator ends it
// with exit code 97 once a case has started to crash).
#include <csignal>
#include <gtest/gtest.h>
#include <regex>

#include "diagnostics/child_run.h"
#include "diagnostics/crash.h"

namespace {

using vorn::test::ChildRun;
using vorn::test::TempDir;
namespace fs = std::filesystem;

// What one crash leaves behind. The dump stays empty when nothing exists at the path the child was
// given.
struct Crash {
    ChildRun run;
    std::string log, dump;
    std::vector<std::string> frames; // the log's frame lines, "#0 ..." on
};

// The dump is read from the requested path only. When that name is already taken, the text found
// there is the older file's, and a test has to read the new dump, such as game.2.dmp, by itself.
Crash crashChild(const TempDir& dir, const std::string& what, const fs::path& dumpPath) {
    Crash c;
    c.run = vorn::test::runChild(dir, {"crash", what, dumpPath.string(), (dir / "child.log").string()});
    c.log = vorn::test::readFile(dir / "child.log");
    if (fs::exists(dumpPath)) c.dump = vorn::test::readFile(dumpPath);
    // rfind with position 0 asks whether the line starts with the prefix. The part before "#" is
    // 17 characters long, so substr(17) keeps "#0 ..." from the number sign on.
    for (const std::string& line : vorn::test::linesOf(c.log))
        if (line.rfind("[ERROR] crash:   #", 0) == 0) c.frames.push_back(line.substr(17));
    return c;
}

// Counts lines, not occurrences: a line that holds the part twice adds one.
int lineCount(const std::string& text, const std::string& part) {
    int n = 0;
    for (const std::string& line : vorn::test::linesOf(text)) n += line.find(part) != std::string::npos;
    return n;
}

// One row of the table below. Cases ended by a CPU fault keep the signal as their status; abort,
// terminate, an uncaught exception and a pure call end with exit code 3, and their dump has
// neither signal nor registers.
struct Case {
    const char* what;
    int status;             // the child's end: 128 + signal, or the exit code 3
    const char* faultLine;  // the log's first crash line begins with this
    const char* firstFrame; // the function of frame 0 (empty: the report's own)
    bool signalInDump;      // the dump tells the signal and the registers
};

// GoogleTest finds this by its name and prints the case's word in a failure, instead of the bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class CrashCases : public ::testing::TestWithParam<Case> {};

TEST_P(CrashCases, LogTheFaultTheFramesAndWriteTheDumpWithoutAllocating) {
    const Case& k = GetParam();
    TempDir dir;
    const fs::path dumpPath = dir / "game.dmp";
    const Crash c = crashChild(dir, k.what, dumpPath);
    // This comes first and stops the test: after a forbidden allocation the child ends at once
    // with code 97, and the checks below would only report what follows from that. The "throw"
    // case leaves the allocator on, as throwing needs memory for the exception.
    ASSERT_EQ(c.run.err.find("allocation inside the crash report"), std::string::npos) << c.run.err;
    EXPECT_EQ(c.run.status, k.status) << c.run.err;

    const auto lines = vorn::test::linesOf(c.log);
    ASSERT_FALSE(lines.empty()) << c.run.err;
    // The fault has to be the very first line of the log, with nothing logged before it by the
    // set-up.
    EXPECT_EQ(lines[0].rfind(std::string("[ERROR] crash: ") + k.faultLine, 0), 0u) << lines[0];
    ASSERT_FALSE(c.frames.empty()) << c.log;
    EXPECT_EQ(c.frames[0].rfind("#0  diagnostics_child+0x", 0), 0u) << c.frames[0];
    if (*k.firstFrame) EXPECT_NE(c.frames[0].find(k.firstFrame), std::string::npos) << c.log;
    else EXPECT_NE(c.frames[0].find(" vorn::"), std::string::npos) << "the trace begins inside the report: " << c.log;
    // Forty is the report's limit. The overflow cases have far more calls on their stacks, so they
    // show that the list is cut.
    EXPECT_LE(c.frames.size(), 40u);
    // The dump's path is logged last, after the frames, so a log that ends with it comes from a
    // report that got that far.
    EXPECT_EQ(lines.back(), "[ERROR] crash: minidump " + dumpPath.string());
    // The same lines go to the standard error.
    EXPECT_NE(c.run.err.find(lines[0]), std::string::npos);

    // The dump: the fault and the frames as logged, then the memory map.
    EXPECT_NE(c.dump.find("\n" + lines[0].substr(15) + "\n"), std::string::npos) << c.dump;
    // substr(15) takes off "[ERROR] crash: ", since the dump holds the fault text without the
    // log's prefix, on a line of its own.
    EXPECT_LT(c.dump.find("\n" + lines[0].substr(15) + "\n"), c.dump.find("\nframes:\n"));
    // Twelve characters are "#0  diagnost": the frame number and the start of the module's name,
    // enough to see that the frame list is there.
    EXPECT_NE(c.dump.find(c.frames[0].substr(0, 12)), std::string::npos);
    EXPECT_NE(c.dump.find("memory map:\n"), std::string::npos);
    EXPECT_NE(c.dump.find("diagnostics_child\n"), std::string::npos) << "the executable's mapping";
    // Comparing the two truth values checks both ways: the line must be there for a signal and
    // must be absent for the other cases.
    EXPECT_EQ(c.dump.find("\nsignal ") != std::string::npos, k.signalInDump);
    // rip is the x86-64 instruction pointer, so this expectation holds for that processor only.
    EXPECT_EQ(c.dump.find("\nregisters: rip 0x") != std::string::npos, k.signalInDump);
}

// The function at the end makes each case's word part of its test name. GoogleTest takes only
// letters, digits and underscores there, and each name must be unique, so a new case needs such a
// word.
INSTANTIATE_TEST_SUITE_P(
    Faults, CrashCases,
    ::testing::Values(
        Case{"write", 128 + SIGSEGV, "access violation (SIGSEGV, SEGV_MAPERR) in diagnostics_child+0x",
             "crashchild::writeThroughAddress10+0x", true},
        Case{"overflow", 128 + SIGSEGV, "stack overflow (SIGSEGV, ", "crashchild::recurseForever+0x", true},
        // The same on threads the game starts: a loader's worker, and any other.
        Case{"loader_overflow", 128 + SIGSEGV, "stack overflow (SIGSEGV, ", "crashchild::recurseForever+0x", true},
        Case{"thread_overflow", 128 + SIGSEGV, "stack overflow (SIGSEGV, ", "crashchild::recurseForever+0x", true},
        Case{"divide", 128 + SIGFPE, "integer division by zero (SIGFPE, FPE_INTDIV) in diagnostics_child+0x",
             "crashchild::divide+0x", true},
        Case{"illegal", 128 + SIGILL,
             "illegal instruction (a CPU without an instruction the code uses?) (SIGILL, ILL_ILLOPN) in "
             "diagnostics_child+0x",
             "crashchild::illegalInstruction+0x", true},
        Case{"abort", 3, "abort()", "", false},
        Case{"terminate", 3, "std::terminate (an exception nobody caught, or a noexcept function threw)", "", false},
        Case{"throw", 3, "std::terminate (an exception nobody caught, or a noexcept function threw)", "", false},
        Case{"pure", 3, "pure virtual function called", "", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CrashReport, AWriteThroughAddress10NamesTheAccessAndTheAddress) {
    TempDir dir;
    const Crash c = crashChild(dir, "write", dir / "x.dmp");
    const std::string first = vorn::test::linesOf(c.log).at(0);
    // regex_match has to cover the whole line, so nothing may follow the address, and the module
    // offset must be in upper-case hexadecimal.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\[ERROR\] crash: access violation \(SIGSEGV, SEGV_MAPERR\) )"
                                                   R"(in diagnostics_child\+0x[0-9A-F]+, writing address 0x10)")))
        << first;
    // The frame lines: "#i" in two columns, the module and its offset, the function and the
    // offset in it; the dump repeats them.
    ASSERT_GE(c.frames.size(), 3u);
    EXPECT_TRUE(std::regex_match(
        c.frames[0],
        std::regex(R"(#0  diagnostics_child\+0x[0-9A-F]+ crashchild::writeThroughAddress10\+0x[0-9A-F]+)")))
        << c.frames[0];
    // The faulting function is marked noipa in the child, so it isn't inlined and has a frame of
    // its own, with its direct caller next.
    EXPECT_NE(c.frames[1].find(" crashchild::crash+0x"), std::string::npos) << c.frames[1];
    for (const std::string& f : c.frames) EXPECT_NE(c.dump.find("  " + f + "\n"), std::string::npos) << f;
    EXPECT_NE(c.dump.find("signal 11 SIGSEGV, code 1 SEGV_MAPERR, address 0x10\n"), std::string::npos) << c.dump;
}

// The child installs the trace before the crash handlers, so file calls made by the report run
// while the trace is on, and they may not allocate either.
TEST(CrashReport, WithTheFileTraceOnTheReportStillAllocatesNothing) {
    TempDir dir;
    vorn::test::ScopedEnv trace("VORN_FILE_TRACE", (dir / "trace.txt").string());
    const Crash c = crashChild(dir, "write", dir / "game.dmp");
    ASSERT_EQ(c.run.err.find("allocation inside the crash report"), std::string::npos) << c.run.err;
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    EXPECT_FALSE(c.dump.empty());
    // Proves that the trace was really on in the child; without this record the allocation check
    // above would say nothing about it.
    EXPECT_NE(vorn::test::readFile(dir / "trace.txt").find("R " + vorn::test::kChild.string() + "\n"),
              std::string::npos)
        << "the handlers' set-up read the executable's symbols";
}

// The child recurses from depth 60 down to 0, which is 61 calls, and then faults. Frame 0 is the
// write and frames 1 to 39 are all recursion, so the cut at 40 falls well inside it.
TEST(CrashReport, ADeepStackGivesExactlyFortyFrames) {
    TempDir dir;
    const Crash c = crashChild(dir, "deep", dir / "x.dmp");
    ASSERT_EQ(c.frames.size(), 40u) << c.log;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        // Pads the number to four characters, "#7" to "#7  " and "#12" to "#12 ", so that "#1"
        // can't pass for the start of "#12".
        std::string number = "#" + std::to_string(i);
        number.resize(4, ' ');
        EXPECT_EQ(c.frames[i].rfind(number, 0), 0u) << c.frames[i];
    }
    EXPECT_NE(c.frames[0].find("crashchild::writeThroughAddress10"), std::string::npos);
    EXPECT_NE(c.frames[39].find("crashchild::recurseThenFault"), std::string::npos);
}

TEST(CrashReport, AnUncaughtExceptionNamesItsTypeInTheDump) {
    TempDir dir;
    const Crash c = crashChild(dir, "throw", dir / "x.dmp");
    EXPECT_NE(c.dump.find("\nexception: std::runtime_error\n"), std::string::npos) << c.dump;
    // With no handler to be found, the stack is not unwound before std::terminate runs, so the
    // function that threw is still among the frames.
    EXPECT_NE(c.log.find("crashchild::throwUncaught"), std::string::npos) << c.log;
}

TEST(CrashReport, ASecondCrashKeepsTheFirstDump) {
    TempDir dir;
    const fs::path path = dir / "game.dmp";
    const Crash first = crashChild(dir, "write", path);
    ASSERT_FALSE(first.dump.empty());
    // second.dump is not used below: it is read from the first path and so holds the first crash's
    // text.
    const Crash second = crashChild(dir, "divide", path);
    EXPECT_EQ(vorn::test::readFile(path), first.dump) << "the earlier dump is untouched";
    const fs::path next = dir / "game.2.dmp";
    EXPECT_NE(vorn::test::readFile(next).find("integer division by zero"), std::string::npos);
    const auto lines = vorn::test::linesOf(second.log);
    ASSERT_FALSE(lines.empty()) << "the second crash logged nothing";
    EXPECT_EQ(lines.back(), "[ERROR] crash: minidump " + next.string());
}

TEST(CrashReport, AFolderInPlaceOfTheDumpIsPassedOverNotReported) {
    TempDir dir;
    const fs::path path = dir / "game.dmp";
    fs::create_directory(path);
    // Only the log is used from this result, as the path crashChild reads the dump from is the
    // folder itself.
    const Crash c = crashChild(dir, "write", path);
    EXPECT_TRUE(fs::is_directory(path)) << "the folder is left as it was";
    const fs::path next = dir / "game.2.dmp";
    EXPECT_NE(vorn::test::readFile(next).find("access violation"), std::string::npos);
    const auto lines = vorn::test::linesOf(c.log);
    ASSERT_FALSE(lines.empty()) << "the crash logged nothing";
    EXPECT_EQ(lines.back(), "[ERROR] crash: minidump " + next.string());
    EXPECT_EQ(c.log.find("minidump " + path.string() + "\n"), std::string::npos) << c.log;
}

TEST(CrashReport, WhenEveryDumpNameIsTakenTheTraceIsStillLogged) {
    TempDir dir;
    dir.write("game.dmp", "old");
    // The report tries nine names: game.dmp, then game.2.dmp to game.9.dmp. All are taken here,
    // and the check for game.10.dmp shows that it stops there.
    for (int k = 2; k <= 9; ++k) dir.write("game." + std::to_string(k) + ".dmp", "old");
    const Crash c = crashChild(dir, "write", dir / "game.dmp");
    EXPECT_EQ(vorn::test::readFile(dir / "game.dmp"), "old");
    EXPECT_FALSE(fs::exists(dir / "game.10.dmp"));
    EXPECT_FALSE(c.frames.empty());
    EXPECT_EQ(c.log.find("minidump"), std::string::npos) << c.log;
}

TEST(CrashReport, ADumpInAFolderThatDoesNotExistIsLeftOutSilently) {
    TempDir dir;
    const Crash c = crashChild(dir, "write", dir / "no-such-folder" / "game.dmp");
    // Failing to write the dump must not change how the process ends: still by the first signal.
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    EXPECT_GE(c.frames.size(), 2u) << c.log;
    EXPECT_EQ(c.log.find("minidump"), std::string::npos) << c.log;
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(CrashReport, ASecondThreadFaultingDuringTheReportAddsNoReport) {
    TempDir dir;
    // The log's lock is held: every line of the first report waits out its tries (about
    // 100 ms), and the second thread faults meanwhile.
    const Crash c = crashChild(dir, "threads", dir / "game.dmp");
    ASSERT_EQ(c.run.err.find("allocation inside the crash report"), std::string::npos) << c.run.err;
    // The status is that of the first thread's fault. The second divides by zero 150 ms after the
    // start, and had it ended the process, this would be 128 + SIGFPE.
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    EXPECT_EQ(lineCount(c.log, "crash: access violation"), 1) << c.log;
    EXPECT_EQ(lineCount(c.log, "division by zero"), 0) << c.log;
    // One frame 0 means one stack trace. The space after "#0" belongs to the padded number.
    EXPECT_EQ(lineCount(c.log, "#0 "), 1) << c.log;
    // The second thread waited for the first report to end before the process did.
    EXPECT_EQ(lineCount(c.log, "crash: minidump "), 1) << c.log;
    EXPECT_NE(c.dump.find("memory map:"), std::string::npos);
}

// Calls the naming function directly, with no child process, so it also covers codes that no crash
// case produces, such as misaligned data.
TEST(CrashReport, FaultNames) {
    struct Name {
        int signal, code;
        bool overflow;
        const char* name;
    };
    // A SIGSEGV is called a stack overflow when the flag is set. The last two rows show that a
    // known signal with another code, and another signal altogether, both come out as plain
    // "exception".
    const Name names[] = {
        {SIGSEGV, SEGV_MAPERR, false, "access violation"},
        {SIGSEGV, SEGV_ACCERR, true, "stack overflow"},
        {SIGBUS, BUS_ADRALN, false, "misaligned data"},
        {SIGBUS, BUS_OBJERR, false, "in-page error (the file could not be read: a disk or network drive)"},
        {SIGBUS, BUS_ADRERR, false, "in-page error (the file could not be read: a disk or network drive)"},
        {SIGILL, ILL_ILLOPN, false, "illegal instruction (a CPU without an instruction the code uses?)"},
        {SIGILL, ILL_PRVOPC, false, "privileged instruction"},
        {SIGFPE, FPE_INTDIV, false, "integer division by zero"},
        {SIGFPE, FPE_FLTDIV, false, "float division by zero"},
        {SIGFPE, FPE_FLTINV, false, "exception"},
        {SIGTRAP, 0, false, "exception"},
    };
    for (const Name& n : names)
        EXPECT_STREQ(vorn::crashFaultName(n.signal, n.code, n.overflow), n.name) << n.signal << "/" << n.code;
}

} // namespace

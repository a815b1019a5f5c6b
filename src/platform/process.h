#pragma once
// Starting other programs, without a shell: every argument reaches the program as given.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::platform {

struct SpawnResult {
    pid_t pid = -1; // the new process, or -1
    int error = 0;  // errno-style code when pid is -1
};

struct SpawnPipes {
    int stdinFd = -1;  // when >= 0, becomes the child's standard input
    int stdoutFd = -1; // when >= 0, becomes the child's standard output
    int stderrFd = -1; // when >= 0, becomes the child's standard error
};

// Starts program with argv[0] = program and then args, searching PATH when program has
// no slash. Descriptors other than the ones in pipes are not passed on (close-on-exec).
SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& args,
                         const SpawnPipes& pipes = {});

// The running process's id.
pid_t currentProcessId();

// Waits for a child started with spawnProcess; returns its exit status (0..255), 128 + the
// signal number when a signal ended it, or -1 on a wait failure. timeoutMs < 0 waits for
// ever; when the time runs out the result is -2 and the child goes on.
int waitProcess(pid_t pid, int timeoutMs = -1);

// Ends a child started with spawnProcess that does not end by itself: asked to stop
// (SIGTERM), then, when it still runs after graceMs, killed (SIGKILL); it is always waited
// for, so nothing of it is left. Returns what waitProcess returns for it.
int endProcess(pid_t pid, int graceMs);

// True while a process with that id exists (any owner).
bool processAlive(pid_t pid);

enum class ExitWait { Ended, TimedOut, NotFound };

// Waits for a process that need not be a child of this one to end, through a process file
// descriptor taken at once (so a later process that reuses the id is not waited for).
// NotFound when no process has that id; TimedOut when it still runs after timeoutMs.
ExitWait waitForExit(pid_t pid, int timeoutMs);

// Other processes (not this one) whose executable is exactly the file exe.
int countProcessesOf(const std::filesystem::path& exe);

// Ends the process at once with the exit code, without unwinding or flushing anything.
[[noreturn]] void exitNow(int code);

} // namespace vorn::platform

/*
 * Starts child processes and follows them to their end with waitpid, and watches processes that
 * need not be children through a descriptor or by probing their id. The pid from spawnProcess goes
 * to waitProcess or endProcess; a wait that returns a status has reaped the child, so that pid
 * must not be waited for again. Time limits run on the steady clock, so setting the system's time
 * neither stretches nor cuts them.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vorn::platform {

SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& args, const SpawnPipes& pipes) {
    std::vector<std::string> all;
    all.reserve(args.size() + 1);
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must be complete before the loop and stay
    // unchanged until the spawn call has returned.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 does not inherit close-on-exec, so a pipe end opened with that
    // flag still reaches the child as descriptor 0, 1 or 2.
    if (pipes.stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, pipes.stdinFd, 0);
    if (pipes.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, pipes.stdoutFd, 1);
    if (pipes.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, pipes.stderrFd, 2);

    SpawnResult r;
    pid_t pid = -1;
    const bool search = program.find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.error = rc;
        return r;
    }
    r.pid = pid;
    return r;
}

pid_t currentProcessId() { return getpid(); }

static int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: a child ended by SIGKILL (9) gives 137, one ended by SIGTERM (15)
    // gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitProcess(pid_t pid, int timeoutMs) {
    int status = 0;
    if (timeoutMs < 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return decodeStatus(status);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // WNOHANG gives 0 while the child runs. The status is looked at before the clock, so a
        // timeout of 0 still makes one check.
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return decodeStatus(status);
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int endProcess(pid_t pid, int graceMs) {
    // kill reads 0 and negative ids as process groups or all processes, so these must never get
    // through.
    if (pid <= 0) return -1;
    ::kill(pid, SIGTERM);
    const int status = waitProcess(pid, graceMs);
    if (status != -2) return status;
    ::kill(pid, SIGKILL);
    return waitProcess(pid, -1);
}

bool processAlive(pid_t pid) {
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests the id; EPERM means the process exists but belongs
    // to someone else. An ended child not yet waited for still counts as alive.
    return kill(pid, 0) == 0 || errno == EPERM;
}

ExitWait waitForExit(pid_t pid, int timeoutMs) {
    if (pid <= 0) return ExitWait::NotFound;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH) return ExitWait::NotFound;
        // A kernel without process descriptors: poll for the id instead.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!processAlive(pid)) return ExitWait::NotFound;
        while (processAlive(pid)) {
            if (std::chrono::steady_clock::now() >= until) return ExitWait::TimedOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ExitWait::Ended;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ExitWait result = ExitWait::TimedOut;
    for (;;) {
        // Taken anew each round, so an interrupted poll waits only for the rest. It is held at 0
        // or more below, since a negative timeout would make poll wait for ever.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // A process descriptor becomes readable when its process ends.
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, int(std::max<int64_t>(0, left.count())));
        if (rc > 0) {
            result = ExitWait::Ended;
            break;
        }
        if (rc == 0) break;
        if (errno != EINTR) break;
    }
    ::close(fd);
    return result;
}

int countProcessesOf(const std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string self = std::to_string(getpid());
    const fs::path wanted = fs::weakly_canonical(exe, ec);
    if (ec) return 0;
    int count = 0;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        std::error_code linkError;
        // The link cannot be read for kernel threads or, usually, for other users' processes;
        // those are passed over, not counted as errors.
        fs::path target = fs::read_symlink(it->path() / "exe", linkError);
        if (!linkError && target == wanted) ++count;
    }
    return count;
}

void exitNow(int code) { ::_exit(code); }

} // namespace vorn::platform

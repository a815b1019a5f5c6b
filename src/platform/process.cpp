#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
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
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return decodeStatus(status);
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool processAlive(pid_t pid) {
    if (pid <= 0) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace vorn::platform

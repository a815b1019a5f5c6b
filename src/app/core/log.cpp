#include "app/core/log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "app/core/switches.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/safe_io.h"
#include "platform/system.h"

namespace vorn {
namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    // The file's descriptor, for the crash line (which stays away from stdio).
    std::atomic<int> fileFd{-1};
    int32_t frame = -1;
    bool started = false;
    bool timeSwitch = false;
    bool frameSwitch = false;
    int64_t startNanos = 0;
    bool consoleMuted = false;
    std::function<void(LogLevel, const std::string&)> observer;
};

// Never destroyed: threads may still log while the process ends.
LogState& state() {
    static LogState* s = new LogState();
    return *s;
}

const char* tagOf(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info ";
    case LogLevel::Warn: return "WARN ";
    case LogLevel::Error: return "ERROR";
    }
    return "ERROR";
}

void writeOut(LogState& s, LogLevel level, const std::string& line) {
    std::FILE* console = int(level) >= int(LogLevel::Warn) ? stderr : stdout;
    // The standard error is written at once; where both streams go to one file, the lines
    // still buffered for the standard output go first, so that none is cut or overtaken.
    if (!s.consoleMuted && console == stderr) std::fflush(stdout);
    if (!s.consoleMuted) std::fwrite(line.data(), 1, line.size(), console);
    platform::debuggerOutput(line.c_str());
    if (s.file) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fflush(s.file);
    }
    if (s.observer) s.observer(level, line);
}

} // namespace

void openLog(const char* path, bool append) {
    auto& s = state();
    std::string why;
    {
        std::lock_guard lock(s.mutex);
        s.fileFd.store(-1);
        if (s.file) {
            std::fclose(s.file);
            s.file = nullptr;
        }
        // Only a regular file: a pipe that nobody reads would hold the first line for ever.
        const platform::OpenedFile opened = platform::openRegularFileForWriting(
            path, {append ? platform::WriteMode::Append : platform::WriteMode::Replace});
        if (opened.fd >= 0) {
            s.file = ::fdopen(opened.fd, append ? "a" : "w");
            if (s.file) s.fileFd.store(opened.fd);
            else ::close(opened.fd);
        }
        if (!s.file) why = opened.fd >= 0 ? std::strerror(errno) : opened.why();
    }
    // Said on the console, the one output left.
    if (!why.empty()) logWarn("log: {} cannot be opened ({}): no log file", path, why);
}

void setLogFrame(int32_t frame) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.frame = frame;
}

void logMessage(LogLevel level, std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.started) {
        s.started = true;
        s.timeSwitch = switches::set(Switch::LogTime);
        s.frameSwitch = switches::set(Switch::LogFrame);
        s.startNanos = platform::monotonicNanos();
    }
    std::string line = fmt::format("[{}] {}", tagOf(level), text);
    if (s.timeSwitch) {
        int64_t ms = (platform::monotonicNanos() - s.startNanos) / 1000000;
        line += fmt::format(" @{} ms", ms);
    }
    if (s.frameSwitch && s.frame >= 0) line += fmt::format(" #f{}", s.frame);
    line += '\n';
    writeOut(s, level, line);
}

void logCrashLine(std::string_view text) {
    // Runs inside a crash, maybe in a signal handler: no allocation, no stdio, and a bounded
    // wait for the lock, which the faulting thread itself may hold.
    auto& s = state();
    bool locked = false;
    for (int i = 0; i < 50; ++i) {
        if (s.mutex.try_lock()) {
            locked = true;
            break;
        }
        platform::safe::sleepMs(2);
    }
    char line[1100];
    constexpr std::string_view tag = "[ERROR] ";
    size_t n = tag.copy(line, tag.size());
    n += text.copy(line + n, sizeof line - n - 2); // room for the line feed and a nul
    line[n++] = '\n';
    platform::safe::writeAll(2, line, n);
    line[n] = '\0';
    platform::debuggerOutput(line);
    if (const int fd = s.fileFd.load(); fd >= 0) platform::safe::writeAll(fd, line, n);
    if (locked) s.mutex.unlock();
}

namespace logtest {
void resetFirstLine() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.started = false;
}
void setObserver(std::function<void(LogLevel, const std::string&)> observer) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}
void muteConsole(bool muted) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleMuted = muted;
}
void holdLock() { state().mutex.lock(); }
void releaseLock() { state().mutex.unlock(); }
} // namespace logtest

} // namespace vorn

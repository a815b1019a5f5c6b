#pragma once
// The process-wide log. Every line goes to the console (debug and info to the standard
// output, warnings and errors to the standard error), to the debugger output and to the
// log file once one is open.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace vorn {

enum class LogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3 };

// Closes the current log file and opens path for appending or from empty; a file that
// cannot be opened (a folder in its place, no permission) leaves the log without one, with
// a warning on the console.
void openLog(const char* path, bool append);

// The frame number that lines carry with VORN_LOG_FRAME; negative means "no frame yet".
void setLogFrame(int32_t frame);

// Writes one line "[tag] text", with " @{} ms" (VORN_LOG_TIME) and " #f{}" (VORN_LOG_FRAME).
void logMessage(LogLevel level, std::string_view text);

// One "[ERROR] ..." line for the crash handler: waits at most about 100 ms for the log's lock,
// then writes with or without it, straight to the standard error and the log file's
// descriptor. Safe inside a signal handler: it neither allocates nor uses stdio (a line
// longer than about 1 KiB is cut).
void logCrashLine(std::string_view text);

template <class... Args>
void logDebug(fmt::format_string<Args...> f, Args&&... args) {
    logMessage(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logInfo(fmt::format_string<Args...> f, Args&&... args) {
    logMessage(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logWarn(fmt::format_string<Args...> f, Args&&... args) {
    logMessage(LogLevel::Warn, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logError(fmt::format_string<Args...> f, Args&&... args) {
    logMessage(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

namespace logtest {
// For tests: forget the switches read by the first line, so the next line reads them again.
void resetFirstLine();
// For tests: receives every finished line (with its line feed) besides the usual outputs.
void setObserver(std::function<void(LogLevel, const std::string&)> observer);
// For tests: keeps lines off the console (the log file and the observer still get them).
void muteConsole(bool muted);
// For tests: holds the log's lock until release() is called (for logCrashLine's timeout).
void holdLock();
void releaseLock();
} // namespace logtest

} // namespace vorn

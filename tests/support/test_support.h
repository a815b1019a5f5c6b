#pragma once
// Helpers shared by the tests: temporary folders, captured log lines, environment switches.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::test {

// A fresh folder under the system's temporary folder, removed with the object by the process
// that made it: a child forked from the tests (a death test) that ends with exit() leaves the
// folders of its parent alone.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
    // Writes a file (making its folders) and returns its path.
    std::filesystem::path write(const std::string& rel, const std::string& contents) const;

private:
    std::filesystem::path path_;
    int owner_ = 0; // the process id of the maker
};

std::string readFile(const std::filesystem::path& path);

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    // Lines that contain the text.
    int count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    std::string all() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

// Keeps the log off the console while it lives (for tests that log thousands of warnings).
class QuietConsole {
public:
    QuietConsole() { logtest::muteConsole(true); }
    ~QuietConsole() { logtest::muteConsole(false); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
};

// Sets (or, with nullopt, unsets) an environment variable for the object's life. A VORN_*
// switch of the switch table is also overridden for that time, so that the game's own reads
// see the value even when the switch is read once per run.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
    std::unique_ptr<SwitchOverride> override_;
};

// Waits (a bounded while, about two seconds) until the predicate holds.
template <class F>
bool eventually(F&& f) {
    for (int i = 0; i < 2000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

// A job that blocks the thread that runs it until the gate opens.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> entered{false};
    std::function<void()> job() {
        return [this] {
            entered = true;
            opened.wait();
        };
    }
};

// A named pipe at a path with a reader at its other end that takes whatever arrives, so that a
// writer that wrongly opens the pipe is seen writing into it (rather than held for ever, as
// it would be with nobody reading): what it took tells whether anything was written.
class PipeReader {
public:
    explicit PipeReader(const std::filesystem::path& path);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    // The bytes taken so far.
    size_t taken() const { return taken_.load(); }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> taken_{0};
    std::thread thread_;
};

// Something a reader may meet where a file should be and that it cannot read: how to make it
// at a path, and the reason the game's readers give for it.
struct NotAFile {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* why;
};
// A pipe nobody writes to, a link to an endless device (/dev/zero) and a folder.
const std::vector<NotAFile>& notAFile();

// The folder of the third-party test files, or empty when it is not there.
std::filesystem::path sharedDataDir();

} // namespace vorn::test

/*
 * Implements the tests' helpers, several of which change something outside themselves while they
 * live: a folder on disk, the log observer, an environment variable or a named pipe. Their
 * destructors undo that, in an order that matters where a thread or callback still uses the
 * members. The rest are plain functions that read a file back, list things that are not files and
 * find the shared test data.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vorn::test {
namespace fs = std::filesystem;

TempDir::TempDir() : owner_(int(::getpid())) {
    std::random_device rd;
    for (;;) {
        fs::path p = fs::temp_directory_path() / ("vorn-test-" + std::to_string(rd()));
        std::error_code ec;
        // True only when this call made the folder, so a name that is already taken leads to
        // another random one.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (int(::getpid()) != owner_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& rel, const std::string& contents) const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
    return p;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

LogCapture::LogCapture() {
    // The callback writes into this object under the mutex, since lines may come from other
    // threads while a test reads them.
    logtest::setObserver([this](LogLevel level, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(level, line);
    });
}

// Members are destroyed after this body, so the observer is gone before the lines and the mutex it
// uses.
LogCapture::~LogCapture() { logtest::setObserver(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [l, s] : lines_) out.push_back(s);
    return out;
}

int LogCapture::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& [l, s] : lines_)
        if (s.find(text) != std::string::npos) ++n;
    return n;
}

std::string LogCapture::all() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (auto& [l, s] : lines_) out += s;
    return out;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // old_ stays empty when the variable was not set, which the destructor tells apart from one
    // set to an empty text.
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
    if (std::optional<Switch> s = switchNamed(name))
        override_ = std::make_unique<SwitchOverride>(*s, value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
    // Undone in reverse order: the switch override goes before the variable gets its old value
    // back.
    override_.reset();
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

PipeReader::PipeReader(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("no pipe at " + path.string());
    // Opened without waiting (no writer yet); kept open, so a writer's open never waits either.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot read the pipe at " + path.string());
    thread_ = std::thread([this] {
        char buffer[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waits at most 20 ms at a time, so that the thread soon notices stop_ even when
            // nothing arrives.
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) taken_ += size_t(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no writer: nothing yet
        }
    });
}

PipeReader::~PipeReader() {
    stop_ = true;
    // The thread must end before the descriptor is closed, as it polls and reads it until then.
    thread_.join();
    ::close(fd_);
}

const std::vector<NotAFile>& notAFile() {
    // The pipe and the link can only be made at a path where nothing exists yet; their parent
    // folder must be there.
    static const std::vector<NotAFile> things = {
        {"a pipe",
         [](const fs::path& p) {
             if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("no pipe at " + p.string());
         },
         "not a regular file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "a folder, not a file"},
    };
    return things;
}

fs::path sharedDataDir() {
    std::vector<fs::path> candidates;
    // The switch's folder is tried first; when it is not a folder, the built-in path still gets
    // its turn.
    if (switches::nonEmpty(Switch::SharedData)) candidates.emplace_back(switches::text(Switch::SharedData));
    candidates.emplace_back(VORN_SHARED_DATA_DIR);
    for (const auto& p : candidates) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec);
    }
    return {};
}

} // namespace vorn::test

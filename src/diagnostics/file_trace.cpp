#include "diagnostics/file_trace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/file_hooks.h"
#include "platform/files.h"

namespace vorn {
namespace {

// The trace file and the records written, under the record lock. Never destroyed: traced
// calls may still come while the process ends.
struct Trace {
    std::mutex lock;
    std::FILE* file = nullptr;
    std::unordered_set<std::string> records;
};
Trace& trace() {
    static Trace* t = new Trace();
    return *t;
}
std::atomic<bool> g_on{false};
// Set while this thread makes a record, so the calls the record itself makes add none.
thread_local bool t_recording = false;

bool kernelFile(const char* path) {
    for (const char* prefix : {"/dev/", "/proc/", "/sys/"})
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0) return true;
    return std::strcmp(path, "/dev") == 0 || std::strcmp(path, "/proc") == 0 || std::strcmp(path, "/sys") == 0;
}

void record(char letter, int folder, const char* path) {
    if (!g_on.load() || !path || !*path || t_recording) return;
    t_recording = true;
    char full[PATH_MAX];
    const char* shown = platform::fullPath(folder, path, full, sizeof full) ? full : path;
    if (!kernelFile(shown)) {
        std::string text;
        text.reserve(std::strlen(shown) + 2);
        text += letter;
        text += ' ';
        text += shown;
        Trace& t = trace();
        std::lock_guard guard(t.lock);
        if (t.records.insert(text).second) {
            text += '\n';
            std::fwrite(text.data(), 1, text.size(), t.file);
            std::fflush(t.file);
        }
    }
    t_recording = false;
}

// True when the open file holds nothing but trace lines ("R /path" and the like, the last
// one possibly cut short by a crash): such a file may be emptied for a new trace.
bool holdsOnlyATrace(int fd) {
    char buffer[65536];
    size_t column = 0; // of the next byte in its line
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            const bool fits = column == 0   ? c != '\0' && std::strchr("RWMSLQ", c) != nullptr
                              : column == 1 ? c == ' '
                              : column == 2 ? c != '\n' && c != '\0'
                                            : c != '\0';
            if (!fits) return false;
            column = c == '\n' ? 0 : column + 1;
        }
    }
}

// Opens the trace file for writing, never through a symbolic link, never waiting on a pipe,
// and never emptying a file that holds anything but an earlier trace (the settings file named
// by mistake stays as it is). Null, with the warning given, when it cannot be used.
std::FILE* openTraceFile(const char* target) {
    const platform::OpenedFile opened =
        platform::openRegularFileForWriting(target, {platform::WriteMode::Keep, platform::Links::Refuse});
    const int fd = opened.fd;
    if (fd < 0) {
        switch (opened.refusal) {
        case platform::OpenRefusal::Link:
            logWarn("file trace: {} is a symbolic link: not followed - not traced", target);
            break;
        case platform::OpenRefusal::Folder:
        case platform::OpenRefusal::NotRegular:
            logWarn("file trace: {} is not a regular file - not traced", target);
            break;
        default: logWarn("file trace: cannot write {}", target); break;
        }
        return nullptr;
    }
    struct stat st {};
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0) refusal = "is not a regular file";
    else if (st.st_size > 0 && !holdsOnlyATrace(fd)) refusal = "holds something other than a trace: not written over";
    // The check read the earlier trace to its end: the new one starts again at the first byte.
    else if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) refusal = "cannot be emptied";
    std::FILE* file = refusal ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        if (refusal) logWarn("file trace: {} {} - not traced", target, refusal);
        else logWarn("file trace: cannot write {}", target);
    }
    return file;
}

void onFileEvent(platform::FileEvent event, int folder, const char* path) {
    switch (event) {
    case platform::FileEvent::Read: record('R', folder, path); break;
    case platform::FileEvent::Write: record('W', folder, path); break;
    case platform::FileEvent::Missing: record('M', folder, path); break;
    case platform::FileEvent::Attributes: record('S', folder, path); break;
    case platform::FileEvent::Listing:
        if (folder == AT_FDCWD) traceListing(path);
        else record('L', folder, path);
        break;
    }
}

} // namespace

void installFileTrace() {
    const char* target = switches::text(Switch::FileTrace);
    if (!target || !*target || fileTraceOn()) return;
    std::string missing;
    if (!platform::resolveFileFunctions(missing)) {
        if (missing == "libc.so.6") logWarn("file trace: no C library (libc.so.6) - not traced");
        else logWarn("file trace: the C library has no {} - not traced", missing);
        return;
    }
    std::FILE* file = openTraceFile(target);
    if (!file) return;
    {
        Trace& t = trace();
        std::lock_guard guard(t.lock);
        t.file = file;
    }
    g_on.store(true);
    const int swapped = platform::swapFileCalls(&onFileEvent);
    logInfo("file trace: every file opened or asked for, into {} ({} modules swapped)", target, swapped);
}

bool fileTraceOn() { return g_on.load(); }

void traceFile(char letter, const char* path) { record(letter, AT_FDCWD, path); }

void traceFileRead(const std::filesystem::path& path) { traceFile('R', path.c_str()); }

void traceFileKind(char letter, const std::filesystem::path& path) { traceFile(letter, path.c_str()); }

void traceListing(const char* pattern) {
    if (!pattern) return;
    std::string text = pattern;
    if (!text.empty()) {
        const size_t cut = text.find_last_of('/');
        if (cut != std::string::npos && text.find_first_of("*?", cut) != std::string::npos) text.resize(cut);
    }
    traceFile('L', text.c_str());
}

} // namespace vorn

/*
 * Gives a crash handler its file output: a folder descriptor that can be opened ahead of time, new
 * files created under it, and loops that carry reads and writes through interruptions. Failures
 * come back as -1 or false, and no state is kept between calls.
 */
#include "platform/safe_io.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::platform::safe {
namespace {

// Files are opened with the system call itself: the C library's open may have been swapped
// for the file-access trace's, which records (and allocates) after the call.
int rawOpenat(int folder, const char* path, int flags, mode_t mode = 0) {
    return int(::syscall(SYS_openat, folder, path, flags, mode));
}

} // namespace

// O_PATH gives a descriptor that serves as a base for openat but cannot itself be read.
int openFolder(const char* path) { return rawOpenat(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

int createNewFile(int folder, const char* name, bool* exists) {
    // O_CREAT with O_EXCL checks and creates in one step, so a name already taken, even by a
    // symbolic link, fails with EEXIST.
    const int fd = rawOpenat(folder >= 0 ? folder : AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (exists) *exists = fd < 0 && errno == EEXIST;
    return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, as retrying it could loop for ever.
        if (w <= 0) return false;
        data += w;
        size -= size_t(w);
    }
    return true;
}

bool writeText(int fd, const char* text) { return writeAll(fd, text, std::strlen(text)); }

void closeFile(int fd) {
    if (fd >= 0) ::close(fd);
}

bool copyFile(const char* path, int to) {
    const int from = rawOpenat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t r = ::read(from, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        if (!writeAll(to, buffer, size_t(r))) {
            ok = false;
            break;
        }
    }
    ::close(from);
    return ok;
}

void sleepMs(int ms) {
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    // nanosleep stores the unslept time back in t, so a restart sleeps only the rest.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

int64_t threadId() { return int64_t(::syscall(SYS_gettid)); }

int64_t processId() { return int64_t(::getpid()); }

} // namespace vorn::platform::safe

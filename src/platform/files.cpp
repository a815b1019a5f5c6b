#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorn::platform {

int writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        left -= size_t(n);
    }
    return 0;
}

int syncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
    int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e != EINVAL && e != ENOSYS) return e;
        // The file system does not offer the flag: a link fails on an existing name too.
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        if (::unlink(from.c_str()) != 0) {
            const int u = errno;
            ::unlink(to.c_str());
            return u;
        }
    }
    syncFolder(to.parent_path());
    if (from.parent_path() != to.parent_path()) syncFolder(from.parent_path());
    return 0;
}

std::optional<uint64_t> freeDiskSpace(const std::filesystem::path& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    return uint64_t(s.f_bavail) * uint64_t(s.f_frsize);
}

std::string errorText(int error) { return std::strerror(error); }

std::string OpenedFile::why() const {
    switch (refusal) {
    case OpenRefusal::None: return {};
    case OpenRefusal::Folder: return "a folder, not a file";
    case OpenRefusal::NotRegular: return "not a regular file";
    case OpenRefusal::Link: return "a symbolic link: not followed";
    case OpenRefusal::Missing:
    case OpenRefusal::Error: break;
    }
    return errorText(error);
}

namespace {

OpenedFile refused(OpenRefusal refusal, int error = 0) {
    OpenedFile f;
    f.refusal = refusal;
    f.error = error;
    return f;
}

OpenedFile refusedFor(const struct stat& st) {
    return refused(S_ISDIR(st.st_mode) ? OpenRefusal::Folder : OpenRefusal::NotRegular);
}

OpenedFile refusedForErrno(int error) {
    return refused(error == ENOENT ? OpenRefusal::Missing : OpenRefusal::Error, error);
}

// Opens with O_NONBLOCK (which neither a FIFO nor a device may wait through), checks that a
// regular file was opened, then clears the flag for the reader or writer.
OpenedFile openChecked(const std::filesystem::path& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int e = errno;
        // A link that O_NOFOLLOW met, and a pipe without a reader that a write-only open
        // without waiting meets: what is at the path, not a failure of the system.
        if (e == ELOOP && (flags & O_NOFOLLOW)) return refused(OpenRefusal::Link);
        if (e == ENXIO) return refused(OpenRefusal::NotRegular);
        return refusedForErrno(e);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return refused(OpenRefusal::Error, e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refusedFor(st);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    OpenedFile f;
    f.fd = fd;
    return f;
}

} // namespace

OpenedFile openRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refusedForErrno(errno);
    if (!S_ISREG(st.st_mode)) return refusedFor(st);
    return openChecked(path, O_RDONLY, 0);
}

OpenedFile checkRegularFile(const std::filesystem::path& path) {
    OpenedFile f = openRegularFile(path);
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    return f;
}

OpenedFile openRegularFileForWriting(const std::filesystem::path& path, const WriteOptions& options) {
    const bool follow = options.links == Links::Follow;
    int flags = O_CREAT | (follow ? 0 : O_NOFOLLOW);
    switch (options.mode) {
    case WriteMode::Replace: flags |= O_WRONLY; break;
    case WriteMode::Append: flags |= O_WRONLY | O_APPEND; break;
    case WriteMode::Keep: flags |= O_RDWR; break;
    // O_EXCL refuses whatever holds the name, a link to nothing included.
    case WriteMode::CreateNew: flags |= O_WRONLY | O_EXCL | O_NOFOLLOW; break;
    }
    if (options.mode != WriteMode::CreateNew) {
        struct stat st {};
        if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
            if (S_ISLNK(st.st_mode)) return refused(OpenRefusal::Link);
            if (!S_ISREG(st.st_mode)) return refusedFor(st);
        } else if (errno != ENOENT) {
            return refused(OpenRefusal::Error, errno);
        }
    }
    OpenedFile f = openChecked(path, flags, mode_t(options.permissions & 07777));
    if (f.fd >= 0 && options.mode == WriteMode::Replace && ::ftruncate(f.fd, 0) != 0) {
        const int e = errno;
        ::close(f.fd);
        return refused(OpenRefusal::Error, e);
    }
    return f;
}

} // namespace vorn::platform

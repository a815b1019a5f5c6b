#include "app/core/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorn {
namespace fs = std::filesystem;
namespace {

std::string reason(const char* step, const fs::path& p, int err) {
    return std::string(step) + " " + p.string() + ": " + std::strerror(err);
}

// The file that a write to path lands in: symbolic links followed (a relative link against
// its own folder) to a path that is no link, existing or not.
bool followLinks(fs::path path, fs::path& target, std::string& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = std::move(path);
            return true;
        }
        std::error_code ec;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            error = "read_symlink " + path.string() + ": " + ec.message();
            return false;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = path.string() + ": too many levels of symbolic links";
    return false;
}

// Whether the file at target may be replaced; st gets its status when it exists.
bool mayReplace(const fs::path& target, bool& exists, struct stat& st, std::string& error) {
    exists = false;
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = reason("cannot look at", target, errno);
        return false;
    }
    exists = true;
    if (!S_ISREG(st.st_mode)) {
        error = target.string() + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file") + ": left as it is";
        return false;
    }
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        error = target.string() + " is read-only: left as it is";
        return false;
    }
    if ((st.st_mode & 0444) == 0 || ::access(target.c_str(), R_OK) != 0) {
        error = target.string() + " cannot be read: left as it is";
        return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view contents) {
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string& error) {
    fs::path target;
    if (!followLinks(path, target, error)) return false;
    bool exists = false;
    struct stat old {};
    if (!mayReplace(target, exists, old, error)) return false;

    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = "create_directories: " + ec.message();
            return false;
        }
    }
    fs::path tmp = target;
    tmp += ".tmp";
    // A ".tmp" left by an interrupted run goes first (a link is removed, never followed);
    // the new one is made afresh, so that nothing else can stand in its place.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        error = reason("cannot remove", tmp, errno);
        return false;
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = reason("cannot open", tmp, errno);
        return false;
    }
    if (exists) {
        // Open's mode went through the umask; the old file's own permissions and owner come back
        // (the owner only where this process may give it, as root may).
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)!::fchown(fd, old.st_uid, old.st_gid);
        (void)::fchmod(fd, mode);
    }
    bool ok = writeAll(fd, contents);
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error = std::string("write failed: ") + std::strerror(saved);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        error = reason("cannot rename onto", target, errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace vorn

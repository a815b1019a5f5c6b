#include "app/core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files.h"
#include "platform/system.h"

namespace vorn {
namespace fs = std::filesystem;
namespace {

// Six letters that no other writer of the same file is likely to pick.
std::string uniqueSuffix() {
    unsigned char bytes[3] = {};
    if (!platform::randomBytes(bytes, sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        const unsigned v = unsigned(::getpid()) * 2654435761u + counter++;
        for (int i = 0; i < 3; ++i) bytes[i] = (unsigned char)(v >> (8 * i));
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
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

// Whether the file at target may be replaced; old gets its status when it exists. What is
// there and no regular file sets refusal to what it is.
bool mayReplace(const fs::path& target, bool& exists, struct stat& old, std::string& error,
                platform::OpenRefusal& refusal) {
    exists = false;
    if (::lstat(target.c_str(), &old) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot look at " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    exists = true;
    if (!S_ISREG(old.st_mode)) {
        error = target.string() + (S_ISDIR(old.st_mode) ? " is a folder" : " is not a regular file") +
                ": left as it is";
        refusal = S_ISDIR(old.st_mode) ? platform::OpenRefusal::Folder : platform::OpenRefusal::NotRegular;
        return false;
    }
    if ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        error = target.string() + " is read-only: left as it is";
        return false;
    }
    if ((old.st_mode & 0444) == 0 || ::access(target.c_str(), R_OK) != 0) {
        error = target.string() + " cannot be read: left as it is";
        return false;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string& error, platform::Links links) {
    AtomicWrite done = replaceFileAtomically(path, contents, {links});
    if (!done.written) error = std::move(done.error);
    return done.written;
}

AtomicWrite replaceFileAtomically(const fs::path& path, std::string_view contents, const AtomicWriteOptions& options) {
    AtomicWrite out;
    out.refusal = platform::OpenRefusal::Error;
    std::string& error = out.error;
    fs::path target;
    if (options.links == platform::Links::Refuse) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            error = path.string() + " is a symbolic link: not followed";
            out.refusal = platform::OpenRefusal::Link;
            return out;
        }
        target = path;
    } else if (!followLinks(path, target, error)) {
        return out;
    }
    bool exists = false;
    struct stat old {};
    if (!mayReplace(target, exists, old, error, out.refusal)) return out;

    // A folder that no one may write to is left alone like a read-only file, also for root
    // (who could write into it all the same): the file's own folder, or the nearest one that
    // exists, in which its missing folders would be made.
    {
        fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        struct stat st {};
        while (::stat(folder.c_str(), &st) != 0 && folder.has_parent_path() && folder.parent_path() != folder)
            folder = folder.parent_path();
        if (S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) {
            error = folder.string() + " is read-only: nothing written";
            return out;
        }
    }
    std::error_code ec;
    if (options.makeFolders && target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = "create_directories: " + ec.message();
            return out;
        }
    }
    // A name of its own for every writer, so that two processes writing the same file never
    // write into one temporary file; made afresh, so that nothing else can stand in its place.
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    std::string tmpName;
    platform::OpenedFile created;
    for (int attempt = 0; attempt < 16 && created.fd < 0; ++attempt) {
        tmpName = target.string() + "." + uniqueSuffix() + ".tmp";
        created = platform::openRegularFileForWriting(tmpName,
                                                      {platform::WriteMode::CreateNew, platform::Links::Refuse, mode});
        if (created.fd < 0 && created.error != EEXIST) break;
    }
    const int fd = created.fd;
    if (fd < 0) {
        error = "cannot create " + tmpName + ": " + created.why();
        return out;
    }
    const fs::path tmp = tmpName;
    // Open's mode went through the umask; the old file's own permissions and owner come back
    // (the owner only where this process may give it, as root may).
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(fd, old.st_uid, old.st_gid);
    ::fchmod(fd, mode);
    int rc = platform::writeAll(fd, contents);
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc != 0) {
        error = std::string("write failed: ") + std::strerror(rc);
        fs::remove(tmp, ec);
        return out;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        error = std::string("rename: ") + std::strerror(errno);
        fs::remove(tmp, ec);
        return out;
    }
    // The new name is only durable once the folder's entry is on the disk too.
    platform::syncFolder(target.parent_path());
    out.written = true;
    out.refusal = platform::OpenRefusal::None;
    return out;
}

} // namespace vorn

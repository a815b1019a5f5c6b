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

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            error = "create_directories: " + ec.message();
            return false;
        }
    }
    // A name of its own for every writer, so that two processes writing the same file never
    // write into one temporary file.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string tmpName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmpName = path.string() + "." + uniqueSuffix() + ".tmp";
        fd = ::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create " + tmpName + ": " + std::strerror(errno);
        return false;
    }
    const fs::path tmp = tmpName;
    ::fchmod(fd, mode);
    int rc = platform::writeAll(fd, contents);
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc != 0) {
        error = std::string("write failed: ") + std::strerror(rc);
        fs::remove(tmp, ec);
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = std::string("rename: ") + std::strerror(errno);
        fs::remove(tmp, ec);
        return false;
    }
    // The new name is only durable once the folder's entry is on the disk too.
    platform::syncFolder(path.parent_path());
    return true;
}

} // namespace vorn

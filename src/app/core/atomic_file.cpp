#include "app/core/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files.h"

namespace vorn {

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
    std::string tmpName = path.string() + ".XXXXXX.tmp";
    int fd = ::mkostemps(tmpName.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create " + tmpName + ": " + std::strerror(errno);
        return false;
    }
    const fs::path tmp = tmpName;
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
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

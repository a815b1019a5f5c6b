#include "app/core/file_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

FileRead readRegularFile(const std::filesystem::path& path, std::string& contents, std::string& why) {
    // Non-blocking, so that a pipe at the path is turned down instead of waited on; the flag
    // changes nothing for a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        why = std::strerror(err);
        return err == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = ::fstat(fd, &st) != 0 ? std::strerror(errno)
              : S_ISDIR(st.st_mode) ? "a folder, not a file"
                                    : "not a regular file";
        ::close(fd);
        return FileRead::Unreadable;
    }
    std::string text;
    text.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            return FileRead::Unreadable;
        }
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    contents = std::move(text);
    return FileRead::Read;
}

} // namespace vorn

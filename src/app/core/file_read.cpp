/*
 * Reads a whole regular file into memory and sorts the outcome into Read, Missing or Unreadable.
 * The bytes gather in a local string that is moved to contents only after the last read, so a
 * failure midway leaves the caller's string alone.
 */
#include "app/core/file_read.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace vorn {

FileRead readRegularFile(const std::filesystem::path& path, std::string& contents, std::string& why, size_t maxBytes) {
    const platform::OpenedFile opened = platform::openRegularFile(path);
    if (opened.fd < 0) {
        why = opened.why();
        return opened.refusal == platform::OpenRefusal::Missing ? FileRead::Missing : FileRead::Unreadable;
    }
    const int fd = opened.fd;
    auto tooLarge = [&] {
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return FileRead::Unreadable;
    };
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0) {
        // The reported size serves as an early way out and a reserve hint; the loop below still
        // counts the bytes.
        if (uint64_t(st.st_size) > maxBytes) return tooLarge();
        text.reserve(size_t(st.st_size));
    }
    char buffer[65536];
    // text never grows beyond maxBytes, so the subtraction in the bound check cannot wrap.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            return FileRead::Unreadable;
        }
        // A file that grows while it is read is held to the same bound.
        if (size_t(n) > maxBytes - text.size()) return tooLarge();
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    contents = std::move(text);
    return FileRead::Read;
}

} // namespace vorn

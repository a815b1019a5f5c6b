#include "platform/pipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorn::platform {

bool makePipe(Pipe& pipe, size_t bufferBytes, int& error) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    // The system may hold a pipe's buffer to less than asked; the pipe works either way.
    ::fcntl(fds[1], F_SETPIPE_SZ, int(std::min<size_t>(bufferBytes, 1u << 30)));
    // Only the write end waits no more: the reader's end is another open file and stays
    // blocking for the child.
    if (const int status = ::fcntl(fds[1], F_GETFL);
        status == -1 || ::fcntl(fds[1], F_SETFL, status | O_NONBLOCK) != 0) {
        error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    pipe.readFd = fds[0];
    pipe.writeFd = fds[1];
    // A write to a pipe whose reader has gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool writeAll(int fd, const void* data, size_t bytes, size_t piece, int timeoutMs, int& error) {
    const char* at = static_cast<const char*>(data);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    while (bytes > 0) {
        const ssize_t n = ::write(fd, at, std::min(bytes, piece));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full: wait for the reader to take some, within what is left of the whole bound.
            pollfd p{fd, POLLOUT, 0};
            int ready = 0;
            do {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                ready = left.count() > 0 ? ::poll(&p, 1, int(std::min<int64_t>(left.count(), INT32_MAX))) : 0;
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                error = ETIMEDOUT;
                return false;
            }
            if (ready < 0) {
                error = errno;
                return false;
            }
            continue; // writable, or an error the next write reports
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        at += n;
        bytes -= size_t(n);
    }
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace vorn::platform

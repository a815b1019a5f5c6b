#include "platform/local_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace vorn::platform {
namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

TcpConnection::~TcpConnection() { close(); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reset_(std::exchange(other.reset_, false)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        reset_ = std::exchange(other.reset_, false);
    }
    return *this;
}

void TcpConnection::noteError(int error) {
    if (error == ECONNRESET) reset_ = true;
}

SocketIo TcpConnection::receive(char* buffer, size_t size, size_t& received) {
    received = 0;
    if (fd_ < 0) return SocketIo::Failed;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) {
            received = size_t(n);
            return SocketIo::Done;
        }
        if (n == 0) return SocketIo::Closed;
        if (errno == EINTR) continue;
        if (wouldBlock(errno)) return SocketIo::WouldBlock;
        noteError(errno);
        return SocketIo::Failed;
    }
}

SocketIo TcpConnection::send(const char* data, size_t size, size_t& sent) {
    sent = 0;
    if (fd_ < 0) return SocketIo::Failed;
    for (;;) {
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            sent = size_t(n);
            return n > 0 || size == 0 ? SocketIo::Done : SocketIo::WouldBlock;
        }
        if (errno == EINTR) continue;
        if (wouldBlock(errno)) return SocketIo::WouldBlock;
        noteError(errno);
        return SocketIo::Failed;
    }
}

bool TcpConnection::waitWritable(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
}

bool TcpConnection::peerReset() const {
    if (fd_ < 0) return false;
    if (reset_) return true;
    pollfd p{fd_, 0, 0};
    for (;;) {
        const int r = ::poll(&p, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        // A reset leaves the socket's error set (POLLERR); an orderly end does not.
        return r > 0 && (p.revents & POLLERR);
    }
}

void TcpConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    reset_ = false;
}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listenLoopback(int port, int backlog, std::string& why) {
    close();
    if (port < 0 || port > 65535) {
        why = "no such port";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        !makeNonBlocking(fd) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    port_ = ntohs(addr.sin_port);
    return true;
}

AcceptedPeer TcpListener::accept() {
    AcceptedPeer peer;
    if (fd_ < 0) return peer;
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    int fd = -1;
    do {
        fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return peer;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    peer.connection = TcpConnection(fd);
    peer.address = std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
    peer.loopback = addr.sin_family == AF_INET && ntohl(addr.sin_addr.s_addr) == INADDR_LOOPBACK;
    return peer;
}

void TcpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

} // namespace vorn::platform

#pragma once
// TCP over IPv4 on the loopback address only: a listening socket bound to 127.0.0.1 and the
// connections it accepts, every one non-blocking, with the peer's address told so that a
// caller may refuse peers that are not 127.0.0.1. Sends never raise SIGPIPE.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::platform {

enum class SocketIo {
    Done,       // some bytes moved (the count says how many)
    WouldBlock, // nothing to read, or no room to send, now
    Closed,     // the peer closed the connection (reading only)
    Failed,     // any other error; the connection is of no further use
};

class TcpConnection {
public:
    TcpConnection() = default;
    explicit TcpConnection(int fd) : fd_(fd) {}
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool valid() const { return fd_ >= 0; }
    SocketIo receive(char* buffer, size_t size, size_t& received);
    SocketIo send(const char* data, size_t size, size_t& sent);
    // Waits up to ms milliseconds for room to send; false on a timeout or an error.
    bool waitWritable(int ms);
    // The peer reset the connection (it aborted or its process died): nothing more can come
    // from it, whatever it left unread here. A send or a receive that met the reset took the
    // socket's error with it, so the connection remembers it.
    bool peerReset() const;
    void close();

private:
    void noteError(int error);
    int fd_ = -1;
    bool reset_ = false;
};

struct AcceptedPeer {
    TcpConnection connection; // invalid when nothing was waiting
    std::string address;      // "a.b.c.d:port"
    bool loopback = false;    // the peer's address is 127.0.0.1
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds 127.0.0.1 on the port (0: any free one), listens with the backlog and turns
    // non-blocking. False with a short reason when any step fails.
    bool listenLoopback(int port, int backlog, std::string& why);
    bool valid() const { return fd_ >= 0; }
    // The port bound (after listenLoopback), 0 without one.
    int port() const { return port_; }
    // The next waiting connection, made non-blocking and with TCP_NODELAY; an invalid one
    // when none is waiting.
    AcceptedPeer accept();
    void close();

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace vorn::platform

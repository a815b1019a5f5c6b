#pragma once
// The lighting editor's link to its side window: one TCP connection on 127.0.0.1, both ways
// one compact JSON value a line. Polled once a frame on the main thread and never waited on:
// what a frame reads and handles is bounded, an over-long line is dropped, a peer that is not
// 127.0.0.1, a second side window and an HTTP request are refused, and what the side window
// does not read fast enough waits in a bounded queue (whole messages dropped beyond it).
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/local_socket.h"

namespace vorn::remastered {

struct EditorLinkLimits {
    size_t maxLine = 4u << 20;        // bytes of one message
    size_t readPerFrame = 256u << 10; // bytes taken from the socket in one poll
    size_t messagesPerFrame = 64;     // messages handed out by one poll
    size_t maxQueued = 4u << 20;      // bytes waiting to be sent
    int badMessagesLogged = 20;       // warnings of one connection about what it sent, of any kind
};

class EditorLink {
public:
    explicit EditorLink(EditorLinkLimits limits = {});
    ~EditorLink();
    EditorLink(const EditorLink&) = delete;
    EditorLink& operator=(const EditorLink&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); false with a reason.
    bool listen(int port, std::string& why);
    bool listening() const { return listener_.valid(); }
    int port() const { return listener_.port(); }
    bool connected() const { return connection_.valid(); }

    struct Poll {
        bool connectedNow = false; // a side window was accepted in this poll
        bool wentAway = false;     // the side window closed the connection or failed
    };
    // Accepts or refuses connections, reads what the side window sent and appends its
    // complete messages, in order, to messages.
    Poll poll(std::vector<nlohmann::json>& messages);
    // Queues one message (compact JSON and a line feed) and sends what the socket takes now.
    void send(const nlohmann::json& message);
    // Sends what waits, as far as the socket takes it now.
    void flush();
    // Warns about a message of the side window ("lighting editor: " and the text): a line
    // that is not JSON, an op the editor does not know, a message it refuses. Every kind
    // counts against one limit per connection; the first warning past it says that more are
    // not logged, and the rest are dropped.
    void warnAboutMessage(const std::string& text);
    void close();

    size_t queuedBytes() const { return outgoing_.size() - sentOffset_; }

private:
    void refuseWaiting();
    void acceptOne(Poll& poll);
    // Cuts complete lines off the buffer into messages; at most `limit` unless unlimited.
    void cutLines(std::vector<nlohmann::json>& messages, size_t limit, bool& refused);
    bool handleLine(const std::string& line, std::vector<nlohmann::json>& messages);
    void resetConnection();

    EditorLinkLimits limits_;
    platform::TcpListener listener_;
    platform::TcpConnection connection_;
    std::string received_;
    size_t scanned_ = 0;      // bytes of received_ known to hold no line feed
    bool skipping_ = false;   // dropping an over-long line up to its line feed
    bool spokeJson_ = false;  // the connection sent a message that parsed
    int badMessages_ = 0;
    bool warnedQueue_ = false;
    std::string outgoing_;
    size_t sentOffset_ = 0;
};

} // namespace vorn::remastered

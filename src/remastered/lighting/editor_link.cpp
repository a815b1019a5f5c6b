#include "remastered/lighting/editor_link.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// Bytes of an over-long line that one poll may read and drop: discarding is cheap, and a
// peer that sends a huge line should not hold the link for hundreds of frames.
constexpr size_t kDiscardPerFrame = 16u << 20;
// Connections taken off the listening socket in one poll.
constexpr int kAcceptsPerPoll = 16;

bool blankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\r' || c == '\t'; });
}

// The request line of an HTTP client (a web page posting to the port, say): no side window
// speaks HTTP.
bool httpRequestLine(std::string_view line) {
    static constexpr std::array<std::string_view, 9> methods = {"GET ",    "POST ",   "PUT ",     "HEAD ", "DELETE ",
                                                                "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};
    for (std::string_view m : methods)
        if (line.starts_with(m)) return line.find(" HTTP/") != std::string_view::npos;
    return false;
}

std::string shortened(const std::string& text) {
    constexpr size_t kMax = 200;
    return text.size() <= kMax ? text : text.substr(0, kMax) + "...";
}

} // namespace

EditorLink::EditorLink(EditorLinkLimits limits) : limits_(limits) {}

EditorLink::~EditorLink() { close(); }

bool EditorLink::listen(int port, std::string& why) { return listener_.listenLoopback(port, 1, why); }

void EditorLink::resetConnection() {
    received_.clear();
    scanned_ = 0;
    skipping_ = false;
    spokeJson_ = false;
    badMessages_ = 0;
    warnedQueue_ = false;
    outgoing_.clear();
    sentOffset_ = 0;
}

void EditorLink::refuseWaiting() {
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
        platform::AcceptedPeer peer = listener_.accept();
        if (!peer.connection.valid()) return;
        logWarn("lighting editor: a second side window ({}) refused: one is connected", peer.address);
    }
}

void EditorLink::acceptOne(Poll& poll) {
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
        platform::AcceptedPeer peer = listener_.accept();
        if (!peer.connection.valid()) return;
        if (!peer.loopback) {
            logWarn("lighting editor: a connection from {} refused (only 127.0.0.1 is served)", peer.address);
            continue;
        }
        connection_ = std::move(peer.connection);
        resetConnection();
        poll.connectedNow = true;
        return;
    }
}

bool EditorLink::handleLine(const std::string& line, std::vector<json>& messages) {
    if (blankLine(line)) return true;
    if (!spokeJson_ && httpRequestLine(line)) {
        logWarn("lighting editor: an HTTP request refused ({})", shortened(line));
        return false;
    }
    json message;
    std::string error;
    if (!parseJsonText(line, message, error)) {
        warnAboutMessage("bad message: " + error);
        return true;
    }
    spokeJson_ = true;
    messages.push_back(std::move(message));
    return true;
}

void EditorLink::warnAboutMessage(const std::string& text) {
    ++badMessages_;
    if (badMessages_ <= limits_.badMessagesLogged) logWarn("lighting editor: {}", shortened(text));
    if (badMessages_ == limits_.badMessagesLogged + 1)
        logWarn("lighting editor: more bad messages from the side window, not logged");
}

void EditorLink::cutLines(std::vector<json>& messages, size_t limit, bool& refused) {
    size_t start = 0;
    const size_t before = messages.size();
    bool endReached = false;
    while (messages.size() - before < limit) {
        const size_t lineFeed = received_.find('\n', std::max(start, scanned_));
        if (lineFeed == std::string::npos) {
            endReached = true;
            break;
        }
        const size_t length = lineFeed - start;
        if (length > limits_.maxLine) {
            logWarn("lighting editor: a message of {} bytes, more than {}, dropped", length, limits_.maxLine);
        } else if (!handleLine(received_.substr(start, length), messages)) {
            refused = true;
            return;
        }
        start = lineFeed + 1;
    }
    received_.erase(0, start);
    scanned_ = endReached ? received_.size() : 0;
    if (endReached && received_.size() > limits_.maxLine) {
        logWarn("lighting editor: a message of more than {} bytes, dropped", limits_.maxLine);
        received_.clear();
        scanned_ = 0;
        skipping_ = true;
    }
}

EditorLink::Poll EditorLink::poll(std::vector<json>& messages) {
    Poll result;
    if (connection_.valid()) refuseWaiting();
    else acceptOne(result);
    if (!connection_.valid()) return result;
    // A side window that vanished (a reset, not an orderly end) is gone now: what it left in
    // the socket is dropped, since reading out a flood's backlog a frame's share at a time
    // would keep the game on a window that is no more for thousands of frames.
    if (connection_.peerReset()) {
        connection_.close();
        resetConnection();
        result.wentAway = true;
        return result;
    }
    flush();

    bool refused = false;
    const size_t before = messages.size();
    cutLines(messages, limits_.messagesPerFrame, refused);
    const size_t handed = messages.size() - before;
    // Read only once the complete lines already here are handed out, so that what waits
    // stays within one frame's reading and one line.
    const bool linesWaiting = scanned_ < received_.size();
    bool gone = false;
    if (!refused && handed < limits_.messagesPerFrame && !linesWaiting) {
        char chunk[8192];
        size_t kept = 0, dropped = 0;
        while (kept < limits_.readPerFrame && dropped < kDiscardPerFrame) {
            size_t got = 0;
            const platform::SocketIo io = connection_.receive(chunk, sizeof chunk, got);
            if (io == platform::SocketIo::WouldBlock) break;
            if (io != platform::SocketIo::Done) {
                gone = true;
                break;
            }
            std::string_view piece(chunk, got);
            if (skipping_) {
                const size_t lineFeed = piece.find('\n');
                if (lineFeed == std::string_view::npos) {
                    dropped += got;
                    continue;
                }
                skipping_ = false;
                dropped += lineFeed + 1;
                piece.remove_prefix(lineFeed + 1);
            }
            received_.append(piece);
            kept += piece.size();
        }
        // A side window that has gone away still has its complete messages handled.
        cutLines(messages, gone ? SIZE_MAX : limits_.messagesPerFrame - handed, refused);
    }
    if (refused) {
        connection_.close();
        resetConnection();
    } else if (gone) {
        connection_.close();
        resetConnection();
        result.wentAway = true;
    }
    return result;
}

void EditorLink::send(const json& message) {
    if (!connection_.valid()) return;
    std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
    line += '\n';
    if (queuedBytes() + line.size() > limits_.maxQueued) {
        if (!warnedQueue_) logWarn("lighting editor: the side window reads too slowly: messages dropped whole");
        warnedQueue_ = true;
        return;
    }
    outgoing_ += line;
    flush();
}

void EditorLink::flush() {
    while (connection_.valid() && sentOffset_ < outgoing_.size()) {
        size_t sent = 0;
        const platform::SocketIo io =
            connection_.send(outgoing_.data() + sentOffset_, outgoing_.size() - sentOffset_, sent);
        if (io == platform::SocketIo::Done) {
            sentOffset_ += sent;
            continue;
        }
        if (io == platform::SocketIo::Failed) {
            outgoing_.clear();
            sentOffset_ = 0;
        }
        break;
    }
    if (sentOffset_ == outgoing_.size()) {
        outgoing_.clear();
        sentOffset_ = 0;
    } else if (sentOffset_ > (64u << 10)) {
        outgoing_.erase(0, sentOffset_);
        sentOffset_ = 0;
    }
}

void EditorLink::close() {
    connection_.close();
    listener_.close();
    resetConnection();
}

} // namespace vorn::remastered

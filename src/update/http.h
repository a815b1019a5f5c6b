#pragma once
// A small blocking HTTP and HTTPS client shared by the updater and the statistics sender.
// Each request runs on the calling thread from its start to its end; another thread may
// cancel it through an HttpAbort. Failures come back as short English texts in the result:
// nothing is thrown, logged or retried here.
//
// Certificates are always checked (the system's authorities, plus the options' caFile when
// given). Redirects are followed to https addresses, and to plain http only on this PC's
// loopback address.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn::update {

class HttpAbort;

struct HttpOptions {
    std::string agent = "TheVorn";
    int32_t connectTimeoutMs = 5000;   // resolving the host name and connecting
    int32_t transferTimeoutMs = 15000; // the longest time without any data moving
    HttpAbort* abort = nullptr;        // not owned; kept alive by the caller while a request runs
    std::string caFile;                // an extra certificate authority file (PEM); empty: none
};

struct HttpResult {
    int32_t status = 0; // the response's status; 0 when no response arrived
    std::string error;  // empty when the request went through
    bool ok() const { return status == 200 && error.empty(); }
};

// Cancels the requests made with it, once and for good: the flag is never cleared.
class HttpAbort {
public:
    // Any thread, any time, as often as wanted; a running request ends at once with
    // "cancelled".
    void abort();
    bool cancelled() const { return cancelled_.load(); }

private:
    friend struct HttpRequestSlot;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;     // guards wake_ against the request ending meanwhile
    void* wake_ = nullptr; // the running request's multi handle, null when none runs
};

// Takes a block of the body; false stops the transfer.
using HttpSink = std::function<bool(const char* bytes, size_t count)>;

// GET; on status 200 the body goes to the sink block by block, in order. A sink that refuses
// a block ends the request with "stopped".
HttpResult httpGet(const std::string& url, const HttpOptions& options, const HttpSink& sink);

// GET into text (emptied first), at most maxBytes bytes; a longer body ends with "too large"
// and status 200, text holding the blocks taken before.
HttpResult httpGetText(const std::string& url, const HttpOptions& options, std::string& text, uint64_t maxBytes);

// POST of body with "Content-Type: " contentType. response, when given, receives the
// response body whatever the status, at most 65,536 bytes.
HttpResult httpPost(const std::string& url, const HttpOptions& options, const std::string& contentType,
                    const std::string& body, std::string* response);

// The short text for a libcurl result code.
std::string httpErrorText(int curlCode);

// True for an address on this PC's loopback address over plain http: "http://127.0.0.1",
// "http://[::1]" or "http://localhost", followed by ":" or "/". Exact and case-sensitive.
bool isLoopbackHttp(std::string_view url);
// True for an address that may carry what the game sends or fetches: https, or
// isLoopbackHttp.
bool isSecureOrLoopback(std::string_view url);

} // namespace vorn::update

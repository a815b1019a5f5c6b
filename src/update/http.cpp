/*
 * Validates an address, sets up one libcurl easy handle and one multi handle, and drives them in a
 * loop that follows redirects itself. httpGet and httpPost fill a Transfer and hand it to
 * request(), which calls perform() once per hop; curl calls back into onBody and onProgress with
 * that same Transfer. The callbacks record in it why they stopped a transfer, and request() turns
 * those flags, curl's code and the HTTP status into an HttpResult. HttpAbort shares a flag and a
 * mutex-guarded multi handle with the running request, which must leave the slot before its
 * handles are freed.
 */
#include "update/http.h"

#include <algorithm>

#include <curl/curl.h>

#include <fmt/core.h>

namespace vorn::update {
namespace {

constexpr size_t kMaxPostResponse = 65536;
constexpr int kMaxRedirects = 8;

void initCurlOnce() {
    // The function-local static makes the first caller run the global setup and any other thread
    // arriving meanwhile wait for it, so concurrent requests do not initialize curl twice.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The parts of an address the request needs, checked against the sizes the client keeps.
bool splitUrl(const std::string& url, std::string& scheme, std::string& host) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // A part that is absent, such as a query, leaves out empty and passes the size check; only the
    // final test rejects an empty host. A path of 2047 bytes passes, one of 2048 fails.
    auto part = [&](CURLUPart p, std::string& out, size_t max) {
        char* v = nullptr;
        CURLUcode rc = curl_url_get(u, p, &v, 0);
        if (rc == CURLUE_OK && v) out = v;
        else out.clear();
        curl_free(v);
        return out.size() <= max;
    };
    std::string path, query;
    ok = ok && part(CURLUPART_SCHEME, scheme, 16) && part(CURLUPART_HOST, host, 255) &&
         part(CURLUPART_PATH, path, 2047) && part(CURLUPART_QUERY, query, 1023);
    curl_url_cleanup(u);
    return ok && (scheme == "http" || scheme == "https") && !host.empty();
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

} // namespace

// Puts the running request where HttpAbort::abort can wake it, and takes it away again.
struct HttpRequestSlot {
    HttpAbort* abort;
    HttpRequestSlot(HttpAbort* a, CURLM* multi) : abort(a) {
        if (!abort) return;
        std::lock_guard lock(abort->mutex_);
        abort->wake_ = multi;
    }
    // A copy's destructor would empty the slot while the first object's request still runs, and an
    // abort could then no longer wake it.
    HttpRequestSlot(const HttpRequestSlot&) = delete;
    HttpRequestSlot& operator=(const HttpRequestSlot&) = delete;
    // Takes the request out of the slot. An abort that holds the lock meanwhile finishes its
    // wake-up first; one that comes later finds nothing, so the handles may be freed after it.
    void clear() {
        if (!abort) return;
        std::lock_guard lock(abort->mutex_);
        abort->wake_ = nullptr;
        // A null pointer marks the slot as released, so the destructor that runs after an explicit
        // clear() does nothing.
        abort = nullptr;
    }
    ~HttpRequestSlot() { clear(); }
};

// The flag is set before the lock is taken. A request that has not filled the slot yet finds the
// flag at its next check, and one already waiting in curl_multi_poll is woken.
void HttpAbort::abort() {
    cancelled_.exchange(true);
    std::lock_guard lock(mutex_);
    if (wake_) curl_multi_wakeup(static_cast<CURLM*>(wake_));
}

bool isLoopbackHttp(std::string_view url) {
    // The character after the host must exist and be ':' or '/', so a longer name that merely
    // begins with "localhost" fails, and so does the bare address with nothing behind it.
    for (std::string_view host : {"http://127.0.0.1", "http://[::1]", "http://localhost"})
        if (startsWith(url, host) && url.size() > host.size() && (url[host.size()] == ':' || url[host.size()] == '/'))
            return true;
    return false;
}

bool isSecureOrLoopback(std::string_view url) { return startsWith(url, "https://") || isLoopbackHttp(url); }

// Codes without a case keep their number: the CURLE_FAILED_INIT that perform() returns when the
// multi handle fails reads "curl error 2".
std::string httpErrorText(int code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "timed out";
    case CURLE_URL_MALFORMAT: return "invalid url";
    case CURLE_UNSUPPORTED_PROTOCOL: return "unrecognized scheme";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "name not resolved";
    case CURLE_ABORTED_BY_CALLBACK: return "cancelled";
    case CURLE_COULDNT_CONNECT: return "cannot connect";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY: return "connection error";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return "secure channel failure";
    default: return fmt::format("curl error {}", code);
    }
}

namespace {

enum class Verb { Get, Post };

// Lives on the stack of httpGet or httpPost and is passed to curl as a raw pointer, so it must
// outlast the easy handle. Curl reports each refused block as the same CURLE_WRITE_ERROR; the
// flags tell request() which refusal it was.
struct Transfer {
    Verb verb;
    const HttpOptions& options;
    const HttpSink* sink = nullptr;  // GET: the body's receiver
    std::string* response = nullptr; // POST: the response text
    CURL* easy = nullptr;
    bool stopped = false;         // the sink refused a block
    bool cancelledInBody = false; // the abort was seen between blocks
    bool responseFull = false;    // the POST response reached its cap
    bool bodySkipped = false;     // a GET body that is not the answer was not read
};

long statusOf(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Returning anything but count makes curl end the transfer with CURLE_WRITE_ERROR. Curl passes 1
// as the element size, so count is already in bytes.
size_t onBody(char* data, size_t, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const long status = statusOf(t.easy);
    // A POST's redirect body takes this branch too, which keeps it out of response. It is never a
    // 200, so it returns before the sink, null for a POST, could be used.
    if (t.verb == Verb::Get || isRedirect(status)) {
        // Only a 200 carries the answer; any other body is not read at all.
        if (status != 200) {
            t.bodySkipped = true;
            return 0;
        }
        // Checked before each block so that the sink gets nothing more once the cancellation has
        // been seen.
        if (t.options.abort && t.options.abort->cancelled()) {
            t.cancelledInBody = true;
            return 0;
        }
        if (!(*t.sink)(data, count)) {
            t.stopped = true;
            return 0;
        }
        return count;
    }
    // A caller that wants no response text still lets the body run to its end, whatever its size.
    if (!t.response) return count;
    // A block that would pass the cap is dropped whole: with 60,000 bytes held, one of 6,000 would
    // make 66,000, so the text stays at 60,000.
    if (t.response->size() + count > kMaxPostResponse) {
        t.responseFull = true;
        return 0;
    }
    t.response->append(data, count);
    return count;
}

// A nonzero return makes curl end with CURLE_ABORTED_BY_CALLBACK, which covers a cancellation that
// arrives while curl_multi_perform is at work.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    return t.options.abort && t.options.abort->cancelled() ? 1 : 0;
}

// Runs one exchange on the multi handle until it ends or the abort wakes it. Returns the
// easy handle's result code.
CURLcode perform(CURLM* multi, CURL* easy, HttpAbort* abort) {
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // The result is copied out at once, because the message is no longer valid after the easy
        // handle is removed.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result = msg->data.result;
                finished = true;
            }
        // Tested before the abort, so an exchange that has already ended keeps its own result.
        if (finished) break;
        if (abort && abort->cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // A wake-up sent just before this call still makes it return at once. The 500 ms limit
        // brings the loop round even when neither a socket nor an abort stirs.
        curl_multi_poll(multi, nullptr, 0, 500, nullptr);
        if (abort && abort->cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    // Reached on every way out of the loop: it drops an unfinished transfer and lets the next hop
    // add the same handle again.
    curl_multi_remove_handle(multi, easy);
    return result;
}

HttpResult request(const std::string& firstUrl, Transfer& t, const std::string& body, const std::string& contentType) {
    HttpResult r;
    HttpAbort* abort = t.options.abort;
    if (abort && abort->cancelled()) {
        r.error = "cancelled";
        return r;
    }
    std::string scheme, host;
    if (!splitUrl(firstUrl, scheme, host)) {
        r.error = "invalid url";
        return r;
    }
    initCurlOnce();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        r.error = "no memory for the request";
        return r;
    }
    t.easy = easy;
    curl_slist* headers = nullptr;
    // A header with no value removes the one curl would add itself, so a larger POST does not wait
    // for a "100 Continue" before sending its body.
    headers = curl_slist_append(headers, "Expect:");
    if (t.verb == Verb::Get) headers = curl_slist_append(headers, "Cache-Control: no-cache");
    else headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());

    // Requests run on whatever thread calls them, and signal-based timeouts are not fit for a
    // program with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, t.options.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Curl must not follow redirects itself: the loop below has to check each target before
    // anything connects to it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, t.options.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(t.options.connectTimeoutMs));
    // The transfer times out when nothing at all moves for that long, as a send or a receive
    // that waits does.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl counts whole seconds and takes 0 as no limit, so the value is rounded up and kept at 1
    // or more: 15000 gives 15, 1500 gives 2, 0 gives 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (t.options.transferTimeoutMs + 999) / 1000)));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    if (t.verb == Verb::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Curl keeps only the pointer, so body must stay unchanged through all hops. The explicit
        // size lets it contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }

    HttpRequestSlot slot(abort, multi);
    std::string url = firstUrl;
    for (int hop = 0;; ++hop) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // Each hop starts clean, so the caller sees the body of the last response only.
        if (t.response) t.response->clear();
        t.bodySkipped = false;
        CURLcode rc = perform(multi, easy, abort);
        const long status = statusOf(easy);
        // A body skipped on purpose is no failure: a 404 goes on to become "HTTP 404", and a 302
        // reaches the redirect handling.
        if (rc == CURLE_WRITE_ERROR && t.bodySkipped) rc = CURLE_OK;
        const bool cancelled = abort && abort->cancelled();
        // A POST response that reached its cap with status 200 gets no error text, so it counts as
        // ok() with the text cut short.
        if (rc == CURLE_WRITE_ERROR && (t.stopped || t.cancelledInBody || t.responseFull)) {
            r.status = int32_t(status);
            if (t.stopped) r.error = "stopped";
            else if (t.cancelledInBody) r.error = "cancelled";
            else if (status != 200) r.error = fmt::format("HTTP {}", status);
            break;
        }
        if (rc != CURLE_OK) {
            // A response that had begun keeps its status (a body cut off or cancelled).
            r.status = t.verb == Verb::Get && status == 200 ? 200 : 0;
            r.error = cancelled ? "cancelled" : httpErrorText(rc);
            break;
        }
        r.status = int32_t(status);
        char* next = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
        // Only 307 and 308 ask for the same method and body again. A POST answered with 301, 302
        // or 303 is not followed and ends with, for example, "HTTP 303".
        const bool keepsMethod = status == 307 || status == 308;
        if (isRedirect(status) && next && (t.verb == Verb::Get || keepsMethod)) {
            // Copied because the text belongs to the easy handle, which the next hop reuses.
            const std::string target = next;
            if (!isSecureOrLoopback(target)) {
                r.error = "redirect to " + target + " refused: neither https nor this PC";
                break;
            }
            // hop starts at 0, so the redirect that answers the eighth request (hop 7) is refused:
            // at most seven are followed.
            if (hop + 1 >= kMaxRedirects) {
                r.error = "too many redirects";
                break;
            }
            url = target;
            continue;
        }
        if (status != 200) r.error = fmt::format("HTTP {}", status);
        break;
    }
    // No abort may wake the multi handle once it is freed.
    slot.clear();
    // Curl uses the header list without copying it, so it is freed only after the last hop.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return r;
}

} // namespace

HttpResult httpGet(const std::string& url, const HttpOptions& options, const HttpSink& sink) {
    Transfer t{Verb::Get, options};
    t.sink = &sink;
    return request(url, t, {}, {});
}

HttpResult httpGetText(const std::string& url, const HttpOptions& options, std::string& text, uint64_t maxBytes) {
    text.clear();
    HttpSink sink = [&text, maxBytes](const char* bytes, size_t count) {
        // A body of exactly maxBytes passes. With a limit of 100 and 80 bytes held, a block of 30
        // is refused whole and text stays at 80.
        if (uint64_t(text.size()) + count > maxBytes) return false;
        text.append(bytes, count);
        return true;
    };
    HttpResult r = httpGet(url, options, sink);
    // The sink above refuses a block only for size, so "stopped" can mean nothing else here.
    if (r.error == "stopped") r.error = "too large";
    return r;
}

HttpResult httpPost(const std::string& url, const HttpOptions& options, const std::string& contentType,
                    const std::string& body, std::string* response) {
    Transfer t{Verb::Post, options};
    t.response = response;
    return request(url, t, body, contentType);
}

} // namespace vorn::update

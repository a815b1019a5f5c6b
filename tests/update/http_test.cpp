/*
 * Runs the HTTP client against a real local server and checks the status, the error text and the
 * body that come back. Each Http test has its own folder, server and options; setFault makes the
 * server delay, redirect, fail or stream without end. Aborts come from a second thread, so those
 * tests also bound the time a request may take to give up. For the one moment that timing can't
 * hit reliably, two libcurl functions are replaced here and fire the abort themselves.
 */
#include "update/http.h"

#include <atomic>
#include <dlfcn.h>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "update/fixture.h"

using namespace vorn;
using namespace vorn::update;
using vorn::test::TempDir;
using vorn::test::TestServer;

namespace {

// An abort that a test wants to come right after the client has freed a request's multi
// handle, and what became of it.
std::atomic<HttpAbort*> g_abortAfterCleanup{nullptr};
// Only compared, never used as a handle, since its memory is gone.
std::atomic<CURLM*> g_freedMulti{nullptr};
std::atomic<bool> g_freedMultiWoken{false};

// RTLD_NEXT finds the definition after this program's own, which is the library's. Looking the
// name up in the usual order would find the replacement again, and it would call itself without
// end.
template <class F> F realCurl(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

// The test program's own versions of two libcurl calls, in front of the library's: they pass
// every call through, and let a test put an abort from another thread into the moment after
// a request's multi handle is freed.
extern "C" CURLMcode curl_multi_cleanup(CURLM* multi) {
    static const auto real = realCurl<CURLMcode (*)(CURLM*)>("curl_multi_cleanup");
    const CURLMcode rc = real(multi);
    // exchange takes the abort out as it reads it, so one armed abort fires at one cleanup only.
    if (HttpAbort* abort = g_abortAfterCleanup.exchange(nullptr)) {
        // Must be set before the thread starts, or the wake-up it may cause would not be
        // recognised. The join holds the client inside its cleanup call until abort() has
        // returned.
        g_freedMulti = multi;
        std::thread([abort] { abort->abort(); }).join();
    }
    return rc;
}

extern "C" CURLMcode curl_multi_wakeup(CURLM* multi) {
    static const auto real = realCurl<CURLMcode (*)(CURLM*)>("curl_multi_wakeup");
    // g_freedMulti is null while no test uses it, so without the first check a null handle would
    // count as a freed one.
    if (multi && multi == g_freedMulti.load()) {
        // A wake-up of freed memory: noted, and not passed on.
        g_freedMultiWoken = true;
        return CURLM_BAD_HANDLE;
    }
    return real(multi);
}

namespace {

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        root.write("hello.txt", "hello, world");
        // The size is exact on purpose: the limit test reads this file with limits of 4096 and
        // 4095.
        root.write("block.bin", std::string(4096, 'b'));
        root.write("big.bin", std::string(600000, 'g'));
        server = std::make_unique<TestServer>(root.path());
        ASSERT_TRUE(server->running()) << "python3 did not start the test server";
        // Without this the client would refuse the server's certificate, and the https requests
        // would fail.
        options.caFile = vorn::test::testCertificate().cert.string();
    }
    std::string url(const std::string& path) const { return server->url() + path; }

    // Members are destroyed in reverse order, so the server is stopped before the folder it serves
    // goes.
    TempDir root;
    std::unique_ptr<TestServer> server;
    HttpOptions options;
};

} // namespace

TEST_F(Http, AGetHandsTheBodyToTheSinkInOrder) {
    std::string body;
    int blocks = 0;
    HttpResult r = httpGet(url("big.bin"), options, [&](const char* b, size_t n) {
        body.append(b, n);
        ++blocks;
        return true;
    });
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(body, std::string(600000, 'g'));
    EXPECT_GE(blocks, 1);
    // The list is compared whole, so a second request for the same file would fail the test too.
    EXPECT_EQ(server->requests(), std::vector<std::string>{"GET /big.bin"});
}

TEST_F(Http, AnAnswerOtherThan200IsAnErrorAndItsBodyIsNotRead) {
    bool called = false;
    // The assignment is also the return value, so the sink would accept the body if it were ever
    // called.
    HttpResult r = httpGet(url("missing"), options, [&](const char*, size_t) { return called = true; });
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.error, "HTTP 404");
    EXPECT_FALSE(called);
}

TEST_F(Http, TextsUpToTheirLimitAndNoFurther) {
    std::string text = "old";
    HttpResult r = httpGetText(url("block.bin"), options, text, 4096);
    EXPECT_TRUE(r.ok()) << r.error;
    // Exactly the limit still fits, and the "old" text is gone: appending would have given 4099
    // bytes.
    EXPECT_EQ(text.size(), 4096u);
    r = httpGetText(url("block.bin"), options, text, 4095);
    // The status stays what the server sent; only the error tells that the text was cut.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "too large");
    EXPECT_LE(text.size(), 4095u);
    // Endless data stops at the limit too.
    server->setFault("/hello.txt", {{"endless", true}});
    r = httpGetText(url("hello.txt"), options, text, 100000);
    EXPECT_EQ(r.error, "too large");
    EXPECT_LE(text.size(), 100000u);
}

TEST_F(Http, APostSendsItsBodyAndKeepsTheAnswerWhateverTheStatus) {
    std::string response;
    HttpResult r = httpPost(url("api/send"), options, "application/json", R"({"a":1})", &response);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(response, "ok");
    server->setFault("/api/send", {{"status", 500}, {"body", "broken"}});
    r = httpPost(url("api/send"), options, "application/json", R"({"b":2})", &response);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.error, "HTTP 500");
    EXPECT_EQ(response, "broken");
    // The request answered with 500 is here as well: its body had reached the server all the same.
    EXPECT_EQ(server->posts(), (std::vector<std::string>{R"({"a":1})", R"({"b":2})"}));
    // An answer longer than 64 KiB is cut before the block that would pass it; the result stays.
    server->setFault("/api/send", {{"body", std::string(70000, 'r')}});
    r = httpPost(url("api/send"), options, "application/json", "{}", &response);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_LE(response.size(), 65536u);
    EXPECT_GT(response.size(), 0u);
}

TEST_F(Http, AnAbortedAbortOpensNothing) {
    HttpAbort abort;
    abort.abort();
    abort.abort(); // twice, and with nothing running: only the flag
    // options keeps only a pointer, so the abort has to outlive the request.
    options.abort = &abort;
    std::string text;
    HttpResult r = httpGetText(url("hello.txt"), options, text, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(Http, AnAbortFromAnotherThreadEndsAStreamingBodyAtOnce) {
    server->setFault("/big.bin", {{"endless", true}});
    HttpAbort abort;
    options.abort = &abort;
    // Set by the sink, so the abort can't come before the body has begun to arrive; that is why
    // the status below is 200 and not 0.
    std::atomic<bool> streaming{false};
    std::thread stopper([&] {
        while (!streaming) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        abort.abort();
    });
    const auto began = std::chrono::steady_clock::now();
    HttpResult r = httpGet(url("big.bin"), options, [&](const char*, size_t) {
        streaming = true;
        // The sink keeps asking for more, so only the abort can end this body.
        return true;
    });
    stopper.join();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
}

TEST_F(Http, AnAbortWakesARequestThatWaitsForItsAnswer) {
    server->setFault("/hello.txt", {{"delay", 10}});
    HttpAbort abort;
    options.abort = &abort;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort.abort();
    });
    const auto began = std::chrono::steady_clock::now();
    std::string text;
    HttpResult r = httpGetText(url("hello.txt"), options, text, 100);
    stopper.join();
    // No answer had come yet, so there is no status, unlike an abort in the middle of a body.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cancelled");
    // Well below the server's delay, so the request can't have ended by waiting for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

TEST_F(Http, AnAbortAsTheRequestEndsNeverReachesItsFreedHandles) {
    HttpAbort abort;
    options.abort = &abort;
    g_freedMultiWoken = false;
    // Armed last, just before the request whose cleanup is to set it off.
    g_abortAfterCleanup = &abort;
    std::string text;
    HttpResult r = httpGetText(url("hello.txt"), options, text, 100);
    g_abortAfterCleanup = nullptr;
    // Both are cleared before the test ends: abort is a local that a later cleanup must not reach,
    // and a new handle may get the freed address, whose wake-ups would then be swallowed.
    g_freedMulti = nullptr;
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(text, "hello, world");
    // Shows that the hook really fired; without this the check below would also pass if no abort
    // had come.
    EXPECT_TRUE(abort.cancelled()) << "the abort came after the request had freed its handles";
    EXPECT_FALSE(g_freedMultiWoken) << "the abort woke a multi handle that was freed already";
}

TEST_F(Http, ASilentServerTimesOut) {
    server->setFault("/hello.txt", {{"delay", 5}});
    // One second, far less than the delay set above, so the client's own limit ends the request.
    options.transferTimeoutMs = 1000;
    std::string text;
    HttpResult r = httpGetText(url("hello.txt"), options, text, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "timed out");
}

TEST_F(Http, BadAddressesAreRefusedBeforeAnyConnection) {
    std::string text;
    // A scheme that isn't served, no scheme at all, a local file, and a host name longer than DNS
    // allows.
    for (std::string bad : {std::string("ftp://127.0.0.1/x"), std::string("not a url"),
                            std::string("file:///etc/passwd"), "https://" + std::string(300, 'h') + "/x"}) {
        HttpResult r = httpGetText(bad, options, text, 100);
        EXPECT_EQ(r.status, 0) << bad;
        EXPECT_EQ(r.error, "invalid url") << bad;
    }
    // This address is well formed, so it passes the check and fails only at the connection.
    HttpResult r = httpGetText("https://127.0.0.1:1/x", options, text, 100);
    EXPECT_EQ(r.error, "cannot connect");
}

TEST_F(Http, CertificatesAreAlwaysChecked) {
    // The test server's certificate is trusted only through the CA setting.
    std::string text;
    // Default options, without the test's CA file, against the same server.
    HttpOptions plain;
    HttpResult r = httpGetText(url("hello.txt"), plain, text, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "secure channel failure");
    // A certificate for 127.0.0.1 does not serve another name of the same server.
    r = httpGetText("https://127.0.0.2:" + server->url().substr(server->url().rfind(':') + 1) + "hello.txt", options,
                    text, 100);
    EXPECT_NE(r.error, "");
    EXPECT_TRUE(r.error == "secure channel failure" || r.error == "cannot connect") << r.error;
}

TEST_F(Http, RedirectsGoOnlyToHttpsOrToThisPc) {
    // A second folder with its own text, so that the body shows which server answered.
    TempDir plainRoot;
    plainRoot.write("there.txt", "over plain http on this PC");
    TestServer plain(plainRoot.path(), false);
    ASSERT_TRUE(plain.running());
    std::string text;

    server->setFault("/a", {{"redirect", server->url() + "hello.txt"}});
    HttpResult r = httpGetText(url("a"), options, text, 100);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(text, "hello, world");

    server->setFault("/b", {{"redirect", plain.url() + "there.txt"}, {"status", 301}});
    r = httpGetText(url("b"), options, text, 100);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(text, "over plain http on this PC");

    server->setFault("/c", {{"redirect", "http://example.com/evil"}});
    r = httpGetText(url("c"), options, text, 100);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "redirect to http://example.com/evil refused: neither https nor this PC");
    // text still held the previous answer, so this also shows that a refused redirect leaves
    // nothing old in it.
    EXPECT_EQ(text, "");

    // A path that redirects to itself never ends by itself, so only the client's count of
    // redirects can stop it.
    server->setFault("/d", {{"redirect", server->url() + "d"}});
    r = httpGetText(url("d"), options, text, 100);
    EXPECT_EQ(r.error, "too many redirects");
}

TEST(HttpAddresses, LoopbackIsLiteralAndExact) {
    for (const char* ok : {"http://127.0.0.1:8080/", "http://127.0.0.1/x", "http://localhost:1/", "http://[::1]:5/"})
        EXPECT_TRUE(isLoopbackHttp(ok)) << ok;
    // The first three only begin like a loopback host, such as 127.0.0.10. The others fail on
    // capitals in the scheme, the missing slash after the host, https, and an address that isn't
    // loopback.
    for (const char* no : {"http://127.0.0.1.evil.example/", "http://127.0.0.10/", "http://localhost.example/",
                           "HTTP://127.0.0.1/", "http://127.0.0.1", "https://127.0.0.1/", "http://10.0.0.1/"})
        EXPECT_FALSE(isLoopbackHttp(no)) << no;
    EXPECT_TRUE(isSecureOrLoopback("https://updates.example/"));
    EXPECT_FALSE(isSecureOrLoopback("http://updates.example/"));
}

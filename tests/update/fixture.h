#pragma once
// What the update tests share: the test signing key, a local HTTPS server over a folder, the
// release fixture, the helper process, and tree comparisons.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/update_fixture.h"
#include "support/test_support.h"
#include "update/sources.h"

namespace vorn::test {

// The seed of the tests' Ed25519 signing key. Its private half exists only here; the builds
// trust its public half only when a test hands it to them.
inline constexpr const char* kTestSeed = "ff47903a78bb8017ee04e57c0bec11dddaae5e3b1196904285807db54d2ff418";
// A second key that nothing trusts.
inline constexpr const char* kStrangerSeed = "0f0e0d0c0b0a09080706050403020100f0e0d0c0b0a090807060504030201000";

std::string testPublicKey();

// A certificate for 127.0.0.1 made for this test process, and its key.
struct TestCertificate {
    std::filesystem::path cert, key;
};
const TestCertificate& testCertificate();

// A python3 server on 127.0.0.1 over root: HTTPS with the test certificate, or plain HTTP.
class TestServer {
public:
    explicit TestServer(const std::filesystem::path& root, bool https = true);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool running() const { return port_ > 0; }
    // "https://127.0.0.1:PORT/" (or http).
    std::string url() const;
    // What the server does for a request path ("/TheVornRemastered/stable.json"); see
    // https_server.py.
    void setFault(const std::string& path, const nlohmann::json& fault);
    void clearFaults();
    // "GET /path" lines in the order they came.
    std::vector<std::string> requests() const;
    int count(const std::string& line) const;
    // The bodies posted, in order.
    std::vector<std::string> posts() const;

private:
    TempDir state_;
    nlohmann::json faults_ = nlohmann::json::object();
    int pid_ = -1;
    int port_ = 0;
    bool https_;
};

// An update source for the fixture's product at the server, trusting the test key and the
// test certificate.
UpdateSource testSource(const TestServer& server);

// The fixture written by the generator's code under dir: server/, install/ and expected/.
void writeFixture(const std::filesystem::path& dir);

// Every file under root (".update" left out) with its content, by "/"-separated path.
std::map<std::string, std::string> treeOf(const std::filesystem::path& root);
// The differences of two trees, one line each; empty when they are equal byte for byte.
std::string treeDifference(const std::map<std::string, std::string>& got,
                           const std::map<std::string, std::string>& want);

// Runs the helper program with the arguments and extra environment ("NAME=value"); returns
// its exit code.
int runChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

} // namespace vorn::test

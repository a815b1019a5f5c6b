/*
 * Gives the update tests their outside world: a certificate made by openssl, a python3 server, and
 * the helper program run with extra environment. A TestServer talks to its python process through
 * files in state_: the server reports its port and logs there, and the test leaves the faults
 * there for it. Tests read the logs back as lines, and compare an install with the expected one by
 * turning both into path-to-content maps. The certificate is made at the first call that needs it
 * and shared by the whole process.
 */
#include "update/fixture.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/process.h"

#ifndef VORN_UPDATE_CHILD
#define VORN_UPDATE_CHILD ""
#endif

namespace vorn::test {
namespace fs = std::filesystem;

std::string testPublicKey() { return assetgen::publicKeyHex(kTestSeed); }

const TestCertificate& testCertificate() {
    // dir comes before c because c's initialiser puts both paths in it. Both are static, so
    // openssl runs once per process and later servers and clients get the same files.
    static TempDir dir;
    static TestCertificate c = [] {
        TestCertificate t{dir / "cert.pem", dir / "key.pem"};
        // Takes openssl's output and errors, to keep them out of the test log; the descriptor
        // stays open until the child has ended.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        platform::SpawnResult r =
            platform::spawnProcess("openssl",
                                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                    "-nodes", "-keyout", t.key.string(), "-out", t.cert.string(), "-days", "2", "-subj",
                                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                                   platform::SpawnPipes{-1, quiet, quiet});
        // openssl must have ended before the paths are handed out, or a server could start on
        // half-written files.
        if (r.pid > 0) platform::waitProcess(r.pid);
        ::close(quiet);
        return t;
    }();
    return c;
}

TestServer::TestServer(const fs::path& root, bool https) : https_(https) {
    std::vector<std::string> args = {std::string(VORN_SOURCE_DIR) + "/tests/update/https_server.py",
                                     "--root",
                                     root.string(),
                                     "--port-file",
                                     (state_ / "port").string(),
                                     "--log",
                                     (state_ / "requests.log").string(),
                                     "--posts",
                                     (state_ / "posts.log").string(),
                                     "--faults",
                                     (state_ / "faults.json").string()};
    if (https) {
        const TestCertificate& c = testCertificate();
        args.insert(args.end(), {"--cert", c.cert.string(), "--key", c.key.string()});
    }
    platform::SpawnResult r = platform::spawnProcess("python3", args);
    // pid_ stays -1 and port_ 0 here, so running() is false and the destructor has nothing to end.
    if (r.pid <= 0) return;
    pid_ = r.pid;
    // The port is known only once the server has written it. The wait is at most 1000 times 10 ms,
    // about ten seconds; a text without a number then gives port 0, which counts as not running.
    for (int i = 0; i < 1000 && !fs::exists(state_ / "port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port_ = std::atoi(readFile(state_ / "port").c_str());
}

TestServer::~TestServer() {
    // The check matters: kill() with -1 would signal every process this user may signal. The wait
    // afterwards reaps the killed child.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        platform::waitProcess(pid_);
    }
}

std::string TestServer::url() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void TestServer::setFault(const std::string& path, const nlohmann::json& fault) {
    // Faults add up over calls, one per path; a second fault for a path replaces the first. The
    // whole set is written each time.
    faults_[path] = fault;
    state_.write("faults.json.tmp", faults_.dump());
    // The rename swaps the file in one step, so the server reads either the old faults or the new
    // ones, never half a file.
    fs::rename(state_ / "faults.json.tmp", state_ / "faults.json");
}

void TestServer::clearFaults() {
    faults_ = nlohmann::json::object();
    state_.write("faults.json.tmp", faults_.dump());
    fs::rename(state_ / "faults.json.tmp", state_ / "faults.json");
}

static std::vector<std::string> linesOf(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p, std::ios::binary);
    // A log that doesn't exist yet gives an empty list, which is how a test sees that no request
    // came.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> TestServer::requests() const { return linesOf(state_ / "requests.log"); }

int TestServer::count(const std::string& line) const {
    int n = 0;
    for (auto& l : requests()) n += l == line;
    return n;
}

std::vector<std::string> TestServer::posts() const { return linesOf(state_ / "posts.log"); }

UpdateSource testSource(const TestServer& server) {
    UpdateSource s;
    s.product = assetgen::kFixtureProduct;
    s.baseUrl = server.url();
    s.keys = {testPublicKey()};
    s.caFile = testCertificate().cert.string();
    return s;
}

void writeFixture(const fs::path& dir) { assetgen::writeUpdateFixture(dir, kTestSeed); }

std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), root);
        // Only the first part of the path counts: a folder .update deeper down would be kept.
        // Without disable_recursion_pending the walk would still go into the skipped folder.
        if (*rel.begin() == ".update") {
            it.disable_recursion_pending();
            continue;
        }
        // Folders leave no entry of their own, so an empty one makes no difference between two
        // trees.
        if (it->is_regular_file()) out[rel.generic_string()] = readFile(it->path());
    }
    return out;
}

std::string treeDifference(const std::map<std::string, std::string>& got,
                           const std::map<std::string, std::string>& want) {
    std::ostringstream out;
    for (auto& [path, content] : want) {
        auto it = got.find(path);
        if (it == got.end()) out << "missing " << path << "\n";
        else if (it->second != content) out << "different " << path << "\n";
    }
    // The first loop can't see files that only got has; this one adds them.
    for (auto& [path, content] : got)
        if (!want.count(path)) out << "extra " << path << "\n";
    return out.str();
}

int runChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // env sets the variables for the child alone and then becomes the helper, so the test's own
    // environment stays as it is and the exit code is the helper's.
    std::vector<std::string> all = {"/usr/bin/env"};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(VORN_UPDATE_CHILD);
    all.insert(all.end(), args.begin(), args.end());
    platform::SpawnResult r = platform::spawnProcess(all[0], std::vector<std::string>(all.begin() + 1, all.end()));
    if (r.pid <= 0) return -1;
    return platform::waitProcess(r.pid);
}

} // namespace vorn::test

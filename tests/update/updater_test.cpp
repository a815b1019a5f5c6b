/*
 * Runs the updater against a small HTTP server on this PC, from the check of a signed channel
 * through the download into the install's ".update" folder to the install at the next start. Two
 * parties share that folder: an Updater stages files and finishes with ready.json, and
 * applyReadyUpdate later acts on it, so tests that use both let the Updater go first. The Updater
 * works while the test watches, so the tests poll its state and then compare log lines, server
 * requests and whole file trees. The failure tests start from a good fixture and spoil one thing,
 * then expect the install unchanged or nothing made ready. The last tests need no server: they
 * judge what the constructor accepts.
 */
#include "update/updater.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "platform/process.h"
#include "update/fixture.h"
#include "update/http.h"
#include "update/outcome.h"
#include "update/relaunch.h"

using namespace vorn;
using namespace vorn::update;
using vorn::test::LogCapture;
using vorn::test::TempDir;
using vorn::test::TestServer;
namespace fs = std::filesystem;
namespace ag = vorn::assetgen;

namespace {

// Polls every 10 ms, at most seconds * 100 times: the default 30 gives 3000 polls, about 30
// seconds. True means only that the state is no longer "from", which also holds at once if it
// never was; it doesn't say which state came next. Callers that ignore the result rely on the
// state check that follows to catch a timeout.
bool waitFor(const Updater& u, UpdaterState from, int seconds = 30) {
    for (int i = 0; i < seconds * 100 && u.state() == from; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return u.state() != from;
}

// The address under which the server holds a file's packed object. It is built from the digest of
// the unpacked content: a digest beginning "3f9a" gives ".../objects/3f/3f9a....xz". Faults set on
// this path hit the download of exactly that content, wherever the file lies in the release.
std::string objectPath(const std::string& content) {
    const std::string d = textDigest(content);
    return std::string("/") + ag::kFixtureProduct + "/objects/" + d.substr(0, 2) + "/" + d + ".xz";
}

// Returns a reference into the release, which must outlive it. An unknown path throws, so a
// misspelt name ends the test instead of setting a fault on an object nobody asks for.
const std::string& content(const ag::Release& r, const std::string& path) {
    for (auto& f : r.files)
        if (f.path == path) return f.content;
    throw std::runtime_error("no " + path);
}

// Gives each test its own install, its own server folder and a server on it. Several Updaters may
// be made one after another on the same install; each stands for another run of the game, with
// only the disk carried over.
class UpdaterRun : public ::testing::Test {
protected:
    void SetUp() override {
        vorn::test::writeFixture(dir.path());
        install = dir / "install";
        product = dir / "server" / ag::kFixtureProduct;
        server = std::make_unique<TestServer>(dir / "server");
        // A fatal failure here also keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(server->running()) << "python3 did not start the test server";
        // Taken before an updater exists. Later comparisons with it prove that checking,
        // downloading or failing left the installed files alone.
        before = vorn::test::treeOf(install);
        offered = ag::sampleRelease("1.1.0");
    }

    std::unique_ptr<Updater> make(const std::string& language = "en") {
        return std::make_unique<Updater>(vorn::test::testSource(*server), install, "stable", language);
    }
    // Checks, and downloads when the check offers something; the state it ends in.
    UpdaterState checkAndDownload(Updater& u) {
        u.start();
        waitFor(u, UpdaterState::Checking);
        // A check that offers nothing hands its state back at once, so the caller's assertion
        // shows Idle, for example, rather than the result of a choice that could not count.
        if (u.state() != UpdaterState::Offered) return u.state();
        u.chooseDownload();
        // Two waits are needed because the state may still be Offered just after the choice.
        // Waiting only for Downloading to pass would then return immediately, before the download
        // had begun. If the download is already over, both waits return at once.
        waitFor(u, UpdaterState::Offered);
        waitFor(u, UpdaterState::Downloading);
        return u.state();
    }
    // A channel that names this manifest text, signed with the seed.
    void publishManifest(const std::string& manifest, const std::string& version = "1.1.0",
                         const char* seed = vorn::test::kTestSeed) {
        // The order matters: the channel holds the manifest's digest, and the signature covers the
        // channel's text. With the default seed, signature and digest both match, so a refusal
        // must come from the manifest's own content.
        ag::Release r = offered;
        r.version = version;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the server can be asked for it.
        std::ofstream(product / "manifests" / "custom.json", std::ios::binary) << manifest;
        const std::string channel = ag::channelText(r, "manifests/custom.json", textDigest(manifest));
        std::ofstream(product / "stable.json", std::ios::binary) << channel;
        std::ofstream(product / "stable.json.sig", std::ios::binary) << ag::signatureHex(channel, seed);
    }
    // Looks only at ready.json, the file that makes a download count as complete. Objects already
    // fetched, or a ".part" file, may still lie in ".update" when this is true.
    bool nothingStaged() const { return !pathExists(install / ".update" / "ready.json"); }

    // Declared before the server and so destroyed after it: the folder outlives the process that
    // serves from it.
    TempDir dir;
    fs::path install, product;
    std::unique_ptr<TestServer> server;
    std::map<std::string, std::string> before;
    ag::Release offered;
};

} // namespace

// The whole path of one update from 1.0.0 to 1.1.0, including the second start that clears up
// after the install.
TEST_F(UpdaterRun, ChecksOffersDownloadsAndTheNextStartInstallsTheReleaseByteForByte) {
    LogCapture log;
    auto u = make("fi");
    ASSERT_EQ(u->state(), UpdaterState::Idle);
    u->start();
    ASSERT_TRUE(waitFor(*u, UpdaterState::Checking));
    ASSERT_EQ(u->state(), UpdaterState::Offered) << log.all();
    UpdateStatus s = u->status();
    EXPECT_EQ(s.availableVersion, "1.1.0");
    EXPECT_EQ(s.notes, "Korjauksia ja uusi kentt\xc3\xa4.");
    // The language applies to the offer already held, with no new check. "s" is a copy and keeps
    // the Finnish text.
    u->setLanguage("de"); // no German notes: the English ones
    EXPECT_EQ(u->status().notes, "Fixes and a new level.");
    // Eight files change: the six fetched objects, the moved file and the second twin. The later
    // count of 10 written files adds installed.json and installed.txt.
    EXPECT_EQ(s.changedFiles, 8);
    // The moved file comes from the install and the twins come once: six objects.
    UpdateManifest target;
    std::string why;
    ASSERT_TRUE(readManifest(vorn::test::readFile(product / "manifests/1.1.0.json"), target, why)) << why;
    int64_t want = 0;
    for (const char* p : {"TheVornRemastered", "data/levels.pak", "data/twin_a.bin", "data/empty.dat",
                          "data/sub/deep/n\xc3\xab"
                          "u.txt",
                          "docs/readme.txt"})
        want += int64_t(target.files.at(p).packedSize);
    // The size offered to the player is the sum of the packed objects, not of the unpacked files.
    EXPECT_EQ(s.bytesToDownload, want);
    EXPECT_TRUE(log.contains("update: 1.1.0 available over 1.0.0: 8 files, ")) << log.all();
    EXPECT_TRUE(nothingStaged());

    u->chooseDownload();
    waitFor(*u, UpdaterState::Offered);
    ASSERT_TRUE(waitFor(*u, UpdaterState::Downloading));
    ASSERT_EQ(u->state(), UpdaterState::Downloaded) << log.all();
    EXPECT_FLOAT_EQ(u->progress(), 1.0f);
    u->stop();
    EXPECT_TRUE(log.contains("update: 1.1.0 downloaded (10 files written, 3 removed at the install)")) << log.all();
    int objects = 0;
    for (auto& r : server->requests()) objects += r.find("/objects/") != std::string::npos;
    // Counted at the server, so the moved file and the second twin are shown to cost no request,
    // not merely to be missing from the announced size.
    EXPECT_EQ(objects, 6);

    // Nothing of the install changed while the game ran.
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), before), "");
    UpdateReady ready;
    ASSERT_TRUE(readReadyFile(vorn::test::readFile(install / ".update/ready.json"), ready, why)) << why;
    EXPECT_EQ(ready.from, "1.0.0");
    EXPECT_EQ(ready.version, "1.1.0");
    EXPECT_EQ(ready.product, ag::kFixtureProduct);
    EXPECT_EQ(ready.remove, (std::vector<std::string>{"data/old_only.txt", "docs/old_note.txt", "old/deep/gone.txt"}));
    ASSERT_EQ(ready.write.size(), 10u);
    // The two lists follow the eight changed files at places 0 to 7; their place at the end is
    // part of what is checked.
    EXPECT_EQ(ready.write[8], "installed.json");
    EXPECT_EQ(ready.write[9], "installed.txt");

    // The next start installs it.
    const fs::path game = install / "TheVornRemastered";
    UpdateOutcome o = applyReadyUpdate(install, vorn::test::testSource(*server), 0, game);
    // The outcome states met in these tests: 1 when this call installed the update, 2 when it
    // found the install already done, 3 when ready.json could not be read and the download was
    // dropped.
    EXPECT_EQ(o.state, 1) << o.message << log.all();
    EXPECT_EQ(o.version, "1.1.0");
    EXPECT_EQ(o.from, "1.0.0");
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), vorn::test::treeOf(dir / "expected")), "");
    // Removing old/deep/gone.txt empties two levels of folders, and both must go. docs/keep stays
    // although docs/old_note.txt was removed next to it.
    EXPECT_FALSE(fs::exists(install / "old")) << "the emptied folders went";
    EXPECT_TRUE(fs::exists(install / "docs/keep"));
    // The relaunched process finds the journal "done" and clears the update state.
    o = applyReadyUpdate(install, vorn::test::testSource(*server), 0, game);
    EXPECT_EQ(o.state, 2);
    EXPECT_TRUE(log.contains("update: 1.1.0 installed (over 1.0.0)"));
    EXPECT_FALSE(fs::exists(install / ".update"));

    // And the installed release is up to date.
    auto again = make();
    again->start();
    waitFor(*again, UpdaterState::Checking);
    // Idle is also the state before any check, so the log line below is what proves that the
    // server was asked and had nothing newer.
    EXPECT_EQ(again->state(), UpdaterState::Idle);
    EXPECT_TRUE(log.contains("update: up to date (1.1.0, the server's 1.1.0)")) << log.all();
}

TEST_F(UpdaterRun, AnEarlierCompleteDownloadIsNotFetchedAgain) {
    auto u = make();
    ASSERT_EQ(checkAndDownload(*u), UpdaterState::Downloaded);
    u.reset();
    // Counted after the first updater is gone, so that no late request of its own can blur the
    // comparison.
    const size_t requests = server->requests().size();
    LogCapture log;
    auto next = make();
    next->start();
    // Checked straight after start(), with no wait: the answer must come from ready.json on the
    // disk. The equal request count below shows that not even the channel is fetched.
    EXPECT_EQ(next->state(), UpdaterState::Downloaded);
    EXPECT_TRUE(log.contains("update: 1.1.0 downloaded already: installed at the next start"));
    next->stop();
    EXPECT_EQ(server->requests().size(), requests);
}

// The updater and the installer must agree on what a readable ready.json is. If the updater
// accepted a file the installer refuses, the game would report a finished download at every run
// and no start would ever install it.
TEST_F(UpdaterRun, AReadyFileNoStartCouldInstallIsDroppedAndTheReleaseOfferedAgain) {
    auto u = make();
    ASSERT_EQ(checkAndDownload(*u), UpdaterState::Downloaded);
    u.reset();
    const fs::path readyPath = install / ".update" / "ready.json";
    nlohmann::json ready = nlohmann::json::parse(vorn::test::readFile(readyPath));
    ready["attempts"] = "none yet"; // a member of the wrong type: no start can read the file
    // Everything except the one member is written back as it was, so the refusal can only come
    // from its type.
    std::ofstream(readyPath, std::ios::binary | std::ios::trunc) << ready.dump(1);
    {
        LogCapture log;
        // Destroyed at the end of this block, before applyReadyUpdate removes the folder the
        // updater works in.
        auto next = make();
        next->start();
        waitFor(*next, UpdaterState::Checking);
        EXPECT_EQ(next->state(), UpdaterState::Offered) << "the server is asked again: " << log.all();
        EXPECT_FALSE(log.contains("downloaded already")) << log.all();
    }
    LogCapture log;
    const UpdateOutcome o = applyReadyUpdate(install, vorn::test::testSource(*server), 0, install / "TheVornRemastered");
    EXPECT_EQ(o.state, 3);
    EXPECT_NE(o.message.find("ready.json not read: "), std::string::npos) << o.message;
    EXPECT_TRUE(log.contains("its download removed (the game will offer it again)")) << log.all();
    EXPECT_FALSE(fs::exists(install / ".update")) << "no later start meets it again";
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), before), "");
    // The release is offered and downloaded again, and then installs.
    auto again = make();
    ASSERT_EQ(checkAndDownload(*again), UpdaterState::Downloaded);
    again.reset();
    EXPECT_EQ(applyReadyUpdate(install, vorn::test::testSource(*server), 0, install / "TheVornRemastered").state, 1);
}

// A release that replaces the executable and a script: the files that take their places keep
// their permission bits, and the new executable starts.
TEST(UpdatePermissions, AReplacedExecutableKeepsItsModeAndTheRestartRunsIt) {
    TempDir dir;
    const std::string program = vorn::test::readFile(VORN_UPDATE_CHILD);
    // An empty program would still be published and installed, and the test would fail only much
    // later, at the restart.
    ASSERT_FALSE(program.empty());
    ag::Release installed{ag::kFixtureProduct,
                          "1.0.0",
                          {{"TheVornRemastered", program},
                           {"tools/launch.sh", "#!/bin/sh\necho 1.0.0 > \"$1\"\n"},
                           {"data/private.cfg", "secret 1"},
                           {"data/plain.txt", "plain 1"}},
                          {}};
    ag::Release offered = installed;
    offered.version = "1.1.0";
    // The added bytes give the executable another digest, so it counts as changed, while the
    // program itself stays the same.
    offered.files = {{"TheVornRemastered", program + "\nrelease 1.1.0\n"}, // an ELF file runs with bytes after it
                     {"tools/launch.sh", "#!/bin/sh\necho 1.1.0 > \"$1\"\n"},
                     {"data/private.cfg", "secret 2"},
                     {"data/plain.txt", "plain 1"},
                     {"data/new.txt", "new in 1.1.0"}};
    const fs::path install = dir / "install";
    ag::writeInstall(install, installed);
    ag::publishRelease(dir / "server" / ag::kFixtureProduct, offered, "stable", vorn::test::kTestSeed);
    using fs::perms;
    // Three different modes, 0755, 0750 and 0600, so that no single default given to every
    // replaced file could pass the checks below.
    fs::permissions(install / "TheVornRemastered", perms::owner_all | perms::group_read | perms::group_exec |
                                                       perms::others_read | perms::others_exec);
    fs::permissions(install / "tools/launch.sh", perms::owner_all | perms::group_read | perms::group_exec);
    fs::permissions(install / "data/private.cfg", perms::owner_read | perms::owner_write);

    TestServer server(dir / "server");
    ASSERT_TRUE(server.running());
    {
        // Lives only in this block, so it has let go of the install before applyReadyUpdate
        // changes it.
        Updater u(vorn::test::testSource(server), install, "stable", "en");
        u.start();
        waitFor(u, UpdaterState::Checking);
        ASSERT_EQ(u.state(), UpdaterState::Offered);
        u.chooseDownload();
        waitFor(u, UpdaterState::Offered);
        waitFor(u, UpdaterState::Downloading);
        ASSERT_EQ(u.state(), UpdaterState::Downloaded);
    }
    const UpdateOutcome o = applyReadyUpdate(install, vorn::test::testSource(server), 0, install / "TheVornRemastered");
    ASSERT_EQ(o.state, 1) << o.message;
    EXPECT_EQ(vorn::test::readFile(install / "TheVornRemastered"), program + "\nrelease 1.1.0\n");
    // The mask keeps the nine read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky.
    auto mode = [&](const char* path) { return fs::status(install / path).permissions() & perms::all; };
    EXPECT_EQ(mode("TheVornRemastered"), perms(0755));
    EXPECT_EQ(mode("tools/launch.sh"), perms(0750));
    EXPECT_EQ(mode("data/private.cfg"), perms(0600));
    // A new file has no predecessor whose mode it could take.
    EXPECT_EQ(mode("data/new.txt") & perms::owner_exec, perms::none) << "a new file is no program";

    // The restart starts the new executable for real: it finds the install done.
    const fs::path result = dir / "after-restart.json";
    LogCapture log;
    // The arguments are for the child program: what to do, the install, the key to accept and the
    // file where it leaves its outcome for this test to read.
    ASSERT_TRUE(restartForUpdate(install / "TheVornRemastered",
                                 {"apply", install.string(), vorn::test::testPublicKey(), result.string()}, false))
        << log.all();
    nlohmann::json after;
    for (int i = 0; i < 3000 && !after.is_object(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // With exceptions off, text that is not yet complete JSON gives a discarded value, which
        // is no object, so a half-written result only costs another round. The loop gives up after
        // 3000 rounds of 10 ms.
        after = nlohmann::json::parse(vorn::test::readFile(result), nullptr, false);
    }
    ASSERT_TRUE(after.is_object()) << "the new executable did not run";
    // The install was done by the call above, so the restarted program reports 2, not 1, and
    // removes ".update".
    EXPECT_EQ(after["state"], 2) << after.dump();
    EXPECT_EQ(after["version"], "1.1.0");
    EXPECT_FALSE(fs::exists(install / ".update"));
    // And the new script runs.
    const fs::path said = dir / "said.txt";
    // Started by its own path, not through a shell, so it runs only if its execute bit survived
    // the replacement.
    const platform::SpawnResult script = platform::spawnProcess((install / "tools/launch.sh").string(), {said.string()});
    ASSERT_GT(script.pid, 0) << "error " << script.error;
    // Waiting for the exit also makes sure that the script has finished writing before its output
    // is read.
    EXPECT_EQ(platform::waitProcess(script.pid), 0);
    EXPECT_EQ(vorn::test::readFile(said), "1.1.0\n");
}

TEST_F(UpdaterRun, LaterWaitsAndAStopEndsTheThreadWithNothingWritten) {
    LogCapture log;
    auto u = make();
    u->start();
    waitFor(*u, UpdaterState::Checking);
    ASSERT_EQ(u->state(), UpdaterState::Offered);
    u->chooseLater();
    u->chooseLater();
    // The second LATER changes nothing and is not logged again. The offer stays open, so the
    // player could still choose the download.
    EXPECT_EQ(log.count("update: the player chose LATER"), 1);
    EXPECT_EQ(u->state(), UpdaterState::Offered);
    u->stop();
    EXPECT_FALSE(fs::exists(install / ".update"));
    // A choice in another state does nothing.
    auto idle = std::make_unique<Updater>(vorn::test::testSource(*server), install, "stable", "en");
    // This updater was never started, so there is no offer to accept.
    idle->chooseDownload();
    EXPECT_EQ(idle->state(), UpdaterState::Idle);
}

TEST_F(UpdaterRun, AStopInTheMiddleOfADownloadKeepsWhatIsStagedForTheNextRun) {
    // Holds this one object back, so that the stop comes while its request is still open.
    server->setFault(objectPath(content(offered, "docs/readme.txt")), {{"delay", 20}});
    auto u = make();
    u->start();
    waitFor(*u, UpdaterState::Checking);
    const int64_t full = u->status().bytesToDownload;
    u->chooseDownload();
    // The request in the server's list proves that the download has reached the delayed object.
    // The smaller size expected of the next run also needs at least one other object to be staged
    // by then.
    ASSERT_TRUE(vorn::test::eventually([&] {
        for (auto& r : server->requests())
            if (r.find(textDigest(content(offered, "docs/readme.txt"))) != std::string::npos) return true;
        return false;
    }));
    u->stop();
    // A stop is not a failure: the state stays where it was instead of turning to Failed.
    EXPECT_EQ(u->state(), UpdaterState::Downloading);
    EXPECT_TRUE(nothingStaged());
    int parts = 0;
    // Adds 1 for each unfinished file. The iterator throws if ".update" does not exist, so this
    // also needs the download to have created the folder.
    for (auto& e : fs::recursive_directory_iterator(install / ".update")) parts += e.path().extension() == ".part";
    EXPECT_LE(parts, 1);
    EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), before), "");

    server->clearFaults();
    auto next = make();
    next->start();
    waitFor(*next, UpdaterState::Checking);
    EXPECT_LT(next->status().bytesToDownload, full) << "what was staged counts as downloaded";
    next->chooseDownload();
    waitFor(*next, UpdaterState::Offered);
    waitFor(*next, UpdaterState::Downloading);
    EXPECT_EQ(next->state(), UpdaterState::Downloaded);
}

TEST_F(UpdaterRun, ChannelsThatMustNotBeBelievedLeaveTheUpdaterIdle) {
    // Each case ends in the same Idle state, so "line" is what shows that the channel was refused
    // for the intended reason and not for another.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* line;
    } cases[] = {
        {"a signature by another key",
         [&] {
             // The manifest is the genuine one and its digest matches; only the signing key is
             // wrong.
             publishManifest(vorn::test::readFile(product / "manifests/1.1.0.json"), "1.1.0",
                             vorn::test::kStrangerSeed);
         },
         "update: stable.json's signature is not ours: ignored"},
        {"a signature that is not hex",
         [&] {
             server->setFault(std::string("/") + ag::kFixtureProduct + "/stable.json.sig", {{"body", "zz"}});
         },
         "update: stable.json's signature is not ours: ignored"},
        {"a manifest whose bytes differ from its hash",
         [&] {
             // A blank after the end leaves the JSON just as readable, so only the comparison of
             // digests can notice it.
             server->setFault(std::string("/") + ag::kFixtureProduct + "/manifests/1.1.0.json", {{"append", " "}});
         },
         "update: the manifest of 1.1.0 is not the one its channel names: ignored"},
        {"a rollback to an older release",
         [&] { ag::publishRelease(product, ag::sampleRelease("0.9.0"), "stable", vorn::test::kTestSeed); },
         "update: up to date (1.0.0, the server's 0.9.0)"},
        {"the same old channel served again",
         [&] { ag::publishRelease(product, ag::sampleRelease("1.0.0"), "stable", vorn::test::kTestSeed); },
         "update: up to date (1.0.0, the server's 1.0.0)"},
        {"a channel of another product",
         [&] {
             ag::Release r = ag::sampleRelease("1.1.0");
             r.product = "SomethingElse";
             ag::publishRelease(product, r, "stable", vorn::test::kTestSeed);
         },
         "update: stable.json is for SomethingElse"},
        {"a manifest path that climbs out",
         [&] {
             // Correctly signed and with a matching digest, so the path check alone stands between
             // this name and a file outside the install.
             publishManifest(R"({"version": "1.1.0", "files": {"../evil": [1, "0123456789abcdef0123456789abcdef"]}})");
         },
         "update: the manifest not read: unsafe path ../evil"},
        {"an absolute manifest path",
         [&] {
             publishManifest(
                 R"({"version": "1.1.0", "files": {"/etc/evil": [1, "0123456789abcdef0123456789abcdef"]}})");
         },
         "update: the manifest not read: unsafe path /etc/evil"},
        {"a manifest of another release", [&] { publishManifest(R"({"version": "1.2.0", "files": {}})"); },
         "update: the manifest is not the channel's release"},
        {"a redirect to plain http off this PC",
         [&] {
             server->setFault(std::string("/") + ag::kFixtureProduct + "/stable.json",
                              {{"redirect", "http://updates.example/stable.json"}});
         },
         "update: no answer from the update server (redirect to http://updates.example/stable.json refused"},
        {"no channel file", [&] { fs::remove(product / "stable.json"); },
         "update: no answer from the update server (HTTP 404)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: earlier cases changed files and faults, so both are put back first,
        // and only then does setUp spoil its one thing.
        vorn::test::writeFixture(dir.path());
        server->clearFaults();
        c.setUp();
        LogCapture log;
        auto u = make();
        u->start();
        waitFor(*u, UpdaterState::Checking);
        EXPECT_EQ(u->state(), UpdaterState::Idle) << log.all();
        EXPECT_TRUE(log.contains(c.line)) << log.all();
        u->stop();
        EXPECT_TRUE(nothingStaged());
    }
}

TEST_F(UpdaterRun, ObjectsThatAreNotTheManifestsFileFailTheDownload) {
    const std::string& exe = content(offered, "TheVornRemastered");
    const std::string objectOfExe = objectPath(exe);
    // A case either serves another object in place of the executable's or, with "object" empty,
    // sets a fault on the genuine one. The replacement of equal size passes any size check and is
    // caught by its digest. The "more" case is 4 bytes too long, and the endless one unpacks to 64
    // << 20 = 67108864 zero bytes from a small object, so unpacking has to stop at the manifest's
    // size.
    struct Case {
        const char* name;
        std::string object; // served in place of the object
        nlohmann::json fault;
        const char* reason;
    } cases[] = {
        {"a file of another release, of the same size",
         ag::xzCompress(std::string(exe.size(), 'o')),
         {},
         "a different file"},
        {"a larger file", ag::xzCompress(exe + "more"), {}, "larger than the manifest says"},
        {"endless data, cut at its size",
         ag::xzCompress(std::string(64 << 20, '\0')),
         {},
         "larger than the manifest says"},
        {"bytes after the end of the stream", {}, {{"append", "tail"}}, "data after the end"},
        {"not an xz stream", {}, {{"body", "plain bytes, no xz at all"}}, "not an xz file (decoder "},
        {"an object cut off", {}, {{"truncate", 100}}, "connection error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::test::writeFixture(dir.path());
        // Objects staged by the case before would count as downloaded, and this case would not
        // start from nothing.
        fs::remove_all(install / ".update");
        server->clearFaults();
        if (!c.object.empty()) {
            std::ofstream(dir / "server/replacement.xz", std::ios::binary) << c.object;
            // The replacement lies outside the product's folder; the fault makes the server answer
            // the object's own address with it.
            server->setFault(objectOfExe, {{"from", "/replacement.xz"}});
        } else {
            server->setFault(objectOfExe, c.fault);
        }
        LogCapture log;
        auto u = make();
        EXPECT_EQ(checkAndDownload(*u), UpdaterState::Failed) << log.all();
        // The reason is logged twice, which fits one retry before giving up. The final "download
        // failed" line does not count here, because other words stand between "update: " and the
        // file's name.
        EXPECT_EQ(log.count(std::string("update: TheVornRemastered: ") + c.reason), 2) << log.all();
        EXPECT_TRUE(log.contains(std::string("update: download failed: TheVornRemastered: ") + c.reason)) << log.all();
        u->stop();
        EXPECT_TRUE(nothingStaged());
        EXPECT_EQ(vorn::test::treeDifference(vorn::test::treeOf(install), before), "");
        // Neither the finished name nor the ".part" may remain, or a later run could take the
        // wrong bytes for a staged file.
        EXPECT_FALSE(pathExists(install / ".update/1.1.0/files/TheVornRemastered"));
        EXPECT_FALSE(pathExists(install / ".update/1.1.0/files/TheVornRemastered.part"));
    }
}

TEST_F(UpdaterRun, ADownloadKeepsThePreviousCopiesOfAnInstallWhoseRollbackIsUnfinished) {
    // The journal and "old" of an install whose rollback did not finish; staged files of another
    // release beside them.
    vorn::test::TempDir scratch;
    fs::create_directories(install / ".update/old/docs");
    std::ofstream(install / ".update/old/docs/readme.txt") << "the only previous copy";
    // Even an empty journal must be enough to keep "old". Clearing out the stale 0.9.9 folder
    // therefore cannot be done by emptying ".update" as a whole.
    std::ofstream(install / ".update/apply.json") << "{}";
    fs::create_directories(install / ".update/0.9.9/files");
    auto u = make();
    ASSERT_EQ(checkAndDownload(*u), UpdaterState::Downloaded);
    EXPECT_EQ(vorn::test::readFile(install / ".update/old/docs/readme.txt"), "the only previous copy");
    EXPECT_FALSE(fs::exists(install / ".update/0.9.9"));
}

TEST_F(UpdaterRun, AReleaseWithNothingChangedWritesOnlyTheLists) {
    // The same files as the install under a higher number: the version alone decides whether a
    // release is offered.
    ag::Release same = ag::sampleRelease("1.0.0");
    same.version = "1.0.1";
    ag::publishRelease(product, same, "stable", vorn::test::kTestSeed);
    auto u = make();
    u->start();
    waitFor(*u, UpdaterState::Checking);
    ASSERT_EQ(u->state(), UpdaterState::Offered);
    EXPECT_EQ(u->status().changedFiles, 0);
    EXPECT_EQ(u->status().bytesToDownload, 0);
    u->chooseDownload();
    waitFor(*u, UpdaterState::Offered);
    waitFor(*u, UpdaterState::Downloading);
    ASSERT_EQ(u->state(), UpdaterState::Downloaded);
    // With 0 bytes to fetch, a plain quotient of done and total would be 0 / 0; the progress must
    // still read as complete.
    EXPECT_FLOAT_EQ(u->progress(), 1.0f);
    UpdateReady ready;
    std::string why;
    ASSERT_TRUE(readReadyFile(vorn::test::readFile(install / ".update/ready.json"), ready, why));
    // The lists are written even so, since they carry the version, which goes from 1.0.0 to 1.0.1.
    EXPECT_EQ(ready.write, (std::vector<std::string>{"installed.json", "installed.txt"}));
}

TEST(UpdaterSetUp, AnUpdaterStaysOffWithoutAServerAnInstallOrASafeAddress) {
    TempDir install;
    install.write("installed.json", R"({"product": "P", "version": "1.0.0", "files": {}})");
    const std::string key(64, 'a');
    // A null "url" leaves the source's address in force; otherwise the switch replaces it. The
    // last two rows start from an acceptable https source, so they show that the replacement is
    // what gets judged: plain http to a private network address is refused, and to the loopback
    // address accepted.
    struct Case {
        UpdateSource source;
        fs::path folder;
        const char* url;
        const char* line;
        bool on;
    } cases[] = {
        {{"", "https://u.example/", {key}}, install.path(), nullptr, "update: off (no update server)", false},
        {{"P", "https://u.example/", {}}, install.path(), nullptr, "update: off (no update server)", false},
        {{"P", "https://u.example/", {key}},
         {},
         nullptr,
         "update: off (not an install: no installed.json beside the executable)",
         false},
        {{"P", "https://u.example/", {key}},
         install / "nowhere",
         nullptr,
         "update: off: installed.json not read (no installed.json)",
         false},
        {{"P", "http://u.example/", {key}},
         install.path(),
         nullptr,
         "update: off: http://u.example/ is neither https nor this PC",
         false},
        {{"P", "https://u.example/", {key}},
         install.path(),
         "http://10.1.2.3:8000",
         "update: off: http://10.1.2.3:8000/ is neither https nor this PC",
         false},
        {{"P", "https://u.example/", {key}},
         install.path(),
         "http://127.0.0.1:8000",
         "update: P 1.0.0 installed in ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Declared before the updater, so the override holds for the updater's whole life.
        SwitchOverride url(Switch::UpdateUrl, c.url);
        LogCapture log;
        Updater u(c.source, c.folder, "stable", "en");
        EXPECT_EQ(u.usable(), c.on);
        EXPECT_TRUE(log.contains(c.line)) << log.all();
        // Called on the refused updaters too, where it must leave the state at Off.
        u.start();
        EXPECT_EQ(u.state() == UpdaterState::Off, !c.on);
        u.stop();
    }
}

TEST(UpdaterSetUp, TheChannelIsStableOrTestAndTheAddressEndsInASlash) {
    TempDir install;
    install.write("installed.json", R"({"product": "P", "version": "1.0.0", "files": {}})");
    // The names are compared with their case, so "Test" is no test channel. An unknown name falls
    // back to "stable" rather than turning the updater off.
    for (auto [given, used] :
         {std::pair{"test", "test"}, {"stable", "stable"}, {"Test", "stable"}, {"beta", "stable"}}) {
        LogCapture log;
        // The address is given without its last slash; if none were added, the product would run
        // into the folder's name as "updatesP/".
        Updater u({"P", "https://u.example/updates", {std::string(64, 'a')}}, install.path(), given, "en");
        EXPECT_TRUE(log.contains(std::string("channel ") + used + " at https://u.example/updates/P/")) << log.all();
    }
}

#if VORN_TEST_HOOKS
TEST(UpdaterSetUp, TheTestKeyIsTrustedOnlyForAPlainServerOnThisPc) {
    TempDir install;
    install.write("installed.json", R"({"product": "P", "version": "1.0.0", "files": {}})");
    // Set for the whole test, so the two halves differ only in the server's address.
    SwitchOverride key(Switch::UpdateTestKey, vorn::test::testPublicKey().c_str());
    {
        SwitchOverride url(Switch::UpdateUrl, "http://127.0.0.1:9");
        LogCapture log;
        Updater u({"P", "https://u.example/", {std::string(64, 'a')}}, install.path(), "stable", "en");
        EXPECT_TRUE(log.contains("update: the tests' key trusted too (a server on this PC)"));
        // One key of the source's own plus the tests' key.
        EXPECT_EQ(trustedKeys({"P", "x", {"k"}}, "http://127.0.0.1:9/").size(), 2u);
    }
    LogCapture log;
    // The address override ended with the block, so the source's https address counts again and
    // the tests' key is left out although its switch is still set.
    Updater u({"P", "https://u.example/", {std::string(64, 'a')}}, install.path(), "stable", "en");
    EXPECT_FALSE(log.contains("trusted too"));
    // The host is still this PC, but over https: the scheme alone is enough to leave only the
    // source's own key.
    EXPECT_EQ(trustedKeys({"P", "x", {"k"}}, "https://127.0.0.1:9/").size(), 1u);
}
#endif

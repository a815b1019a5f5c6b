// The update tests' helper process: one install or one download per run, so that a test can
// end it in the middle (VORN_UPDATE_CUT_AFTER) and look at what it left.
//   update_child apply <install> <public key> <result file> [pid to wait for]
//   update_child download <install> <server> <public key> <certificate> <result file>
//   update_child sleep <seconds>
// The result file receives one JSON object; the exit code is 0 when the run ended by itself.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "update/outcome.h"
#include "update/updater.h"

using namespace vorn;

namespace {

void writeResult(const char* path, const nlohmann::json& j) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump();
}

UpdateSource source(const std::string& server, const std::string& key, const std::string& ca) {
    UpdateSource s;
    s.product = "TheVornRemastered";
    s.baseUrl = server;
    s.keys = {key};
    s.caFile = ca;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(int(std::atof(argv[2]) * 1000)));
        return 0;
    }
    if (mode == "apply" && (argc == 5 || argc == 6)) {
        const unsigned long waitPid = argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 0;
        // The install's own executable is the one whose copies would put the install off (the
        // helper program itself runs many times at once in a parallel test run).
        const std::filesystem::path install = argv[2];
        update::UpdateOutcome o = update::applyReadyUpdate(install, source("https://127.0.0.1/", argv[3], ""), waitPid,
                                                           install / "TheVornRemastered");
        writeResult(argv[4], {{"state", o.state}, {"version", o.version}, {"from", o.from}, {"message", o.message}});
        return 0;
    }
    if (mode == "download" && argc == 7) {
        update::Updater u(source(argv[3], argv[4], argv[5]), argv[2], "stable", "en");
        u.start();
        auto waitWhile = [&](update::UpdaterState s) {
            for (int i = 0; i < 6000 && u.state() == s; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        waitWhile(update::UpdaterState::Checking);
        if (u.state() == update::UpdaterState::Offered) {
            u.chooseDownload();
            waitWhile(update::UpdaterState::Offered);
            waitWhile(update::UpdaterState::Downloading);
        }
        const int state = int(u.state());
        u.stop();
        writeResult(argv[6], {{"state", state}});
        return 0;
    }
    std::fprintf(stderr, "usage: update_child apply|download|sleep ...\n");
    return 2;
}

// assetgen <data-folder> [--no-media]
// Writes data/TheVorn/assets (the classic tree) and data/TheVornRemastered/assets (the
// remaster's tree) under the data folder. Exit code 0 when every file was written.
// assetgen --update-fixture <folder> --key <seed>
// Writes the update server and install-folder fixtures, the channel signed with the Ed25519
// key of that seed (64 hex digits).
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/menu.h"
#include "assetgen/stage_defs.h"
#include "assetgen/update_fixture.h"

namespace vorn::assetgen {

bool writeFile(Output& out, const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), std::streamsize(bytes.size()));
    if (f) f.close();
    if (!f) {
        reportFailure(out, "cannot write " + path.string());
        return false;
    }
    return true;
}

bool writeJson(Output& out, const std::filesystem::path& path, const nlohmann::json& value) {
    return writeFile(out, path, value.dump(2) + "\n");
}

void reportFailure(Output& out, const std::string& what) {
    std::fprintf(stderr, "assetgen: %s\n", what.c_str());
    ++out.failures;
}

} // namespace vorn::assetgen

int main(int argc, char** argv) {
    using namespace vorn::assetgen;
    if (argc >= 2 && std::string(argv[1]) == "--update-fixture") {
        if (argc != 5 || std::string(argv[3]) != "--key") {
            std::fprintf(stderr, "usage: assetgen --update-fixture <folder> --key <seed>\n");
            return 2;
        }
        try {
            writeUpdateFixture(argv[2], argv[4]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "assetgen: %s\n", e.what());
            return 1;
        }
        std::printf("assetgen: update fixture in %s\n", argv[2]);
        return 0;
    }
    Output out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-media") out.media = false;
        else if (out.data.empty() && !a.empty() && a[0] != '-') out.data = a;
        else {
            std::fprintf(stderr, "usage: assetgen <data-folder> [--no-media]\n");
            return 2;
        }
    }
    if (out.data.empty()) {
        std::fprintf(stderr, "usage: assetgen <data-folder> [--no-media]\n");
        return 2;
    }
    out.classic = out.data / "TheVorn" / "assets";
    out.remaster = out.data / "TheVornRemastered" / "assets";

    writeTextures(out);
    writeTextTables(out);
    writeModels(out);
    writeAudio(out);
    writeStageDefinitions(out.classic, out.remaster);
    writeStageSet(out);
    writeTitles(out);
    writeStoryScene(out);
    writeTitleCards(out);
    writeUiPages(out);
    writeVideos(out);
    writeModernEffects(out);
    writeDetailGeometry(out);
    writeMenu(out);
    writeIntro(out);
    writeStoryMap(out);
    writeLightingTracks(out);
    writeStageLooks(out);
    // Further writers, one per group of readers, go here; each takes the two roots.

    if (out.failures) {
        std::fprintf(stderr, "assetgen: %d file(s) not written\n", out.failures);
        return 1;
    }
    std::printf("assetgen: sample assets in %s\n", out.data.string().c_str());
    return 0;
}

// The stage reader and the stage load on hostile copies of the generated first stage and its
// planes overlay: each copy gives a loaded stage or a clean failure (a line that names the
// file), within a few seconds and a bounded allocation.
#include <filesystem>

#include <gtest/gtest.h>

#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_def.h"
#include "stage_fixture.h"
#include "support/mutate.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";

// Stage tests on the generated sample tree (its models, characters and sounds).
class StageFuzz : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        ASSERT_TRUE(sample.init(kData / "TheVorn/assets"));
        sample.overrideRoot = kData / "TheVornRemastered/assets";
        ctx.assets = &sample;
    }
    // Reads the definition from the files and loads the stage from it; false when either
    // failed (with its line).
    bool loadFrom(const fs::path& stageFile, const fs::path& overlay) {
        std::shared_ptr<StageDef> def = loadStageDef("stage1", stageFile, overlay);
        if (!def) return false;
        stage = std::make_unique<Stage>(ctx, "stage1");
        return stage->load(std::move(def), stageFile);
    }
    AssetLocator sample;
};

} // namespace

TEST_F(StageFuzz, HostileStageFilesLoadOrFailCleanly) {
    const fs::path shipped = kData / "TheVorn/assets/gamedata/stages/stage1.json";
    const fs::path overlay = kData / "TheVornRemastered/assets/gamedata/stages/stage1.planes.json";
    const std::string seed = readFile(shipped);
    ASSERT_FALSE(seed.empty()) << shipped;
    {
        LogCapture log;
        ASSERT_TRUE(loadFrom(shipped, overlay)) << "the generated stage itself loads\n" << log.all();
    }
    const fs::path file = assets / "stage1.json";
    QuietConsole quiet;
    fuzzReader("stage", seed, 31, {200, 5, size_t(512) << 20}, [&](const std::string& text) {
        assets.write("stage1.json", text);
        LogCapture log;
        if (loadFrom(file, overlay)) return;
        // A stage that does not load says so, naming the file it read.
        ASSERT_TRUE(log.contains(file.string())) << log.all().substr(0, 2000);
    });
}

TEST_F(StageFuzz, HostilePlanesOverlaysAreMergedOrSkippedCleanly) {
    const fs::path shipped = kData / "TheVorn/assets/gamedata/stages/stage1.json";
    const fs::path overlay = kData / "TheVornRemastered/assets/gamedata/stages/stage1.planes.json";
    const std::string seed = readFile(overlay);
    ASSERT_FALSE(seed.empty()) << overlay;
    const fs::path file = assets / "stage1.planes.json";
    QuietConsole quiet;
    fuzzReader("planes-overlay", seed, 31, {200, 5, size_t(512) << 20}, [&](const std::string& text) {
        assets.write("stage1.planes.json", text);
        // A broken overlay is left out: the stage itself still loads.
        ASSERT_TRUE(loadFrom(shipped, file));
    });
}

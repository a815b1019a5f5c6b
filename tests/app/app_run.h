#pragma once
// Whole runs of GameApp::run on the generated sample data, with test pipelines that draw
// (a clear colour and the 2D list, and loading frames when asked to) and test states that
// record what happens to them. Everything recorded goes into one journal, in order, from
// any thread.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/game/app_config.h"
#include "app/game/game_state.h"
#include "render/overlay_pass.h"
#include "render/world/pipeline.h"
#include "render/world/pose_filter.h"
#include "render/world/title_easing.h"
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vorn::test {

class RunJournal {
public:
    void add(std::string event);
    std::vector<std::string> events() const;
    // Events equal to the text.
    int count(const std::string& event) const;
    // Events that begin with the text.
    int countPrefix(const std::string& prefix) const;
    // The index of the first event equal to the text at or after `from`; -1 when none.
    int find(const std::string& event, int from = 0) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

struct PipelineTraits {
    std::string name;
    bool modern = false;
    bool loadingScreens = false;
    std::array<float, 4> clear{0, 0, 0, 1};
    int prepareSteps = 0; // steps a new stage needs (the world's stageKey changes)
    int stepMs = 0;       // each step's time
};

// Records "make/init/render/release/destroy <name>", "step begin/end", "frame begin/end".
// render also records " mismatch" when the render world's pipeline values are not its own.
class DrawingPipeline : public render::IRenderPipeline {
public:
    DrawingPipeline(PipelineTraits traits, RunJournal& journal);
    ~DrawingPipeline() override;
    bool init() override;
    void render(const render::RenderWorld& world, int width, int height) override;
    const char* name() const override { return traits_.name.c_str(); }
    const render::TitleEasing* easingCurves() const override { return traits_.modern ? &easing_ : nullptr; }
    render::IPoseFilter* poseFilter() const override { return traits_.modern ? &filter_ : nullptr; }
    bool isModern() const override { return traits_.modern; }
    void releaseForSwitch() override;
    bool drawsLoadingScreen() const override { return traits_.loadingScreens; }
    void createLoadingFrames() override;
    bool beginLoadingFrame() override;
    void drawOverlayFrame(const render::RenderWorld& world, int width, int height) override;
    void endLoadingFrame() override;
    bool prepareStage(const render::RenderWorld& world, float& progress) override;

private:
    struct NoFilter : render::IPoseFilter {
        void apply(render::PoseFilterInput&) override {}
    };
    PipelineTraits traits_;
    RunJournal& journal_;
    render::OverlayPass overlay_;
    render::OverlayPass loadingOverlay_; // its vertex array lives on the loading thread's context
    bool loadingProgram_ = false;
    render::StageIdentity stage_;
    int remaining_ = 0;
    render::TitleEasing easing_{0.25f, 0.2f, nullptr, nullptr};
    mutable NoFilter filter_;
};

// What the test states do; shared by every state of a run.
struct StateScript {
    int lobbyFrames = 3; // "lobby" asks for its successor in this update
    std::string lobbyNext = "steady";
    bool lobbyAsksTheFlow = false; // the successor through the context's state table, by name
    int quitAfter = 0; // "steady" and "stage" set quit in this update (0: never)
    std::string stageId = "stage1";
    int loadReports = 8; // "stage" reports its load in this many steps
    int loadStepMs = 40;
    int musicVolume = -1; // "steady" sets the setting when >= 0
    bool replayFrames = false; // "steady" marks its frames as frames of a replay playing back
};

// The configuration of a test run: the generated sample trees, the test pipelines (the
// first of `pipelines` is the fallback), test states by name ("lobby", "steady", "stage",
// "thrower" whose enter throws).
AppConfig testConfig(RunJournal& journal, std::vector<PipelineTraits> pipelines, std::shared_ptr<StateScript> script);

// The sample data written by the build.
std::filesystem::path sampleClassicRoot();
std::filesystem::path sampleRemasterRoot();

// A settings file of a small window without vertical sync, with extra keys merged in.
std::filesystem::path writeSettings(const TempDir& dir, const std::string& pipeline, const std::string& extraJson = "");

// GameApp::run with these arguments (the program's name is added).
int runApp(const AppConfig& config, const std::vector<std::string>& args);

// Each of the texts is found in a later line than the one before; the failure names the
// first text not found in order.
::testing::AssertionResult linesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& texts);

} // namespace vorn::test

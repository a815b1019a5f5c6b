/*
 * Runs the whole game with scripted states and drawing pipelines that write what happens to them
 * into one journal. testConfig registers makers for both; runApp parses the arguments and hands
 * GameApp a factory that looks states up by name in the same config. States put values into the
 * context and the render world, and the pipeline reads them there: the stage's key starts the
 * steps of prepareStage. Begin and end entries bracket slow work, so a test can tell what another
 * thread recorded in between.
 */
#include "app/app_run.h"

#include <GL/glew.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "app/game_app.h"
#include "app/launch_options.h"
#include "render/world/render_world.h"

namespace vorn::test {
namespace fs = std::filesystem;

void RunJournal::add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<std::string> RunJournal::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

int RunJournal::count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e == event;
    return n;
}

int RunJournal::countPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // With position 0, rfind tries a match at the start of the event alone and doesn't search the
    // rest.
    for (const auto& e : events_) n += e.rfind(prefix, 0) == 0;
    return n;
}

int RunJournal::find(const std::string& event, int from) const {
    std::lock_guard lock(mutex_);
    // A negative start counts as 0, and one past the end gives -1; pass the last result plus one
    // to find the next match.
    for (int i = std::max(from, 0); i < int(events_.size()); ++i)
        if (events_[size_t(i)] == event) return i;
    return -1;
}

DrawingPipeline::DrawingPipeline(PipelineTraits traits, RunJournal& journal)
    : traits_(std::move(traits)), journal_(journal) {
    journal_.add("make " + traits_.name);
}

DrawingPipeline::~DrawingPipeline() {
    journal_.add("destroy " + traits_.name);
    logInfo("test: pipeline {} destroyed", traits_.name);
}

bool DrawingPipeline::init() {
    journal_.add("init " + traits_.name);
    return overlay_.init();
}

void DrawingPipeline::render(const render::RenderWorld& world, int width, int height) {
    // Curves and filter are compared by address. Each modern pipeline hands out pointers to its
    // own members, so values left from another modern pipeline show as a mismatch; non-modern ones
    // all give null and can't be told apart here.
    const bool own =
        world.modern == isModern() && world.easingCurves == easingCurves() && world.poseFilter == poseFilter();
    journal_.add("render " + traits_.name + (own ? "" : " mismatch"));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(traits_.clear[0], traits_.clear[1], traits_.clear[2], traits_.clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    overlay_.draw(world, width, height);
}

void DrawingPipeline::releaseForSwitch() { journal_.add("release " + traits_.name); }

void DrawingPipeline::createLoadingFrames() {
    journal_.add("create loading frames");
    // Built once and kept; after a failed build the flag stays false, so the next call tries
    // again.
    if (!loadingProgram_) loadingProgram_ = loadingOverlay_.buildProgram();
}

bool DrawingPipeline::beginLoadingFrame() {
    // OpenGL contexts don't share vertex arrays, even when they share programs, so this one is
    // made on the thread that draws the loading frames and released by endLoadingFrame.
    loadingOverlay_.createVertexArray();
    return loadingProgram_;
}

void DrawingPipeline::drawOverlayFrame(const render::RenderWorld& world, int width, int height) {
    journal_.add("frame begin");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(world.clearColor[0], world.clearColor[1], world.clearColor[2], world.clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    loadingOverlay_.draw(world, width, height);
    journal_.add("frame end");
}

void DrawingPipeline::endLoadingFrame() { loadingOverlay_.releaseVertexArray(); }

bool DrawingPipeline::prepareStage(const render::RenderWorld& world, float& progress) {
    // A changed key restarts the count, even in the middle of a preparation; an empty key needs no
    // steps and is ready at once.
    if (world.stageKey != stage_) {
        stage_ = world.stageKey;
        remaining_ = stage_ ? traits_.prepareSteps : 0;
    }
    if (remaining_ <= 0) {
        progress = 1.0f;
        return true;
    }
    journal_.add("step begin");
    std::this_thread::sleep_for(std::chrono::milliseconds(traits_.stepMs));
    // Some GPU work of its own, as a real preparation has.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    journal_.add("step end");
    --remaining_;
    // With prepareSteps 4 the calls report 0.25, 0.5, 0.75 and 1, the fourth returning true; later
    // calls with the same key return above without a step. The divisor can't be 0, since
    // remaining_ started from it and was above 0.
    progress = 1.0f - float(remaining_) / float(traits_.prepareSteps);
    return remaining_ == 0;
}

namespace {

// One class plays all the named states: the name picks the behaviour, and a name without any just
// records its calls. Updates are counted per object, so a newly made state starts from 0.
class ScriptedState : public GameState {
public:
    ScriptedState(std::string name, RunJournal& journal, std::shared_ptr<StateScript> script)
        : name_(std::move(name)), journal_(journal), script_(std::move(script)) {}
    ~ScriptedState() override {
        journal_.add("destroy " + name_);
        logInfo("test: state {} destroyed", name_);
    }
    const char* name() const override { return name_.c_str(); }

    void enter(GameContext& ctx) override {
        journal_.add("enter " + name_);
        logInfo("test: enter {}", name_);
        // Thrown after the journal entry, so a test can see that enter was reached.
        if (name_ == "thrower") throw std::runtime_error("the state could not begin");
        if (name_ == "stage") load(ctx);
    }
    void exit(GameContext&) override {
        journal_.add("exit " + name_);
        logInfo("test: exit {}", name_);
    }
    void update(GameContext& ctx, float, float) override {
        ++updates_;
        journal_.add("update " + name_);
        // Equality makes the request once per object. The count is raised first, so lobbyFrames 3
        // means the third update and 0 means never.
        if (name_ == "lobby" && updates_ == script_->lobbyFrames) {
            if (script_->lobbyAsksTheFlow) ctx.requestNamed(script_->lobbyNext);
            else ctx.requestState(std::make_unique<ScriptedState>(script_->lobbyNext, journal_, script_));
        }
        if (name_ == "steady" && script_->musicVolume >= 0) ctx.settings->musicVolume = script_->musicVolume;
        if (name_ == "steady" && script_->replayFrames) ctx.replayFrame = true;
        if ((name_ == "steady" || name_ == "stage") && script_->quitAfter > 0 && updates_ == script_->quitAfter)
            ctx.quit = true;
    }
    void render(GameContext& ctx) override {
        journal_.add("draw " + name_);
        // The stage asks the pipeline to prepare it.
        if (name_ == "stage") ctx.world->stageKey = render::StageIdentity(this);
    }

private:
    // A stage load: sounds held, the id set, progress reported in steps up to 0.4.
    void load(GameContext& ctx) {
        ctx.audio->holdNewSounds();
        ctx.stageId = script_->stageId;
        for (int i = 1; i <= script_->loadReports; ++i) {
            journal_.add("load work begin");
            std::this_thread::sleep_for(std::chrono::milliseconds(script_->loadStepMs));
            journal_.add("load work end");
            // With 8 reports the values go 0.05, 0.1 and so on up to 0.4. With 0 reports the loop
            // is skipped, so nothing divides by zero.
            ctx.drawLoadingProgress(0.4f * float(i) / float(script_->loadReports));
        }
    }

    std::string name_;
    RunJournal& journal_;
    std::shared_ptr<StateScript> script_;
    int updates_ = 0;
};

} // namespace

fs::path sampleClassicRoot() { return fs::path(VORN_BINARY_DIR) / "bin" / "data" / "TheVorn" / "assets"; }
fs::path sampleRemasterRoot() { return fs::path(VORN_BINARY_DIR) / "bin" / "data" / "TheVornRemastered" / "assets"; }

AppConfig testConfig(RunJournal& journal, std::vector<PipelineTraits> pipelines, std::shared_ptr<StateScript> script) {
    AppConfig c;
    c.productFolder = "VornTest";
    c.windowTitle = "vorn test";
    c.classicRoot = sampleClassicRoot();
    c.remasterRoot = sampleRemasterRoot();
    c.fontFiles = {sampleRemasterRoot() / "ui" / "fonts" / "panels1.json"};
    for (const auto& p : pipelines)
        c.pipelines.add(p.name, [&journal, p](const Settings&) -> std::unique_ptr<render::IRenderPipeline> {
            // The maker has its own copy of the traits but only a reference to the journal, so the
            // journal must outlive the config and the pipelines made from it.
            return std::make_unique<DrawingPipeline>(p, journal);
        });
    for (const char* name : {"lobby", "steady", "stage", "thrower"})
        c.extraStates.add(name, [&journal, script, name](GameContext&, const std::string&) -> std::unique_ptr<GameState> {
            return std::make_unique<ScriptedState>(name, journal, script);
        });
    return c;
}

fs::path writeSettings(const TempDir& dir, const std::string& pipeline, const std::string& extraJson) {
    nlohmann::json s = {{"windowWidth", 320},
                        {"windowHeight", 240},
                        {"vsync", false},
                        {"renderPipeline", pipeline},
                        {"fullscreen", false}};
    // Merged last, so an extra key replaces the same key above, a nested object as a whole; text
    // that isn't valid JSON throws here.
    if (!extraJson.empty()) s.update(nlohmann::json::parse(extraJson));
    return dir.write("settings.json", s.dump(2));
}

int runApp(const AppConfig& config, const std::vector<std::string>& args) {
    std::vector<const char*> argv{"vorn"};
    for (const auto& a : args) argv.push_back(a.c_str());
    LaunchOptions options = parseCommandLine(int(argv.size()), argv.data());
    StateFactory factory = [&config](GameContext& ctx, const std::string& name) -> std::unique_ptr<GameState> {
        return config.extraStates.make(ctx, name);
    };
    GameApp app;
    return app.run(options, factory, config);
}

::testing::AssertionResult linesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const auto& text : texts) {
        while (at < lines.size() && lines[at].find(text) == std::string::npos) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "not found in order: \"" << text << "\"";
        // Moves past the matched line, so one line can't serve two texts: "a" and "b" fail against
        // the single line "a b".
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace vorn::test

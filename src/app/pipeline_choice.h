#pragma once
// Turning a pipeline name into a working render pipeline: the maker by name, the start-up
// choice with its fallback, the switch to the next pipeline while the game runs, and the
// two callables through which game states reach the current pipeline without holding it.
#include <functional>
#include <memory>
#include <string>

#include "render/world/pipeline.h"

namespace vorn {

struct AppConfig;
struct Settings;

using PipelinePtr = std::unique_ptr<render::IRenderPipeline>;

// Whether the configuration offers an available pipeline of that name (an empty table
// offers "classic").
bool offersPipeline(const AppConfig& config, const std::string& name);

// The configuration's maker of that name when it is available (an empty table knows the
// built-in "classic"), then init; a pipeline whose init fails is dropped with an error line.
PipelinePtr makePipelineByName(const AppConfig& config, const std::string& name, const Settings& settings);

// makePipelineByName, falling back to the first available of the configuration's pipelines
// with a warning; logs the one made. None when even the fallback cannot be made.
PipelinePtr choosePipeline(const AppConfig& config, const std::string& name, const Settings& settings);

// The render world takes what the pipeline hands out: easing curves, pose filter, modern flag.
void takePipelineValues(render::RenderWorld& world, const render::IRenderPipeline* pipeline);

// The run-time switch (F9, VORN_PIPELINE_CYCLE), bound to the run's configuration,
// settings, pipeline holder and render world. stopLoadingScreen stops the loading screen's
// thread, which draws through the pipeline; it may be empty.
class PipelineSwitcher {
public:
    PipelineSwitcher(const AppConfig& config, Settings& settings, PipelinePtr& holder, render::RenderWorld& world,
                     std::function<void()> stopLoadingScreen = {});

    // The name after the settings' "renderPipeline" in the configuration's list (the first
    // one after the last, or when it is not in the list).
    std::string nextName() const;
    // Switches to the next pipeline; the old one stays when the next cannot be made.
    // True when the pipeline changed.
    bool switchToNext();
    // How many switches succeeded.
    int switches() const { return switches_; }

private:
    const AppConfig& config_;
    Settings& settings_;
    PipelinePtr& holder_;
    render::RenderWorld& world_;
    std::function<void()> stopLoadingScreen_;
    int switches_ = 0;
};

// GameContext::applyPipelineSettings: the current pipeline's applySettings, when there is one.
std::function<void()> applyPipelineSettingsCallable(PipelinePtr& holder, Settings& settings);

// GameContext::preloadStep: the current pipeline's preload within the budget; progress 1
// and true when there is no pipeline.
std::function<bool(const render::Preload&, float&)> preloadStepCallable(PipelinePtr& holder, float budgetMs);

// The menu's warm budget in milliseconds: VORN_MENU_WARM_MS, else 1e9 with a "--screenshot"
// file (everything warms at once), else 6.
float menuWarmBudget(bool screenshotNamed);

} // namespace vorn

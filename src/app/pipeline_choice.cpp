/*
 * Makes render pipelines from their configured names and replaces the current one while the game
 * runs. offered gives the order that both the fallback in choosePipeline and the cycling in
 * PipelineSwitcher follow. The current pipeline lives in one shared holder; the switcher and the
 * callables keep a reference to that holder, not to the pipeline, so they still work after a
 * switch.
 */
#include "app/pipeline_choice.h"

#include <algorithm>
#include <cstdlib>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/app_config.h"
#include "platform/paths.h"
#include "render/classic/classic_pipeline.h"

namespace vorn {

namespace {

// The pipelines the configuration offers, in order; an empty table offers the classic one.
std::vector<std::string> offered(const AppConfig& config) {
    if (config.pipelines.empty()) return {"classic"};
    std::vector<std::string> names;
    for (const auto& e : config.pipelines.entries())
        if (e.available) names.push_back(e.name);
    return names;
}

} // namespace

bool offersPipeline(const AppConfig& config, const std::string& name) {
    const std::vector<std::string> names = offered(config);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns null for a name without a maker as well as for a failed init, so a non-null result has
// been initialised.
PipelinePtr makePipelineByName(const AppConfig& config, const std::string& name, const Settings& settings) {
    PipelinePtr p;
    if (config.pipelines.empty()) {
        if (name == "classic") p = render::makeClassicPipeline(settings);
    } else if (const PipelineMaker* make = config.pipelines.maker(name)) {
        p = (*make)(settings);
    }
    if (p && !p->init()) {
        logError("render pipeline '{}' failed to initialise", name);
        p.reset();
    }
    return p;
}

PipelinePtr choosePipeline(const AppConfig& config, const std::string& name, const Settings& settings) {
    PipelinePtr p = makePipelineByName(config, name, settings);
    const std::vector<std::string> names = offered(config);
    // The fallback is skipped when the first name is the one that just failed, as that would only
    // repeat the attempt.
    if (!p && !names.empty() && name != names.front()) {
        logWarn("render pipeline '{}' unavailable, using '{}'", name, names.front());
        p = makePipelineByName(config, names.front(), settings);
    }
    if (p) logInfo("render pipeline: {}", p->name());
    return p;
}

// A null pipeline resets all three values, so the world does not keep those of an earlier one.
void takePipelineValues(render::RenderWorld& world, const render::IRenderPipeline* p) {
    world.easingCurves = p ? p->easingCurves() : nullptr;
    world.poseFilter = p ? p->poseFilter() : nullptr;
    world.modern = p ? p->isModern() : false;
}

PipelineSwitcher::PipelineSwitcher(const AppConfig& config, Settings& settings, PipelinePtr& holder,
                                   render::RenderWorld& world, std::function<void()> stopLoadingScreen)
    : config_(config),
      settings_(settings),
      holder_(holder),
      world_(world),
      stopLoadingScreen_(std::move(stopLoadingScreen)) {}

// With a list of A, B, C, the name after B is C, and after C it is A again.
std::string PipelineSwitcher::nextName() const {
    const std::vector<std::string> list = offered(config_);
    if (list.empty()) return {};
    auto it = std::find(list.begin(), list.end(), settings_.renderPipeline);
    if (it == list.end() || it + 1 == list.end()) return list.front();
    return *(it + 1);
}

bool PipelineSwitcher::switchToNext() {
    if (offered(config_).size() < 2) return false;
    // Comes before anything touches the pipeline, because the loading screen's thread may be
    // drawing through it.
    if (stopLoadingScreen_) stopLoadingScreen_();
    std::string next = nextName();
    if (holder_) holder_->releaseForSwitch();
    // The next pipeline is made and initialised while the old one still exists.
    PipelinePtr made = choosePipeline(config_, next, settings_);
    if (!made) return false;
    holder_ = std::move(made);
    // The name is taken from the pipeline made, not from next, as choosePipeline may have fallen
    // back to the first in the list.
    settings_.renderPipeline = holder_->name();
    // The move into the holder destroyed the old pipeline, and until this call the world still has
    // the values it handed out.
    takePipelineValues(world_, holder_.get());
    ++switches_;
    return true;
}

// Looks into the holder at each call, so holder and settings must outlive the callable.
std::function<void()> applyPipelineSettingsCallable(PipelinePtr& holder, Settings& settings) {
    return [&holder, &settings] {
        if (holder) holder->applySettings(settings);
    };
}

std::function<bool(const render::Preload&, float&)> preloadStepCallable(PipelinePtr& holder, float budgetMs) {
    return [&holder, budgetMs](const render::Preload& request, float& progress) {
        if (!holder) {
            progress = 1.0f;
            return true;
        }
        return holder->preload(request, budgetMs, progress);
    };
}

float menuWarmBudget(bool screenshotNamed) {
    // Text that does not start with a number gives a budget of 0, as strtod returns 0 for it.
    if (const char* v = switches::text(Switch::MenuWarmMs)) return float(std::strtod(v, nullptr));
    return screenshotNamed ? 1e9f : 6.0f;
}

} // namespace vorn

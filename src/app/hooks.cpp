/*
 * Fills the application's hooks with this build's choices: the frame rate row of the graphics
 * menu, the first-run video, upscaler and pipeline settings, and the makers of the two pipelines.
 * The functions keep no state of their own; they read and write the Settings they are handed, so a
 * choice made here lasts only as long as that object or whatever saves it. installPipelineHooks
 * stores callbacks that run later, and the first-run one needs a current GL context by then. The
 * display queries at the end go to the modern pipeline as function pointers.
 */
#include "app/hooks.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "remastered/assets/material_library.h"
#include "remastered/lighting/lighting_editor.h"
#include "remastered/output/video_memory.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/upscale/best_upscaler.h"
#include "render/classic/classic_pipeline.h"
#include "render/world/pipeline.h"

namespace vorn {

void useModernPipeline(Settings& settings) { settings.renderPipeline = "modern"; }

// The list depends on the current cap, so an index is meaningful only while the cap stays the
// same. A cap of 144 gives 0, 120, 90, 60, 144 and index 4; once 60 is applied, 144 is gone from
// the next list.
std::vector<int> frameRateChoices(const Settings& settings) {
    std::vector<int> c{0, 120, 90, 60};
    if (settings.frameRateCap > 0 && std::find(c.begin(), c.end(), settings.frameRateCap) == c.end())
        c.push_back(settings.frameRateCap);
    return c;
}

std::vector<std::string> frameRateLabels(const GameContext& ctx) {
    std::vector<std::string> out;
    for (int c : frameRateChoices(*ctx.settings))
        out.push_back(c <= 0 ? std::string("UNLIMITED") : fmt::format("{} FPS", c));
    return out;
}

int frameRateIndex(const GameContext& ctx) {
    auto c = frameRateChoices(*ctx.settings);
    // A negative cap counts as unlimited. frameRateChoices doesn't append it, so it is raised to 0
    // here to match the first entry.
    int cap = std::max(ctx.settings->frameRateCap, 0);
    auto it = std::find(c.begin(), c.end(), cap);
    return it == c.end() ? 0 : int(it - c.begin());
}

void applyFrameRate(GameContext& ctx, int index) {
    auto c = frameRateChoices(*ctx.settings);
    // An index outside the list leaves the cap as it was. The list is built before the write, so
    // it is the one the index was chosen from.
    if (index >= 0 && index < int(c.size())) ctx.settings->frameRateCap = c[size_t(index)];
}

GraphicsOption frameRateRow() {
    GraphicsOption row;
    row.label = "FRAME RATE";
    row.values = frameRateLabels;
    row.current = frameRateIndex;
    row.apply = applyFrameRate;
    return row;
}

namespace {

// Among the candidates, the width closest to 1920; the taller wins a tie, then the earlier.
const DisplayMode* closestTo1920(const std::vector<const DisplayMode*>& candidates) {
    // The result points into the caller's mode list and stays null when there are no candidates.
    const DisplayMode* best = nullptr;
    for (const DisplayMode* m : candidates) {
        if (!best) {
            best = m;
            continue;
        }
        int d = std::abs(m->width - 1920), bd = std::abs(best->width - 1920);
        if (d < bd || (d == bd && m->height > best->height)) best = m;
    }
    return best;
}

} // namespace

DisplayMode pickFirstRunDisplayMode(const std::vector<DisplayMode>& modes, DisplayMode desktop) {
    if (desktop.width <= 0 || desktop.height <= 0) return {};
    const double aspect = double(desktop.width) / double(desktop.height);
    std::vector<const DisplayMode*> fitting, sameAspect;
    for (const auto& m : modes) {
        // A mode must fit in both directions. Dropping empty sizes here also keeps the division
        // below from meeting a zero height.
        if (m.width <= 0 || m.height <= 0 || m.width > desktop.width || m.height > desktop.height) continue;
        fitting.push_back(&m);
        double a = double(m.width) / double(m.height);
        // The tolerance is relative, 2 percent of the desktop's aspect, so rounded sizes still
        // match. On a 2560x1440 desktop (1.778, give or take 0.036) 1366x768 passes at 1.779 and
        // 1920x1200 fails at 1.6.
        if (std::fabs(a - aspect) <= 0.02 * aspect) sameAspect.push_back(&m);
    }
    const DisplayMode* pick = closestTo1920(sameAspect);
    if (!pick) pick = closestTo1920(fitting);
    // On a 3840x2160 desktop that lists 1920x1080, that mode is picked; on a 1920x1080 desktop the
    // pick is the desktop itself and the answer is 0 x 0.
    if (!pick || *pick == desktop) return {};
    return *pick;
}

void firstRunVideoMode(Settings& settings, const std::vector<DisplayMode>& modes, DisplayMode desktop) {
    settings.frameRateCap = 60;
    DisplayMode m = pickFirstRunDisplayMode(modes, desktop);
    settings.fullscreenWidth = m.width;
    settings.fullscreenHeight = m.height;
    std::string mode = m.width <= 0 ? std::string("the desktop's") : fmt::format("{}x{}", m.width, m.height);
    logInfo("first run: FRAME RATE 60 FPS, VIDEO MODE {} (the desktop {}x{})", mode, desktop.width, desktop.height);
}

// Both bounds belong to the upper level: 4608 is "quality", 4607 and 2560 are "balanced", 2559 is
// "performance". A size of 0 also lands on "performance". The results are string literals, so the
// pointer stays valid.
const char* firstUpscaleLevel(int megabytes) {
    if (megabytes >= 4608) return "quality";
    if (megabytes < 2560) return "performance";
    return "balanced";
}

namespace {

// The "modern" object of the settings' "extra", made when it is missing or no object.
nlohmann::json& modernBlock(Settings& settings) {
    // Works on the settings' own JSON by reference, so writes through the result land in the
    // settings. Other keys survive, unless the value holding them was no object and had to be
    // replaced.
    nlohmann::json& extra = settings.extra.get();
    if (!extra.is_object()) extra = nlohmann::json::object();
    nlohmann::json& modern = extra["modern"];
    if (!modern.is_object()) modern = nlohmann::json::object();
    return modern;
}

std::string sourceText(const remastered::VideoMemory& vram) {
    return vram.source.empty() ? std::string("unknown") : vram.source;
}

} // namespace

// Only the level and the automatic detail flag are stored; the upscaler's key is looked up just
// for the log line.
void firstRunUpscaler(Settings& settings) {
    remastered::VideoMemory vram = remastered::detectVideoMemory();
    const char* level = firstUpscaleLevel(vram.megabytes);
    nlohmann::json& modern = modernBlock(settings);
    modern["upscaleLevel"] = level;
    modern["detailAuto"] = true;
    logInfo("first run: video memory {} MB ({}): UPSCALER {} ({}); GRAPHIC DETAIL from the menu's first frames",
            vram.megabytes, sourceText(vram), level,
            remastered::upscale::upscalerKey(remastered::upscale::bestUpscaler()));
}

void firstRunGpuChoice(Settings& settings, bool classicOffered, std::string_view renderer) {
    if (!classicOffered || !remastered::softwareRasteriser(renderer)) {
        firstRunUpscaler(settings);
        return;
    }
    settings.renderPipeline = "classic";
    remastered::VideoMemory vram = remastered::detectVideoMemory();
    const char* level = firstUpscaleLevel(vram.megabytes);
    modernBlock(settings)["upscaleLevel"] = level;
    logInfo("first run: the classic pipeline, since {} draws on the CPU (a modern frame costs about a hundred "
            "times a classic one there; F9 or \"--pipeline modern\" switch to it); video memory {} MB ({}): the modern "
            "pipeline's UPSCALER {}",
            renderer, vram.megabytes, sourceText(vram), level);
}

namespace {
// The refresh rate of the display that shows the current GL window; 0 when it cannot be told.
int currentRefreshRate() {
    // The window is looked up afresh on each call, so the answer follows it to another display.
    // SDL needs the GL context to be current on the calling thread for this.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// The display that holds the window of the current GL context, as SDL sees it.
remastered::WindowDisplay currentWindowDisplay() {
    remastered::WindowDisplay d;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return d;
    d.index = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds{};
    SDL_DisplayMode mode{};
    if (d.index < 0 || SDL_GetDisplayBounds(d.index, &bounds) != 0) return d;
    // Set once the bounds are known. A failed refresh rate query further down leaves the display
    // found, with the default rate.
    d.found = true;
    // SDL may return null here, which must not be assigned to a string.
    if (const char* name = SDL_GetDisplayName(d.index)) d.name = name;
    d.x = bounds.x;
    d.y = bounds.y;
    d.width = bounds.w;
    d.height = bounds.h;
    if (SDL_GetCurrentDisplayMode(d.index, &mode) == 0) d.refresh = mode.refresh_rate;
    SDL_GetWindowPosition(window, &d.windowX, &d.windowY);
    SDL_GetWindowSize(window, &d.windowWidth, &d.windowHeight);
    return d;
}
} // namespace

std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const std::filesystem::path& remasterRoot,
                                                            const Settings& settings) {
    return remastered::makeModernPipeline(settings, remasterRoot, &currentRefreshRate, &currentWindowDisplay);
}

void installPipelineHooks(AppConfig& config, bool classicAllowed) {
    std::filesystem::path remaster = config.remasterRoot;
    config.pipelines.add("modern",
                         [remaster](const Settings& settings) { return makeModernPipeline(remaster, settings); });
    config.pipelines.add(
        "classic", [](const Settings& settings) { return render::makeClassicPipeline(settings); }, classicAllowed);
    config.firstRunGpu = [classicAllowed](Settings& settings) {
        // Read when the hook runs, not when it is installed. glGetString gives null without a
        // usable context, and a string_view can't be built from null, hence the fallback below.
        const GLubyte* renderer = glGetString(GL_RENDERER);
        firstRunGpuChoice(settings, classicAllowed, renderer ? reinterpret_cast<const char*>(renderer) : "");
    };
}

std::unique_ptr<GameState> makeLightingEditorState(const std::filesystem::path& remasterRoot, GameContext& ctx,
                                                   const std::string& stage) {
    return remastered::LightingEditorState::create(ctx, stage, remasterRoot);
}

} // namespace vorn

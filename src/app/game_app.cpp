#include "app/game_app.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/frame_clock.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/bindings.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "app/game/game_state.h"
#include "app/loading_screen.h"
#include "app/main_loop.h"
#include "app/moves_pages.h"
#include "app/pipeline_choice.h"
#include "app/screenshot.h"
#include "app/start_rules.h"
#include "app/start_states.h"
#include "app/video_capture.h"
#include "frontend/user_bindings.h"
#include "gl/loader.h"
#include "gl/texture_cache.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "render/bitmap_font.h"
#include "render/localization.h"
#include "render/render_world.h"
#include "scene/model.h"
#include "update/relaunch.h"
#include "update/stats_sender.h"
#include "update/updater.h"

namespace vorn {
namespace {

bool isSet(const char* name) { return platform::env(name) != nullptr; }

// The loader's own OpenGL context, deleted once the loader has stopped.
struct OwnedGlContext {
    SDL_GLContext context = nullptr;
    OwnedGlContext() = default;
    OwnedGlContext(const OwnedGlContext&) = delete;
    OwnedGlContext& operator=(const OwnedGlContext&) = delete;
    ~OwnedGlContext() {
        if (context) SDL_GL_DeleteContext(context);
    }
};

// The models read ahead are dropped between the loader and the loader's context: they hold
// buffers made on that context.
struct ModelsAhead {
    ModelsAhead() = default;
    ModelsAhead(const ModelsAhead&) = delete;
    ModelsAhead& operator=(const ModelsAhead&) = delete;
    ~ModelsAhead() { scene::Model::clearAhead(); }
};

std::unique_ptr<gl::Loader> startLoader(Window& window, OwnedGlContext& own) {
    own.context = createSharedContext(window);
    if (!own.context)
        logWarn("loader: no GL context of its own ({}): the main thread makes its textures", SDL_GetError());
    const int workers = gl::Loader::workerCountFor(unsigned(platform::hardwareThreads()));
    SDL_Window* w = window.sdlWindow;
    SDL_GLContext c = own.context;
    auto loader = std::make_unique<gl::Loader>([w, c] { return c && SDL_GL_MakeCurrent(w, c) == 0; },
                                               [w] { SDL_GL_MakeCurrent(w, nullptr); }, workers);
    logInfo("loader: {} workers{}", workers, own.context ? " and a GL context of its own" : "");
    return loader;
}

// "{w}x{h}" of display 0's desktop mode, empty when SDL cannot tell.
std::string desktopText() {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return fmt::format("{}x{}", m.w, m.h);
}

// The first preferred locale as "language-country" (or the language alone).
std::string preferredLocale() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    std::string out;
    if (locales && locales[0].language) {
        out = locales[0].language;
        if (locales[0].country) out += std::string("-") + locales[0].country;
    }
    SDL_free(locales);
    return out;
}

nlohmann::json statsStartFields(const Settings& settings, const Window& window) {
    const GLubyte* r = glGetString(GL_RENDERER);
    std::string gpu = r ? reinterpret_cast<const char*>(r) : "";
    gpu = gpu.substr(0, gpu.find('/'));
    nlohmann::json fields = {
        {"gpu", gpu},
        {"ramGB", (platform::systemMemoryMB() + 512) / 1024},
        {"cores", platform::hardwareThreads()},
        {"pipeline", settings.renderPipeline},
        {"fullscreen", settings.fullscreen},
        {"mode", fmt::format("{}x{}", window.drawableWidth, window.drawableHeight)},
        {"vsync", settings.vsync},
        {"fpsCap", settings.frameRateCap},
        {"language", settings.language},
    };
    const nlohmann::json& extra = settings.extra.get();
    if (extra.is_object() && extra.contains("modern") && extra["modern"].is_object()) {
        const nlohmann::json& modern = extra["modern"];
        if (modern.contains("upscaleLevel") && modern["upscaleLevel"].is_string())
            fields["upscale"] = modern["upscaleLevel"];
        if (modern.contains("detail") && modern["detail"].is_string()) fields["detail"] = modern["detail"];
    }
    return fields;
}

// The sender keeps the player's identifier; a new one goes into the file at once, with
// none of the run's other changes (those reach it at shutdown).
void keepStatsId(Settings& settings, const std::string& id, bool loaded, const std::filesystem::path& path) {
    if (id == settings.statsId) return;
    settings.statsId = id;
    if (!loaded) return;
    Settings onDisk = defaultSettings();
    if (!loadSettings(onDisk, path)) return;
    onDisk.statsId = id;
    saveSettings(onDisk, path);
}

} // namespace

int GameApp::run(const LaunchOptions& options, const StateFactory& factory, const AppConfig& config) {
    // The services below are destroyed in the reverse order of their declaration.
    Settings settings = defaultSettings();
    if (config.adjustDefaults) config.adjustDefaults(settings);
    const std::filesystem::path settingsFile =
        !options.settings.empty() ? options.settings : settingsPath(config.productFolder);
    for (const auto& font : config.fontFiles)
        if (!loadFontMetrics(font)) logWarn("font: {} not read: those letters stay monospaced", font.string());

    const bool loaded = loadSettings(settings, settingsFile);
    bool firstRun = false;
    if (!loaded) {
        logInfo("settings: defaults ({} not found)", settingsFile.string());
        firstRun = options.settings.empty() || isSet("VORN_FIRST_RUN");
    }

    Window window;
    if (firstRun && config.firstRunDisplay) {
        logInfo("settings: the first run");
        if (initVideo()) config.firstRunDisplay(settings, window.displayModes(), window.desktopSize());
    }

    RunOverrides overrides;
    overrides.savedPipeline = settings.renderPipeline;
    if (!options.pipeline.empty()) {
        overrides.pipelineGiven = true;
        settings.renderPipeline = options.pipeline;
    }
    const bool namedSettings = !options.settings.empty();
    if (config.fullscreenFirst && !namedSettings && !settings.videoModeSaved) settings.fullscreen = true;
    if (config.widescreenOnly && !namedSettings) settings.widescreen = true;
    if (config.fixedPicture) {
        settings.brightness = 0.0f;
        settings.contrast = 1.0f;
    }
    overrides.savedFullscreen = settings.fullscreen;
    overrides.forcedWindowed = heldInWindow(options, config);
    overrides.fullscreenGiven = options.fullscreen;
    if (overrides.forcedWindowed) {
        settings.fullscreen = false;
        if (!options.windowed) logInfo("window: {} runs in a window (AppConfig::windowedStates)", options.state);
    } else if (options.fullscreen) {
        settings.fullscreen = true;
    }

    AssetLocator assets;
    if (!assets.init(!options.assets.empty() ? options.assets : config.classicRoot)) return 1;
    if (!config.remasterRoot.empty()) {
        if (isSet("VORN_NO_HERO_OVERLAY"))
            logInfo("assets: overlay {} off (VORN_NO_HERO_OVERLAY)", config.remasterRoot.string());
        else assets.overrideRoot = config.remasterRoot;
    }
    const bool classicOffered = config.pipelines.empty() || std::find(config.pipelines.begin(), config.pipelines.end(),
                                                                      "classic") != config.pipelines.end();
    assets.wantOriginals = classicOffered;
    if (!assets.overrideRoot.empty() && !classicOffered)
        logInfo("assets: no classic pipeline - the 2001 originals not loaded");

    if (!createWindow(window, windowOptionsFrom(settings, config.windowTitle, !options.screenshotFile.empty())))
        return 1;

    OwnedGlContext loaderContext;
    ModelsAhead modelsAhead;
    std::unique_ptr<gl::Loader> loader;
    if (!isSet("VORN_LOADER_OFF")) loader = startLoader(window, loaderContext);

    if (firstRun && config.firstRunGpu) config.firstRunGpu(settings);
    PipelinePtr pipeline = choosePipeline(config, settings.renderPipeline, settings);
    if (!pipeline) return 1;
    settings.renderPipeline = pipeline->name();
    overrides.startPipeline = settings.renderPipeline;

    Audio audio;
    audio.start();
    audio.setMusicLevel(settings.musicVolume);

    Input input;
    if (!loadBindings(input, assets.gamedataPath("input_default.json"))) logWarn("input: no default bindings");

    Localization localization;
    localization.load(assets.root / "lang", settings.language);

    gl::TextureCache textures(assets);
    FrameClock clock;

    render::RenderWorld world;
    takePipelineValues(world, pipeline.get());

    GameContext ctx;
    ctx.window = &window;
    ctx.assets = &assets;
    ctx.audio = &audio;
    ctx.input = &input;
    ctx.textures = &textures;
    ctx.settings = &settings;
    ctx.localization = &localization;
    ctx.clock = &clock;
    ctx.world = &world;
    ctx.settingsPath = settingsFile;
    installStateMakers(ctx);
    loadUserBindings(ctx);

    LoadingScreen loadingScreen(window, [](const std::string& path) { writeScreenshot(path); });
    BitmapFont font;
    LoadingProgress loadingProgress(pipeline, textures, font, loadingScreen, ctx, world, settings, localization);
    ctx.drawLoadingProgress = [&loadingProgress](float progress) { loadingProgress(progress); };

    ctx.corpsesStay = config.corpsesStay;
    ctx.corpseShade = config.corpseShade;
    ctx.optionRows = config.optionRows.empty() ? nullptr : &config.optionRows;
    ctx.detailRow = config.detailRow.label.empty() || !config.detailRow.values ? nullptr : &config.detailRow;
    ctx.monitorModes = config.monitorModes;
    ctx.widescreenOnly = config.widescreenOnly;
    ctx.fixedPicture = config.fixedPicture;
    ctx.gateDoorTravel = config.gateDoorTravel;
    ctx.menuPanels = config.menuPanels;
    ctx.maxPlayers = std::clamp(config.maxPlayers, 1, 4);
    ctx.edition = config.edition;
    ctx.credits = config.credits;
    ctx.introTextures = config.introTextures;
    ctx.titlePicture = config.titlePicture;

    // Stopped and deleted at shutdown, or when the start state cannot be made.
    std::unique_ptr<update::Updater> updater;
    std::unique_ptr<update::StatsSender> stats;
    auto stopServices = [&] {
        ctx.stats = nullptr;
        if (stats) stats->shutdown();
        stats.reset();
        ctx.updater = nullptr;
        if (updater) updater->stop();
        updater.reset();
    };

    updater = update::makeUpdater(config.update, update::updateInstallDir(), settings.updateChannel, settings.language);
    if (updater) {
        updater->setStartOutcome(options.updateOutcome);
        if (updater->usable()) {
            ctx.updater = updater.get();
            if (settings.checkUpdates) updater->start();
            else logInfo("update: the checks are off (CHECK FOR UPDATES)");
        }
    }

    const std::string statsVersion =
        updater && !updater->installedVersion().empty() ? updater->installedVersion() : std::string("dev");
    stats = update::makeStatsSender(config.stats, !update::updateInstallDir().empty(), settingsFile.parent_path(),
                                    config.productFolder, statsVersion, settings.statsId, settings.sendStats);
    if (stats) {
        ctx.stats = stats.get();
        keepStatsId(settings, stats->clientId(), loaded, settingsFile);
        stats->setScreenAndLanguage(desktopText(), preferredLocale());
        stats->start(statsStartFields(settings, window));
    }

    if (std::string line = demoEditionLine(ctx.edition, ctx.maxPlayers); !line.empty()) logInfo("{}", line);

    ctx.applyPipelineSettings = applyPipelineSettingsCallable(pipeline, settings);
    const float warmBudget = menuWarmBudget(!options.screenshotFile.empty());
    ctx.preloadStep = preloadStepCallable(pipeline, warmBudget);
    ctx.warmAtOnce = warmBudget >= 1e8f;

    ctx.gameplay =
        gameplayInEffect(config.gameplay, isSet("VORN_NO_GAMEPLAY_CHANGES"), platform::env("VORN_GAMEPLAY_OFF"));
    if (std::string changes = gameplayChangesText(ctx.gameplay); !changes.empty())
        logInfo("gameplay changes:{}", changes);

    const std::string startName = options.state.empty() ? std::string("intro") : options.state;
    std::unique_ptr<GameState> state = factory(ctx, startName);
    if (!state) {
        logError("unknown start state '{}'", startName);
        stopServices();
        return 1;
    }
    state->enter(ctx);

    MovesPages movesPages;
    std::unique_ptr<VideoCapture> capture;
    MainLoop loop(LoopServices{options, config, ctx, window, input, audio, settings, assets, localization, pipeline,
                               world, clock, loadingScreen, movesPages, font, state, capture});
    loop.run();

    if (std::string summary = loop.summaryLine(); !summary.empty()) logInfo("{}", summary);
    if (capture) {
        capture->finish();
        capture.reset();
    }
    loadingScreen.stop();
    state->exit(ctx);
    if (stats) stats->quit();
    putBackOverrides(settings, overrides);
    saveSettings(settings, settingsFile);
    audio.shutdown();
    restart = ctx.restart;
    stopServices();
    // Then everything made above goes, in reverse order: the moves pages, the state, the
    // loading screen, the context, the render world, the texture cache, the language table,
    // the input, the audio, the pipeline, the loader, the models read ahead, the loader's
    // context, the asset locator, the window and the settings.
    return 0;
}

} // namespace vorn

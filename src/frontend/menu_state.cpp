// The menu's life: enter and exit, the frame's update in its fixed order with the page
// dispatch, the warming that gets its assets ready one step a frame, the graphics start and
// the frame's drawing.
#include "frontend/menu_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "frontend/heroes.h"
#include "frontend/menu_text.h"
#include "frontend/music.h"
#include "frontend/stage_backdrop.h"
#include "frontend/user_bindings.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/effects/gfx_track.h"
#include "render/localization.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

constexpr float kPi = 3.14159265358979f;
// The cone at which the light comes to rest, 10 degrees in radians. drawLightBeam measures the
// beam's growth against it, so a change here also shifts the beam.
constexpr float kRestCone = 0.17453294f;
// The eye and target in the menu's own space. cameraLift_ raises the eye by up to 1, and update
// and render must add it in the same way, or the backdrop is updated for a different view than it
// is drawn with.
const Vec3 kMenuEye{0, 1.5f, -4.5f};
const Vec3 kMenuTarget{0, 1.15f, 0};

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The menu's settings limits hold once per run: raised values stay until the next start.
bool g_settingsClamped = false;

} // namespace

// Advances the light by a number of ticks: two colour pulses, a small sway, and the approach of
// intensity and cone to their targets.
void MenuLight::step(float ticks) {
    // A pulse travels between 0.5 and 1, and the sign of its rate is its direction. Pinning the
    // value to the limit before turning round keeps a long frame from leaving it outside the
    // range. A rate of 0 holds the pulse still.
    auto pulse = [ticks](float& value, float& rate) {
        if (rate > 0 && value <= 1) {
            value += rate * ticks;
            if (value >= 1) {
                value = 1;
                rate = -rate;
            }
        } else if (rate < 0 && value > 0.5f) {
            value += rate * ticks;
            if (value <= 0.5f) {
                value = 0.5f;
                rate = -rate;
            }
        }
    };
    pulse(pulseA, rateA);
    pulse(pulseB, rateB);
    sway += 0.012f * ticks * swayDirection;
    if (sway >= 0.007f || sway <= -0.007f) {
        // Without the clamp, a long frame could carry the sway so far out that the next short step
        // would still be outside and would turn it round again. From 0 upward with one tick a
        // step, it reads 0.007, -0.005, -0.007, 0.005, 0.007.
        sway = std::clamp(sway, -0.007f, 0.007f);
        swayDirection = -swayDirection;
    }
    // Moves towards the goal by at most the given amount and stops on it, so it does not overshoot
    // in either direction.
    auto towards = [](float value, float goal, float most) {
        return value < goal ? std::min(goal, value + most) : std::max(goal, value - most);
    };
    // The sway is added to the target and not to the value, so the light goes on drifting slightly
    // after it has arrived.
    intensity = towards(intensity, intensityTarget + sway, 0.01f * ticks);
    cone = towards(cone, coneTarget + sway, 0.01f * ticks);
}

MenuState::MenuState(bool graphicsStart) : graphicsStart_(graphicsStart ? 1 : 0) {}

MenuState::~MenuState() = default;

// Takes over the link, which may be null. The font flag is cleared first so that it is true only
// when there is both a link and a texture cache to take the letters from.
void MenuState::useUpdateLink(GameContext& ctx, std::unique_ptr<UpdateLink> link) {
    updates_ = std::move(link);
    hasUpdateFont_ = false;
    if (!updates_ || !ctx.textures) return;
    updateFont_.init(ctx.textures->get("text1.tga"), kInfoLetters, 0.85f, 0.85f, 0, 0, 14, 17, 128, 128);
    hasUpdateFont_ = true;
}

// Brings the menu to its starting state. The order matters: pictures and fonts first, then the
// resets, then the scene and the skin lists, and last the staging and the warming, which use them.
void MenuState::enter(GameContext& ctx) {
    loadUserBindings(ctx);
    if (!g_settingsClamped && ctx.settings) {
        g_settingsClamped = true;
        ctx.settings->difficulty = std::min(ctx.settings->difficulty, 2);
        ctx.settings->lives = std::min(ctx.settings->lives, 4);
        ctx.settings->credits = std::min(ctx.settings->credits, 3);
    }
    if (ctx.textures) {
        omisc_ = ctx.textures->get("omisc.tga");
        menuUi_ = ctx.textures->get("menu_ui.png");
        title_ = ctx.build().titlePicture.empty() ? nullptr : ctx.textures->get(ctx.build().titlePicture);
    }
    const float scales[4] = {1, 1.5f, 1.8f, 0.7f};
    // Four sizes of one letter picture, picked by index elsewhere: the selection page writes its
    // labels with fonts_[3], the smallest, and its heading with fonts_[1].
    for (size_t i = 0; i < 4; ++i) fonts_[i].init(omisc_, kMenuLetters, scales[i], scales[i], 1, 1, 19, 16, 256, 256);
    if (ctx.updater) useUpdateLink(ctx, linkToUpdater(*ctx.updater));
    resetForEnter(ctx);
    loadHeroTraits(ctx);
    if (ctx.audio && ctx.assets) {
        confirmSound_ = ctx.audio->loadSound(ctx.assets->soundPath("hosel1.wav"));
        moveSound_ = ctx.audio->loadSound(ctx.assets->soundPath("hosel2.wav"));
    }
    setupScene(ctx);
    if (gaugeLook_) loadGauge(ctx);
    // The skin lists must be filled before warming starts, since askAheadHero and loadFigures go
    // through their names. Each player begins with the picture named after the hero.
    for (size_t h = 0; h < 4; ++h) {
        const std::string name = heroTable()[h].name;
        if (ctx.assets) pictures_[h].load(*ctx.assets, name);
        else pictures_[h].reset(name);
        for (size_t p = 0; p < 4; ++p) skinNames_[p][h] = name + ".bmp";
    }
    // The pipeline draws from the world's preload only what this menu has warmed for it.
    if (ctx.world) ctx.world->preload = {};
    // The lists are emptied before the figures they point into are released, and before
    // setupSelectionStaging adds the backdrop's entries.
    preload_ = {};
    warmStep_ = 0;
    warmFrames_ = 0;
    loadedFigures_.clear();
    setupSelectionStaging(ctx);
    // The gauge's parts join the same list, so they are warmed together with the figures and the
    // backdrop.
    if (gauge_) {
        for (const auto& m : gauge_->materials)
            if (m) preload_.materials.push_back(*m);
        for (const auto& mesh : gauge_->meshes)
            for (const scene::GpuMesh& part : mesh.parts) preload_.meshes.push_back(&part);
    }
    warmingOn_ = true;
    warmProgress_ = 0;
    warmLongest_ = 0;
    warmStart_ = std::chrono::steady_clock::now();
    if (ctx.textures) panels_ = ctx.textures->get("panels1.tga");
    digits_.init(panels_, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-", 1, 1, 1, 25, 8, 12, 256, 256);
    page_ = PageTitle;
    heldAtTitle_ = 1;
    // What was held when the menu began (the intro's skip key, a pad button) acts only once let go.
    keys_ = MenuKeys{};
    keys_.holdAll();
    // A graphics start leaves music that is already playing alone, so it does not begin again from
    // the top.
    if (!(graphicsStart_ && ctx.audio && ctx.audio->musicPlaying())) switchMusic(ctx, "Redorarava.mp3", true);
    if (ctx.world) ctx.world->ambient = {0, 0, 0};
    sequences_.reset();
    // A normal start loads the script that update reads from. A graphics start walks through the
    // pages at once with a fixed list of actions.
    if (!graphicsStart_) script_.load();
    else runGraphicsStart(ctx, {"any", "down", "down", "enter", "down", "enter", "down"});
}

// Puts the page state, light, fades and choices back to their first values, so that a second visit
// to the menu does not inherit anything from these. It loads nothing itself.
void MenuState::resetForEnter(GameContext& ctx) {
    updateChoice_ = 0;
    updateFade_ = 0;
    time_ = 0;
    row_ = 0;
    shownPage_ = PageTitle;
    light_ = MenuLight{};
    light_.setTargets(1, kRestCone);
    cameraLift_ = 0;
    titleBlink_ = 0;
    playerBlink_ = {0, 0.475f, 0.95f, 1.425f};
    players_ = 0;
    heroChosen_ = {};
    dim_ = 1;
    gaugeLook_ = ctx.build().menuPanels;
    // The per-player arrays have four entries, so the build's player count is held between 1 and
    // 4.
    playerLimit_ = std::clamp(ctx.build().maxPlayers, 1, 4);
    markFade_ = 0;
    demoTextFade_ = 0;
}

// Each hero gets built-in traits, and a file may replace some or all of them. A file with only
// "power": 5 for the first hero gives 5, 3, 3, because each absent key falls back to the value
// already there.
void MenuState::loadHeroTraits(GameContext& ctx) {
    static const HeroTraits defaults[4] = {
        {"MAX", 2, 3, 3}, {"ALFRED", 4, 1, 3}, {"BRUCE", 3, 3, 2}, {"LISA", 1, 4, 3}};
    for (size_t h = 0; h < 4; ++h) {
        traits_[h] = defaults[h];
        if (!ctx.assets) continue;
        const auto path =
            ctx.assets->gamedataPath(fmt::format("raw/characters/{}.raw.json", heroTable()[h].displayName));
        nlohmann::json doc;
        std::string error;
        if (!readJsonFile(path, doc, error)) {
            // A broken traits file keeps the built-in traits.
            if (error != "cannot open") logWarn("menu: {}: {}", path.string(), error);
            continue;
        }
        try {
            const auto t = doc.find("traits");
            if (t == doc.end() || !t->is_object()) continue;
            // The fields are read into a copy, which is stored only when all have been read. If
            // "speed" holds a word, value throws, and a "power" read just before it is dropped as
            // well.
            HeroTraits read = traits_[h];
            read.name = t->value("name", read.name);
            read.power = t->value("power", read.power);
            read.speed = t->value("speed", read.speed);
            read.technique = t->value("technique", read.technique);
            traits_[h] = read;
        } catch (const std::exception&) {
            // A broken traits file keeps the built-in traits.
        }
    }
}

// Releases what the menu holds. The world's preload and the menu's own list go before
// loadedFigures_, because they hold addresses of mesh parts inside those figures.
void MenuState::exit(GameContext& ctx) {
    if (ctx.audio) ctx.audio->stopMusic();
    dropFigures();
    if (ctx.world) ctx.world->preload = {};
    preload_ = {};
    loadedFigures_.clear();
    backdrop_.reset();
    paletteCache_.clear();
}

void MenuState::saveSettings(GameContext& ctx) {
    // The vorn:: prefix is needed: without it the name would find this member function and not the
    // free function that writes the file.
    if (ctx.settings && !vorn::saveSettings(*ctx.settings, ctx.settingsPath))
        logWarn("menu: cannot write {}", ctx.settingsPath.string());
    // The settings are applied even when writing them failed, so the player sees the change for
    // this run.
    if (ctx.applyPipelineSettings) ctx.applyPipelineSettings();
}

void MenuState::stepAnimation(float ticks) {
    animator_.step(ticks);
    knobs_.step(ticks);
}

// Runs the moves to their end, at most 5000 ticks; a page transition ends with them.
void MenuState::settleAnimation() {
    // The limit keeps an animation that does not come to rest from hanging the program, as no
    // frame is drawn during this loop.
    for (int i = 0; i < 5000 && (animator_.busy() || transition_); ++i) {
        stepAnimation(1);
        if (!animator_.busy()) transition_ = false;
    }
}

// Plays a list of menu actions within a single call, as if a player had pressed them, with each
// page's moves run to their end in between. The menu then opens directly on the page they lead to.
void MenuState::runGraphicsStart(GameContext& ctx, const std::vector<std::string>& actions) {
    scriptRunning_ = true;
    for (const std::string& action : actions) {
        // A page is handled only after the earlier moves have ended, as in update, where a page
        // gets no keys while something is moving.
        settleAnimation();
        // Keys start empty for each action, so that one press does not act again on the next page.
        keys_ = MenuKeys{};
        if (action == "any") heldAtTitle_ = 0;
        FrontendScript::apply(keys_, action);
        handlePage(ctx, 0);
        stepAnimation(1);
    }
    settleAnimation();
    // The light and the texts jump to their final state. Otherwise the page would open with the
    // light still travelling and the texts fading in.
    light_.intensity = light_.intensityTarget;
    light_.cone = light_.coneTarget;
    transition_ = false;
    textFade_ = 1;
    keys_ = MenuKeys{};
    scriptRunning_ = false;
}

// Pages get keys only when no transition or move is running and the warming is over. A graphics
// start does not wait for the warming.
bool MenuState::acceptsInput() const { return !transition_ && !animator_.busy() && !(warmingOn_ && !graphicsStart_); }

bool MenuState::updatePromptUp() const { return updates_ && promptWanted(updates_->view()); }

// Runs one frame: movement first, then warming and backdrop, then input and the page, and last the
// fades. The page can start a transition, so what is shown and how it fades is worked out after it
// has run.
void MenuState::update(GameContext& ctx, float dt, float ticks) {
    stepAnimation(ticks);
    const bool lifted = page_ == PageHeroSelection || page_ == PageSelectionDone;
    // The full lift takes 50 ticks each way. Leaving the selection lowers the camera from wherever
    // it stands, so turning back halfway gives no jump.
    cameraLift_ = std::clamp(cameraLift_ + (lifted ? 0.02f : -0.02f) * ticks, 0.0f, 1.0f);
    light_.step(ticks);
    if (warmingOn_) warm(ctx);
    if (backdrop_) {
        // Uses the same lifted eye as render, carried into the stage, so the backdrop is updated
        // for the view in which it will be drawn.
        backdrop_->setCamera(transformPoint(staging_, {kMenuEye.x, kMenuEye.y + cameraLift_, kMenuEye.z}),
                             transformPoint(staging_, kMenuTarget));
        backdrop_->update(dt);
    }

    if (!acceptsInput() || !ctx.input) {
        // When the page is not run, its call to animateFigures is missed too, so it is made here.
        // The figures thus move while the doors open and while they close on the way back.
        if (page_ == PageHeroSelection || (page_ == PagePlayers && figuresLeaving_)) animateFigures(dt);
    } else {
        // True once for each page that begins to take input, which is when its name is logged and
        // its picture is requested.
        if (page_ != settledPage_) {
            settledPage_ = page_;
            logDebug("menu: page {} takes input", page_);
            shotPage_ = page_;
        }
        readMenuKeys(keys_, *ctx.input, page_ != PageHeroSelection);
        // The script advances only in frames that accept input, so its actions wait for
        // transitions and warming by themselves.
        const std::string action = script_.next();
        const bool inputStep = action.rfind("key:", 0) == 0 || action.rfind("pad:", 0) == 0 ||
                               action.rfind("raw:", 0) == 0 || action.rfind("hat:", 0) == 0;
        if (inputStep) {
            // Actions with a device prefix go in through the input device. The keys of this frame
            // have already been read into keys_, so they do not change it now; the other actions
            // are written into keys_ directly.
            ctx.input->runScriptedInput(action);
        } else if (!action.empty()) {
            if (action == "any") heldAtTitle_ = 0;
            FrontendScript::apply(keys_, action);
        }
        if (!scriptRunning_ && ctx.audio) {
            auto play = [&](SoundId s) {
                if (s >= 0) ctx.audio->playSound(s, 0, 0, 0, false);
            };
            for (size_t p = 0; p < 4; ++p) {
                if (keys_.rightPressed[p] || keys_.leftPressed[p]) play(moveSound_);
                if (keys_.upPressed[p] || keys_.downPressed[p]) play(moveSound_);
            }
            // Going back on the main page makes no sound unless it came from the escape key.
            if (keys_.confirm || (keys_.back && (page_ != PageMain || keys_.escape))) play(confirmSound_);
        }
        // The update prompt takes the main page's place while it is up, so a key that answers it
        // does not also move the menu behind it.
        if (page_ == PageMain && updatePromptUp()) updatePrompt(ctx);
        else handlePage(ctx, dt);
    }

    if (transition_ || animator_.busy()) {
        textMode_ = 3;
        // During a move the page being left keeps its texts, which fade out, and the new page's
        // texts follow when the move is over.
        shownPage_ = transition_ && animator_.busy() ? previousPage_ : page_;
        // The flag is cleared after it has been used above, so the frame in which the move ends
        // still counts as part of it and input starts with the next one.
        if (transition_ && !animator_.busy()) transition_ = false;
    } else {
        textMode_ = 0;
        shownPage_ = page_;
    }

    titleBlink_ += dt;
    // The second half runs at double speed: the blink spends about 0.5 seconds below the mark and
    // 0.25 above it.
    if (titleBlink_ >= 0.5f) titleBlink_ += dt;
    if (titleBlink_ > 1) titleBlink_ = 0;
    for (int p = 0; p < players_ && p < 4; ++p) {
        playerBlink_[size_t(p)] += dt;
        if (playerBlink_[size_t(p)] >= 0.5f) playerBlink_[size_t(p)] = 0;
    }
    // Texts vanish within 5 ticks of a move's start and need 10 to come back.
    textFade_ = animator_.busy() ? std::max(0.0f, textFade_ - 0.2f * ticks) : std::min(1.0f, textFade_ + 0.1f * ticks);
    // A review picture of each page that takes input (VORN_SHOTS), once its texts show in
    // full; a page left before that has none.
    if (shotPage_ >= 0 && shotPage_ != page_) shotPage_ = -1;
    if (shotPage_ >= 0 && textFade_ >= 1) {
        screenshotPath(ctx, fmt::format("menu_page{:02d}", shotPage_));
        shotPage_ = -1;
    }
    updateGauges(ctx, dt);
    updateDemoMarks(ctx, dt);
    const bool promptShows = page_ == PageMain && updatePromptUp() && !transition_ && !animator_.busy();
    // The prompt fades in over a quarter of a second but disappears at once, so that it does not
    // hang over a page that has moved on.
    updateFade_ = promptShows ? std::min(1.0f, updateFade_ + 4 * dt) : 0.0f;
    time_ += dt;
    if (gaugeLook_) {
        // The range test relies on the order of the page constants: everything from
        // PageGameOptions to PageGraphicsValues counts as an option page, so a page inserted
        // between them is dimmed too.
        const bool optionPage = page_ == PageControlsList || (page_ >= PageGameOptions && page_ <= PageGraphicsValues);
        const float goal = optionPage || updateFade_ > 0 ? 0.3f : 1.0f;
        // The light goes from 1 down to 0.3 in about 24 ticks, and stops on its goal without
        // overshooting.
        const float most = 0.03f * ticks;
        dim_ = dim_ < goal ? std::min(goal, dim_ + most) : std::max(goal, dim_ - most);
    }
}

// Runs the page that page_ names. A page may change page_ while it runs; the new one gets its turn
// in the next call.
void MenuState::handlePage(GameContext& ctx, float dt) {
    switch (page_) {
    case PageTitle: titlePage(ctx); break;
    case PageMain: mainPage(ctx); break;
    case PageGameType: gameTypePage(ctx); break;
    case PagePlayers: playersPage(ctx); break;
    case PageStart: startPage(ctx); break;
    case PageNetwork: networkPage(ctx); break;
    case PageHeroSelection: heroSelectionPage(ctx, dt); break;
    case PageOptions: optionsPage(ctx); break;
    case PageGameOptions: gameOptionsPage(ctx); break;
    case PageVideoOptions: videoOptionsPage(ctx); break;
    case PageMusicVolume: musicVolumePage(ctx); break;
    case PageVideoMode: videoModePage(ctx); break;
    case PageGraphicsValues: graphicsOptionsPage(ctx); break;
    case PageControlsPlayer: controlsPlayerPage(ctx); break;
    case PageControlsList: controlsListPage(ctx); break;
    case PageKeyCapture: keyCapturePage(ctx); break;
    // No keys are read here, so the choice is final. The figures play on until the pause is over.
    case PageSelectionDone:
        time_ += dt;
        if (time_ > 1.5f) page_ = PageStart;
        animateFigures(dt);
        break;
    default: break;
    }
}

// Asks for a hero's model and pictures without waiting and returns true when nothing is
// outstanding. Callers repeat the call until it does. An unknown hero or absent assets count as
// ready, as otherwise warm would wait for something that cannot come.
bool MenuState::askAheadHero(GameContext& ctx, int hero) {
    if (!ctx.assets || !ctx.textures || hero < 0 || hero >= kHeroCount) return true;
    const HeroRow& h = heroTable()[size_t(hero)];
    bool ready = true;
    const auto model = ctx.assets->modelPath("characters", std::string(h.name) + ".skn");
    // With the error code, exists reports a failure as false and does not throw.
    std::error_code ec;
    // A hero without its model has no figure to stand on the selection page.
    if (std::filesystem::exists(model, ec)) ready = scene::Model::prefetch(model, *ctx.textures);
    // The loop does not stop at the first picture that is not ready, so all of them are requested
    // in the same round.
    for (const std::string& skin : pictures_[size_t(hero)].names())
        if (!ctx.textures->askAhead(skin)) ready = false;
    return ready;
}

// Does at most one step of the warming per frame so that the menu keeps drawing. Step 0 only sets
// the progress, steps 1 to 4 load one hero each, and after that preloadStep is called until it
// reports that it is done.
void MenuState::warm(GameContext& ctx) {
    const auto began = std::chrono::steady_clock::now();
    const int step = warmStep_;
    ++warmFrames_;
    if (warmStep_ == 0) {
        warmProgress_ = 0.02f;
        warmStep_ = 1;
    } else if (warmStep_ <= 4) {
        const int hero = warmStep_ - 1;
        // While the first hero is awaited, the others are requested too, so their files can load
        // in the meantime.
        if (warmStep_ == 1)
            for (int h = 0; h < kHeroCount; ++h) askAheadHero(ctx, h);
        // Until the hero's files are ready the step does not advance, and the frame ends without
        // loading anything. warmAtOnce skips the wait.
        if (askAheadHero(ctx, hero) || ctx.warmAtOnce) {
            loadFigures(ctx, hero);
            askAheadHero(ctx, hero);
            // The heroes fill the first quarter of the progress: 0.0775 after the first and 0.25
            // after the fourth, where the range of the last stage begins.
            warmProgress_ = float(warmStep_) * 0.0575f + 0.02f;
            warmLongest_ = std::max(warmLongest_, msSince(began));
            ++warmStep_;
        }
    } else {
        float progress = 1;
        // Without a preload function there is nothing to wait for, and the warming ends in this
        // frame.
        const bool done = ctx.preloadStep ? ctx.preloadStep(preload_, progress) : true;
        warmLongest_ = std::max(warmLongest_, msSince(began));
        warmProgress_ = std::clamp(progress, 0.0f, 1.0f) * 0.75f + 0.25f;
        if (done) {
            // Warm now: the pipeline that draws the backdrop, the figures and the gauge finds
            // them in the world.
            if (ctx.world) {
                // The list moves to the world while the figures stay in loadedFigures_, because
                // the list still points into their meshes.
                ctx.world->preload = std::move(preload_);
                preload_ = {};
            }
            // From here on acceptsInput no longer holds the pages back.
            warmingOn_ = false;
            logInfo("menu: ready {:.0f} ms after it began, {} frames, the longest warming {:.0f} ms (its heroes{} made "
                    "ready behind it)",
                    msSince(warmStart_), warmFrames_, warmLongest_, backdrop_ ? " and its stage backdrop" : "");
        }
    }
    logDebug("menu: warming step {} took {:.0f} ms", step, msSince(began));
}

// Draws in a fixed order: the backdrop in the stage's space, then the menu's light, scene and
// figures in their own space, then the move of those into the stage, and last the flat texts and
// the beam.
void MenuState::render(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    const Vec3 eye{kMenuEye.x, kMenuEye.y + cameraLift_, kMenuEye.z};
    bool backdropDrawn = false;
    if (backdrop_ && !titleShot_) {
        backdrop_->setCamera(transformPoint(staging_, eye), transformPoint(staging_, kMenuTarget));
        backdrop_->draw(world);
        // The world gets a pointer to the menu's own set, so hidden_ must not change between here
        // and the drawing of the frame.
        world.hiddenNames = hidden_.empty() ? nullptr : &hidden_;
        backdropDrawn = true;
    }
    // What the menu draws from here on stands in the selection's space.
    const size_t firstInstance = world.instances.size();
    const size_t firstLight = world.lights.size();
    world.camera.view = lookAt(eye, kMenuTarget, {0, 1, 0});
    float ratio = 0.75f;
    // The ratio is height to width, 0.75 for a 4:3 picture. The lower bound of 1 avoids a division
    // by zero when the window has no drawable size.
    if (ctx.settings && ctx.settings->widescreen && ctx.window)
        ratio = float(std::max(1, ctx.window->drawableHeight)) / float(std::max(1, ctx.window->drawableWidth));
    world.camera.projection = perspective(0.785375f, ratio, 1.5f, 140);
    world.camera.eye = eye;
    world.menuWorld = true;
    // Without a backdrop the menu sets its own black background and no fog. With one, these belong
    // to the stage and are left as they are.
    if (!backdropDrawn) {
        world.clearColor = {0, 0, 0, 1};
        world.ambient = {0, 0, 0};
        world.fogEnabled = false;
    }
    drawMenuLight(ctx, backdropDrawn);
    drawScene(ctx, world, backdropDrawn);
    // A title picture needs only the scene on a plain colour, so it ends before the figures, texts
    // and beam.
    if (titleShot_) {
        world.clearColor = {titleShotColour_[0], titleShotColour_[1], titleShotColour_[2], 1};
        return;
    }
    submitFigures(ctx, world);
    // This must follow the last object in the menu's space and come before the texts, whose
    // coordinates are pixels and need no move.
    if (backdropDrawn) placeSelectionInStage(world, firstInstance, firstLight, eye, kMenuTarget);
    drawPageTexts(ctx);
    drawLightBeam(ctx, backdropDrawn);
}

// Adds the menu's single spot light, given in the menu's own space. With a backdrop,
// placeSelectionInStage moves it later, so it has to be pushed after firstLight was taken.
void MenuState::drawMenuLight(GameContext& ctx, bool backdropDrawn) {
    render::RenderWorld& world = *ctx.world;
    render::SceneLight l;
    l.type = render::LightType::Spot;
    const float e = dim_ * (backdropDrawn ? spotLevel_ : 1.0f);
    const float i = light_.intensity;
    // The pulses act on red and green and leave blue steady, so the light shifts towards blue as
    // they fall and is white when both stand at 1.
    l.diffuse = {i * light_.pulseA * e, i * light_.pulseB * e, i * e, 1};
    l.specular = {0.4f, 0.4f, 0.4f, 1};
    l.ambient = {0, 0, 0, 0};
    l.position = {2, 3, -10};
    l.direction = normalize(Vec3{-2, -2, 8.5f});
    // The largest range whose square still fits in a float, so the light is in effect not cut off
    // by distance.
    l.range = std::sqrt(std::numeric_limits<float>::max());
    l.falloff = 1;
    l.attenuation0 = 1;
    l.attenuation1 = l.attenuation2 = 0;
    l.theta = light_.cone / 1.5f;
    l.phi = light_.cone;
    l.enabled = true;
    l.shadowRequest = backdropDrawn || !figures_.empty();
    world.lights.push_back(l);
}

// Goes by shownPage_ and not page_, so that during a move the texts of the page being left can
// fade out.
void MenuState::drawPageTexts(GameContext& ctx) {
    switch (shownPage_) {
    case PageTitle: titlePageText(ctx); break;
    case PageHeroSelection:
    case PageSelectionDone: drawSelectionTexts(ctx); break;
    case PageStart:
        drawCentredText(ctx, 1, ctx.localization ? ctx.localization->text("menu.loading") : "menu.loading", 0, 30, -5,
                        0xFFFF0000u);
        break;
    case PageControlsList: drawControlsTexts(ctx); break;
    case PageGameOptions: drawGameOptionsTexts(ctx); break;
    // The list of controls stays visible behind the request for a key.
    case PageKeyCapture:
        drawControlsTexts(ctx);
        drawCentredText(ctx, 0, ctx.localization ? ctx.localization->text("menu.press_a_key") : "menu.press_a_key", 0,
                        423, 0, 0xFFFF0000u);
        break;
    case PageVideoOptions:
    case PageVideoMode:
    case PageGraphicsValues: drawVideoOptionsTexts(ctx); break;
    case PageMusicVolume: drawMusicTexts(ctx); break;
    case PageNetwork: drawNetworkTexts(ctx); break;
    default: break;
    }
    drawDemoText(ctx);
    drawUpdateTexts(ctx);
}

// Draws the beam as a flat quad that widens with the light's cone. At rest f is 0 and the quad
// spans x 316 to 643 and y 0 to 312; at twice the cone f is 1 and it spans x 316 to 743 and y -50
// to 362. It is added to the picture, so dimming its colour weakens the beam.
void MenuState::drawLightBeam(GameContext& ctx, bool backdropDrawn) {
    const float e = dim_ * (backdropDrawn ? beamLevel_ : 1.0f);
    const float f = light_.cone / kRestCone - 1;
    const uint32_t colour = packColour(e * light_.pulseA, e * light_.pulseB, e, 1);
    ctx.world->quads.push_back(makeQuad(omisc_, 316, -50 * f, 643 + 100 * f, 312 + 50 * f, 0, 0.35546875f, 0.3125f,
                                        0.65625f, colour, gl::BlendMode::Add));
}

} // namespace vorn::frontend

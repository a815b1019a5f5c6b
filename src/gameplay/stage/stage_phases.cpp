/*
 * Drives a stage through its phases: each update runs the one step that belongs to stage.phase,
 * and that step may change the phase or end the stage with a result. Start leads to Game, and Game
 * and the exit menu lead to each other. The end, game over and exit menu steps can set
 * stage.ended. load has to come first, since the steps compare their timers with the settings it
 * reads.
 */
#include "gameplay/stage/stage_phases.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_debug.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"

namespace vorn::gameplay {

namespace {

int musicVolumeOf(const GameContext& ctx) { return ctx.settings ? ctx.settings->musicVolume : 10; }

// The shared empty Input lets callers hold a reference even when the context has no input.
const Input& inputOf(const GameContext& ctx) {
    static const Input none;
    return ctx.input ? *ctx.input : none;
}

} // namespace

PhaseSettings readPhaseSettings(const StageDef& def) {
    PhaseSettings s;
    // The struct's own value is passed in as the fallback for each timing.
    s.startStage = stageSetting(def, "timing.startStage", s.startStage);
    s.endStage = stageSetting(def, "timing.endStage", s.endStage);
    s.gameOver = stageSetting(def, "timing.gameOver", s.gameOver);
    s.endStatus = jsonStringOr(*def.json, "endStatus", "next");
    // Only the exact text "chapterEnd" ends the chapter; with any other status endStep answers
    // NextStage.
    s.chapterEnd = s.endStatus == "chapterEnd";
    s.startPhaseEnemies = jsonFlag(*def.json, "startPhaseEnemies", false);
    return s;
}

ExitMenuSwitch readExitMenuSwitch(const char* text) {
    ExitMenuSwitch s;
    if (!text) return s;
    // Set as soon as there is a text, even if no number can be read from it. "5,2" gives open 5
    // and close 2; "5" leaves close at its default.
    s.set = true;
    std::sscanf(text, "%f,%f", &s.open, &s.close);
    return s;
}

void StagePhases::load(const StageDef& def) {
    settings = readPhaseSettings(def);
    exitMenuSwitch = readExitMenuSwitch(switches::text(Switch::ExitMenu));
}

void StagePhases::update(Stage& stage) {
    // The phase is read once per call, so a change made inside a step brings in the new phase's
    // step at the next update.
    switch (stage.phase) {
    case StagePhase::Start: startStep(stage); break;
    case StagePhase::Game: gameStep(stage); break;
    case StagePhase::End: endStep(stage); break;
    case StagePhase::GameOver: gameOverStep(stage); break;
    case StagePhase::ExitMenu: exitMenuStep(stage); break;
    }
}

void StagePhases::beginGameOver(Stage& stage) {
    stage.phase = StagePhase::GameOver;
    // gameOverStep counts both up from zero, so they are cleared before its first run.
    gameOverRamp = 0;
    gameOverTime = 0;
    stage.title.loadGameOverModel(stage);
    logInfo("stage {}: GAME OVER t={:.1f}", stage.id(), stage.world.time);
    stage.debugEvent(stage.world, "GAME OVER");
}

void StagePhases::draw(Stage& stage, render::RenderWorld& out) const {
    if (stage.phase == StagePhase::End) stage.drawEndFade(out, endTimer / settings.endStage);
}

void StagePhases::startStep(Stage& stage) {
    const StageWorld& world = stage.world;
    if (!stage.players.continueState.showing) stage.updateCheckpoint();
    stage.effects.updateRain(world.step, stage.camera.eye);
    stage.updateSmokeTracks();
    if (settings.startPhaseEnemies) stage.advanceMeshLoops();
    if (stage.script) stage.script->update(stage, world.step, stage.phase);
    // Counts 25 per unit of world time: a startStage of 50 is passed after just over 2 units.
    startTimer += world.step * 25;
    if (startTimer > settings.startStage) {
        // The script above still saw Start in this update; the actors, hints and spawns below
        // already run with the phase at Game.
        stage.phase = StagePhase::Game;
        logInfo("stage {}: start -> game", stage.id());
    }
    stage.updateActors(true);
    stage.updatePlayerIndication();
    stage.hints.fightOn = stage.fightOn();
    stage.hints.update(world.step);
    stage.spawnWaiting();
}

void StagePhases::gameStep(Stage& stage) {
    const StageWorld& world = stage.world;
    const StageCamera& camera = stage.camera;
    stage.tick(false);
    // The switch opens the menu once per run when it gives both times.
    const ExitMenuSwitch& sw = exitMenuSwitch;
    DebugRunState& run = debugRunState();
    bool debugOpen = false;
    // A negative close time asks for the menu on every game step, so a closed menu comes back at
    // the next one. With both times given, the flag in the run state limits it to one opening.
    if (sw.set && sw.close < 0) {
        debugOpen = true;
    } else if (sw.close >= 0 && sw.open >= 0 && !run.exitMenuOpened && world.time >= sw.open) {
        run.exitMenuOpened = true;
        exitMenuDebugTime = 0;
        debugOpen = true;
    }
    if (sw.close >= 0 || switches::set(Switch::CamLog)) {
        if (cameraLogTimer >= 0) {
            cameraLogTimer += world.step;
            if (cameraLogTimer > 1) {
                // Taking off 1 spaces the log lines about one unit of world time apart: 1.02
                // becomes 0.021. A negative timer keeps the log silent until exitMenuStep sets it
                // to 0.
                cameraLogTimer = cameraLogTimer > 8 ? -1 : cameraLogTimer - 1 + 0.001f;
                const Vec3 hero = world.heroes.empty() ? Vec3{} : world.heroes.front()->position;
                logInfo(
                    "debug: camera ({:.2f},{:.2f},{:.2f}) target ({:.2f},{:.2f},{:.2f}) hero ({:.2f},{:.2f}) stop {}",
                    camera.eye.x, camera.eye.y, camera.eye.z, camera.target.x, camera.target.y, camera.target.z, hero.x,
                    hero.z, camera.hold ? 1 : 0);
            }
        }
    }
    // If the tick has moved the stage to another phase, opening the menu would overwrite that
    // phase.
    if (stage.phase != StagePhase::Game) return;
    // A replay being played back ignores the pause press, but the debug switch still opens the
    // menu.
    const bool playback = stage.replay && stage.replay->playingBack;
    if (debugOpen || (stage.pausePressed() && !stage.players.pausePressHeld && !playback)) {
        stage.phase = StagePhase::ExitMenu;
        resetExitMenu(stage.players.exitMenu);
        if (debugOpen && sw.close >= 0) logInfo("debug: exit menu opened t={:.1f}", world.time);
        else logInfo("stage {}: exit menu t={:.1f}", stage.id(), world.time);
        stage.debugEvent(stage.world, "exit menu");
    }
}

void StagePhases::endStep(Stage& stage) {
    stage.tick(true);
    // While the continue state shows, endTimer stands still, and the fade and the music with it.
    if (stage.players.continueState.showing || stage.ended) return;
    GameContext& ctx = stage.context();
    const float endStage = settings.endStage;
    const int volume = musicVolumeOf(ctx);
    // At volume 10 this falls from 0 through -1250 at half time towards -2500; at volume 5 it
    // starts at -1250. Volume 0 skips the fade.
    if (volume != 0 && ctx.audio) ctx.audio->setMusicVolume((1 - endTimer / endStage) * float(volume) * 250 - 2500);
    endTimer += stage.world.step * 30;
    if (endTimer <= endStage) return;
    stage.result = settings.chapterEnd ? StageResult::ChapterEnd : StageResult::NextStage;
    stage.ended = true;
    // The track name is handed on only to a next stage; a chapter end clears it.
    ctx.carriedMusic = stage.result == StageResult::ChapterEnd ? std::string() : stage.sounds.musicTrack;
    stage.players.writeBack(stage);
    // The fade has turned the music down, so the level from the settings is set again once the
    // stage is over.
    if (ctx.audio) ctx.audio->setMusicLevel(volume);
    logInfo("stage {}: finished ({})", stage.id(), settings.endStatus);
}

void StagePhases::gameOverStep(Stage& stage) {
    const GameContext& ctx = stage.context();
    const float step = stage.world.step;
    const float ceiling = settings.gameOver;
    // The cap makes the ramp land exactly on the ceiling, which the autoplay test below waits for:
    // with a ceiling of 60, 59.8 + 0.4 gives 60.
    if (ceiling > gameOverRamp) gameOverRamp = std::min(ceiling, gameOverRamp + step * 25);
    gameOverTime += step;
    const Input& input = inputOf(ctx);
    // Pause leaves at once. Any other key counts only with the continue prompt on and after 3.6
    // units of time.
    if (input.pausePressed() || (ctx.gameplay.continuePrompt && gameOverTime >= 3.6f && input.anyKeyPressed()) ||
        (stage.autoplay && gameOverRamp >= ceiling)) {
        stage.result = StageResult::Menu;
        stage.ended = true;
    }
}

// Does not tick the stage, so the game stands still behind the menu until a choice is made.
void StagePhases::exitMenuStep(Stage& stage) {
    const StageWorld& world = stage.world;
    ExitMenuChoice choice = exitMenuInput(stage.players.exitMenu, stage.world, inputOf(stage.context()));
    // The switch closes the menu by itself once per run.
    DebugRunState& run = debugRunState();
    if (exitMenuSwitch.close >= 0 && !run.exitMenuClosed) {
        // Counts a fixed sixtieth per call instead of the world's step, so a close time of 2 takes
        // about 120 updates.
        exitMenuDebugTime += 0.016666668f;
        if (exitMenuDebugTime > exitMenuSwitch.close) {
            run.exitMenuClosed = true;
            cameraLogTimer = 0;
            logInfo("debug: exit menu: continue to play");
            // Replaces whatever the player chose in this same step.
            choice = ExitMenuChoice::Continue;
        }
    }
    if (choice == ExitMenuChoice::Continue) {
        stage.phase = StagePhase::Game;
        cameraLogTimer = 0;
        logInfo("stage {}: exit menu closed, the game goes on t={:.1f}", stage.id(), world.time);
    } else if (choice == ExitMenuChoice::Options) {
        stage.result = StageResult::Menu;
        stage.ended = true;
    } else if (choice == ExitMenuChoice::Quit) {
        stage.result = StageResult::Credits;
        stage.ended = true;
    }
}

void Stage::drawEndFade(render::RenderWorld& out, float t) {
    // endStep lets the timer run past its limit before the stage ends. Unclamped, 1.02 would give
    // 260, which the shift cuts to an alpha of 4, and the black quad would turn almost clear.
    t = std::clamp(t, 0.0f, 1.0f);
    const gl::Texture* white = ctx_.textures ? ctx_.textures->white() : nullptr;
    Quad2D& q = out.quads.emplace_back(
        makeQuad(white, -1000, -1000, 1640, 1480, 0, 0, 1, 1, uint32_t(t * 255.0f) << 24, gl::BlendMode::Alpha));
    q.kind = QuadKind::EndFade;
}

} // namespace vorn::gameplay

/*
 * Advances the stage by one step: update sets the step's clock and then runs the method of the
 * current phase, which is start, game, end, game over or exit menu, numbered 0 to 4. A phase
 * changes by assigning to phase, and the new one first runs at the next step. The end, game over
 * and exit menu phases can close the stage by setting result and ended. The world's hero and enemy
 * lists hold plain pointers to fighters owned elsewhere in the stage, so keepCorpses removes done
 * fighters from both together and hands some bodies to updateFades.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

namespace {

// VORN_EXITMENU "open,close", both -1 when missing. The game phase and the exit menu each
// keep a copy, read once.
struct ExitMenuSwitch {
    // True as soon as the variable exists, even if no number could be read from it.
    bool set = false;
    float open = -1;
    float close = -1;
};

ExitMenuSwitch readExitMenuSwitch() {
    ExitMenuSwitch s;
    const char* text = std::getenv("VORN_EXITMENU");
    if (!text) return s;
    s.set = true;
    std::sscanf(text, "%f,%f", &s.open, &s.close);
    return s;
}

ExitMenuSwitch& gamePhaseExitMenu() {
    static ExitMenuSwitch s = readExitMenuSwitch();
    return s;
}

ExitMenuSwitch& exitPhaseExitMenu() {
    static ExitMenuSwitch s = readExitMenuSwitch();
    return s;
}

bool cameraLogOn() {
    static const bool on = std::getenv("VORN_CAMLOG") != nullptr;
    return on;
}

bool traceOn() {
    static const bool on = std::getenv("VORN_TRACE") != nullptr;
    return on;
}

int musicVolumeOf(const GameContext& ctx) { return ctx.settings ? ctx.settings->musicVolume : 10; }

// Callers can ask for buttons without a null test; with no device they get an untouched Input.
const Input& inputOf(const GameContext& ctx) {
    static const Input none;
    return ctx.input ? *ctx.input : none;
}

} // namespace

void Stage::update(float dt, float) {
    // A negative delay means no freeze. A positive one counts down in unscaled time and then stays
    // at exactly 0, where every later update returns before the step counter or the clock moves.
    if (world.freezeDelay >= 0) {
        if (world.freezeDelay == 0) return;
        world.freezeDelay -= dt;
        if (world.freezeDelay <= 0) {
            world.freezeDelay = 0;
            logInfo("debug: simulation frozen");
            return;
        }
    }
    ++stepCounter;
    world.step = dt * world.speedFactor;
    // An overlong step is replaced, not capped: at normal speed a dt of 0.5 moves the simulation
    // by 0.01. world.time still gains the full dt, and it ignores speedFactor as well.
    if (world.step > 0.4f) world.step = 0.01f;
    world.time += dt;
    // A step of 0.0125 gives 1, the unit for amounts stated per tick.
    world.tickRatio = world.step / 0.0125f;

    if (sceneryOnly) {
        updateRain();
        updateSmokeTracks();
        updateParticles();
        advanceMeshLoops();
        if (script) script->update(*this, world.step, phase);
        updateMeshAnims();
        return;
    }
    viewProjection();

    bool replayStep = false;
    // The exit menu is not part of a replay, so its steps are neither fed nor checked.
    if (replay && phase != 4) {
        if (replay->over) return;
        const bool pause = ctx_.input && ctx_.input->pausePressed();
        if (!replay->feedStep(world, pause, replayInput, replayPause)) return;
        // In playback all four players read the replay's input in place of their own.
        if (replay->playingBack)
            for (int i = 0; i < 4; ++i) world.playerInput[i] = &replayInput[i];
        // Remembered before the phase runs, because the phase may turn to 4 in this step, which
        // must still be checked afterwards.
        replayStep = true;
    }

    switch (phase) {
    case 0: startPhaseStep(); break;
    case 1: gamePhaseStep(); break;
    case 2: endPhaseStep(); break;
    case 3: gameOverPhaseStep(); break;
    case 4: exitMenuPhaseStep(); break;
    default: break;
    }
    if (replayStep) replay->checkStep(world);
}

// The timer gains 25 a second, so the default of 160 lasts 6.4 seconds. The step that passes the
// limit still finishes as a start step, with the fighters in their start update.
void Stage::startPhaseStep() {
    const float startStage = stageSetting(*definition, "timing.startStage", 160);
    if (!continueState.showing) updateCheckpoint();
    updateRain();
    updateSmokeTracks();
    if (startPhaseEnemies) advanceMeshLoops();
    if (script) script->update(*this, world.step, phase);
    startTimer += world.step * 25;
    if (startTimer > startStage) {
        phase = 1;
        logInfo("stage {}: start -> game", id_);
    }
    updateActors(true);
    updatePlayerIndication();
    spawnWaiting();
}

void Stage::gamePhaseStep() {
    tick(false);
    ExitMenuSwitch& sw = gamePhaseExitMenu();
    bool debugOpen = false;
    // With no closing time the menu opens at every game step, and an opening time given alone is
    // ignored. With "5,2" it opens once world.time reaches 5 and closes after about 2 seconds.
    if (sw.set && sw.close < 0) {
        debugOpen = true;
    } else if (sw.close >= 0 && sw.open >= 0 && world.time >= sw.open) {
        // Clearing open makes the timed opening happen once. Only this copy changes; close stays
        // set here and keeps the camera log enabled.
        sw.open = -1;
        exitMenuDebugTime = 0;
        debugOpen = true;
    }
    // A negative timer keeps the log quiet, and leaving the exit menu sets it to 0, which starts
    // it. After each line the overshoot is carried on: 1.01 becomes 0.011.
    if (sw.close >= 0 || cameraLogOn()) {
        if (cameraLogTimer >= 0) {
            cameraLogTimer += world.step;
            if (cameraLogTimer > 1) {
                cameraLogTimer = cameraLogTimer > 8 ? -1 : cameraLogTimer - 1 + 0.001f;
                const Vec3 hero = world.heroes.empty() ? Vec3{} : world.heroes.front()->position;
                logInfo(
                    "debug: camera ({:.2f},{:.2f},{:.2f}) target ({:.2f},{:.2f},{:.2f}) hero ({:.2f},{:.2f}) stop {}",
                    camera.eye.x, camera.eye.y, camera.eye.z, camera.target.x, camera.target.y, camera.target.z, hero.x,
                    hero.z, camera.hold ? 1 : 0);
            }
        }
    }
    // tick may have ended the game phase; opening the menu now would overwrite the new phase.
    if (phase != 1) return;
    const bool playback = replay && replay->playingBack;
    if (debugOpen || (pausePressed() && !pausePressHeld && !playback)) {
        phase = 4;
        resetExitMenu(exitMenu);
        if (debugOpen && sw.close >= 0) logInfo("debug: exit menu opened t={:.1f}", world.time);
        else logInfo("stage {}: exit menu t={:.1f}", id_, world.time);
    }
}

void Stage::endPhaseStep() {
    tick(true);
    // The end waits while the continue screen shows, and once ended the results are not handed
    // over again.
    if (continueState.showing || ended) return;
    const float endStage = stageSetting(*definition, "timing.endStage", 90);
    const int volume = musicVolumeOf(ctx_);
    // At volume 10 the value slides from 0 to -2500 over the phase, passing -1250 halfway. A
    // volume of 0 is left alone.
    if (volume != 0 && ctx_.audio) ctx_.audio->setMusicVolume((1 - endTimer / endStage) * float(volume) * 250 - 2500);
    endTimer += world.step * 30;
    if (endTimer <= endStage) return;
    const std::string endStatus = jsonStringOr(*definition->json, "endStatus", "next");
    result = endStatus == "chapterEnd" ? 4 : 1;
    ended = true;
    // The track's name is passed on so that the music can carry over, except at a chapter's end.
    ctx_.carriedMusic = result == 4 ? std::string() : musicTrack;
    for (int i = 0; i < 4; ++i) {
        const PlayerSlot& s = world.slots[i];
        vorn::PlayerSlot& out = ctx_.slots[i];
        out.hero = s.hero;
        out.life = s.life;
        out.points = s.points;
        out.lives = s.lives;
        out.credits = s.credits;
    }
    // This must follow the copy above: for heroes still in play their own life replaces the value
    // from the slot.
    for (const StageHero* h : world.heroes)
        if (h->playerIndex >= 0 && h->playerIndex < 4) ctx_.slots[h->playerIndex].life = h->life;
    ctx_.players = world.numPlayers;
    if (ctx_.audio) ctx_.audio->setMusicLevel(volume);
    logInfo("stage {}: finished ({})", id_, endStatus);
}

void Stage::gameOverPhaseStep() {
    const float ceiling = stageSetting(*definition, "timing.gameOver", 150);
    // The ramp gains 25 a second, 6 seconds for the default 150. It stops exactly at the ceiling,
    // so the autoplay test below is certain to be met.
    if (ceiling > gameOverRamp) gameOverRamp = std::min(ceiling, gameOverRamp + world.step * 25);
    gameOverTime += world.step;
    const Input& input = inputOf(ctx_);
    // Pause leaves at once, while any other key needs the prompt switched on and 3.6 seconds gone
    // by.
    if (input.pausePressed() || (ctx_.gameplay.continuePrompt && gameOverTime >= 3.6f && input.anyKeyPressed()) ||
        (autoplay && gameOverRamp >= ceiling)) {
        result = 2;
        ended = true;
    }
}

void Stage::exitMenuPhaseStep() {
    int choice = exitMenuInput(exitMenu, world, inputOf(ctx_));
    ExitMenuSwitch& sw = exitPhaseExitMenu();
    if (sw.close >= 0) {
        // Adds a sixtieth of a second per step, whatever the step's real length, so a closing time
        // of 2 takes about 120 steps.
        exitMenuDebugTime += 0.016666668f;
        if (exitMenuDebugTime > sw.close) {
            sw.close = -1;
            cameraLogTimer = 0;
            logInfo("debug: exit menu: continue to play");
            choice = 0;
        }
    }
    // 0 returns to the game, 1 ends the stage with result 2, and 2 ends it with result 3. Any
    // other value leaves the menu open.
    if (choice == 0) {
        phase = 1;
        cameraLogTimer = 0;
        logInfo("stage {}: exit menu closed, the game goes on t={:.1f}", id_, world.time);
    } else if (choice == 1) {
        result = 2;
        ended = true;
    } else if (choice == 2) {
        result = 3;
        ended = true;
    }
}

void Stage::updateActors(bool startPhase) {
    // The loops walk copies, because an update that adds or removes fighters would invalidate an
    // iterator into the world's list. Enemies are copied only after the heroes have run, so one
    // added by a hero still gets its update in this step.
    const std::vector<StageHero*> heroes = world.heroes;
    if (startPhase) {
        for (StageHero* h : heroes) h->updateStartPhase();
        if (startPhaseEnemies) {
            const std::vector<StageEnemy*> enemies = world.enemies;
            for (StageEnemy* e : enemies) e->update();
        }
        return;
    }
    for (StageHero* h : heroes) {
        if (traceOn()) logInfo("trace hero {}", h->statusName());
        h->update();
    }
    const std::vector<StageEnemy*> enemies = world.enemies;
    for (StageEnemy* e : enemies) {
        if (traceOn()) logInfo("trace enemy {} {}", e->characterName, e->statusName());
        e->update();
    }
}

void Stage::keepCorpses() {
    // Each removal puts the last owned fighter in the removed one's place and starts the
    // scan again; the lists in play then follow the owned order.
    for (size_t i = 0; i < ownedEnemies.size();) {
        StageEnemy* e = ownedEnemies[i].get();
        if (!e->done) {
            ++i;
            continue;
        }
        // Heroes must drop their pointers first, since the enemy may be destroyed at the end of
        // this pass.
        for (StageHero* h : world.heroes) h->forgetEnemy(e);
        const bool wasBoss = e == boss;
        if (wasBoss) boss = nullptr;
        world.enemies.erase(std::remove(world.enemies.begin(), world.enemies.end(), e), world.enemies.end());
        std::unique_ptr<StageEnemy> body = std::move(ownedEnemies[i]);
        // With A, B, C, D and B done, the list becomes A, D, C. The order of the fighters is
        // therefore not stable across removals.
        ownedEnemies[i] = std::move(ownedEnemies.back());
        ownedEnemies.pop_back();
        // A boss never leaves a corpse. Any other body not kept is freed as the loop pass ends.
        if (body->keepCorpse && !wasBoss) {
            body->isCorpse = true;
            fadingBodies.push_back({std::move(body), -1});
            logInfo("corpse kept: {} on the ground", fadingBodies.size());
        }
        i = 0;
    }
    world.enemies.clear();
    for (const auto& e : ownedEnemies) world.enemies.push_back(e.get());
    for (size_t i = 0; i < ownedHeroes.size();) {
        StageHero* h = ownedHeroes[i].get();
        if (!h->done) {
            ++i;
            continue;
        }
        // The enemy list was rebuilt just above, so no removed enemy is called here.
        for (StageEnemy* e : world.enemies) e->forgetHero(h);
        world.heroes.erase(std::remove(world.heroes.begin(), world.heroes.end(), h), world.heroes.end());
        ownedHeroes[i] = std::move(ownedHeroes.back());
        ownedHeroes.pop_back();
        i = 0;
    }
    world.heroes.clear();
    for (const auto& h : ownedHeroes) world.heroes.push_back(h.get());
}

// A fade below 0 marks a body that just lies there. At most 16 may do so; new ones are added at
// the back, so with 18 waiting the two oldest start to fade.
void Stage::updateFades(float step) {
    int waiting = 0;
    for (const FadingBody& b : fadingBodies)
        if (b.fade < 0) ++waiting;
    for (FadingBody& b : fadingBodies) {
        b.body->corpseAge += step;
        if (b.fade < 0 && waiting > 16) {
            b.fade = 0;
            --waiting;
        }
        if (b.fade >= 0) {
            // A fade takes one second of step time, the body's opacity falling from 1 to 0.
            b.fade += step;
            b.body->setFade(std::max(0.0f, 1 - b.fade));
        }
    }
    // Erasing keeps the order of the rest, which the choice of the oldest relies on, and frees the
    // faded bodies.
    fadingBodies.erase(
        std::remove_if(fadingBodies.begin(), fadingBodies.end(), [](const FadingBody& b) { return b.fade >= 1; }),
        fadingBodies.end());
}

} // namespace vorn::gameplay

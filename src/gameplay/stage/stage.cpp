/*
 * Runs one stage: builds its parts from the definition, advances them step by step, draws them and
 * takes them down. load reads the definition and loadSteps builds everything in a fixed order;
 * update then handles timing, freezing, bots and replay before it hands the step to the phases,
 * while tick holds the sections of one step of play. The parts share the world, which carries the
 * fighters, the step length and the random state. The stage also registers itself as the world's
 * services, and the short methods at the end forward those calls to the props, pick-ups, weapons
 * and explosions.
 */
#include "gameplay/stage/stage.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/stage/stage_autoplay.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

namespace fs = std::filesystem;

// A steady clock never runs backwards, so the difference of two readings is a valid duration even
// if the system time is changed in between.
int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The seed of a stage: VORN_SEED when set, else the low 32 bits of a monotonic clock.
uint32_t stageSeed() {
    // Text that is no number gives seed 0, and a value wider than 32 bits keeps its low 32 bits.
    if (const char* s = switches::text(Switch::Seed)) return uint32_t(std::strtoul(s, nullptr, 10));
    return uint32_t(uint64_t(nowNanos()) & 0xFFFFFFFFu);
}

// Missing settings count as classic.
bool classicLook(const GameContext& ctx) { return !ctx.settings || ctx.settings->renderPipeline == "classic"; }

} // namespace

Stage::Stage(GameContext& context, const std::string& stageId) : library(context), ctx_(context), id_(stageId) {
    world.context = &context;
}

Stage::~Stage() {
    // The script stops first, while the sounds, the replay and the fighters of the stage it is
    // handed still exist. It is null when the load ended before a script was made.
    if (script) script->stop(*this);
    sounds.stop(*this);
    // The replay writes a recording it has not written yet when it goes, before the fighters.
    replay.reset();
    bots.reset();
    roster.clear(world);
}

void Stage::logLoadStep(const char* caption) {
    // Measures from the previous call, so a caption names the work just finished. The clock moves
    // on even when nothing is printed.
    const int64_t now = nowNanos();
    if (switches::set(Switch::LoadTrace))
        logInfo("stage {}: load - {} {:.1f} ms", id_, caption, double(now - loadClock_) / 1e6);
    loadClock_ = now;
}

void Stage::loadProgress(float x) {
    // The stage's load fills the first 0.4 of the bar: 0.85 here is drawn as 0.34, and loadSteps
    // draws the full 0.4 itself at its end. A menu backdrop shows no progress.
    if (ctx_.drawLoadingProgress && !menuBackdrop) ctx_.drawLoadingProgress(x * 0.4f);
}

bool Stage::load() {
    loadClock_ = nowNanos();
    fs::path file = ctx_.assets ? ctx_.assets->gamedataPath("stages/" + id_ + ".json") : fs::path();
    fs::path overlay;
    // Without an override root no overlay is used, not even one named by the switch. With a root,
    // a named file takes the place of the path built from the stage id.
    if (ctx_.assets && !ctx_.assets->overrideRoot.empty() && !switches::set(Switch::NoPlanesOverlay)) {
        const char* named = switches::text(Switch::PlanesOverlay);
        overlay = named && *named ? fs::path(named)
                                  : ctx_.assets->overrideRoot / "gamedata" / "stages" / (id_ + ".planes.json");
    }
    std::shared_ptr<StageDef> def = loadStageDef(id_, file, overlay);
    if (!def) return false;
    return load(std::move(def), file);
}

bool Stage::load(std::shared_ptr<StageDef> def, const fs::path& file) {
    // When the other load called this one, the clock is already running, and the reading of the
    // definition counts towards the first traced step.
    if (loadClock_ == 0) loadClock_ = nowNanos();
    definition = std::move(def);
    definitionFile = file;
    // A value of the wrong type anywhere in what the stage reads fails the load here, with
    // the file and the key, rather than the run or the middle of play.
    resetJsonKeyTrail();
    try {
        // A throw leaves the finished steps in place, so after a false return the stage may be
        // half built; script, for one, may still be null.
        return loadSteps();
    } catch (const std::exception& e) {
        logReadFailure("stage " + id_, file, e.what());
        return false;
    }
}

// Rewrites zeros in the definition itself, so it has to run before the rules, the camera and the
// phases read their values from it.
void Stage::refuseZeroDivisors() {
    Json& doc = *definition->json;
    struct Divisor {
        const char* group;
        const char* key;
        float fallback;
    };
    static const Divisor divisors[] = {
        {"camera", "viewSlowness", 25},
        {"camera", "viewSlowness2", 20},
        {"timing", "endStage", 90},
        {"timing", "bossMusicFade", 5},
    };
    for (const Divisor& d : divisors) {
        if (!doc.is_object()) break;
        auto group = doc.find(d.group);
        if (group == doc.end() || !group->is_object()) continue;
        auto value = group->find(d.key);
        // Just a numeric zero is replaced, 0 as well as 0.0. Missing keys, other types and
        // negative numbers stay as they are for the code that reads them.
        if (value == group->end() || !value->is_number() || value->get<double>() != 0) continue;
        logWarn("stage {}: {} at \"{}.{}\": a divisor of 0 is refused; {} is used", id_, definitionFile.string(),
                d.group, d.key, d.fallback);
        *value = d.fallback;
    }
    // The checkpoints have already been read into structs, so the field is corrected here and the
    // JSON keeps its 0.
    for (size_t i = 0; i < definition->checkpoints.size(); ++i) {
        CheckpointDef& c = definition->checkpoints[i];
        if (c.lengthSq == 0) {
            logWarn("stage {}: {} at \"checkpoints[{}].lengthSq\": a divisor of 0 is refused; 1 is used", id_,
                    definitionFile.string(), i);
            c.lengthSq = 1;
        }
        if (c.camDistMax == 0) {
            logWarn("stage {}: {} at \"checkpoints[{}].camDist[1]\": a divisor of 0 is refused; 8 is used", id_,
                    definitionFile.string(), i);
            c.camDistMax = 8;
        }
    }
}

// The load, in its fixed order: later steps rely on earlier ones (the seed before anything
// random, the characters before the players, the players before the camera and the
// checkpoints, the route tables before the first checkpoint).
bool Stage::loadSteps() {
    const Json& doc = *definition->json;
    // The scene models and the textures the stage names, asked of the loader first: its
    // workers read and decode them while the steps before their use run here.
    StageScenery::askAhead(*this);
    StageEffects::askAhead(*this);
    PowerUps::askAhead(ctx_);
    StageHints::askAhead(ctx_);
    // The HUD's atlas and portraits, and the heroes' faces of the hero choice.
    preloadHud(ctx_);
    for (int i = 0; i < 4; ++i) askTextureAhead(std::string(heroName(i)) + ".bmp");
    refuseZeroDivisors();
    // The callback lets the rules report a bad value with the stage, the file and the key, without
    // knowing the stage.
    rules = readStageRules(*definition, [this](const std::string& key, const std::string& why) { warnAt(key, why); });
    camera.load(*this);
    phases.load(*definition);
    lighting.readSettings(*this);
    debugTriggers = readDebugTriggers();

    sounds.readPositionalSound(*this);

    // The seed, before anything random.
    uint32_t seed = stageSeed();
    if (const ReplayMaker* open = ctx_.stageMakers ? ctx_.stageMakers->replays.maker("") : nullptr;
        open && !sceneryOnly && id_ != "playroom")
        replay = (*open)(ctx_, id_);
    if (replay) replay->syncSeed(seed);
    // The world's generator and the particles both start from this seed, so a random draw placed
    // above this point would not follow it and would differ between runs with the same seed.
    world.rngState = seed;
    render::seedParticles(int(seed));
    autoplay = switches::set(Switch::Autoplay);
    logInfo("stage {}: seed {}{}", id_, seed, autoplay ? " (autoplay)" : "");
    if (autoplay) {
        if (const AutoplayMaker* make = ctx_.stageMakers ? ctx_.stageMakers->autoplays.maker("") : nullptr)
            bots = (*make)(*this);
        // The autoplay flag stays set without bots; update tests the bots themselves and simply
        // leaves them out.
        if (!bots) logInfo("stage {}: autoplay is asked for, but this build has no autoplay bots", id_);
    }
    logLoadStep("its data");

    world.services = this;
    world.gfxFrames = &effects.gfxFrames;
    effects.loadFrames(*this);
    logLoadStep("its effects");

    const std::string scriptName = jsonText(doc, "script", "");
    if (const ScriptMaker* make = ctx_.stageMakers ? StageMakers::pick(ctx_.stageMakers->scripts, scriptName) : nullptr)
        script = (*make)(scriptName);
    // Covers a missing maker as well as a maker that returns null. From here on script is set,
    // which the unchecked script->start further down relies on.
    if (!script) script = std::make_unique<StageScript>();

    sounds.loadHitSounds(*this);
    // A menu backdrop leaves the context's stage id as it was.
    if (!menuBackdrop) ctx_.stageId = id_;
    logLoadStep("its sounds");
    loadProgress(0.05f);

    // The one step that ends the load through its return value; missing arrows, power-ups or
    // weapons are logged and the load goes on.
    if (!setupScene()) return false;
    logLoadStep("its models");
    loadProgress(0.35f);

    roster.loadCharacters(*this);
    logLoadStep("its enemies");

    players.load(*this);
    hud.load(ctx_);
    if (!hints.load(ctx_)) logInfo("stage {}: arrows.x missing: no guide arrows", id_);
    logLoadStep("its HUD and hints");

    effects.setup(*this);
    explosions.load(*this);
    logLoadStep("its particles and shells");

    if (!sceneryOnly) spawnPlayers();
    loadProgress(0.85f);
    placeInitialCamera();
    route.load(*definition);
    props.setup(*this);
    setupCameraLight();
    logLoadStep("its players, props and lights");
    if (!powerUps.load(ctx_)) logInfo("stage {}: powerups.x missing: no power-ups", id_);
    if (!weapons.load(ctx_, world)) logInfo("stage {}: weapons.x missing: weapons are not drawn", id_);
    logLoadStep("its pick-ups and weapons");
    layStageWeapons();

    effects.setupSkyAndRain(*this);
    sounds.readAmbientSounds(*this);
    logLoadStep("its sky, rain and ambient sounds");

    scenery.loadTitleModel(*this);
    title.load(*this);
    sounds.startMusic(*this);
    if (!menuBackdrop) fillPreload();
    logLoadStep("its title and music");

    route.buildTables(*definition);

    spawning.waitingSpawn = -1;
    route.currentCheckpoint = 0;
    // The switch is clamped to the existing checkpoints: with 6 of them, "9" starts at 5 and "-2"
    // at 0. Text that is no number starts at 0.
    if (const char* ck = switches::text(Switch::Checkpoint); ck && !route.checkpoints.empty())
        route.currentCheckpoint = std::clamp(std::atoi(ck), 0, int(route.checkpoints.size()) - 1);
    if (route.valid(route.currentCheckpoint)) enterCheckpoint(route.currentCheckpoint);
    // Set after the first checkpoint is entered, so the stage begins with 0 whatever the entering
    // left here.
    route.branchDelayTime = 0;
    script->start(*this);

    phase = StagePhase::Start;
    // A scenery-only stage has no intro: it goes straight to Game, and update returns before it
    // ever reaches the phases. The lights and scenery are therefore saved for the route here.
    if (sceneryOnly) {
        phase = StagePhase::Game;
        lighting.saveForRoute();
        scenery.saveForRoute();
    }
    if (!menuBackdrop && ctx_.drawLoadingProgress) ctx_.drawLoadingProgress(0.4f);
    logLoadStep("its path and first checkpoint");
    logInfo("stage {} loaded: {} props, {} checkpoints, {} lights, {} heroes", id_, props.size(),
            route.checkpoints.size(), lighting.lights.size(), roster.ownedHeroes.size());
    return true;
}

// The weapons lying on the stage from its start; an entry of a kind that does not exist is
// skipped with a warning.
void Stage::layStageWeapons() {
    const Json& list = jsonList(*definition->json, "weapons");
    // The scopes keep track of the place being read, so a value that fails to convert can be
    // reported with its entry and key.
    JsonKeyScope scope("weapons");
    for (size_t i = 0; i < list.size(); ++i) {
        JsonKeyScope entry(i);
        const Json& w = list[i];
        int32_t values[2] = {0, 0};
        const char* keys[2] = {"type", "id"};
        for (int k = 0; k < 2; ++k) {
            const Json& value = jsonRequired(w, keys[k]);
            JsonKeyScope keyScope(keys[k]);
            values[k] = jsonInt(value);
        }
        const Vec3 pos = jsonVec3Or(jsonRequired(w, "pos"), Vec3{});
        int type = values[0];
        const int id = values[1];
        // Checked after the whole entry has been read, so an unknown kind costs this entry alone
        // and the loop carries on with the next.
        if (type < 0 || type >= kWeaponKinds) {
            warnAt("weapons[" + std::to_string(i) + "].type",
                   "weapon kind " + std::to_string(type) + " does not exist; the entry is skipped");
            continue;
        }
        // The swap comes after the range check and affects only the weapon laid down; its id and
        // position stay, and the definition is not altered.
        if (type == 6 && ctx_.gameplay.rogerPistol && id_ == "stage1b") {
            type = 7;
            logInfo("stage {}: weapon {} a pistol, not the machine gun (gameplay change)", id_, id);
        }
        weapons.add(type, id, pos);
    }
}

void Stage::update(float dt, float) {
    // The phases and branches below that step the rain say so.
    effects.rainStill = true;
    // Below 0 there is no freeze, 0 means frozen, and above 0 is a countdown. From 0.02 with steps
    // of 0.0125, the first call leaves 0.0075 and still runs; the second passes 0, is set to
    // exactly 0 and stops, as do all later calls while it stays 0.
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
    // An overlong step is cut to 0.01, not to the limit: dt 0.5 at speed factor 1 gives a step of
    // 0.01, while world.time still advances by the full 0.5.
    if (world.step > 0.4f) world.step = 0.01f;
    world.time += dt;
    // The step in units of 0.0125 s, so that per-tick amounts can be scaled: a step of 0.025 gives
    // 2.
    world.tickRatio = world.step / 0.0125f;

    // A reduced form of tick for stages without play. It returns before the bots, the replay and
    // the phases, and so needs no players.
    if (sceneryOnly) {
        effects.updateRain(world.step, camera.eye);
        props.updateWrecks(*this);
        explosions.update(*this);
        updateSmokeTracks();
        effects.updateParticles(world.step);
        advanceMeshLoops();
        if (script) script->update(*this, world.step, phase);
        updateMeshAnims();
        return;
    }
    viewProjection();
    if (bots) bots->step(*this);

    bool replayStep = false;
    // The exit menu is kept out of the replay: steps spent there are neither fed nor checked.
    if (replay && phase != StagePhase::ExitMenu) {
        if (replay->over) return;
        const bool pause = ctx_.input && ctx_.input->pausePressed();
        // A false result ends the step before the phases run, as a finished replay does above. The
        // play then stands still, although stepCounter and world.time have already moved on.
        if (!replay->feedStep(world, pause, replayInput, replayPause)) return;
        // In playback the players' input pointers are turned to the stage's own replayInput, a
        // member because the pointers stay in the world after this call.
        if (replay->playingBack)
            for (int i = 0; i < 4; ++i) world.playerInput[i] = &replayInput[i];
        replayStep = true;
    }

    phases.update(*this);
    // Checked after the phases have changed the world. The flag decides and not the phase, which
    // may have become another one during the update.
    if (replayStep) replay->checkStep(world);
}

// One step of play, in its named sections; the order is part of the game (a replay plays
// back only with it).
void Stage::tick(bool inEnd) {
    traceSection(stepCounter, "camera");
    // While the continue screen is showing, the checkpoint is not advanced.
    if (!players.continueState.showing) updateCheckpoint();

    traceSection(stepCounter, "planes");
    explosions.update(*this);
    effects.updateRain(world.step, camera.eye);
    addActorBoxes();
    updateSmokeTracks();
    effects.updateParticles(world.step);
    advanceMeshLoops();
    if (script) script->update(*this, world.step, phase);
    updateMeshAnims();

    traceSection(stepCounter, "objects");
    props.updateWrecks(*this);
    powerUps.update(world.step, world.tickRatio);
    // Refreshed just before the hints are updated, so they work with this step's state and not the
    // last one's.
    hints.fightOn = fightOn();
    hints.update(world.step);
    fireDebugTriggers(*this, debugTriggers);
    updateAmbientSounds();
    bossMusic();

    traceSection(stepCounter, "weapons");
    weapons.update();
    updatePlayerIndication();
    secondWaves();
    runDelayedActions();
    spawnWaiting();

    traceSection(stepCounter, "actors");
    updateActors(false);
    traceBounds();

    traceSection(stepCounter, "boss");
    // The boss section is left out when the caller says that the stage is in its end.
    if (!inEnd) bossSection();
    // The script's second turn in the step: its update ran before the weapons and actors moved,
    // this one sees the result.
    if (script) script->lateUpdate(*this, world.step, phase);
    layItems(*this);

    traceSection(stepCounter, "credits");
    players.updateDropIn(*this);
    gameOver();
    keepCorpses();
    updateFades(world.step);

    traceSection(stepCounter, "done");
    // lifeChange runs back towards 0 by 0.3 per tick from either side, and the max and min stop it
    // at 0 instead of letting it cross. With a tickRatio of 2 the amount is 0.6, so 0.5 becomes 0
    // and -1 becomes -0.4.
    const float back = world.tickRatio * 0.3f;
    for (StageHero* h : world.heroes) {
        if (h->lifeChange > 0) h->lifeChange = std::max(0.0f, h->lifeChange - back);
        else if (h->lifeChange < 0) h->lifeChange = std::min(0.0f, h->lifeChange + back);
    }
}

void Stage::render(render::RenderWorld& out) {
    const bool classic = classicLook(ctx_);
    // Stricter than classicLook: missing settings do not count as classic here, and the classic
    // atlas has to be present.
    hud.classicFont = hud.classicAtlas && ctx_.settings && ctx_.settings->renderPipeline == "classic";
    camera.draw(ctx_, out);
    route.draw(pathProgress(), out);
    lighting.draw(*this, out);

    // Called after the lighting has written to the frame, so the script can change what is there;
    // in the reverse order the lighting would come on top of its changes.
    if (script) script->adjustLights(*this, out);
    drawProps(out);
    if (script) script->draw(*this, out);

    scenery.drawSprites(out);
    effects.drawBursts(out);
    explosions.draw(out);
    roster.draw(out, classic);
    if (!menuBackdrop) weapons.draw(out);
    powerUps.draw(out);
    // The GO on the screen belongs to play: not over the exit menu, the end's fade or GAME OVER.
    hints.draw(out, phase == StagePhase::Start || phase == StagePhase::Game);
    effects.drawWeather(out, classic);

    if (phase == StagePhase::Start) introTitleCamera(out);
    phases.draw(*this, out);
    if (phase == StagePhase::GameOver) drawGameOver(out);
    if (phase == StagePhase::ExitMenu) drawExitMenu(players.exitMenu, out, hud, ctx_);
    if (phase == StagePhase::Game && !sceneryOnly) drawHud(out);
}

void Stage::introTitleCamera(render::RenderWorld& out) { title.drawIntro(*this, out); }

void Stage::drawGameOver(render::RenderWorld& out) { title.drawGameOver(*this, out); }

void Stage::drawHud(render::RenderWorld& out) {
    // The clamp keeps the slot lookup inside the four slots: a playerIndex of -1 reads slot 0.
    for (const StageHero* h : world.heroes)
        hud.drawPlayer(out, *h, world.slots[std::clamp(h->playerIndex, 0, 3)].lives);
    for (StageEnemy* e : world.enemies) hud.drawEnemyBar(out, *e, world.step, world.tickRatio);
    drawContinue(players.continueState, out, world, hud, hud.faces);
}

bool Stage::pausePressed() const {
    // In playback the recorded pause counts and the live key is ignored, or a key press could pull
    // the run away from its recording. While recording, the live key is used.
    if (replay && replay->playingBack) return replayPause;
    return ctx_.input && ctx_.input->pausePressed();
}

gl::Texture* Stage::texture(const std::string& name) const {
    // Null stands for no texture cache, an empty name or a refused name, so callers must expect
    // it.
    if (!ctx_.textures || name.empty() || !acceptAssetName(name, "stage " + id_ + " texture")) return nullptr;
    return ctx_.textures->get(name);
}

void Stage::askTextureAhead(const std::string& name) const {
    // Merely a request to load early: an unsuitable name is dropped here, and texture checks the
    // name itself at the time of use.
    if (ctx_.textures && !name.empty() && isSafeAssetName(name)) ctx_.textures->askAhead(name);
}

void Stage::fillPreload() {
    preload.materials.clear();
    preload.meshes.clear();
    for (const auto& character : roster.characters) {
        if (!character) continue;
        if (character->model) collectPreloadParts(preload, *character->model, character->skins);
        if (character->model2001) collectPreloadParts(preload, *character->model2001, character->skins);
    }
    for (const auto& hero : roster.ownedHeroes) {
        // A hero's model is found through the name in his player slot, matched against the ids in
        // the character library; entries without a model add nothing.
        const std::string& name = world.slots[std::clamp(hero->playerIndex, 0, 3)].hero;
        for (const auto& entry : library.entries)
            if (entry->def->id == name && entry->model) collectPreloadParts(preload, *entry->model, entry->skins);
    }
    if (scenery.titleModel) collectPreloadParts(preload, *scenery.titleModel, {});
    logInfo("stage {}: preload {} materials, {} meshes", id_, preload.materials.size(), preload.meshes.size());
}

void collectPreloadParts(render::Preload& preload, const scene::Model& model, const std::vector<gl::Texture*>& skins) {
    for (const auto& material : model.materials) {
        if (!material) continue;
        // A material with its own texture, or a model without skins, is listed once. Any other is
        // listed once per skin: 2 such materials with 3 skins give 6 entries, and one with its own
        // texture makes 7.
        if (material->ownTexture || skins.empty()) {
            preload.materials.push_back(*material);
            continue;
        }
        for (gl::Texture* skin : skins) {
            MeshMaterial copy = *material;
            copy.texture = skin;
            preload.materials.push_back(copy);
        }
    }
    // The list holds pointers to the parts inside the model, so the model must outlive the preload
    // list.
    for (const auto& mesh : model.meshes)
        for (const auto& part : mesh.parts) preload.meshes.push_back(&part);
}

void Stage::warnAt(const std::string& key, const std::string& reason) const {
    logWarn("stage {}: {} at \"{}\": {}", id_, definitionFile.string(), key, reason);
}

// The stage's services.

int Stage::propHit(const Blow& blow) { return props.hit(*this, blow); }

int Stage::powerUpNear(const Vec3& point) { return powerUps.near(point); }

int Stage::takePowerUp(int id, StageHero& taker) { return powerUps.take(world, id, taker); }

int Stage::weaponNear(const Vec3& point, WeaponInfo& out, int kind) { return weapons.near(point, out, kind); }

int Stage::pickUpWeapon(int id, Character* taker, const std::string& bone, WeaponInfo& out) {
    // Without a taker there is no bone to look up, and -1 is passed in its place.
    return weapons.pickUp(id, taker, taker ? taker->boneIndex(bone) : -1, out);
}

void Stage::releaseWeapon(int id, int how, float angle, int ammo, Character* holder) {
    weapons.release(id, how, angle, ammo, holder);
}

int Stage::nearestFreeWeapon(const Vec3& point, Vec3& out) { return weapons.nearestFree(point, out); }

void Stage::fireShot(int type, const Vec3& from, const Vec3& direction, float angle, int shooter) {
    weapons.fire(type, from, direction, angle, shooter);
}

void Stage::explode(int kind, const Vec3& point) { explosions.explode(*this, kind, point); }

} // namespace vorn::gameplay

/*
 * Takes a stage from its id to its first checkpoint, ready to run. The first load() finds the
 * stage file and its optional plane overlay; the second keeps the definition and runs loadSteps
 * inside a try block, so a reader that throws ends in a logged failure and false. loadSteps
 * depends on its order: zero divisors are replaced before they are used, the seed is settled
 * before the world and particles take it, and the checkpoint copy exists before the route tables
 * are built from it. sparkLanding stands apart and works on the edge and floor lists it is given.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

namespace {

namespace fs = std::filesystem;

// A steady clock has no meaningful start, so a value serves only for differences and as a changing
// seed.
int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value is not looked at: a variable set to 0 counts as set too.
bool envSet(const char* name) { return std::getenv(name) != nullptr; }

// The position is the index in world.hitSounds. hblow3 stands before hblow2, so sorting the list
// would change which sound an index plays.
const char* const kHitSoundFiles[kHitSounds] = {"hblow1.wav",      "hblow3.wav",  "hblow2.wav",  "hblow4.wav",
                                                "hwind1.wav",      "hwind2.wav",  "hoblow1.wav", "hoblow2.wav",
                                                "hexplosion1.wav", "hblood1.wav", "hmetal1.wav", "hfall1.wav"};

// The seed of a stage: VORN_SEED when set, else the low 32 bits of a monotonic clock.
uint32_t stageSeed() {
    // Text that does not begin with a number reads as seed 0.
    if (const char* s = std::getenv("VORN_SEED")) return uint32_t(std::strtoul(s, nullptr, 10));
    return uint32_t(uint64_t(nowNanos()) & 0xFFFFFFFFu);
}

} // namespace

// Each message gives the time since the previous step, so the clock moves on even while tracing is
// off. The variable is looked up once per run of the program.
void Stage::logLoadStep(const char* caption) {
    static const bool trace = envSet("VORN_LOAD_TRACE");
    const int64_t now = nowNanos();
    if (trace) logInfo("stage {}: load - {} {:.1f} ms", id_, caption, double(now - loadClock_) / 1e6);
    loadClock_ = now;
}

// The stage's share of the loading bar is its first 0.4, so x = 0.85 is drawn as 0.34. A menu
// backdrop loads without touching the bar.
void Stage::loadProgress(float x) {
    if (ctx_.drawLoadingProgress && !menuBackdrop) ctx_.drawLoadingProgress(x * 0.4f);
}

bool Stage::load() {
    loadClock_ = nowNanos();
    // Without a locator the path stays empty and loadStageDef decides what comes of it.
    fs::path file = ctx_.assets ? ctx_.assets->gamedataPath("stages/" + id_ + ".json") : fs::path();
    fs::path overlay;
    if (ctx_.assets && !ctx_.assets->overrideRoot.empty() && !envSet("VORN_NO_PLANES_OVERLAY")) {
        // A path in VORN_PLANES_OVERLAY takes the place of the default overlay; an empty value
        // falls back to "<id>.planes.json" in the override tree.
        const char* named = std::getenv("VORN_PLANES_OVERLAY");
        overlay = named && *named ? fs::path(named)
                                  : ctx_.assets->overrideRoot / "gamedata" / "stages" / (id_ + ".planes.json");
    }
    std::shared_ptr<StageDef> def = loadStageDef(id_, file, overlay);
    if (!def) return false;
    return load(std::move(def), file);
}

bool Stage::load(std::shared_ptr<StageDef> def, const fs::path& file) {
    // Still 0 when a caller comes straight here with a ready definition; the first step would
    // otherwise be timed from the clock's start.
    if (loadClock_ == 0) loadClock_ = nowNanos();
    definition = std::move(def);
    definitionFile = file;
    // A value of the wrong type anywhere in what the stage reads fails the load here, with
    // the file and the key, rather than the run or the middle of play.
    resetJsonKeyTrail();
    try {
        return loadSteps(file);
    } catch (const std::exception& e) {
        // Only exceptions are reported here; a plain false from loadSteps passes through without
        // this message.
        logReadFailure("stage " + id_, file, e.what());
        return false;
    }
}

// Works on the values already read into cameraHeight, so it has to follow readCameraHeight. The
// pointers let one loop write each fallback back into its field.
void Stage::refuseZeroCameraDivisors() {
    struct Divisor {
        const char* key;
        float* value;
        float fallback;
    };
    // The key "nearDiv" feeds one of two fields depending on the mode, each with its own fallback:
    // 5 for radial and 1.8 otherwise.
    const bool radial = cameraHeight.mode == "radial";
    const Divisor divisors[] = {
        {"nearDiv", radial ? &cameraHeight.nearDivR : &cameraHeight.nearDivQ, radial ? 5.0f : 1.8f},
        {"div", &cameraHeight.div, 1.5f},
        {"farDiv", &cameraHeight.farDivR, 24},
        {"closeLiftDiv", &cameraHeight.closeLiftDiv, 12},
    };
    for (const Divisor& d : divisors) {
        if (*d.value != 0) continue;
        logWarn("stage {}: {} at \"cameraHeight.{}\": a divisor of 0 is refused; {} is used", id_,
                definitionFile.string(), d.key, d.fallback);
        *d.value = d.fallback;
    }
}

// Writes the fallbacks into the JSON document itself, so whatever reads these keys later gets the
// repaired number. It must therefore run before readStageRules.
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
        // Only a number equal to 0 is replaced. A missing key is left to its reader's default and
        // a wrong type to its reader's error.
        if (value == group->end() || !value->is_number() || value->get<double>() != 0) continue;
        logWarn("stage {}: {} at \"{}.{}\": a divisor of 0 is refused; {} is used", id_, definitionFile.string(),
                d.group, d.key, d.fallback);
        *value = d.fallback;
    }
    // Checkpoints are already parsed into structs, so their divisors are mended there and not in
    // the JSON.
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

// Optional tuning that does not stop the stage from loading: errors are caught here and end in
// false. True means that the file was read, even if it turns the feature off.
bool Stage::readPositionalSound() {
    if (!ctx_.assets || ctx_.assets->overrideRoot.empty() || envSet("VORN_POSITIONAL_SOUND_OFF")) return false;
    const fs::path file = ctx_.assets->overrideRoot / "positional_sound.json";
    Json doc;
    std::string why;
    if (!readJsonFile(file, doc, why)) {
        // A file that is not there is the ordinary case and stays silent. The test compares the
        // exact reason text given by readJsonFile, so the two must change together.
        if (why != "cannot open") logError("stage {}: {}: {}", id_, file.string(), why);
        return false;
    }
    try {
        // The current world values serve as defaults, so the file needs to name only what it
        // changes.
        world.edgePanDb = jsonNumber(doc, "edgePanDb", world.edgePanDb);
        world.maxScreenX = jsonNumber(doc, "maxScreenX", world.maxScreenX);
        world.offScreenDb = jsonNumber(doc, "offScreenDb", world.offScreenDb);
        world.offScreenMaxDb = jsonNumber(doc, "offScreenMaxDb", world.offScreenMaxDb);
        world.positionalSoundOn = jsonFlag(doc, "on", true);
    } catch (const std::exception& e) {
        // Numbers read before the error stay in world, so the feature is switched off explicitly.
        world.positionalSoundOn = false;
        logError("stage {}: {}: {}", id_, file.string(), e.what());
        return false;
    }
    logInfo("stage {}: positional sound {} (edge {:.1f} dB, up to x {:.2f}; off screen {:.1f} dB a half screen, at "
            "most {:.1f})",
            id_, world.positionalSoundOn ? "on" : "off", world.edgePanDb, world.maxScreenX, world.offScreenDb,
            world.offScreenMaxDb);
    return true;
}

void Stage::setupCameraLight() {
    lights.clear();
    lightSwitches.clear();
    for (const StageLightDef& d : definition->lights) {
        render::SceneLight l;
        l.type = d.type;
        l.diffuse = d.diffuse;
        l.specular = d.specular;
        l.ambient = d.ambient;
        l.position = d.position;
        l.direction = d.direction;
        l.range = d.range;
        l.falloff = d.falloff;
        l.attenuation0 = d.attenuation0;
        l.attenuation1 = d.attenuation1;
        l.attenuation2 = d.attenuation2;
        l.theta = d.theta;
        l.phi = d.phi;
        l.enabled = true;
        l.cameraLight = false;
        lights.push_back(l);
        lightSwitches.push_back(d.onAfterInit ? 1 : 0);
    }
    const int pick = jsonInteger(*definition->json, "cameraLight", -1);
    cameraLight = -1;
    // The pick is a position in stageLights, whose entry is the index in lights; both are checked
    // before the light is marked.
    if (pick >= 0 && pick < int(definition->stageLights.size())) {
        cameraLight = definition->stageLights[size_t(pick)];
        if (cameraLight >= 0 && cameraLight < int(lights.size())) lights[size_t(cameraLight)].cameraLight = true;
    }
}

// Fills three lists that share the checkpoint's index. It loops over the stage's own checkpoints
// but reads the definition's at the same index, so the copy in loadSteps has to come first.
void Stage::buildRouteTables() {
    pathLengths.clear();
    nextCheckpoints.clear();
    checkpointViews.clear();
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        const int index = int(i);
        const CheckpointDef& c = definition->checkpoints[i];
        pathLengths.push_back(definition->checkpointStart(index).length);
        nextCheckpoints.push_back(definition->nextCheckpoint(index));
        render::CheckpointView v;
        v.minX = c.viewMinX;
        v.maxX = c.viewMaxX;
        v.minZ = c.viewMinZ;
        v.maxZ = c.viewMaxZ;
        // The floor is sampled at the middle of the view box: bounds of 0 to 20 in x are asked at
        // 10.
        v.floorHeight = definition->floorAt(index, (c.viewMinX + c.viewMaxX) / 2, (c.viewMinZ + c.viewMaxZ) / 2);
        checkpointViews.push_back(v);
    }
}

void Stage::buildSparkLists() {
    dropEdges.clear();
    sparkFloors.clear();
    const Json& doc = *definition->json;
    const Json& edges = jsonList(doc, "dropEdges");
    {
        JsonKeyScope scope("dropEdges");
        for (size_t i = 0; i < edges.size(); ++i) {
            JsonKeyScope entry(i);
            const Json& e = edges[i];
            // at() throws when an entry has fewer than four values, which fails the load under the
            // entry's key; values after the fourth are ignored.
            dropEdges.push_back(
                {e.at(0).get<float>(), e.at(1).get<float>(), e.at(2).get<float>(), e.at(3).get<float>()});
        }
    }
    for (const CheckpointDef& c : definition->checkpoints) {
        for (const FloorQuad& q : c.floors) {
            // Only floors with a negative id take part.
            if (q.id >= 0) continue;
            render::SparkFloor f;
            // A quad is reduced to its bounding box in x and z, so one that lies at an angle
            // covers more ground here than its own outline.
            f.minX = std::min({q.x0, q.x1, q.x2, q.x3});
            f.maxX = std::max({q.x0, q.x1, q.x2, q.x3});
            f.minZ = std::min({q.z0, q.z1, q.z2, q.z3});
            f.maxZ = std::max({q.z0, q.z1, q.z2, q.z3});
            f.top = q.y;
            // The same floor may be listed by several checkpoints; an exact match of bounds and
            // height keeps one copy. Floors that differ even slightly both stay.
            const bool known = std::any_of(sparkFloors.begin(), sparkFloors.end(), [&](const render::SparkFloor& g) {
                return g.minX == f.minX && g.minZ == f.minZ && g.maxX == f.maxX && g.maxZ == f.maxZ && g.top == f.top;
            });
            if (!known) sparkFloors.push_back(f);
        }
    }
}

// Reads and checks each entry even when nothing will be played, so a wrong type fails a menu
// backdrop as it does a played stage.
void Stage::readAmbientSounds() {
    ambientEntries.clear();
    const Json& doc = *definition->json;
    const Json* sounds = jsonMember(doc, "sounds");
    if (!sounds) return;
    JsonKeyScope scope("sounds");
    const Json& ambient = jsonList(*sounds, "ambient");
    JsonKeyScope listScope("ambient");
    for (size_t i = 0; i < ambient.size(); ++i) {
        JsonKeyScope entryScope(i);
        const Json& e = ambient[i];
        AmbientEntry entry;
        {
            JsonKeyScope fileScope("file");
            entry.file = jsonRequired(e, "file").get<std::string>();
        }
        const int volume = jsonInteger(e, "volume", 0);
        const int pan = jsonInteger(e, "pan", 0);
        const bool loop = jsonFlag(e, "loop", true);
        entry.checkpoint = jsonInteger(e, "checkpoint", 0);
        // A separate flag is kept because 0 is a valid distance and could not stand for "not
        // given".
        if (jsonMember(e, "distanceZ")) {
            entry.hasDistanceZ = true;
            entry.distanceZ = jsonNumber(e, "distanceZ", 0);
        }
        entry.stopWhenPropDestroyed = jsonInteger(e, "stopWhenPropDestroyed", -1);
        if (!menuBackdrop && ctx_.audio) {
            entry.voice = ctx_.audio->playSound(soundIdForFile(ctx_, entry.file), volume, pan, 0, loop);
            // Voices go in at the front, so ambientVoices runs against the file's order: entries
            // A, B, C leave C, B, A. ambientEntries keeps the file's order.
            ambientVoices.insert(ambientVoices.begin(), entry.voice);
        }
        ambientEntries.push_back(std::move(entry));
    }
}

void Stage::startMusic() {
    const Json& doc = *definition->json;
    // The carried track is taken and cleared at once, so it lasts for one stage change even if
    // this stage names a track of its own.
    std::string carried = std::move(ctx_.carriedMusic);
    ctx_.carriedMusic.clear();
    const Json& music = jsonChild(doc, "music");
    std::string track = jsonStringOr(music, "track", "");
    // "@continue" keeps the track handed over by the previous stage; with none handed over the
    // stage's "fallback" is used, and without that there is silence.
    if (track == "@continue") track = !carried.empty() ? carried : jsonStringOr(music, "fallback", "");
    const int volume = ctx_.settings ? ctx_.settings->musicVolume : 10;
    // A refused name is emptied and so treated as no music; the load goes on.
    if (!track.empty() && !acceptAssetName(track, "stage " + id_ + " music")) track.clear();
    if (!track.empty() && volume > 0 && !sceneryOnly) {
        // Set before playback is tried, so the name is kept even if the file does not play.
        musicTrack = track;
        bool ready = false;
        if (ctx_.audio && ctx_.assets) {
            ready = ctx_.audio->playMusic(ctx_.assets->musicPath(track), true);
            ctx_.audio->setMusicLevel(volume);
        }
        logInfo("stage {}: music {} {}", id_, track, ready ? "ready" : "failed to load");
    } else {
        logInfo("stage {}: no music ({})", id_, track.empty() ? "none loaded" : "music volume 0");
    }
}

bool Stage::loadSteps(const fs::path&) {
    const Json& doc = *definition->json;
    // Must come before readStageRules, which is given the same definition.
    refuseZeroDivisors();
    rules = readStageRules(*definition);
    cameraHeight = readCameraHeight(doc);
    refuseZeroCameraDivisors();
    startPhaseEnemies = jsonFlag(doc, "startPhaseEnemies", false);
    readDrawingSettings();

    readPositionalSound();

    // The seed, before anything random.
    uint32_t seed = stageSeed();
    // Scenery stages and the playroom get no replay, and neither does a build without a maker for
    // it.
    if (const ReplayMaker* open = ctx_.stageMakers ? ctx_.stageMakers->replays.maker("") : nullptr;
        open && !sceneryOnly && id_ != "playroom")
        replay = (*open)(ctx_, id_);
    // The replay is given the seed before the world and the particles take it, so both start from
    // the same value.
    if (replay) replay->syncSeed(seed);
    world.rngState = seed;
    render::seedParticles(int(seed));
    autoplay = envSet("VORN_AUTOPLAY");
    logInfo("stage {}: seed {}{}", id_, seed, autoplay ? " (autoplay)" : "");
    if (autoplay) logInfo("stage {}: autoplay is asked for, but this build has no autoplay bots", id_);
    logLoadStep("its data");

    // world borrows the stage and its effect frames by plain pointer; both have to stay where they
    // are for as long as world is used.
    world.services = this;
    world.gfxFrames = &gfxFrames;
    if (const Json* gfx = jsonMember(doc, "gfx")) {
        JsonKeyScope scope("gfx");
        render::loadGfxFramesWith(gfxFrames, *gfx, [this](const std::string& name) { return texture(name); });
    }
    logLoadStep("its effects");

    const std::string scriptName = jsonText(doc, "script", "");
    if (const ScriptMaker* make = ctx_.stageMakers ? StageMakers::pick(ctx_.stageMakers->scripts, scriptName) : nullptr)
        script = (*make)(scriptName);
    // The base script steps in when there is no maker or the maker returns null, so script can be
    // used below without a check.
    if (!script) script = std::make_unique<StageScript>();

    for (int i = 0; i < kHitSounds; ++i) world.hitSounds[i] = soundIdForFile(ctx_, kHitSoundFiles[i]);
    world.pointsSound = soundIdForFile(ctx_, "hpoints1.wav");
    world.lifeUpSound = soundIdForFile(ctx_, "hlifeup.wav");
    world.oneLifeSound = soundIdForFile(ctx_, "honelife.wav");
    // A backdrop leaves the id alone, since the context keeps that of the stage being played.
    if (!menuBackdrop) ctx_.stageId = id_;
    logLoadStep("its sounds");
    loadProgress(0.05f);

    if (!setupScene()) return false;
    logLoadStep("its models");
    loadProgress(0.35f);

    if (!sceneryOnly) {
        const std::vector<std::string>& names = definition->enemyNames;
        for (size_t i = 0; i < names.size(); ++i) {
            std::shared_ptr<CharacterAssets> entry;
            if (acceptAssetName(names[i], "stage " + id_ + " enemy")) entry = library.load(names[i]);
            // A refused name still adds a null entry, which keeps characters at the same indices
            // as enemyNames.
            characters.push_back(std::move(entry));
            // Enemies move the progress from 0.35 to 0.75: after the second of four it is 0.55,
            // drawn as 0.22.
            loadProgress(0.35f + 0.4f * float(i + 1) / float(names.size()));
        }
    }
    logLoadStep("its enemies");

    int slots = ctx_.maxPlayers();
    // A demo edition can lower the number of slots but not raise it above maxPlayers().
    if (ctx_.edition().demo && ctx_.edition().players > 0) slots = std::min(slots, ctx_.edition().players);
    resetContinue(continueState, slots);
    resetExitMenu(exitMenu);
    logLoadStep("its HUD and hints");

    setupEffects();
    logLoadStep("its particles and shells");

    if (!sceneryOnly) spawnPlayers();
    loadProgress(0.85f);
    placeInitialCamera();
    // The stage works on its own copy from here on; buildRouteTables and the choice of first
    // checkpoint below depend on its size.
    checkpoints = definition->checkpoints;
    if (!definition->props.empty())
        logInfo("stage {}: its {} props stay out of play: this build has no props", id_, definition->props.size());
    setupCameraLight();
    logLoadStep("its players, props and lights");
    logLoadStep("its pick-ups and weapons");

    const Json& weapons = jsonList(doc, "weapons");
    {
        JsonKeyScope scope("weapons");
        for (size_t i = 0; i < weapons.size(); ++i) {
            JsonKeyScope entry(i);
            const Json& w = weapons[i];
            // The entries are checked although none is laid: "type" and "id" must be integers,
            // while "pos" only has to be present.
            for (const char* key : {"type", "id"}) {
                const Json& value = jsonRequired(w, key);
                JsonKeyScope keyScope(key);
                jsonInt(value);
            }
            jsonRequired(w, "pos");
        }
    }
    if (!weapons.empty())
        logInfo("stage {}: its {} weapons are not laid: this build has no weapons", id_, weapons.size());

    setupSkyAndRain();
    readAmbientSounds();
    logLoadStep("its sky, rain and ambient sounds");

    loadTitleModel();
    startMusic();
    if (!menuBackdrop) fillPreload();
    logLoadStep("its title and music");

    buildRouteTables();

    waitingSpawn = -1;
    currentCheckpoint = 0;
    // The number is clamped to the list: with 5 checkpoints "9" starts at 4, and text that is no
    // number starts at 0.
    if (const char* ck = std::getenv("VORN_CHECKPOINT"); ck && !checkpoints.empty())
        currentCheckpoint = std::clamp(std::atoi(ck), 0, int(checkpoints.size()) - 1);
    if (validCheckpoint(currentCheckpoint)) enterCheckpoint(currentCheckpoint);
    branchDelayTime = 0;
    // Runs after the first checkpoint is entered, so the script finds the stage already standing
    // there.
    script->start(*this);

    phase = 0;
    if (sceneryOnly) {
        phase = 1;
        // The state to return to is saved after the checkpoint entry and the script's start, so it
        // includes what those two changed.
        savedLightSwitches = lightSwitches;
        savedNodeToProp = nodeToProp;
        savedSeeThrough.clear();
        // One flag per see-through mesh, in the meshes' order, since the index is all that links
        // them.
        for (const SeeThroughMesh& t : seeThroughMeshes) savedSeeThrough.push_back(t.on ? 1 : 0);
    }
    // Draws the full share directly; the last loadProgress call stopped at 0.34.
    if (!menuBackdrop && ctx_.drawLoadingProgress) ctx_.drawLoadingProgress(0.4f);
    logLoadStep("its path and first checkpoint");
    logInfo("stage {} loaded: {} props, {} checkpoints, {} lights, {} heroes", id_, props.size(), checkpoints.size(),
            lights.size(), ownedHeroes.size());
    return true;
}

// Finds the height at which a spark moving to "to" comes to rest. Crossing a drop edge wins over
// any floor and gives minus infinity, meaning no landing; otherwise the result is y or a higher
// floor.
float sparkLanding(const std::vector<render::DropEdge>& edges, const std::vector<render::SparkFloor>& floors,
                   const Vec3& from, const Vec3& at, const Vec3& to, float y) {
    for (const render::DropEdge& e : edges) {
        // Intersects the path with the edge in x and z, where d is 0 for parallel lines. A path
        // from (0, 0) to (10, 0) and an edge from (5, -1) to (5, 1) give d = 20, t = 0.5 along the
        // path and u = 0.5 along the edge, so they cross.
        const float d = (e.z1 - e.z0) * (to.x - from.x) - (e.x1 - e.x0) * (to.z - from.z);
        if (d == 0) continue;
        const float t = ((e.x0 - from.x) * (e.z1 - e.z0) - (e.z0 - from.z) * (e.x1 - e.x0)) / d;
        if (t < 0 || t > 1) continue;
        const float u = ((e.x0 - from.x) * (to.z - from.z) - (e.z0 - from.z) * (to.x - from.x)) / d;
        if (u >= 0 && u <= 1) return -std::numeric_limits<float>::infinity();
    }
    float result = y;
    // Keeps the highest floor below "to" that is above y but not above at.y. With y 0, at.y 3 and
    // floors at 1, 2 and 5 the result is 2; the floor at 5 lies over the spark and is passed by.
    for (const render::SparkFloor& f : floors)
        if (result < f.top && at.y >= f.top && f.minX <= to.x && to.x <= f.maxX && f.minZ <= to.z && to.z <= f.maxZ)
            result = f.top;
    return result;
}

} // namespace vorn::gameplay

/*
 * Loads a stage's sounds and runs its ambient voices, its music and the fade into the boss track.
 * The load-time methods fill the sound ids and positional settings in the stage's world, start the
 * ambient voices and pick the music. After that, the per-tick updates fade the ambient voices by
 * the camera's distance and step the boss fade. The forwarding methods at the end let the rest of
 * the stage reach these through Stage itself. Audio may be absent, so calls on the device are
 * guarded.
 */
#include "gameplay/stage/stage_sounds.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

namespace {

namespace fs = std::filesystem;

// A sound's position here is the kind number passed to playHitSound, so the order matters: kind 1
// is hblow3.wav and kind 2 is hblow2.wav.
const char* const kHitSoundFiles[kHitSounds] = {"hblow1.wav",      "hblow3.wav",  "hblow2.wav",  "hblow4.wav",
                                                "hwind1.wav",      "hwind2.wav",  "hoblow1.wav", "hoblow2.wav",
                                                "hexplosion1.wav", "hblood1.wav", "hmetal1.wav", "hfall1.wav"};

int musicVolumeOf(const GameContext& ctx) { return ctx.settings ? ctx.settings->musicVolume : 10; }

} // namespace

// True means the file was read, even if it switches positional sound off. On the early false
// returns the world's settings stay as they were.
bool StageSounds::readPositionalSound(Stage& stage) {
    GameContext& ctx = stage.context();
    StageWorld& world = stage.world;
    const std::string& id = stage.id();
    if (!ctx.assets || ctx.assets->overrideRoot.empty() || switches::set(Switch::PositionalSoundOff)) return false;
    const fs::path file = ctx.assets->overrideRoot / "positional_sound.json";
    Json doc;
    std::string why;
    if (!readJsonFile(file, doc, why)) {
        // A file that cannot be opened counts as absent and passes without a log; other read
        // failures are reported.
        if (why != "cannot open") logError("stage {}: {}: {}", id, file.string(), why);
        return false;
    }
    // Each value is written straight into the world, with the current value as its default. If one
    // throws, those read before it remain, and positional sound is switched off.
    try {
        world.edgePanDb = jsonNumber(doc, "edgePanDb", world.edgePanDb);
        world.maxScreenX = jsonNumber(doc, "maxScreenX", world.maxScreenX);
        world.offScreenDb = jsonNumber(doc, "offScreenDb", world.offScreenDb);
        world.offScreenMaxDb = jsonNumber(doc, "offScreenMaxDb", world.offScreenMaxDb);
        world.positionalSoundOn = jsonFlag(doc, "on", true);
    } catch (const std::exception& e) {
        world.positionalSoundOn = false;
        logError("stage {}: {}: {}", id, file.string(), e.what());
        return false;
    }
    logInfo("stage {}: positional sound {} (edge {:.1f} dB, up to x {:.2f}; off screen {:.1f} dB a half screen, at "
            "most {:.1f})",
            id, world.positionalSoundOn ? "on" : "off", world.edgePanDb, world.maxScreenX, world.offScreenDb,
            world.offScreenMaxDb);
    return true;
}

void StageSounds::loadHitSounds(Stage& stage) {
    GameContext& ctx = stage.context();
    StageWorld& world = stage.world;
    for (int i = 0; i < kHitSounds; ++i) world.hitSounds[i] = soundIdForFile(ctx, kHitSoundFiles[i]);
    world.pointsSound = soundIdForFile(ctx, "hpoints1.wav");
    world.lifeUpSound = soundIdForFile(ctx, "hlifeup.wav");
    world.oneLifeSound = soundIdForFile(ctx, "honelife.wav");
}

void StageSounds::readAmbientSounds(Stage& stage) {
    GameContext& ctx = stage.context();
    // Cleared before the early return, so a stage without "sounds" ends up with an empty list.
    ambientEntries.clear();
    const Json& doc = *stage.definition->json;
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
        // The key's presence is what counts: a distance of 0 still makes the entry fade with the
        // camera.
        if (jsonMember(e, "distanceZ")) {
            entry.hasDistanceZ = true;
            entry.distanceZ = jsonNumber(e, "distanceZ", 0);
        }
        entry.stopWhenPropDestroyed = jsonInteger(e, "stopWhenPropDestroyed", -1);
        // A menu backdrop still records its entries but starts no voices, which leaves
        // updateAmbientSounds with nothing to do.
        if (!stage.menuBackdrop && ctx.audio) {
            entry.voice = ctx.audio->playSound(soundIdForFile(ctx, entry.file), volume, pan, 0, loop);
            ambientVoices.insert(ambientVoices.begin(), entry.voice);
        }
        // The entry is moved from here, so its file name must be used before this line.
        ambientEntries.push_back(std::move(entry));
    }
}

void StageSounds::startMusic(Stage& stage) {
    GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    const Json& doc = *stage.definition->json;
    bossMusic = jsonStringOr(doc, "bossMusic", "Io.mp3");
    bossMusicFade = stageSetting(*stage.definition, "timing.bossMusicFade", 5);
    // The carried track is taken whether or not this stage uses it, so it can serve one stage
    // start only. The clear is needed because a moved-from string has no guaranteed content.
    std::string carried = std::move(ctx.carriedMusic);
    ctx.carriedMusic.clear();
    const Json& music = jsonChild(doc, "music");
    std::string track = jsonStringOr(music, "track", "");
    // "@continue" keeps the track carried in the context, or takes "fallback" when none was
    // carried.
    if (track == "@continue") track = !carried.empty() ? carried : jsonStringOr(music, "fallback", "");
    const int volume = musicVolumeOf(ctx);
    // A rejected name is emptied, so the stage goes on without music instead of failing to load.
    if (!track.empty() && !acceptAssetName(track, "stage " + id + " \"music\".\"track\"")) track.clear();
    if (!track.empty() && volume > 0 && !stage.sceneryOnly) {
        // Recorded before playback is tried, so it names the chosen track even when there is no
        // audio or loading fails.
        musicTrack = track;
        bool ready = false;
        if (ctx.audio && ctx.assets) {
            ready = ctx.audio->playMusic(ctx.assets->musicPath(track), true);
            ctx.audio->setMusicLevel(volume);
        }
        logInfo("stage {}: music {} {}", id, track, ready ? "ready" : "failed to load");
    } else {
        logInfo("stage {}: no music ({})", id, track.empty() ? "none loaded" : "music volume 0");
    }
}

// Stops the ambient voices only; the music is left as it is.
void StageSounds::stop(Stage& stage) {
    GameContext& ctx = stage.context();
    if (ctx.audio)
        for (int voice : ambientVoices) ctx.audio->stopVoice(voice);
}

int StageSounds::playHitSound(Stage& stage, int kind, const Vec3& at) {
    // Checked before the table is indexed; an unknown kind plays nothing and returns -1.
    if (kind < 0 || kind >= kHitSounds) return -1;
    return gameplay::playSoundAt(stage.world, stage.world.hitSounds[kind], at);
}

// Each entry fades its own voice: the one the load started for it.
void StageSounds::updateAmbientSounds(Stage& stage) {
    if (ambientVoices.empty()) return;
    GameContext& ctx = stage.context();
    const bool trace = switches::set(Switch::TracePropAnim);
    const Vec3& target = stage.camera.target;
    for (const AmbientEntry& e : ambientEntries) {
        // Entries without a distance, or belonging to another checkpoint, keep the volume and pan
        // they last had.
        if (!e.hasDistanceZ || e.checkpoint != stage.route.currentCheckpoint) continue;
        // Zero when the camera target is level with the source, and falling on either side of it.
        // With distanceZ 10 and target z 7, d is -3, giving volume -600 and pan -3000; these
        // replace the values the voice was started with.
        const float d = -std::fabs(e.distanceZ - target.z);
        const int volume = int(std::trunc(d * 200));
        const int pan = int(std::trunc(d * 1000));
        if (ctx.audio) {
            ctx.audio->setVoiceVolume(e.voice, volume);
            ctx.audio->setVoicePan(e.voice, pan);
        }
        if (trace) logInfo("ambient {} volume {} pan {} (view z {:.2f})", e.file, volume, pan, target.z);
    }
}

void StageSounds::updateBossMusic(Stage& stage) {
    // A negative value means no fade is running; otherwise it is the fade's elapsed time.
    if (bossMusicValue < 0) return;
    GameContext& ctx = stage.context();
    const float fade = bossMusicFade;
    const int volume = musicVolumeOf(ctx);
    // At music volume 10 and a fade of 5, this runs from 0 at the start through -1250 at 2.5
    // towards -2500. At volume 8 it starts from -500.
    if (ctx.audio) ctx.audio->setMusicVolume((1 - bossMusicValue / fade) * float(volume) * 250 - 2500);
    bossMusicValue += stage.world.step;
    if (bossMusicValue < fade) return;
    // Reset before the name is checked, so a rejected track ends the fade instead of being tried
    // again every tick.
    bossMusicValue = -1;
    const std::string& track = bossMusic;
    if (!acceptAssetName(track, "stage " + stage.id() + " \"bossMusic\"")) return;
    musicTrack = track;
    if (ctx.audio && ctx.assets) {
        ctx.audio->playMusic(ctx.assets->musicPath(track), true);
        // Sets the level again from the player's music volume, since the fade had brought it down.
        ctx.audio->setMusicLevel(volume);
    }
    logInfo("stage {}: boss music", stage.id());
}

// The qualifier is needed: inside Stage the plain name would find this member and hide the free
// function.
int Stage::playSoundAt(int sound, const Vec3& at) { return gameplay::playSoundAt(world, sound, at); }

int Stage::playHitSound(int kind, const Vec3& at) { return sounds.playHitSound(*this, kind, at); }

void Stage::updateAmbientSounds() { sounds.updateAmbientSounds(*this); }

void Stage::bossMusic() { sounds.updateBossMusic(*this); }

} // namespace vorn::gameplay

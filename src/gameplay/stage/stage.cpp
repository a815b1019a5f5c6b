#include "gameplay/stage/stage.h"

#include <cstdlib>

#include "app/core/log.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

Stage::Stage(GameContext& context, const std::string& stageId) : library(context), ctx_(context), id_(stageId) {
    world.context = &context;
}

Stage::~Stage() {
    if (script) script->stop(*this);
    if (ctx_.audio)
        for (int voice : ambientVoices) ctx_.audio->stopVoice(voice);
    // The replay writes a recording it has not written yet when it goes, before the fighters.
    replay.reset();
    fadingBodies.clear();
    ownedEnemies.clear();
    ownedHeroes.clear();
    world.enemies.clear();
    world.heroes.clear();
}

void Stage::debugEvent(StageWorld& w, const char* event) { stageDebugEvent(w, event); }

bool Stage::pausePressed() const {
    if (replay && replay->playingBack) return replayPause;
    return ctx_.input && ctx_.input->pausePressed();
}

float Stage::pathProgress() const {
    if (sceneryOnly) return fixedPathProgress;
    if (world.heroes.empty() || !definition) return 0;
    Vec3 mean;
    for (const StageHero* h : world.heroes) mean = mean + h->position;
    mean = mean * (1.0f / float(world.heroes.size()));
    return definition->pathFraction(currentCheckpoint, mean);
}

int Stage::characterIndex(const std::string& name) {
    for (size_t i = 0; i < characters.size(); ++i)
        if (characters[i] && characters[i]->def && characters[i]->def->id == name) return int(i);
    std::shared_ptr<CharacterAssets> entry = library.load(name);
    if (!entry) return -1;
    characters.push_back(std::move(entry));
    return int(characters.size()) - 1;
}

// The stage's services. Props, power-ups, weapons, shots and explosion effects are kept by
// parts of the stage that this build does not have: nothing of them is in play, and the
// answers say so.

int Stage::propHit(const Blow&) { return -1; }

int Stage::powerUpNear(const Vec3&) { return -1; }

int Stage::takePowerUp(int, StageHero&) { return -1; }

int Stage::weaponNear(const Vec3&, WeaponInfo&, int) { return -1; }

int Stage::pickUpWeapon(int, Character*, const std::string&, WeaponInfo&) { return 0; }

void Stage::releaseWeapon(int, int, float, int, Character*) {}

int Stage::nearestFreeWeapon(const Vec3&, Vec3&) { return -1; }

void Stage::fireShot(int type, const Vec3& from, const Vec3&, float, int) {
    static bool told = false;
    if (!told) {
        told = true;
        logInfo("stage {}: a shot of type {} from ({:.2f},{:.2f},{:.2f}) flies nowhere: this build has no weapons", id_,
                type, from.x, from.y, from.z);
    }
    if (type == 0) debugEvent(world, "missile fired");
}

void Stage::explode(int, const Vec3& point) {
    static bool told = false;
    if (!told) {
        told = true;
        logInfo("stage {}: an explosion at ({:.2f},{:.2f},{:.2f}) shows nothing: this build has no explosion effects",
                id_, point.x, point.y, point.z);
    }
    debugEvent(world, "explosion");
}

} // namespace vorn::gameplay

// The hero's points with an extra life at every 300000, the loss of a life when its life
// has run out at the end of a reaction or throw, and the death with its fade-out.
#include <algorithm>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

void Hero::addPoints(int32_t amount) {
    const int32_t old = points;
    points = old + amount;
    StagePlayerSlot* s = slot();
    // One life at most, however many multiples of 300000 the points passed.
    if (points / 300000 > old / 300000) {
        if (s) ++s->lives;
        GameContext* ctx = context();
        if (ctx && ctx->audio && stage) ctx->audio->playSound(stage->oneLifeSound, 0, 0, 0, false);
    }
    if (s) s->points = points;
}

bool Hero::loseLife() {
    StagePlayerSlot* s = slot();
    const int32_t left = s ? --s->lives : 0;
    if (left > 0) {
        life = 100;
        logInfo("hero {} loses a life ({} left) t={:.1f}", def->id, left, stageTime());
        return false;
    }
    control.status = HeroStatus::Dying;
    setFade(1);
    const GameContext* ctx = context();
    const int violence = ctx && ctx->settings ? ctx->settings->violence : 0;
    if (hurt.hitKind == 4 && violence > 0) {
        bloodEmitter->setFadeTime(1);
        bloodEmitter->setPosition(bonePosition(headBone));
        bloodEmitter->setVelocity({0, 3, 0});
        bloodEmitter->burst(violence * 5 + 16);
    }
    if (s) {
        s->posX = bodyPoint.x;
        s->posY = position.y;
        s->posZ = bodyPoint.z;
    }
    logInfo("hero {} dies (no lives left) t={:.1f}", def->id, stageTime());
    return true;
}

void Hero::updateDying() {
    hurt.deathFade += stageStep();
    if (hurt.deathFade >= 1) {
        hurt.deathFade = 1;
        done = true;
    } else {
        setFade(1 - hurt.deathFade);
    }
}

} // namespace vorn::gameplay

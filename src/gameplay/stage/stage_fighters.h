#pragma once
// What the stage asks of the fighters it holds. The hero and the enemy kinds are built
// above the stage and implement these; the stage makes them through the fighter makers
// it is given (stage_makers.h) and never names the concrete classes.
#include <cstdint>
#include <string>

#include "gameplay/characters/character.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

class StageEnemy;

class StageHero : public Character {
public:
    // Its step during the stage's start phase (its entry clip).
    virtual void updateStartPhase() = 0;
    // Drops every reference to an enemy that leaves the stage.
    virtual void forgetEnemy(StageEnemy* enemy) = 0;
    // For trace lines.
    virtual std::string statusName() const = 0;
    // A held enemy that leaves the hold (it escaped, was knocked out or released) lets go
    // of its holder.
    virtual void releaseHold() {}
    bool isHero() const override { return true; }

    int32_t playerIndex = 0;
    int32_t life = 100;
    int32_t points = 0;
    float lifeChange = 0; // a recent loss is positive, a gain negative
    bool done = false;
    // The enemies that have this hero as their target, then three values kept beside it:
    // the second holds the ring of eight places around the hero that those enemies take,
    // one bit each. Entering a checkpoint clears all four.
    int32_t attackers[4] = {0, 0, 0, 0};
    int32_t& engagedCount() { return attackers[0]; }
    bool ringTaken(int slot) const { return (uint32_t(attackers[1]) >> slot) & 1u; }
    void setRingTaken(int slot, bool taken) {
        const uint32_t bit = 1u << slot;
        attackers[1] = int32_t(taken ? uint32_t(attackers[1]) | bit : uint32_t(attackers[1]) & ~bit);
    }
    // A light of its own that the stage puts into the frame while it is on.
    render::SceneLight ownLight;
    bool ownLightOn = false;
    // A hold jump or a throw is under way: a held enemy neither escapes nor counter-throws.
    bool inHoldJump = false;

protected:
    using Character::Character;
};

class StageEnemy : public Character {
public:
    // Lets go of a hero that leaves the stage.
    virtual void forgetHero(StageHero* hero) = 0;
    virtual std::string statusName() const = 0;
    // Its extra effects, drawn after its body.
    virtual void drawEffects(render::RenderWorld&) {}
    // Called every step by the hero that holds it, with the holder's body point and facing.
    virtual void followHolder(const Vec3& /*holderPoint*/, float /*holderFacing*/) {}
    bool isHero() const override { return false; }

    std::string characterName;
    int32_t life = 0;
    int32_t fullLife = 0;
    bool done = false;       // its death has played out
    bool keepCorpse = false; // its body stays on the ground
    bool stageKill = false;  // the stage's sweep blow killed it
    bool framed = false;     // takes part in the fight: the camera frames it
    int32_t framingWeight = 0;
    // Its life bar on the HUD: the slot offset (160 × the player index of the hero fighting
    // it, -1 hidden) and the seconds it stays shown.
    int32_t lifeBarSlot = -1;
    float lifeBarTime = 0;
    render::SceneLight ownLight;
    bool ownLightOn = false;

protected:
    using Character::Character;
};

} // namespace vorn::gameplay

#pragma once
// What the stage asks of the fighters it holds. The hero and the enemy kinds are built
// above the stage and implement these; the stage makes them through the fighter makers
// it is given (stage_makers.h) and never names the concrete classes.
#include <cstdint>
#include <string>

#include "gameplay/characters/character.h"
#include "render/world/render_world.h"

namespace vorn {
struct PlayerInput;
}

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
    // Takes a free weapon of the kind (-1 any) lying near it into its hand; a test room
    // arms the hero this way.
    virtual void grabNearbyWeapon(int32_t /*kind*/) {}
    // What the bots read and write of a hero: its status as the ordinal of the hero's
    // statuses (Walking 0, Turning 1, Waiting 2, Running 4, Holding 7, Dying 12; -1 for a
    // fighter that has none), the facing it turns towards, and the input record it obeys
    // before any other (null: none).
    virtual int32_t statusOrdinal() const { return -1; }
    virtual float targetFacing() const { return facing; }
    virtual void setOverrideInput(const PlayerInput* /*input*/) {}
    // A held enemy that leaves the hold (it escaped, was knocked out or released) lets go
    // of its holder.
    virtual void releaseHold() {}
    // Makes the enemy its opponent: the previous opponent's life bar is hidden, the new one's
    // shows under this hero's panel for 2.5 s. Null hides the bar without a new one.
    virtual void setOpponent(StageEnemy* enemy);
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
    // The enemy whose life bar shows under its panel; the stage clears it when that enemy
    // leaves.
    StageEnemy* opponent = nullptr;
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
    // Its status as the ordinal of the enemy's statuses (Dying 9; -1 for a fighter that has
    // none), for the bots.
    virtual int32_t statusOrdinal() const { return -1; }
    // Its extra effects, drawn after its body.
    virtual void drawEffects(render::RenderWorld&) {}
    // A set piece carries it: a boss that arrives in a vehicle is told every step what the
    // vehicle does (0 flying, 1 coming down, 2 time to jump off) and where it is. Kinds
    // that ride nothing ignore it.
    virtual void setRootTransform(int32_t /*phase*/, const Mat4& /*vehicle*/) {}
    // The test room's switches: a passive enemy does not attack, a watching one keeps its
    // eyes on the hero.
    virtual void setPlayroomFlags(bool /*passive*/, bool /*watch*/) {}
    // Takes a free weapon of the kind lying near it into its hand.
    virtual void takeWeaponOfKind(int32_t /*kind*/) {}
    // Called every step by the hero that holds it, with the holder's body point and facing.
    virtual void followHolder(const Vec3& /*holderPoint*/, float /*holderFacing*/) {}
    bool isHero() const override { return false; }

    std::string characterName;
    int32_t life = 0;
    int32_t fullLife = 0;
    bool done = false;       // its death has played out
    bool keepCorpse = false; // its body stays on the ground
    bool stageKill = false;  // a sweep blow killed it: out of play, it takes no further blows
    bool framed = false;     // takes part in the fight: the camera frames it
    int32_t framingWeight = 0;
    // Its life bar on the HUD: the slot offset (160 × the player index of the hero fighting
    // it, -1 hidden) and the seconds it stays shown.
    int32_t lifeBarSlot = -1;
    float lifeBarTime = 0;
    // The part of its life bar that still shows a recent loss; the HUD runs it back.
    float lifeLag = 0;
    render::SceneLight ownLight;
    bool ownLightOn = false;

protected:
    using Character::Character;
};

inline void StageHero::setOpponent(StageEnemy* enemy) {
    if (opponent && opponent != enemy) opponent->lifeBarSlot = -1;
    opponent = enemy;
    if (!enemy) return;
    enemy->lifeBarTime = 2.5f;
    enemy->lifeBarSlot = 160 * playerIndex;
}

} // namespace vorn::gameplay

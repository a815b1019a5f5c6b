#pragma once
// Roger, the bazooka boss: he arrives hanging from a helicopter that a stage script flies,
// fires missiles at a hero who comes near while it flies, aiming by twisting his spine,
// jumps off when the script says so and lands. On the ground he punches with the bazooka,
// combos, leaps into a missile shot and fires missiles at a far hero; missiles never hurt
// him, and his spine bends as he loses life.
#include "gameplay/enemies/enemy.h"

namespace vorn::gameplay {

class Roger : public Enemy {
public:
    Roger(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin, const EnemySpawn& spawn);

    void update() override;
    int32_t receiveBlow(const Blow& blow) override;
    int32_t receiveTake(const TakeInfo& take) override;
    void setRootTransform(int mode, const Mat4& transform) override;
    bool think() override;
    bool attackAllowsFall() override;
    void orient() override;
    int32_t clipForStatus() override;
    // The root transform of the helicopter he hangs from, for the stage script.
    const Mat4& rootTransform() const { return root; }
    int32_t helicopterPhase() const { return phase; }

    // ---- The fight.
    bool decide();
    void startAttack(int32_t kind, bool noBlend, bool keepClip, int32_t voice);
    void startJump();
    void backToWaiting(bool atPelvis);
    void fightingStep();
    void jumpStep();
    void fireMissile();
    void updateBlows();

    // ---- The helicopter.
    void helicopterStep();
    void aimFromHelicopter(const Vec3& axis);
    float aimError(float twist);

    float aimTwist = 0;
    float aimWeight = 1;
    int32_t helicopterClip = -1, punchClip = -1, comboClip = -1, missileClip = -1, jumpClip = -1;
    int32_t bazookaBone = -1;
    int32_t phase = 0;
    Mat4 root;
    float missileTimer = 0;
    float cooldown = 4.0f;
    float minDistSq = 39.0f;
    bool heliFired = false, attackFired = false;
    bool jumpLanded = false;
    int32_t traceCounter = 0;

private:
    int32_t attackClip(int32_t kind) const;
    void settle();
    void punch();
    void trace();
    Vec3 aimAxis;
};

} // namespace vorn::gameplay

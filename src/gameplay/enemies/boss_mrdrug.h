#pragma once
// MrDrug, the last boss: he drops in with a jump that fires two shots, fights with a quake
// punch, a combo, a turn attack and a jump-shot, head-butts a long combo back, and cannot be
// killed in his first form: knocked out, he transforms while lying (a blast that knocks away
// everyone near him) and gets up with half his life, chrome from then on. Knocked out in that
// final form he dies, and his death strikes down every other enemy of the stage.
#include <deque>
#include <string>

#include "gameplay/enemies/enemy.h"
#include "render/world/classic_material.h"

namespace vorn::gameplay {

// His tuning, from the definition's "features"."boss".
struct MrDrugTuning {
    float fightDistanceSq = 3.0f;
    float waitingTime = 0.5f;
    float quakeShake = 0.5f;
    float quakeToleranceSq = 0.1f;
    int32_t quakePower = 12;
    int32_t punchPower = 12; // the hand blow of the quake punch
    float punchToleranceSq = 0.5f;
    int32_t turnPower = 10;
    float turnToleranceSq = 0.2f;
    int32_t headPower = 10;
    float headToleranceSq = 0.15f;
    float comboWindow = 1.5f;
    float comboMin = 0.8f;
    float jumpShotVy0 = -1.8f;
    float groundEps = 0.25f;
    float jumpShotUp = 0.5f;
    float riseVy0[2] = {-0.09f, -3.06f};
    float entranceVy0 = -4.41f;
    float entrancePush = -3.36f / 80; // per 12.5 ms tick
    float entranceSlowMo = 0.5f;
    float transformAt = 8.433f;
    float transformRevive = 10.0f;
    float transformDeath = 11.367f;
    float transformToleranceSq = 8.0f;
    int32_t transformPower = 15;
    std::string texture = "spheremap.bmp";
};

// A wrongly typed value throws the JSON library's type error (the boss is then not made).
// "jumpShot"."dir" and "rise"."vy0" arrays too short for the element asked keep the defaults.
MrDrugTuning readMrDrugBoss(const Enemy& e);

class MrDrug : public Enemy {
public:
    MrDrug(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin, const EnemySpawn& spawn);
    ~MrDrug() override;

    void update() override;
    int32_t receiveBlow(const Blow& blow) override;
    int32_t receiveTake(const TakeInfo& take) override;
    void draw(render::RenderWorld& world) override;
    bool think() override;
    int32_t clipForStatus() override;

    // ---- The fight.
    bool decide();
    void walkStep();
    void startAttack(int32_t kind, bool noBlend);
    void startJumpShot();
    void startCounter();
    void fightingStep();
    void jumpShotStep();
    void updateBlows();
    void shoot(const Vec3& d1, const Vec3& d2);
    void toWaiting(float progress);

    // ---- Blows, falls, the transformation and death.
    void isHitStep();
    void risingStep();
    void thrownStep();
    void knockDownCry();
    void transform();
    void die();

    MrDrugTuning tuning;
    int32_t jumpClip = -1, punchClip = -1, comboClip = -1, headHitClip = -1;
    bool shotFired = false;
    bool transformed = false;
    bool finalDeath = false;
    gl::Texture* transformTexture = nullptr;
    // His own copies of his mesh instances' materials in the final form. A deque: growing it
    // never moves the copies that the render world's instances point at.
    std::deque<MeshMaterial> transformMaterials;

private:
    void poseBoss(float dt);
    void enteringStep();
    void heightStep();
    bool grounded() const;
    bool waitCycle();
    bool walkOrKeep();
    void settle();
    void startWalkingBlend();
};

} // namespace vorn::gameplay

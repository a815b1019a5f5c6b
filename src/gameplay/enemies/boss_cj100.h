#pragma once
// Cj100, the robot boss: an enemy that enters with one of two entrance clips, punches when
// near, jump-shoots at a middle distance and fires a missile volley from afar, counters a
// long combo, rises into a jump-shot when badly hurt, leans as it loses life and blows
// itself up when it dies.
#include "gameplay/characters/blow_trails.h"
#include "gameplay/enemies/enemy.h"

namespace vorn::gameplay {

// Cj100's tuning, from the definition's "features"."boss" (a missing or mistyped number keeps
// its default).
struct Cj100Tuning {
    float fightDistanceSq = 2.0f;
    float noShotTime = 5.0f;
    float unhitTime = 0.15f;
    float jumpShotVy0 = -0.226f;
    float jumpShotGroundEps = 0.25f;
    float comboWindow = 1.5f;
    float comboMin = 1.0f;
    // Per band (behaviour 0, any other): the squared distances of punch1, punch2, jump-shot.
    float bands[2][3] = {{2, 6, 8}, {2, 4, 10}};
    int32_t punchPower[2] = {10, 14};
    float punchToleranceSq[2] = {0.2f, 0.2f};
};

Cj100Tuning readCj100Tuning(const Enemy& e);

class Cj100 : public Enemy {
public:
    Cj100(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin, const EnemySpawn& spawn);

    void update() override;
    int32_t receiveBlow(const Blow& blow) override;
    void draw(render::RenderWorld& world) override;
    bool think() override;
    void onDeath() override;
    void orient() override;
    int32_t clipForStatus() override;

    bool decide();
    void startPunch(int32_t index, bool trail);
    void startJumpShot();
    void startVolley();
    void fireMissile(int32_t bone);

    Cj100Tuning tuning;
    int32_t entranceKind = 0;
    bool firstVoice = false;
    float noShotTimer = 0;
    bool fired = false;
    bool stepVoice[2] = {false, false};
    int32_t punchClips[2] = {-1, -1};
    int32_t jumpClip = -1, volleyClip = -1;
    BlowTrails trails;

private:
    void poseBoss(float dt);
    void walkStep();
    void risingStep();
    void jumpShotStep();
    void volleyStep();
    void heightStep();
    void punchBlows();
    // The jump-shot from where the body is: its clip from the start, the shot timers armed.
    void jumpShotFrom(bool blendKept);
};

} // namespace vorn::gameplay

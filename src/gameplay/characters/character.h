#pragma once
// The base of every fighter on a stage (heroes, enemies, bosses): what the stage reads and
// writes of any fighter, and the operations through which fighters hit each other.
#include <cstdint>

#include "app/core/math.h"
#include "gameplay/world/blow.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

struct StageWorld;

class Character {
public:
    virtual ~Character();
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // One step of the fighter's behaviour.
    virtual void update() = 0;
    // 0 no effect, 1 a hit, 2 parried or a reaction, else the fighter's points on a kill.
    virtual int32_t receiveBlow(const Blow& blow) = 0;
    // The base cannot be taken.
    virtual int32_t receiveTake(const Take& take);
    // Poses the skeleton and submits the model.
    virtual void draw(render::RenderWorld& world) = 0;
    virtual bool isHero() const = 0;

    // The node's world position: its translation in the posed skeleton plus modelOrigin;
    // modelOrigin itself for -1 and for any index the skeleton does not have.
    virtual Vec3 bonePosition(int32_t node) const;

    void setFade(float value) { fade = value; }

    StageWorld* stage = nullptr;
    Vec3 bodyPoint;   // the pelvis's world position, stored by the fighter's update
    Vec3 position;    // its place on the stage
    Vec3 modelOrigin; // where the posed skeleton stands
    float heading = 0;
    float headingCos = 1, headingSin = 0;
    int32_t rUpperArmBone = -1;
    float fade = -1;       // opacity while fading, -1 when no fade applies
    bool isCorpse = false; // kept lying on the ground by the stage
    float corpseAge = 0;

protected:
    explicit Character(StageWorld* world) : stage(world) {}
};

} // namespace vorn::gameplay

#pragma once
// The records through which fighters (and the stage's props) reach each other: a blow
// that strikes, and a take that grabs, holds or throws.
#include <array>
#include <cstdint>

#include "app/core/math.h"

namespace vorn::gameplay {

class Character;

// One blow as its receiver sees it; built on the stack for each delivery and not kept.
// The receiver answers 0 (no effect), 1 (hit), 2 (parried or a reaction) or, on a kill,
// the victim's points value.
struct Blow {
    int32_t power = 0;
    int32_t blowId = 0;
    int32_t pointCount = 1; // 1 to 5: how many of points are valid
    float angle = 0;        // radians
    float toleranceSq = 0;
    bool blood = false;
    std::array<Vec3, 5> points{};
};

// A blow of one point.
inline Blow pointBlow(int32_t power, int32_t id, const Vec3& at, float angle, float toleranceSq, bool blood) {
    Blow b;
    b.power = power;
    b.blowId = id;
    b.pointCount = 1;
    b.points[0] = at;
    b.angle = angle;
    b.toleranceSq = toleranceSq;
    b.blood = blood;
    return b;
}

// What the hold and throw code hands to the fighter it grabs, holds, strikes in the hold,
// throws or lets go, and what a held fighter hands back to counter-throw its holder.
struct TakeInfo {
    int32_t power = 0;       // a hold blow's or throw's damage; 0 a plain hold request; -1 lets go
    int32_t takeId = 0;      // the hold blow's number within its hold combo
    int32_t type = 0;        // what is asked: 0 grab or hold, else the throw's taking type
    float grabReachSq = 0;   // squared distance within which a grab works
    float angle = 0;         // the taker's facing
    float distanceSq = 1e9f; // the taker's squared distance to the fighter asked
    bool plainTake = false;  // asked as a hold jump lands: the held fighter turns to the holder anew
    Vec3 point;              // the taker's body (pelvis) position
    Vec3 ground;             // the taker's ground position
    Character* taker = nullptr;
};

} // namespace vorn::gameplay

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

// What the hold and throw code hands to the fighter it grabs.
struct Take {
    int32_t power = 0;
    int32_t takeId = 0;
    int32_t type = 0;
    float angle = 0;
    Vec3 point;
    Character* taker = nullptr;
};

} // namespace vorn::gameplay

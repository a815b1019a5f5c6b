#pragma once
// The stage script kinds, each made by name, and the small pieces they share: blows
// handed to every fighter of a list, distances on the ground plane and matrix products.
#include <memory>
#include <string>
#include <vector>

#include "app/core/maker_table.h"
#include "app/core/math.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/world/blow.h"

namespace vorn::gameplay {

class StageScript;

// The helicopter that brings stage 1b's boss ("stage1b").
std::unique_ptr<StageScript> makeHelicopterScript();
// Stage 2b's disco: swinging lamps, strobe and haze ("stage2b").
std::unique_ptr<StageScript> makeDiscoScript();
// Stage 4b's demolition ball ("stage4b").
std::unique_ptr<StageScript> makeDemolitionScript();
// Stage 4c's bulldozer ("stage4c").
std::unique_ptr<StageScript> makeBulldozerScript();
// Stage 6b's reinforcements around the last boss ("stage6b").
std::unique_ptr<StageScript> makeReinforcementsScript();
// The enemy play room ("playroom").
std::unique_ptr<StageScript> makePlayroomScript();

// The kinds by their exact names.
const MakerTable<ScriptMaker>& stageScriptKinds();

namespace scripts {

constexpr float kHalfTurn = 3.1416f;
constexpr float kFullTurn = 6.2832f;

using gameplay::pointBlow;

// Hands the blow to every fighter of the list as it stands now (the list may change while
// they take it); answers how many of them answered anything but 0.
template <class Fighter>
int strikeAll(const std::vector<Fighter*>& fighters, const Blow& blow) {
    const std::vector<Fighter*> copy = fighters;
    int answered = 0;
    for (Fighter* f : copy)
        if (f->receiveBlow(blow) != 0) ++answered;
    return answered;
}

inline float groundDistanceSq(const Vec3& a, const Vec3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

inline Vec3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

// The product a · b: b applied first, then a (multiply takes its factors the other way).
inline Mat4 product(const Mat4& a, const Mat4& b) { return multiply(b, a); }

} // namespace scripts

} // namespace vorn::gameplay

#pragma once
// The stage's props in play: the objects of the stage file's "props" with their collision
// boxes. Breakable ones lose life to blows, play a hit animation, break with a break
// animation, drop a power-up or a weapon and are then removed or faded out; cars explode
// instead, hurting the enemies around them, and give way to a wreck whose fall crushes whoever
// stands under it and which then smokes. Set up once at load, advanced once a tick, drawn
// every frame.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/math.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/world/blow.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;
struct StagePlanes;
struct PropDef;
struct StageDef;

// What a prop is doing.
enum class PropAnim : int32_t { None = -1, Hit = 0, Break = 1, Idle = 2 };

struct StageProp {
    const PropDef* def = nullptr;
    std::string name; // its mesh, for messages
    int32_t life = 0;
    // 0 nothing, 1 to 10 a power-up of type code - 1, 11 and above a weapon of kind code - 11.
    int32_t drop = 0;
    PropAnim animState = PropAnim::None;
    float frame = 0; // of the running animation, 30 a second
    bool gone = false;
    bool hidden = false;
    bool broken = false;
    float opacity = 1;  // while broken
    float fadeLeft = 0; // seconds of the fade after the break
    bool detail = false;
    int32_t node = -1;         // in the stage model
    int32_t specularNode = -1; // in the ".x" scene model
    int32_t glassNode = -1;    // its compound glass, in the ".x" scene model
    int32_t animCount = 0;     // its own "nAnims"
    PropMotion motion;
    Mat4 restMotion; // the motion at the idle start
};

// The stage file's rules of the props, read once at load; entries that name no prop are
// left out with a warning.
struct PropRules {
    std::vector<uint8_t> hidden; // per prop: "hiddenProps"
    int32_t pointsBigDivisor = 4;
    std::vector<std::pair<int32_t, std::string>> compound; // prop, glass node
    // "carExplosions"
    std::vector<int32_t> cars;
    int32_t carPower = 10;
    int32_t carBlow = 100;
    float carRadiusSq = 10;
    int32_t wreckOffset = 25;
    int32_t carPoints = 2000;
    std::string detailTexture = "sporco.bmp";
    // "wrecks"
    std::vector<int32_t> wrecks;
    float crushFrames = 8;
    int32_t crushPower = 10;
    int32_t crushBlow = 100;
    float crushTolerance = 0.1f;
    int32_t smokeSlotBase = 6;
};

// A load-time complaint about one key of the stage file: its trail ("props[3].mesh") and why.
using StageFileWarning = std::function<void(const std::string& key, const std::string& reason)>;

// Reads the rules; tells warn about every entry it leaves out (a prop number outside the
// list, a divisor below 1).
PropRules readPropRules(const StageDef& def, const StageFileWarning& warn);

// The prop's floors: its "tops", else its box top; nothing beyond the floor table's size.
void addPropFloors(StagePlanes& planes, int prop, const PropDef& def);

// The list position at which the last prop hit stopped. Process-wide and never reset: the
// 2001 game's shared margin follows it from one stage to the next.
int32_t& lastPropScan();

class StageProps {
public:
    // After the scene models: records, random drops, nodes, motions, idle loops, hidden props
    // and compound glass. Draws the stage random generator for every prop that drops at random.
    void setup(Stage& stage);
    // A blow reaches the props of the current checkpoint: -1 none hit, -2 an unbreakable
    // prop, 0 damaged, 500 broken, a car's "points" when it explodes.
    int hit(Stage& stage, const Blow& blow);
    // Once a tick: fades, animations, the end of breaks, wreck crushing and smoke.
    void updateWrecks(Stage& stage);
    // kind 0 joins the prop to the checkpoints that hold sourceProp (every one for -1);
    // 1 also adds its floors and box; 2 only its floors and box.
    void addCollision(Stage& stage, int prop, int sourceProp, int kind);
    // The prop stops existing for collision and its ambient sounds.
    void forget(Stage& stage, int prop);
    // The props, then their glass breaks, into the frame; materials go into the frame list.
    void draw(Stage& stage, render::RenderWorld& out, std::deque<MeshMaterial>& frameMaterials) const;

    bool isCar(int prop) const;
    bool isWreck(int prop) const;
    bool valid(int prop) const { return prop >= 0 && prop < int(list.size()); }

    // The props as a list, in prop order.
    size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    StageProp& operator[](size_t i) { return list[i]; }
    const StageProp& operator[](size_t i) const { return list[i]; }
    auto begin() { return list.begin(); }
    auto end() { return list.end(); }
    auto begin() const { return list.begin(); }
    auto end() const { return list.end(); }

    std::vector<StageProp> list;
    PropRules rules;
    int32_t traceAnim = -1; // VORN_TRACE_PROPANIM: the prop whose motion is logged each frame

private:
    std::vector<int32_t> wreckScratch_; // the checkpoint's props, copied each tick
    void dropItem(Stage& stage, int prop);
    void explodeCar(Stage& stage, int car);
    void crush(Stage& stage, int wreck);
    void startWreckSmoke(Stage& stage, int wreck);
};

} // namespace vorn::gameplay

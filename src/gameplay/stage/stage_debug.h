#pragma once
// The stage's debug switches: the one-shot triggers of the game tick (a prop broken, an
// explosion, a missile, the items laid), the trace lines of the tick's sections, and what of
// them has fired in this run. (The named events that take screenshots or freeze the
// simulation are the stage world's, stageDebugEvent.)
#include <cstdint>

#include "app/core/math.h"

namespace vorn::gameplay {

class Stage;
struct StageWorld;

// VORN_BREAK_PROP "index[,seconds]", VORN_EXPLODE_AT "x,y,z[,seconds]" and VORN_MISSILE_AT
// "x,y,z,dx,dy,dz[,seconds]", read at load; a trigger whose text does not read stays off.
struct DebugTriggers {
    bool breakProp = false;
    int32_t breakPropIndex = -1;
    float breakPropAt = 3;
    bool explode = false;
    Vec3 explodePoint;
    float explodeAt = 8;
    bool missile = false;
    Vec3 missileFrom, missileDirection;
    float missileAt = 8;
};

DebugTriggers readDebugTriggers();

// What the debug switches have done so far in this run: each of these fires once per run,
// also across stages.
struct DebugRunState {
    bool propBroken = false, exploded = false, missileFired = false, itemsTold = false;
    bool exitMenuOpened = false, exitMenuClosed = false;
    bool lightTold = false;
};

DebugRunState& debugRunState();

// The tick's "objects" triggers, each once per run when its time has come.
void fireDebugTriggers(Stage& stage, const DebugTriggers& triggers);

// The VORN_LAY_ITEMS line, once per run.
void tellLayItems(const Stage& stage);

// The VORN_TRACE line of a tick section.
void traceSection(int32_t step, const char* name);

} // namespace vorn::gameplay

/*
 * Parses the debug triggers from the switches' text and fires each when stage time passes its
 * moment. Flags in the shared DebugRunState are set just before an action runs, so that later
 * ticks skip it. The trigger settings themselves are never changed here.
 */
#include "gameplay/stage/stage_debug.h"

#include <cmath>
#include <cstdio>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

DebugTriggers readDebugTriggers() {
    DebugTriggers t;
    if (const char* text = switches::text(Switch::BreakProp))
        t.breakProp = std::sscanf(text, "%d,%f", &t.breakPropIndex, &t.breakPropAt) >= 1;
    if (const char* text = switches::text(Switch::ExplodeAt)) {
        Vec3& p = t.explodePoint;
        t.explode = std::sscanf(text, "%f,%f,%f,%f", &p.x, &p.y, &p.z, &t.explodeAt) >= 3;
    }
    if (const char* text = switches::text(Switch::MissileAt)) {
        Vec3& p = t.missileFrom;
        Vec3& d = t.missileDirection;
        // A direction of all zeros keeps the trigger off, since it gives the shot no heading.
        t.missile = std::sscanf(text, "%f,%f,%f,%f,%f,%f,%f", &p.x, &p.y, &p.z, &d.x, &d.y, &d.z, &t.missileAt) >= 6 &&
                    (d.x != 0 || d.y != 0 || d.z != 0);
    }
    return t;
}

DebugRunState& debugRunState() {
    static DebugRunState state;
    return state;
}

void Stage::debugEvent(StageWorld& w, const char* event) { stageDebugEvent(w, event); }

void fireDebugTriggers(Stage& stage, const DebugTriggers& t) {
    DebugRunState& run = debugRunState();
    StageWorld& world = stage.world;
    // The flag is set only when every condition holds, so a prop of a later checkpoint stays
    // pending past its time until checkpointHasProp accepts it.
    if (t.breakProp && !run.propBroken && world.time > t.breakPropAt && t.breakPropIndex >= 0 &&
        t.breakPropIndex < int(stage.props.size()) && stage.checkpointHasProp(t.breakPropIndex)) {
        run.propBroken = true;
        const int index = t.breakPropIndex;
        const std::vector<PropDef>& defs = stage.definition->props;
        const PropDef* def = index < int(defs.size()) ? &defs[size_t(index)] : nullptr;
        Blow blow;
        blow.power = 1000;
        blow.blowId = 0;
        blow.pointCount = 1;
        // propHit is not told the index, only this point at half the prop's height: pos.y 0 and
        // height 1.2 give 0.6. Without a definition the point keeps its default.
        if (def) blow.points[0] = {def->pos.x, def->pos.y + def->height * 0.5f, def->pos.z};
        stage.debugEvent(world, "break prop");
        const int answer = stage.propHit(blow);
        logInfo("debug: prop {} ({}) hit: {}", index, stage.props[size_t(index)].name, answer);
    }
    if (t.explode && !run.exploded && world.time > t.explodeAt) {
        run.exploded = true;
        const Vec3& p = t.explodePoint;
        logInfo("debug: an explosion at ({:.2f},{:.2f},{:.2f}) t={:.1f}", p.x, p.y, p.z, world.time);
        stage.explode(0, p);
    }
    if (t.missile && !run.missileFired && world.time > t.missileAt) {
        run.missileFired = true;
        const Vec3& p = t.missileFrom;
        const Vec3& d = t.missileDirection;
        logInfo("debug: a missile from ({:.2f},{:.2f},{:.2f}) t={:.1f}", p.x, p.y, p.z, world.time);
        // The angle is measured from +z towards +x: direction (0, 0, 1) gives 0 and (1, 0, 0)
        // gives a quarter turn.
        stage.fireShot(0, p, d, std::atan2(d.x, d.z), -1);
    }
}

void tellLayItems(const Stage& stage) {
    DebugRunState& run = debugRunState();
    // itemsTold is set only once the switch is found on, so calls made with it off do not use up
    // the line.
    if (run.itemsTold || !switches::set(Switch::LayItems)) return;
    run.itemsTold = true;
    logInfo("stage {}: VORN_LAY_ITEMS - nothing to lay: this build has no power-ups or weapons", stage.id());
}

void traceSection(int32_t step, const char* name) {
    if (switches::set(Switch::Trace)) logInfo("trace {} {}", step, name);
}

} // namespace vorn::gameplay

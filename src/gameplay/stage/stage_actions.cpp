/*
 * Turns JSON action lists into changes on the stage. Each element is read into an Action, its
 * condition is tested, and its op name picks a branch that edits the lights, hints, weapons,
 * scenery, route or sounds directly. A delay parks its nested list in delayedActions, and the
 * per-step countdown later feeds that list back through the same run. The Stage methods at the end
 * only forward to this component.
 */
#include "gameplay/stage/stage_actions.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

// The tests present are joined by "and"; an action without a condition passes.
bool StageActions::condition(const Stage& stage, const ActionCondition& c) const {
    if (!c.has) return true;
    const StageProps& props = stage.props;
    const GameContext& ctx = stage.context();
    // Reports false for an index outside the prop list and leaves life untouched, so the two prop
    // tests can treat a missing prop differently.
    auto propLife = [&](int n, int32_t& life) {
        if (n < 0 || n >= int(props.size())) return false;
        life = props[size_t(n)].life;
        return true;
    };
    int32_t life = 0;
    // A missing prop fails "alive" here, while on the next line it passes as destroyed.
    if (c.hasPropAlive && !(propLife(c.propAlive, life) && life >= 1)) return false;
    if (c.hasPropDestroyed && propLife(c.propDestroyed, life) && life > 0) return false;
    if (c.hasPlayersAtLeast && !(stage.world.numPlayers >= c.playersAtLeast)) return false;
    // Without settings the tests assume 2 and 10: "lights detail below 2" then fails and "music
    // volume above 0" holds.
    const int lightsDetail = ctx.settings ? ctx.settings->lightsDetail : 2;
    const int musicVolume = ctx.settings ? ctx.settings->musicVolume : 10;
    if (c.hasLightsDetailBelow && !(lightsDetail < c.lightsDetailBelow)) return false;
    if (c.hasMusicVolumeAbove && !(musicVolume > c.musicVolumeAbove)) return false;
    return true;
}

void StageActions::run(Stage& stage, const Json& list) {
    // Each condition is tested right before its own action, so it sees whatever the earlier
    // elements changed.
    for (const Json* element : actionElements(list)) {
        const Action action = readAction(*element);
        if (!condition(stage, action.condition)) continue;
        runOne(stage, action);
    }
}

void StageActions::runOne(Stage& stage, const Action& a) {
    const GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    StageWorld& world = stage.world;
    StageScenery& scenery = stage.scenery;
    StageRoute& route = stage.route;
    const std::string& op = a.op;
    if (op == "lightOn") {
        stage.lightsOn(a.lights);
    } else if (op == "lightOff") {
        stage.lightsOff(a.lights);
    } else if (op == "arrow") {
        stage.hints.placeArrow(a.kind, a.pos, a.yaw, a.time, a.up, a.up2);
    } else if (op == "text") {
        stage.hints.showSign(a.kind, a.pos, a.time);
    } else if (op == "addWeapon") {
        // The kind is checked here because it comes straight from the stage file; a bad one costs
        // this action only, and the rest of the list still runs.
        if (a.type < 0 || a.type >= kWeaponKinds)
            logWarn("stage {}: action 'addWeapon' names weapon kind {}, which does not exist; it is skipped", id,
                    a.type);
        else stage.weapons.add(a.type, a.id, a.pos);
    } else if (op == "addPowerup") {
        if (a.type < 0 || a.type >= kPowerUpTypes)
            logWarn("stage {}: action 'addPowerup' names power-up type {}, which does not exist; it is skipped", id,
                    a.type);
        else stage.powerUps.spawn(a.type, a.id, a.pos);
    } else if (op == "playMeshAnim") {
        for (MeshAnim& m : scenery.meshAnims)
            if (m.id == a.name) m.frame = 0;
    } else if (op == "seeThrough") {
        for (SeeThroughMesh& t : scenery.seeThroughMeshes)
            if (t.name == a.name) t.on = a.on;
    } else if (op == "showMesh" || op == "hideMesh") {
        // Only nodes under action control change: scenery and hidden ones.
        std::vector<NodeRole>& roles = scenery.nodeToProp;
        // Without a stage model the node is -1 and the action does nothing. The size test below
        // also covers a role table shorter than the model's node list.
        const int node = scenery.stageModel ? scenery.stageModel->findNode(a.name) : -1;
        if (node >= 0 && size_t(node) < roles.size() &&
            (roles[size_t(node)] == NodeRole::Scenery || roles[size_t(node)] == NodeRole::Hidden))
            roles[size_t(node)] = op == "showMesh" ? NodeRole::Scenery : NodeRole::Hidden;
    } else if (op == "delay") {
        // The current checkpoint is stored with the delay, since runDelayed drops the entry once
        // another checkpoint is current.
        delayedActions.push_back({a.seconds, route.currentCheckpoint, a.then});
    } else if (op == "spawnEvils") {
        if (!route.valid(route.currentCheckpoint)) return;
        std::vector<CheckpointEnemy>& list = route.checkpoints[size_t(route.currentCheckpoint)].enemies;
        // The old size is the index of the first added entry. With 5 entries and 2 added,
        // waitingSpawn goes from -1 to 5; if it already points at an earlier entry it stays there,
        // and an empty addition leaves it at -1.
        const size_t first = list.size();
        list.insert(list.end(), a.enemies.begin(), a.enemies.end());
        int32_t& waitingSpawn = stage.spawning.waitingSpawn;
        if (waitingSpawn == -1 && list.size() > first) waitingSpawn = int32_t(first);
        logInfo("stage {}: checkpoint {} adds {} enemies t={:.1f}", id, route.currentCheckpoint, a.enemies.size(),
                world.time);
    } else if (op == "setMaxEvilsPerGood") {
        world.maxEnemiesPerHero = a.value;
    } else if (op == "crossfadeMusic") {
        // In Stage::bossMusic a value of 0 begins the fade and a negative one means idle. With the
        // music volume at 0 no fade begins.
        if (ctx.settings && ctx.settings->musicVolume > 0) stage.sounds.bossMusicValue = 0;
    } else {
        logWarn("stage {}: unhandled action '{}'", id, op);
    }
}

// Copies the light and mesh elements into a new list and hands it to run, so their conditions
// still apply. A delay is left out together with any lights nested in it.
void StageActions::runVisual(Stage& stage, const Json& list) {
    Json visual = Json::array();
    for (const Json* element : actionElements(list)) {
        const std::string op = jsonText(*element, "op", "");
        if (op == "lightOn" || op == "lightOff" || op == "showMesh" || op == "hideMesh" || op == "seeThrough")
            visual.push_back(*element);
    }
    run(stage, visual);
}

void StageActions::runDelayed(Stage& stage) {
    const int32_t currentCheckpoint = stage.route.currentCheckpoint;
    const float step = stage.world.step;
    // Due lists are collected first and run after the loop: a list may hold another delay, and
    // pushing that onto delayedActions during the walk would invalidate the iterator. Such a new
    // delay starts its countdown at the next call.
    std::vector<JsonBox> due;
    for (auto it = delayedActions.begin(); it != delayedActions.end();) {
        // The entry is erased for good, so coming back to its checkpoint does not revive it.
        if (it->checkpoint != currentCheckpoint) {
            it = delayedActions.erase(it);
            continue;
        }
        it->timeLeft -= step;
        // With 0.05 left and steps of 0.02 the time goes 0.03, 0.01, -0.01, and the list runs on
        // the third step.
        if (it->timeLeft <= 0) {
            due.push_back(std::move(it->then));
            it = delayedActions.erase(it);
        } else {
            ++it;
        }
    }
    for (const JsonBox& then : due) run(stage, *then);
}

// Without a current checkpoint no prop belongs to it, so the answer is false.
bool Stage::checkpointHasProp(int prop) const {
    const CheckpointDef* current = route.current();
    if (!current) return false;
    const std::vector<int32_t>& list = current->props;
    return std::find(list.begin(), list.end(), prop) != list.end();
}

void Stage::runAction(const Json& list) { actions.run(*this, list); }

bool Stage::actionCondition(const ActionCondition& condition) const { return actions.condition(*this, condition); }

// Runs only the light and mesh actions; runAction is the one that runs a whole list.
void Stage::runActions(const Json& list) { actions.runVisual(*this, list); }

void Stage::runDelayedActions() { actions.runDelayed(*this); }

} // namespace vorn::gameplay

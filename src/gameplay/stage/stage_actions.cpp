#include <algorithm>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

namespace {

// Ops whose targets this build's stage does not hold (hints, pick-ups, weapons and the
// scene's animated, see-through and switchable meshes): each says so once per run.
void nothingToActOn(const std::string& stage, const std::string& op, const char* what) {
    static std::set<std::string> told;
    if (!told.insert(op).second) return;
    logInfo("stage {}: action '{}' has nothing to act on: this build has no {}", stage, op, what);
}

} // namespace

bool Stage::actionCondition(const ActionCondition& c) const {
    if (!c.has) return true;
    auto propLife = [&](int n, int32_t& life) {
        if (n < 0 || n >= int(props.size())) return false;
        life = props[size_t(n)].life;
        return true;
    };
    int32_t life = 0;
    if (c.hasPropAlive && !(propLife(c.propAlive, life) && life >= 1)) return false;
    if (c.hasPropDestroyed && propLife(c.propDestroyed, life) && life > 0) return false;
    if (c.hasPlayersAtLeast && !(world.numPlayers >= c.playersAtLeast)) return false;
    const int lightsDetail = ctx_.settings ? ctx_.settings->lightsDetail : 2;
    const int musicVolume = ctx_.settings ? ctx_.settings->musicVolume : 10;
    if (c.hasLightsDetailBelow && !(lightsDetail < c.lightsDetailBelow)) return false;
    if (c.hasMusicVolumeAbove && !(musicVolume > c.musicVolumeAbove)) return false;
    return true;
}

void Stage::runAction(const Json& list) {
    for (const Json* element : actionElements(list)) {
        const Action action = readAction(*element);
        if (!actionCondition(action.condition)) continue;
        runOneAction(action);
    }
}

void Stage::runOneAction(const Action& a) {
    const std::string& op = a.op;
    if (op == "lightOn") {
        lightsOn(a.lights);
    } else if (op == "lightOff") {
        lightsOff(a.lights);
    } else if (op == "arrow" || op == "text") {
        nothingToActOn(id_, op, "hints or signs");
    } else if (op == "addWeapon") {
        nothingToActOn(id_, op, "weapons");
    } else if (op == "addPowerup") {
        nothingToActOn(id_, op, "power-ups");
    } else if (op == "playMeshAnim") {
        for (MeshAnim& m : meshAnims)
            if (m.id == a.name) m.frame = 0;
    } else if (op == "seeThrough") {
        for (SeeThroughMesh& t : seeThroughMeshes)
            if (t.name == a.name) t.on = a.on;
    } else if (op == "showMesh" || op == "hideMesh") {
        // Only nodes under action control change: scenery and hidden ones.
        const int node = stageModel ? stageModel->findNode(a.name) : -1;
        if (node >= 0 && size_t(node) < nodeToProp.size() &&
            (nodeToProp[size_t(node)] == kSceneryNode || nodeToProp[size_t(node)] == kHiddenNode))
            nodeToProp[size_t(node)] = op == "showMesh" ? kSceneryNode : kHiddenNode;
    } else if (op == "delay") {
        delayedActions.push_back({a.seconds, currentCheckpoint, a.then});
    } else if (op == "spawnEvils") {
        if (!validCheckpoint(currentCheckpoint)) return;
        std::vector<CheckpointEnemy>& list = checkpoints[size_t(currentCheckpoint)].enemies;
        const size_t first = list.size();
        list.insert(list.end(), a.enemies.begin(), a.enemies.end());
        if (waitingSpawn == -1 && list.size() > first) waitingSpawn = int32_t(first);
        logInfo("stage {}: checkpoint {} adds {} enemies t={:.1f}", id_, currentCheckpoint, a.enemies.size(),
                world.time);
    } else if (op == "setMaxEvilsPerGood") {
        world.maxEnemiesPerHero = a.value;
    } else if (op == "crossfadeMusic") {
        if (ctx_.settings && ctx_.settings->musicVolume > 0) bossMusicValue = 0;
    } else {
        logWarn("stage {}: unhandled action '{}'", id_, op);
    }
}

void Stage::runActions(const Json& list) {
    Json visual = Json::array();
    for (const Json* element : actionElements(list)) {
        const std::string op = jsonText(*element, "op", "");
        if (op == "lightOn" || op == "lightOff" || op == "showMesh" || op == "hideMesh" || op == "seeThrough")
            visual.push_back(*element);
    }
    runAction(visual);
}

void Stage::runDelayedActions() {
    std::vector<JsonBox> due;
    for (auto it = delayedActions.begin(); it != delayedActions.end();) {
        if (it->checkpoint != currentCheckpoint) {
            it = delayedActions.erase(it);
            continue;
        }
        it->timeLeft -= world.step;
        if (it->timeLeft <= 0) {
            due.push_back(std::move(it->then));
            it = delayedActions.erase(it);
        } else {
            ++it;
        }
    }
    for (const JsonBox& then : due) runAction(*then);
}

void Stage::lightsOn(const std::vector<int32_t>& numbers) { switchLights(numbers, 1); }

void Stage::lightsOff(const std::vector<int32_t>& numbers) { switchLights(numbers, 0); }

// Numbers are positions in "stageLights"; those outside it, or naming no light, are ignored.
void Stage::switchLights(const std::vector<int32_t>& numbers, uint8_t on) {
    for (int32_t n : numbers) {
        if (n < 0 || n >= int(definition->stageLights.size())) continue;
        const int32_t k = definition->stageLights[size_t(n)];
        if (k >= 0 && k < int(lightSwitches.size())) lightSwitches[size_t(k)] = on;
    }
}

bool Stage::checkpointHasProp(int prop) const {
    if (!validCheckpoint(currentCheckpoint)) return false;
    const std::vector<int32_t>& list = checkpoints[size_t(currentCheckpoint)].props;
    return std::find(list.begin(), list.end(), prop) != list.end();
}

} // namespace vorn::gameplay

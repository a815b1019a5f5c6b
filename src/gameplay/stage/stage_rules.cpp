/*
 * Turns the JSON of a stage's exits, waves, boss section and action lists into plain records, with
 * defaults for absent members. readStageRules drives the work checkpoint by checkpoint and also
 * edits the definition, since unknown actions are taken out of its lists. Action lists stay JSON:
 * checkActionList reads each action through readAction to bring out errors and then drops the
 * record. Nested reads run inside a JsonKeyScope, which has to be open before the value is read
 * for an error to carry its key.
 */
#include "gameplay/stage/stage_rules.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "gameplay/stage/stage_def.h"

namespace vorn::gameplay {

namespace {

// Each element is read under its own index, so a bad third entry of "pool" is reported at pool, 2.
std::vector<int32_t> integerList(const Json& object, std::string_view key) {
    const Json& items = jsonList(object, key);
    JsonKeyScope scope(key);
    std::vector<int32_t> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        JsonKeyScope element(i);
        out.push_back(jsonInt(items[i]));
    }
    return out;
}

// A way of a fork: absent reads as an empty object, present it must be one.
WayRule readWay(const Json& branch, const char* name, bool defaultEnd) {
    WayRule w;
    const Json* way = jsonMember(branch, name);
    if (!way) {
        // An absent way still gets a camera rule, the one that an empty object yields for this
        // defaultEnd; its next stays -1.
        w.camera = readWayCamera(Json::object(), defaultEnd);
        return w;
    }
    JsonKeyScope scope(name);
    w.next = jsonInteger(*way, "next", -1);
    // The result is dropped; the call is there for its type check, and readWayCamera derives the
    // rule itself.
    jsonText(*way, "camera", "");
    w.camera = readWayCamera(*way, defaultEnd);
    if (const Json* all = jsonMember(*way, "allPlayers")) {
        JsonKeyScope zone("allPlayers");
        w.allPlayers = readStageZone(*all);
    }
    // The area is rebuilt point by point so that only usable points count. Entries with fewer than
    // two values are skipped and values after the second are dropped: [[0,0],[4],[4,4,9]] becomes
    // [[0,0],[4,4]], which is two points and so no area.
    Json polygon = Json::array();
    if (const Json* now = jsonMember(*way, "now"); now && now->is_object()) {
        auto zone = now->find("zone");
        if (zone != now->end() && zone->is_array()) {
            JsonKeyScope nowScope("now");
            JsonKeyScope zoneScope("zone");
            for (size_t i = 0; i < zone->size(); ++i) {
                const Json& p = (*zone)[i];
                if (!p.is_array() || p.size() < 2) continue;
                JsonKeyScope point(i);
                polygon.push_back(Json::array({p[0].get<float>(), p[1].get<float>()}));
            }
        }
    }
    // Has to come before the next line, which moves the polygon away.
    w.nowPoints = polygon.size();
    w.nowZone = readStageZone(Json{{"zone", std::move(polygon)}});
    return w;
}

// An "if" that is missing or not an object leaves the action without a condition. Each test has
// its own presence flag because 0 is a valid value: "propAlive": 0 is a test, an absent
// "propAlive" is none.
void readCondition(const Json& element, ActionCondition& c) {
    const Json* cond = jsonMember(element, "if");
    if (!cond || !cond->is_object()) return;
    JsonKeyScope scope("if");
    c.has = true;
    auto take = [&](const char* key, bool& has, int32_t& value) {
        if (cond->contains(key)) {
            has = true;
            value = jsonInteger(*cond, key, 0);
        }
    };
    take("propAlive", c.hasPropAlive, c.propAlive);
    take("propDestroyed", c.hasPropDestroyed, c.propDestroyed);
    take("playersAtLeast", c.hasPlayersAtLeast, c.playersAtLeast);
    // The comparison sign is part of the member's name in the stage file, as in "lightsDetail<":
    // 2.
    take("lightsDetail<", c.hasLightsDetailBelow, c.lightsDetailBelow);
    take("musicVolume>", c.hasMusicVolumeAbove, c.musicVolumeAbove);
}

int32_t requiredInt(const Json& object, std::string_view key) {
    const Json& v = jsonRequired(object, key);
    JsonKeyScope scope(key);
    return jsonInt(v);
}

// A member name read as a decimal number, with the conversion's standard texts.
int decimalName(const std::string& name) {
    try {
        return std::stoi(name);
    } catch (const std::invalid_argument&) {
        // The text of std::stoi's own exception depends on the standard library. Throwing anew
        // with a fixed text keeps the message the same everywhere, and the exception type is
        // preserved.
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

Vec3 requiredVec(const Json& object, std::string_view key) {
    const Json& v = jsonRequired(object, key);
    return jsonVec3Or(v, Vec3{});
}

} // namespace

// A null exit is a plain one with every default. The next index is not checked against the number
// of checkpoints here: the last of 4 gets next 4.
ExitRule readExitRule(const Json& exit, int index) {
    ExitRule r;
    r.next = index + 1;
    if (exit.is_null()) return r;
    // Read before the fork is told apart from the plain exit, so it holds for both.
    r.excludeBoss = jsonFlag(exit, "excludeBoss", false);
    if (const Json* branch = jsonMember(exit, "branch")) {
        JsonKeyScope scope("branch");
        r.isBranch = true;
        r.delay = jsonNumber(*branch, "delay", 5);
        r.whenEndPassed = readWay(*branch, "whenEndPassed", true);
        r.otherwise = readWay(*branch, "otherwise", false);
        // A fork stops here: its ways carry their own next, and plain members such as "never" or
        // "requirePropsDestroyed" beside a "branch" are not read and keep their defaults.
        return r;
    }
    r.requireEndPassed = jsonFlag(exit, "requireEndPassed", true);
    r.never = jsonFlag(exit, "never", false);
    r.requirePropsDestroyed = integerList(exit, "requirePropsDestroyed");
    if (const Json* all = jsonMember(exit, "allPlayers")) {
        JsonKeyScope zone("allPlayers");
        r.hasAllPlayers = true;
        r.allPlayers = readStageZone(*all);
    }
    r.orEndPassed = jsonFlag(exit, "orEndPassed", false);
    r.next = jsonInteger(exit, "next", index + 1);
    r.end = jsonFlag(exit, "end", false);
    return r;
}

// Every member is optional, so an empty wave object gives a wave with the defaults passed here.
// The key only serves to name actions in warnings.
WaveRule readWaveRule(const Json& wave, const std::string& key, const RuleWarning& warn) {
    WaveRule w;
    w.after = jsonNumber(wave, "after", 20);
    w.afterClear = jsonNumber(wave, "afterClear", 5);
    if (const Json* count = jsonMember(wave, "count")) {
        JsonKeyScope scope("count");
        w.hasCount = true;
        // The count is either one number or an object with a number per key. countIsObject tells
        // which of count and countByPlayers was filled; the keys are kept as text and not
        // converted.
        if (count->is_object()) {
            w.countIsObject = true;
            for (auto it = count->begin(); it != count->end(); ++it) {
                JsonKeyScope member(it.key());
                w.countByPlayers[it.key()] = jsonInt(it.value());
            }
        } else {
            w.count = jsonInt(*count);
        }
    }
    if (const Json* types = jsonMember(wave, "types")) {
        JsonKeyScope scope("types");
        if (types->is_array()) {
            for (size_t i = 0; i < types->size(); ++i) {
                JsonKeyScope element(i);
                // An array numbers its entries by position: [5, 7] gives (0, 5) and (1, 7). The
                // object form below names the entry instead, so {"2": 7} gives only (2, 7).
                w.types.emplace_back(int32_t(i), jsonInt((*types)[i]));
            }
        } else {
            // Everything that is not an array comes here. A bare number throws at it.key(), since
            // nlohmann gives keys to object iterators only.
            for (auto it = types->begin(); it != types->end(); ++it) {
                JsonKeyScope member(it.key());
                w.types.emplace_back(decimalName(it.key()), jsonInt(it.value()));
            }
        }
    }
    w.playerFactor = jsonFlag(wave, "playerFactor", true);
    const Json* onStart = jsonMember(wave, "onStart");
    w.onStart = JsonBox(onStart ? *onStart : Json::array());
    {
        JsonKeyScope scope("onStart");
        // The wave is const, so unknown actions are taken out of the record's list; readStageRules
        // filters "onEnter" and "onCleared" in the definition itself.
        checkActionList(*w.onStart, key + ".onStart", warn);
    }
    w.blocksExit = jsonFlag(wave, "blocksExit", true);
    return w;
}

// Without a "boss" section the record keeps its defaults and present stays false, so present has
// to be tested before the other fields mean anything.
BossRule readBossRule(const Json& document) {
    BossRule b;
    const Json* boss = jsonMember(document, "boss");
    if (!boss) return b;
    JsonKeyScope scope("boss");
    b.present = true;
    b.checkpoint = jsonInteger(*boss, "checkpoint", -1);
    b.director = jsonText(*boss, "director", "");
    b.type = jsonInteger(*boss, "type", -1);
    b.types = integerList(*boss, "types");
    b.interval = jsonNumber(*boss, "interval", 10);
    b.perHero = jsonInteger(*boss, "perHero", 2);
    b.capAtSlots = jsonFlag(*boss, "capAtSlots", false);
    // Reinforcements draw from the pool whenever the director runs the fight.
    if (b.director != "script") {
        // integerList is also used for optional lists, so the demand that "pool" exists has to be
        // made separately. It holds for an absent director too, which reads as "" and not as
        // "script". An empty pool passes here and is warned about in readStageRules.
        jsonRequired(*boss, "pool");
        b.pool = integerList(*boss, "pool");
    } else if (jsonMember(*boss, "pool")) {
        b.pool = integerList(*boss, "pool");
    }
    if (const Json* source = jsonMember(*boss, "slotSource")) {
        JsonKeyScope sourceScope("slotSource");
        b.hasSlotSource = true;
        b.slotSourceCheckpoint = jsonInteger(*source, "checkpoint", -1);
        b.slotSourceFrom = jsonInteger(*source, "from", 1);
    }
    b.whenCleared = jsonText(*boss, "whenCleared", "end");
    return b;
}

// Fills exits, hasWave and waves in step with def.checkpoints, so that one index serves all four.
// The definition must already hold its checkpoints and its JSON document.
StageRules readStageRules(StageDef& def, const RuleWarning& warn) {
    StageRules rules;
    const Json& doc = *def.json;
    {
        JsonKeyScope scope("checkpoints");
        for (size_t i = 0; i < def.checkpoints.size(); ++i) {
            JsonKeyScope entry(i);
            CheckpointDef& c = def.checkpoints[i];
            const std::string at = "checkpoints[" + std::to_string(i) + "]";
            {
                JsonKeyScope exitScope("exit");
                rules.exits.push_back(readExitRule(*c.exit, int(i)));
            }
            {
                JsonKeyScope listScope("onEnter");
                checkActionList(*c.onEnter, at + ".onEnter", warn);
            }
            {
                JsonKeyScope listScope("onCleared");
                checkActionList(*c.onCleared, at + ".onCleared", warn);
            }
            const bool hasWave = !c.wave->is_null();
            rules.hasWave.push_back(hasWave);
            JsonKeyScope waveScope("wave");
            // A checkpoint without a wave gets a default record to keep the indices aligned. Test
            // hasWave first, because that default looks like a real wave.
            rules.waves.push_back(hasWave ? readWaveRule(*c.wave, at + ".wave", warn) : WaveRule{});
        }
    }
    rules.boss = readBossRule(doc);
    if (rules.boss.present && rules.boss.director != "script" && rules.boss.pool.empty())
        logWarn("stage {}: \"boss.pool\" is empty: the boss section calls no reinforcements", def.id);
    if (const Json* difficulty = jsonMember(doc, "difficulty"); difficulty && difficulty->is_object()) {
        JsonKeyScope scope("difficulty");
        if (const Json* divisors = jsonMember(*difficulty, "evilCountDivisor"); divisors && divisors->is_object()) {
            JsonKeyScope divisorScope("evilCountDivisor");
            for (auto it = divisors->begin(); it != divisors->end(); ++it) {
                JsonKeyScope member(it.key());
                const float divisor = it.value().get<float>();
                // The name is converted before the divisor is judged, so a name that is no number
                // fails the load even when its divisor would be refused.
                const int heroes = decimalName(it.key());
                // Written as a negation so that NaN is refused as well, which divisor < 1 would
                // let through.
                if (!(divisor >= 1)) {
                    logWarn("stage {}: \"difficulty.evilCountDivisor.{}\" is {}: a divisor below 1 is refused, the "
                            "enemy list stays whole",
                            def.id, it.key(), divisor);
                    continue;
                }
                rules.evilCountDivisor[heroes] = divisor;
            }
        }
    }
    rules.spawnFirstImmediately = jsonFlag(doc, "spawnFirstImmediately", false);
    return rules;
}

// The pointers lead into the given list, so they hold only as long as it lives and is not changed.
std::vector<const Json*> actionElements(const Json& list) {
    std::vector<const Json*> out;
    if (list.is_array()) {
        for (const Json& e : list) out.push_back(&e);
    } else if (list.is_object()) {
        for (auto it = list.begin(); it != list.end(); ++it) out.push_back(&it.value());
    } else if (!list.is_null()) {
        out.push_back(&list);
    }
    return out;
}

// Fills only the members that the op uses and leaves the others at their defaults. An unknown op
// is no error here: the action comes back with its op and condition, and checkActionList decides
// what becomes of it. "crossfadeMusic" has no branch because nothing beyond these two is read for
// it.
Action readAction(const Json& element) {
    Action a;
    a.op = jsonText(element, "op", "");
    readCondition(element, a.condition);
    const std::string& op = a.op;
    if (op == "lightOn" || op == "lightOff") {
        a.lights = integerList(element, "lights");
    } else if (op == "arrow") {
        a.kind = jsonInteger(element, "kind", 0);
        a.pos = requiredVec(element, "pos");
        a.yaw = jsonNumber(element, "yaw", 0);
        a.time = jsonNumber(element, "time", 10);
        a.up = jsonNumber(element, "up", 0);
        a.up2 = jsonNumber(element, "up2", 0);
    } else if (op == "text") {
        a.kind = jsonInteger(element, "kind", 0);
        a.pos = requiredVec(element, "pos");
        a.time = jsonNumber(element, "time", 5);
    } else if (op == "playMeshAnim") {
        a.name = jsonText(element, "id", "");
    } else if (op == "addWeapon" || op == "addPowerup") {
        a.pos = requiredVec(element, "pos");
        // A number here, unlike the "id" of playMeshAnim, which is text and goes into name.
        a.id = requiredInt(element, "id");
        a.type = requiredInt(element, "type");
    } else if (op == "seeThrough") {
        a.on = jsonFlag(element, "on", true);
        a.name = jsonText(element, "mesh", "");
    } else if (op == "showMesh" || op == "hideMesh") {
        a.name = jsonText(element, "mesh", "");
    } else if (op == "delay") {
        a.seconds = jsonNumber(element, "s", 0);
        const Json* then = jsonMember(element, "then");
        // The nested list is carried along unread; checkActionList goes into it separately.
        a.then = JsonBox(then ? *then : Json::array());
    } else if (op == "spawnEvils") {
        const Json& enemies = jsonList(element, "enemies");
        JsonKeyScope scope("enemies");
        for (size_t i = 0; i < enemies.size(); ++i) {
            JsonKeyScope entry(i);
            a.enemies.push_back(readCheckpointEnemy(enemies[i]));
        }
    } else if (op == "setMaxEvilsPerGood") {
        a.value = jsonInteger(element, "value", 3);
    }
    return a;
}

// Has to be kept in step with readAction: an op that is read there but not listed here is taken
// out of the stage's lists at load.
bool knownActionOp(const std::string& op) {
    static const char* const ops[] = {
        "lightOn",    "lightOff", "arrow",    "text",  "playMeshAnim", "addWeapon",          "addPowerup",
        "seeThrough", "showMesh", "hideMesh", "delay", "spawnEvils",   "setMaxEvilsPerGood", "crossfadeMusic"};
    for (const char* known : ops)
        if (op == known) return true;
    return false;
}

void checkActionList(Json& list, const std::string& key, const RuleWarning& warn) {
    // Checks one element; false when it is to be taken out.
    auto check = [&](Json& element, const std::string& at) {
        // Comes before the test of the op, so a member of the wrong type, the condition's
        // included, throws even when the action would be dropped.
        Action a = readAction(element);
        if (!knownActionOp(a.op)) {
            // An empty std::function throws when called, hence the test. Without a receiver the
            // action is dropped silently.
            if (warn) warn(at, "unknown action '" + a.op + "'; it is skipped");
            return false;
        }
        if (a.op == "delay" && element.is_object()) {
            if (auto then = element.find("then"); then != element.end()) {
                JsonKeyScope scope("then");
                // Works on the element's own "then", not on the copy in the action read above,
                // which is discarded. The keys grow with the depth, as in
                // "checkpoints[1].onEnter[0].then[2]".
                checkActionList(*then, at + ".then", warn);
            }
        }
        return true;
    };
    if (list.is_array()) {
        // Kept elements move to a new array, so the indices in warnings are those of the stage
        // file: in [good, unknown, unknown] the last is still reported as [2], though only one
        // element is left.
        Json kept = Json::array();
        for (size_t i = 0; i < list.size(); ++i) {
            JsonKeyScope entry(i);
            if (check(list[i], key + "[" + std::to_string(i) + "]")) kept.push_back(std::move(list[i]));
        }
        list = std::move(kept);
    } else if (list.is_object()) {
        // The iterator advances only past a kept member, because erase already returns the one
        // after the removed member.
        for (auto it = list.begin(); it != list.end();) {
            JsonKeyScope entry(it.key());
            if (check(it.value(), key + "." + it.key())) ++it;
            else it = list.erase(it);
        }
    } else if (!list.is_null()) {
        check(list, key);
    }
}

} // namespace vorn::gameplay

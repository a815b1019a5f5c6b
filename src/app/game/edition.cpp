/*
 * Holds the rule changes of the build as plain values and describes each switch in one table of
 * small functions: whether it is on, how to turn it off and how to word it. Listing, switching off
 * and the start-up text all look through that table, so none of them names a single field. The
 * values live in the caller's GameplayChanges; nothing here keeps state between calls. A new
 * switch needs its field, a row in the table and its key in the record order.
 */
#include "app/game/edition.h"

#include <fmt/core.h>

namespace vorn {

// Starts from the default values, which are the 2001 rules, and raises each switch to its remaster
// value. A field left out here would stay at its 2001 rule.
GameplayChanges remasterGameplay() {
    GameplayChanges g;
    g.turnAboutBody = true;
    g.heldKeepsSliding = true;
    g.propHitOwnMargin = true;
    g.propHitHigher = true;
    g.guardStepTurn = true;
    g.guardSnap = true;
    g.propFadeSeconds = 1.0f;
    g.hintsUntilCheckpoint = true;
    g.steadyGuideArrows = true;
    g.goOnScreen = true;
    g.continuePrompt = true;
    // The neutral value of this field is 1, not 0, because it is a scale; its table row tests and
    // resets it accordingly.
    g.bodyWallScale = 1.25f;
    g.enemiesKeepOffHeroes = true;
    g.enemiesKeepOffEnemies = true;
    g.jumpBlowPlay = true;
    g.seamlessLoops = true;
    g.propCeilings = true;
    g.heliAim = true;
    g.rogerLandsInPlace = true;
    g.bobCounterMin = 0.55f;
    g.weaponThrowWindow = 0.1f;
    g.holdFirmKick = true;
    g.grabReachWithWalls = true;
    g.shotLifeBar = true;
    g.rotorSparesAfterBoss = true;
    g.rogerPistol = true;
    g.analogStick = true;
    // These two stick values are parameters of analogStick, not switches: they have no row and no
    // key, and they equal the defaults of the struct.
    g.stickWalkMin = 0.35f;
    g.stickWalkFullAt = 0.9f;
    g.holdLetGoTime = 0.25f;
    g.holdEarlyPress = 0.1f;
    g.forkNowAreas = true;
    g.quietGunShots = true;
    g.sparksFallOffEdges = true;
    g.distinctComboBlows = true;
    return g;
}

namespace {

// One row per switch: its key, how to read whether it is on, how to turn it off, and its
// phrase in the start-up line. The rows stand in the order of that line.
struct SwitchRow {
    // Compared exactly, case included, with the key a caller passes. It must also match an entry
    // of the record order.
    const char* key;
    // A plain function pointer, so the lambdas of the rows must not capture anything.
    bool (*on)(const GameplayChanges&);
    // Must leave the field in a state for which the row's on() is false, or the switch would still
    // be listed and worded as on.
    void (*off)(GameplayChanges&);
    // Called only for a switch that is on. The text brings its own leading space or comma, since
    // the caller joins phrases without a separator.
    std::string (*phrase)(const GameplayChanges&);
};

// Row for a bool field. The field name is also turned into the key string, so key and field cannot
// drift apart; the phrase is fixed text.
#define VORN_BOOL(k, text)                                                                                             \
    {                                                                                                                  \
#k, [](const GameplayChanges&                                                                                  \
                   g) { return g.k; }, [](GameplayChanges &                                                            \
                                          g) { g.k = false; },                                                         \
                                                            [](const GameplayChanges&) { return std::string(text); }   \
    }
// Row for a number whose 2001 value is 0: anything above 0 counts as on, and off writes 0. The
// text is a format string that receives the value, so bobCounterMin at 0.55 reads ", Bob counters
// 0.55 s into a combo".
#define VORN_NUM(k, text)                                                                                              \
    {                                                                                                                  \
#k, [](const GameplayChanges&                                                                                  \
                   g) { return g.k > 0; }, [](GameplayChanges &                                                        \
                                              g) { g.k = 0; }, [](const GameplayChanges&                               \
                                                                      g) { return fmt::format(text, g.k); }            \
    }

// Three rows are written out because the macros do not fit them. propFadeSeconds is a number whose
// phrase shows no value, bodyWallScale is off at 1 rather than 0, and analogStick is a bool whose
// phrase prints two other fields. With bodyWallScale at 1.25 the phrase is ", body walls x1.25"; a
// scale below 1 would count as on too.
const SwitchRow kRows[] = {
    VORN_BOOL(turnAboutBody, " turn about the body"),
    VORN_BOOL(heldKeepsSliding, ", held keeps sliding"),
    VORN_BOOL(propHitOwnMargin, ", prop hits within their own margin"),
    VORN_BOOL(propHitHigher, ", prop hits up to 0.8 m over their top"),
    VORN_BOOL(guardStepTurn, ", guard step turn"),
    VORN_BOOL(guardSnap, ", clip ends snapped to the guard"),
    {"propFadeSeconds", [](const GameplayChanges& g) { return g.propFadeSeconds > 0; },
     [](GameplayChanges& g) { g.propFadeSeconds = 0; },
     [](const GameplayChanges&) { return std::string(", broken props fade after their break"); }},
    VORN_BOOL(hintsUntilCheckpoint, ", hints blink until the next checkpoint"),
    VORN_BOOL(steadyGuideArrows, ", guide arrows steady"),
    {"bodyWallScale", [](const GameplayChanges& g) { return g.bodyWallScale != 1.0f; },
     [](GameplayChanges& g) { g.bodyWallScale = 1.0f; },
     [](const GameplayChanges& g) { return fmt::format(", body walls x{:.2f}", g.bodyWallScale); }},
    VORN_BOOL(enemiesKeepOffHeroes, ", enemies keep off the heroes"),
    VORN_BOOL(enemiesKeepOffEnemies, ", enemies keep off each other"),
    VORN_BOOL(jumpBlowPlay, ", jump blows play their clips"),
    VORN_BOOL(seamlessLoops, ", looping clips seamless"),
    VORN_BOOL(goOnScreen, ", GO! on the screen"),
    VORN_BOOL(continuePrompt, ", PRESS ANY KEY TO CONTINUE after the points"),
    VORN_BOOL(propCeilings, ", the props' boxes stop from below"),
    VORN_BOOL(heliAim, ", Roger aims from the helicopter"),
    VORN_BOOL(rogerLandsInPlace, ", Roger lands from the helicopter where he jumps"),
    VORN_NUM(bobCounterMin, ", Bob counters {:.2f} s into a combo"),
    VORN_NUM(weaponThrowWindow, ", weapons thrown with punch and kick {:.2f} s apart"),
    VORN_BOOL(holdFirmKick, ", kick starts the firm-hold punch for a hero without a firm-hold kick"),
    VORN_BOOL(grabReachWithWalls, ", grab reach with the body walls (the heroes that ask)"),
    VORN_BOOL(shotLifeBar, ", a shot enemy's life bar under its shooter"),
    VORN_BOOL(rotorSparesAfterBoss, ", the rotor blades spare the heroes once Roger is down"),
    VORN_BOOL(rogerPistol, ", Stage 1b's weapon before Roger a pistol"),
    {"analogStick", [](const GameplayChanges& g) { return g.analogStick; },
     [](GameplayChanges& g) { g.analogStick = false; },
     [](const GameplayChanges& g) {
         // With the remaster's values this prints "0.35..1 of the walk, full at 0.90". Turning
         // analogStick off leaves both numbers as they are.
         return fmt::format(", the left stick steers and walks as it points ({:.2f}..1 of the walk, full at {:.2f})",
                            g.stickWalkMin, g.stickWalkFullAt);
     }},
    VORN_NUM(holdLetGoTime, ", a hold let go after {:.2f} s of the stick back"),
    VORN_NUM(holdEarlyPress, ", punch / kick in a hold up to {:.2f} s before back"),
    VORN_BOOL(forkNowAreas, ", a fork's way taken at once with every hero in its choose-now area"),
    VORN_BOOL(quietGunShots, ", no hero shout firing a gun (bazooka, machine gun, pistol)"),
    VORN_BOOL(sparksFallOffEdges, ", explosion sparks land on the stage's floors, fall past its drop edges"),
    VORN_BOOL(distinctComboBlows, ", each ground combo blow with an id of its own"),
};

#undef VORN_BOOL
#undef VORN_NUM

// The record's own order of the keys (the start-up line has an order of its own).
const char* const kRecordOrder[] = {"turnAboutBody",        "heldKeepsSliding",      "propHitOwnMargin",
                                    "propHitHigher",        "guardStepTurn",         "guardSnap",
                                    "propFadeSeconds",      "hintsUntilCheckpoint",  "steadyGuideArrows",
                                    "goOnScreen",           "continuePrompt",        "bodyWallScale",
                                    "enemiesKeepOffHeroes", "enemiesKeepOffEnemies", "jumpBlowPlay",
                                    "seamlessLoops",        "propCeilings",          "heliAim",
                                    "rogerLandsInPlace",    "bobCounterMin",         "weaponThrowWindow",
                                    "holdFirmKick",         "grabReachWithWalls",    "shotLifeBar",
                                    "rotorSparesAfterBoss", "rogerPistol",           "analogStick",
                                    "holdLetGoTime",        "holdEarlyPress",        "forkNowAreas",
                                    "quietGunShots",        "sparksFallOffEdges",    "distinctComboBlows"};

// Linear search by content over the 33 rows. The pointer refers to the static table, so it stays
// valid for the whole run and nobody frees it.
const SwitchRow* rowOf(const std::string& key) {
    for (const auto& r : kRows)
        if (key == r.key) return &r;
    // Null means an unknown key, which the callers taking keys from outside must test.
    return nullptr;
}

} // namespace

// Reports every switch, on or off, in the record's order rather than the table's. For example,
// goOnScreen comes tenth here but fifteenth in the table.
std::vector<GameplaySwitch> gameplaySwitches(const GameplayChanges& g) {
    std::vector<GameplaySwitch> out;
    // The row is used without a null test, so each key of the record order must have a row. The
    // stored key points to the string literal, which outlives the returned list.
    for (const char* key : kRecordOrder) out.push_back({key, rowOf(key)->on(g)});
    return out;
}

// Changes one field in place. Turning off a switch that is already off also returns true, because
// the result tells whether the key is known, not whether anything changed.
bool turnGameplaySwitchOff(GameplayChanges& g, const std::string& key) {
    const SwitchRow* r = rowOf(key);
    // An unknown key leaves the changes untouched.
    if (!r) return false;
    r->off(g);
    return true;
}

// Walks the table in its own order, so moving a row changes the wording of the start-up line but
// not the record.
std::string gameplayChangesText(const GameplayChanges& g) {
    std::string text;
    for (const auto& r : kRows)
        if (r.on(g)) text += r.phrase(g);
    return text;
}

} // namespace vorn

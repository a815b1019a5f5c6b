#pragma once
// What one build of the game decides: its edition limits, its rule changes against the
// 2001 game and the credits.
#include <string>
#include <vector>

namespace vorn {

struct EditionLimits {
    bool demo = false;
    bool max = true, alfred = true, bruce = true, lisa = true; // heroes that may be chosen
    int players = 0;                                           // 0: the configuration's maxPlayers
    bool network = true;
    std::string endsAfter;   // stage id; the demo ends after the chapter reached from it
    std::string movesBefore; // stage id before whose start the moves pages show
};

// The switches by which the remaster departs from the 2001 rules. Default-constructed, it
// holds the 2001 rules.
struct GameplayChanges {
    bool turnAboutBody = false;
    bool heldKeepsSliding = false;
    bool propHitOwnMargin = false;
    bool propHitHigher = false;
    bool guardStepTurn = false;
    bool guardSnap = false;
    float propFadeSeconds = 0;
    bool hintsUntilCheckpoint = false;
    bool steadyGuideArrows = false;
    bool goOnScreen = false;
    bool continuePrompt = false;
    float bodyWallScale = 1.0f;
    bool enemiesKeepOffHeroes = false;
    bool enemiesKeepOffEnemies = false;
    bool jumpBlowPlay = false;
    bool seamlessLoops = false;
    bool propCeilings = false;
    bool heliAim = false;
    bool rogerLandsInPlace = false;
    float bobCounterMin = 0;
    float weaponThrowWindow = 0;
    bool holdFirmKick = false;
    bool grabReachWithWalls = false;
    bool shotLifeBar = false;
    bool rotorSparesAfterBoss = false;
    bool rogerPistol = false;
    bool analogStick = false;
    float stickWalkMin = 0.35f;   // lowest fraction of the walk under the stick (analogStick)
    float stickWalkFullAt = 0.9f; // stick deflection at which the walk is full (analogStick)
    float holdLetGoTime = 0;
    float holdEarlyPress = 0;
    bool forkNowAreas = false;
    bool quietGunShots = false;
    bool sparksFallOffEdges = false;
    bool distinctComboBlows = false;
};

// The values of this remaster's own rules (every switch on).
GameplayChanges remasterGameplay();

// The 33 switches by key, in the record's order, for the switches that name them.
struct GameplaySwitch {
    const char* key;
    bool on;
};
std::vector<GameplaySwitch> gameplaySwitches(const GameplayChanges& g);

// Turns the switch with that key off (back to its 2001 value); false for an unknown key.
bool turnGameplaySwitchOff(GameplayChanges& g, const std::string& key);

// The start-up line's text of the switches that are on ("" when none is on).
std::string gameplayChangesText(const GameplayChanges& g);

struct CreditLine {
    std::string key;   // localization key
    float advance = 0; // distance down to the next line in the 640 x 480 screen
    int style = 0;     // 0, 1 or 2
};

} // namespace vorn

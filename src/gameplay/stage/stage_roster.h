#pragma once
// The fighters in play: the heroes and enemies the stage owns, the bodies it keeps lying
// until they fade, the character kinds loaded for the stage, their steps, their removal
// when they are done, their drawing, and the bounds diagnostics of VORN_BOUNDS.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/math.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_fighters.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;

struct FadingBody {
    std::unique_ptr<StageEnemy> body;
    float fade = -1; // -1 waiting, then counting up from 0
};

class StageRoster {
public:
    // The definition's enemy kinds, in order (none for a scenery-only stage).
    void loadCharacters(Stage& stage);
    // The position of a character kind in the list, loaded and appended when it is not there.
    int characterIndex(Stage& stage, const std::string& name);

    // Every hero, then every enemy (in phase 0 only the heroes' start step, and the enemies
    // with "startPhaseEnemies").
    void updateActors(Stage& stage, bool startPhase);
    // Removes the fighters that are done and keeps an enemy's body when asked.
    void keepCorpses(Stage& stage);
    // Fades and frees the kept bodies.
    void updateFades(float step);
    // The VORN_BOUNDS checks of every fighter.
    void traceBounds(const Stage& stage);

    // The enemies and their effects, the kept bodies (not in the classic look), the heroes.
    void draw(render::RenderWorld& out, bool classic);
    // The fighters go, the enemies first.
    void clear(StageWorld& world);

    std::vector<std::unique_ptr<StageHero>> ownedHeroes;
    std::vector<std::unique_ptr<StageEnemy>> ownedEnemies;
    std::vector<FadingBody> fadingBodies;
    std::vector<std::shared_ptr<CharacterAssets>> characters; // null: a name that did not load

    // The bounds diagnostics: each fighter's place at its last check and the stage time of its
    // last report.
    std::unordered_map<const Character*, Vec3> lastSeen;
    std::unordered_map<const Character*, float> lastReport;
};

} // namespace vorn::gameplay

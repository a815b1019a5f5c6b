/*
 * Runs the life of the stage's fighters, from loading their kinds to freeing their bodies. The
 * roster's unique_ptr vectors own the fighters, while world.heroes and world.enemies hold bare
 * pointers to them for the rest of the stage. updateActors steps the fighters and leaves removal
 * to keepCorpses, which clears references to a finished fighter before it is freed or moved to
 * fadingBodies; updateFades ages those bodies and frees them. traceBounds is a diagnostic pass
 * that compares each position with the one at the last check.
 */
#include "gameplay/stage/stage_roster.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

namespace {

// One fighter's check; the label names it in a report, made only when there is one.
template <class Label>
void traceCharacter(StageRoster& roster, const Stage& stage, const Character& fighter, const Label& label) {
    const StageWorld& world = stage.world;
    auto& lastSeen = roster.lastSeen;
    auto& lastReport = roster.lastReport;
    const Vec3 p = fighter.position;
    auto seen = lastSeen.find(&fighter);
    const bool fresh = seen == lastSeen.end();
    const float px = fresh ? p.x : seen->second.x;
    const float pz = fresh ? p.z : seen->second.z;
    // Stored before the time test below, so the next check measures from here even while reports
    // are held back.
    lastSeen[&fighter] = p;
    // Starts at 0, and the test below waits one second after the last report, so a fighter is also
    // silent during the first second of the stage.
    float& reported = lastReport.try_emplace(&fighter, 0.0f).first->second;
    if (fresh || world.time < reported + 1) return;

    const float d = std::hypot(p.x - px, p.z - pz);
    if (d > 1) {
        logWarn("bounds: {} jumped {:.2f} from ({:.2f}, {:.2f}) to ({:.2f}, {:.2f})", label(), d, px, pz, p.x, p.z);
        reported = world.time;
        return;
    }
    const StagePlanes& planes = world.planes;
    for (int k = 0; k < planes.wallListCounts[0]; ++k) {
        const int index = planes.wallLists[0][k];
        const WallSegment& w = planes.walls[size_t(index)];
        if (p.y < w.yMin - 0.5f || p.y > w.yMax) continue;
        const float a = w.lineNx * px + w.lineNz * pz + w.lineD;
        const float b = w.lineNx * p.x + w.lineNz * p.z + w.lineD;
        // Different signs mean the step went from one side of the wall's line to the other. An
        // overstep of less than 0.15 is not reported.
        if ((a > 0) == (b > 0) || std::fabs(b) < 0.15f) continue;
        // The fraction of the step at which the line is met: a = 0.3 and b = -0.2 give 0.3 / 0.5 =
        // 0.6.
        const float s = a / (a - b);
        const float cx = px + s * (p.x - px), cz = pz + s * (p.z - pz);
        // Places the meeting point along the wall, 0 at its first end and 1 at its second, so
        // walking round an end is no crossing. The 1e-6 keeps a wall of no length from dividing by
        // zero.
        const float u = ((cx - w.x0) * (w.x1 - w.x0) + (cz - w.z0) * (w.z1 - w.z0)) /
                        std::max(1e-6f, (w.x1 - w.x0) * (w.x1 - w.x0) + (w.z1 - w.z0) * (w.z1 - w.z0));
        if (u < 0 || u > 1) continue;
        logWarn("bounds: {} crossed wall {} of ck {} ({:.2f},{:.2f})-({:.2f},{:.2f}) from ({:.2f}, {:.2f}) to ({:.2f}, "
                "{:.2f})",
                label(), index, stage.route.currentCheckpoint, w.x0, w.z0, w.x1, w.z1, px, pz, p.x, p.z);
        reported = world.time;
        return;
    }
    for (int k = 0; k < planes.boxCount; ++k) {
        const PropBox& box = planes.boxes[size_t(k)];
        // The box is taken 0.1 smaller on each side, so a fighter touching its edge does not count
        // as inside.
        if (p.y >= box.bottomY - 0.4f && p.y <= box.bottomY + box.height &&
            std::fabs(p.x - box.centreX) < box.halfX - 0.1f && std::fabs(p.z - box.centreZ) < box.halfZ - 0.1f) {
            const StageProps& props = stage.props;
            const char* name =
                box.prop >= 0 && box.prop < int(props.size()) ? props[size_t(box.prop)].name.c_str() : "?";
            logWarn("bounds: {} inside prop {} ({}) at ({:.2f}, {:.2f}, {:.2f})", label(), box.prop, name, p.x, p.y,
                    p.z);
            reported = world.time;
            return;
        }
    }
}

} // namespace

void StageRoster::loadCharacters(Stage& stage) {
    if (stage.sceneryOnly) return;
    const std::vector<std::string>& names = stage.definition->enemyNames;
    for (size_t i = 0; i < names.size(); ++i) {
        std::shared_ptr<CharacterAssets> entry;
        if (acceptAssetName(names[i], "stage " + stage.id() + " enemy")) entry = stage.library.load(names[i]);
        // A kill answers the enemy's points, and the hero reads any answer of 100 or less as
        // a plain hit: such a kind's kills would never score.
        if (entry && entry->def->points <= 100)
            logWarn("stage {}: enemy '{}' ({}): \"points\" {} is 100 or less, so its kills read as hits", stage.id(),
                    names[i],
                    stage.context().assets
                        ? stage.context().assets->gamedataPath("characters/" + names[i] + ".json").string()
                        : "characters/" + names[i] + ".json",
                    entry->def->points);
        // A name that failed is still added, as null, so that positions here keep matching
        // enemyNames.
        characters.push_back(std::move(entry));
        // These loads cover 0.35 to 0.75 of the progress: the second of four kinds reports 0.35 +
        // 0.4 * 0.5 = 0.55.
        stage.loadProgress(0.35f + 0.4f * float(i + 1) / float(names.size()));
    }
}

// Compares the id inside each loaded definition and passes over null entries. A new kind goes to
// the end, so indices already given out stay valid; -1 means it could not be loaded.
int StageRoster::characterIndex(Stage& stage, const std::string& name) {
    for (size_t i = 0; i < characters.size(); ++i)
        if (characters[i] && characters[i]->def && characters[i]->def->id == name) return int(i);
    std::shared_ptr<CharacterAssets> entry = stage.library.load(name);
    if (!entry) return -1;
    characters.push_back(std::move(entry));
    return int(characters.size()) - 1;
}

void StageRoster::updateActors(Stage& stage, bool startPhase) {
    const StageWorld& world = stage.world;
    // The loop walks a copy, so a step that changes world.heroes cannot upset it. The copy holds
    // bare pointers, so the fighters have to stay alive until keepCorpses.
    const std::vector<StageHero*> heroes = world.heroes;
    if (startPhase) {
        for (StageHero* h : heroes) h->updateStartPhase();
        if (stage.phases.settings.startPhaseEnemies) {
            const std::vector<StageEnemy*> enemies = world.enemies;
            for (StageEnemy* e : enemies) e->update();
        }
        return;
    }
    const bool trace = switches::set(Switch::Trace);
    for (StageHero* h : heroes) {
        if (trace) logInfo("trace hero {}", h->statusName());
        h->update();
    }
    // Copied after the heroes' steps, so an enemy added during them is stepped too, while one
    // added during this loop waits for the next call.
    const std::vector<StageEnemy*> enemies = world.enemies;
    for (StageEnemy* e : enemies) {
        if (trace) logInfo("trace enemy {} {}", e->characterName, e->statusName());
        e->update();
    }
}

void StageRoster::keepCorpses(Stage& stage) {
    StageWorld& world = stage.world;
    StageEnemy*& boss = stage.spawning.boss;
    // Each removal puts the last owned fighter in the removed one's place and starts the
    // scan again; the lists in play then follow the owned order.
    for (size_t i = 0; i < ownedEnemies.size();) {
        StageEnemy* e = ownedEnemies[i].get();
        if (!e->done) {
            ++i;
            continue;
        }
        // The hero, weapon, boss and list references go while the enemy is still whole; freed
        // first, it would leave them dangling.
        for (StageHero* h : world.heroes) {
            if (h->opponent == e) h->opponent = nullptr;
            h->forgetEnemy(e);
        }
        stage.weapons.releaseHeldBy(e);
        const bool wasBoss = e == boss;
        if (wasBoss) boss = nullptr;
        world.enemies.erase(std::remove(world.enemies.begin(), world.enemies.end(), e), world.enemies.end());
        std::unique_ptr<StageEnemy> body = std::move(ownedEnemies[i]);
        // With A, B, C, D owned and B done, D takes B's place: A, D, C. D has not been looked at
        // yet, and the restart makes sure it is.
        ownedEnemies[i] = std::move(ownedEnemies.back());
        ownedEnemies.pop_back();
        // The boss's body is never kept. A body not moved into fadingBodies is freed when it goes
        // out of scope at the end of this pass.
        if (body->keepCorpse && !wasBoss) {
            body->isCorpse = true;
            fadingBodies.push_back({std::move(body), -1});
            logInfo("corpse kept: {} on the ground", fadingBodies.size());
        }
        i = 0;
    }
    world.enemies.clear();
    for (const auto& e : ownedEnemies) world.enemies.push_back(e.get());
    for (size_t i = 0; i < ownedHeroes.size();) {
        StageHero* h = ownedHeroes[i].get();
        if (!h->done) {
            ++i;
            continue;
        }
        for (StageEnemy* e : world.enemies) e->forgetHero(h);
        stage.weapons.releaseHeldBy(h);
        world.heroes.erase(std::remove(world.heroes.begin(), world.heroes.end(), h), world.heroes.end());
        // Frees the hero, or leaves that to pop_back when it is the last one, so h must not be
        // used from here on.
        ownedHeroes[i] = std::move(ownedHeroes.back());
        ownedHeroes.pop_back();
        i = 0;
    }
    world.heroes.clear();
    for (const auto& h : ownedHeroes) world.heroes.push_back(h.get());
}

void StageRoster::updateFades(float step) {
    int waiting = 0;
    for (const FadingBody& b : fadingBodies)
        if (b.fade < 0) ++waiting;
    for (FadingBody& b : fadingBodies) {
        b.body->corpseAge += step;
        // Up to 16 bodies lie waiting for as long as the stage likes; beyond that the oldest, at
        // the front, begin to fade. With 18 waiting, the first two begin in the same step.
        if (b.fade < 0 && waiting > 16) {
            b.fade = 0;
            --waiting;
        }
        if (b.fade >= 0) {
            // A body that has just begun also gets this step. With steps of 0.25 it shows 0.75,
            // 0.5 and 0.25, and is freed on the fourth, when fade reaches 1.
            b.fade += step;
            b.body->setFade(std::max(0.0f, 1 - b.fade));
        }
    }
    fadingBodies.erase(
        std::remove_if(fadingBodies.begin(), fadingBodies.end(), [](const FadingBody& b) { return b.fade >= 1; }),
        fadingBodies.end());
}

void StageRoster::traceBounds(const Stage& stage) {
    if (!switches::set(Switch::Bounds)) return;
    const StageWorld& world = stage.world;
    for (const StageHero* h : world.heroes)
        traceCharacter(*this, stage, *h, [h] { return "hero " + std::to_string(h->playerIndex); });
    for (const StageEnemy* e : world.enemies)
        traceCharacter(*this, stage, *e, [e] { return "enemy " + e->characterName + " " + e->statusName(); });
    auto inPlay = [&](const Character* c) {
        return std::find(world.heroes.begin(), world.heroes.end(), c) != world.heroes.end() ||
               std::find(world.enemies.begin(), world.enemies.end(), c) != world.enemies.end();
    };
    // Fighters no longer in play are dropped by comparing pointers alone, as they may be freed
    // already. A new fighter at a reused address would otherwise inherit the old place and seem to
    // jump.
    for (auto it = lastSeen.begin(); it != lastSeen.end();) it = inPlay(it->first) ? std::next(it) : lastSeen.erase(it);
    for (auto it = lastReport.begin(); it != lastReport.end();)
        it = inPlay(it->first) ? std::next(it) : lastReport.erase(it);
}

void StageRoster::draw(render::RenderWorld& out, bool classic) {
    for (auto& enemy : ownedEnemies) {
        enemy->draw(out);
        enemy->drawEffects(out);
    }
    if (!classic)
        for (FadingBody& corpse : fadingBodies) corpse.body->draw(out);
    for (auto& hero : ownedHeroes) hero->draw(out);
}

// Frees the fighters and empties the bare pointer lists; the loaded kinds in characters stay.
void StageRoster::clear(StageWorld& world) {
    fadingBodies.clear();
    ownedEnemies.clear();
    ownedHeroes.clear();
    world.enemies.clear();
    world.heroes.clear();
}

int Stage::characterIndex(const std::string& name) { return roster.characterIndex(*this, name); }

void Stage::updateActors(bool startPhase) { roster.updateActors(*this, startPhase); }

void Stage::keepCorpses() { roster.keepCorpses(*this); }

void Stage::updateFades(float step) { roster.updateFades(step); }

void Stage::traceBounds() { roster.traceBounds(*this); }

} // namespace vorn::gameplay

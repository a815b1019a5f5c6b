/*
 * Puts heroes and enemies into the stage's world and runs the fight of the current checkpoint,
 * from its first enemy to the end of the boss section. Each character comes from a maker picked
 * out of the game context; the world then gets a plain pointer for play, and the roster the owning
 * one. checkpointEnemies trims the current checkpoint's list and arms waitingSpawn, which
 * spawnWaiting moves on by one entry a call until it is back at -1. secondWaves refills the same
 * list and arms it again. bossSection relies on the boss pointer that spawnWaiting sets.
 */
#include "gameplay/stage/stage_spawning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_replay.h"

namespace vorn::gameplay {

namespace {

// Empty pieces between separators are kept, so ";3,4" still gives its second part to the second
// player. A trailing separator adds no part, and an empty text gives none.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// 2D cross product sign of (b - a) x (p - a): true when strictly positive.
bool leftOf(float ax, float az, float bx, float bz, float px, float pz) {
    // With a (0,0), b (1,0) and p (0,1) this is 1 * 1 - 0 * 0 = 1, so true. A point on the line
    // gives 0 and counts with the other side.
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax) > 0;
}

// The one contact point is the victim's own position, and pointCount has to match the number of
// points filled in.
Blow sweepBlow(const Vec3& at) {
    Blow b;
    b.power = 10;
    b.blowId = 1001;
    b.pointCount = 1;
    b.points[0] = at;
    return b;
}

} // namespace

// Returns null, with nothing added to the world or the roster, when the name is refused, the
// assets do not load or no maker gives a hero, so callers must test the result. The pointer
// returned is borrowed: the roster owns the hero.
StageHero* StageSpawning::enterHero(Stage& stage, int player, const Vec3& position, float heading,
                                    const std::string& skinFallback) {
    const GameContext& ctx = stage.context();
    StageWorld& world = stage.world;
    const StagePlayerSlot& s = world.slots[player];
    // The name can come straight from the Players switch, so it is checked before the library
    // loads by it.
    if (!acceptAssetName(s.hero, "player hero")) return nullptr;
    std::shared_ptr<CharacterAssets> entry = stage.library.load(s.hero);
    if (!entry) return nullptr;
    // The skin: the slot's, else the fallback, else the model's file name with ".bmp".
    std::string skinName = !s.skin.empty() ? s.skin : skinFallback;
    // Cuts at the first dot: "max.x" gives "max.bmp". A model name without a dot is kept whole
    // before ".bmp" is added.
    if (skinName.empty()) skinName = entry->def->model.substr(0, entry->def->model.find('.')) + ".bmp";
    gl::Texture* skin = stage.texture(skinName);
    std::unique_ptr<StageHero> hero;
    if (const HeroMaker* make = ctx.stageMakers ? StageMakers::pick(ctx.stageMakers->heroes, s.hero) : nullptr)
        hero = (*make)(world, entry, skin, player, position, heading);
    if (!hero) return nullptr;
    // Taken before the move below, which leaves the unique_ptr empty.
    StageHero* made = hero.get();
    logInfo("stage {}: player {} enters as {} in {}", stage.id(), player + 1, s.hero, skinName);
    world.heroes.push_back(made);
    stage.roster.ownedHeroes.push_back(std::move(hero));
    return made;
}

// The order matters: the slots are filled first, a replay may then replace them, and only then do
// heroes enter, since enterHero reads hero and skin from the slot.
void StageSpawning::spawnPlayers(Stage& stage) {
    const GameContext& ctx = stage.context();
    StageWorld& world = stage.world;
    const StageDef& definition = *stage.definition;
    world.numPlayers = std::clamp(ctx.players, 1, 4);
    std::vector<std::string> named;
    if (const char* players = switches::text(Switch::Players)) {
        for (std::string& name : splitOn(players, ','))
            if (!name.empty()) named.push_back(std::move(name));
        // The names set the player count too, over the game's own: "max,,max" makes two players
        // because empty names were dropped, and names past the fourth are not used.
        if (!named.empty()) world.numPlayers = std::clamp(int(named.size()), 1, 4);
    }
    // Held to what a game may start with: no life or fewer would be a game over at once.
    const int lives = ctx.settings ? startingLives(*ctx.settings) : 3;
    const int credits = ctx.settings ? startingCredits(*ctx.settings) : 2;
    for (int i = 0; i < 4; ++i) {
        StagePlayerSlot& s = world.slots[i];
        const vorn::PlayerSlot& from = ctx.slots[i];
        s.hero = from.hero;
        s.skin = from.skin;
        s.life = from.life;
        s.points = from.points;
        s.lives = from.lives;
        s.credits = from.credits;
        s.active = from.active;
        // A named player starts afresh. The cleared skin lets enterHero derive one from the model,
        // and the zeros make the test below fill in the starting values.
        if (i < int(named.size())) {
            s.hero = named[size_t(i)];
            s.skin.clear();
            s.life = s.points = s.lives = s.credits = 0;
            s.active = false;
        }
        if (s.hero.empty() && i == 0) s.hero = "max";
        // Only a slot with none of the three left gets the starting values. One that comes in with
        // no life but one credit is kept as it is.
        if (s.life == 0 && s.lives == 0 && s.credits == 0) {
            s.life = 100;
            s.lives = lives;
            s.credits = credits;
        }
        // The player count alone decides who is active: with two players, slots 0 and 1.
        s.active = i < world.numPlayers;
    }
    // Must come after the slots are filled and before heroes are made from them, so that what the
    // replay sets is what enters play.
    if (stage.replay) stage.replay->applyPlayers(world);
    StagePlayers& players = stage.players;
    // Cleared for all four slots before showIndication is called for the heroes that do enter.
    for (int i = 0; i < 4; ++i) {
        players.indicationSign[i] = -1;
        players.indicationTime[i] = 0;
    }

    const Json& spawnJson = jsonChild(jsonChild(*definition.json, "players"), "spawn");
    const Vec3 spawn = definition.playersSpawn();
    const std::string rule = jsonStringOr(spawnJson, "rule", "xMinusHalfPlusIndex");
    const float direction = jsonNumberOr(spawnJson, "direction", 0);
    auto pairOf = [&](const char* key) {
        float v[2] = {0, 0};
        readFloatArray(spawnJson, key, v, 2);
        return std::make_pair(v[0], v[1]);
    };
    // The mere presence of "perIndex" picks the first formula below. "rule" is then not looked at,
    // and "offset" and "perPlayers" count only in this case.
    const bool perIndexRule = spawnJson.contains("perIndex");
    const auto perIndex = pairOf("perIndex"), offset = pairOf("offset"), perPlayers = pairOf("perPlayers");
    const char* startText = switches::text(Switch::HeroStart);
    const std::vector<std::string> starts = startText ? splitOn(startText, ';') : std::vector<std::string>{};
    for (int i = 0; i < world.numPlayers; ++i) {
        StagePlayerSlot& s = world.slots[i];
        if (s.credits <= 0 || s.hero.empty()) continue;
        Vec3 pos{0, spawn.y, spawn.z};
        if (perIndexRule) {
            // With spawn.x 10, offset 0.5, perIndex 1 and perPlayers -0.5, two players stand at
            // 9.5 and 10.5.
            pos.x = spawn.x + offset.first + float(i) * perIndex.first + float(world.numPlayers) * perPlayers.first;
            pos.z = spawn.z + offset.second + float(i) * perIndex.second + float(world.numPlayers) * perPlayers.second;
        } else if (rule == "xMinusIndexPlusOne") {
            // Independent of the player count: the first player stands 1 below spawn.x, the second
            // 2 below.
            pos.x = spawn.x - float(i + 1);
        } else {
            // Any other rule name ends here too. Three players stand at -1.5, -0.5 and +0.5 from
            // spawn.x.
            pos.x = spawn.x - float(world.numPlayers) * 0.5f + float(i);
        }
        // The formulas know nothing of walls, so their result is checked here. A position from the
        // HeroStart switch is applied afterwards and is taken as given.
        pos = fixSpawnBehindWall(stage, spawn, pos);
        float heading = direction;
        if (size_t(i) < starts.size()) {
            float x = 0, z = 0, angle = heading, y = pos.y;
            // x and z are the least that counts. "3,4" moves the player and keeps heading and
            // height, because angle and y already hold those; "3,4,90" turns the hero as well.
            if (std::sscanf(starts[size_t(i)].c_str(), "%f,%f,%f,%f", &x, &z, &angle, &y) >= 2) {
                pos = {x, y, z};
                heading = angle;
            }
        }
        // A hero that could not be made gets no indication, and the other players still enter.
        if (!enterHero(stage, i, pos, heading, "")) continue;
        players.showIndication(stage, i, pos);
    }
}

// A spawn is good when the straight line from the start point to it crosses no wall of the first
// checkpoint. Otherwise the first good candidate is taken, or the start point itself; the height
// of the spawn is kept in each case.
Vec3 StageSpawning::fixSpawnBehindWall(const Stage& stage, const Vec3& start, const Vec3& spawn) const {
    const StageDef& definition = *stage.definition;
    if (definition.checkpoints.empty()) return spawn;
    const std::vector<WallDef>& walls = definition.checkpoints.front().walls;
    auto seen = [&](float x, float z) {
        for (const WallDef& w : walls) {
            // Only walls whose height range holds the point 1 above the start count. With start.y
            // 0, a wall from 0 to 0.5 is ignored.
            if (!(w.yMin <= start.y + 1 && start.y + 1 <= w.yMax)) continue;
            // Two segments cross when each has its ends on different sides of the other. From
            // (0,0) to (0,4), a wall from (-1,2) to (1,2) passes both tests and blocks; with the
            // target at (0,1) moveSplit is false and the point is seen.
            const bool wallSplit =
                leftOf(start.x, start.z, x, z, w.ax, w.az) != leftOf(start.x, start.z, x, z, w.bx, w.bz);
            const bool moveSplit =
                leftOf(w.ax, w.az, w.bx, w.bz, start.x, start.z) != leftOf(w.ax, w.az, w.bx, w.bz, x, z);
            if (wallSplit && moveSplit) return false;
        }
        return true;
    };
    if (seen(spawn.x, spawn.z)) return spawn;
    const float dx = spawn.x - start.x, dz = spawn.z - start.z;
    // Tried in this order: the opposite side, to either side along z, then the same at half the
    // distance. For an offset of (2,0) these are (-2,0), (0,2), (0,-2), (1,0), (-1,0), (0,1) and
    // (0,-1) from the start.
    const std::pair<float, float> candidates[] = {{start.x - dx, start.z - dz},
                                                  {start.x, start.z + dx},
                                                  {start.x, start.z - dx},
                                                  {start.x + dx / 2, start.z + dz / 2},
                                                  {start.x - dx / 2, start.z - dz / 2},
                                                  {start.x, start.z + dx / 2},
                                                  {start.x, start.z - dx / 2}};
    for (const auto& [x, z] : candidates) {
        if (!seen(x, z)) continue;
        logInfo("player spawn ({:.2f},{:.2f}) is behind a wall: moved to ({:.2f},{:.2f})", spawn.x, spawn.z, x, z);
        return {x, spawn.y, z};
    }
    logInfo("player spawn ({:.2f},{:.2f}) is behind a wall: moved to the start point", spawn.x, spawn.z);
    return {start.x, spawn.y, start.z};
}

// Changes the route's list in place. The stage definition keeps its own list, from which
// secondWaves takes entries back.
void StageSpawning::checkpointEnemies(Stage& stage, bool byPlayers) {
    StageRoute& route = stage.route;
    if (!route.valid(route.currentCheckpoint)) return;
    CheckpointDef& c = route.checkpoints[size_t(route.currentCheckpoint)];
    const int heroes = int(stage.world.heroes.size());
    const StageRules& rules = stage.rules;
    if (byPlayers) {
        if (c.explicitPlayers) {
            // An entry's players is the least number of heroes it needs: one with 3 is dropped
            // when two heroes are in play.
            c.enemies.erase(std::remove_if(c.enemies.begin(), c.enemies.end(),
                                           [&](const CheckpointEnemy& e) { return e.players > heroes; }),
                            c.enemies.end());
        } else if (auto it = rules.evilCountDivisor.find(heroes); it != rules.evilCountDivisor.end()) {
            // Seven enemies with a divisor of 2 become 3, and those at the end of the list go. A
            // hero count without a divisor keeps the full list.
            c.enemies.resize(size_t(std::trunc(float(c.enemies.size()) / it->second)));
        }
    }
    if (!c.enemies.empty()) waitingSpawn = 0;
}

void StageSpawning::spawnWaiting(Stage& stage) {
    if (waitingSpawn == -1) return;
    StageRoute& route = stage.route;
    // Disarming, rather than just returning, matters: fightOn takes a waitingSpawn of 0 or more as
    // a fight still going on.
    if (switches::set(Switch::NoEnemies) || !route.valid(route.currentCheckpoint)) {
        waitingSpawn = -1;
        return;
    }
    std::vector<CheckpointEnemy>& list = route.checkpoints[size_t(route.currentCheckpoint)].enemies;
    if (waitingSpawn >= 0 && waitingSpawn < int(list.size())) {
        const GameContext& ctx = stage.context();
        const float d = ctx.settings ? float(ctx.settings->difficulty) : 1.0f;
        // A reference, so the scaled values stay in the route's list, where bossSection's
        // reinforcements may read them.
        CheckpointEnemy& entry = list[size_t(waitingSpawn)];
        // At difficulty 1, also used without settings, a stupidity of 30 is divided by about 2.17
        // and becomes 13, and a life of 100 is divided by about 1.09 and becomes 91. Higher
        // difficulty lowers the first and raises the second.
        entry.stupidity = int32_t(std::trunc(float(entry.stupidity) / (d / 1.5f + 1.5f)));
        entry.life = int32_t(std::trunc(float(entry.life) / (2 / (d / 1.2f + 1))));
        const CheckpointEnemy copy = entry;
        StageEnemy* enemy = spawnEnemy(stage, copy.type, copy);
        const BossRule& b = stage.rules.boss;
        if (enemy && b.present &&
            (copy.type == b.type || std::find(b.types.begin(), b.types.end(), copy.type) != b.types.end()))
            boss = enemy;
    }
    // Moves on even when no enemy could be made, so an unknown type cannot hold up the list. With
    // three entries the third call already sets -1.
    waitingSpawn += 1;
    if (waitingSpawn >= int(list.size())) waitingSpawn = -1;
}

// The type is passed apart from the entry because bossSection puts a type from its pool at the
// place of another entry. Difficulty is not applied here but in spawnWaiting.
StageEnemy* StageSpawning::spawnEnemy(Stage& stage, int type, const CheckpointEnemy& entry) {
    const GameContext& ctx = stage.context();
    StageWorld& world = stage.world;
    const std::vector<std::shared_ptr<CharacterAssets>>& characters = stage.roster.characters;
    if (type < 0 || type >= int(characters.size()) || !characters[size_t(type)] || !characters[size_t(type)]->def) {
        logWarn("stage {}: unknown enemy type {}", stage.id(), type);
        return nullptr;
    }
    const std::shared_ptr<CharacterAssets>& character = characters[size_t(type)];
    gl::Texture* skin = nullptr;
    // As size_t the draw gives an index within the list even if it is negative.
    if (!character->skins.empty()) skin = character->skins[size_t(stageRandom(world)) % character->skins.size()];
    std::unique_ptr<StageEnemy> enemy;
    if (const EnemyMaker* make =
            ctx.stageMakers ? StageMakers::pick(ctx.stageMakers->enemies, character->def->id) : nullptr)
        enemy = (*make)(world, character, skin, entry);
    if (!enemy) return nullptr;
    const std::string& name = character->def->id;
    // Set after the maker has run, so it wins over the entry's life. The log line below still
    // prints the entry's value.
    if (const char* life = switches::text(Switch::BossLife);
        life && (name == "roger" || name == "mrdrug" || name == "cj100"))
        enemy->life = std::atoi(life);
    StageEnemy* made = enemy.get();
    world.enemies.push_back(made);
    stage.roster.ownedEnemies.push_back(std::move(enemy));
    logInfo("spawn {} (type {}) at ({:.1f},{:.1f},{:.1f}) life {} behaviour {} stupidity {}", name, type, entry.pos.x,
            entry.pos.y, entry.pos.z, entry.life, entry.behaviour, entry.stupidity);
    return made;
}

// The index is tested before hasWave is read with it, so past the last checkpoint only waiting and
// present enemies count.
bool StageSpawning::fightOn(const Stage& stage) const {
    if (waitingSpawn >= 0 || !stage.world.enemies.empty()) return true;
    const int index = stage.route.currentCheckpoint;
    return stage.route.valid(index) && stage.rules.hasWave[size_t(index)] && waveFlag < 1;
}

void StageSpawning::secondWaves(Stage& stage) {
    StageRoute& route = stage.route;
    const StageRules& rules = stage.rules;
    const StageWorld& world = stage.world;
    const int index = route.currentCheckpoint;
    if (!route.valid(index) || !rules.hasWave[size_t(index)] || waveFlag >= 1) return;
    const WaveRule& w = rules.waves[size_t(index)];
    waveTimer += world.step;
    // With after 30 and afterClear 5, the wave comes at 5 if no enemy is alive then, at the first
    // clear moment after that, or at 30 at the latest.
    const bool due = waveTimer >= w.after || (stage.liveEnemies() == 0 && waveTimer >= w.afterClear);
    if (!due) return;
    waveFlag = 1;
    std::vector<CheckpointEnemy>& list = route.checkpoints[size_t(index)].enemies;
    // Without a count, or with no count for this number of players, the wave has as many enemies
    // as the list holds now.
    int n = int(list.size());
    if (w.hasCount) {
        if (!w.countIsObject) {
            n = w.count;
        } else if (auto it = w.countByPlayers.find(std::to_string(world.numPlayers)); it != w.countByPlayers.end()) {
            n = it->second;
        }
    }
    const std::vector<CheckpointEnemy>& original = stage.definition->checkpoints[size_t(index)].enemies;
    // Held between 0 and the length of the definition's list, so the copy below cannot read past
    // it: a count of 9 with 6 entries gives 6.
    const size_t target = size_t(std::max(0, std::min(n, int(original.size()))));
    for (size_t i = list.size(); i < target; ++i) list.push_back(original[i]);
    list.resize(target);
    // Done before checkpointEnemies, which may drop entries and so shift the positions these rules
    // refer to.
    for (const auto& [entry, type] : w.types)
        if (entry >= 0 && entry < int(list.size())) list[size_t(entry)].type = type;
    checkpointEnemies(stage, w.playerFactor);
    stage.runAction(*w.onStart);
    logInfo("stage {}: checkpoint {} second wave ({} enemies) t={:.1f}", stage.id(), index, list.size(), world.time);
}

// Call it only once the boss is in play: with no boss and no enemies it takes the section as
// cleared. While the boss pointer is set it calls reinforcements; after that it sweeps the
// remaining enemies on each call until none is left.
void StageSpawning::bossSection(Stage& stage) {
    StageWorld& world = stage.world;
    StageRoute& route = stage.route;
    const BossRule& b = stage.rules.boss;
    if (!b.present || b.checkpoint != route.currentCheckpoint || b.director == "script") return;
    if (boss) {
        if (boss->done) {
            boss = nullptr;
            // A copy, so the loop stays valid if a blow changes world.enemies.
            const std::vector<StageEnemy*> enemies = world.enemies;
            for (StageEnemy* e : enemies) {
                e->life = 1;
                e->receiveBlow(sweepBlow(e->position));
                if (e->life <= 0) e->stageKill = true;
            }
            logInfo("boss defeated");
        }
        directorTimer += world.step;
        if (directorTimer > b.interval) {
            directorTimer = 0;
            // Two heroes with perHero 2 and three live enemies ask for 4 - 3 + 1 = 2. Zero or less
            // makes the loop below do nothing.
            int c = int(world.heroes.size()) * b.perHero - stage.liveEnemies() + 1;
            const CheckpointDef* current = route.current();
            const int L = current ? int(current->enemies.size()) : 0;
            // With four entries at the checkpoint, a c of 6 becomes 3 with capAtSlots and 4
            // without.
            if (c > L - 1) c = b.capAtSlots ? L - 1 : L;
            const int source = b.slotSourceCheckpoint >= 0 ? b.slotSourceCheckpoint : route.currentCheckpoint;
            // An empty pool was refused at load: no reinforcement is called from it.
            for (int i = b.slotSourceFrom; i < b.slotSourceFrom + c && !b.pool.empty(); ++i) {
                // Drawn before the place is checked, so a pass that spawns nothing still uses up a
                // random number.
                const int type = b.pool[size_t(stageRandom(world)) % b.pool.size()];
                if (!route.valid(source)) continue;
                const std::vector<CheckpointEnemy>& places = route.checkpoints[size_t(source)].enemies;
                if (i >= 0 && i < int(places.size())) spawnEnemy(stage, type, places[size_t(i)]);
            }
        }
        return;
    }
    if (world.enemies.empty()) {
        if (b.whenCleared == "next") {
            const int next = route.currentCheckpoint + 1;
            logInfo("stage {}: boss section cleared, checkpoint {} t={:.1f}", stage.id(), next, world.time);
            // This also makes the test at the top fail on the next call, so the step to the next
            // checkpoint is made once.
            route.currentCheckpoint = next;
            // From the last checkpoint the route steps past its list: there is nothing to
            // enter, and the checkpoint logic ends the stage as when the last one is passed.
            if (route.valid(next)) stage.enterCheckpoint(next);
            stage.hints.checkpointReached(next);
            stage.hints.ageArrows();
            route.checkpointChangeTime = stage.camera.settings.ckChangeTime;
        } else if (!stage.players.continueState.showing) {
            // Put off while the continue is showing; later calls come back here until it is gone.
            stage.phase = StagePhase::End;
            logInfo("stage {}: end (boss section cleared) t={:.1f}", stage.id(), world.time);
        }
        return;
    }
    const std::vector<StageEnemy*> enemies = world.enemies;
    for (StageEnemy* e : enemies) {
        e->receiveBlow(sweepBlow(e->position));
        if (e->life <= 0) e->stageKill = true;
    }
}

// This and the methods below pass the stage itself along, because StageSpawning keeps no reference
// to it.
StageHero* Stage::enterHero(int player, const Vec3& position, float heading, const std::string& skinFallback) {
    return spawning.enterHero(*this, player, position, heading, skinFallback);
}

void Stage::spawnPlayers() { spawning.spawnPlayers(*this); }

Vec3 Stage::fixSpawnBehindWall(const Vec3& start, const Vec3& spawn) const {
    return spawning.fixSpawnBehindWall(*this, start, spawn);
}

void Stage::checkpointEnemies(bool byPlayers) { spawning.checkpointEnemies(*this, byPlayers); }

void Stage::spawnWaiting() { spawning.spawnWaiting(*this); }

StageEnemy* Stage::spawnEnemy(int type, const CheckpointEnemy& entry) {
    return spawning.spawnEnemy(*this, type, entry);
}

void Stage::secondWaves() { spawning.secondWaves(*this); }

void Stage::bossSection() { spawning.bossSection(*this); }

} // namespace vorn::gameplay

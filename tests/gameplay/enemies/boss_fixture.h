/*
 * Supplies the model, definition and world that the boss tests share. One list of clip specs feeds
 * both bossModel() and bossDefinition(), so the animations a definition names are present in the
 * model. BossWorld joins the two in boss(), spawns the result as the concrete boss type and steps
 * the stage until a condition holds.
 */
#pragma once
// The bosses on the enemies' flat test stage: the biped with the enemy clips and every clip
// a boss plays of its own, and the least definition of each boss.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gameplay/enemies/enemy_fixture.h"

namespace vorn::test {

// The list is built on the first call and kept for the whole run, so the returned reference stays
// valid.
inline const std::vector<EnemyClipSpec>& bossClipSpecs() {
    static const std::vector<EnemyClipSpec> specs = [] {
        std::vector<EnemyClipSpec> s = enemyClipSpecs();
        const std::vector<EnemyClipSpec> extra = {
            {"entering", 1.0f, 0.3f, 0.6f, 0, 0, -0.6f},  {"entering2", 0.8f, 0.3f, 0.5f, 0.2f, 0, 0},
            {"punch1", 0.5f, 0.2f, 0.35f, 0, 1.2f, 0},    {"punch2", 0.6f, 0.25f, 0.4f, 0, 1.4f, 0},
            {"jump", 1.0f, 0.3f, 0.6f, 0, 0.5f, -0.6f},   {"combo", 1.2f, 0.2f, 1.0f, 0.3f, 1.2f, 0},
            {"headhit", 0.6f, 0.2f, 0.4f, 0.6f, 0, 0},    {"missile", 0.8f, 0.4f, 0.6f, 0, 0.3f, 0},
            {"helicopter", 1.0f, 0.4f, 0.7f, 0, 0.2f, 0},
        };
        s.insert(s.end(), extra.begin(), extra.end());
        return s;
    }();
    return specs;
}

inline std::shared_ptr<scene::Model> bossModel() {
    std::vector<scene::Model::Animation> clips;
    for (const EnemyClipSpec& c : bossClipSpecs())
        clips.push_back(enemyClip(c.name, c.length, c.bend, c.punch, c.drop));
    return bipModel(std::move(clips));
}

inline nlohmann::json bossDefinition(const std::string& id) {
    nlohmann::json def = enemyDefinition(id);
    nlohmann::json anims = nlohmann::json::object();
    // The enemy's own anims are replaced, not merged, but their names survive because the list
    // begins with the enemy clips.
    for (const EnemyClipSpec& c : bossClipSpecs())
        anims[c.name] = {
            {"motion", c.name}, {"start", 0}, {"end", c.length}, {"hitTime", c.hitTime}, {"endHit", c.endHit}};
    def["anims"] = anims;
    def["bones"]["bazooka"] = "BIP01 R HAND";
    // The three blows follow one another without a gap, from 0 to 1.1 s, with the hit time of each
    // inside its own span. The 1.2 s combo clip outlasts them.
    def["combo"] = {
        {"hitEnd", 1.0},
        {"blows", nlohmann::json::array({{{"power", 3}, {"limb", 0}, {"start", 0}, {"end", 0.4}, {"hit", 0.2}},
                                         {{"power", 4}, {"limb", 1}, {"start", 0.4}, {"end", 0.8}, {"hit", 0.6}},
                                         {{"power", 6}, {"limb", 2}, {"start", 0.8}, {"end", 1.1}, {"hit", 0.9}}})}};
    return def;
}

struct BossWorld : EnemyWorld {
    using EnemyWorld::EnemyWorld;
    // The default features value is JSON null, which leaves the definition's features as they are.
    // An empty object is not null and would replace them.
    std::shared_ptr<gameplay::CharacterAssets> boss(const std::string& id, nlohmann::json features = {}) {
        nlohmann::json def = bossDefinition(id);
        if (!features.is_null()) def["features"] = features;
        return assets(bossModel(), std::move(def));
    }
    template <class Boss>
    Boss& spawnBoss(const std::shared_ptr<gameplay::CharacterAssets>& a, const Vec3& at, int behaviour, int life,
                    float facing = 0) {
        // Casting to a reference throws std::bad_cast if the spawned enemy is not a Boss, so a
        // wrong id ends the test at once.
        return dynamic_cast<Boss&>(spawn(a, at, facing, behaviour, life));
    }
    // Steps until the condition holds, at most n steps; true when it held.
    template <class Condition>
    bool stepUntil(Condition&& done, int n) {
        // The condition is tested before a step, so nothing moves if it already holds. It can run
        // n + 1 times, which matters for a condition that also changes something, as the
        // helicopter test's does.
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
};

} // namespace vorn::test

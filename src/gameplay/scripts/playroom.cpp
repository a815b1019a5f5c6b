// The enemy play room: a test room in which one hero meets the 25 kinds of enemy one at a
// time (or a small crowd of one kind). Function keys pick the enemy, make it passive, make
// it watch the hero, keep the hero at full life, knock the enemy down or kill it; test
// switches place the enemy, arm the enemy or the hero and lay a weapon and a power-up on
// the floor; a panel shows the state and the keys.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"
#include "render/bitmap_font.h"

namespace vorn::gameplay {
namespace {

// Other code leans on these exact spellings: start matches the enemy switch against them, bringIn
// hands them to stage.characterIndex and picks the behaviour of "bob", "sdroc" and "cj100" by
// them. The order is the order in which F1 and F3 step. The size is spelled out, so taking a name
// away without lowering it leaves a null pointer at the end, which the string_view comparison in
// start cannot take.
constexpr std::array<const char*, 25> kEnemies = {"billy", "bob",   "brush",  "brushj", "brushs", "droc",   "franco",
                                                  "jason", "jim",   "john",   "ken",    "neff",   "nox",    "raster",
                                                  "rock",  "ronny", "roxy",   "scott",  "sdroc",  "tarrow", "truz",
                                                  "willy", "roger", "mrdrug", "cj100"};
constexpr int kCount = int(kEnemies.size());

// The function keys by scancode.
constexpr int kF1 = 58, kF2 = 59, kF3 = 60, kF4 = 61, kF5 = 62, kF6 = 63, kF7 = 64, kF8 = 65;

// A test item's switch: its kind when it lies in 0..last, else none.
std::optional<int> itemKind(Switch s, int last) {
    if (!switches::set(s)) return std::nullopt;
    // The fallback -1 lies outside 0..last and so ends as none; with last 8, kind 8 passes and 9
    // does not.
    const int kind = switches::integer(s, -1);
    if (kind < 0 || kind > last) return std::nullopt;
    return kind;
}

// The action is wrapped in an array, the form testItems hands to runAction. Its callers build the
// id from the kind plus a base of their own (9000, 9100, 9200 or 9300), so the four test items
// never share one: weapon kind 3 for the hero gets 9103, the same kind on the floor 9203.
Json itemAction(const char* op, int type, int id, const Vec3& at) {
    return Json::array({{{"op", op}, {"type", type}, {"id", id}, {"pos", {at.x, at.y, at.z}}}});
}

const char* onOff(bool v) { return v ? "on" : "off"; }
const char* yesNo(bool v) { return v ? "yes" : "no"; }

// Each step runs through lateUpdate: keys first, then the heroes' life, the respawn and the test
// items. The script keeps plain pointers to enemies that live in the stage's list and never
// deletes them, so a pointer kept from an earlier step has to pass inPlay before it is used.
class PlayroomScript : public StageScript {
public:
    // The switch gives only the first state; F8 turns it over from there.
    PlayroomScript() : watch_(switches::set(Switch::PlayroomWatch)) {}

    void start(Stage& stage) override;
    void lateUpdate(Stage& stage, float dt, StagePhase phase) override;
    void draw(Stage& stage, render::RenderWorld& world) override;

private:
    void bringIn(Stage& stage, int index);
    // The enemy is on the stage and not dismissed.
    bool inPlay(const Stage& stage, const StageEnemy* e) const;
    const char* name() const { return kEnemies[size_t(enemyIndex_)]; }
    void keys(Stage& stage, const Input& input, bool gamePhase);
    void strike(bool kill);
    void keepHeroes(Stage& stage);
    void testItems(Stage& stage, float dt);
    // Whether a fighter holds the kind, holds a weapon in its hold pose, and has a hold
    // offset on its right hand: the three checks of an armed fighter's log line.
    static std::string armedChecks(const Character& c, int kind);

    BitmapFont font_;
    int enemyIndex_ = 0;
    // Set by the first bringIn and never cleared. Until then the game phase brings the first enemy
    // in; afterwards lateUpdate replaces one that has left play.
    bool spawned_ = false;
    bool passive_ = true;
    bool heroSafe_ = true;
    bool watch_ = false;
    StageEnemy* current_ = nullptr;
    std::vector<StageEnemy*> crowd_;
    int blowCount_ = 0;
    float respawnTimer_ = 0;
    // bringIn clears only the enemy's flag, so each new enemy is armed again, while the hero's
    // weapon and the two floor items come once in the script's life.
    bool enemyWeaponGiven_ = false, heroWeaponGiven_ = false, groundWeaponLaid_ = false, groundPowerupLaid_ = false;
    float enemyWeaponTimer_ = 0, heroWeaponTimer_ = 0, groundTimer_ = 0;
    int lastHeroLife_ = 100;
    bool heroLifeApplied_ = false;
};

// A name that matches no entry leaves the index at 0, "billy". No enemy is spawned here; that
// waits for keys.
void PlayroomScript::start(Stage& stage) {
    font_.init(stage.texture("text1.tga"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ.:,;'?!0123456789", 0.6f, 0.6f, 0, 0, 14, 17, 128,
               128);
    logInfo("playroom: {} enemies to play with", kCount);
    if (const char* first = switches::text(Switch::PlayroomEnemy))
        for (int i = 0; i < kCount; ++i)
            if (std::string_view(kEnemies[size_t(i)]) == first) enemyIndex_ = i;
}

// The pointer is looked up in the stage's list before done is read, so an enemy that the stage has
// already dropped is never dereferenced. Keep the tests in this order.
bool PlayroomScript::inPlay(const Stage& stage, const StageEnemy* e) const {
    const std::vector<StageEnemy*>& list = stage.world.enemies;
    return e && std::find(list.begin(), list.end(), e) != list.end() && !e->done;
}

// Serves the picking keys, the first entrance and the respawn alike. The old enemy and its crowd
// are dismissed by their done flag, not removed here, and both kinds of pointer are forgotten
// before anything new is spawned.
void PlayroomScript::bringIn(Stage& stage, int index) {
    StageWorld& world = stage.world;
    if (inPlay(stage, current_)) {
        current_->done = true;
        for (StageHero* h : world.heroes) std::fill(std::begin(h->attackers), std::end(h->attackers), 0);
    }
    for (StageEnemy* e : crowd_)
        if (inPlay(stage, e)) e->done = true;
    crowd_.clear();
    current_ = nullptr;

    enemyIndex_ = index;
    // Set before anything can fail: if the kind cannot be loaded or spawned, current_ stays null,
    // inPlay answers false and lateUpdate tries again after two more seconds.
    spawned_ = true;
    respawnTimer_ = enemyWeaponTimer_ = 0;
    enemyWeaponGiven_ = false;

    // name() reads enemyIndex_, so the index has to be set before this lookup.
    const int kind = stage.characterIndex(name());
    if (kind < 0) {
        logWarn("playroom: enemy {} could not be loaded", name());
        return;
    }
    const Vec3 hero = world.heroes.empty() ? Vec3{} : world.heroes.front()->position;
    Vec3 at{0, 0, -2.5f};
    // With the gap switch the enemy stands that far from the first hero along -z, but never nearer
    // than 0.3: a hero at z 1 and a gap of 0.1 give z 0.7. Without it the spot is fixed. The side
    // and height switches apply to both cases.
    if (switches::set(Switch::PlayroomGap))
        at = {hero.x, 0, hero.z - std::max(float(switches::number(Switch::PlayroomGap, 0)), 0.3f)};
    at.x += float(switches::number(Switch::PlayroomSide, 0));
    at.y = float(switches::number(Switch::PlayroomY, 0));
    // Turns the enemy towards the hero. With the hero at the origin and the enemy at z -2.5,
    // atan2(0, 2.5) is 0 and the facing becomes 3.1416; the back switch adds another half turn,
    // and fmod brings 6.2832 round to 0.
    float facing = std::atan2(hero.x - at.x, hero.z - at.z) + scripts::kHalfTurn;
    if (switches::set(Switch::PlayroomBack)) facing = std::fmod(facing + scripts::kHalfTurn, scripts::kFullTurn);

    CheckpointEnemy entry;
    entry.type = kind;
    entry.pos = at;
    entry.dir = facing;
    // A life of 0 or less from the switch becomes 1, so the enemy does not enter already dead.
    entry.life = std::max(1, switches::integer(Switch::PlayroomEnemyLife, 60));
    // Held as a string_view so that == compares the letters and not the pointers.
    const std::string_view kindName = name();
    entry.behaviour = kindName == "sdroc" || kindName == "bob" ? 0 : kindName == "cj100" ? 2 : 1;
    entry.stupidity = 8;
    current_ = stage.spawnEnemy(kind, entry);
    if (current_) current_->setPlayroomFlags(passive_, watch_);
    logInfo("playroom: enemy {} ({} of {}), {}", name(), enemyIndex_ + 1, kCount, passive_ ? "passive" : "active");

    // The count is of extra enemies beside current_, so a request for 9 gives 6 more.
    const int n = std::clamp(switches::integer(Switch::PlayroomCrowd, 0), 0, 6);
    const float step = float(switches::number(Switch::PlayroomCrowdStep, 0.2));
    for (int i = 1; current_ && i <= n; ++i) {
        // Each one starts from the first enemy's entry, not from its neighbour's: with a step of
        // 0.2 the third extra stands 0.6 along x from current_, with the same life, facing and
        // behaviour.
        CheckpointEnemy next = entry;
        next.pos.x += float(i) * step;
        if (StageEnemy* e = stage.spawnEnemy(kind, next)) {
            e->setPlayroomFlags(passive_, watch_);
            crowd_.push_back(e);
        }
    }
    if (n > 0) logInfo("playroom: a crowd of {} {} {:.2f} m apart", crowd_.size() + 1, name(), step);
}

void PlayroomScript::lateUpdate(Stage& stage, float dt, StagePhase phase) {
    if (phase != StagePhase::Start && phase != StagePhase::Game) return;
    // A default Input stands in when the context has none, so the first entrance, the respawn and
    // the test items still run.
    static const Input noKeys;
    const Input& input = stage.context().input ? *stage.context().input : noKeys;
    keys(stage, input, phase == StagePhase::Game);
    keepHeroes(stage);
    // Only current_ counts here; a crowd still on its feet does not hold the respawn back. bringIn
    // sets the timer to 0 again, so a failed attempt also waits its two seconds.
    if (spawned_ && !inPlay(stage, current_)) {
        respawnTimer_ += dt;
        if (respawnTimer_ > 2) bringIn(stage, enemyIndex_);
    }
    testItems(stage, dt);
}

void PlayroomScript::keys(Stage& stage, const Input& input, bool gamePhase) {
    // One chain, so a step brings in at most one enemy. The index wraps both ways: 24 goes on to
    // 0, and adding kCount before taking 1 turns 0 into 24, where a plain -1 % kCount would stay
    // negative. The keys also work in the start phase, but the first enemy comes by itself only in
    // the game phase.
    if (input.keyPressed(kF1)) bringIn(stage, (enemyIndex_ + 1) % kCount);
    else if (input.keyPressed(kF3)) bringIn(stage, (enemyIndex_ + kCount - 1) % kCount);
    else if (input.keyPressed(kF4)) bringIn(stage, enemyIndex_);
    else if (gamePhase && !spawned_) bringIn(stage, enemyIndex_);

    // Changes the enemies already in play; those that come later get the same two flags from
    // bringIn.
    auto applyFlags = [&] {
        if (inPlay(stage, current_)) current_->setPlayroomFlags(passive_, watch_);
        for (StageEnemy* e : crowd_)
            if (inPlay(stage, e)) e->setPlayroomFlags(passive_, watch_);
    };
    if (input.keyPressed(kF2)) {
        passive_ = !passive_;
        applyFlags();
        logInfo("playroom: {} {}", name(), passive_ ? "passive" : "active");
    }
    if (input.keyPressed(kF8)) {
        watch_ = !watch_;
        applyFlags();
        logInfo("playroom: {} {}", name(), watch_ ? "watches the hero" : "looks ahead");
    }
    if (input.keyPressed(kF5)) {
        heroSafe_ = !heroSafe_;
        logInfo("playroom: the hero {}", heroSafe_ ? "kept at full life" : "can be hurt");
    }
    // With both keys pressed in one step, F7 decides and the enemy is killed.
    if ((input.keyPressed(kF6) || input.keyPressed(kF7)) && inPlay(stage, current_)) strike(input.keyPressed(kF7));
}

// The caller must have checked current_ with inPlay, since it is dereferenced at once. Only
// current_ is struck, never the crowd.
void PlayroomScript::strike(bool kill) {
    const bool bossKill = kill && switches::set(Switch::PlayroomBossKill);
    // Cut to 1 first, so that a blow which takes any whole point of life is enough to kill.
    if (kill) current_->life = 1;
    const float angle = current_->heading + (switches::set(Switch::PlayroomBlowBehind) ? 0.0f : scripts::kHalfTurn);
    // The ordinary blow counts its second argument up from 900001, so each press sends a new
    // number; the boss kill uses a fixed pair instead.
    const Blow blow = bossKill ? scripts::pointBlow(10, 1001, current_->position, angle, 0, false)
                               : scripts::pointBlow(9, 900001 + blowCount_++, current_->position, angle, 0, false);
    const int answer = current_->receiveBlow(blow);
    // Follows the blow because it depends on its result: a blow that took no life must not count
    // as a stage kill.
    if (bossKill && current_->life < 1) current_->stageKill = true;
    logInfo("playroom: {} {} ({})", name(),
            bossKill ? "killed with its boss"
            : kill   ? "killed"
                     : "knocked down",
            answer != 0 ? "falls" : "no hit");
}

void PlayroomScript::keepHeroes(Stage& stage) {
    const std::vector<StageHero*>& heroes = stage.world.heroes;
    // Waits until F5 has lifted the full-life rule, since the loop below would put the value
    // straight back to 100. It is applied once, so that later hits can bring the life down from
    // it.
    if (!heroLifeApplied_ && !heroSafe_ && switches::set(Switch::PlayroomHeroLife)) {
        heroLifeApplied_ = true;
        const int life = switches::integer(Switch::PlayroomHeroLife, 100);
        for (StageHero* h : heroes) h->life = life;
    }
    for (StageHero* h : heroes) {
        // Compared before the refill, or a hit on a protected hero would never show: life 88
        // against 100 is logged, then goes back to 100, ready for the next hit.
        if (h->life < lastHeroLife_) logInfo("playroom: {} hit by {}, life {}", h->name(), name(), h->life);
        if (heroSafe_) h->life = 100;
        lastHeroLife_ = h->life;
    }
}

std::string PlayroomScript::armedChecks(const Character& c, int kind) {
    return fmt::format("{}, hold pose {}, hand offset {}", c.heldWeapon == kind ? "held" : "not taken",
                       onOff(c.heldWeapon >= 0 && c.holdWeaponAnim >= 0),
                       yesNo(c.nodeHasHoldOffset(c.boneIndex("rHand"))));
}

void PlayroomScript::testItems(Stage& stage, float dt) {
    const StageWorld& world = stage.world;
    // The half second is counted from when the enemy is in play, and it starts anew for each enemy
    // because bringIn clears the timer and the flag.
    if (const std::optional<int> weapon = itemKind(Switch::PlayroomWeapon, 8);
        weapon && !enemyWeaponGiven_ && inPlay(stage, current_)) {
        enemyWeaponTimer_ += dt;
        if (enemyWeaponTimer_ > 0.5f) {
            // Marked before the attempt, so a weapon that is not taken is reported once as "not
            // taken" and not laid again every step.
            enemyWeaponGiven_ = true;
            // The weapon is put at the enemy's own position first, so that there is one of this
            // kind within reach when it is told to take it.
            stage.runAction(itemAction("addWeapon", *weapon, *weapon + 9000, current_->position));
            current_->takeWeaponOfKind(*weapon);
            logInfo("playroom: {} armed with weapon type {}: {}", name(), *weapon, armedChecks(*current_, *weapon));
        }
    }
    // The items below need a hero for their place; the enemy's weapon above does not.
    if (world.heroes.empty()) return;
    StageHero& hero = *world.heroes.front();
    if (const std::optional<int> weapon = itemKind(Switch::PlayroomHeroWeapon, 8); weapon && !heroWeaponGiven_) {
        heroWeaponTimer_ += dt;
        if (heroWeaponTimer_ > 0.5f) {
            heroWeaponGiven_ = true;
            stage.runAction(itemAction("addWeapon", *weapon, *weapon + 9100, hero.position));
            hero.grabNearbyWeapon(*weapon);
            logInfo("playroom: the hero {} armed with weapon type {}: {}", hero.name(), *weapon,
                    armedChecks(hero, *weapon));
        }
    }
    const std::optional<int> groundWeapon = itemKind(Switch::PlayroomGroundWeapon, 8);
    const std::optional<int> groundPowerup = itemKind(Switch::PlayroomGroundPowerup, 9);
    // One timer serves both floor items, so a weapon and a power-up asked for together appear in
    // the same step.
    const bool weaponWaits = groundWeapon && !groundWeaponLaid_;
    const bool powerupWaits = groundPowerup && !groundPowerupLaid_;
    if (!weaponWaits && !powerupWaits) return;
    groundTimer_ += dt;
    if (!(groundTimer_ > 0.5f)) return;
    if (weaponWaits) {
        groundWeaponLaid_ = true;
        // The weapon goes 1.2 to the +x side of the hero and the power-up 1.2 to the other: a hero
        // at x 3 finds them at 4.2 and 1.8.
        const Vec3 at = hero.position + Vec3{1.2f, 0, 0};
        stage.runAction(itemAction("addWeapon", *groundWeapon, *groundWeapon + 9200, at));
        logInfo("playroom: weapon type {} laid on the floor at ({:.2f},{:.2f},{:.2f})", *groundWeapon, at.x, at.y,
                at.z);
    }
    if (powerupWaits) {
        groundPowerupLaid_ = true;
        const Vec3 at = hero.position - Vec3{1.2f, 0, 0};
        stage.runAction(itemAction("addPowerup", *groundPowerup, *groundPowerup + 9300, at));
        logInfo("playroom: power-up type {} laid on the floor at ({:.2f},{:.2f},{:.2f})", *groundPowerup, at.x, at.y,
                at.z);
    }
}

void PlayroomScript::draw(Stage& stage, render::RenderWorld& out) {
    const std::vector<StageHero*>& heroes = stage.world.heroes;
    std::string text =
        fmt::format("PLAYROOM, HERO {}\nENEMY {} {} OF {}: {}\n", heroes.empty() ? "" : heroes.front()->name(), name(),
                    enemyIndex_ + 1, kCount, passive_ ? "PASSIVE" : "ACTIVE");
    // These words name what a press will do, not the present state: while passive_ holds, the line
    // offers to make the enemy active.
    text += fmt::format(
        "F1 NEXT  F3 PREVIOUS  F4 AGAIN\nF2 MAKE IT {}  F8 {}\nF5 HERO {}\nF6 KNOCK DOWN  F7 KILL  ESC MENU",
        passive_ ? "ACTIVE" : "PASSIVE", watch_ ? "LOOK AHEAD" : "WATCH ME", heroSafe_ ? "CAN BE HURT" : "SAFE");
    // The font was set up in start with capital letters only, so lower-case names have to be
    // raised. The cast matters because toupper is undefined for a negative char.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    font_.draw(out, text, 340, 14, 1, 0xFFFFFFFFu, 0, 1, 1);
}

} // namespace

std::unique_ptr<StageScript> makePlayroomScript() { return std::make_unique<PlayroomScript>(); }

} // namespace vorn::gameplay

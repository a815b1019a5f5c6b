// The hero's holds: grabbing an enemy, the per-step hold requests, hold combos and their
// blows, the throws (with the early press and the throw conversions), the hold jump over
// the held enemy, the jump-slam and letting go.
#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Runs a hold from the grab to the end of a throw. updateGrab() offers the enemies a TakeInfo and
// stores the one that answers in hold.held; updateHolding() then turns buttons and stick into
// combos, throws, a jump or a release, and updateTaking() plays the chosen throw. Hero and enemy
// talk through receiveTake(), whose number decides whether the hold goes on and what is scored.
// The steps share hold, combo and control: combo.index below 0 means no blow is playing,
// hold.holdJump below 0 no jump, and hold.earlyPress below 0 no open conversion window.
constexpr float kPi = 3.1416f;

// Two headings count as opposite when they lie between 120 and 240 degrees apart. The upper limit
// handles the wrap at pi: 3.0 and -3.0 differ by 6.0 but point almost the same way, so the answer
// is false.
bool reversed(float a, float b) {
    const float d = std::fabs(a - b);
    return d > 2.094f && d < 4.189f;
}

// Keeps the result within -pi to pi for input in that range: 1.0 becomes 4.1416 and wraps to about
// -2.1416.
float turnedHalf(float a) {
    a += kPi;
    return a > kPi ? a - 6.2832f : a;
}

// Builds the key for findModelHit(): ("combo", 3, 0) gives "combo3.0", and ("throw", 2) gives
// "throw2" because a negative b adds no suffix.
std::string hitName(const char* move, int32_t a, int32_t b = -1) {
    std::string s = move + std::to_string(a);
    if (b >= 0) s += "." + std::to_string(b);
    return s;
}

} // namespace

// Types 1 to 5 lie in consecutive slots from kHoldPunch, so the order of those slots matters.
// Other types, including the cleared value 0, fall back to the held guard and still give a usable
// slot.
int32_t Hero::throwClipSlot(int32_t type) const { return type >= 1 && type <= 5 ? kHoldPunch + type - 1 : kGuardHeld; }

// enemyDistances runs parallel to stage->enemies, so the position in one list indexes the other. A
// null or unlisted enemy, or one without a measured distance yet, gets 1e9, which is out of reach.
float Hero::distanceTo(const StageEnemy* enemy) const {
    const std::vector<StageEnemy*>& enemies = stage->enemies;
    const auto it = std::find(enemies.begin(), enemies.end(), enemy);
    const size_t i = size_t(it - enemies.begin());
    return it != enemies.end() && i < control.enemyDistances.size() ? control.enemyDistances[i] : 1e9f;
}

// Refills the one shared take before it is sent. takeId and grabReachSq are not touched here and
// keep their earlier values, so a caller that needs them sets them after this call.
void Hero::fillTake(int32_t power, int32_t type, bool plain, StageEnemy* enemy) {
    TakeInfo& t = hold.take;
    t.power = power;
    t.type = type;
    t.angle = heading;
    t.distanceSq = distanceTo(enemy);
    t.plainTake = plain;
    t.point = bodyPoint;
    t.ground = position;
    t.taker = this;
}

// Mode 1 adds time and reports when the limit is reached, mode 2 clears the timer, and mode 0
// clears it only if reset is set. With a limit of 0.1 and steps of 0.03 the fourth step (0.12)
// answers true. The timer is not cleared on success.
bool Hero::stickBackTimer(float& timer, int mode, float dt, float limit, bool reset) {
    if (mode == 1) {
        timer += dt;
        return timer >= limit;
    }
    if (mode == 2 || (mode == 0 && reset)) timer = 0;
    return false;
}

// Besides the row's own button, the holdFirmKick option lets a kick start row 3 when that row is
// on punch. The loop withdraws this as soon as a row from 3 up has kick as its own button, so one
// press cannot mean two combos.
bool Hero::holdComboPressed(int32_t row) const {
    if (row < 0 || row >= comboCount) return false;
    const int32_t button = combos[size_t(row)].button;
    if (button >= 0 && button < kHeroButtons && pressed(button)) return true;
    const GameContext* ctx = context();
    if (!ctx || !ctx->gameplay.holdFirmKick || row != 3 || button != kPunch || !pressed(kKick)) return false;
    for (int32_t i = 3; i < comboCount; ++i)
        if (combos[size_t(i)].button == kKick) return false;
    return true;
}

// The model's own hit data wins over the combo table. A hit switched off, or a row without blows,
// returns 1e9, a time the clip does not reach, so callers go on treating the blow as not landed.
float Hero::holdBlowHitTime(int32_t row) const {
    if (row < 0 || row >= comboCount || combos[size_t(row)].blows.empty()) return 1e9f;
    const std::vector<ComboBlowDef>& blows = combos[size_t(row)].blows;
    const int32_t b = std::clamp(combo.progress[size_t(row)].blow, 0, int32_t(blows.size()) - 1);
    if (const ModelHit* h = findModelHit(hitName("combo", row, b))) return h->off ? 1e9f : h->from;
    return blows[size_t(b)].hit;
}

// Without usable model data, types 2 and 3 use their clip's hit time. The other types get -1e9,
// which makes "before the hit" false from the first step: updateTaking() applies such a throw at
// once and throwToThrow() cannot convert it.
float Hero::throwHitTime(int32_t type) const {
    if (const ModelHit* h = findModelHit(hitName("throw", type)); h && !h->off) return h->from;
    if (type == 2 || type == 3) {
        const int32_t i = moveSlots[size_t(throwClipSlot(type))];
        if (i >= 0 && size_t(i) < clips.size()) return clips[size_t(i)].hitTime;
        return 0;
    }
    return -1e9f;
}

// Sets the state, timer, score and voice but does not pose the model; the caller must follow with
// poseThrow(). With the default constant of 18 the throw scores 18 * 8 = 144 points.
void Hero::startThrow(int32_t type) {
    control.status = HeroStatus::Taking;
    hold.throwType = type;
    CharacterClip& c = moveClip(throwClipSlot(type));
    c.time = c.start;
    hurt.unhitTimer = def->unhitTime * 0.5f;
    addPoints(int32_t(characterConstant("takingpower", 18)) * 8);
    say(0, 3);
    logInfo("hero throws (type {})", type);
}

void Hero::poseThrow() {
    commitRootMotion();
    poseAt(moveSlots[size_t(throwClipSlot(hold.throwType))], moveClip(throwClipSlot(hold.throwType)).time);
    control.moveBlend = 1;
    repose();
}

// The row must be a valid index, as it is not checked here. The clip starts at the blow saved in
// the row's progress, so a combo broken off after its first blow resumes with the second.
void Hero::startHoldCombo(int32_t row) {
    const bool ownButton = combos[size_t(row)].button >= 0 && combos[size_t(row)].button < kHeroButtons &&
                           pressed(combos[size_t(row)].button);
    logInfo("hero hold combo {}{}", row, !ownButton && pressed(kKick) ? " (kick)" : "");
    combo.index = row;
    const std::vector<ComboBlowDef>& blows = combos[size_t(row)].blows;
    ComboProgress& p = progressOf(row);
    // The clamp keeps a saved blow number inside the table, and a row without blows starts at time
    // 0.
    combo.time = blows.empty() ? 0.0f : blows[size_t(std::clamp(p.blow, 0, int32_t(blows.size()) - 1))].start;
    p.cont = false;
    control.moveBlend = 1;
    control.moveCode = row + 11;
    poseAt(row < 5 ? comboMotions[size_t(row)] : -1, combo.time);
    repose();
    control.swingSoundDone = false;
}

// Acts only in the Holding status, so a call during a throw changes nothing. modelOrigin is
// computed last because it depends on the position and root anchor left by the steps above.
void Hero::releaseHold() {
    if (control.status != HeroStatus::Holding) return;
    rootToPelvis();
    control.moveBlend = 0;
    noteMove();
    toWaiting();
    hold.holdJump = -1;
    inHoldJump = false;
    poseAt(moveSlots[kGuard], moveClip(kGuard).start);
    repose();
    control.wantedFacing = heading;
    modelOrigin = position + rootAnchor;
}

// ---- The grab, the hold requests and the hold blows.

void Hero::updateGrab() {
    // Has two jobs, chosen by status: a walking or running hero with no combo and a finished blend
    // tries to grab, and a holding hero keeps the held enemy informed or strikes it.
    const HeroStatus s = control.status;
    if ((s == HeroStatus::Walking || s == HeroStatus::Running) && combo.index < 0 && control.moveBlend >= 1) {
        fillTake(0, 0, false, nullptr);
        hold.take.takeId = 0;
        float reach = def->holdToleranceSq;
        const GameContext* ctx = context();
        const Json& features = *def->features;
        // Both the game option and the character's feature must be on. The type is checked before
        // get<bool>(), which throws on a JSON value that is not a boolean.
        if (ctx && ctx->gameplay.grabReachWithWalls && features.is_object() &&
            features.contains("grabReachWithWalls") && features["grabReachWithWalls"].is_boolean() &&
            features["grabReachWithWalls"].get<bool>()) {
            const float scale = ctx->gameplay.bodyWallScale;
            // The reach is a squared distance, so the scale is applied twice: a scale of 1.2
            // multiplies it by 1.44.
            reach = scale * def->holdToleranceSq * scale;
        }
        hold.take.grabReachSq = reach;
        // Iterates over a copy of the pointer list, so a change to stage->enemies during
        // receiveTake() cannot invalidate the loop.
        const std::vector<StageEnemy*> enemies = stage->enemies;
        for (size_t i = 0; i < enemies.size(); ++i) {
            hold.take.distanceSq = i < control.enemyDistances.size() ? control.enemyDistances[i] : 1e9f;
            const int32_t answer = enemies[i]->receiveTake(hold.take);
            // Zero is a refusal. The first enemy with another answer is held and the search ends,
            // so list order decides between two in reach; answer 2 means it was caught from
            // behind.
            if (answer == 0) continue;
            StageEnemy* e = enemies[i];
            hold.held = e;
            setOpponent(e);
            hold.fromBehind = answer == 2;
            // Hold combos keep their progress between presses, so a new grab has to put rows 3 and
            // 4 back to their first blow.
            for (int32_t c = 3; c < 5 && c < comboCount; ++c) progressOf(c) = {};
            commitRootMotion();
            poseAt(moveSlots[kGuardHold], moveClip(kGuardHold).time);
            noteMove();
            control.moveBlend = 0;
            repose();
            control.status = HeroStatus::Holding;
            control.wantedFacing = heading;
            if (ctx && ctx->gameplay.holdLetGoTime > 0) hold.releaseTimer = 0;
            hold.earlyPress = -1;
            logInfo("hero holds {} ({})", e->name(), hold.fromBehind ? "back" : "front");
            return;
        }
        return;
    }
    if (s != HeroStatus::Holding || !hold.held) return;
    StageEnemy* e = hold.held;
    // In a quiet hold a take of power 0 is sent on each step as a query. Answer 3 means the hold
    // is over, and the hero returns to his guard.
    if (combo.index < 0 && hold.holdJump < 0) {
        fillTake(0, 0, false, e);
        if (e->receiveTake(hold.take) == 3) {
            commitRootMotion();
            control.moveBlend = 0;
            noteMove();
            poseAt(moveSlots[kGuard], moveClip(kGuard).time);
            repose();
            toWaiting();
        }
        return;
    }
    // With no combo running, a hold jump must be in progress, so the enemy is only moved along and
    // no take is sent.
    if (combo.index < 0) {
        e->followHolder(position, heading);
        return;
    }
    const int32_t c = combo.index;
    if (c >= comboCount || combos[size_t(c)].blows.empty()) return;
    const std::vector<ComboBlowDef>& blows = combos[size_t(c)].blows;
    const int32_t b = std::clamp(progressOf(c).blow, 0, int32_t(blows.size()) - 1);
    const float hitAt = holdBlowHitTime(c);
    // Until the blow lands the enemy is carried with the hero. From then on the take goes out on
    // each step, with the blow's index as takeId.
    if (combo.time < hitAt) {
        e->followHolder(position, heading);
        return;
    }
    const ModelHit* h = findModelHit(hitName("combo", c, b));
    // A new spark needs the last one to be at least 0.28 s old and the blow to have landed less
    // than 0.2 s ago, so it does not restart on each step.
    if (gfx.sparks[0].time >= 0.28f && combo.time < hitAt + 0.2f) {
        const Vec3 point =
            h && !h->spheres.empty() ? attachPoint(h->spheres.front()) : bonePosition(limbBone(blows[size_t(b)].limb));
        startHitSpark(0, point, h && h->warp >= 0 ? h->warp : 1);
    }
    const int32_t power = h ? h->power : blows[size_t(b)].power;
    fillTake(power, 0, false, e);
    hold.take.takeId = b;
    setOpponent(e);
    const int32_t answer = e->receiveTake(hold.take);
    // An answer above 100 is itself the score, while 3 and 4 score by power: a blow of power 6
    // gives 48 points.
    if (answer > 100) addPoints(answer);
    else if (answer == 3 || answer == 4) addPoints(power * 8);
    if (answer > 100 || answer == 3 || answer == 4) logInfo("hero hold blow {} of combo {}: power {}", b, c, power);
    // If the enemy leaves the hold before the last blow, the rest of the combo is dropped here.
    // After the last blow the clip plays out and updateHolding() ends it.
    if ((answer == 3 || answer > 100) && b != int32_t(blows.size()) - 1) {
        commitRootMotion();
        control.moveBlend = 0;
        control.moveCode = c - 5;
        toWaiting();
        poseAt(moveSlots[kGuard], moveClip(kGuard).time);
        repose();
        control.wantedFacing = heading;
        combo.index = -1;
    }
}

// ---- The hold step.

bool Hero::holdComboToThrow() {
    // Lets a back press shortly after the button turn a started combo into a throw. The extra
    // 0.0001 absorbs rounding in the summed step times. True tells updateHolding() to skip its
    // combo and input handling for this step.
    const GameContext* ctx = context();
    const float limit = (ctx ? ctx->gameplay.holdEarlyPress : 0) + 0.0001f;
    hold.earlyPress += stageStep();
    const float since = hold.earlyPress;
    if (wantsTurnAbout()) {
        hold.earlyPress = -1;
        const int32_t c = combo.index;
        // Conversion is possible only before the blow lands. A later back press still closes the
        // window, and the combo continues.
        if (combo.time < holdBlowHitTime(c)) {
            const int32_t type = hold.fromBehind ? (tables.throws.backAwayFirst ? 3 : 4) : 1;
            logInfo("hero {} hold combo {} -> throw {} (back {:.3f} s after the press)", def->id, c, type, since);
            progressOf(c).cont = false;
            combo.index = -1;
            control.swingSoundDone = true;
            startThrow(type);
            poseThrow();
            return true;
        }
        return false;
    }
    if (hold.earlyPress > limit) hold.earlyPress = -1;
    return false;
}

// The same window for a throw already begun. Only the type and clip change; startThrow() has
// already given the points, cry and protection time, so calling it again would score twice.
void Hero::throwToThrow() {
    const GameContext* ctx = context();
    const float limit = (ctx ? ctx->gameplay.holdEarlyPress : 0) + 0.0001f;
    hold.earlyPress += stageStep();
    const float since = hold.earlyPress;
    if (!wantsTurnAbout()) {
        if (hold.earlyPress > limit) hold.earlyPress = -1;
        return;
    }
    hold.earlyPress = -1;
    const int32_t wanted = hold.fromBehind ? (tables.throws.backAwayFirst ? 3 : 4) : 1;
    const int32_t type = hold.throwType;
    // The jump-slam, type 5, is excluded, and so is a throw that is already the wanted one.
    if (wanted == type || type < 1 || type > 4) return;
    if (!(moveClip(throwClipSlot(type)).time < throwHitTime(type))) return;
    logInfo("hero {} throw {} -> throw {} (back {:.3f} s after the press)", def->id, type, wanted, since);
    hold.throwType = wanted;
    CharacterClip& c = moveClip(throwClipSlot(wanted));
    c.time = c.start;
    poseThrow();
}

// Starts a move on the first step of the press while a back press may still redirect it. On false
// nothing has been started, and updateHolding() handles the same press in the ordinary way.
bool Hero::earlyPress() {
    const GameContext* ctx = context();
    const float early = ctx ? ctx->gameplay.holdEarlyPress : 0;
    if (!(early > 0) || combo.index >= 0 || hold.holdJump >= 0) return false;
    if (!(pressed(kPunch) || pressed(kKick)) || wantsTurnAbout()) return false;
    int32_t type = 0, row = -1;
    if (!hold.fromBehind) {
        const PlayerInput& in = inputRecord();
        // ctx can be used unchecked here: early above 0 is possible only with a context.
        const bool stick = ctx->gameplay.analogStick && (in.stickX != 0 || in.stickY != 0);
        float angle = 0;
        if (!stick && !inputAngle(angle)) {
            for (int32_t i = 3; i < comboCount; ++i)
                if (holdComboPressed(i)) row = i;
            if (row < 0) return false;
        } else {
            type = 2;
        }
    } else {
        type = tables.throws.backAwayFirst ? 4 : 3;
    }
    // lead is the time from the clip's start to its hit, and it must exceed the window or the hit
    // could land before a conversion. With a window of 0.1, a start at 0.2 and a hit at 0.35 give
    // 0.15 and pass; a hit at 0.28 gives 0.08 and is refused.
    float lead = 0;
    if (type > 0) {
        lead = std::max(0.0f, throwHitTime(type) - moveClip(throwClipSlot(type)).start);
    } else {
        const std::vector<ComboBlowDef>& blows = combos[size_t(row)].blows;
        const int32_t b = blows.empty() ? 0 : std::clamp(progressOf(row).blow, 0, int32_t(blows.size()) - 1);
        lead = holdBlowHitTime(row) - (blows.empty() ? 0.0f : blows[size_t(b)].start);
    }
    if (!(lead > early + 0.0001f)) return false;
    hold.throwType = 0;
    if (type > 0) {
        startThrow(type);
        poseThrow();
    } else {
        startHoldCombo(row);
    }
    hold.earlyPress = 0;
    return true;
}

// Depending on the character's table this is a jump-slam, run as throw type 5, or a jump to the
// enemy's other side. The slam works only from the front and is posed afterwards by
// updateHolding(), which sees the Taking status.
void Hero::holdJump() {
    if (tables.holdJumpSlam) {
        if (hold.fromBehind) return;
        control.status = HeroStatus::Taking;
        hold.throwType = 5;
        CharacterClip& c = moveClip(kHoldJump);
        c.time = c.start;
        hurt.unhitTimer = def->unhitTime * 0.5f;
        addPoints(int32_t(characterConstant("takingbackpower", 35)) * 8);
        say(0, 3);
        hold.extraHitSound = false;
        if (switches::set(Switch::SlamLift)) position.y += float(switches::number(Switch::SlamLift, 0));
        logInfo("hero {} jump-slam", def->id);
        stageDebugEvent(*stage, "jump-slam");
        return;
    }
    if (control.moveBlend < 1) return;
    inHoldJump = true;
    // 0 is a jump from the front and 1 from behind; -1 elsewhere means no jump.
    hold.holdJump = hold.fromBehind ? 1 : 0;
    commitRootMotion();
    const int32_t m = hold.holdJump == 0 ? kHoldJump : kHoldBackJump;
    CharacterClip& c = moveClip(m);
    c.time = c.start;
    poseAt(moveSlots[size_t(m)], c.time);
    repose();
    control.wantedFacing = heading;
}

// Order matters: a conversion comes first, then the running combo, then new requests, and last the
// clips of the jump and the hold stance. A request is read only if no combo or jump is active and
// earlyPress() started nothing.
void Hero::updateHolding() {
    const float dt = stageStep();
    const GameContext* ctx = context();
    bool toJump = false;
    if (combo.index >= 0 && hold.earlyPress >= 0 && holdComboToThrow()) toJump = true;
    if (!toJump && combo.index >= 0) {
        const int32_t c = combo.index;
        ComboProgress& p = progressOf(c);
        // readInput() overwrites wantedFacing, so the old facing is saved and put back; the stick
        // must not turn a hero who is holding someone. A press with a direction does not continue
        // the combo.
        const float kept = control.wantedFacing;
        if (holdComboPressed(c) && !readInput()) p.cont = true;
        control.wantedFacing = kept;
        const std::vector<ComboBlowDef>& blows = combos[size_t(c)].blows;
        const int32_t n = int32_t(blows.size());
        combo.time += dt;
        if (n > 0 && combo.time >= blows[size_t(std::clamp(p.blow, 0, n - 1))].end) {
            // Progress moves on even without a further press. With two blows, an unanswered first
            // one leaves blow at 1 and returns to the hold, so the next press plays the second;
            // after that blow reaches 2, is reset to 0 and the hold ends.
            ++p.blow;
            control.swingSoundDone = false;
            if (p.cont && p.blow < n) {
                combo.time = blows[size_t(p.blow)].start;
                p.cont = false;
                control.swingSoundDone = true;
                say(blows[size_t(p.blow)].power > 4 ? 2 : 1);
            } else {
                control.swingSoundDone = true;
                combo.time -= dt;
                commitRootMotion();
                if (p.blow >= n) {
                    p.blow = 0;
                    control.moveBlend = 1;
                    CharacterClip& g = moveClip(kGuard);
                    g.time = g.start;
                    poseAt(moveSlots[kGuard], g.time);
                    toWaiting();
                    applyMoveBlend();
                    orient();
                    anchorRoot();
                }
                Character::anchorRoot();
                control.moveBlend = 0;
                control.moveCode = c + 11;
                combo.index = -1;
                control.wantedFacing = heading;
            }
        }
        if (control.status == HeroStatus::Waiting && combo.index < 0 &&
            moveClip(kGuard).time == moveClip(kGuard).start) {
            commitRootMotion();
            repose();
            control.turnKind = 0;
            control.groundTimer = 0.2f;
        }
    } else if (!toJump && hold.holdJump < 0 && !earlyPress()) {
        if (pressed(kPunch) || pressed(kKick)) {
            hold.throwType = 0;
            const float kept = control.wantedFacing;
            int32_t type = 0;
            if (readInput()) {
                const bool back = reversed(control.wantedFacing, kept);
                // With backAwayFirst set, back gives 3 and another direction 4; without it the two
                // are swapped. The early throws and conversions use the same pairing and must
                // change with it. From the front, a press without direction leaves type 0 and
                // falls through to the combos below.
                if (hold.fromBehind) type = back == tables.throws.backAwayFirst ? 3 : 4;
                else type = back ? 1 : 2;
            } else if (hold.fromBehind) {
                type = tables.throws.backAwayFirst ? 4 : 3;
            }
            control.wantedFacing = kept;
            if (type > 0) startThrow(type);
        } else if (pressed(kJumpButton)) {
            holdJump();
        } else {
            const float kept = control.wantedFacing;
            const float letGo = ctx ? ctx->gameplay.holdLetGoTime : 0;
            if (readInput()) {
                const bool back = reversed(control.wantedFacing, kept);
                control.wantedFacing = kept;
                // The stick must stay back for holdLetGoTime, or 0.1 s if that is not set. Another
                // direction clears the timer; a centred stick clears it only when the option is
                // set.
                if (stickBackTimer(hold.releaseTimer, back ? 1 : 2, dt, letGo > 0 ? letGo : 0.1f, false)) {
                    if (hold.held) {
                        fillTake(-1, 0, false, hold.held);
                        hold.held->receiveTake(hold.take);
                    }
                    logInfo("hero {} lets go (the stick back {:.3f} s)", def->id, hold.releaseTimer);
                    toWaiting();
                    return;
                }
            } else if (letGo > 0) {
                hold.releaseTimer = 0;
            }
            control.wantedFacing = kept;
        }
        // startThrow() or the slam may have changed the status just above, in which case the throw
        // is posed and no combo may start.
        if (control.status == HeroStatus::Taking) {
            poseThrow();
        } else {
            for (int32_t i = 3; i < comboCount; ++i)
                if (holdComboPressed(i)) startHoldCombo(i);
        }
    }

    if (hold.holdJump >= 0) {
        const int32_t m = hold.holdJump == 0 ? kHoldJump : kHoldBackJump;
        CharacterClip& c = moveClip(m);
        c.time += dt;
        if (c.time > c.end) {
            hold.holdJump = -1;
            // The hero has landed on the other side, so front and back swap and he turns half
            // round to face the enemy again.
            hold.fromBehind = !hold.fromBehind;
            inHoldJump = false;
            control.moveBlend = 1;
            commitRootMotion();
            control.wantedFacing = turnedHalf(control.wantedFacing);
            heading = control.wantedFacing;
            const int32_t side = hold.fromBehind ? kGuardHoldBack : kGuardHold;
            poseAt(moveSlots[size_t(side)], moveClip(side).time);
            repose();
            if (hold.held) {
                fillTake(0, 0, true, hold.held);
                if (hold.held->receiveTake(hold.take) == 3) {
                    commitRootMotion();
                    control.moveBlend = 0;
                    control.moveCode = hold.fromBehind ? kGuardHoldBack : kGuardHold;
                    repose();
                    control.wantedFacing = heading;
                }
            }
            height.fallFlag = false;
        }
    }

    CharacterClip& h = moveClip(hold.fromBehind ? kGuardHoldBack : kGuardHold);
    h.time += dt;
    if (h.time > moveClip(kGuardHold).end) h.time = h.start;
}

// ---- The throw step.

void Hero::updateTaking() {
    const float dt = stageStep();
    if (hold.earlyPress >= 0) throwToThrow();
    // Read after throwToThrow(), which may just have changed it.
    const int32_t type = hold.throwType;
    const int32_t slotIndex = throwClipSlot(type);
    CharacterClip& c = moveClip(slotIndex);
    bool over = false;
    if (type == 5) {
        const float above = position.y - height.floorHeight;
        // The slam's clip waits at its hit time until the hero is within 0.15 of the floor, so the
        // landing part does not play in the air.
        if (c.time < c.hitTime || above < 0.15f) c.time += dt;
        if (c.time >= c.hitTime && c.time < c.hitTime + 0.15f) {
            if (stage->shakeTime <= 0) stage->shakeTime = 0.2f;
            if (gfx.dustTime >= 0.35f) {
                bodyDust();
                playSoundAt(*stage, stage->hitSounds[11], position);
            }
        }
        if (c.time >= c.hitTime && above >= 0.2f && !height.fallFlag)
            startFall(characterConstant("jumptakingfallspeed", -8.31f));
        over = c.time > c.end;
    } else if (tables.throws.endBeforeAdvance) {
        // Testing before advancing gives the throw one more step: with an end at 0.5, a time of
        // 0.45 and a step of 0.1, it ends on the next step rather than this one.
        over = c.time >= c.end;
        if (!over) c.time += dt;
    } else {
        c.time += dt;
        over = c.time >= c.end;
    }
    const float at = tables.throws.extraHitAt[size_t(std::clamp(type, 0, 5))];
    if (!over && at >= 0 && at <= c.time && !hold.extraHitSound) {
        playHitSound(10);
        hold.extraHitSound = true;
    }
    if (over) {
        if (type == 5) logInfo("hero {} jump-slam ended", def->id);
        hold.extraHitSound = false;
        height.fallFlag = false;
        commitRootMotion();
        control.moveBlend = 1;
        toWaiting();
        poseAt(moveSlots[kGuard], moveClip(kGuard).time);
        if (type == 1 && tables.throws.flipFacing) control.wantedFacing = turnedHalf(control.wantedFacing);
        heading = control.wantedFacing;
        repose();
        control.turnKind = 0;
        control.groundTimer = 0.2f;
        hold.throwType = 0;
        inHoldJump = false;
        return;
    }
    inHoldJump = true;
    const ModelHit* h = findModelHit(hitName("throw", type));
    const float t = c.time;
    // Before the hit, a take of power 0 keeps the enemy in the throw.
    if (t < throwHitTime(type)) {
        if (hold.held) {
            fillTake(0, 0, false, hold.held);
            hold.held->receiveTake(hold.take);
        }
        return;
    }
    // Later lines override earlier ones: the base power, then the power from behind, then the
    // model's hit, where a hit switched off gives 0.
    int32_t power = int32_t(characterConstant("takingpower", 18));
    if (tables.throws.backPower && hold.fromBehind) power = int32_t(characterConstant("takingbackpower", 35));
    if (h) power = h->off ? 0 : h->power;
    fillTake(power, tables.throws.enemyTakingType[size_t(std::clamp(type, 0, 5))], false, hold.held);
    if (hold.held) {
        setOpponent(hold.held);
        const int32_t answer = hold.held->receiveTake(hold.take);
        if (answer > 100) addPoints(answer);
    }
    Blow& blow = combo.blow;
    blow = {};
    blow.power = power;
    blow.angle = heading;
    blow.toleranceSq = 0.2f;
    blow.pointCount = 1;
    blow.blowId = 117;
    blow.blood = false;
    // This gate also paces the blows on bystanders, since the strikes below run only on a step
    // that starts a new spark.
    if (!(gfx.sparks[0].time >= 0.28f) || !(t < (h ? h->to : c.hitTime + 0.2f))) return;
    Vec3 point;
    int32_t kind = 1;
    if (h) {
        if (h->off || h->spheres.empty()) return;
        point = attachPoint(h->spheres.front());
        kind = h->warp < 0 ? 1 : h->warp;
    } else {
        const int32_t bone = tables.throws.hitBone[size_t(std::clamp(type, 0, 5))];
        if (bone < 0) return;
        point = bonePosition(bone);
    }
    startHitSpark(0, point, kind);
    logInfo("hero {} throw {} spark at {:.3f},{:.3f},{:.3f} t={:.3f}", def->id, type, point.x, point.y, point.z, t);
    const std::vector<StageEnemy*> enemies = stage->enemies;
    const size_t spheres = h ? h->spheres.size() : 1;
    // Other enemies near the throw are struck too, once per hit sphere with that sphere's
    // tolerance. The held enemy is skipped because it has already received the take.
    for (size_t k = 0; k < spheres; ++k) {
        blow.points[0] = h ? attachPoint(h->spheres[k]) : point;
        if (h) blow.toleranceSq = h->spheres[k].tolSq;
        for (StageEnemy* e : enemies)
            if (e != hold.held) strikeEnemy(*e, blow);
    }
}

} // namespace vorn::gameplay

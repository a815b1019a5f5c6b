// The hero's blow pass: every step it decides whether the current move's hit window is
// open, fills the outgoing blow, hands it to the enemies and the other heroes, scores the
// answers, starts the hit sparks and lets the blow reach the props.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Turns the move under way into blows for one step and settles what they reach. resolveBlows picks
// the branch, a running ground combo before the status, tests the hit window and fills combo.blow.
// Delivery goes through deliverModelHit when the model defines the hit, or straight to
// deliverBlow, which strikes the enemies and then the other heroes. The answers drive points,
// push-back and sparks, and props are tried separately after the fighters. combo.blow lives on
// between steps, so each branch has to set the fields it relies on.
bool traceBlows() {
    static const bool on = switches::set(Switch::TraceBlows);
    return on;
}

// Builds the camera part of the trace text: projected x and y, depth, and a side value that is 1
// when the facing equals cameraHeading or its opposite and 0 a quarter turn away.
std::string describeView(const StageWorld& stage, const Vec3& p, float facing) {
    if (!stage.viewProjectionValid) return "view -";
    const Mat4& m = stage.soundViewProjection;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w <= 0.001f) return "view behind";
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    return fmt::format("view x {:.2f} y {:.2f} depth {:.1f} side {:.2f}", x / w, y / w, w,
                       std::fabs(std::cos(facing - stage.cameraHeading)));
}

} // namespace

// With distinct ids, combo 1 blow 2 is 2 + 16 + 300 = 318, and ids stay unique while a combo has
// at most 16 blows. Otherwise the same blow is 2 + 2 = 4, an id that combo 2 blow 0 shares.
int32_t Hero::comboBlowId(int32_t comboIndex, int32_t blow) const {
    const GameContext* ctx = context();
    return ctx && ctx->gameplay.distinctComboBlows ? blow + 16 * comboIndex + 300 : blow + 2 * comboIndex;
}

void Hero::landedBlow(bool twice) {
    combo.blowHit = true;
    control.pushSpeed = def->backShiftSpeed / 80 * (twice ? 2.0f : 1.0f);
}

int32_t Hero::strikeEnemy(StageEnemy& e, const Blow& blow) {
    const int32_t lifeBefore = e.life;
    const int32_t a = e.receiveBlow(blow);
    if (a == 0) return 0;
    if (lifeBefore <= 0) logInfo("enemy {} hit while dead (power {})", e.name(), blow.power);
    // An answer of 2 is a block and earns the bare power, another answer up to 100 earns eight
    // times the power, and a larger one is itself the points. For power 5 that is 5, 40, or 250
    // for an answer of 250.
    addPoints(a == 2 ? blow.power : a <= 100 ? blow.power * 8 : a);
    return a;
}

BlowResult Hero::deliverBlow(Blow& blow, bool aim) {
    BlowResult r;
    // Works on a copy, so the loop holds even if a receiver changes the stage's list while it is
    // struck.
    const std::vector<StageEnemy*> enemies = stage->enemies;
    for (size_t i = 0; i < enemies.size(); ++i) {
        StageEnemy* e = enemies[i];
        // Points from the enemy back to the hero: an enemy straight along +z gives 0 + 3.1416. The
        // caller's blow keeps the last enemy's angle, which the heroes below then receive.
        if (aim) blow.angle = std::atan2(e->bodyPoint.x - bodyPoint.x, e->bodyPoint.z - bodyPoint.z) + 3.1416f;
        const int32_t a = strikeEnemy(*e, blow);
        if (a == 0) continue;
        combo.lastStruck = int32_t(i);
        setOpponent(e);
        r.landed = true;
        if (r.answer == 0) r.answer = a;
    }
    const std::vector<StageHero*> heroes = stage->heroes;
    // A hit on another hero sets landed but leaves answer at 0 and earns no points here.
    for (StageHero* h : heroes)
        if (h != this && h->receiveBlow(blow) != 0) r.landed = true;
    return r;
}

// Uses at most the first five spheres. When they share one tolerance they go out as one blow;
// otherwise they are grouped by equal tolerance, because a blow carries a single toleranceSq.
BlowResult Hero::deliverModelHit(Blow& blow, const ModelHit& hit, bool aim) {
    const size_t n = std::min<size_t>(hit.spheres.size(), 5);
    if (n == 0) return {};
    Vec3 points[5];
    for (size_t i = 0; i < n; ++i) points[i] = attachPoint(hit.spheres[i]);
    blow.toleranceSq = hit.spheres[0].tolSq;
    bool same = true;
    for (size_t i = 1; i < n; ++i) same = same && hit.spheres[i].tolSq == hit.spheres[0].tolSq;
    if (same) {
        blow.pointCount = int32_t(n);
        for (size_t i = 0; i < n; ++i) blow.points[i] = points[i];
        return deliverBlow(blow, aim);
    }
    BlowResult r;
    bool taken[5] = {false, false, false, false, false};
    for (size_t i = 0; i < n; ++i) {
        if (taken[i]) continue;
        // Each group is a copy with the same blowId and power. Tolerances 0.1, 0.2, 0.1 make two
        // groups: spheres 0 and 2, then sphere 1.
        Blow group = blow;
        group.toleranceSq = hit.spheres[i].tolSq;
        group.pointCount = 0;
        for (size_t j = i; j < n; ++j)
            if (!taken[j] && hit.spheres[j].tolSq == hit.spheres[i].tolSq) {
                taken[j] = true;
                group.points[size_t(group.pointCount++)] = points[j];
            }
        const BlowResult g = deliverBlow(group, aim);
        blow.angle = group.angle;
        r.landed = r.landed || g.landed;
        if (r.answer == 0) r.answer = g.answer;
    }
    return r;
}

// Lands the additional hits the model lists for a move. Callers run it before their own window
// test, since an extra hit may be open while the main one is closed.
void Hero::landExtraHits(const std::string& move, float t, int32_t idBase, bool aim, bool marksLanded) {
    auto it = modelExtraHits.find(move);
    if (it == modelExtraHits.end()) return;
    for (size_t i = 0; i < it->second.size(); ++i) {
        const ModelHit& x = it->second[i];
        if (x.off || !(x.from < t && t < x.to)) continue;
        Blow blow;
        blow.power = x.power;
        // Each base owns a run of 16 ids: base 5 starts at 1080 and base 6 at 1096, so up to 16
        // extra hits per move stay apart.
        blow.blowId = 16 * idBase + int32_t(i) + 1000;
        blow.angle = heading;
        const BlowResult r = deliverModelHit(blow, x, aim);
        if (r.landed) {
            logDebug("hero {}: {} extra hit {} lands, power {}", def->id, move, i + 1, x.power);
            if (marksLanded) landedBlow(false);
        }
        reportBlow(r, blow, false, x.warp);
        if (!stage->services) continue;
        const int a = stage->services->propHit(blow);
        // A negative answer means no prop was struck; 0 is a hit without points and still marks
        // blowHit.
        if (a < 0) continue;
        if (a > 0) addPoints(a);
        combo.blowHit = true;
        startHitSpark(0, blow.points[0], x.warp < 0 || x.warp > 1 ? 1 : x.warp);
    }
}

void Hero::reportBlow(const BlowResult& r, const Blow& blow, bool finisher, int32_t warp) {
    if (!r.landed) return;
    if (traceBlows())
        logInfo("blow: hero {} {} combo {} finisher {} blocked {} power {} {}", def->id, statusName(), combo.index,
                finisher ? 1 : 0, r.answer == 2 ? 1 : 0, blow.power, describeView(*stage, bodyPoint, heading));
    // A warp of 0 or more is taken as the spark's kind; otherwise a finisher gets 2 and a plain
    // blow 1. A blocked blow moves to slot 7 and its kind is held to 1 at most.
    int32_t kind = warp >= 0 ? warp : (finisher ? 2 : 1);
    int32_t slotIndex = 0;
    if (r.answer == 2) {
        slotIndex = 7;
        if (kind >= 2) kind = 1;
    } else if (finisher) {
        // Picks one of four slots from the heading relative to the camera. With d = 0.5 the cosine
        // is 0.88, giving slot 1; with d = 1.5 it is 0.07 and the sine is positive, giving slot 4.
        const float d = heading - stage->cameraHeading;
        const float c = std::cos(d), s = std::sin(d);
        if (std::fabs(c) >= 0.5f) slotIndex = c > 0 ? 1 : 3;
        else slotIndex = s > 0 ? 4 : 2;
    }
    startHitSpark(slotIndex, blow.points[0], kind);
}

void Hero::hitProps(Blow& blow, int32_t warp) {
    if (!stage->services) return;
    const int a = stage->services->propHit(blow);
    if (a < 0) return;
    if (a > 0) addPoints(a);
    combo.blowHit = true;
    startHitSpark(0, blow.points[0], warp == 0 || warp == 1 ? warp : 1);
}

void Hero::resolveBlows() {
    Blow& blow = combo.blow;
    // Cleared because combo.blow is reused; turn, super, run and jump blows without a model hit go
    // out with 0, while a combo sets 0.1 and model hits set their own.
    blow.toleranceSq = 0;
    const int32_t c = combo.index;
    if (c >= 0 && c < tables.layout.ground) {
        // An empty combo must leave here, as last would be -1 and the clamp below needs a range
        // that is in order.
        if (c >= comboCount || combos[size_t(c)].blows.empty()) return;
        const ComboDef& cd = combos[size_t(c)];
        const int32_t last = int32_t(cd.blows.size()) - 1;
        const int32_t b = std::clamp(progressOf(c).blow, 0, last);
        const float t = combo.time;
        auto name = [&](int32_t k) { return "combo" + std::to_string(c) + "." + std::to_string(k); };
        if (!modelHits.empty())
            for (int32_t k = 0; k < b; ++k) {
                const ModelHit* h = findModelHit(name(k));
                // An earlier blow whose window outlasts its own end keeps striking after the next
                // has begun. With blow 0 ending at 0.40 and open until 0.50, t = 0.45 in blow 1
                // still delivers blow 0, under blow 0's id.
                if (!h || !(h->to > cd.blows[size_t(k)].end) || !(h->from < t && t < h->to)) continue;
                blow.power = h->power;
                blow.angle = heading;
                blow.blowId = comboBlowId(c, k);
                const BlowResult r = deliverModelHit(blow, *h, false);
                if (r.landed) {
                    landedBlow(false);
                    reportBlow(r, blow, false, h->warp);
                }
                hitProps(blow, h->warp);
            }
        landExtraHits(name(b), t, comboBlowId(c, b), false, true);
        const ModelHit* h = findModelHit(name(b));
        const ComboBlowDef& cb = cd.blows[size_t(b)];
        // Without a model hit the window opens at the blow's own hit time but closes at the one
        // endHitTime shared by the combo.
        const float from = h ? h->from : cb.hit, to = h ? h->to : cd.endHitTime;
        if (!(from < t && t < to)) return;
        blow.toleranceSq = 0.1f;
        blow.pointCount = 1;
        blow.points[0] = bonePosition(limbBone(cb.limb));
        blow.angle = heading;
        const FinisherDef& f = tables.finisher;
        // The finisher covers the window up to the boundary, after which the last blow goes on
        // with its normal power. An offset of -0.1 from a window end of 0.8 puts the boundary at
        // 0.7.
        const float boundary = f.offset + (f.fromEndHit ? to : from);
        const bool finisher = f.enabled && b == last && boundary > t && (f.combo == -1 || f.combo == c);
        if (finisher) {
            blow.power = f.power;
            // The id steps with time: with rate 100 and div 20, t = 0.47 gives 2 and t = 0.65
            // gives 3. A div of 0 yields the fixed id 0 instead of dividing by zero.
            blow.blowId = f.div != 0 ? int32_t(t * f.rate) / f.div : 0;
        } else {
            blow.power = h ? h->power : cb.power;
            blow.blowId = comboBlowId(c, b);
        }
        blow.blood = false;
        const BlowResult r = h ? deliverModelHit(blow, *h, false) : deliverBlow(blow, false);
        const int32_t warp = h && h->warp >= 0 ? h->warp : -1;
        if (r.landed) {
            if (finisher) combo.finisherSlow = characterConstant("comborallentydeltatime", 0.1f);
            landedBlow(false);
            // Passes b == last, not finisher, so a combo's last blow gets the directed finisher
            // spark even where no finisher power applies.
            reportBlow(r, blow, b == last, warp);
        }
        // Called even when no fighter was struck, so a blow can hit a prop alone.
        hitProps(blow, warp);
        return;
    }

    switch (control.status) {
    case HeroStatus::Turning: {
        if (control.turnKind != 1 && control.turnKind != 2) return;
        const bool punch = control.turnKind == 1;
        const int32_t slotIndex = punch ? kTurnPunch : kTurnKick;
        const char* move = punch ? "turnpunch" : "turnkick";
        const CharacterClip& clip = moveClip(slotIndex);
        const float t = clip.time;
        landExtraHits(move, t, 5, false, false);
        const ModelHit* h = findModelHit(move);
        const float from = h ? h->from : clip.hitTime, to = h ? h->to : clip.endHit;
        if (!(from < t && t < to)) return;
        blow.pointCount = 1;
        blow.points[0] = bonePosition(punch ? tables.turnPunchBone : tables.turnKickBone);
        blow.power = int32_t(characterConstant(punch ? "turnpunchpower" : "turnkickpower", punch ? 5.0f : 8.0f));
        blow.blowId = 5;
        blow.angle = heading;
        const BlowResult r = h ? deliverModelHit(blow, *h, false) : deliverBlow(blow, false);
        reportBlow(r, blow, false, h ? h->warp : -1);
        hitProps(blow, h ? h->warp : -1);
        return;
    }
    case HeroStatus::SuperBlow: {
        const CharacterClip& clip = moveClip(kSuperBlowMove);
        const float t = clip.time;
        landExtraHits("superblow", t, 7, true, false);
        const ModelHit* h = findModelHit("superblow");
        // The tables choose each edge of the fallback window: a clip from 0 to 1.5 with neither
        // flag is open between 0.3 and 1.0. A model hit replaces both edges.
        float from = tables.superBlow.fromHitTime ? clip.hitTime : clip.start + 0.3f;
        float to = tables.superBlow.toEndHit ? clip.endHit : clip.end - 0.5f;
        if (h) {
            from = h->from;
            to = h->to;
        }
        if (!(from < t && t < to)) return;
        blow.pointCount = 0;
        for (int32_t bone : tables.superBlow.bones)
            if (blow.pointCount < 5) blow.points[size_t(blow.pointCount++)] = bonePosition(bone);
        // With no bones listed the blow still needs one point, so the model origin stands in.
        if (blow.pointCount == 0) blow.points[0] = modelOrigin;
        blow.pointCount = std::max(blow.pointCount, 1);
        blow.power = h ? h->power : int32_t(characterConstant("superblowpower", 8));
        blow.blowId = 7;
        blow.angle = heading;
        const BlowResult r = h ? deliverModelHit(blow, *h, true) : deliverBlow(blow, true);
        if (r.landed) {
            startHitSpark(0, blow.points[0], h && h->warp >= 0 ? h->warp : 1);
            if (traceBlows())
                logInfo("blow: hero {} {} combo {} finisher 0 blocked {} power {} {}", def->id, statusName(),
                        combo.index, r.answer == 2 ? 1 : 0, blow.power, describeView(*stage, bodyPoint, heading));
        }
        hitProps(blow, h ? h->warp : -1);
        return;
    }
    case HeroStatus::RunBlow: {
        const CharacterClip& clip = moveClip(kRunBlow);
        const float t = clip.time;
        landExtraHits("runblow.repeat", t, 8, false, false);
        landExtraHits("runblow.final", t, 9, false, false);
        const ModelHit* rep = findModelHit("runblow.repeat");
        const ModelHit* fin = findModelHit("runblow.final");
        blow.angle = heading;
        if (rep && fin) {
            const bool repeatOpen = rep->from < t && t < rep->to;
            // The start is included, unlike the repeat's, so that when the final begins where the
            // repeat ends no step falls between them.
            const bool finalOpen = fin->from <= t && t < fin->to;
            if (repeatOpen) {
                blow.power = rep->power;
                // Changes every 0.2 s of clip time: t = 0.35 gives 1 and t = 0.45 gives 2.
                blow.blowId = int32_t(t * 100) / 20;
                const BlowResult r = deliverModelHit(blow, *rep, false);
                if (r.landed) control.pushSpeed = def->backShiftSpeed / 80 * 2;
                reportBlow(r, blow, false, rep->warp);
                // If the final is open too, it takes the props, so the main blows try them once
                // per step.
                if (!finalOpen) {
                    hitProps(blow, rep->warp);
                    return;
                }
            }
            if (finalOpen) {
                blow.power = fin->power;
                blow.blowId = 8;
                const BlowResult r = deliverModelHit(blow, *fin, false);
                reportBlow(r, blow, false, fin->warp);
                hitProps(blow, fin->warp);
            }
            return;
        }
        if (!(clip.hitTime < t && t < clip.endHit)) return;
        const float limit = tables.runBlow.untilEndHit ? clip.endHit : clip.end;
        // With a limit of 1.0 and a minus of 0.25, the repeat bones strike until 0.75 and the
        // final ones after it, both still inside the hit window tested above.
        const bool repeating = t < limit - tables.runBlow.minus;
        const std::vector<int32_t>& bones = repeating ? tables.runBlow.repeat : tables.runBlow.final;
        blow.pointCount = 0;
        for (int32_t bone : bones)
            if (blow.pointCount < 5) blow.points[size_t(blow.pointCount++)] = bonePosition(bone);
        if (blow.pointCount == 0) blow.points[0] = modelOrigin;
        blow.pointCount = std::max(blow.pointCount, 1);
        BlowResult r;
        if (repeating) {
            blow.power = tables.runBlow.repeatPower;
            blow.blowId = int32_t(t * 100) / 20;
            r = deliverBlow(blow, false);
            if (r.landed) control.pushSpeed = def->backShiftSpeed / 80 * 2;
        } else {
            blow.power = int32_t(characterConstant("runblowpower", 8));
            blow.blowId = 8;
            r = deliverBlow(blow, false);
        }
        reportBlow(r, blow, false, -1);
        hitProps(blow, -1);
        return;
    }
    case HeroStatus::Jump: {
        const int32_t code = control.moveCode;
        if (code < kJumpKick1 || code > kJumpKick3) return;
        const int32_t n = code - kJumpKick1 + 1;
        const std::string move = "jumpkick" + std::to_string(n);
        const CharacterClip& jump = moveClip(kJump);
        // A jump kick's windows are measured on the jump clip's time, not on the kick clip's.
        const float t = jump.time;
        landExtraHits(move, t, 6, false, false);
        const ModelHit* h = findModelHit(move);
        // Without a model hit there is no lower edge: the kick is open from its start until the
        // table's window has passed after the jump's endHit.
        const bool open = h ? (h->from <= t && t < h->to) : t < jump.endHit + tables.jumpKicks.window;
        if (!open) return;
        blow.pointCount = 0;
        for (int32_t bone : tables.jumpKicks.bones[size_t(n - 1)])
            if (blow.pointCount < 5) blow.points[size_t(blow.pointCount++)] = bonePosition(bone);
        if (blow.pointCount == 0) blow.points[0] = modelOrigin;
        blow.pointCount = std::max(blow.pointCount, 1);
        static const float kPowers[3] = {8, 3, 8};
        blow.power = h ? h->power
                       : int32_t(characterConstant(("jumpkick" + std::to_string(n) + "power").c_str(), kPowers[n - 1]));
        blow.blowId = 6;
        blow.angle = heading;
        const BlowResult r = h ? deliverModelHit(blow, *h, false) : deliverBlow(blow, false);
        const int32_t warp = h && h->warp >= 0 ? h->warp : -1;
        reportBlow(r, blow, false, warp);
        hitProps(blow, warp);
        return;
    }
    case HeroStatus::WeaponBlow: weaponBlows(); return;
    default: return;
    }
}

} // namespace vorn::gameplay

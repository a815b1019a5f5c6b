// What the hero draws beside its body: blow trails and the beams of special moves, the hit
// sparks and dust puffs on sprite tracks, the finisher light, alfred's polygonal shells,
// and the effect records the modern pipeline reads.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/stage/polygonal_gfx.h"
#include "gameplay/world/stage_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// The seconds a track of each gfx type shows.
constexpr float kTrackDuration[8] = {0.28f, 0.3f, 0.3f, 0.3f, 0.3f, 0.35f, 1.0f, 0.28f};
// Shared by the start guard and the step: a dustTime at or past this value means no puff is
// playing. The hit and thrown steps in hero_hits.cpp compare dustTime with the same 0.35 written
// out, so the values have to change together.
constexpr float kDustTime = 0.35f;

// Slots 0 to 4 and 7 pass; the loops that step and draw the sparks skip 5 and 6, although the
// duration table has entries for them.
bool usedTrack(int i) { return i <= 4 || i == 7; }

} // namespace

// Setting the time to 0 is what makes a slot live again, because gfxsControl steps a spark while
// its time is below the slot's duration. A second hit in the same slot replaces the first, even
// halfway through.
void Hero::startHitSpark(int32_t slotIndex, const Vec3& point, int32_t kind) {
    if (slotIndex < 0 || slotIndex >= 8) return;
    HeroSpark& s = gfx.sparks[size_t(slotIndex)];
    s.point = point;
    s.kind = kind;
    s.time = 0;
    if (!s.track) return;
    s.track->setVisible(true);
    s.track->place(0, point);
}

// One timer serves the whole group of puffs, so a call made while a group still plays is dropped.
// The bone positions are taken once here; the puffs stay where they rose while the hero moves on.
// The bones array must hold at least min(count, 10) entries.
void Hero::startDust(const int32_t* bones, int count) {
    if (gfx.dustTime < kDustTime) return;
    gfx.dustCount = std::min(count, 10);
    gfx.dustTime = 0;
    for (int i = 0; i < gfx.dustCount; ++i) {
        gfx.dustAt[size_t(i)] = bonePosition(bones[i]);
        if (render::GfxTrack* t = gfx.dust[size_t(i)].get()) {
            t->setVisible(true);
            t->place(0, gfx.dustAt[size_t(i)]);
        }
    }
}

// The rising step calls this on each step late in its clip; the guard in startDust turns that into
// one pair of puffs per 0.35 seconds.
void Hero::footDust() {
    const int32_t bones[2] = {rFootBone, lFootBone};
    startDust(bones, 2);
}

// The callers test dustTime themselves first, because the thud they play with it must come with a
// fresh puff and not on every step.
void Hero::bodyDust() {
    const int32_t bones[5] = {rCalfBone, lFootBone, rUpperArmBone, lUpperArmBone, pelvisBone};
    startDust(bones, 5);
}

void Hero::startBeams(const std::vector<BeamDef>& beams, const char* move) {
    std::string names;
    for (const BeamDef& b : beams) {
        gfx.trails.start(b.beam, b.type, b.limb, b.twin);
        // The range check guards the name lookup for the log. A trail whose limb has no node is
        // started all the same, just not named.
        if (b.limb >= 0 && size_t(b.limb) < model()->nodes.size()) {
            if (!names.empty()) names += ",";
            names += model()->nodes[size_t(b.limb)].name;
        }
    }
    stageDebugEvent(*stage, "beam");
    logDebug("hero {} trails ({}): {} t={:.2f}", def->id, move, names.empty() ? "none" : names, stageTime());
}

// Works in two phases told apart by the timer: -1 means idle and the combo is checked for a
// finisher, anything else means a light is fading. The fading branch returns early, so a new light
// can start on the next call at the soonest.
void Hero::finisherLight() {
    const float length = characterConstant("blowlighttime", 0.7f);
    render::SceneLight& light = gfx.finisherLight;
    if (gfx.finisherTimer != -1) {
        // The factor multiplies colours that earlier steps already dimmed, so the fade compounds.
        // With a length of 0.7 and steps of 0.1 the factors run 1, 0.857, 0.714, which leaves
        // about 0.61 of the colour after three steps.
        const float k = 1 - gfx.finisherTimer / length;
        for (int i = 0; i < 3; ++i) {
            light.diffuse[size_t(i)] *= k;
            light.specular[size_t(i)] *= k;
        }
        gfx.finisherTimer += stageStep();
        if (gfx.finisherTimer >= length) {
            gfx.finisherTimer = -1;
            gfx.finisherOn = false;
        }
        return;
    }
    if (combo.index < 0 || combo.index >= comboCount || combo.index >= 5) return;
    const ComboDef& c = combos[size_t(combo.index)];
    if (c.blows.empty()) return;
    const int32_t last = int32_t(c.blows.size()) - 1;
    // Progress past the end counts as the last blow: with three blows, a progress of 3 becomes 2.
    // The light then waits until the combo time has passed that blow's hit time.
    const int32_t b = std::clamp(combo.progress[size_t(combo.index)].blow, 0, last);
    if (b != last || !(combo.time > c.blows[size_t(b)].hit)) return;
    if (tables.finisherLightUntilEndHit && combo.time >= c.endHitTime) return;
    // Combos 0 to 2 need a blow that landed; 3 and 4 light up even on a miss.
    if (!combo.blowHit && combo.index <= 2) return;
    gfx.finisherTimer = 0;
    gfx.finisherLimb = c.blows[size_t(b)].limb;
    light.position = bonePosition(limbBone(gfx.finisherLimb));
    // Set afresh for each light, since the last fade scaled these same values down.
    light.diffuse = light.specular = {1, 1, 0, 1};
    gfx.finisherOn = true;
    if (gfx.shells && !gfx.shells->shells.empty()) {
        // The shells are used in turn, so the one started longest ago is overwritten when all are
        // busy. With four shells, a nextShell of 3 uses shell 3 and wraps to 0.
        PolygonalGfx::Shell& s = gfx.shells->shells[size_t(gfx.nextShell) % gfx.shells->shells.size()];
        gfx.nextShell = int32_t((size_t(gfx.nextShell) + 1) % gfx.shells->shells.size());
        // Clears the age and the growth in scale left from the shell's previous use.
        s = {};
        s.active = true;
        s.position = light.position;
        s.angle = -heading;
    }
    logInfo("hero {} finisher light (combo {}, t {:.3f})", def->id, combo.index, combo.time);
}

void Hero::gfxsControl() {
    const float dt = stageStep();
    const HeroStatus s = control.status;
    const bool groundCombo = combo.index >= 0 && combo.index < tables.layout.ground;
    // Trails belong to a super blow, a running blow or a ground combo, which runs under the
    // Waiting status. In any other state they are cut here, whatever ended the move, so no move
    // has to stop its own.
    if (!(s == HeroStatus::SuperBlow || s == HeroStatus::RunBlow || (s == HeroStatus::Waiting && groundCombo)) &&
        gfx.trails.anyActive()) {
        logDebug("hero {} trails faded: no move making them ({})", def->id, statusName());
        gfx.trails.stopAll();
    }
    const bool active = gfx.trails.anyActive();
    if (active != gfx.trailsOn) {
        gfx.trailsOn = active;
        logDebug("hero {} trails {} t={:.2f} ({})", def->id, active ? "on" : "off", stageTime(), statusName());
    }
    gfx.trails.update(dt, [this](int32_t bone) { return bonePosition(bone); });

    if (gfx.shells)
        for (PolygonalGfx::Shell& shell : gfx.shells->shells) {
            if (!shell.active) continue;
            shell.age += dt;
            // Raising the growth to tickRatio makes it independent of the step length: two steps
            // with a ratio of 0.5 scale the shell as much as one step with a ratio of 1.
            if (shell.age < 0.6f) shell.scale *= std::pow(1 + gfx.shells->growth, stage->tickRatio);
            else shell.active = false;
        }

    for (int i = 0; i < 8; ++i) {
        HeroSpark& spark = gfx.sparks[size_t(i)];
        // A finished spark keeps a time at or past its duration and is skipped from then on, so
        // its track is hidden once, on the step that crosses the limit.
        if (!usedTrack(i) || !(spark.time < kTrackDuration[i])) continue;
        spark.time += dt;
        if (spark.time >= kTrackDuration[i]) {
            if (spark.track) spark.track->setVisible(false);
        } else if (spark.track) {
            spark.track->place(spark.time, spark.point);
        }
    }

    if (gfx.dustTime < kDustTime) {
        gfx.dustTime += dt;
        for (int i = 0; i < gfx.dustCount; ++i) {
            render::GfxTrack* t = gfx.dust[size_t(i)].get();
            if (!t) continue;
            if (gfx.dustTime >= kDustTime) t->setVisible(false);
            else t->place(gfx.dustTime, gfx.dustAt[size_t(i)]);
        }
    }

    // The stage frames one light of a fighter: the muzzle flash while it shines, else the
    // finisher light.
    if (gfx.flashTimer >= 0) {
        gfx.flashTimer += dt;
        if (gfx.flashTimer >= 0.1f) {
            gfx.flashTimer = -1;
            gfx.flashOn = false;
        }
    }
    // The muzzle flash wins while both are on. The finisher light keeps its own timer, so it shows
    // again, further faded, if it outlasts the 0.1 seconds of the flash.
    ownLightOn = gfx.flashOn || gfx.finisherOn;
    ownLight = gfx.flashOn ? gfx.flashLight : gfx.finisherLight;
}

void Hero::draw(render::RenderWorld& world) {
    Character::draw(world);
    for (int i = 0; i < 8; ++i) {
        HeroSpark& spark = gfx.sparks[size_t(i)];
        if (!usedTrack(i) || !spark.track || !(spark.time < 1)) continue;
        spark.track->draw(world);
        // The sprite track and the effect record are separate outputs; the record is added while
        // the spark is within its own duration.
        if (!(spark.time < kTrackDuration[i])) continue;
        render::WorldHit& hit = world.blows.emplace_back();
        hit.fighter = render::FighterIdentity(this);
        hit.slot = i;
        hit.position = spark.point;
        hit.age = spark.time;
        hit.lifetime = kTrackDuration[i];
        // The slot number carries the kind of hit: slot 3 gives blocked 0 and strongBurst 3, slot
        // 7 gives blocked 1 and strongBurst 0, and slot 0 gives 0 for both.
        hit.blocked = i == 7 ? 1 : 0;
        hit.strongBurst = i >= 1 && i <= 4 ? i : 0;
        hit.warpKind = render::WarpKind(std::clamp(spark.kind, 0, 3));
        hit.groundHeight = height.floorHeight - def->translationY;
        hit.flag = 1; // a blow that shows (the enemies also list warp-only records, flag 0)
        hit.fighterPosition = position;
    }
    for (int i = 0; i < gfx.dustCount; ++i)
        if (gfx.dust[size_t(i)] && gfx.dustTime < kDustTime) gfx.dust[size_t(i)]->draw(world);
    gfx.trails.draw(world);
    if (gfx.shells) gfx.shells->draw(world);
}

} // namespace vorn::gameplay

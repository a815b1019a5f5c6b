// The hero's control step: the fixed order of one step, the input it obeys, the pose of each
// status, the status handlers, the ground control (walk, run, turn about, stop), the turning
// and run-blow steps, the start-phase step and the step's traces.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

namespace {

constexpr float kPi = 3.1416f;

// Compares raw angles, so both must lie within the same turn of the circle. A heading of 0 against
// 2.0 is still steered round gradually, while 0 against 2.2 counts as a turn about.
bool reversed(float a, float b) {
    const float d = std::fabs(a - b);
    return d > 2.094f && d < 4.189f;
}

// A button number without a case reads as not held, so updateButtons can loop over the whole range
// of numbers.
uint8_t buttonByte(const PlayerInput& in, int32_t button) {
    switch (button) {
    case kSuperBlowButton: return in.superBlow;
    case kPunch: return in.punch;
    case kKick: return in.kick;
    case kJumpButton: return in.jump;
    case kBackJumpButton: return in.backJump;
    case kRunButton: return in.run;
    default: return 0;
    }
}

} // namespace

// ---- Input.

const PlayerInput& Hero::inputRecord() const {
    // Static, because a reference to it is returned. It stands in when no source below has a
    // record for this player; an override comes first, then the stage's record for players 0 to 3,
    // then the device.
    static const PlayerInput none;
    if (control.overrideInput) return *control.overrideInput;
    if (stage && playerIndex >= 0 && playerIndex < 4 && stage->playerInput[playerIndex])
        return *stage->playerInput[playerIndex];
    const GameContext* ctx = context();
    if (ctx && ctx->input && playerIndex >= 0 && size_t(playerIndex) < ctx->input->actions.size())
        return ctx->input->actions[size_t(playerIndex)];
    return none;
}

bool Hero::buttonHeld(int32_t button) const { return buttonByte(inputRecord(), button) != 0; }

// Writes the wanted facing and walking speed factor from the input. Without a direction it returns
// false and leaves the wanted facing as it was, but the speed factor has already gone back to 1.
bool Hero::readInput() {
    control.speedFactor = 1;
    const GameContext* ctx = context();
    const bool analog = ctx && ctx->gameplay.analogStick;
    const PlayerInput& in = inputRecord();
    float angle = 0;
    if (!inputDirection(in, analog, cameraYaw(), angle)) return false;
    if (analog && (in.stickX != 0 || in.stickY != 0)) {
        const float x = float(in.stickX) / 127, y = float(in.stickY) / 127;
        const float m = std::sqrt(x * x + y * y);
        // About 0.244 of full deflection, where the speed scale begins. With full at 0.9 and least
        // at 0.4, a deflection of 0.572 gives f = 0.328 / 0.656 = 0.5 and a factor of 0.4 + 0.6 ×
        // 0.5 = 0.7. The max below keeps the divisor above zero if full is set at or under this
        // start.
        const float d = 8000.0f / 32767.0f;
        const float full = ctx->gameplay.stickWalkFullAt, least = ctx->gameplay.stickWalkMin;
        const float f = std::clamp((m - d) / std::max(full - d, 0.001f), 0.0f, 1.0f);
        control.speedFactor = f >= 1 ? 1.0f : least + (1 - least) * f;
    }
    control.wantedFacing = angle;
    return true;
}

// Turns held buttons into single presses. The first step a button is down sets pressed and latched
// and zeroes since; the following steps clear pressed while latched waits for the release. since
// therefore counts from the moment the button went down, not from its release.
void Hero::updateButtons() {
    const float dt = stageStep();
    for (int i = 0; i < kHeroButtons; ++i) {
        ButtonState& b = control.buttons[size_t(i)];
        const bool held = buttonHeld(i);
        if (b.latched) {
            b.latched = held;
            b.pressed = false;
            b.since = std::min(b.since + dt, 1e9f);
        } else if (held) {
            b.pressed = true;
            b.latched = true;
            b.since = 0;
        } else {
            b.since = b.pressed ? 0.0f : std::min(b.since + dt, 1e9f);
        }
    }
}

// Reads the same direction as readInput but changes no control state, so it can be asked at any
// point of the step.
bool Hero::inputAngle(float& angle) const {
    const GameContext* ctx = context();
    return inputDirection(inputRecord(), ctx && ctx->gameplay.analogStick, cameraYaw(), angle);
}

// The input's "up" walks along the camera's own heading, away from the eye.
float Hero::cameraYaw() const { return stage ? stage->cameraYaw() : 0.0f; }

bool Hero::wantsTurnAbout() const {
    float angle = 0;
    return inputAngle(angle) && reversed(heading, angle);
}

// True when b is pressed within the window after a. A press of both in the same step does not
// count, because a must be the earlier one. With a window of 0.15 s, kick and then punch 0.1 s
// later passes. Empty hands, no context or a zero window turn the chord off.
bool Hero::chordPressed(int32_t a, int32_t b) const {
    const GameContext* ctx = context();
    const float window = ctx ? ctx->gameplay.weaponThrowWindow : 0;
    return heldWeapon != -1 && window > 0 && pressed(b) && !pressed(a) && control.buttons[size_t(a)].since <= window;
}

void Hero::say(int32_t kind, int32_t voiceSlot) {
    if (kind == 0) {
        playVoice(voiceSlot);
        return;
    }
    // Kind 2 picks voice 2 or 3, other kinds voice 0 or 1. Each such call takes exactly one number
    // from the stage's random sequence when there is a stage, and updateCombo relies on that count
    // for quiet gun shots.
    const int bit = stage ? stageRandom(*stage) & 1 : 0;
    playVoice((kind == 2 ? 2 : 0) + bit);
}

// Only rewinds the guard clock and the idle count. The pose is not touched, so a caller that needs
// guard shown in this step must pose it itself.
void Hero::toWaiting() {
    control.status = HeroStatus::Waiting;
    CharacterClip& g = moveClip(kGuard);
    g.time = g.start;
    control.idleLoops = 0;
}

void Hero::setOpponent(StageEnemy* enemy) {
    // The old opponent gives up its life bar slot before the new one takes the same slot. Passing
    // the current opponent again just restarts its 2.5 s.
    if (opponent) opponent->lifeBarSlot = -1;
    opponent = enemy;
    if (!enemy) return;
    enemy->lifeBarTime = 2.5f;
    enemy->lifeBarSlot = 160 * playerIndex;
}

void Hero::forgetEnemy(StageEnemy* enemy) {
    if (enemy == hold.held && control.status == HeroStatus::Holding) toWaiting();
    if (hold.held == enemy) hold.held = nullptr;
    if (opponent == enemy) opponent = nullptr;
}

// The facing follows the wanted facing the short way, by at most rate × ticks.
void Hero::turnFacing(float rate) {
    const float x = rate * (stage ? stage->tickRatio : 1);
    // Wrapping the difference gives the short way round. From 3.0 to -3.0 it is -6.0, which
    // becomes 0.2832, so at 0.1 per step the heading goes to 3.1, then over the seam to -3.0832,
    // and then lands on -3.0.
    float d = control.wantedFacing - heading;
    while (d > kPi) d -= 6.2832f;
    while (d < -kPi) d += 6.2832f;
    const float before = heading;
    // Taking over the wanted value for the last bit stops the heading from swinging to and fro
    // around it.
    if (std::fabs(d) <= x) heading = control.wantedFacing;
    else heading += d > 0 ? x : -x;
    while (heading > kPi) heading -= 6.2832f;
    while (heading < -kPi) heading += 6.2832f;
    const GameContext* ctx = context();
    if (ctx && ctx->gameplay.turnAboutBody && heading != before) control.turned = true;
}

// ---- The step.

void Hero::nearestEnemyStep() {
    const std::vector<StageEnemy*>& enemies = stage->enemies;
    // The distances share their indexes with stage->enemies and are rebuilt each step, so
    // nearestEnemy is an index into this step's list only.
    control.enemyDistances.resize(enemies.size());
    float best = 1e30f;
    int32_t nearest = -1;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const float dx = enemies[i]->bodyPoint.x - bodyPoint.x, dz = enemies[i]->bodyPoint.z - bodyPoint.z;
        const float d = dx * dx + dz * dz;
        control.enemyDistances[i] = d;
        if (d < best) {
            best = d;
            nearest = int32_t(i);
        }
    }
    // The limit is on the squared ground distance, so enemies beyond about 2.24 units do not count
    // as near. Height is left out of the distance.
    control.nearestEnemy = best <= 5 ? nearest : -1;
}

void Hero::swingSound() {
    // Outside a combo the sound is due at once, so any code that clears swingSoundDone there
    // orders a swing sound for the next step. Inside a combo it waits for the current blow's hit
    // time.
    bool due = combo.index < 0;
    if (!due && combo.index < comboCount) {
        const std::vector<ComboBlowDef>& blows = combos[size_t(combo.index)].blows;
        const int32_t b = combo.index < 5 ? combo.progress[size_t(combo.index)].blow : 0;
        due = !blows.empty() && combo.time >= blows[size_t(std::clamp(b, 0, int32_t(blows.size()) - 1))].hit;
    }
    if (!due || control.swingSoundDone) return;
    const int kind = 4 + (stageRandom(*stage) & 1);
    playSoundAt(*stage, stage->hitSounds[kind], position);
    control.swingSoundDone = true;
}

// Moves the blend from 0 to 1, in a quarter of a second at the usual rate. Jump kicks use their
// own two rates, split at blendSplit, and feet close to the floor speed up any blend. The result
// can pass 1 until the next call trims it, so test for >= 1, not for equality.
void Hero::advanceMoveBlend() {
    float& b = control.moveBlend;
    if (b >= 1) {
        b = 1;
        return;
    }
    const float dt = stageStep();
    const int32_t code = control.moveCode;
    if (control.status == HeroStatus::Jump && code >= kJumpKick1 && code <= kJumpKick3)
        b += dt * (b <= tables.jump.blendSplit ? tables.jump.blendIn : tables.jump.blendOut);
    else b += dt * 4;
    if (feetOverFloor() < 0.3f) b += dt * tables.jump.blendNearFloor;
}

void Hero::update() {
    if (!stage) return;
    const float dt = stageStep(), ticks = stage->tickRatio;
    control.turned = false;
    control.stageIndex = int32_t(std::find(stage->heroes.begin(), stage->heroes.end(), this) - stage->heroes.begin());
    // The presses and enemy distances must be fresh before the status handlers run, since combos,
    // turns and throws are decided from them.
    updateButtons();
    hurt.backJumpRequest = pressed(kBackJumpButton);
    nearestEnemyStep();
    swingSound();
    turnHead();
    bloodEmitter->update(dt);
    headingCos = std::cos(heading);
    headingSin = std::sin(heading);
    advanceMoveBlend();
    advanceKickPlay();
    hurt.unhitTimer += dt;
    if (control.pushSpeed > 0) {
        // Adding the sine and cosine moves the hero backwards, as walking subtracts them. The
        // speed falls by 0.0003 per tick, so a push of 0.003 dies out after about ten ticks.
        position.x += control.pushSpeed * ticks * headingSin;
        position.z += control.pushSpeed * ticks * headingCos;
        control.pushSpeed -= 0.0003f * ticks;
    }
    // Shows the status that the previous step left. Handlers come later and must pose the hero
    // themselves when a change has to be seen in this step.
    poseForStatus();
    // Must be taken before bodyPoint is renewed near the end of the step, or the previous position
    // would be lost.
    control.prevDrawn = bodyPoint;
    applyMoveBlend();
    orient();
    anchorRoot();
    keepSpacing();
    updateHeight();
    statusHandlers();

    {
        const float tY = def->translationY;
        const float body =
            control.status == HeroStatus::Running ? 0.0f : lowestPoint() + position.y - tY - height.floorHeight;
        const float room =
            onClipHeight() ? std::max(height.floorHeight - (position.y + restLowestHeight - tY), 0.0f) : -1.0f;
        // The second argument is a number for the current status and combo: no combo adds 0 and
        // combo 2 adds 3 to the status times 64. It changes whenever either of them does.
        clearCeiling(&height.fallStart, int32_t(control.status) * 64 + combo.index + 1, body, room);
    }
    modelOrigin = position + rootAnchor;
    liftFeet(onClipHeight(), height.floorHeight - def->translationY, true);
    resolveBlows();
    finisherLight();
    gfxsControl();
    shadowHeight = height.floorHeight - def->translationY + 0.012f;
    updateHitTimers();
    bodyPoint = bonePosition(pelvisBone);
    traces();
    motionBlur();
    lyingClocks();
    // Set after traces, which compares it with the present status to notice a landing.
    control.wasInJump = control.status == HeroStatus::Jump;
}

void Hero::poseForStatus() {
    const float dt = stageStep();
    // Heading 0 moves the hero towards negative z. Callers pass a distance for this step, already
    // multiplied by dt.
    auto forward = [&](float speed) {
        position.x -= std::sin(heading) * speed;
        position.z -= std::cos(heading) * speed;
    };
    auto at = [&](int32_t slotIndex) {
        CharacterClip& c = moveClip(slotIndex);
        poseAt(moveSlots[size_t(slotIndex)], c.time);
        return c.time;
    };
    switch (control.status) {
    case HeroStatus::Walking:
        at(kWalk);
        forward(def->walkSpeed * control.speedFactor * dt);
        break;
    // The turn kind is added to the slot, so the plain, punch and kick turns must stay next to
    // each other in that order.
    case HeroStatus::Turning: at(kTurn + control.turnKind); break;
    case HeroStatus::Waiting: {
        CharacterClip& g = moveClip(kGuard);
        g.time += dt;
        // The guard plays to its end for idleJokeLoops rounds, then once more on to hitTime, which
        // here marks the end of a longer stretch of the same clip. With a value of 3, the fourth
        // round is the long one.
        if (control.idleLoops < def->idleJokeLoops) {
            if (g.time >= g.end) {
                g.time = g.start;
                ++control.idleLoops;
            }
        } else if (g.time >= g.hitTime) {
            g.time = g.start;
            control.idleLoops = 0;
        }
        at(kGuard);
        break;
    }
    case HeroStatus::SuperBlow: {
        const float t = at(kSuperBlowMove);
        if (t < moveClip(kSuperBlowMove).end - 0.3f) {
            if (control.superBlowMode == 1) forward(def->walkSpeed * dt);
            else if (control.superBlowMode == 2) forward(def->runSpeed * dt);
        }
        break;
    }
    case HeroStatus::Running:
        at(kRun);
        forward(def->runSpeed * dt);
        break;
    case HeroStatus::RunBlow: at(kRunBlow); break;
    case HeroStatus::Jump: {
        const float t = at(kJump);
        const CharacterClip& j = moveClip(kJump);
        control.jumpCos = std::cos(control.jumpDirection);
        control.jumpSin = std::sin(control.jumpDirection);
        // The jump carries the hero only while he is off the floor: not in the first 0.1 s, not
        // after endHit, and not with his feet under 0.15. It follows jumpDirection, which may
        // differ from the heading.
        if (t > j.start + 0.1f && t <= j.endHit && feetOverFloor() >= 0.15f) {
            float speed = 0;
            if (control.jumpMode == 1) speed = def->walkSpeed * tables.jump.walkSpeed * control.jumpSpeedFactor * dt;
            else if (control.jumpMode == 2) speed = def->runSpeed * dt;
            position.x -= control.jumpSin * speed;
            position.z -= control.jumpCos * speed;
        }
        break;
    }
    case HeroStatus::Holding:
        if (hold.holdJump >= 0) at(hold.holdJump == 0 ? kHoldJump : kHoldBackJump);
        else at(hold.fromBehind ? kGuardHoldBack : kGuardHold);
        break;
    case HeroStatus::Taking: at(throwClipSlot(hold.throwType)); break;
    case HeroStatus::IsHit: {
        at(kHitLow + hurt.hitKind);
        const float ticks = stage->tickRatio;
        // A fall pushes the hero backwards by a per-tick distance, unlike the per-second speeds
        // below. Without a fall, kinds 0 and 1 drive him backwards, kind 3 forwards, and kind 2
        // leaves him in place.
        if (height.falling) {
            const float push = def->fallIsHitH[hurt.hitKind == 4 ? 0 : 1] * ticks;
            position.x += std::sin(heading) * push;
            position.z += std::cos(heading) * push;
        } else if (hurt.hitKind == 0 || hurt.hitKind == 1) {
            position.x += std::sin(heading) * def->moveHitSpeed * dt;
            position.z += std::cos(heading) * def->moveHitSpeed * dt;
        } else if (hurt.hitKind == 3) {
            forward(def->moveHitSpeed * dt);
        }
        break;
    }
    case HeroStatus::Rising: at(hurt.hitKind < 5 ? kRiseBack : kRiseForward); break;
    case HeroStatus::Taked: at(kHitHeld1 + hurt.takedIndex); break;
    case HeroStatus::Dying:
        // A dying hero is held on the last moment of the clip. A negative clip number leaves the
        // pose as it is.
        if (hurt.dyingClip >= 0) poseAt(hurt.dyingClip, clip(hurt.dyingClip).end);
        break;
    case HeroStatus::TakingItem: at(kTakingPowerUp); break;
    case HeroStatus::WeaponBlow: at(kWeaponBlow1 + std::max(weapon.anim, 0)); break;
    case HeroStatus::BackJump: at(kBackJumpMove); break;
    case HeroStatus::Selected:
    case HeroStatus::Fading: break;
    }
    // A combo runs on top of a status such as Waiting, so its pose has to come after the switch to
    // replace the status pose.
    if (combo.index >= 0 && combo.index < tables.layout.ground)
        poseAt(combo.index < 5 ? comboMotions[size_t(combo.index)] : -1, combo.time);
}

void Hero::statusHandlers() {
    const float rate = def->rotationSpeed / 80;
    switch (control.status) {
    case HeroStatus::Walking:
    case HeroStatus::Waiting:
    case HeroStatus::Running:
    case HeroStatus::Jump:
        updateJump();
        // The status is read again because updateJump may have started or ended a jump. In the air
        // the hero turns twice as fast.
        turnFacing(control.status == HeroStatus::Jump ? 2 * rate : rate);
        if (control.status != HeroStatus::Jump) {
            if (combo.index < 0) groundControl();
            // groundControl may have just used a punch or kick for a turn or run blow. Without
            // this check the same press would also start a combo.
            if (control.status != HeroStatus::Turning && control.status != HeroStatus::RunBlow) updateCombo();
        }
        updateGrab();
        if (control.status != HeroStatus::Jump) updateSuperBlow();
        break;
    case HeroStatus::Turning:
        updateTurning();
        updateSuperBlow();
        updateGrab();
        turnFacing(rate);
        break;
    case HeroStatus::SuperBlow:
        updateGrab();
        updateSuperBlow();
        break;
    case HeroStatus::RunBlow:
        updateRunBlow();
        turnFacing(rate);
        break;
    case HeroStatus::Holding:
        updateSuperBlow();
        updateHolding();
        updateGrab();
        break;
    case HeroStatus::Taking: updateTaking(); break;
    case HeroStatus::IsHit:
        updateIsHit();
        // Only a light hit lets a move break it off: a fall runs on to its rise, which
        // clears the hit kind that keeps further blows away while the hero is down.
        if (control.status == HeroStatus::IsHit && hurt.hitKind < 4) updateSuperBlow();
        // The status is tested again since the calls above may have ended the hit. A combo can
        // break off a light hit only after 0.2 s of its clip.
        if (control.status == HeroStatus::IsHit && hurt.hitKind < 4 && moveClip(kHitLow + hurt.hitKind).time > 0.2f)
            updateCombo();
        break;
    case HeroStatus::Rising: updateRising(); break;
    case HeroStatus::Taked: updateTaked(); break;
    case HeroStatus::Dying: updateDying(); break;
    case HeroStatus::TakingItem: updateTakingItem(); break;
    case HeroStatus::WeaponBlow:
        updateWeaponBlow();
        // Called for its effect on the wanted facing, so the hero can be steered while the weapon
        // blow plays.
        readInput();
        turnFacing(rate);
        break;
    case HeroStatus::BackJump: updateBackJump(); break;
    case HeroStatus::Selected:
    case HeroStatus::Fading: break;
    }
}

void Hero::startRunBlow() {
    commitRootMotion();
    CharacterClip& r = moveClip(kRunBlow);
    r.time = r.start;
    noteMove();
    control.moveBlend = 0;
    control.status = HeroStatus::RunBlow;
    combo.index = -1;
    // With no combo running, clearing this makes swingSound play in the next step.
    control.swingSoundDone = false;
    startBeams(tables.beams.runBlow, "run blow");
    say(2);
}

void Hero::armStepTurn() {
    if (height.onProp && heightFromClip) requestPoseFade(0.15f);
}

// A back jump comes before everything else. Then a held direction turns the hero about or moves
// him, a released one brings a moving hero back to guard, and last a press may turn a run into a
// run blow.
void Hero::groundControl() {
    if (pressed(kBackJumpButton)) {
        startBackJump();
        return;
    }
    const float dt = stageStep();
    control.groundTimer += dt;
    const bool moving = control.status == HeroStatus::Walking || control.status == HeroStatus::Running;
    const bool runPress = pressed(kRunButton) && control.status != HeroStatus::Running;
    if (readInput()) {
        if (reversed(heading, control.wantedFacing)) {
            commitRootMotion();
            // Punch wins if both buttons are pressed. Kind 0 is a plain turn, which updateTurning
            // can still change into a blow.
            control.turnKind = pressed(kPunch) ? 1 : pressed(kKick) ? 2 : 0;
            if (control.turnKind != 0) {
                say(control.turnKind);
                control.swingSoundDone = false;
            }
            CharacterClip& t = moveClip(kTurn + control.turnKind);
            t.time = t.start;
            noteMove();
            control.moveBlend = 0;
            poseAt(moveSlots[size_t(kTurn + control.turnKind)], t.time);
            // The heading flips at once and the clip shows the turn, so code that reads the
            // heading already sees the new direction.
            heading = wrapHalfTurn(heading + kPi);
            armStepTurn();
            control.status = HeroStatus::Turning;
            return;
        }
        // A quick second push runs. The first push starts a walk and zeroes the timer; let go at
        // 0.1 s and push again at 0.15 s, and the timer is still under 0.2. A hero who is already
        // walking changes to a run only by the run button.
        if (control.groundTimer < 0.2f || runPress) {
            if (!moving || runPress) {
                commitRootMotion();
                moveClip(kRun).time = 0;
                if (control.moveBlend >= 1) restartBlend();
                control.status = HeroStatus::Running;
                footDust();
            }
        } else if (!moving) {
            control.groundTimer = 0;
            moveClip(kWalk).time = 0;
            if (control.moveBlend >= 1) restartBlend();
            control.status = HeroStatus::Walking;
        }
        // The walk clip is slowed by the same factor as the walking distance, so the steps keep
        // pace with the ground covered.
        if (control.status == HeroStatus::Running) advanceLoopClip(kRun, 1);
        else if (control.status == HeroStatus::Walking) advanceLoopClip(kWalk, control.speedFactor);
    } else if (moving) {
        commitRootMotion();
        if (control.moveBlend >= 1) {
            if (control.status == HeroStatus::Running) footDust();
            restartBlend();
        }
        poseAt(moveSlots[kGuard], moveClip(kGuard).time);
        applyMoveBlend();
        orient();
        anchorRoot();
        toWaiting();
    }
    // Checked after the movement above, so a run begun in this step can already become a blow,
    // while a run just stopped cannot.
    if (control.status == HeroStatus::Running && pressed(tables.runBlowButton)) {
        logDebug("hero run blow ({})", tables.runBlowButton == kPunch ? "punch" : "kick");
        startRunBlow();
    }
}

void Hero::updateTurning() {
    const float dt = stageStep();
    // For its first 0.1 s a plain turn can still become a punch or kick. The new clip takes over
    // the old clip's time, so a press at 0.05 s continues from 0.05 s and does not restart the
    // turn.
    if (control.turnKind == 0 && moveClip(kTurn).time < 0.1f) {
        if (pressed(kPunch)) {
            control.turnKind = 1;
            moveClip(kTurnPunch).time = moveClip(kTurn).time;
            say(1);
            control.swingSoundDone = false;
        } else if (pressed(kKick)) {
            control.turnKind = 2;
            moveClip(kTurnKick).time = moveClip(kTurn).time;
            say(2);
        }
    }
    CharacterClip& c = moveClip(kTurn + control.turnKind);
    c.time += dt;
    if (c.time <= c.end) return;
    c.time = 0;
    armStepTurn();
    commitRootMotion();
    toWaiting();
    poseAt(moveSlots[kGuard], moveClip(kGuard).start);
    applyMoveBlend();
    orient();
    anchorRoot();
    Character::anchorRoot();
    control.turnKind = 0;
    control.groundTimer = 0.2f;
}

void Hero::updateRunBlow() {
    CharacterClip& r = moveClip(kRunBlow);
    // Plays the clip 1.4 times as fast, so 0.7 s of clip takes 0.5 s.
    r.time += stageStep() * 1.4f;
    if (r.time > r.end) {
        commitRootMotion();
        CharacterClip& g = moveClip(kGuard);
        g.time = g.start;
        poseAt(moveSlots[kGuard], g.time);
        repose();
        toWaiting();
    } else if (r.time > r.endHit) {
        gfx.trails.stopAll();
    }
}

// A reduced step that plays the guard and keeps height, spacing and shadow up to date. It reads no
// buttons and runs no status handlers or blows. The idle rounds follow the same rule as in
// poseForStatus, so the two should be changed together.
void Hero::updateStartPhase() {
    if (!stage) return;
    CharacterClip& g = moveClip(kGuard);
    g.time += stageStep();
    if (control.idleLoops < def->idleJokeLoops) {
        if (g.time >= g.end) {
            g.time = g.start;
            ++control.idleLoops;
        }
    } else if (g.time >= g.hitTime) {
        g.time = g.start;
        control.idleLoops = 0;
    }
    poseAt(moveSlots[kGuard], g.time);
    control.prevDrawn = bodyPoint;
    orient();
    keepSpacing();
    updateHeight();
    modelOrigin = position + rootAnchor;
    liftFeet(onClipHeight(), height.floorHeight - def->translationY, true);
    shadowHeight = height.floorHeight - def->translationY + 0.012f;
    bodyPoint = bonePosition(pelvisBone);
}

// ---- The step's last passes.

void Hero::motionBlur() {
    float target = 0;
    if (hasMotionBlur) {
        target = motionBlurTarget();
    } else {
        bool on = gfx.trails.anyActive() || control.status == HeroStatus::RunBlow ||
                  control.status == HeroStatus::SuperBlow ||
                  (control.status == HeroStatus::Turning && control.turnKind != 0);
        // Switches the blur on for the last two blows: with four blows, from index 2. Progress is
        // kept for combos 0 to 4 here, hence the bound on the index.
        if (!on && combo.index >= 0 && combo.index < comboCount && combo.index < 5)
            on = combo.progress[size_t(combo.index)].blow >= int32_t(combos[size_t(combo.index)].blows.size()) - 2;
        target = on ? 1.0f : 0.0f;
    }
    const float dt = stageStep();
    // Rises from 0 to 1 in 0.04 s and fades in 0.12 s. With a step of 0.02 s that is 0.5 up or
    // about 0.17 down, and min and max stop it at the target.
    if (target > motionBlurWeight) motionBlurWeight = std::min(target, motionBlurWeight + dt / 0.04f);
    else motionBlurWeight = std::max(target, motionBlurWeight - dt / 0.12f);
}

void Hero::lyingClocks() {
    const float dt = stageStep();
    // The test for >= 0 keeps an unset dying clip from matching a slot that is negative as well.
    const bool fallClipDying = control.status == HeroStatus::Dying &&
                               (hurt.dyingClip == moveSlots[kFallBack] || hurt.dyingClip == moveSlots[kFallForward]) &&
                               hurt.dyingClip >= 0;
    const bool falling =
        (control.status == HeroStatus::IsHit && (hurt.hitKind == 4 || hurt.hitKind == 5)) || fallClipDying;
    lieClock += dt;
    if (falling) {
        const CharacterClip& c = fallClipDying ? clip(hurt.dyingClip) : moveClip(kHitLow + hurt.hitKind);
        const bool lying = fallClipDying || (feetOverFloor() < 0.2f && c.time > c.hitTime);
        // Below zero this is the time left until the hero lies, above zero the time he has lain.
        // With hitTime 0.8 and the clip at 0.5 it is -0.3. If the clip passes hitTime while the
        // feet are still high, it waits at -0.001 and starts counting from 0 on the floor.
        lieTime = lying ? std::max(lieTime, 0.0f) + dt : std::min(c.time - c.hitTime, -0.001f);
    } else {
        lieTime = kNotLying;
    }
    // -1 means not rising; the first step of a rise starts from 0 and adds dt.
    if (control.status == HeroStatus::Rising && !falling) riseTime = std::max(riseTime, 0.0f) + dt;
    else riseTime = -1;
    if (!falling && control.status != HeroStatus::Rising) filterScratch.clear();
}

void Hero::traces() {
    // These are read once, on the first call, and shared by all heroes, so a switch changed later
    // has no effect on the traces.
    static const bool hturn = switches::set(Switch::TraceHturn);
    static const bool jump = switches::set(Switch::TraceJump);
    static const bool feet = switches::set(Switch::TraceFeetXz);
    static const bool heroY = switches::set(Switch::TraceHeroY);
    if (hturn)
        logInfo("hturn: t={:.4f} {} combo={} rot={:.6f} pel={:.5f},{:.5f} org={:.5f},{:.5f} pos={:.5f},{:.5f} "
                "blend={:.3f}",
                stageTime(), statusName(), combo.index, facing, bodyPoint.x, bodyPoint.z, modelOrigin.x, modelOrigin.z,
                position.x, position.z, control.moveBlend);
    if (jump) logJumpTrace();
    if (feet) {
        const Vec3 l = bonePosition(lFootBone), r = bonePosition(rFootBone);
        logInfo("feetxz: t={:.4f} {} walk={:.4f} run={:.4f} l={:.4f},{:.4f},{:.4f} r={:.4f},{:.4f},{:.4f}", stageTime(),
                statusName(), moveClip(kWalk).time, moveClip(kRun).time, l.x, l.y, l.z, r.x, r.y, r.z);
    }
    if (heroY) {
        // The order must match the index that lowestPoint writes into which.
        static const char* const kLowNames[6] = {"lFoot", "rFoot", "pelvis", "rHand", "lHand", "head"};
        int32_t which = 0;
        const float low = lowestPoint(&which);
        logInfo("heroy: t={:.4f} {} combo={} ct={:.3f} y={:.4f} ty={:.4f} h={:.4f} at={:.3f},{:.3f} dir={:.3f} low={} "
                "{:.4f} feet {:.4f} {:.4f}{}{}",
                stageTime(), statusName(), combo.index, combo.time, position.y, height.target, height.floorHeight,
                bodyPoint.x, bodyPoint.z, control.wantedFacing, kLowNames[which], low, modelBone(lFootBone).y,
                modelBone(rFootBone).y, height.falling ? " falling" : "", onClipHeight() ? " clip" : "");
    }
}

void Hero::logJumpTrace() {
    const bool inJump = control.status == HeroStatus::Jump;
    if (control.wasInJump && !inJump)
        logInfo("jumptrace: hero {} t={:.4f} landed {} code={} bt={:.4f}", def->id, stageTime(), statusName(),
                control.moveCode, control.moveBlend);
    // Keeps the trace going after the landing until the kick's blend has run out.
    const bool kickBlend = control.moveCode >= kJumpKick1 && control.moveCode <= kJumpKick3 && control.moveBlend < 1;
    if (!inJump && !kickBlend) return;
    // The order fixes what each entry of control.traced holds, so changing it would compare
    // different bones.
    const int32_t bones[6] = {rFootBone, pelvisBone, rHandBone, lHandBone, headBone, lFootBone};
    float moved = 0;
    for (size_t i = 0; i < 6; ++i) {
        const Vec3 p = bonePosition(bones[i]);
        // The first traced pose has nothing to be compared with and adds no movement. The log
        // shows the sum divided by the six bones.
        if (control.tracedKnown) moved += length(p - control.traced[i]);
        control.traced[i] = p;
    }
    control.tracedKnown = true;
    // -1 stands for no jump kick, and the next line tests for it before using k as an index.
    const int32_t k = kickPlay.kick >= kJumpKick1 ? kickPlay.kick - kJumpKick1 : -1;
    const bool onFloor = k >= 0 && kickPlay.time >= tables.kickPlay[size_t(k)].onFloor;
    logInfo(
        "jumptrace: hero {} t={:.4f} {} type={} jt={:.4f} code={} bt={:.4f} share={:.4f} cy={:.4f} pos={:.4f},{:.4f} "
        "play={} kt={:.4f} low={:.4f} traj={:.4f} pel={:.4f} wy={:.4f} mv={:.5f} tch={}",
        def->id, stageTime(), statusName(), control.jumpMode, moveClip(kJump).time, control.moveCode, control.moveBlend,
        blendShare(), modelBone(pelvisBone).y, position.x, position.z, playPhaseName(kickPlay.phase), kickPlay.time,
        lowestPoint(), height.falling ? height.fallTime : -1.0f, feetOverFloor(), position.y, moved / 6,
        onFloor ? 1 : 0);
}

} // namespace vorn::gameplay

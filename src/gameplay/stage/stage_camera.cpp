/*
 * Computes where the camera should stand and look, and eases it there. Each step first sets the
 * goals from heroes, enemies, script and checkpoint, then moves the eye, then the target, and
 * finally lays the view's bounding walls around the new position. The eased eye and target feed
 * the next step's goals, so the camera is a feedback loop and the order matters. The hold flag,
 * set with the goals, freezes horizontal motion in both moves. A separate function settles the
 * same rules for one standing point without a running stage.
 */
#include "gameplay/stage/stage_camera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

float sq(float v) { return v * v; }

float xzDistanceSq(const Vec3& a, const Vec3& b) { return sq(a.x - b.x) + sq(a.z - b.z); }

// The squared distance of q from the view line through eye and target, in the x-z plane.
float sideDistanceSq(const Vec3& eye, const Vec3& target, const Vec3& q) {
    // The cross product of the view direction and the offset to q. With the eye at the origin, the
    // target at z 5 and q at x 3, z 2, a is 15 and the result 225 / 25 = 9, the square of 3. The
    // floor on the divisor covers an eye straight above the target, which gives 0.
    const float a = (target.z - eye.z) * (q.x - eye.x) + (eye.x - target.x) * (q.z - eye.z);
    return a * a / std::max(1e-12f, sq(target.z - eye.z) + sq(eye.x - target.x));
}

// The eye's lift by the squared x-z distance r2 between eye and target.
float radialLift(const CameraHeightRule& h, float r2) {
    // Both branches reach 0 at 16, so the lift has no jump at a distance of 4. With divisors 5 and
    // 24, an r2 of 6 lifts by 2 and an r2 of 40 by 1.
    return r2 < 16 ? (16 - r2) / h.nearDivR : (r2 - 16) / h.farDivR;
}

// The quadratic or linear rule on an eye height at a distance.
void distanceLift(const CameraHeightRule& h, const CheckpointDef& c, float distance, float& y) {
    // Between nearQ and farQ the height is left alone. With near 6 and nearDiv 1.8, a distance of
    // 4.2 adds 1.8 * 1.8 / 1.8 = 1.8. Beyond far 7.5, a distance of 8.5 with camDistMax 10 and
    // farK 0.7 adds (0.7 + 0.85) * 1 = 1.55, and capY limits the result.
    if (h.mode == CameraHeightMode::Quadratic) {
        if (h.nearQ > distance) {
            y += sq(h.nearQ - distance) / h.nearDivQ;
            y = std::max(y, c.viewMinY);
        } else if (distance > h.farQ) {
            y += (h.farK + distance / c.camDistMax) * sq(h.farQ - distance);
            y = std::min(y, h.capY);
        }
    } else if (h.mode == CameraHeightMode::Linear) {
        // With near and nearRef 8 and div 1.5, a distance of 5 adds 2. On the far side the plain
        // form rises from nearL, so 9.5 adds 1, while the root form stays flat until farL: 13 with
        // far 9 adds 2 / 1.5.
        if (h.nearL > distance) {
            y += (h.nearRef - distance) / h.div;
            y = std::max(y, c.viewMinY);
        } else if (h.farSqrt) {
            if (distance > h.farL) y += std::sqrt(distance - h.farL) / h.div;
        } else {
            y += (distance - h.nearL) / h.div;
        }
    }
}

// The eye goal on a checkpoint's camera key at a progress; the fixed offset from the target
// where the stage file has no key for the checkpoint.
Vec3 keyPoint(const StageDef& def, int k, float p, const Vec3& target) {
    // The stage holds a fixed number of camera keys, so a checkpoint index past them must not
    // reach the arrays.
    if (k < 0 || k >= kStageCameraKeys) return target + Vec3{0, 4, -6};
    const Vec3& a = def.cameraKeyStart[size_t(k)];
    const Vec3& b = def.cameraKeyEnd[size_t(k)];
    return a + (b - a) * p;
}

// How far the target has come along the checkpoint's path: 1.2 |P - S0|^2 / lengthSq with P
// the target on the path's line; a path of length 0 counts as passed.
float pathProgressOf(const CheckpointDef& c, const Vec3& target) {
    const float dx = c.end.x - c.start.x, dz = c.end.z - c.start.z;
    const float len2 = dx * dx + dz * dz;
    if (len2 == 0) return 1;
    const float t = ((target.x - c.start.x) * dx + (target.z - c.start.z) * dz) / len2;
    const float px = dx * t, pz = dz * t;
    // The factor 1.2 makes the path count as passed before its end: where lengthSq equals the
    // squared x-z length, 1 is reached at about 0.91 of the way.
    return 1.2f * (px * px + pz * pz) / c.lengthSq;
}

} // namespace

float cameraSetting(const StageDef& def, const char* name, float fallback) {
    return stageSetting(def, std::string("camera.") + name, fallback);
}

float cameraSetting(const Stage& stage, const char* name, float fallback) {
    return cameraSetting(*stage.definition, name, fallback);
}

// Each field's own default is passed as the fallback, so a key absent from the stage file leaves
// that default in force.
CameraSettings readCameraSettings(const StageDef& def) {
    CameraSettings s;
    s.viewSlowness = cameraSetting(def, "viewSlowness", s.viewSlowness);
    s.maxCameraScroll = cameraSetting(def, "maxCameraScroll", s.maxCameraScroll);
    s.viewSlowness2 = cameraSetting(def, "viewSlowness2", s.viewSlowness2);
    s.minTargetScroll = cameraSetting(def, "minTargetScroll", s.minTargetScroll);
    s.viewMaxY = cameraSetting(def, "viewMaxY", s.viewMaxY);
    s.viewPlanesAngle = cameraSetting(def, "viewPlanesAngle", s.viewPlanesAngle);
    s.viewPlanesTranslation = cameraSetting(def, "viewPlanesTranslation", s.viewPlanesTranslation);
    s.viewTranslationY = cameraSetting(def, "viewTranslationY", s.viewTranslationY);
    s.playersViewImportance = cameraSetting(def, "playersViewImportance", s.playersViewImportance);
    s.evilDistanceFact = cameraSetting(def, "evilDistanceFact", s.evilDistanceFact);
    s.goodDistanceFact = cameraSetting(def, "goodDistanceFact", s.goodDistanceFact);
    s.frameBossWithin = cameraSetting(def, "frameBossWithin", s.frameBossWithin);
    s.ckChangeTime = cameraSetting(def, "ckChangeTime", s.ckChangeTime);
    s.fov = stageSetting(def, "render.fov", s.fov);
    s.nearZ = stageSetting(def, "render.near", s.nearZ);
    s.farZ = stageSetting(def, "render.far", s.farZ);
    return s;
}

// Without a cameraHeight object the struct's defaults stand. An unknown mode becomes None, for
// which neither lift rule applies.
CameraHeightRule readCameraHeight(const Json& document) {
    CameraHeightRule h;
    const Json* object = jsonMember(document, "cameraHeight");
    if (!object) return h;
    JsonKeyScope scope("cameraHeight");
    const Json& H = *object;
    const std::string mode = jsonText(H, "mode", "quadratic");
    h.mode = mode == "quadratic" ? CameraHeightMode::Quadratic
             : mode == "linear"  ? CameraHeightMode::Linear
             : mode == "radial"  ? CameraHeightMode::Radial
                                 : CameraHeightMode::None;
    // One key fills two fields because its default depends on the mode: a missing "near" means 6
    // for the quadratic rule and 8 for the linear one.
    h.nearQ = jsonNumber(H, "near", 6);
    h.nearL = jsonNumber(H, "near", 8);
    h.farQ = jsonNumber(H, "far", 7.5f);
    h.farL = jsonNumber(H, "far", 9);
    h.nearDivQ = jsonNumber(H, "nearDiv", 1.8f);
    h.nearDivR = jsonNumber(H, "nearDiv", 5);
    h.farK = jsonNumber(H, "farK", 0.7f);
    h.capY = jsonNumber(H, "capY", 8);
    h.div = jsonNumber(H, "div", 1.5f);
    // Falls back to nearL, so it must be read after it.
    h.nearRef = jsonNumber(H, "nearRef", h.nearL);
    h.farSqrt = jsonFlag(H, "farSqrt", false);
    h.farDivR = jsonNumber(H, "farDiv", 24);
    h.beforeNormalize = jsonFlag(H, "beforeNormalize", false);
    h.closeLiftDiv = jsonNumber(H, "closeLiftDiv", 12);
    // Presence is kept in a flag of its own, since any number, 0 included, is a valid ceiling.
    if (jsonMember(H, "maxY")) {
        h.hasMaxY = true;
        h.maxY = jsonNumber(H, "maxY", 0);
    }
    return h;
}

void StageCamera::load(const Stage& stage) {
    settings = readCameraSettings(*stage.definition);
    height = readCameraHeight(*stage.definition->json);
    struct Divisor {
        const char* key;
        float* value;
        float fallback;
    };
    // "nearDiv" was read into two fields; only the one the mode can use is checked, which gives
    // one warning with the matching fallback. The other may stay 0, as radialLift is called in
    // radial mode alone.
    const bool radial = height.mode == CameraHeightMode::Radial;
    const Divisor divisors[] = {
        {"nearDiv", radial ? &height.nearDivR : &height.nearDivQ, radial ? 5.0f : 1.8f},
        {"div", &height.div, 1.5f},
        {"farDiv", &height.farDivR, 24},
        {"closeLiftDiv", &height.closeLiftDiv, 12},
    };
    for (const Divisor& d : divisors) {
        if (*d.value != 0) continue;
        logWarn("stage {}: {} at \"cameraHeight.{}\": a divisor of 0 is refused; {} is used", stage.id(),
                stage.definitionFile.string(), d.key, d.fallback);
        *d.value = d.fallback;
    }
}

void StageCamera::step(Stage& stage) {
    const float vs = settings.viewSlowness;
    const float ms = settings.maxCameraScroll;
    updateGoals(stage);
    const float tick = stage.world.tickRatio;
    if (!hold) {
        // The eye covers 1/vs of the gap, at most ms, scaled by the tick ratio. With vs 10 and ms
        // 0.5, a gap of 20 asks for 2 and gets 0.5.
        eye.x += std::clamp((desiredEye.x - eye.x) / vs, -ms, ms) * tick;
        eye.z += std::clamp((desiredEye.z - eye.z) / vs, -ms, ms) * tick;
    }
    // Height has no speed limit and keeps easing while hold stops x and z.
    eye.y += (desiredEye.y - eye.y) / vs * tick;
    moveTarget(stage);
}

void StageCamera::updateGoals(Stage& stage) {
    StageCamera& cam = *this;
    StageRoute& route = stage.route;
    const StageWorld& world = stage.world;
    const float V = settings.viewTranslationY;
    const float a = settings.playersViewImportance;
    const float fe = settings.evilDistanceFact;
    const float fg = settings.goodDistanceFact;
    const std::vector<StageHero*>& heroes = world.heroes;

    Vec3 dt;
    for (const StageHero* h : heroes) dt = dt + Vec3{h->bodyPoint.x, h->bodyPoint.y + V, h->bodyPoint.z};
    // The goal starts as the mean of the heroes' body points; with no heroes it stays at the
    // origin, and the division is skipped.
    if (!heroes.empty()) dt = dt * (1.0f / float(heroes.size()));

    bool frameAll = false;
    const float f = settings.frameBossWithin;
    const StageEnemy* boss = stage.spawning.boss;
    // The setting is compared with a squared distance: 25 means within 5 units. When it holds,
    // enemies not marked as framed also pull the target.
    if (boss && !heroes.empty() && f > 0) frameAll = f > xzDistanceSq(boss->bodyPoint, dt);

    int n = 0, w = 0;
    Vec3 sum;
    for (const StageEnemy* e : world.enemies) {
        if (!e->framed && !frameAll) continue;
        ++n;
        w += e->framingWeight;
        sum = sum + e->bodyPoint * float(e->framingWeight);
    }
    // The script may add its own points here, so n and w are tested only afterwards; w is the
    // divisor of the weighted centre.
    if (stage.script) stage.script->addCameraInterest(stage, sum, n, w);
    if (cam.enemyFramingTime > 0) cam.enemyFramingTime -= world.step;
    if (!heroes.empty() && n != 0 && w != 0) {
        const Vec3 ec = sum * (1.0f / float(w));
        // At distance 6 the enemies' centre is taken in when closer than the root of 54, about
        // 7.3. Once taken in it counts for 3 seconds even if it moves off, which keeps the target
        // from flickering at the limit.
        if (1.5f * cam.distance * cam.distance > sq(ec.x - dt.x) + sq(ec.z - dt.z) || cam.enemyFramingTime > 0) {
            if (cam.enemyFramingTime <= 0) cam.enemyFramingTime = 3;
            // The heroes' mean weighs a against 1 for the enemies: with a at 2 the target lies a
            // third of the way to the enemies.
            dt = (dt * a + ec) * (1.0f / (a + 1));
        }
    }
    // Called after the blending, so the script has the last word on the target goal.
    if (stage.script) stage.script->adjustCameraTarget(stage, dt);
    cam.desiredTarget = dt;

    const int k = route.currentCheckpoint;
    if (!route.valid(k)) {
        // No checkpoint to follow: the eye keeps its offset from the target.
        route.checkpointProgress = 1;
        route.endPassed = true;
        cam.desiredEye = cam.target + Vec3{0, 4, -6};
        cam.hold = false;
        return;
    }
    const CheckpointDef& c = route.checkpoints[size_t(k)];
    // Progress follows the eased target, not its goal, so the eye's key point moves as smoothly as
    // the target does.
    float p = pathProgressOf(c, cam.target);
    if (p >= 1) {
        p = 1;
        route.endPassed = true;
    } else {
        route.endPassed = false;
        p = std::max(p, 0.0f);
    }
    route.checkpointProgress = p;
    Vec3 de = keyPoint(*stage.definition, k, p, cam.target);
    cam.hold = false;

    float m = 0;
    int counted = 0;
    // Here only framed enemies count, at most 20 of them, even when the boss is near enough to
    // frame all.
    for (const StageEnemy* e : world.enemies) {
        if (counted >= 20) break;
        if (!e->framed) continue;
        ++counted;
        m = std::max(m, fe * sideDistanceSq(cam.eye, cam.target, e->bodyPoint));
    }
    for (size_t i = 0; i < heroes.size(); ++i) {
        const float sd = sideDistanceSq(cam.eye, cam.target, heroes[i]->bodyPoint);
        // Side distances are kept for the first 20 heroes, the bound the hold test below uses too;
        // further heroes still widen the view through m.
        if (i < 20) cam.sideDistances[i] = sd;
        m = std::max(m, fg * sd);
    }

    // Each extra hero adds a fifth of camDistMin: with 5, two heroes give 6. An m of 64 is a
    // squared distance, so it then asks for 8, limited by camDistMax.
    cam.distance = (1 + 0.2f * (float(heroes.size()) - 1)) * c.camDistMin;
    if (m > cam.distance * cam.distance) cam.distance = std::min(std::sqrt(m), c.camDistMax);
    if (route.checkpointChangeTime > 0) {
        route.checkpointChangeTime -= world.step;
        const float ck = settings.ckChangeTime;
        // As the countdown starts at ck the factor is 1.5, and it shrinks to 1 as the time runs
        // out; the result may pass camDistMax by a fifth at most.
        cam.distance = std::min((route.checkpointChangeTime / ck * 0.5f + 1) * cam.distance, 1.2f * c.camDistMax);
    }

    const CameraHeightRule& h = height;
    const bool radial = h.mode == CameraHeightMode::Radial;
    const float r2 = xzDistanceSq(cam.eye, cam.target);
    // Lifting before the offset is scaled to the distance changes only the viewing angle; lifting
    // after it, as further below, really raises the eye off that distance.
    if (radial && h.beforeNormalize) de.y += radialLift(h, r2);
    const Vec3 toEye = de - cam.target;
    const float len = length(toEye);
    // A goal right on the target has no direction to scale, so it stays on the target.
    de = len > 0 ? cam.target + toEye * (cam.distance / len) : cam.target;
    distanceLift(h, c, cam.distance, de.y);
    if (radial && !h.beforeNormalize) de.y += radialLift(h, r2);
    float lift = 0;
    // A hero within 4 units of the goal eye pushes it up: at 2 units and closeLiftDiv 12 the lift
    // is (16 - 4) / 12 = 1. The nearest hero decides; the lifts are not summed.
    for (const StageHero* hero : heroes) {
        const float d2 = xzDistanceSq(hero->bodyPoint, de);
        if (d2 < 16) lift = std::max(lift, (16 - d2) / h.closeLiftDiv);
    }
    de.y += lift;
    // Applied after all the lifts, so the ceiling wins over them.
    if (h.hasMaxY) de.y = std::min(de.y, h.maxY);
    cam.desiredEye = de;

    const Vec3& E = cam.eye;
    const Vec3& T = cam.target;
    // Skipped when eye and target nearly share a z, which also keeps d2 below from being 0.
    if (std::fabs(T.z - E.z) >= 1e-6f) {
        const float dx = T.x - E.x, dz = T.z - E.z;
        const float d2 = dx * dx + dz * dz;
        for (size_t i = 0; i < heroes.size() && i < 20; ++i) {
            const Vec3& q = heroes[i]->bodyPoint;
            // The foot of the hero's perpendicular on the view line, as a fraction of the way from
            // eye to target.
            const float t = ((q.x - E.x) * dx + (q.z - E.z) * dz) / d2;
            const float fx = E.x + dx * t, fz = E.z + dz * t;
            // Both sides are squares: the camera holds when a hero is off the line by more than
            // about 0.51 of the distance from the goal eye to the foot, the root of 0.26. That
            // keeps it from moving on while a hero is near the edge of the view.
            if (cam.sideDistances[i] >= 0.26f * (sq(fx - de.x) + sq(fz - de.z)) && !(fx == E.x && fz == E.z))
                cam.hold = true;
        }
    }
}

void StageCamera::moveTarget(Stage& stage) {
    StageCamera& cam = *this;
    StageWorld& world = stage.world;
    const StageRoute& route = stage.route;
    const float vt = settings.viewSlowness2;
    const float mt = settings.minTargetScroll;
    const float ym = settings.viewMaxY;
    const float alpha = settings.viewPlanesAngle;
    const float h = settings.viewPlanesTranslation;
    const float tick = world.tickRatio;
    Vec3& T = cam.target;
    const Vec3& DT = cam.desiredTarget;
    const CheckpointDef* c = route.current();

    float sx = 0, sz = 0;
    if (!cam.hold) {
        // A fifth of the new step and four fifths of the last one, which smooths starts and turns.
        // While held both stay 0, so the target later sets off from rest.
        sx = ((DT.x - T.x) / vt * tick + 4 * cam.targetVelocityX) / 5;
        sz = ((DT.z - T.z) / vt * tick + 4 * cam.targetVelocityZ) / 5;
        // Within the checkpoint's view box, never past the goal.
        auto follow = [&](float& t, float goal, float step, float lo, float hi) {
            // The extra mt keeps the target moving when the smoothed step has almost died out.
            // From 2 towards 1 with a step of -0.1, mt 0.02 and tick 1 it goes to 1.88. The box
            // edge is tested before the move.
            if (t > goal && (!c || t > lo)) t = std::max(goal, t + step - tick * mt);
            else if (goal > t && (!c || t < hi)) t = std::min(goal, t + step + tick * mt);
        };
        follow(T.x, DT.x, sx, c ? c->viewMinX : 0, c ? c->viewMaxX : 0);
        follow(T.z, DT.z, sz, c ? c->viewMinZ : 0, c ? c->viewMaxZ : 0);
    }
    cam.targetVelocityX = sx;
    cam.targetVelocityZ = sz;

    // The target may always sink to its goal, but it rises only while below viewMaxY.
    if (T.y > DT.y) T.y = std::max(DT.y, T.y - (T.y - DT.y) / vt * tick);
    if (DT.y > T.y && T.y < ym) T.y = std::min(DT.y, T.y + (DT.y - T.y) / vt * tick);

    if (world.shakeTime > 0) {
        const float old = world.shakeTime;
        const float now = old - world.step;
        world.shakeTime = now;
        // A kick falls each time the remaining time crosses a multiple of 0.05. From 0.51 to 0.49
        // the count drops from 10 to 9 and the target shifts by 0.35 * 0.49, about 0.17. The sign
        // flips after each kick, and the kicks fade with the time left.
        if (std::trunc(now / 0.05f) < std::trunc(old / 0.05f)) {
            T.y += 0.35f * now * float(cam.shakeSign);
            cam.shakeSign = -cam.shakeSign;
        }
    }

    const Vec3& E = cam.eye;
    // The heading from target to eye, so minus its sine and cosine points the way the camera
    // looks.
    const float phi = std::atan2(E.x - T.x, E.z - T.z);
    const float co = std::cos(phi), si = std::sin(phi);
    stage.lighting.aimCameraLight(E, T);
    if (c) {
        // Three camera walls go in right after the checkpoint's own, so their indices depend on
        // its wall count. The cap at 77 keeps the last one at 79.
        const int n = std::min(int(c->walls.size()), 77);
        StagePlanes& planes = world.planes;
        // The side walls start h to either side of the eye and run 100 forward, turned outwards by
        // alpha when it is positive.
        const float ax = E.x + h * co, az = E.z - h * si;
        planes.walls[size_t(n)].set(ax, az, ax - 100 * std::sin(phi - alpha), az - 100 * std::cos(phi - alpha), -50, 50,
                                    1);
        const float bx = E.x - h * co, bz = E.z + h * si;
        planes.walls[size_t(n + 1)].set(bx, bz, bx - 100 * std::sin(phi + alpha), bz - 100 * std::cos(phi + alpha), -50,
                                        50, 1);
        // The third wall crosses the view 2 units in front of the eye and is 10 wide.
        planes.walls[size_t(n + 2)].set(E.x + 5 * co - 2 * si, E.z - 5 * si - 2 * co, E.x - 5 * co - 2 * si,
                                        E.z + 5 * si - 2 * co, -50, 50, 1);
    }
    world.cameraHeading = phi + 1.571f;
}

void StageCamera::placeInitial(const Stage& stage) {
    StageCamera& cam = *this;
    const StageDef& def = *stage.definition;
    const Json& cameraObject = jsonChild(*def.json, "camera");
    if (auto it = cameraObject.find("initialPos"); it != cameraObject.end()) {
        JsonKeyScope scope("camera");
        JsonKeyScope key("initialPos");
        // A position given in the stage file wins over the start of the first camera key.
        cam.eye = jsonVec3Unchecked(*it);
    } else {
        cam.eye = def.cameraKeyStart[0];
    }
    cam.target = cam.desiredTarget = stage.roster.ownedHeroes.empty() ? Vec3{} : stage.world.heroes.front()->bodyPoint;
    // The goal equals the eye, so the camera does not begin with a glide.
    cam.desiredEye = cam.eye;
    cam.distance = def.checkpoints.empty() ? 5.0f : def.checkpoints.front().camDistMin;
}

// Place and goal are set together, which leaves no gap to ease over; the next updateGoals computes
// new goals all the same.
void StageCamera::set(Stage& stage, const Vec3& eye_, const Vec3& target_) {
    eye = desiredEye = eye_;
    target = desiredTarget = target_;
    stage.lighting.aimCameraLight(eye_, target_);
}

Mat4 StageCamera::projection(const GameContext& ctx) const {
    // The ratio is height over width: 0.75 unless widescreen is on, and 0.5625 for a 1920 by 1080
    // window. The floor of 1 covers a window with no drawable area.
    float ratio = 0.75f;
    if (ctx.settings && ctx.settings->widescreen && ctx.window) {
        const int w = std::max(1, ctx.window->drawableWidth);
        const int h = std::max(1, ctx.window->drawableHeight);
        ratio = float(h) / float(w);
    }
    return perspective(settings.fov, ratio, settings.nearZ, settings.farZ);
}

Mat4 StageCamera::view() const { return lookAt(eye, target, {0, 1, 0}); }

void StageCamera::draw(const GameContext& ctx, render::RenderWorld& out) const {
    out.camera.view = view();
    out.camera.projection = projection(ctx);
    out.camera.eye = eye;
}

// Computes the goals only; the eye itself moves in StageCamera::step.
void Stage::updateCamera() { camera.updateGoals(*this); }

void Stage::moveCameraTarget() { camera.moveTarget(*this); }

void Stage::placeInitialCamera() { camera.placeInitial(*this); }

void Stage::setCamera(const Vec3& eye, const Vec3& target) { camera.set(*this, eye, target); }

Mat4 Stage::projection() const { return camera.projection(ctx_); }

Mat4 Stage::viewMatrix() const { return camera.view(); }

void Stage::viewProjection() {
    const Vec3 d = camera.eye - camera.target;
    // With the eye on the target there is no view direction, so the last matrix is kept.
    if (dot(d, d) < 1e-8f) return;
    world.soundViewProjection = multiply(viewMatrix(), projection());
    world.viewProjectionValid = true;
}

// Finds where the camera would come to rest for one hero at P, with no enemies, script or
// checkpoint change. It repeats the distance and height rules of updateGoals, so a change there
// needs the same change here to keep the two in agreement.
CameraPlacement stageCameraFor(const StageDef& def, int k, const Vec3& P) {
    if (k < 0 || k >= int(def.checkpoints.size()) || k >= kStageCameraKeys) return {P + Vec3{0, 4, -6}, P};
    const CheckpointDef& c = def.checkpoints[size_t(k)];
    const CameraSettings s = readCameraSettings(def);
    const float V = s.viewTranslationY;
    const float ym = s.viewMaxY;
    const float fg = s.goodDistanceFact;
    const CameraHeightRule h = readCameraHeight(*def.json);
    Vec3 T;
    // An inverted box is ignored, because std::clamp requires its lower bound not to exceed the
    // upper.
    T.x = c.viewMaxX >= c.viewMinX ? std::clamp(P.x, c.viewMinX, c.viewMaxX) : P.x;
    T.z = c.viewMaxZ >= c.viewMinZ ? std::clamp(P.z, c.viewMinZ, c.viewMaxZ) : P.z;
    T.y = std::min(ym, P.y + 0.95f + V);
    const float p = std::clamp(pathProgressOf(c, T), 0.0f, 1.0f);
    const Vec3 K = keyPoint(def, k, p, T);
    Vec3 Q = K;
    const bool radial = h.mode == CameraHeightMode::Radial;
    // The goal depends on the eye itself, so it is solved by repetition: each pass goes a fifth of
    // the way, leaving about 0.11 of the gap after 10 passes if the goal stood still. The count of
    // 400 ends a search that does not settle.
    for (int iter = 0; iter < 400; ++iter) {
        Vec3 X = K;
        float d = c.camDistMin;
        const float g = fg * sideDistanceSq(Q, T, P);
        if (g > d * d) d = std::min(c.camDistMax, std::sqrt(g));
        if (radial && h.beforeNormalize) X.y += radialLift(h, xzDistanceSq(Q, T));
        const Vec3 toX = X - T;
        const float l2 = dot(toX, toX);
        const Vec3 u = l2 > 1e-8f ? toX * (1.0f / std::sqrt(l2)) : Vec3{0, 0.6f, -0.8f};
        X = T + u * d;
        distanceLift(h, c, d, X.y);
        if (radial && !h.beforeNormalize) X.y += radialLift(h, xzDistanceSq(Q, T));
        const float near2 = xzDistanceSq(X, P);
        if (near2 < 16) X.y += (16 - near2) / h.closeLiftDiv;
        if (h.hasMaxY) X.y = std::min(X.y, h.maxY);
        const Vec3 previous = Q;
        Q = Q + (X - Q) * 0.2f;
        // Compares the goal with the eye before this pass; the search stops once they are less
        // than 0.0001 apart.
        const Vec3 moved = X - previous;
        if (dot(moved, moved) < 1e-8f) break;
    }
    return {Q, T};
}

} // namespace vorn::gameplay

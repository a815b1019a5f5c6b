/*
 * Builds the stage's props from the stage file, then breaks, animates, removes and draws them.
 * setup reads the rules and fills one record per prop; hit takes life from a struck prop and
 * starts its hit or break animation, or explodes it if it is a car. updateWrecks then advances
 * those animations each tick, and forget takes a finished prop out of the collision tables and
 * checkpoint lists. hit and the animation pass work on the current checkpoint's prop list, so a
 * prop outside it is neither struck nor animated. draw only reads the records, so the game state
 * it shows is whatever the tick left.
 */
#include "gameplay/stage/stage_props.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

// The anims entry of a prop, [0, 0] when it has none.
std::pair<float, float> animRange(const PropDef& def, PropAnim state) {
    // The enum's value is the index into anims, so None (-1) falls outside the list and gets [0,
    // 0], just as a missing entry does.
    const int i = int(state);
    if (i < 0 || i >= int(def.anims.size())) return {0, 0};
    return def.anims[size_t(i)];
}

// A list of prop numbers under key of object, each checked against the prop count.
std::vector<int32_t> propNumbers(const Json& object, const std::string& path, const char* key, size_t props,
                                 const StageFileWarning& warn) {
    std::vector<int32_t> out;
    const Json* list = jsonMember(object, key);
    if (!list || list->is_null()) return out;
    JsonKeyScope scope(key);
    for (size_t i = 0; i < list->size(); ++i) {
        JsonKeyScope entry(i);
        const int32_t n = jsonInt((*list)[i]);
        if (n < 0 || size_t(n) >= props) {
            warn(path + "." + key + "[" + std::to_string(i) + "]",
                 "prop " + std::to_string(n) + " is not a prop of the stage; the entry is left out");
            continue;
        }
        out.push_back(n);
    }
    return out;
}

// Every enemy and then every hero (lists copied) that the test picks gets the blow, with its
// first point at the victim and its angle from the centre towards it.
template <class Picks>
void strikeAround(StageWorld& world, Blow blow, const Vec3& centre, bool heroesToo, Picks picks) {
    // The loops run over copies so that a change to the world's lists while a blow is being
    // received cannot invalidate them. The copies hold pointers only, so the victims themselves
    // must outlive the loop.
    const std::vector<StageEnemy*> enemies = world.enemies;
    for (StageEnemy* e : enemies) {
        if (!picks(e->position)) continue;
        blow.points[0] = e->position;
        // atan2 of the x and z offsets gives the heading from the centre to the victim, and the
        // added half turn reverses it: a victim straight along +x gives 1.5708 + 3.1416 = 4.7124.
        // The result runs from about 0 to 6.2832, not from -pi to pi.
        blow.angle = std::atan2(e->position.x - centre.x, e->position.z - centre.z) + 3.1416f;
        e->receiveBlow(blow);
    }
    if (!heroesToo) return;
    const std::vector<StageHero*> heroes = world.heroes;
    for (StageHero* h : heroes) {
        if (!picks(h->position)) continue;
        blow.points[0] = h->position;
        blow.angle = std::atan2(h->position.x - centre.x, h->position.z - centre.z) + 3.1416f;
        h->receiveBlow(blow);
    }
}

// Removes the first element equal to value; the last element takes its place.
void removeBySwap(std::vector<int32_t>& list, int32_t value) {
    // Order is not kept: taking 4 out of [4, 7, 9] leaves [9, 7]. hit scans these lists from the
    // front, so a removal can change which of two overlapping props a later blow finds first.
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

} // namespace

void addPropFloors(StagePlanes& planes, int prop, const PropDef& d) {
    FloorRect f;
    if (!d.hasTops) {
        // The corners go round the box's outline. A prop at x 2, z 5 with half sizes 1 and 0.5
        // gives (1, 4.5), (3, 4.5), (3, 5.5), (1, 5.5), at the height of its top.
        f.set(prop, d.pos.x - d.halfX, d.pos.z - d.halfZ, d.pos.x + d.halfX, d.pos.z - d.halfZ, d.pos.x + d.halfX,
              d.pos.z + d.halfZ, d.pos.x - d.halfX, d.pos.z + d.halfZ, d.pos.y + d.height);
        planes.addFloor(f);
        return;
    }
    for (const FloorQuad& q : d.tops) {
        f.set(prop, q.x0, q.z0, q.x1, q.z1, q.x2, q.z2, q.x3, q.z3, q.y);
        // The first refused quad ends the loop, so the tops listed after it are not tried.
        if (!planes.addFloor(f)) break;
    }
}

// Handed out by reference because hit both reads and writes it. After a miss it holds the index of
// the last prop scanned, after a strike the length of the list.
int32_t& lastPropScan() {
    static int32_t position = 0;
    return position;
}

// The defaults come from PropRules itself. def.json is dereferenced unchecked, so the definition
// must still hold its document here.
PropRules readPropRules(const StageDef& def, const StageFileWarning& warn) {
    PropRules r;
    const Json& doc = *def.json;
    const size_t props = def.props.size();
    // One entry per prop, so that setup can index it by prop number without a check.
    r.hidden.assign(props, 0);
    if (const Json* hidden = jsonMember(doc, "hiddenProps"); hidden && !hidden->is_null()) {
        JsonKeyScope scope("hiddenProps");
        for (size_t i = 0; i < hidden->size(); ++i) {
            JsonKeyScope entry(i);
            const int32_t n = jsonInt((*hidden)[i]);
            if (n >= 0 && size_t(n) < props) r.hidden[size_t(n)] = 1;
            else
                warn("hiddenProps[" + std::to_string(i) + "]",
                     "prop " + std::to_string(n) + " is not a prop of the stage");
        }
    }
    if (const Json* drop = jsonMember(doc, "randomDrop")) {
        JsonKeyScope scope("randomDrop");
        r.pointsBigDivisor = jsonInteger(*drop, "pointsBigDivisor", 4);
        // setup takes a remainder by this divisor, so 0 must not get through.
        if (r.pointsBigDivisor < 1) {
            warn("randomDrop.pointsBigDivisor", "a divisor below 1 is refused; 4 is used");
            r.pointsBigDivisor = 4;
        }
    }
    const Json& compound = jsonList(doc, "compoundProps");
    {
        JsonKeyScope scope("compoundProps");
        for (size_t i = 0; i < compound.size(); ++i) {
            JsonKeyScope entry(i);
            const int32_t prop = jsonInteger(compound[i], "prop", -1);
            const std::string glass = jsonText(compound[i], "glass", "");
            if (prop < 0 || size_t(prop) >= props) {
                warn("compoundProps[" + std::to_string(i) + "].prop",
                     "prop " + std::to_string(prop) + " is not a prop of the stage; the entry is left out");
                continue;
            }
            // Only valid prop numbers are stored, which lets setup index its list with them
            // directly. When a prop is listed twice, the later glass replaces the earlier one
            // there.
            r.compound.emplace_back(prop, glass);
        }
    }
    if (const Json* cars = jsonMember(doc, "carExplosions")) {
        JsonKeyScope scope("carExplosions");
        r.cars = propNumbers(*cars, "carExplosions", "props", props, warn);
        // The current value is passed as the fallback, so a key the file lacks keeps the default
        // of PropRules. The same holds for the wreck rules below.
        r.carPower = jsonInteger(*cars, "power", r.carPower);
        r.carBlow = jsonInteger(*cars, "blow", r.carBlow);
        r.carRadiusSq = jsonNumber(*cars, "radiusSq", r.carRadiusSq);
        r.wreckOffset = jsonInteger(*cars, "wreckOffset", r.wreckOffset);
        r.carPoints = jsonInteger(*cars, "points", r.carPoints);
        r.detailTexture = jsonText(*cars, "detailTexture", r.detailTexture);
    }
    if (const Json* wrecks = jsonMember(doc, "wrecks")) {
        JsonKeyScope scope("wrecks");
        r.wrecks = propNumbers(*wrecks, "wrecks", "props", props, warn);
        r.crushFrames = jsonNumber(*wrecks, "crushFrames", r.crushFrames);
        r.crushPower = jsonInteger(*wrecks, "power", r.crushPower);
        r.crushBlow = jsonInteger(*wrecks, "blow", r.crushBlow);
        r.crushTolerance = jsonNumber(*wrecks, "tolerance", r.crushTolerance);
        r.smokeSlotBase = jsonInteger(*wrecks, "smokeSlotBase", r.smokeSlotBase);
    }
    return r;
}

// A number outside the stage is simply not found. Since propNumbers lets only valid numbers into
// the list, true also means that the number can index the props; draw relies on this.
bool StageProps::isCar(int prop) const {
    return std::find(rules.cars.begin(), rules.cars.end(), prop) != rules.cars.end();
}

bool StageProps::isWreck(int prop) const {
    return std::find(rules.wrecks.begin(), rules.wrecks.end(), prop) != rules.wrecks.end();
}

void StageProps::setup(Stage& stage) {
    const StageDef& def = *stage.definition;
    const GameContext& ctx = stage.context();
    StageScenery& scenery = stage.scenery;
    const StageFileWarning warn = [&stage](const std::string& key, const std::string& reason) {
        stage.warnAt(key, reason);
    };
    rules = readPropRules(def, warn);
    // The cars' dirt is drawn only once a car burns: its workers have the whole load for it.
    if (!rules.cars.empty()) stage.askTextureAhead(rules.detailTexture);
    // Fresh records replace the old ones, so no life, frame or flag carries over from an earlier
    // setup.
    list.assign(def.props.size(), StageProp{});
    traceAnim = switches::integer(Switch::TracePropAnim, -1);
    const int lightsDetail = ctx.settings ? ctx.settings->lightsDetail : 2;
    for (size_t k = 0; k < list.size(); ++k) {
        const PropDef& d = def.props[k];
        const std::string at = "props[" + std::to_string(k) + "]";
        StageProp& p = list[k];
        // Points into the definition's props, so that vector must neither be resized nor destroyed
        // while the records are in use.
        p.def = &d;
        p.name = d.mesh;
        p.life = d.life;
        p.drop = d.result;
        if (p.drop == -1) {
            // Both numbers are drawn before the branch, and a third only for points, so a random
            // drop uses two or three draws of the stage generator. Changing that shifts each later
            // draw. Example: 10 and 7 give 6 + 7 % 3 = 7, a life; 3 and 8 with divisor 4 give 4 or
            // 5, the two big points; 3 and 9 give 1 to 3.
            const int r1 = stageRandom(stage.world), r2 = stageRandom(stage.world);
            if (r1 % 5 == 0) {
                p.drop = 6 + r2 % 3;
            } else {
                const int r3 = stageRandom(stage.world);
                p.drop = r2 % rules.pointsBigDivisor == 0 ? 4 + (r3 & 1) : 1 + r3 % 3;
            }
        } else if (p.drop < -1 || p.drop > 19) {
            // 1 to 10 name the ten power-ups, 11 to 19 the nine weapons.
            warn(at + ".result",
                 "drop " + std::to_string(p.drop) + " is neither a power-up nor a weapon; it drops nothing");
            p.drop = 0;
        }
        // Kept apart from the number of anims entries: the idle loop below needs both to be at
        // least three.
        p.animCount = jsonInteger(*d.json, "nAnims", 0);
        // Only a breakable prop with a mesh can start hidden: the others stay as they are.
        if (!d.breakable || d.mesh.empty()) continue;
        if (scenery.stageModel) {
            p.node = scenery.stageModel->findNode(d.mesh);
            if (p.node >= 0 && size_t(p.node) < scenery.nodeToProp.size())
                scenery.nodeToProp[size_t(p.node)] = NodeRole(int32_t(k));
            else warn(at + ".mesh", "no node '" + d.mesh + "' in the stage model; the prop is not drawn");
        }
        // Left at -1 on a low lights setting; draw then takes the prop from the stage model
        // instead.
        if (scenery.xScene && d.specular && lightsDetail > 1) p.specularNode = scenery.xScene->findNode(d.mesh);
        if (scenery.motionModel) p.motion = findPropMotion(*scenery.motionModel, d.mesh);
        if (p.animCount >= 3 && d.anims.size() >= 3) {
            p.animState = PropAnim::Idle;
            p.frame = d.anims[2].first;
        } else {
            if (p.animCount >= 3) warn(at + ".anims", "an idle loop needs three anims entries; the prop stands still");
            p.animState = PropAnim::None;
            p.frame = 0;
        }
        // The pose at the starting frame, turned into seconds at 30 frames each. draw hands it to
        // the instances as their reference matrix, so it has to be computed after the frame is
        // chosen.
        if (p.motion.motionNode >= 0 && !p.motion.channels.empty() && scenery.motionModel)
            p.restMotion = propMotionMatrix(p.motion, *scenery.motionModel, *scenery.motionPose, p.frame / 30);
        // Marked gone as well as hidden, so that blows pass it by too. For a wreck, explodeCar
        // clears both flags.
        if (rules.hidden[k]) p.gone = p.hidden = true;
    }
    for (const auto& [prop, glass] : rules.compound) {
        if (scenery.xScene) list[size_t(prop)].glassNode = scenery.xScene->findNode(glass);
        const int node = scenery.stageModel ? scenery.stageModel->findNode(glass) : -1;
        // The glass's node in the stage model gets the Hidden role, while draw submits the glass
        // from the \".x\" scene together with its prop.
        if (node >= 0 && size_t(node) < scenery.nodeToProp.size()) scenery.nodeToProp[size_t(node)] = NodeRole::Hidden;
    }
}

// Takes the first prop in list order whose widened box holds the blow's first point, not the
// nearest, and affects that one alone. Whether the blow breaks it depends on its life before and
// after.
int StageProps::hit(Stage& stage, const Blow& blow) {
    const CheckpointDef* current = stage.route.current();
    if (!current) return -1;
    const std::vector<int32_t>& props = current->props;
    const int n = int(props.size());
    const GameContext& ctx = stage.context();
    // How far above a prop's top the blow's point may still lie.
    const float allowance = ctx.gameplay.propHitHigher ? 0.8f : 0.5f;
    auto tolOf = [&](int position) {
        // Gives 0 for a position outside the list, which covers an empty list, where n - 1 is -1.
        if (position < 0 || position >= n || !valid(props[size_t(position)])) return 0.0f;
        return list[size_t(props[size_t(position)])].def->tol;
    };
    // Must be worked out before the loop, which overwrites the stored position. The position is
    // clamped to this list: after a strike in a list of 4 it is 4, so the prop at index 3 supplies
    // the tolerance. With a toleranceSq of 0.1 and a tol of 0.2 the margin is 0.5.
    const float shared = 3 * blow.toleranceSq + tolOf(std::min(n - 1, lastPropScan()));
    static const bool trace = switches::set(Switch::TracePropHit);
    const Vec3& b = blow.points[0];
    int nearest = -1;
    float nearestOut = 0, nearestMargin = 0;
    int struck = -1;
    float struckMargin = 0;
    for (int i = 0; i < n; ++i) {
        // Stored before the checks below, so props that are passed over count as scanned too.
        lastPropScan() = i;
        const int k = props[size_t(i)];
        if (!valid(k)) continue;
        const StageProp& p = list[size_t(k)];
        // A prop still playing its hit or break animation takes no further blow, and the scan
        // moves on to the props after it.
        if (p.animState == PropAnim::Hit || p.animState == PropAnim::Break || p.gone) continue;
        const PropDef& d = *p.def;
        const float margin = ctx.gameplay.propHitOwnMargin ? 3 * blow.toleranceSq + d.tol : shared;
        if (trace) {
            // For the trace only: the larger of the distances outside the box along x and z, 0
            // when inside both. 0.3 out along z and 0.1 along x gives 0.3.
            const float out = std::max(std::max(std::fabs(b.z - d.pos.z) - d.halfZ, 0.0f),
                                       std::max(std::fabs(b.x - d.pos.x) - d.halfX, 0.0f));
            if (nearest < 0 || out < nearestOut) {
                nearest = k;
                nearestOut = out;
                nearestMargin = margin;
            }
        }
        // The margin widens the box along x and z only; height has its own fixed limits. A prop at
        // x 4 with half size 1 and margin 0.5 is reached between 2.5 and 5.5, ends excluded.
        if (d.pos.x - d.halfX - margin < b.x && b.x < d.pos.x + d.halfX + margin && d.pos.z - d.halfZ - margin < b.z &&
            b.z < d.pos.z + d.halfZ + margin && d.pos.y - 0.5f < b.y && b.y < d.pos.y + d.height + allowance) {
            struck = k;
            struckMargin = margin;
            break;
        }
    }
    if (struck < 0) {
        if (trace && nearest >= 0) {
            const PropDef& d = *list[size_t(nearest)].def;
            logInfo("prophit: miss, nearest prop {} {:.2f} m out of its box (margin {:.2f}), source height {:.2f} (top "
                    "{:.2f} + {:.1f})",
                    nearest, nearestOut, nearestMargin, b.y, d.pos.y + d.height, allowance);
        }
        return -1;
    }
    if (trace)
        logInfo("prophit: prop {} hit, source {:.2f} {:.2f} {:.2f}, margin {:.2f}", struck, b.x, b.y, b.z,
                struckMargin);
    // Past the end on purpose of the clamp above: the next blow on this list takes its shared
    // margin from the last prop, whichever one was struck now.
    lastPropScan() = n;
    StageProp& p = list[size_t(struck)];
    // An unbreakable prop still stops the scan and uses up the blow, but loses no life and makes
    // no sound here.
    if (!p.def->breakable) return -2;

    const int oldLife = p.life;
    p.life = oldLife - blow.power;
    int answer = 0;
    int changed = struck;
    // Only the blow that takes life from 1 or more down to 0 or less breaks the prop. With life 10
    // and power 4 it goes 6, 2, -2, and the third blow breaks it. A prop whose life was already
    // below 1 just plays its hit animation.
    if (p.life > 0 || oldLife < 1) {
        p.animState = PropAnim::Hit;
    } else if (!isCar(struck)) {
        p.broken = true;
        p.animState = PropAnim::Break;
        dropItem(stage, struck);
        logInfo("prop {} ({}) broken", struck, p.name);
        answer = 500;
    } else {
        // explodeCar has put the wreck into its break animation, so the frame and sound below must
        // be the wreck's. Without a valid wreck they stay with the car, whose state is now None,
        // and nothing starts.
        const int wreck = struck + rules.wreckOffset;
        explodeCar(stage, struck);
        if (valid(wreck)) changed = wreck;
        answer = rules.carPoints;
    }
    StageProp& c = list[size_t(changed)];
    const int state = int(c.animState);
    // Moves to the start of the new range; otherwise the animation would run on from the frame of
    // the previous one.
    if (state >= 0 && state < int(c.def->anims.size())) c.frame = c.def->anims[size_t(state)].first;
    if (c.animState != PropAnim::None && c.def->soundType == 0)
        stage.playHitSound(c.animState == PropAnim::Hit ? 6 : 7, c.def->pos);
    return answer;
}

// The code splits into two ranges: 1 to 10 become power-up types 0 to 9, and 11 to 19 become
// weapon kinds 0 to 8. setup has already turned codes beyond these into 0. A dropped power-up's id
// is the number of its prop.
void StageProps::dropItem(Stage& stage, int prop) {
    const StageProp& p = list[size_t(prop)];
    if (p.drop == 0) return;
    if (p.drop <= 10) {
        stage.powerUps.spawn(p.drop - 1, prop, p.def->pos);
        return;
    }
    stage.weapons.add(p.drop - 11, prop, p.def->pos);
}

// Runs inside hit, which afterwards sets the wreck's first frame. The car itself has no break
// animation: it is gone at once and the wreck takes over its places in the checkpoints.
void StageProps::explodeCar(Stage& stage, int car) {
    StageWorld& world = stage.world;
    StageProp& p = list[size_t(car)];
    const Vec3 at = p.def->pos;
    // The 2001 game's first stage points the way on as its car blows up with the street clear.
    if (car == 25 && world.enemies.empty()) {
        // The enemy list is looked at before the strike below, so an enemy that falls only to this
        // blast still counts as present.
        stage.hints.clearSigns();
        stage.hints.placeArrow(0, {-8.5f, 0.02f, 22.5f}, -1.5708f, stageSetting(*stage.definition, "timing.arrows", 10),
                               0, 0);
        stage.hints.showSign(0, {-6.5f, 2.5f, 22.5f}, stageSetting(*stage.definition, "timing.go", 5));
    }
    stage.explosions.fireBurst(stage, at + Vec3{0, 1.5f, 0});
    stage.explosions.blastAt(stage, at + Vec3{0, 1.0f, 0}, true);
    stage.explosions.sparkBurst(stage, at + Vec3{0, 1.0f, 0}, {0, 6, 0}, 80);

    Blow blow;
    blow.power = rules.carPower;
    blow.blowId = rules.carBlow;
    blow.pointCount = 1;
    // Compared with the squared distance, which spares a square root. The default of 10 reaches
    // about 3.16 units: an offset of (2, 0, 2) gives 8 and is struck, (3, 0, 2) gives 13 and is
    // not.
    const float reachSq = rules.carRadiusSq;
    strikeAround(world, blow, at, false, [&](const Vec3& v) {
        const float dx = v.x - at.x, dy = v.y - at.y, dz = v.z - at.z;
        return dx * dx + dy * dy + dz * dz < reachSq;
    });

    p.gone = true;
    p.animState = PropAnim::None;
    const int wreck = car + rules.wreckOffset;
    if (valid(wreck)) {
        StageProp& w = list[size_t(wreck)];
        const GameContext& ctx = stage.context();
        w.detail = (ctx.settings ? ctx.settings->textureDetail : 1) > 0;
        w.gone = w.hidden = false;
        // Has to come before forget: the wreck joins the checkpoints that hold the car, and forget
        // takes the car out of them. Floors and box follow only once the wreck has fallen.
        addCollision(stage, wreck, car, 0);
        forget(stage, car);
        w.animState = PropAnim::Break;
    } else {
        forget(stage, car);
    }
    if (stage.script) stage.script->onPropBroken(stage, car);
    logInfo("car {} explodes", car);
}

// Fades run over the whole list, because forget has already taken a fading prop out of the
// checkpoints. Animations run only for the current checkpoint's props.
void StageProps::updateWrecks(Stage& stage) {
    const StageWorld& world = stage.world;
    const float dt = world.step;
    const float fade = stage.context().gameplay.propFadeSeconds;
    for (StageProp& p : list) {
        if (p.fadeLeft <= 0 || p.gone) continue;
        p.fadeLeft -= dt;
        // Opacity is the share of the fade still left: 0.5 seconds of a 2 second fade gives 0.25.
        // At 0 the prop is marked gone, which ends its drawing.
        if (p.fadeLeft <= 0) p.gone = true;
        else p.opacity = p.fadeLeft / fade;
    }
    const CheckpointDef* current = stage.route.current();
    if (!current) return;
    // A copy, kept between ticks: a wreck that comes into play changes the checkpoint's list.
    wreckScratch_.assign(current->props.begin(), current->props.end());
    // forget, called below when a break ends, also shortens the checkpoint's list; the copy keeps
    // this loop's place.
    for (int32_t k : wreckScratch_) {
        if (!valid(k)) continue;
        StageProp& p = list[size_t(k)];
        if (p.animState == PropAnim::None || p.def->anims.empty()) continue;
        const PropDef& d = *p.def;
        const float old = p.frame;
        const auto [start, end] = animRange(d, p.animState);
        // A wreck's fall ends in stages. With end 60, crushFrames 8 and one frame a tick, frames
        // 53 to 60 crush, 53 alone throws sparks, 60 adds the collision, and the tick after that
        // stops the animation and starts the smoke.
        if (p.animState == PropAnim::Break && isWreck(k)) {
            if (old >= end) {
                p.animState = PropAnim::None;
                startWreckSmoke(stage, k);
                continue;
            }
            p.frame += dt * 30;
            const bool wasCrushing = old > end - rules.crushFrames;
            if (p.frame > end - rules.crushFrames) {
                crush(stage, k);
                if (!wasCrushing) stage.explosions.sparkBurst(stage, d.pos + Vec3{0, 0.5f, 0}, {5, 0, 5}, 40);
            }
            // Reached once per fall, since the next tick finds old at or past the end and leaves
            // the Break state. Kind 2 suffices because explodeCar has already joined the wreck to
            // the checkpoints.
            if (p.frame >= end) addCollision(stage, k, k - rules.wreckOffset, 2);
            continue;
        }
        // Without a fade time the prop fades during the last 10 frames of the break instead: with
        // end 60, frame 55 gives 1 - 5 / 10 = 0.5.
        if (p.animState == PropAnim::Break && fade <= 0 && old >= end - 10) p.opacity = 1 - (old - end + 10) / 10;
        p.frame += dt * 30;
        if (p.frame <= end) continue;
        switch (p.animState) {
        case PropAnim::Hit:
            if (p.animCount > 2) {
                p.animState = PropAnim::Idle;
                p.frame = animRange(d, PropAnim::Idle).first;
            } else {
                p.animState = PropAnim::None;
            }
            break;
        case PropAnim::Idle: p.frame = start; break;
        case PropAnim::Break:
            p.animState = PropAnim::None;
            if (fade > 0) {
                // Holds the last frame while the fade loop at the top counts down and finally
                // marks the prop gone.
                p.frame = end;
                p.fadeLeft = fade;
            } else {
                p.gone = true;
            }
            // Done when the break ends, not when the fade does, so a prop still fading out no
            // longer blocks anyone.
            forget(stage, k);
            logDebug("prop {} removed", k);
            break;
        case PropAnim::None: break;
        }
    }
}

// Strikes everyone, heroes included, whose position is within the wreck's footprint. Only x and z
// are compared, so height plays no part. It is called on each tick of the last crushFrames, so
// whoever stays there is struck again.
void StageProps::crush(Stage& stage, int wreck) {
    const PropDef& d = *list[size_t(wreck)].def;
    Blow blow;
    blow.power = rules.crushPower;
    blow.blowId = rules.crushBlow;
    blow.toleranceSq = rules.crushTolerance;
    blow.pointCount = 1;
    strikeAround(stage.world, blow, d.pos, true, [&](const Vec3& v) {
        return d.pos.x - d.halfX < v.x && v.x < d.pos.x + d.halfX && d.pos.z - d.halfZ < v.z && v.z < d.pos.z + d.halfZ;
    });
}

void StageProps::startWreckSmoke(Stage& stage, int wreck) {
    if (rules.wrecks.empty()) return;
    StageScenery& scenery = stage.scenery;
    // The slot follows the wreck's number, counted from the first wreck listed: with first wreck
    // 50 and base 6, wreck 52 uses slot 8. A slot outside the position table means no smoke.
    const int k = wreck + rules.smokeSlotBase - rules.wrecks.front();
    std::vector<Vec3>& places = stage.effects.gfxFrames.positions;
    if (k < 0 || size_t(k) >= places.size()) return;
    const size_t c = scenery.smokeTracks.size();
    size_t at = size_t(k);
    // Swaps the wreck's place into position c, the index its track is about to get, so that place
    // and track share an index. If the table has no position c, the place is read from its own
    // slot.
    if (c < places.size()) {
        std::swap(places[size_t(k)], places[c]);
        at = c;
    }
    auto track = render::GfxTrack::create();
    render::setupGfxTrack(stage.effects.gfxFrames, *track, 8);
    track->setKind(render::EffectKind::SmokeColumn);
    scenery.smokeTracks.push_back(std::move(track));
    // The three smoke lists run in parallel and must grow together. Start times are 0.1 apart: 0
    // for the first column, 0.1 for the second.
    scenery.smokeTimes.push_back(float(c) * 0.1f);
    scenery.smokePositions.push_back(places[at]);
}

void StageProps::addCollision(Stage& stage, int prop, int sourceProp, int kind) {
    if (!valid(prop)) return;
    const PropDef& d = *list[size_t(prop)].def;
    StagePlanes& planes = stage.world.planes;
    if (kind == 1 || kind == 2) {
        addPropFloors(planes, prop, d);
        planes.addBox({d.pos.x, d.pos.y, d.pos.z, d.halfX, d.height, d.halfZ, d.tol, prop});
        logDebug("prop {} collision added (type {}), {} boxes", prop, kind, planes.boxCount);
    }
    if (kind == 2) return;
    for (CheckpointDef& c : stage.route.checkpoints) {
        std::vector<int32_t>& ps = c.props;
        // The second search prevents duplicates: a prop listed twice would be animated twice a
        // tick, and forget would remove only one of the entries.
        const bool holds = sourceProp == -1 || std::find(ps.begin(), ps.end(), sourceProp) != ps.end();
        if (holds && std::find(ps.begin(), ps.end(), prop) == ps.end()) ps.push_back(prop);
    }
}

void StageProps::forget(Stage& stage, int prop) {
    GameContext& ctx = stage.context();
    for (const AmbientEntry& e : stage.sounds.ambientEntries)
        if (e.stopWhenPropDestroyed == prop && ctx.audio) ctx.audio->stopVoice(e.voice);
    StagePlanes& planes = stage.world.planes;
    // Removes the first box with this prop number and stops; the last box fills the gap, so box
    // indices do not stay stable.
    for (int i = 0; i < planes.boxCount; ++i) {
        if (planes.boxes[size_t(i)].prop != prop) continue;
        planes.boxes[size_t(i)] = planes.boxes[size_t(planes.boxCount - 1)];
        --planes.boxCount;
        break;
    }
    // Only the list of floor indices shrinks; the floor records stay in their table, so indices
    // held elsewhere do not shift.
    int32_t* floors = planes.floorLists[0];
    int32_t& floorCount = planes.floorListCounts[0];
    for (int i = 0; i < floorCount;) {
        const int f = floors[i];
        if (f >= 0 && f < planes.floorCount && planes.floors[size_t(f)].owner == prop) {
            // i stays put after a removal, because the entry moved in must be tested too. If 3 and
            // 8 belong to the prop, [3, 5, 8] becomes [8, 5] and then [5].
            floors[i] = floors[floorCount - 1];
            --floorCount;
        } else {
            ++i;
        }
    }
    // Covers each checkpoint, not just the current one, so the prop does not come back when the
    // route moves on.
    for (CheckpointDef& c : stage.route.checkpoints) {
        removeBySwap(c.props, prop);
        for (size_t i = 0; i < c.floors.size();) {
            if (c.floors[i].id == prop) {
                c.floors[i] = c.floors.back();
                c.floors.pop_back();
            } else {
                ++i;
            }
        }
    }
}

// Materials made for the frame go into a deque because their addresses are passed on: growing it
// at the end leaves earlier elements in place, which a vector would not ensure.
void StageProps::draw(Stage& stage, render::RenderWorld& out, std::deque<MeshMaterial>& frameMaterials) const {
    const StageScenery& scenery = stage.scenery;
    if (!scenery.stageModel) return;
    for (size_t k = 0; k < list.size(); ++k) {
        const StageProp& p = list[k];
        if (p.gone || p.hidden || p.node < 0 || size_t(p.node) >= scenery.stagePose.world.size()) continue;
        Mat4 world = scenery.stagePose.world[size_t(p.node)];
        const Mat4* reference = nullptr;
        if (scenery.motionModel && p.motion.motionNode >= 0 && !p.motion.channels.empty()) {
            // A stopped prop is posed at the frame where it stopped, so a fallen wreck stays down.
            const float frame = p.animState == PropAnim::None && p.frame <= 0 ? 0 : p.frame;
            world = propMotionMatrix(p.motion, *scenery.motionModel, *scenery.motionPose, frame / 30);
            // A pointer into this list, so the list must not be reallocated while the submitted
            // instances are in use.
            reference = &p.restMotion;
        }
        if (traceAnim == int(k))
            logInfo("prop {} anim {} t {:.1f} at ({:.4f},{:.4f},{:.4f})", k, int(p.animState), p.frame, world[12],
                    world[13], world[14]);
        const bool specular = p.specularNode >= 0 && scenery.xScene;
        const scene::Model& model = specular ? *scenery.xScene : *scenery.stageModel;
        const int node = specular ? p.specularNode : p.node;
        const MeshMaterial* material = nullptr;
        bool translucent = false;
        // Breaking takes precedence over the dirt of a wreck: a broken prop needs a translucent
        // material that carries its opacity.
        if (p.broken) {
            material = &frameMaterials.emplace_back(nodeMaterial(model, node, p.opacity));
            translucent = true;
        } else if (p.detail) {
            MeshMaterial detail;
            // Works on a copy, so the model's own material keeps its look; a node without a part
            // material starts from a default one.
            if (const MeshMaterial* source = nodePartMaterial(model, node)) detail = *source;
            detail.detailTexture = stage.texture(rules.detailTexture);
            detail.kind = "NERS_1LT2Blf";
            material = &frameMaterials.emplace_back(std::move(detail));
        }
        const size_t added = submitNodeFaded(out, model, node, world, material, translucent, 1.0f);
        // submitNodeFaded appends its instances and returns their number, so the last ones in the
        // list are this prop's.
        for (size_t i = out.instances.size() - added; i < out.instances.size(); ++i)
            out.instances[i].objectMatrix = reference;
        if (p.glassNode >= 0 && scenery.xScene) {
            MeshMaterial& glass =
                frameMaterials.emplace_back(nodeMaterial(*scenery.xScene, p.glassNode, p.broken ? p.opacity : 1.0f));
            // Once broken, the texture's alpha is multiplied by the factor so that the glass fades
            // along with its prop.
            glass.alphaSource = p.broken ? AlphaSource::TextureTimesFactor : AlphaSource::Texture;
            if (!p.broken) glass.copiedFrom = nullptr;
            submitNodeFaded(out, *scenery.xScene, p.glassNode, world, &glass, true, 1.0f);
        }
    }

    // The glass of a prop whose break is under way (a wreck's fall breaks its car's glass).
    for (size_t k = 0; k < list.size(); ++k) {
        const StageProp& p = list[k];
        if (p.gone || p.hidden || p.animState != PropAnim::Break || p.def->anims.size() < 2) continue;
        // Seconds since the break range began: frame 80 of a range starting at 20 gives 2. Glass
        // is submitted for the first 4 seconds only.
        const float t = (p.frame - p.def->anims[1].first) / 30;
        if (t < 0 || t > 4) continue;
        // With an offset of 25, breaking wreck 50 stands for car 25 if that is listed as a car.
        // The name, box and node then come from the car, although it is already gone.
        const bool fromCar = isCar(int(k) - rules.wreckOffset);
        const int source = fromCar ? int(k) - rules.wreckOffset : int(k);
        const StageProp& s = list[size_t(source)];
        const PropDef& d = *s.def;
        render::GlassBreak& g = out.glassBreaks.emplace_back();
        g.name = d.mesh;
        // pos.y is the prop's base, while this box takes its centre and half sizes: a height of 3
        // gives a centre 1.5 up and a half height of 1.5.
        g.box = {d.pos.x, d.pos.y + d.height / 2, d.pos.z, d.halfX, d.height / 2, d.halfZ};
        g.time = t;
        g.flag = fromCar;
        g.world = s.node >= 0 && size_t(s.node) < scenery.stagePose.world.size()
                      ? scenery.stagePose.world[size_t(s.node)]
                      : Mat4{};
    }
}

} // namespace vorn::gameplay

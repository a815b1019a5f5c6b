/*
 * Turns the "features" JSON of a character definition into plain fields on one enemy, so that the
 * enemy has its clips, attacks, tuning and start status settled once. It works in two passes over
 * the same JSON: readEnemyKeys resolves clip names and builds the attack list, then
 * readEnemyFeatures adds the extras of those attacks, fills the remaining blocks and puts the
 * enemy into its first status. The second pass depends on results of the first, among them the
 * attack list, the short pause and the entrance clip, so the order of the two calls is fixed.
 * Small helpers do the typed reads, and JsonKeyScope objects hold the key trail for the reads that
 * may throw.
 */
#include "gameplay/enemies/enemy_features.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Factor from degrees to radians. The guard turn angles are written in degrees in the JSON and
// kept in radians in the features, so 25 becomes about 0.436.
constexpr float kDegree = 3.1416f / 180.0f;

// ---- The readers. The lenient ones give the default for a missing key or a value of
// another type; the strict ones throw the JSON library's type error for a present value of
// the wrong type, and the key trail names it.

const Json* at(const Json& object, const char* key) {
    // A value that is not an object acts like one without the key, so callers may chain lookups
    // without testing first. A key that is present with a JSON null still returns a pointer, to
    // that null value; the type checks of the callers deal with it.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

float number(const Json& o, const char* key, float def) { return jsonNumberOr(o, key, def); }
int32_t integer(const Json& o, const char* key, int32_t def) { return jsonIntOr(o, key, def); }

bool flag(const Json& o, const char* key, bool def) {
    const Json* v = at(o, key);
    return v && v->is_boolean() ? v->get<bool>() : def;
}

std::string text(const Json& o, const char* key, const std::string& def) {
    const Json* v = at(o, key);
    return v && v->is_string() ? v->get<std::string>() : def;
}

bool strictFlag(const Json& o, const char* key, bool def) {
    const Json* v = at(o, key);
    // Only an absent key gives the default. The scope is opened after that test and lives until
    // the return, so the key is on the trail at the moment get throws.
    if (!v) return def;
    JsonKeyScope scope(key);
    return v->get<bool>();
}

std::string strictText(const Json& o, const char* key, const std::string& def) {
    const Json* v = at(o, key);
    if (!v) return def;
    JsonKeyScope scope(key);
    return v->get<std::string>();
}

// A present value must be an array (else the JSON library's type error); null when absent.
const Json* strictArray(const Json& o, const char* key) {
    const Json* v = at(o, key);
    if (!v) return nullptr;
    // The type is tested by hand because callers index or walk the array themselves. The error is
    // made with the library's own type, so whoever catches JSON type errors sees this one in the
    // same way.
    if (!v->is_array()) {
        JsonKeyScope scope(key);
        throw Json::type_error::create(302, std::string("type must be array, but is ") + v->type_name(), v);
    }
    return v;
}

// Returns a reference into the JSON tree, without copying the block, so the definition must stay
// alive while the result is in use.
const Json& object(const Json& o, const char* key) { return jsonChild(o, key); }

// Stricter than a test for presence: an empty object counts as not given. When this returns true
// the key is known to exist, which the callers rely on, since they then use operator[] on a const
// value and that has no defined result for a missing key.
bool nonEmptyObject(const Json& o, const char* key) {
    const Json* v = at(o, key);
    return v && v->is_object() && !v->empty();
}

// Entries that are not strings are skipped without an error, so the result can be shorter than the
// array and its positions need not match those in the JSON.
std::vector<std::string> textList(const Json& o, const char* key) {
    std::vector<std::string> out;
    if (const Json* v = at(o, key); v && v->is_array())
        for (const Json& e : *v)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// "any", or an array of kinds (flags count as 0 or 1; anything else throws).
WeaponKinds typeList(const Json& o, const char* key) {
    // Starts as the empty set, which is also the result for a missing key, for a string other than
    // "any" and for a value that is neither string nor array. Inside an array the reader turns
    // strict: [2, true] gives the kinds 2 and 1, while ["any"] throws with the index of the entry
    // on the trail.
    WeaponKinds k;
    const Json* v = at(o, key);
    if (!v) return k;
    if (v->is_string()) {
        k.any = v->get<std::string>() == "any";
        return k;
    }
    if (!v->is_array()) return k;
    JsonKeyScope scope(key);
    for (size_t i = 0; i < v->size(); ++i) {
        const Json& e = (*v)[i];
        JsonKeyScope entry(i);
        if (e.is_boolean()) k.kinds.push_back(e.get<bool>() ? 1 : 0);
        else if (e.is_number()) k.kinds.push_back(jsonInt(e));
        else throw Json::type_error::create(302, std::string("type must be number, but is ") + e.type_name(), &e);
    }
    return k;
}

Vec3 threeNumbers(const Json& o, const char* key, const Vec3& def) {
    const Json* v = at(o, key);
    // An array of another length is treated as missing, so the default comes back whole and is
    // never mixed with values from the JSON. With exactly three entries the reads are strict, and
    // a string among them throws.
    if (!v || !v->is_array() || v->size() != 3) return def;
    JsonKeyScope scope(key);
    return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

// Reads the description of one move off the ground. An object makes the result active even when it
// is empty; a value of another type gives the inactive default. The platform jump and the hop pass
// their whole block here, so these keys sit beside their own "anim" and "voice".
AirborneDef airborne(Enemy& enemy, const Json& v) {
    AirborneDef a;
    if (!v.is_object()) return a;
    a.active = true;
    a.vy0 = number(v, "vy0", 0);
    a.groundEps = number(v, "groundEps", 0.25f);
    a.timeScale = number(v, "timeScale", 1.0f);
    // The four keys default to one another by name: fall follows freeze, gravity follows fall,
    // dust follows freeze. With "freezeKey": "hitTime" alone all four become HitTime; adding
    // "fallKey": "none" makes fall and gravity None and leaves dust at HitTime. The order of the
    // reads matters, since each default must already be known.
    const std::string freeze = text(v, "freezeKey", "endHit");
    const std::string fall = text(v, "fallKey", freeze);
    const std::string gravity = text(v, "gravityKey", fall);
    const std::string dust = text(v, "dustKey", freeze);
    a.freezeKey = clipKeyNamed(freeze);
    a.fallKey = clipKeyNamed(fall);
    a.gravityKey = clipKeyNamed(gravity);
    a.dustKey = clipKeyNamed(dust);
    for (const std::string& bone : textList(v, "landingDust")) a.landingDust.push_back(enemy.boneIndex(bone));
    a.doubleAdvance = flag(v, "doubleAdvance", false);
    a.blendOut = flag(v, "blendOut", true);
    return a;
}

const Json& featuresOf(const Enemy& e) {
    static const Json empty = Json::object();
    const Json& f = *e.definition()->features;
    return f.is_object() ? f : empty;
}

int32_t attackByBlow(const Enemy& e, const std::string& blow) {
    // An empty name means the block named no blow, and -1 is the "no such attack" value that the
    // feature fields start with. The calls come after the loop that fills the attack list, and
    // must stay there.
    if (blow.empty()) return -1;
    return e.attackIndexByName(blow);
}

int32_t clipOf(const Enemy& e, const Json& o, const char* key, const char* def) {
    return e.clipIndex(text(o, key, def));
}

std::vector<BlowPoint> blowPoints(const Enemy& e, const BlowDef& blow) {
    std::vector<BlowPoint> out;
    for (const BlowSource& s : blow.sources) {
        // Keeps the first five sources in the definition's order and drops the rest, which holds
        // the limit stated for EnemyAttack::sources.
        if (out.size() == 5) break;
        BlowPoint& p = out.emplace_back();
        p.bone = e.boneIndex(s.bone);
        p.offset = s.offset;
        // An offset of exactly zero on all three axes is recorded as no offset, so a source
        // written with 0, 0, 0 equals one at the bone itself.
        p.hasOffset = s.offset.x != 0 || s.offset.y != 0 || s.offset.z != 0;
    }
    return out;
}

BandAction bandAction(const Json& v) {
    BandAction a;
    // A bare string is short for an object holding only "do": "walk" and {"do": "walk"} give the
    // same action. This holds because the defaults used below repeat those of BandAction, so a
    // default changed in one place must be changed in the other.
    if (v.is_string()) {
        a.action = v.get<std::string>();
        return a;
    }
    a.action = text(v, "do", "");
    a.blow = text(v, "blow", "");
    a.n = integer(v, "n", 0);
    a.zero = text(v, "zero", "");
    a.other = text(v, "else", "");
    a.minDistSq = number(v, "minDistSq", -1);
    a.facing = number(v, "facing", -1);
    a.ready = flag(v, "ready", false);
    a.armed = flag(v, "armed", false);
    a.unarmed = flag(v, "unarmed", false);
    a.ignoreCooldown = flag(v, "ignoreCooldown", false);
    return a;
}

// A value taken as a list: an array as it is, anything else as a list of itself.
template <class Each>
void asList(const Json* v, Each each) {
    // An absent value makes no call at all, and a lone value is passed with index 0. A list
    // written as "armed" therefore behaves like ["armed"], including the index that a caller puts
    // on the key trail.
    if (!v) return;
    if (v->is_array()) {
        for (size_t i = 0; i < v->size(); ++i) each((*v)[i], i);
    } else {
        each(*v, size_t(0));
    }
}

} // namespace

// The fallback to EndHit also covers the empty string, so a caller that must tell "not given" from
// "endHit" has to look at the name before converting it.
ClipKey clipKeyNamed(const std::string& name) {
    if (name == "hitTime") return ClipKey::HitTime;
    if (name == "none") return ClipKey::None;
    return ClipKey::EndHit;
}

bool WeaponKinds::has(int32_t kind) const { return any || std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// First pass. It appends to the attack list and to the counter sources without clearing them, so
// it must run once per enemy. The attacks keep pointers into the definition, which therefore has
// to outlive the enemy and must not have its attacks or blows rearranged afterwards.
void readEnemyKeys(Enemy& e) {
    const CharacterDef& def = *e.definition();
    const Json& f = featuresOf(e);
    EnemyFeatures& ft = e.features;
    JsonKeyScope scope("features");

    // Clips by name.
    e.guardClip = e.clipIndex("guard");
    e.walkClip = e.clipIndex("walk");
    e.turnClip = e.clipIndex("turn");
    // The position in this table is the index into hitClips, so the order is part of the meaning:
    // a new name in the middle would shift the clips behind it.
    static const char* const kHits[6] = {"hitlow", "hitdown", "hitstrong", "hitback", "fallback", "fallforward"};
    for (int i = 0; i < 6; ++i) e.hitClips[i] = e.clipIndex(kHits[i]);
    e.riseClips[0] = e.clipIndex("riseback");
    e.riseClips[1] = e.clipIndex("riseforward");
    e.heldClips[0] = e.clipIndex("guardheld");
    e.heldClips[1] = e.clipIndex("guardheldback");
    e.heldHitClips[0] = e.clipIndex("hitheld1");
    e.heldHitClips[1] = e.clipIndex("hitheld2");
    // The clip numbers continue after the two held hits above: index 0 takes "hitheld3" and index
    // 6 takes "hitheld9".
    for (int i = 0; i < 7; ++i) e.thrownClips[i] = e.clipIndex("hitheld" + std::to_string(i + 3));

    // The guard's stepping turn; the dead zone never reaches the attack facing tolerance.
    if (const Json* g = at(f, "guardTurn"); g && g->is_object()) {
        JsonKeyScope k("guardTurn");
        // The built-in default is in radians, so it is divided into degrees before the read and
        // multiplied back after it. A missing key thus leaves the field at its old value, apart
        // from rounding, while a given 30 becomes about 0.524.
        ft.deadZone = number(*g, "deadZone", ft.deadZone / kDegree) * kDegree;
        ft.guardTurnSpeed = number(*g, "speed", ft.guardTurnSpeed);
        ft.stepRate = number(*g, "stepRate", ft.stepRate);
        ft.headLimit = number(*g, "headLimit", ft.headLimit / kDegree) * kDegree;
    }
    // Stands outside the block above so that the built-in dead zone is capped too. With a facing
    // tolerance of 0.5 the cap is 0.4, and the default of 0.436 is lowered to it; with a tolerance
    // of 1.0 the cap is 0.8 and the default stays.
    ft.deadZone = std::min(ft.deadZone, 0.8f * def.facingTolerance);

    // The head's own turn limit and the neck's share, from the model's head node.
    if (e.headBone >= 0 && e.model() && size_t(e.headBone) < e.model()->nodes.size()) {
        const std::string& extras = e.model()->nodes[size_t(e.headBone)].extras;
        if (!extras.empty()) {
            // Parsed with exceptions turned off: malformed text gives a discarded value, which is
            // not an object, so the lookup below finds nothing and the earlier limits stay.
            const Json x = Json::parse(extras, nullptr, false);
            if (const Json* h = at(x, "headTurn"); h && h->is_object()) {
                // Comes after "guardTurn" and so wins over its head limit. This number is stored
                // without conversion, which means radians here, unlike the degrees of "guardTurn".
                ft.headLimit = number(*h, "limit", ft.headLimit);
                ft.neckShare = std::clamp(number(*h, "neckShare", 0), 0.0f, 1.0f);
            }
        }
    }

    // Idle.
    std::string idleA = "wait1", idleB = "wait2";
    if (const Json* idle = at(f, "idle")) {
        JsonKeyScope k("idle");
        const std::string mode = strictText(*idle, "mode", "dance");
        ft.idleMode = mode == "loop"      ? IdleMode::Loop
                      : mode == "joke"    ? IdleMode::Joke
                      : mode == "dormant" ? IdleMode::Dormant
                      : mode == "sleep"   ? IdleMode::Sleep
                                          : IdleMode::Dance;
        ft.idleLoops = integer(*idle, "loops", ft.idleLoops);
        ft.idleCountsAsActive = strictFlag(*idle, "countsAsActive", false);
        // One name serves both idle clips, two names set them separately, and further entries are
        // ignored: ["a"] gives a and a, ["a", "b"] gives a and b. An empty array keeps "wait1" and
        // "wait2".
        if (const Json* anims = strictArray(*idle, "anims")) {
            JsonKeyScope a("anims");
            if (!anims->empty()) {
                idleA = idleB = [&] {
                    JsonKeyScope i0(size_t(0));
                    return (*anims)[0].get<std::string>();
                }();
            }
            if (anims->size() > 1) {
                JsonKeyScope i1(size_t(1));
                idleB = (*anims)[1].get<std::string>();
            }
        }
    }
    e.idleClips[0] = e.clipIndex(idleA);
    e.idleClips[1] = e.clipIndex(idleB);
    // The first idle falls back to the guard clip and the second to the first, in that order,
    // since the second must see the first already repaired. If only "wait2" exists, the pair is
    // guard and wait2; if neither exists, both are guard.
    if (e.idleClips[0] < 0) e.idleClips[0] = e.guardClip;
    if (e.idleClips[1] < 0) e.idleClips[1] = e.idleClips[0];

    // "ai" under "features".
    {
        const Json& ai = object(f, "ai");
        JsonKeyScope k("ai");
        const std::string approach = strictText(ai, "approach", "");
        ft.approach = approach == "always" ? ApproachMode::Always
                      : approach == "near" ? ApproachMode::Near
                                           : ApproachMode::None;
        ft.approachLife = number(ai, "approachLife", ft.approachLife);
        ft.nearFactor = number(ai, "nearFactor", ft.nearFactor);
        // Each entry replaces the default at its own index and a short array leaves the rest:
        // [0.5] gives 0.5 and 0.3. Entries beyond the second are not looked at.
        if (const Json* m = strictArray(ai, "attackMargin")) {
            JsonKeyScope a("attackMargin");
            for (size_t i = 0; i < 2 && i < m->size(); ++i) {
                JsonKeyScope j(i);
                ft.attackMargin[i] = (*m)[i].get<float>();
            }
        }
        if (const Json* m = strictArray(ai, "attackFacing")) {
            JsonKeyScope a("attackFacing");
            for (size_t i = 0; i < 2 && i < m->size(); ++i) {
                JsonKeyScope j(i);
                ft.attackFacing[i] = (*m)[i].get<bool>();
            }
        }
        ft.selectFirst = strictText(ai, "select", "random") == "first";
        // Kept as a plain number here; the second pass turns it into a pause mode when no "pause"
        // object is given.
        ft.pauseAfterAttack = number(ai, "pauseAfterAttack", 0);
        ft.blendRate = number(ai, "blendRate", ft.blendRate);
    }

    if (const Json* v = at(f, "voices")) {
        JsonKeyScope k("voices");
        ft.voiceHurt = integer(*v, "hurt", ft.voiceHurt);
        ft.voiceHurtHeavy = integer(*v, "hurtHeavy", ft.voiceHurtHeavy);
        ft.voiceDeath = integer(*v, "death", ft.voiceDeath);
        ft.voiceCombo = integer(*v, "combo", ft.voiceCombo);
        ft.voiceReact = integer(*v, "react", ft.voiceReact);
        ft.voiceTake = integer(*v, "take", ft.voiceTake);
    }

    // The AI attacks, in the definition's order.
    for (const AiAttackDef& a : def.attacks) {
        // One entry is added per attack of the definition, even when its clip is not found, so an
        // index means the same attack in both lists. The extras of the second pass use that index
        // as well.
        EnemyAttack& entry = e.attacks.emplace_back();
        entry.def = &a;
        // The names "combo" and "weapon" are tested before the blows of the definition, so a blow
        // carrying one of these names is not reached from here.
        if (a.blow == "combo") {
            entry.kind = EnemyAttackKind::Combo;
            entry.clip = e.clipIndex("combo");
        } else if (a.blow == "weapon") {
            entry.kind = EnemyAttackKind::Weapon;
            entry.clip = e.clipIndex("weaponblow1");
        } else if (auto it = def.blows.find(a.blow); it != def.blows.end()) {
            entry.blow = &it->second;
            entry.clip = e.clipIndex(it->second.anim);
            entry.sources = blowPoints(e, it->second);
        } else {
            // Without a blow of that name, the name is taken as a clip name. The entry then has no
            // blow and no sources, and the second pass gives it no more than its life fraction.
            entry.clip = e.clipIndex(a.blow);
        }
        if (!a.leadIn.empty()) entry.leadInClip = e.clipIndex(a.leadIn);
    }

    if (const Json* run = at(f, "run")) {
        JsonKeyScope k("run");
        e.runClip = e.clipIndex(strictText(*run, "anim", "run"));
        // A squared distance: the 4.0 used when the block has no "distanceSq" means 2 units.
        // Without a "run" block the field keeps its -1.
        ft.runDistanceSq = number(*run, "distanceSq", 4.0f);
    }
    if (const Json* air = at(f, "airAttack")) {
        JsonKeyScope k("airAttack");
        ft.airAttack = attackByBlow(e, strictText(*air, "blow", ""));
        ft.airTargetAbove = number(*air, "targetAbove", 0.5f);
        // This default applies when the block exists but leaves the key out; an enemy without the
        // block keeps the 0 of the field.
        ft.airMaxDistSq = number(*air, "maxDistSq", 3.0f);
    }
    if (const Json* charge = at(f, "charge")) {
        JsonKeyScope k("charge");
        ft.chargeAttack = attackByBlow(e, strictText(*charge, "blow", ""));
        ft.chargeFacing = number(*charge, "facing", ft.chargeFacing);
    }
    if (const Json* armored = at(f, "armoredBlow")) {
        JsonKeyScope k("armoredBlow");
        ft.armoredAttack = attackByBlow(e, strictText(*armored, "blow", ""));
        ft.armoredMinPower = integer(*armored, "minPower", ft.armoredMinPower);
    }
    if (const Json* ct = at(f, "counterThrow")) {
        JsonKeyScope k("counterThrow");
        // The key being there is enough to turn this on, so an empty object gives a counter throw
        // with the defaults. The blocks read through nonEmptyObject in the second pass differ:
        // there an empty object leaves the feature off.
        ft.counterThrow = true;
        e.counterThrowClip = e.clipIndex(strictText(*ct, "anim", "hold"));
        ft.counterThrowDelayFactor = number(*ct, "delayFactor", ft.counterThrowDelayFactor);
        ft.counterThrowPower = integer(*ct, "power", ft.counterThrowPower);
    }
    if (const Json* d = at(f, "defense")) {
        JsonKeyScope k("defense");
        ft.defense = true;
        e.defenseClip = e.clipIndex(strictText(*d, "anim", "defense"));
        ft.defenseMaxPower = integer(*d, "maxPower", ft.defenseMaxPower);
        ft.defenseEarlyBlowTime = number(*d, "earlyBlowTime", ft.defenseEarlyBlowTime);
    }
    if (const Json* w = at(f, "weapon")) {
        JsonKeyScope k("weapon");
        e.weaponTakeClip = e.clipIndex(strictText(*w, "takeAnim", "takingweapon"));
        e.weaponBlowClip = e.clipIndex(strictText(*w, "blowAnim", "weaponblow1"));
        // The array test comes first, so the string form that typeList accepts is a type error for
        // this key. Only the list of kinds is kept, since weaponTypes has no way to say "every
        // kind".
        if (strictArray(*w, "types")) ft.weaponTypes = typeList(*w, "types").kinds;
        ft.weaponSeekDistance = number(*w, "seekDistance", ft.weaponSeekDistance);
        ft.weaponPower = integer(*w, "power", ft.weaponPower);
        ft.weaponBlood = strictFlag(*w, "blood", true);
        ft.weaponRequireTakeResult = strictFlag(*w, "requireTakeResult", false);
    }
    if (const Json* cr = at(f, "counterReact")) {
        JsonKeyScope k("counterReact");
        ft.counterReact = true;
        ft.counterReactAnim = strictText(*cr, "anim", "superblow");
        e.reactionClip = e.clipIndex(ft.counterReactAnim);
        ft.comboWindow = number(*cr, "comboWindow", ft.comboWindow);
        ft.comboMin = number(*cr, "comboMin", ft.comboMin);
        ft.counterToleranceSq = number(*cr, "toleranceSq", ft.counterToleranceSq);
        ft.counterPower = integer(*cr, "power", ft.counterPower);
        ft.counterBlowId = integer(*cr, "blowId", ft.counterBlowId);
        if (const Json* sources = strictArray(*cr, "sources")) {
            JsonKeyScope s("sources");
            for (size_t i = 0; i < sources->size(); ++i) {
                JsonKeyScope j(i);
                const int32_t bone = e.boneIndex((*sources)[i].get<std::string>());
                // Negative indices are left out, so the list holds usable bones only and may be
                // shorter than the one in the JSON.
                if (bone >= 0) ft.counterSources.push_back(bone);
            }
        }
    }
    if (const Json* en = at(f, "entrance")) {
        // Set for a present key even when its clip is not found. The spawn rules therefore test
        // both this flag and the clip before they choose an entrance by default.
        ft.entrance.present = true;
        JsonKeyScope k("entrance");
        e.entranceClip = e.clipIndex(strictText(*en, "anim", "entering"));
        ft.entrance.endDirection = number(*en, "endDirection", ft.entrance.endDirection);
    }
    ft.halfLifeCautious = strictFlag(f, "halfLifeCautious", false);
    if (const Json* kit = at(f, "bossKit")) {
        JsonKeyScope k("bossKit");
        // A "bossKit" without this key still gets 0.25; without the block the field stays 0.
        ft.killSlowMo = number(*kit, "killSlowMo", 0.25f);
    }

    // A counter of bob's may come earlier in a combo than the data says.
    if (ft.counterReact && def.id == "bob") {
        // The context's value is taken first and the switch, when set, replaces it. Only a
        // positive result is used: a context of 0.4 with a switch of "0.3" gives 0.3, while a
        // switch of "0" or of text without a number yields 0 and leaves the data's value. The
        // result replaces comboMin whether it is smaller or larger.
        float minimum = 0;
        if (const GameContext* ctx = e.context()) minimum = ctx->gameplay.bobCounterMin;
        if (const char* v = switches::text(Switch::BobCounterMin)) minimum = float(std::atof(v));
        if (minimum > 0) {
            logInfo("enemy bob: counters a combo {:.2f} s into it (the data's {:.2f})", minimum, ft.comboMin);
            ft.comboMin = minimum;
        }
    }
}

// Second pass, to run after readEnemyKeys. The sections build on one another: the turn mode looks
// at the turn attack, the spawn rules at the entrance, and the start status at the rules, the jump
// clip and the attacks, so it has to stay behind them. Most reads are lenient, but weapon kind
// lists, vectors and band requirements can still throw.
void readEnemyFeatures(Enemy& e, const EnemySpawn& spawn) {
    const CharacterDef& def = *e.definition();
    const Json& f = featuresOf(e);
    EnemyFeatures& ft = e.features;
    JsonKeyScope scope("features");

    // 1. The extras of each attack.
    e.extras.assign(e.attacks.size(), BlowExtras{});
    for (size_t i = 0; i < e.attacks.size(); ++i) {
        const EnemyAttack& a = e.attacks[i];
        BlowExtras& x = e.extras[i];
        // Comes from the attack's own object, before the test for a blow, so combo and weapon
        // attacks have it too. The values below come from the blow's object, and two attacks
        // sharing a blow each get their own copy.
        x.maxLifeFrac = number(*a.def->raw, "maxLifeFrac", -1);
        if (!a.blow) continue;
        const Json& b = *a.blow->raw;
        if (const Json* air = at(b, "airborne")) x.airborne = airborne(e, *air);
        // Used when the JSON object gave nothing active but the blow itself is marked as airborne.
        // Only the start speed and the ground tolerance are taken over; the clip keys and the
        // other fields stay at the defaults of AirborneDef.
        if (!x.airborne.active && a.blow->airborne) {
            x.airborne.active = true;
            x.airborne.vy0 = a.blow->airborneVy0;
            x.airborne.groundEps = a.blow->airborneGroundEps;
        }
        x.extendHitWindow = number(b, "extendHitWindow", 0);
        x.hitEnd = number(b, "hitEnd", -1);
        if (nonEmptyObject(b, "quake")) {
            const Json& q = b["quake"];
            x.quake = true;
            x.quakeKey = clipKeyNamed(text(q, "key", "endHit"));
            x.quakePower = integer(q, "power", 8);
            x.quakeBlowId = integer(q, "blowId", 1);
            x.quakeToleranceSq = number(q, "toleranceSq", 0.1f);
            x.quakeShake = number(q, "shake", 0.5f);
            x.quakeExcludeSelf = flag(q, "excludeSelf", true);
        }
    }

    // 2. The strategy.
    ft.strategy = def.strategy == "gunner" ? AiStrategy::Gunner
                  : def.strategy == "band" ? AiStrategy::Band
                                           : AiStrategy::Melee;

    // 3. The rest of "features"."ai".
    const Json& ai = object(f, "ai");
    ft.noTargetBlows = textList(ai, "noTargetBlows");
    ft.farAttackMinDistSq = number(ai, "farAttackMinDistSq", -1);
    // Lenient per entry, unlike "attackFacing" in the first pass: [true, "x"] gives true for the
    // first and leaves the second false, without an error.
    if (const Json* w = at(ai, "walkWhenNotFacing"); w && w->is_array())
        for (size_t i = 0; i < 2 && i < w->size(); ++i)
            if ((*w)[i].is_boolean()) ft.walkWhenNotFacing[i] = (*w)[i].get<bool>();
    if (nonEmptyObject(ai, "leap")) {
        const Json& l = ai["leap"];
        ft.leap = true;
        ft.leapBlow = text(l, "blow", "");
        ft.leapBehaviour = integer(l, "behaviour", 1);
        ft.leapMinFactor = number(l, "minFactor", 4.0f);
        ft.leapMaxFactor = number(l, "maxFactor", 9.0f);
    }
    if (nonEmptyObject(ai, "streak")) {
        const Json& s = ai["streak"];
        ft.streak = true;
        ft.streakBlow = text(s, "blow", "");
        ft.streakMax = integer(s, "max", 2);
        ft.streakApproachDistSq = number(s, "approachDistSq", -1);
    }
    // A non-empty "pause" object wins over the short form "pauseAfterAttack". A mode that is
    // missing or not recognised counts as after an attack, and the period defaults to twice the
    // seconds just read: 2 seconds give a period of 4.
    if (nonEmptyObject(ai, "pause")) {
        const Json& p = ai["pause"];
        const std::string mode = text(p, "mode", "afterAttack");
        ft.pauseMode = mode == "startup"    ? PauseMode::Startup
                       : mode == "periodic" ? PauseMode::Periodic
                                            : PauseMode::AfterAttack;
        ft.pauseSeconds = number(p, "seconds", 1.5f);
        ft.pausePeriod = number(p, "period", 2 * ft.pauseSeconds);
    } else if (ft.pauseAfterAttack > 0) {
        // The short form: a "pauseAfterAttack" of 0.8 becomes a pause of 0.8 seconds after an
        // attack, with a period of 0.
        ft.pauseMode = PauseMode::AfterAttack;
        ft.pauseSeconds = ft.pauseAfterAttack;
        ft.pausePeriod = 0;
    } else {
        ft.pauseMode = PauseMode::None;
    }
    ft.fightReaim = number(ai, "fightReaim", -1);
    ft.fightEndBlend = flag(ai, "fightEndBlend", true);

    // 4. The rest of "features".
    const Json& air = object(f, "airAttack");
    ft.airBothBehaviours = flag(air, "bothBehaviours", false);
    ft.airOutOfRangeJump = text(air, "outOfRange", "") == "platformJump";
    const Json& lock = object(f, "facingLock");
    ft.facingLockJump = flag(lock, "jump", false);
    ft.facingLockFightingAfter = number(lock, "fightingAfter", -1);
    ft.walkAnimRate = number(f, "walkAnimRate", 1.0f);
    ft.hitBlend = flag(f, "hitBlend", true);
    ft.idleBlendOut = flag(object(f, "idle"), "blendOut", true);
    ft.hitEndBlend = flag(f, "hitEndBlend", true);
    ft.hitEndBlendSpeed = number(f, "hitEndBlendSpeed", 1.5f);
    ft.forcedRiseForward = text(f, "forcedRise", "") == "riseforward";
    // Accepts a plain number or an object with "seconds", so 0.5 and {"seconds": 0.5} mean the
    // same. A value of another type leaves the window at 0.
    if (const Json* u = at(f, "unhitWindow")) {
        if (u->is_number()) ft.unhitWindow = u->get<float>();
        else if (u->is_object()) ft.unhitWindow = number(*u, "seconds", 0);
    }
    ft.spineLeanAxis = threeNumbers(f, "spineLeanAxis", ft.spineLeanAxis);
    ft.wallProbeDrop = number(object(f, "planes"), "wallProbeDrop", 0.7f);
    const Json& armored = object(f, "armoredBlow");
    ft.armoredNoReaction = text(armored, "mode", "") == "noReaction";
    ft.armoredUnholdable = flag(armored, "unholdable", false);
    ft.resetSlowMoOnHit = flag(object(f, "bossKit"), "resetSlowMoOnHit", false);
    const Json& comboHit = object(f, "comboHit");
    ft.comboHitFromHitTime = flag(comboHit, "fromHitTime", false);
    ft.comboHitToleranceSq = number(comboHit, "toleranceSq", 0);
    ft.comboHitHitsEnemies = flag(comboHit, "hitsEnemies", false);
    if (const Json* a = at(comboHit, "airborne")) ft.comboAirborne = airborne(e, *a);
    const Json& voices = object(f, "voices");
    ft.voiceHeldHit = integer(voices, "heldHit", ft.voiceHeldHit);
    ft.voiceHeldKnock = integer(voices, "heldKnock", ft.voiceHeldKnock);
    ft.voiceThrownLand = integer(voices, "thrownLand", ft.voiceThrownLand);
    ft.voiceWeaponTake = integer(voices, "weaponTake", ft.voiceWeaponTake);
    ft.weaponToleranceSq = number(object(f, "weapon"), "toleranceSq", 0);
    if (nonEmptyObject(f, "weaponGrab")) {
        // Needed because the kinds list can throw; the scope puts the name of this block on the
        // trail in front of "types".
        JsonKeyScope k("weaponGrab");
        const Json& g = f["weaponGrab"];
        ft.weaponGrab = typeList(g, "types");
        ft.weaponGrabKeep = flag(g, "keep", true);
    }
    if (nonEmptyObject(f, "platformJump")) {
        const Json& p = f["platformJump"];
        ft.platformJump = true;
        e.platformJumpClip = clipOf(e, p, "anim", "jump");
        ft.platformTargetAbove = number(p, "targetAbove", 0.7f);
        ft.platformFacing = number(p, "facing", -1.0f);
        ft.platformSnapRotation = flag(p, "snapRotation", true);
        ft.platformVoice = integer(p, "voice", -2);
        // The whole block is passed, not a child of it, and it is known to be an object, so this
        // move is always marked active here.
        ft.platformAirborne = airborne(e, p);
    }
    if (nonEmptyObject(f, "hop")) {
        const Json& h = f["hop"];
        ft.hop = true;
        e.hopClip = clipOf(e, h, "anim", "jump");
        ft.hopSpeed = number(h, "speed", 4.8f);
        ft.hopVoice = integer(h, "voice", 0);
        ft.hopAirborne = airborne(e, h);
    }
    if (nonEmptyObject(f, "retreat")) e.retreatClip = clipOf(e, f["retreat"], "anim", "run");
    const Json& turnAttack = object(f, "turnAttack");
    ft.turnAttackBlow = text(turnAttack, "blow", "");
    // The name is kept even when no blow matches it; the pointer then stays null and the sources
    // stay empty, so the pointer is what shows that a blow was found.
    if (auto it = def.blows.find(ft.turnAttackBlow); !ft.turnAttackBlow.empty() && it != def.blows.end()) {
        ft.turnAttack = &it->second;
        ft.turnAttackSources = blowPoints(e, it->second);
    }
    ft.turnAttackVoice = integer(turnAttack, "voice", -2);
    {
        // The default depends on the turn attack read above: naming a blow there is enough for
        // Exclusive. An explicit "turnFirst" of another word, or an empty one, gives None and so
        // switches it off despite the blow.
        const std::string turn = text(ai, "turnFirst", ft.turnAttackBlow.empty() ? "" : "exclusive");
        ft.turnFirst = turn == "exclusive" ? TurnFirstMode::Exclusive
                       : turn == "thenAi"  ? TurnFirstMode::ThenAi
                                           : TurnFirstMode::None;
    }

    // 5. The statuses after whose control step the enemy turns.
    if (const Json* d = at(f, "directionAfterControl"); d && d->is_array()) {
        // The flag records that a list was given, even an empty one; the mask then holds no bits.
        // Each known status name sets the bit of its number, so status 3 adds 8, and names without
        // a match add nothing. The mask is 32 bits wide, which limits how many statuses it can
        // hold.
        ft.directionAfterControl = true;
        for (const Json& name : *d) {
            if (!name.is_string()) continue;
            for (int s = 0; s < kEnemyStatuses; ++s)
                if (name.get<std::string>() == enemyStatusName(s)) ft.directionAfterStatuses |= 1u << s;
        }
    }

    // 6.
    ft.faceTarget = flag(ai, "faceTarget", false);
    const Json& riseAir = object(f, "riseAir");
    // Index 0 is the rise from the back and index 1 the rise from the front position, the same
    // order as riseClips, so one index serves both.
    if (const Json* r = at(riseAir, "riseback")) ft.riseAir[0] = airborne(e, *r);
    if (const Json* r = at(riseAir, "riseforward")) ft.riseAir[1] = airborne(e, *r);
    const Json& idle = object(f, "idle");
    const std::string passKey = text(idle, "passKey", "");
    // Needed beside the key itself, because an empty name converts to EndHit and the two cases
    // would otherwise look alike.
    ft.idlePassKeySet = !passKey.empty();
    ft.idlePassKey = clipKeyNamed(passKey);
    ft.idlePreIncrement = flag(idle, "preIncrement", false);

    // 7. The gun.
    if (nonEmptyObject(f, "gun")) {
        const Json& g = f["gun"];
        GunDef& gun = ft.gun;
        gun.present = true;
        // Overwrites the blow clip that the "weapon" block set in the first pass, so for an enemy
        // with both blocks the gun's clip is the one that stays.
        e.weaponBlowClip = clipOf(e, g, "anim", "weaponblow");
        gun.bulletType = integer(g, "bulletType", 1);
        gun.burst = text(g, "fire", "single") == "burst";
        // The default follows the kind of fire, so burst has to be read first: a burst without
        // "window" may fire Always, a single shot AfterHitTime. A word that is not recognised
        // gives AfterHitTime in both cases.
        const std::string window = text(g, "window", gun.burst ? "always" : "afterHitTime");
        gun.window = window == "always"      ? GunWindow::Always
                     : window == "hitWindow" ? GunWindow::HitWindow
                                             : GunWindow::AfterHitTime;
        gun.interval = number(g, "interval", 0.14f);
        gun.sustain = number(g, "sustain", -1);
        gun.cooldown = number(g, "cooldown", 10);
        if (nonEmptyObject(g, "loop")) {
            // A loop object without "after" gets 0.22, whereas no loop leaves -1. The facing of
            // 0.31416 radians is 18 degrees.
            gun.loopAfter = number(g["loop"], "after", 0.22f);
            gun.loopFacing = number(g["loop"], "facing", 0.31416f);
        } else {
            gun.loopAfter = -1;
        }
        gun.requiresWeapon = flag(g, "requiresWeapon", true);
        gun.muzzleWeapon = text(g, "muzzle", "weapon") == "weapon";
        if (const Json* dir = at(g, "dir"); dir && dir->is_array()) {
            // Any array marks the direction as explicit. The vector changes only when the array
            // has three entries; otherwise the built-in 0, 0.5, 1 is kept.
            gun.explicitDirection = true;
            gun.dir = threeNumbers(g, "dir", gun.dir);
        }
        gun.reaim = number(g, "reaim", 0.03f);
        gun.retreatBelowDistSq = number(g, "retreatBelowDistSq", -1);
        gun.light = flag(g, "light", true);
        // Reset to a default light before the type and the range are set, so no earlier setting of
        // the light carries over.
        e.ownLight = render::SceneLight{};
        e.ownLight.type = render::LightType::Point;
        e.ownLight.range = 2.0f;
    }

    // 8. The bands of the gunner.
    if (const Json* bands = at(ai, "bands"); bands && bands->is_array()) {
        // These scopes rebuild the path under "features" by hand, because the requirements below
        // are read strictly; an error then names the band and the entry in it.
        JsonKeyScope k("ai");
        JsonKeyScope b("bands");
        for (size_t i = 0; i < bands->size(); ++i) {
            JsonKeyScope entry(i);
            const Json& v = (*bands)[i];
            AiBand& band = ft.bands.emplace_back();
            band.minDistSq = number(v, "minDistSq", -1);
            band.maxDistSq = number(v, "maxDistSq", -1);
            band.behaviour = integer(v, "behaviour", -1);
            JsonKeyScope r("requires");
            // Each word sets one flag, and the flags add up: ["ready", "armed"] sets both. An
            // unknown word is passed over, but an entry that is not a string throws.
            asList(at(v, "requires"), [&](const Json& need, size_t j) {
                JsonKeyScope n(j);
                const std::string what = need.get<std::string>();
                if (what == "ready") band.needsReady = true;
                else if (what == "armed") band.needsArmed = true;
                else if (what == "notToWeapon") band.needsNotToWeapon = true;
            });
            // The actions keep the order of the JSON. A single action may stand without an array.
            asList(at(v, "do"), [&](const Json& action, size_t) { band.actions.push_back(bandAction(action)); });
        }
    }

    // 9. The entrance.
    {
        // Runs whether or not the definition has an entrance, writing defaults when it has none.
        // The present flag is not touched here, so it still shows what the first pass found.
        const Json& en = object(f, "entrance");
        EntranceDef& d = ft.entrance;
        d.keepDirection = flag(en, "keepDirection", false);
        d.keepSpawnDirection = flag(en, "keepSpawnDirection", false);
        d.centreOnEntrancePose = flag(en, "centreOnEntrancePose", false);
        d.holdable = flag(en, "holdable", false);
        const std::string next = text(en, "next", "");
        d.next = next == "idle"         ? EntranceNext::Idle
                 : next == "gunIfArmed" ? EntranceNext::GunIfArmed
                                        : EntranceNext::None;
        d.yOffsetOnEnd = number(en, "yOffsetOnEnd", 0);
        d.slowMo = number(en, "slowMo", 0);
        d.invulnerableUntil = number(en, "invulnerableUntil", 1e9f);
        d.collisionAfter = number(en, "collisionAfter", 1e9f);
        d.cooldownOnEnd = number(en, "cooldownOnEnd", -1);
        d.voice = integer(en, "voice", -2);
        if (nonEmptyObject(en, "hitProbe")) {
            const Json& p = en["hitProbe"];
            d.probe = true;
            // The bone defaults to "head" only inside a given probe; without the block the index
            // stays -1.
            d.probeBone = e.boneIndex(text(p, "bone", "head"));
            d.probePower = integer(p, "power", 10);
            d.probeToleranceSq = number(p, "toleranceSq", 0.8f);
            d.probeBlowId = integer(p, "blowId", 0);
            d.probeHitsEnemies = flag(p, "hitsEnemies", true);
        }
        {
            JsonKeyScope k("entrance");
            d.pickupWeapon = typeList(en, "pickupWeapon");
        }
        if (const Json* shots = at(en, "shots"); shots && shots->is_array())
            for (const Json& s : *shots) {
                EntranceShot& shot = d.shots.emplace_back();
                shot.t = number(s, "t", 0);
                shot.bulletType = integer(s, "bulletType", 1);
                shot.fromMuzzle = text(s, "from", "muzzle") == "muzzle";
                // As with the gun, an array marks the direction as explicit, and a length other
                // than three keeps the forward direction 0, 0, 1.
                if (const Json* dir = at(s, "dir"); dir && dir->is_array()) {
                    shot.explicitDirection = true;
                    shot.dir = threeNumbers(s, "dir", shot.dir);
                }
                shot.ifArmed = flag(s, "ifArmed", false);
            }
        // Each entry is taken on its own, and one that is not a number leaves its -1: [0.5] gives
        // 0.5 and -1.
        if (const Json* burst = at(en, "burst"); burst && burst->is_array())
            for (size_t i = 0; i < 2 && i < burst->size(); ++i)
                if ((*burst)[i].is_number()) d.burst[i] = (*burst)[i].get<float>();
    }

    // 10. The spawn rules, by the spawn's behaviour.
    const bool entrance = ft.entrance.present && e.entranceClip >= 0;
    // Built-in rules, for a definition that says nothing: behaviour 0 starts idle, while 1 and 2
    // play the entrance when there is one with a clip and wait otherwise.
    ft.spawnRules[0] = SpawnRule{};
    ft.spawnRules[0].mode = SpawnMode::Idle;
    for (int k = 1; k < 3; ++k) {
        ft.spawnRules[k] = SpawnRule{};
        ft.spawnRules[k].mode = entrance ? SpawnMode::Entrance : SpawnMode::Waiting;
    }
    if (const Json* rules = at(f, "spawn"); rules && rules->is_object())
        for (const auto& [name, value] : rules->items()) {
            // The key is the behaviour as text, forced into the three slots: "1" gives 1, "7"
            // gives 2, and a key without a leading number gives 0. Keys landing on the same slot
            // replace one another, and the last one visited stays.
            const int index = std::clamp(std::atoi(name.c_str()), 0, 2);
            // Starts from a fresh rule, so nothing of the built-in one survives. An object that
            // sets just "immune" therefore means Waiting, even where the built-in rule was the
            // entrance; the mode has to be written out to keep it.
            SpawnRule r;
            std::string mode = "waiting";
            if (value.is_string()) {
                mode = value.get<std::string>();
            } else if (value.is_object()) {
                mode = text(value, "mode", "waiting");
                r.blow = text(value, "blow", "");
                r.behaviour = integer(value, "behaviour", -1);
                r.wallsOff = flag(value, "wallsOff", false);
                r.propsOff = flag(value, "propsOff", false);
                r.immune = flag(value, "immune", false);
            }
            r.mode = mode == "idle"       ? SpawnMode::Idle
                     : mode == "entrance" ? SpawnMode::Entrance
                     : mode == "jump"     ? SpawnMode::Jump
                     : mode == "blow"     ? SpawnMode::Blow
                                          : SpawnMode::Waiting;
            ft.spawnRules[index] = r;
        }

    // 11. The start status.
    const SpawnRule& rule = ft.spawnRules[std::clamp(spawn.behaviour, 0, 2)];
    // Set before the switch so that a rule whose clip or attack is not found leaves the enemy
    // waiting, and not in a status that has nothing to play.
    e.status = EnemyStatus::Waiting;
    switch (rule.mode) {
    case SpawnMode::Idle: e.startIdle(); break;
    case SpawnMode::Waiting: break;
    case SpawnMode::Entrance:
        // The clip is tested again because a rule in the JSON may ask for an entrance that the
        // built-in rules would not have chosen.
        if (e.entranceClip >= 0) {
            e.status = EnemyStatus::Entering;
            // Changes the speed of the stage itself, not of this enemy alone. The default of 0
            // leaves the stage's speed as it was.
            if (ft.entrance.slowMo > 0 && e.stage) e.stage->speedFactor = ft.entrance.slowMo;
            if (ft.entrance.voice >= 0) e.playVoice(ft.entrance.voice);
        }
        break;
    case SpawnMode::Jump:
        if (e.platformJumpClip >= 0) {
            e.status = EnemyStatus::Jump;
            e.jumpKind = 1;
            // Rewound to the clip's own start, which need not be 0. The clip is the one from
            // "platformJump", so this start works only for a definition that has that block.
            e.clip(e.platformJumpClip).time = e.clip(e.platformJumpClip).start;
        }
        break;
    case SpawnMode::Blow: {
        const int32_t a = e.attackIndexByName(rule.blow);
        // Both the attack and its clip must be there before the status changes, since
        // currentAttack and the clip time are set together with Fighting.
        if (a >= 0 && e.attackClipIndex(a) >= 0) {
            e.status = EnemyStatus::Fighting;
            e.currentAttack = a;
            CharacterClip& c = e.clip(e.attackClipIndex(a));
            c.time = c.start;
        }
        break;
    }
    }
    // Taken from the rule even when its mode fell back to waiting, so these three do not depend on
    // how the switch ended.
    e.wallsOff = rule.wallsOff;
    e.propsOff = rule.propsOff;
    e.immune = rule.immune;

    // Read with the flag reader of the holds, like the hero's.
    readBoolKey(f, "fightingPelvisCollision", ft.fightingPelvisCollision);
    ft.deathHeadBlood = flag(f, "deathHeadBlood", true);
}

} // namespace vorn::gameplay

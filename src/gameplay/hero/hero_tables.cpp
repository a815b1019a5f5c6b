/*
 * Turns a hero's JSON settings into the tables that the hero's moves read, with bone names
 * resolved to indexes of the given character. readHeroBlock handles the hero block section by
 * section: a default is set or already in place, and the values found in the block replace it.
 * Small helpers tell a missing key, which mostly keeps a default, from a value of the wrong type,
 * which throws. readJumpKickPlay is separate and merges the settings of one kick clip from two
 * optional tables. Errors are not caught here, so after an exception a table may be partly filled.
 */
#include "gameplay/hero/hero_tables.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "gameplay/characters/character.h"

namespace vorn::gameplay {

namespace {

using Json = nlohmann::json;

// The member under key, or a null value when the object has none (reading a number of a
// null then fails with the reader's "cannot use value() with null").
const Json& member(const Json& object, const char* key) {
    // Static, because callers keep the returned reference after the function has ended.
    static const Json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// A key that holds null counts as present. Callers ask this before using [] because on a const
// object [] must not be given a missing key.
bool has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

// Element i of an array; any other value throws the reader's "cannot use operator[] with a
// numeric argument with ..." error.
const Json& element(const Json& array, size_t i) { return array[i]; }

// Anything but an array counts as one element, so that the caller's loop runs once and element()
// throws instead of the bad value being skipped silently. An empty array gives 0 and leaves the
// defaults.
size_t elementCount(const Json& array) { return array.is_array() ? array.size() : 1; }

// Anything but an array (an empty one included) is refused with the reader's own error.
void requireArray(const Json& value) {
    if (!value.is_array()) (void)element(value, 0);
}

// Only a missing key gives def; a value that is not a string throws.
std::string text(const Json& object, const char* key, const char* def) { return object.value(key, std::string(def)); }

// One bone name or an array of them; names the model lacks are left out.
std::vector<int32_t> boneList(const Character& c, const Json& value) {
    // Keeps the order of the names and any repeats, and may end up empty when the model has none
    // of them.
    std::vector<int32_t> bones;
    auto add = [&](const Json& name) {
        const int32_t b = c.boneIndex(name.get<std::string>());
        if (b >= 0) bones.push_back(b);
    };
    if (value.is_array()) {
        for (const Json& name : value) add(name);
    } else {
        add(value);
    }
    return bones;
}

// Unlike boneList, a bone the model lacks is passed on as a negative index, so users of the result
// must check it.
int32_t bone(const Character& c, const Json& object, const char* key, const char* def) {
    return c.boneIndex(text(object, key, def));
}

std::vector<BeamDef> beamList(const Character& c, const Json& list) {
    std::vector<BeamDef> beams;
    for (const Json& e : list) {
        BeamDef b;
        b.beam = jsonInteger(e, "beam", 0);
        b.type = jsonInteger(e, "type", 0);
        b.limb = bone(c, e, "limb", "lFoot");
        b.twin = e.value("double", false);
        beams.push_back(b);
    }
    return beams;
}

std::vector<JumpBlowEntry> jumpBlows(const Json& list) {
    std::vector<JumpBlowEntry> entries;
    for (const Json& e : list) {
        JumpBlowEntry j;
        // Any word other than "punch" means the kick button.
        j.button = text(e, "button", "kick") == "punch" ? kPunch : kKick;
        // The settings count blows from 1, the tables from 0: 1 becomes 0, 3 becomes 2, and a
        // value out of range such as 7 also ends as 2.
        j.kick = std::clamp(jsonInteger(e, "blow", 1), 1, 3) - 1;
        j.ready = e.value("ready", 0.5f);
        j.beforeEnd = e.value("beforeEnd", -1.0f);
        j.cueKick = text(e, "cues", "kick") == "kick";
        entries.push_back(j);
    }
    return entries;
}

// A throw type from a map member's name: a decimal number (the text after the digits is
// ignored) clamped to 0..5.
int throwType(const std::string& name) {
    try {
        // "2b" gives 2, "7" gives 5 and "-4" gives 0, so the result can index the six throw types
        // directly. A name without a leading number throws.
        return std::clamp(std::stoi(name), 0, 5);
    } catch (const std::invalid_argument&) {
        // Thrown anew so that the message is the same whichever standard library is used.
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

void readThrows(ThrowTable& t, const Character& c, const Json& throws) {
    // Only the types named here are changed; the others keep their values.
    if (has(throws, "enemyTakingType"))
        for (const auto& [name, v] : throws["enemyTakingType"].items())
            t.enemyTakingType[size_t(throwType(name))] = jsonInt(v);
    if (has(throws, "hitBone")) {
        // Here the defaults are wiped first, unlike in the other two maps: with only "2" given,
        // type 3 loses its default right hand and becomes -1.
        t.hitBone.fill(-1);
        for (const auto& [name, v] : throws["hitBone"].items())
            t.hitBone[size_t(throwType(name))] = c.boneIndex(v.get<std::string>());
    }
    if (has(throws, "extraHitAt"))
        for (const auto& [name, v] : throws["extraHitAt"].items())
            t.extraHitAt[size_t(throwType(name))] = v.get<float>();
    t.flipFacing = throws.value("flipFacing", true);
    t.backPower = throws.value("backPower", false);
    t.endBeforeAdvance = throws.value("endBeforeAdvance", false);
    t.backAwayFirst = throws.value("backAwayFirst", false);
}

} // namespace

// The character's own bones, such as rFootBone, must be resolved before this runs, as they serve
// as defaults. airComboVy0 is the air combo's starting speed unless the block has its own.
void readHeroBlock(HeroTables& t, const Character& c, const Json& block, float airComboVy0) {
    // Limbs: the eight defaults, the first ones replaced by "limbs"; a missing fore-arm
    // falls back to the hand of its side.
    std::array<std::string, 8> limbNames{"rHand", "lHand", "rFoot", "lFoot", "rCalf", "lCalf", "rForeArm", "lForeArm"};
    if (has(block, "limbs")) {
        const Json& limbs = block["limbs"];
        // A shorter list replaces only the first names, and names beyond the eighth are ignored.
        for (size_t i = 0; i < std::min<size_t>(8, elementCount(limbs)); ++i)
            limbNames[i] = element(limbs, i).get<std::string>();
    }
    for (size_t i = 0; i < 8; ++i) t.limbs[i] = c.boneIndex(limbNames[i]);
    // Only the fore-arms have a fallback; the other six limbs stay negative if the model lacks
    // them.
    if (t.limbs[6] < 0) t.limbs[6] = c.rHandBone;
    if (t.limbs[7] < 0) t.limbs[7] = c.lHandBone;

    if (has(block, "comboMotions")) {
        const Json& motions = block["comboMotions"];
        for (size_t i = 0; i < std::min<size_t>(5, elementCount(motions)); ++i)
            t.comboMotionNames[i] = element(motions, i).get<std::string>();
    }

    if (has(block, "comboLayout")) {
        const Json& l = block["comboLayout"];
        t.layout.nearCombo = jsonInteger(l, "near", 1);
        t.layout.farCombo = jsonInteger(l, "far", 0);
        t.layout.single = jsonInteger(l, "single", 2);
        t.layout.ground = jsonInteger(l, "ground", 3);
        t.layout.branchNear = jsonInteger(l, "branchNear", -1);
        t.layout.branchFar = jsonInteger(l, "branchFar", -1);
        // The lower limit keeps the divisor from being zero or negative.
        t.layout.branchDiv = std::max(0.1f, l.value("branchDiv", 1.5f));
        t.layout.branchSkip = l.value("branchSkip", true);
    }
    // Done after the section is read, so the branches follow the final values: with "near" at 2
    // and no "branchNear", branchNear becomes 2.
    if (t.layout.branchNear < 0) t.layout.branchNear = t.layout.nearCombo;
    if (t.layout.branchFar < 0) t.layout.branchFar = t.layout.farCombo;

    if (has(block, "finisher")) {
        const Json& f = block["finisher"];
        t.finisher.enabled = f.value("enabled", true);
        t.finisher.fromEndHit = f.value("fromEndHit", false);
        t.finisher.combo = jsonInteger(f, "combo", 1);
        t.finisher.power = jsonInteger(f, "power", 2);
        t.finisher.offset = f.value("offset", 0.1f);
        t.finisher.rate = f.value("rate", 200.0f);
        t.finisher.div = jsonInteger(f, "div", 20);
    }

    // Set outside the section so that a hero without "airCombo" gets this speed too. updateHeight
    // starts the fall with it after the combo's blows.
    t.airCombo.vy0 = airComboVy0;
    if (has(block, "airCombo")) {
        const Json& a = block["airCombo"];
        t.airCombo.combo = jsonInteger(a, "combo", 1);
        t.airCombo.ref = jsonInteger(a, "ref", 1);
        t.airCombo.afterEndHit = a.value("afterEndHit", false);
        t.airCombo.orFirstBlow = a.value("orFirstBlow", true);
        t.airCombo.vy0 = a.value("vy0", airComboVy0);
    }

    t.runBlowButton = text(block, "runBlowButton", "kick") == "punch" ? kPunch : kKick;
    if (has(block, "runBlow")) {
        const Json& r = block["runBlow"];
        t.runBlow.untilEndHit = text(r, "until", "end") == "endHit";
        t.runBlow.minus = r.value("minus", 0.4f);
        t.runBlow.repeatPower = jsonInteger(r, "repeatPower", 2);
        if (has(r, "repeat")) t.runBlow.repeat = boneList(c, r["repeat"]);
        if (has(r, "final")) t.runBlow.final = boneList(c, r["final"]);
    } else {
        // Without a "runBlow" section the two bones come from single keys, and the final blow uses
        // the same pair. These lists can hold a negative index, which those made by boneList
        // cannot.
        t.runBlow.repeat = {bone(c, block, "runBlowBone1", "rFoot"), bone(c, block, "runBlowBone2", "rCalf")};
        t.runBlow.final = t.runBlow.repeat;
    }

    // "jumpKicks" and "jump" are read without asking whether they are there.
    const Json& kicks = member(block, "jumpKicks");
    // A block without "jumpKicks" stops here with an exception, since value() refuses null; "jump"
    // does the same further down.
    t.jumpKicks.window = kicks.value("window", 1.15f);
    static const char* const kKickBones[3] = {"lFoot", "lCalf", "rFoot"};
    for (size_t i = 0; i < 3; ++i) {
        // A list shorter than three leaves the remaining kicks to their single keys: for i = 1
        // that is "jumpKick2Bone", with lCalf as the default.
        if (has(kicks, "bones") && i < elementCount(kicks["bones"])) {
            t.jumpKicks.bones[i] = boneList(c, element(kicks["bones"], i));
        } else {
            const std::string key = "jumpKick" + std::to_string(i + 1) + "Bone";
            t.jumpKicks.bones[i] = {bone(c, kicks, key.c_str(), kKickBones[i])};
        }
    }

    const Json& jump = member(block, "jump");
    if (has(jump, "blows")) {
        const Json& blows = jump["blows"];
        if (has(blows, "moving")) t.jump.moving = jumpBlows(blows["moving"]);
        if (has(blows, "standing")) t.jump.standing = jumpBlows(blows["standing"]);
    }
    t.jump.blendIn = jump.value("blendIn", 6.0f);
    t.jump.blendOut = jump.value("blendOut", 0.5f);
    t.jump.blendSplit = jump.value("blendSplit", 0.4f);
    t.jump.blendNearFloor = jump.value("blendNearFloor", 4.0f);
    t.jump.nearFloor = jump.value("nearFloor", 0.15f);
    t.jump.fallAbove = jump.value("fallAbove", 0.1f);
    t.jump.land = jump.value("land", 0.1f);
    t.jump.blowLanding = jump.value("blowLanding", 1.5f);
    t.jump.landCutsBlow = jump.value("landCutsBlow", false);
    t.jump.walkSpeed = jump.value("walkSpeed", 1.5f);

    if (has(block, "superBlow")) {
        const Json& s = block["superBlow"];
        t.superBlow.fromHitTime = text(s, "from", "") == "hitTime";
        t.superBlow.toEndHit = text(s, "to", "") == "endHit";
        const std::string hold = text(s, "hold", "endHit");
        // updateHeight reads this number: 1 lets the body fall from the hit time, 0 from the end
        // hit, and 2 does not let it fall during the blow. An unknown word counts as 0.
        t.superBlow.hold = hold == "hitTime" ? 1 : hold == "none" ? 2 : 0;
        t.superBlow.doubleAdvance = s.value("doubleAdvance", true);
        if (has(s, "bones")) t.superBlow.bones = boneList(c, s["bones"]);
    } else {
        t.superBlow.bones = {bone(c, block, "superBlowBone1", "lFoot"), bone(c, block, "superBlowBone2", "lCalf")};
    }

    // By default only throw types 2 and 3 have a hit bone, the right foot and the right hand. This
    // must come before readThrows, which may replace the table.
    t.throws.hitBone = {-1, -1, c.rFootBone, c.rHandBone, -1, -1};
    if (has(block, "throws")) readThrows(t.throws, c, block["throws"]);

    // Each entry holds beam, type, limb and twin, in that order. A list in the settings replaces
    // the whole default list, so an empty one removes the beams.
    t.beams.superBlow = {{0, 0, c.lFootBone, true}, {1, 0, c.rFootBone, false}};
    t.beams.runBlow = {{0, 0, c.rFootBone, true}, {1, 1, c.lFootBone, false}};
    t.beams.comboEnd[0] = {{0, 0, c.lFootBone, true}};
    t.beams.comboEnd[1] = {{0, 0, c.lFootBone, true}};
    t.beams.comboEnd[2] = {{0, 0, c.lHandBone, false}, {1, 0, c.rHandBone, false}};
    if (has(block, "beams")) {
        const Json& b = block["beams"];
        if (has(b, "superBlow")) t.beams.superBlow = beamList(c, b["superBlow"]);
        if (has(b, "runBlow")) t.beams.runBlow = beamList(c, b["runBlow"]);
        if (has(b, "comboEnd")) {
            const Json& ends = b["comboEnd"];
            // Without this check a null would have size 0 and pass unnoticed as an empty list.
            requireArray(ends);
            for (size_t k = 0; k < std::min<size_t>(3, ends.size()); ++k) t.beams.comboEnd[k] = beamList(c, ends[k]);
        }
    }

    t.finisherLightUntilEndHit = block.value("finisherLightUntilEndHit", false);
    t.turnPunchBone = bone(c, block, "turnPunchBone", "lHand");
    t.turnKickBone = bone(c, block, "turnKickBone", "lFoot");
    // Only the elements the array has replace the default table.
    if (has(block, "weaponAnims")) {
        const Json& anims = block["weaponAnims"];
        requireArray(anims);
        // An animation outside the six weapon blows keeps the default.
        for (size_t k = 0; k < std::min<size_t>(9, anims.size()); ++k) {
            const int32_t a = jsonInt(anims[k]);
            // noteMove adds the chosen animation to kWeaponBlow1, so a larger number would point
            // past the weapon moves. For [2, 9, 0] the first entry becomes 2, the second keeps its
            // default and the third becomes 0.
            if (a >= 0 && a < 6) t.weaponAnims[k] = a;
        }
    }
}

// Looks up the clip in both tables, with the model's entry taking precedence key by key. Either
// table may be null, and a table without the clip adds nothing.
JumpKickPlay readJumpKickPlay(const Json* modelTable, const Json* featureTable, const std::string& clip) {
    JumpKickPlay p;
    const Json* entries[2] = {modelTable && modelTable->is_object() ? &member(*modelTable, clip.c_str()) : nullptr,
                              featureTable && featureTable->is_object() ? &member(*featureTable, clip.c_str())
                                                                        : nullptr};
    // The first entry with a numeric value wins. If the model has only "pace" 2 and the feature
    // table has "pace" 1 and "entry" 0.1, the result is pace 2 and entry 0.1. If neither has a
    // number, out keeps its default.
    auto number = [&](const char* key, float& out) {
        for (const Json* e : entries)
            if (e && e->is_object()) {
                auto it = e->find(key);
                if (it != e->end() && it->is_number()) {
                    out = it->get<float>();
                    return true;
                }
            }
        return false;
    };
    const bool entry = number("entry", p.entry);
    const bool exit = number("exit", p.exit);
    number("blendIn", p.blendIn);
    number("blendOut", p.blendOut);
    number("pace", p.pace);
    number("landPace", p.landPace);
    // Negative lengths become 0, which applyMoveBlend treats as an immediate change. A pace of 0
    // is allowed and holds the clip at its entry.
    p.blendIn = std::max(0.0f, p.blendIn);
    p.blendOut = std::max(0.0f, p.blendOut);
    p.pace = std::max(0.0f, p.pace);
    p.landPace = std::max(0.05f, p.landPace);
    // Only the model's entry can switch the kick off, and only with a real boolean true; a number
    // or a string is ignored.
    bool off = false;
    if (entries[0] && entries[0]->is_object()) {
        auto it = entries[0]->find("off");
        off = it != entries[0]->end() && it->is_boolean() && it->get<bool>();
    }
    // Entry and exit must both have been found in the tables; defaults are not enough. If plays is
    // false, startKickPlay leaves the kick to the ordinary blend.
    p.plays = entry && exit && !off;
    return p;
}

} // namespace vorn::gameplay

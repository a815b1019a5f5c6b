#include "assetgen/stage_defs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

void writeJson(const fs::path& path, const json& value) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << value.dump(2) << '\n';
    if (!out) throw std::runtime_error("assetgen: cannot write " + path.string());
}

json heroBones();

json quad(float x0, float z0, float x1, float z1) {
    return json::array({json::array({x0, z0}), json::array({x1, z0}), json::array({x1, z1}), json::array({x0, z1})});
}

// A camera-facing quad of a texture, centred on its place, or hanging that far below it.
json spriteVertices(double half, const char* colour, double drop = 0) {
    json v = json::array();
    const double corners[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    for (const auto& c : corners)
        v.push_back({{"pos", {c[0] * half, c[1] * half - drop, 0}},
                     {"uv", {c[0] < 0 ? 0 : 1, c[1] > 0 ? 0 : 1}},
                     {"color", colour}});
    return v;
}

json lightSprite(const json& position, double half, double drop = 0) {
    return {{"texture", "light1.bmp"}, {"position", position}, {"vertices", spriteVertices(half, "0xffffe8c0", drop)}};
}

// A flip-book of n camera-facing quads of one texture, growing from half0 to half1 and
// fading from colour0 to colour1 (additive sprites: darker is fainter), each frame raised
// by rise over the one before.
json flipBook(const char* texture, int n, double half0, double half1, uint32_t colour0, uint32_t colour1,
              double rise = 0) {
    json frames = json::array();
    for (int k = 0; k < n; ++k) {
        const double f = n > 1 ? double(k) / (n - 1) : 0;
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const double a = colour0 >> shift & 0xFF, b = colour1 >> shift & 0xFF;
            colour |= uint32_t(std::lround(a + (b - a) * f)) << shift;
        }
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", colour);
        json frame = {{"texture", texture}, {"vertices", spriteVertices(half0 + (half1 - half0) * f, hex)}};
        for (auto& v : frame["vertices"]) v["pos"][1] = v["pos"][1].get<double>() + rise * k;
        frames.push_back(frame);
    }
    return frames;
}

// The sprite frames: the place where the stage's smoke column stands and the one where the
// wreck smokes.
json stageGfx() { return gfxFramesAt({{-4.2, 0.3, 21}, {3.5, 0.6, 17}}); }

} // namespace

// The fight's own effects: the flash of a blow that lands (white, quick), the four strengths
// of a heavy blow's burst (warmer and larger with the strength), the dust puffs of falls and
// runs (also the glow at a trail's head), the ribbon of a special move's trail (one soft blob
// per trail slot, tinted per hero as it is drawn) and the cold flash of a blocked blow. Then
// the stage's own: grey puffs of smoke (rising and growing) and the fire of explosions, nine
// frames growing from yellow to a fading red: the key frames that the remaster's fireball
// flip-book ("explosion_frames.json", nine keys) plays with its frames between them.
json gfxFramesAt(const json& places) {
    json smoke = json::array();
    for (int k = 0; k < 4; ++k) {
        json puff = {{"texture", "particle.bmp"}, {"vertices", spriteVertices(0.35 + 0.15 * k, "80707070")}};
        for (auto& v : puff["vertices"]) v["pos"][1] = v["pos"][1].get<double>() + 0.35 * k;
        smoke.push_back(puff);
    }
    const json fire = flipBook("particle.bmp", kSampleFireKeys, 0.6, 1.5, 0xFFFFD050, 0xFF902808);
    json ribbon = json::array();
    for (int slot = 0; slot < 4; ++slot)
        ribbon.push_back({{"texture", "particle.bmp"}, {"vertices", spriteVertices(0.16 - 0.02 * slot, "FFFFFFFF")}});
    json gfx = {{"general.Gfx1Frame", flipBook("hitflash.bmp", 4, 0.22, 0.45, 0xFFFFFFFF, 0xFF403828)},
                {"general.Gfx6Frame", flipBook("particle.bmp", 5, 0.18, 0.5, 0xFF706860, 0xFF100E0C, 0.06)},
                {"general.Gfx7Frame", ribbon},
                {"general.Gfx8Frame", flipBook("hitflash.bmp", 4, 0.25, 0.4, 0xFFC0E0FF, 0xFF182030)},
                {"stage.Gfx1Frame", smoke},
                {"stage.Gfx2Frame", fire},
                {"positions", {{"Gfx1Position", places}}}};
    // A heavier blow bursts larger and more orange.
    const uint32_t burst[4] = {0xFFFFF0C0, 0xFFFFD890, 0xFFFFC060, 0xFFFFA040};
    for (int level = 1; level <= 4; ++level)
        gfx["general.Gfx" + std::to_string(level + 1) + "Frame"] =
            flipBook("hitflash.bmp", 4, 0.25 + 0.07 * level, 0.55 + 0.15 * level, burst[level - 1], 0xFF301808);
    return gfx;
}

json sampleSkyDome() {
    return {{"texture", "skydome.bmp"}, {"in2001", true},         {"numSubdiv", 6},      {"vertSweep", 75},
            {"radius", 70},            {"heightScale", 0.45}, {"textureScaleU", 4}, {"origin", {0, -4, 5}}};
}

namespace {

// ---- The plain enemies: one model (grunt.glb) and 22 kinds, each with its own id, skins,
// voices and numbers.

json enemyAnims() {
    json anims = json::object();
    for (const SampleEnemyMotion& m : sampleEnemyMotions())
        anims[m.name] = {
            {"motion", m.name}, {"start", 0}, {"end", m.length}, {"hitTime", m.hitTime}, {"endHit", m.endHit}};
    return anims;
}

json enemyBlow(const char* anim, const char* bone, double toleranceSq, int power) {
    return {
        {"anim", anim}, {"sources", json::array({{{"bone", bone}}})}, {"toleranceSq", toleranceSq}, {"power", power}};
}

// The roles of the sample kinds: a plain brawler, a gunner that keeps its distance and
// shoots, and a heavy one that holds on when grabbed and throws its taker back.
enum class EnemyRole { Melee, Gunner, Holder };

json enemy(const std::string& id, EnemyRole role, int number) {
    const double n = number;
    json blows = {{"punch", enemyBlow("punch", "rHand", 0.2, 4 + number % 3)},
                  {"kick", enemyBlow("kick", "rFoot", 0.25, 6)}};
    json attacks = json::array({{{"blow", "punch"}, {"maxDistSq", 2.5}}, {{"blow", "kick"}, {"maxDistSq", 2.5}}});
    json ai = {{"thinkFactor", 0.08 + 0.004 * (number % 5)}, {"fightDistSq", 1.2}, {"facingTolerance", 0.594}};
    json features = json::object();
    if (role == EnemyRole::Gunner) {
        ai["strategy"] = "gunner";
        features["gun"] = {{"anim", "weaponblow"}, {"requiresWeapon", false}, {"cooldown", 3}, {"muzzle", "hand"}};
        features["ai"] = {
            {"bands", json::array({{{"minDistSq", 6.0}, {"requires", {"ready"}}, {"do", json::array({"gun", "walk"})}},
                                   {{"do", json::array({"walk"})}}})}};
    } else if (role == EnemyRole::Holder) {
        features["counterThrow"] = {{"delayFactor", 0.2}, {"power", 12}};
        features["run"] = {{"distanceSq", 9.0}};
    }
    features["idle"] = {{"anims", {"wait1", "wait2"}}, {"loops", 3}};
    return {{"id", id},
            {"family", "enemy"},
            {"model", "grunt.x"},
            {"points", 500 + 50 * number},
            {"bones", heroBones()},
            {"speeds", {{"walk", 1.5 + 0.02 * n}, {"run", 3.5}, {"rotation", 6}, {"moveHit", 1}}},
            {"hurt", {{"radiusSq", 0.35}, {"unhitTime", 0.2}}},
            {"fall", {{"isHit", {3, 2}}, {"isHitH", {0.03, 0.03}}, {"taked", {3, 2}}, {"takedH", {3, 2, 1}}}},
            {"skins", {{"files", number % 2 == 0 ? json{"grunt.bmp", "grunt2.bmp"} : json{"grunt2.bmp", "grunt.bmp"}}}},
            {"voices", {{"files", {"gv0.wav", "gv1.wav", "gv2.wav", "gv3.wav"}}}},
            {"anims", enemyAnims()},
            {"blows", blows},
            {"ai",
             {{"thinkFactor", ai["thinkFactor"]},
              {"fightDistSq", ai["fightDistSq"]},
              {"facingTolerance", ai["facingTolerance"]},
              {"strategy", ai.value("strategy", "melee")},
              {"attacks", attacks}}},
            {"features", features}};
}

// The sample kinds; "jason" is the gunner and "rock" the holder, the others brawl.
const char* const kPlainEnemies[] = {"billy", "bob",   "brush", "brushj", "brushs", "droc",   "franco", "jason",
                                     "jim",   "john",  "ken",   "neff",   "nox",    "raster", "rock",   "ronny",
                                     "roxy",  "scott", "sdroc", "tarrow", "truz",   "willy"};

EnemyRole roleOf(const std::string& id) {
    return id == "jason" ? EnemyRole::Gunner : id == "rock" ? EnemyRole::Holder : EnemyRole::Melee;
}

// ---- The bosses: their own models (the grunt's skeleton with their own motions), blows and
// "boss" tuning. MrDrug's transformation times are seconds of his short fall clip.

json bossAnims() {
    json anims = enemyAnims();
    for (const SampleEnemyMotion& m : sampleBossMotions())
        anims[m.name] = {
            {"motion", m.name}, {"start", 0}, {"end", m.length}, {"hitTime", m.hitTime}, {"endHit", m.endHit}};
    return anims;
}

json boss(const std::string& id, int points, const json& blows, const json& features) {
    json bones = heroBones();
    if (id == "roger") bones["bazooka"] = "BIP01 BAZOOKA";
    json def = {{"id", id},
                {"family", "boss"},
                {"model", id + ".x"},
                {"points", points},
                {"bones", bones},
                {"speeds", {{"walk", 1.4}, {"run", 3.5}, {"rotation", 5}, {"moveHit", 1}}},
                {"hurt", {{"radiusSq", 0.35}, {"unhitTime", 0.2}}},
                {"fall", {{"isHit", {3, 2}}, {"isHitH", {0.03, 0.03}}, {"taked", {3, 2}}, {"takedH", {3, 2, 1}}}},
                {"skins", {{"files", {id + ".bmp"}}}},
                {"voices", {{"files", {"gv0.wav", "gv1.wav", "gv2.wav", "gv3.wav"}}}},
                {"anims", bossAnims()},
                {"blows", blows},
                {"ai",
                 {{"thinkFactor", 0.08},
                  {"fightDistSq", 2.0},
                  {"facingTolerance", 0.594},
                  {"attacks", json::array({{{"blow", "punch"}}})}}},
                {"features", features}};
    if (id != "cj100")
        def["combo"] = {
            {"hitEnd", 0.8},
            {"blows", json::array({{{"power", 4}, {"limb", 0}, {"start", 0.2}, {"end", 0.5}, {"hit", 0.3}},
                                   {{"power", 6}, {"limb", 1}, {"start", 0.5}, {"end", 0.95}, {"hit", 0.7}}})}};
    return def;
}

json cj100() {
    return boss("cj100", 5000,
                {{"punch", enemyBlow("punch", "rHand", 0.2, 8)},
                 {"punch1", enemyBlow("punch1", "rHand", 0.2, 10)},
                 {"punch2", enemyBlow("punch2", "lHand", 0.2, 14)}},
                {{"boss", {{"fightDistanceSq", 2.0}}}});
}

json mrdrug() {
    return boss("mrdrug", 10000,
                {{"punch", enemyBlow("punch", "rHand", 0.5, 12)},
                 {"turnHit", enemyBlow("turn", "lHand", 0.2, 10)},
                 {"headhit", enemyBlow("headhit", "head", 0.15, 10)}},
                {{"boss", {{"transform", {{"at", 0.7}, {"revive", 1.1}, {"death", 1.15}}}}}});
}

json roger() {
    return boss("roger", 7000, {{"punch", enemyBlow("punch", "rHand", 0.2, 8)}},
                {{"boss", {{"missile", {{"cooldown", 4.0}, {"minDistSq", 39.0}}}}}});
}

json checkpointEnemy(int type, double x, double z, double dir, int behaviour) {
    return {{"type", type}, {"pos", {x, 0, z}}, {"dir", dir}, {"life", 20}, {"behaviour", behaviour}, {"stupidity", 8}};
}

// The first stage as the stage runtime first plays it: one stage floor walled on both
// sides, a breakable crate that drops a machine gun, two weapons, two checkpoints of which
// the second ends the stage. Its checkpoints bring enemies (a brawler kind, a gunner and a holder) only when heroes
// play, and it has no boss. Its exits
// do not wait for heroes to walk: the first checkpoint forks to the second after five
// seconds of play, the second holds its exit until its (empty) second wave has come in,
// five seconds after it was entered, and then ends the stage. So the stage plays through
// with or without heroes on it. Its scenery has a part of every kind the stage draws: a
// hidden mesh, a turning fan, a gate that opens when the second checkpoint begins, a
// see-through window, a lamp with its beam, glow, light and sparks, a puddle, a smoke
// column, fog and a sky.
json stage1() {
    json floor = {{"quad", quad(-6, -6, 6, 26)}, {"y", 0}};
    // A step of 0.2 m on the left of the first checkpoint, where the heroes start.
    json step = {{"quad", quad(-3, 1, -1, 4)}, {"y", 0.2}};
    const json backWall = {{"a", {-6, -1}}, {"b", {6, -1}}, {"y", {0, 3}}};
    json cp0 = {{"start", {0, 0, 0}},
                {"end", {0, 0, 10}},
                {"lengthSq", 100},
                {"camDist", {8, 10}},
                {"view", {{"minX", -5}, {"maxX", 5}, {"minZ", -4}, {"maxZ", 12}, {"minY", 1}}},
                {"hplanes", json::array({floor, step})},
                // The walls on both sides, and one across the way a metre behind the start: the
                // camera stands some eight metres behind the heroes, and a hero who walked back
                // towards it would bring it over the floor's back edge, close behind him.
                {"vplanes", json::array({{{"a", {-6, -6}}, {"b", {-6, 26}}, {"y", {0, 3}}},
                                         {{"a", {6, -6}}, {"b", {6, 26}}, {"y", {0, 3}}}, backWall})},
                {"props", {0, 1}},
                // Two brawlers and the holder come for the heroes; a run without heroes has none.
                {"explicitPlayers", true},
                {"enemies", json::array({checkpointEnemy(0, -2, 6, 3.1416, 1), checkpointEnemy(0, 2, 6, 3.1416, 2),
                                         checkpointEnemy(2, 0, 7.5, 3.1416, 1)})},
                // The way on: a guide arrow on the floor and the GO sign over it.
                {"onEnter", json::array({{{"op", "arrow"}, {"kind", 0}, {"pos", {0, 0.02, 7}}, {"time", 10}},
                                         {{"op", "text"}, {"kind", 0}, {"pos", {0, 2.2, 8}}, {"time", 5}}})},
                {"exit", {{"branch", {{"delay", 5}, {"whenEndPassed", {{"next", 1}}}, {"otherwise", {{"next", 1}}}}}}}};
    // The first checkpoint forks here on a timer, wherever the heroes stand, and a hero still
    // at the start must stay in view with the camera behind him: the view box reaches back as
    // far as the first one's, and the path and its camera key begin at the first one's back
    // wall (the camera counts a target behind a path's start as progress, which would bring
    // the eye round in front of the heroes; with a view box that ends ahead of them, the
    // target would wait there and the eye, eight metres behind it, stand on them).
    json cp1 = {
        {"start", {0, 0, -1}},
        {"end", {0, 0, 22}},
        {"lengthSq", 529},
        {"camDist", {8, 10}},
        {"view", {{"minX", -5}, {"maxX", 5}, {"minZ", -4}, {"maxZ", 24}, {"minY", 1}}},
        {"hplanes", json::array({floor})},
        // The same walls on both sides and behind the start (a hero may still be there when
        // this checkpoint begins), and one across the far end of the floor, so that a fight
        // here stays on the stage.
        {"vplanes", json::array({{{"a", {-6, -6}}, {"b", {-6, 26}}, {"y", {0, 3}}},
                                 {{"a", {6, -6}}, {"b", {6, 26}}, {"y", {0, 3}}},
                                 {{"a", {-6, 26}}, {"b", {6, 26}}, {"y", {0, 3}}}, backWall})},
        // The gunner and a brawler, then a second wave of the first two again.
        {"explicitPlayers", true},
        {"enemies", json::array({checkpointEnemy(1, 0, 19, 3.1416, 1), checkpointEnemy(0, -2, 17, 3.1416, 2)})},
        {"props", {2}},
        {"wave", {{"afterClear", 5}, {"count", 2}}},
        {"onEnter", json::array({{{"op", "playMeshAnim"}, {"id", "gate"}}, {{"op", "lightOn"}, {"lights", {2}}}})},
        {"exit", {{"end", true}, {"requireEndPassed", false}}}};
    json light = {{"type", "directional"},    {"diffuse", {1, 0.97, 0.9, 1}}, {"specular", {0.2, 0.2, 0.2, 1}},
                  {"ambient", {0, 0, 0, 1}},  {"position", {0, 10, 0}},       {"direction", {-0.3, -1, 0.5}},
                  {"attenuation", {1, 0, 0}}, {"onAfterInit", true}};
    // The lamp on the right wall and the red light over the gate, which the second
    // checkpoint switches on.
    json lamp = {{"type", "point"},
                 {"diffuse", {1, 0.8, 0.5, 1}},
                 {"specular", {0.4, 0.3, 0.2, 1}},
                 {"ambient", {0, 0, 0, 1}},
                 {"position", {5.2, 2.5, 8}},
                 {"direction", {0, -1, 0}},
                 {"range", 9},
                 {"attenuation", {0.6, 0.15, 0.02}},
                 {"onAfterInit", true}};
    json gateLight = {{"type", "point"},
                      {"diffuse", {1, 0.15, 0.1, 1}},
                      {"specular", {0, 0, 0, 1}},
                      {"ambient", {0, 0, 0, 1}},
                      {"position", {0, 2.8, 23.5}},
                      {"range", 8},
                      {"attenuation", {0.5, 0.2, 0.05}}};
    json crate = {{"id", 0},    {"mesh", "crate01"}, {"pos", {2, 0, 4}}, {"half", {0.4, 0.4}},          {"height", 0.8},
                  {"life", 20}, {"breakable", true}, {"result", 17},     {"anims", {{0, 10}, {10, 30}}}};
    // A beam hanging low across the way: its box is a ceiling that fighters duck under.
    json beam = {{"id", 1}, {"mesh", "beam01"}, {"pos", {-2, 1.65, 8}}, {"half", {0.5, 0.3}}, {"height", 0.25}};
    // A car that explodes into its wreck (prop 2 + "wreckOffset"); the wreck falls in over
    // 20 frames, crushing whoever stands under it in the last 8.
    json car = {{"id", 2},       {"mesh", "car01"}, {"pos", {3.5, 0, 17}}, {"half", {0.9, 1.8}},
                {"height", 1.4}, {"life", 30},      {"breakable", true},   {"result", 0}};
    json wreck = {
        {"id", 3},   {"mesh", "wreck01"}, {"pos", {3.5, 0, 17}}, {"half", {0.95, 1.85}},       {"height", 0.95},
        {"life", 0}, {"breakable", true}, {"result", 0},         {"anims", {{0, 10}, {0, 20}}}};
    return {{"id", "stage1"},
            {"enemies", {"billy", "jason", "rock"}},
            {"meshes", {{"stage", "stage1.mme"}, {"x", "stage1.x"}}},
            {"render", {{"clearColor", {0.08, 0.08, 0.12}}}},
            {"ambient", {{"lowDetailOnly", false}}},
            {"ambientColor", {0.35, 0.35, 0.4}},
            {"fog", {{"enabled", true}, {"start", 25}, {"end", 90}, {"color", {0.08, 0.08, 0.12}}}},
            {"lights", json::array({light, lamp, gateLight})},
            {"stageLights", {0, 1, 2}},
            {"bake", {{"lights", {1}}, {"rangeScale", 1.5}}},
            {"players", {{"spawn", {{"x", 0}, {"y", 0.1}, {"z", 0}}}}},
            // A low eye, so that the view reaches the far end and the sky over the walls.
            {"cameraHeight", {{"maxY", 1.8}}},
            {"camera",
             {{"keys", json::array({{{"start", {0, 3.5, -7}}, {"end", {0, 3.5, 5}}},
                                    {{"start", {0, 3.5, -8}}, {"end", {0, 3.5, 17}}}})}}},
            {"timing", {{"startStage", 100}, {"endStage", 30}}},
            {"checkpoints", json::array({cp0, cp1})},
            {"props", json::array({crate, beam, car, wreck})},
            {"hiddenProps", {3}},
            // The car's windows break when it blows up.
            {"compoundProps", json::array({{{"prop", 2}, {"glass", "car01glass"}}})},
            {"carExplosions", {{"props", {2}}, {"wreckOffset", 1}, {"points", 2000}, {"detailTexture", "sporco.bmp"}}},
            {"wrecks", {{"props", {3}}, {"smokeSlotBase", 1}}},
            // A club on the step where the heroes start and a bazooka further on; the crate drops
            // a machine gun.
            {"weapons", json::array({{{"type", 0}, {"pos", {-2, 0.2, 3}}, {"id", 1}},
                                     {{"type", 5}, {"pos", {1.5, 0, 14}}, {"id", 2}}})},
            {"intro", {{"titleFile", "stage1text.x"}}},
            {"music", {{"track", "stage1.mp3"}}},
            {"hideMeshes", {"hidden01"}},
            {"externMeshes", json::array({{{"mesh", "fan01"}}})},
            {"meshAnims", json::array({{{"id", "gate"},
                                        {"mesh", "door01"},
                                        {"frames", 60},
                                        {"fadeFrom", 30},
                                        {"removeAtEnd", true},
                                        {"cues", json::array({{{"frame", 2}, {"sfx", "Metal"}}})}}})},
            {"seeThrough",
             {{"// glass01", "the shop window on the right, seen through from the start"},
              {"glass01",
               {{"on", true},
                {"material", {{"diffuse", {0.55, 0.75, 0.95, 0.35}}, {"specular", {1, 1, 1, 1}}, {"power", 30}}}}}}},
            {"lightRays", json::array({{{"mesh", "ray01"}}})},
            {"puddles", {{"meshes", {"puddle01"}}, {"texture", "splash1.tga"}}},
            {"smokes", {{"count", 1}}},
            // The wall lamp's halo, and the glow hanging under the spot over the first fight:
            // in the modern look that spot's cone of light stands for it.
            {"lightSprites", json::array({lightSprite({5.45, 2.6, 8}, 0.7), lightSprite({0, 4, 6}, 0.45, 0.4)})},
            {"gfx", stageGfx()},
            {"emitters", json::array({{{"type", "spark"},
                                       {"pos", {5.5, 2.55, 8}},
                                       {"velocity", {-0.8, 0.6, 0}},
                                       {"theta", 0.6},
                                       {"radius", 0.03},
                                       {"rate", 6},
                                       {"particleLife", 1.2},
                                       {"sparkLife", 0.6},
                                       {"baseColor", "FFFFE080"},
                                       {"fadeColor", "FFFF6010"},
                                       {"collision", "inelastic"},
                                       {"plane", 0}}})},
            {"skydome", sampleSkyDome()},
            {"sounds", {{"ambient", json::array({{{"file", "amb_wind.wav"}, {"volume", -1500}}})}}}};
}

json heroBones() {
    return {{"head", "BIP01 HEAD"},
            {"neck", "BIP01 NECK"},
            {"pelvis", "BIP01 PELVIS"},
            {"spine", "BIP01 SPINE"},
            {"lFoot", "BIP01 L FOOT"},
            {"rFoot", "BIP01 R FOOT"},
            {"lHand", "BIP01 L HAND"},
            {"rHand", "BIP01 R HAND"},
            {"lCalf", "BIP01 L CALF"},
            {"rCalf", "BIP01 R CALF"},
            {"lUpperArm", "BIP01 L UPPERARM"},
            {"rUpperArm", "BIP01 R UPPERARM"},
            {"lForeArm", "BIP01 L FOREARM"},
            {"rForeArm", "BIP01 R FOREARM"}};
}

json comboBlow(int power, int limb, double start, double end, double hit) {
    return {{"power", power}, {"limb", limb}, {"start", start}, {"end", end}, {"hit", hit}};
}

// Combo blow times are seconds on the combo1 ... combo3 animations.
json heroCombos() {
    return json::array({{{"index", 0},
                         {"button", 1},
                         {"endHitTime", 0.9},
                         {"blows", json::array({comboBlow(3, 0, 0, 0.3, 0.15), comboBlow(4, 1, 0.3, 0.6, 0.45)})}},
                        {{"index", 1},
                         {"button", 1},
                         {"endHitTime", 1.0},
                         {"blows", json::array({comboBlow(3, 1, 0, 0.3, 0.15), comboBlow(4, 0, 0.3, 0.6, 0.45),
                                                comboBlow(6, 6, 0.6, 0.9, 0.75)})}},
                        {{"index", 2},
                         {"button", 2},
                         {"endHitTime", 0.9},
                         {"blows", json::array({comboBlow(4, 2, 0, 0.35, 0.2), comboBlow(6, 3, 0.35, 0.7, 0.55)})}},
                        // The hold combos: punches and knees at a held enemy, on holdfirmpunch and holdfirmkick.
                        {{"index", 3},
                         {"button", 1},
                         {"endHitTime", 0.6},
                         {"blows", json::array({comboBlow(3, 0, 0, 0.3, 0.24), comboBlow(4, 0, 0.3, 0.6, 0.45)})}},
                        {{"index", 4},
                         {"button", 2},
                         {"endHitTime", 0.6},
                         {"blows", json::array({comboBlow(4, 2, 0, 0.3, 0.24), comboBlow(5, 2, 0.3, 0.6, 0.45)})}}});
}

// The hero block: the combos' layout, the jump and its kicks, the run blow, the super blow and
// the throws, each with the bones its blows strike with.
json heroBlock() {
    return {{"comboLayout", {{"near", 1}, {"far", 0}, {"single", 2}, {"ground", 3}, {"branchDiv", 1.5}}},
            {"finisher", {{"enabled", true}, {"combo", 1}, {"power", 2}}},
            {"runBlowButton", "kick"},
            {"runBlow", {{"until", "endHit"}, {"repeat", {"rFoot"}}, {"final", {"rFoot", "rCalf"}}}},
            {"jump",
             {{"blows",
               {{"moving", json::array({{{"button", "kick"}, {"blow", 1}, {"ready", 0.5}},
                                        {{"button", "punch"}, {"blow", 2}, {"ready", 1.0}, {"cues", "none"}}})},
                {"standing", json::array({{{"button", "kick"}, {"blow", 3}, {"ready", 0.5}},
                                          {{"button", "punch"}, {"blow", 2}, {"ready", 1.0}, {"cues", "none"}}})}}},
              {"walkSpeed", 1.5}}},
            {"jumpKicks", {{"window", 1.15}, {"bones", json::array({{"lFoot"}, {"lFoot", "lCalf"}, {"rFoot"}})}}},
            {"superBlow", {{"hold", "endHit"}, {"bones", {"lFoot", "lCalf"}}}},
            {"throws",
             {{"enemyTakingType", {{"1", 1}, {"2", 2}}},
              {"hitBone", {{"2", "rFoot"}, {"3", "rHand"}}},
              {"extraHitAt", {{"5", 0.9}}}}}};
}

json hero(const std::string& name, const std::string& displayName) {
    // The HUD's points stand a letter after the name (at least at 80), the name's letters 8 wide.
    json block = heroBlock();
    block["hudPointsX"] = std::max(80, 36 + 8 * int(displayName.size()) + 8);
    json anims = json::object();
    for (const SampleHeroMotion& m : sampleHeroMotions()) {
        if (!m.clip) continue;
        anims[m.name] = {
            {"motion", m.name}, {"start", 0}, {"end", m.length}, {"hitTime", m.hitTime}, {"endHit", m.endHit}};
    }
    return {{"id", name},
            {"family", "hero"},
            {"displayName", displayName},
            {"model", name + ".skn"},
            {"bones", heroBones()},
            {"speeds", {{"walk", 2.2}, {"run", 4.5}, {"rotation", 8}, {"moveHit", 1}, {"backShift", 1}}},
            {"hurt", {{"radiusSq", 0.35}, {"unhitTime", 0.3}}},
            {"fall", {{"isHit", {3, 2}}, {"isHitH", {0.03, 0.03}}, {"taked", {3, 2}}}},
            {"skins", {{"files", {name + ".bmp"}}}},
            {"voices", {{"files", {"h" + name + "v1.wav"}}}},
            {"anims", anims},
            {"combos", heroCombos()},
            {"hero", block}};
}

} // namespace

const std::vector<SampleHeroMotion>& sampleHeroMotions() {
    static const std::vector<SampleHeroMotion> motions = {
        {"guard", 0.833, 0, 0, true},
        {"walk", 1.0, 0, 0, true},
        {"turn", 0.5, 0, 0, true},
        {"turnpunch", 0.6, 0.25, 0.4, true},
        {"turnkick", 0.7, 0.3, 0.45, true},
        {"superblow", 1.2, 0.5, 0.8, true},
        {"run", 0.6, 0, 0, true},
        {"runblow", 0.8, 0.3, 0.5, true},
        {"jump", 1.0, 0.3, 0.55, true},
        {"jumpkick1", 0.8, 0.3, 0.5, true},
        {"jumpkick2", 0.8, 0.3, 0.5, true},
        {"jumpkick3", 0.8, 0.3, 0.5, true},
        {"guardhold", 0.8, 0, 0, true},
        {"guardholdback", 0.8, 0, 0, true},
        {"guardheld", 0.8, 0, 0, true},
        {"guardheldback", 0.8, 0, 0, true},
        {"holdpunch", 0.6, 0.25, 0.4, true},
        {"holdkick", 0.6, 0.25, 0.4, true},
        {"holdbackpunch", 0.6, 0.25, 0.4, true},
        {"holdbackkick", 0.6, 0.25, 0.4, true},
        {"holdjump", 1.0, 0.4, 0.6, true},
        {"holdbackjump", 1.0, 0.4, 0.6, true},
        {"hitlow", 0.5, 0, 0, true},
        {"hitdown", 0.5, 0, 0, true},
        {"hitstrong", 0.7, 0, 0, true},
        {"hitback", 0.6, 0, 0, true},
        {"fallback", 1.2, 0, 0, true},
        {"fallforward", 1.2, 0, 0, true},
        {"riseback", 1.0, 0, 0, true},
        {"riseforward", 1.0, 0, 0, true},
        {"takingpowerup", 0.8, 0, 0, true},
        {"weaponblow1", 0.7, 0.3, 0.45, true},
        {"weaponblow2", 0.7, 0.3, 0.45, true},
        {"weaponblow3", 0.7, 0.3, 0.45, true},
        {"weaponblow4", 0.7, 0.3, 0.45, true},
        {"weaponblow5", 0.7, 0.1, 0.4, true}, // the machine gun loops from its hitTime to 0.22 s
        {"weaponblow6", 0.7, 0.3, 0.45, true},
        {"backjump", 0.9, 0.3, 0.6, true},
        {"hitheld1", 0.6, 0, 0, true},
        {"combo1", 0.9, 0, 0, false},
        {"combo2", 1.0, 0, 0, false},
        {"combo3", 0.9, 0, 0, false},
        {"holdfirmpunch", 0.6, 0, 0, false},
        {"holdfirmkick", 0.6, 0, 0, false},
        {"holdweapon", 0.5, 0, 0, false},
        {"selected", 1.5, 0, 0, false},
        {"runkick", 0.8, 0, 0, false},
    };
    return motions;
}

const std::vector<SampleEnemyMotion>& sampleBossMotions() {
    static const std::vector<SampleEnemyMotion> motions = {
        {"entering", 1.4, 0.4, 0.7}, {"entering2", 1.2, 0.4, 0.8},  {"punch1", 0.6, 0.25, 0.4},
        {"punch2", 0.7, 0.3, 0.45},  {"jump", 1.0, 0.3, 0.6},       {"headhit", 0.7, 0.25, 0.45},
        {"missile", 0.9, 0.45, 0.7}, {"helicopter", 1.2, 0.5, 0.8},
    };
    return motions;
}

const std::vector<SampleEnemyMotion>& sampleEnemyMotions() {
    static const std::vector<SampleEnemyMotion> motions = {
        {"guard", 1.2, 0, 0},          {"walk", 1.0, 0, 0},         {"turn", 0.5, 0, 0},
        {"wait1", 1.6, 0, 0},          {"wait2", 1.6, 0, 0},        {"hitlow", 0.5, 0, 0},
        {"hitdown", 0.5, 0, 0},        {"hitstrong", 0.7, 0, 0},    {"hitback", 0.6, 0, 0},
        {"fallback", 1.2, 0, 0},       {"fallforward", 1.2, 0, 0},  {"riseback", 1.0, 0, 0},
        {"riseforward", 1.0, 0, 0},    {"guardheld", 0.8, 0, 0},    {"guardheldback", 0.8, 0, 0},
        {"hitheld1", 0.6, 0, 0},       {"hitheld2", 0.6, 0, 0},     {"punch", 0.7, 0.3, 0.45},
        {"kick", 0.8, 0.35, 0.5},      {"combo", 1.0, 0.3, 0.7},    {"run", 0.6, 0, 0},
        {"hold", 0.9, 0.4, 0.6},       {"takingweapon", 0.6, 0, 0}, {"weaponblow1", 0.7, 0.3, 0.45},
        {"weaponblow", 0.9, 0.3, 0.6}, {"defense", 0.6, 0, 0},      {"superblow", 1.2, 0.5, 0.8},
        {"entering", 1.5, 0, 0},       {"jump", 1.0, 0.4, 0.6},
    };
    return motions;
}

void writeStageDefinitions(const fs::path& classicRoot, const fs::path& remasterRoot) {
    const fs::path gamedata = classicRoot / "gamedata";
    writeJson(gamedata / "stages" / "stage1.json", stage1());
    const std::pair<const char*, const char*> heroes[] = {
        {"max", "MAX"}, {"alfred", "ALFRED"}, {"bruce", "BRUCE"}, {"lisa", "LISA"}};
    for (const auto& [name, display] : heroes)
        writeJson(gamedata / "characters" / (std::string(name) + ".json"), hero(name, display));
    for (size_t i = 0; i < std::size(kPlainEnemies); ++i) {
        const std::string id = kPlainEnemies[i];
        writeJson(gamedata / "characters" / (id + ".json"), enemy(id, roleOf(id), int(i)));
    }
    writeJson(gamedata / "characters" / "cj100.json", cj100());
    writeJson(gamedata / "characters" / "mrdrug.json", mrdrug());
    writeJson(gamedata / "characters" / "roger.json", roger());
    // The overlay widens the first checkpoint's camera box a little, so that a load shows it read.
    writeJson(remasterRoot / "gamedata" / "stages" / "stage1.planes.json",
              {{"checkpoints", {{"0", {{"view", {{"maxX", 5.5}}}}}}}});
    // The settle filter's constants: the defaults with feet flattened less, so that a load
    // shows the file read.
    writeJson(remasterRoot / "settle.json", {{"on", true},
                                             {"settleTime", 0.6},
                                             {"settleLead", 0.2},
                                             {"trunkClear", 0.12},
                                             {"riseBlend", 0.25},
                                             {"smoothTime", 0.08},
                                             {"maxTurnSpeedDeg", 240},
                                             {"upperMaxDeg", 35},
                                             {"hingeMinDeg", 3},
                                             {"elbowMaxDeg", 145},
                                             {"kneeMaxDeg", 150},
                                             {"hingeKnownDeg", 8},
                                             {"endMaxDeg", 40},
                                             {"footFlatMaxDeg", 60},
                                             {"armRadius", {0.035, 0.03, 0.015}},
                                             {"legRadius", {0.05, 0.045, 0.02}}});
}

// The thirteen stages after the first, in the order the game plays them, and the enemy play
// room. The plain ones share one layout: a walled floor along a straight way, checkpoints
// that pass on by themselves after a few seconds (so that a stage plays to its end with or
// without fighters on it) and the last one ending the stage, with the chapter result where a
// story chapter follows. Five carry a set piece: stage1b a helicopter that circles and lands,
// stage2b a disco with swinging lamps, a flashing floor, a see-through wall and a fork past the
// floor, stage4b a demolition arm swinging its ball across the way, stage4c a bulldozer driving
// a loop and parking, stage6b the places of the last boss's reinforcements.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/geometry.h"
#include "assetgen/model_parts.h"
#include "assetgen/stage_defs.h"
#include "glb/glb_writer.h"

namespace vorn::assetgen {
namespace {

using nlohmann::json;

constexpr float kPi = 3.14159265f;

// A straight way: the floor spans x0..x1 and the checkpoints run along z from zFrom by step
// each (a negative step runs towards -z).
struct Way {
    float x0 = -6, x1 = 6;
    float zFrom = 0, step = 12;
    int checkpoints = 2;
    float zLo() const { return std::min(zFrom, zFrom + step * float(checkpoints)) - 6; }
    float zHi() const { return std::max(zFrom, zFrom + step * float(checkpoints)) + 6; }
};

struct StageSpec {
    std::string id;
    Way way;
    bool chapterEnd = false;
    std::array<float, 4> tint{1, 1, 1, 1};
    // Two of the sample enemy kinds: each checkpoint brings one of each in ahead of the heroes.
    std::array<const char*, 2> kinds{nullptr, nullptr};
};

json quad(float x0, float z0, float x1, float z1) {
    return json::array({json::array({x0, z0}), json::array({x1, z0}), json::array({x1, z1}), json::array({x0, z1})});
}

json checkpoint(const Way& w, int k, float delay) {
    const float zs = w.zFrom + w.step * float(k), ze = zs + w.step;
    json c = {{"start", {0, 0, zs}},
              {"end", {0, 0, ze}},
              {"lengthSq", w.step * w.step},
              {"camDist", {8, 10}},
              {"view",
               {{"minX", w.x0 + 1},
                {"maxX", w.x1 - 1},
                {"minZ", std::min(zs, ze) - 2},
                {"maxZ", std::max(zs, ze) + 2},
                {"minY", 1}}},
              {"hplanes", json::array({{{"quad", quad(w.x0, w.zLo(), w.x1, w.zHi())}, {"y", 0}}})},
              {"vplanes", json::array({{{"a", {w.x0, w.zLo()}}, {"b", {w.x0, w.zHi()}}, {"y", {0, 3}}},
                                       {{"a", {w.x1, w.zLo()}}, {"b", {w.x1, w.zHi()}}, {"y", {0, 3}}}})}};
    if (k + 1 < w.checkpoints)
        c["exit"] = {{"branch",
                      {{"delay", delay * float(k + 1)},
                       {"whenEndPassed", {{"next", k + 1}}},
                       {"otherwise", {{"next", k + 1}}}}}};
    else {
        c["wave"] = {{"afterClear", delay}, {"count", 0}};
        c["exit"] = {{"end", true}, {"requireEndPassed", false}};
    }
    return c;
}

json stageDefinition(const StageSpec& s, float delay = 5.5f) {
    const Way& w = s.way;
    json checkpoints = json::array(), keys = json::array();
    const float back = w.step > 0 ? -7.0f : 7.0f;
    for (int k = 0; k < w.checkpoints; ++k) {
        checkpoints.push_back(checkpoint(w, k, delay));
        const float zs = w.zFrom + w.step * float(k);
        keys.push_back({{"start", {0, 3.5, zs + back}}, {"end", {0, 3.5, zs + w.step + back}}});
    }
    json sun = {{"type", "directional"},    {"diffuse", {1, 0.97, 0.9, 1}}, {"specular", {0.2, 0.2, 0.2, 1}},
                {"ambient", {0, 0, 0, 1}},  {"position", {0, 10, 0}},       {"direction", {-0.3, -1, 0.5}},
                {"attenuation", {1, 0, 0}}, {"onAfterInit", true}};
    json d = {{"id", s.id},
              {"enemies", json::array()},
              {"meshes", {{"stage", s.id + ".mme"}, {"x", nullptr}}},
              {"render", {{"clearColor", {0.08, 0.08, 0.12}}}},
              {"ambient", {{"lowDetailOnly", false}}},
              {"ambientColor", {0.35, 0.35, 0.4}},
              {"fog", {{"enabled", true}, {"start", 25}, {"end", 90}, {"color", {0.08, 0.08, 0.12}}}},
              {"lights", json::array({sun})},
              {"stageLights", {0}},
              {"players", {{"spawn", {{"x", 0}, {"y", 0.1}, {"z", w.zFrom + w.step * 0.2f}}}}},
              {"camera", {{"keys", keys}}},
              {"timing", {{"startStage", 100}, {"endStage", 30}}},
              {"checkpoints", checkpoints},
              {"music", {{"track", "stage1.mp3"}}}};
    // The fight's sprite effects; smoke columns and fire belong to the stages that set them.
    d["gfx"] = gfxFramesAt(json::array());
    for (const char* own : {"stage.Gfx1Frame", "stage.Gfx2Frame", "positions"}) d["gfx"].erase(own);
    if (s.chapterEnd) d["endStatus"] = "chapterEnd";
    if (s.kinds[0] && s.kinds[1]) {
        d["enemies"] = {s.kinds[0], s.kinds[1]};
        // Facing back along the way, towards the heroes.
        const float facing = w.step > 0 ? kPi : 0;
        for (int k = 0; k < w.checkpoints; ++k) {
            const float mid = w.zFrom + w.step * (float(k) + 0.6f);
            d["checkpoints"][size_t(k)]["enemies"] =
                json::array({{{"type", 0}, {"pos", {1.5, 0, mid}}, {"dir", facing}, {"life", 40}},
                             {{"type", 1}, {"pos", {-1.5, 0, mid + w.step * 0.15f}}, {"dir", facing}, {"life", 40}}});
        }
    }
    return d;
}

// The stage model of a way: its floor and the walls on both sides and at both ends.
void addRoom(glb::Document& doc, const Way& w, const std::array<float, 4>& tint) {
    const int floorMat = doc.add("materials", material("floor", "floor.bmp", "NERS_1LT", tint));
    const int wallMat = doc.add("materials", material("wall", "wall.bmp", "NERS_1LT", tint));
    const float z0 = w.zLo(), z1 = w.zHi(), len = (z1 - z0) / 2;
    MeshData floor;
    floor.box({w.x0, -0.1f, z0}, {w.x1, 0, z1}, {0, 0, (w.x1 - w.x0) / 2, len});
    addMeshNode(doc, "floor", {{"name", "floor"}, {"primitives", {primitive(doc, floor, floorMat)}}}, {});
    MeshData walls;
    walls.box({w.x0 - 0.4f, 0, z0}, {w.x0, 3, z1}, {0, 0, len, 1.5f});
    walls.box({w.x1, 0, z0}, {w.x1 + 0.4f, 3, z1}, {0, 0, len, 1.5f});
    walls.box({w.x0 - 0.4f, 0, z0 - 0.4f}, {w.x1 + 0.4f, 3, z0}, {0, 0, 6, 1.5f});
    walls.box({w.x0 - 0.4f, 0, z1}, {w.x1 + 0.4f, 3, z1 + 0.4f}, {0, 0, 6, 1.5f});
    addMeshNode(doc, "walls", {{"name", "walls"}, {"primitives", {primitive(doc, walls, wallMat)}}}, {});
}

void writeStageModel(Output& out, const StageSpec& s) {
    glb::Document doc;
    addRoom(doc, s.way, s.tint);
    if (s.id == "stage1b") {
        // A planter by the landing pad; the remaster grows a tree in it.
        const int planter = doc.add("materials", material("planter", "wall.bmp", "NERS_1LT", s.tint));
        MeshData box;
        box.box({-5.6f, 0, -39.6f}, {-4.4f, 0.3f, -38.4f}, {0, 0, 1, 0.3f});
        addMeshNode(doc, "oggetti02", {{"name", "oggetti02"}, {"primitives", {primitive(doc, box, planter)}}}, {});
    }
    save(out, doc, out.classic / "models" / "stages" / (s.id + ".glb"));
}

int meshNode(glb::Document& doc, const std::string& name, const MeshData& m, int mat, const Vec3& at) {
    return addMeshNode(doc, name, {{"name", name}, {"primitives", {primitive(doc, m, mat)}}}, at);
}

// The first animation of a scene, its channels added one by one; key times as given.
struct MotionWriter {
    glb::Document& doc;
    json samplers = json::array(), channels = json::array();

    void translation(int node, const std::vector<float>& times, const std::vector<Vec3>& at) {
        std::vector<Vec3> file;
        for (const Vec3& p : at) file.push_back(glb::fileFromGame(p));
        add(node, "translation", times, doc.addVec3(file, false, glb::kNoTarget));
    }
    void rotation(int node, const std::vector<float>& times, const std::vector<Quat>& turns) {
        std::vector<std::array<float, 4>> file;
        for (const Quat& q : turns) file.push_back(glb::fileQuat(q));
        add(node, "rotation", times, doc.addVec4(file, glb::kNoTarget));
    }
    void add(int node, const char* path, const std::vector<float>& times, int output) {
        channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", path}}}});
        samplers.push_back({{"input", doc.addScalars(times)}, {"output", output}, {"interpolation", "LINEAR"}});
    }
    void finish() { doc.add("animations", {{"name", "MotionSet"}, {"samplers", samplers}, {"channels", channels}}); }
};

// ---- Stage 1b: the helicopter.

// Its way runs towards -z to the landing pad at the far end.
const Way kWay1b{-8, 8, 0, -13, 4};
// The recorded flight's frames; the scene's own motion flies the same path on the 2001
// motion's frames (the descent from 1050, the loop back at 1100).
constexpr float kFlightLength = 120, kLandFrame = 100, kLoopFrame = 100;
constexpr float kSceneLength = 1300, kSceneLoop = 1100;
const Vec3 kCircleCentre{0, 4.5f, -38};
constexpr float kCircleRadius = 5;
const Vec3 kLanding{0.22f, 1.2f, -51.0f};

// Where the helicopter is at a frame and which way its nose (-z) points: once round the
// circle up to the loop frame, coming back to where it began, then down to the pad by the
// last frame.
void heliAt(float f, float loop, float length, Vec3& at, float& yaw) {
    if (f <= loop) {
        const float a = 2 * kPi * f / loop;
        at = kCircleCentre + Vec3{kCircleRadius * std::cos(a), 0, kCircleRadius * std::sin(a)};
        yaw = -a;
        return;
    }
    const float u = std::min(1.0f, (f - loop) / (length - loop));
    const float e = u * u * (3 - 2 * u);
    const Vec3 from = kCircleCentre + Vec3{kCircleRadius, 0, 0};
    at = from + (kLanding - from) * e;
    yaw = 0;
}

void writeHelicopterScene(Output& out) {
    glb::Document doc;
    const int body = doc.add("materials", material("helicopter", "metal.bmp", "NERS_1LT", {0.35f, 0.45f, 0.3f, 1}));
    const int blade = doc.add("materials", material("blade", "", "NERS_1L", {0.15f, 0.15f, 0.15f, 1}));
    MeshData hull;
    hull.box({-0.7f, -1.0f, -2.2f}, {0.7f, 0.3f, 1.0f}, {});
    hull.box({-0.15f, -0.4f, 1.0f}, {0.15f, -0.1f, 5.0f}, {});
    hull.box({-0.9f, -1.2f, -1.6f}, {-0.8f, -1.1f, 0.8f}, {});
    hull.box({0.8f, -1.2f, -1.6f}, {0.9f, -1.1f, 0.8f}, {});
    Vec3 start;
    float yaw0 = 0;
    heliAt(0, kSceneLoop, kSceneLength, start, yaw0);
    const int heli = meshNode(doc, "elicottero", hull, body, start);
    // The rotors about their hubs: the script turns them there.
    MeshData mainRotor;
    mainRotor.box({-3.5f, 0, -0.12f}, {3.5f, 0.05f, 0.12f}, {});
    mainRotor.box({-0.12f, 0, -3.5f}, {0.12f, 0.05f, 3.5f}, {});
    meshNode(doc, "elicotter0", mainRotor, blade, {0.019f, 0.439f, -0.074f});
    MeshData tailRotor;
    tailRotor.box({-0.03f, -0.6f, -0.08f}, {0.03f, 0.6f, 0.08f}, {});
    tailRotor.box({-0.03f, -0.08f, -0.6f}, {0.03f, 0.08f, 0.6f}, {});
    meshNode(doc, "elicotter1", tailRotor, blade, {-0.091f, -0.077f, 4.982f});

    // Its motion in frames, one key every fifty.
    std::vector<float> times;
    std::vector<Vec3> places;
    std::vector<Quat> turns;
    for (float f = 0; f <= kSceneLength; f += 50) {
        Vec3 at;
        float yaw = 0;
        heliAt(f, kSceneLoop, kSceneLength, at, yaw);
        times.push_back(f);
        places.push_back(at);
        turns.push_back(quatFromAxisAngle({0, 1, 0}, yaw));
    }
    MotionWriter motion{doc};
    motion.translation(heli, times, places);
    motion.rotation(heli, times, turns);
    motion.finish();
    save(out, doc, out.classic / "models" / "x" / "stage1b.glb");

    // The recorded flight, one frame each, and the rig's pivots.
    json frames = json::array();
    for (float f = 0; f <= kFlightLength; f += 1) {
        Vec3 at;
        float yaw = 0;
        heliAt(f, kLoopFrame, kFlightLength, at, yaw);
        const Quat q = quatFromAxisAngle({0, 1, 0}, yaw);
        frames.push_back({at.x, at.y, at.z, q.x, q.y, q.z, q.w});
    }
    const auto folder = out.remaster / "gamedata" / "stages";
    writeJson(out, folder / "stage1b.flight.json",
              {{"frames", frames}, {"length", kFlightLength}, {"landFrame", kLandFrame}, {"loopFrame", kLoopFrame}});
    writeJson(out, folder / "stage1b.rig.json",
              {{"fans", {{0.019, 0.439, -0.074}, {-0.091, -0.077, 4.982}}}, {"landForward", 0}});
}

json stage1b() {
    json d = stageDefinition({"stage1b", kWay1b, true});
    d["script"] = "stage1b";
    d["meshes"]["x"] = "stage1b.x";
    d["enemies"] = {"roger"};
    d["checkpoints"][3]["enemies"] =
        json::array({{{"type", 0}, {"pos", {0, 0, -46}}, {"behaviour", 0}, {"life", 200}}});
    d["boss"] = {{"checkpoint", 3}, {"type", 0}, {"pool", {0}}};
    d["checkpoints"][3]["onEnter"] = json::array({{{"op", "crossfadeMusic"}}});
    return d;
}

// ---- Stage 2b: the disco.

const Way kWay2b{-6, 6, 0, 10, 4};

struct DiscoLamp {
    const char* head;
    const char* ray;
    Vec3 pivot;
};
const DiscoLamp kDiscoLamps[4] = {{"fari04", "lightray04", {0.967f, 4.448f, 17.304f}},
                                  {"fari03", "lightray03", {-4.312f, 4.448f, 25.783f}},
                                  {"fari02", "lightray02", {0.967f, 4.448f, 29.523f}},
                                  {"fari01", "lightray01", {3.558f, 4.448f, 25.783f}}};

// The night stage's street lamps (a post with its head at 4 m) and its lighthouse-like
// tower at the far end, with the lamp at its top.
struct StreetLamp {
    const char* name;
    float x, z;
};
constexpr StreetLamp kDiscoStreetLamps[] = {{"lampione01", -5.3f, 9}, {"lampione02", 5.3f, 14}};
const Vec3 kDiscoTower{-4.2f, 9, 43};

// The grate's centre on the floor; its steam rises from just above it.
const Vec3 kDiscoGrate{2.5f, 0.03f, 6};

void writeDiscoModel(Output& out) {
    glb::Document doc;
    addRoom(doc, kWay2b, {0.6f, 0.5f, 0.8f, 1});
    const int metal = doc.add("materials", material("lamp", "metal.bmp", "NERS_1LT"));
    const int ray = doc.add("materials", material("ray", "lightray.bmp", "NERS_LightRay"));
    const int dance = doc.add("materials", material("dancefloor", "discog2.bmp", "NERS_1LT"));
    const int wall = doc.add("materials", material("glasswall", "wall.bmp", "NERS_1LT", {0.7f, 0.7f, 0.9f, 1}));
    // The lamp heads and their rays hang from their pivots: the script swings them there.
    for (const DiscoLamp& l : kDiscoLamps) {
        MeshData head;
        head.box({-0.2f, -0.3f, -0.2f}, {0.2f, 0, 0.2f}, {});
        meshNode(doc, l.head, head, metal, l.pivot);
        MeshData beam;
        const float h = l.pivot.y - 0.3f;
        for (int i = 0; i < 4; ++i) {
            const float a = float(i) * kPi / 2, b = float(i + 1) * kPi / 2;
            beam.quad({0.1f * std::cos(a), -0.3f, 0.1f * std::sin(a)}, {0.1f * std::cos(b), -0.3f, 0.1f * std::sin(b)},
                      {0.9f * std::cos(b), -0.3f - h, 0.9f * std::sin(b)},
                      {0.9f * std::cos(a), -0.3f - h, 0.9f * std::sin(a)}, {});
        }
        meshNode(doc, l.ray, beam, ray, l.pivot);
    }
    MeshData fixedBeam;
    fixedBeam.quad({-0.1f, 4.4f, 22}, {0.1f, 4.4f, 22}, {1, 0, 22}, {-1, 0, 22}, {});
    meshNode(doc, "lightray05", fixedBeam, ray, {});
    MeshData floor;
    floor.box({-3.5f, 0, 19}, {3.5f, 0.02f, 29}, {0, 0, 4, 5});
    meshNode(doc, "pista01", floor, dance, {});
    // A street grate in the first checkpoint, where the steam rises.
    MeshData grate;
    grate.box({kDiscoGrate.x - 0.5f, 0, kDiscoGrate.z - 0.3f}, {kDiscoGrate.x + 0.5f, 0.03f, kDiscoGrate.z + 0.3f},
              {0, 0, 2, 1});
    meshNode(doc, "grata01", grate, metal, {});
    // Street lamps along the first checkpoints and a lighthouse-like tower at the far end; the
    // lamps' lights follow these parts (their beams are drawn in the modern look).
    for (const StreetLamp& l : kDiscoStreetLamps) {
        MeshData post;
        post.box({l.x - 0.08f, 0, l.z - 0.08f}, {l.x + 0.08f, 4.0f, l.z + 0.08f}, {0, 0, 0.2f, 2});
        post.box({l.x - 0.25f, 3.9f, l.z - 0.15f}, {l.x + 0.25f, 4.05f, l.z + 0.15f}, {});
        meshNode(doc, l.name, post, metal, {});
    }
    MeshData tower;
    tower.box({kDiscoTower.x - 0.7f, 0, kDiscoTower.z - 0.7f}, {kDiscoTower.x + 0.7f, kDiscoTower.y - 0.4f, kDiscoTower.z + 0.7f},
              {0, 0, 1, 4});
    tower.box({kDiscoTower.x - 0.45f, kDiscoTower.y - 0.4f, kDiscoTower.z - 0.45f},
              {kDiscoTower.x + 0.45f, kDiscoTower.y + 0.5f, kDiscoTower.z + 0.45f}, {});
    meshNode(doc, "faro01", tower, metal, {});
    // A wall in the first checkpoint that turns see-through while a hero stands beyond it.
    MeshData glass;
    glass.box({-4.7f, 0, 2}, {-4.5f, 3, 8}, {0, 0, 3, 1.5f});
    meshNode(doc, "murotras01", glass, wall, {});
    save(out, doc, out.classic / "models" / "stages" / "stage2b.glb");
}

json stage2b() {
    json d = stageDefinition({"stage2b", kWay2b, true, {1, 1, 1, 1}, {"brushj", "brushs"}});
    d["script"] = "stage2b";
    // Out in the night: the 2001 sky dome over the walls, steam from the grate, and rain.
    d["skydome"] = sampleSkyDome();
    d["rain"] = {{"base", 0.15}, {"height", 10}, {"radius", 3}, {"deltaRadius", 4}, {"subdiv", 12}, {"speed", 2}};
    d["smokes"] = {{"count", 1}};
    d["gfx"] = gfxFramesAt({{kDiscoGrate.x, 0.05, kDiscoGrate.z}});
    // The second checkpoint forks: heroes who have brought the camera to its end by the time
    // it is left go straight on to the last one, past the dance floor; the others cross it.
    d["checkpoints"][1]["exit"]["branch"]["whenEndPassed"]["next"] = 3;
    json lights = d["lights"];
    // Lights 1 to 4 are the lamps (spots looking down from their pivots), 5 the strobe.
    for (const DiscoLamp& l : kDiscoLamps)
        lights.push_back({{"type", "spot"},
                          {"diffuse", {1, 0.4, 0.8, 1}},
                          {"specular", {0, 0, 0, 1}},
                          {"ambient", {0, 0, 0, 1}},
                          {"position", {l.pivot.x, l.pivot.y, l.pivot.z}},
                          {"direction", {0, -1, 0}},
                          {"range", 9},
                          {"attenuation", {0.6, 0.1, 0.02}}});
    lights.push_back({{"type", "point"},
                      {"diffuse", {1, 1, 1, 1}},
                      {"specular", {0, 0, 0, 1}},
                      {"ambient", {0, 0, 0, 1}},
                      {"position", {0, 4, 24}},
                      {"range", 14},
                      {"attenuation", {0.4, 0.05, 0.01}}});
    d["lights"] = lights;
    d["stageLights"] = {1, 2, 3, 4, 0, 5};
    d["seeThrough"] = {{"murotras01", {{"on", false}}}};
    return d;
}

// ---- Stage 4b: the demolition arm.

const Way kWay4b{-6, 6, 0, -12, 3};
const Vec3 kArmPivot{0.145f, 4.091f, -17.038f};

void writeDemolition(Output& out) {
    glb::Document doc;
    addRoom(doc, kWay4b, {0.9f, 0.8f, 0.6f, 1});
    const int steel = doc.add("materials", material("arm", "metal.bmp", "NERS_1LT", {0.8f, 0.6f, 0.2f, 1}));
    // The chain hangs from the pivot; the ball 2.7 below it.
    MeshData arm;
    arm.box({-0.04f, -2.5f, -0.04f}, {0.04f, 0, 0.04f}, {});
    arm.box({-0.3f, -3.0f, -0.3f}, {0.3f, -2.4f, 0.3f}, {});
    meshNode(doc, "bracciodem", arm, steel, kArmPivot);
    save(out, doc, out.classic / "models" / "stages" / "stage4b.glb");

    // Its swing in the scene: out to one side and back over two seconds, through the
    // bottom at frames 3 to 40.
    glb::Document scene;
    const int swinging = scene.add("nodes", node("bracciodem", kArmPivot));
    scene.addRoot(swinging);
    MotionWriter motion{scene};
    const std::vector<float> times = {0, 0.5f, 1.0f, 1.5f, 2.0f};
    const float swing[] = {-0.2f, 0.9f, 0.2f, -0.9f, -0.2f};
    std::vector<Quat> turns;
    for (float a : swing) turns.push_back(quatFromAxisAngle({1, 0, 0}, a));
    motion.rotation(swinging, times, turns);
    motion.finish();
    save(out, scene, out.classic / "models" / "x" / "stage4b.glb");
}

json stage4b() {
    json d = stageDefinition({"stage4b", kWay4b, false, {1, 1, 1, 1}, {"nox", "raster"}});
    d["script"] = "stage4b";
    d["meshes"]["x"] = "stage4b.x";
    d["externMeshes"] = json::array({{{"mesh", "bracciodem"}}});
    return d;
}

// ---- Stage 4c: the bulldozer.

const Way kWay4c{-8, 8, 0, 10, 6};
constexpr float kDozerLoop = 360, kDozerLength = 420;
const Vec3 kDozerCentre{0, 0, 12};
constexpr float kDozerRadius = 4;
const Vec3 kDozerPark{5.5f, 0, 47};

void dozerAt(float f, Vec3& at, float& yaw) {
    if (f <= kDozerLoop) {
        const float a = 2 * kPi * f / kDozerLoop;
        at = kDozerCentre + Vec3{kDozerRadius * std::cos(a), 0, kDozerRadius * std::sin(a)};
        yaw = -a;
        return;
    }
    const float u = (f - kDozerLoop) / (kDozerLength - kDozerLoop);
    const Vec3 from = kDozerCentre + Vec3{kDozerRadius, 0, 0};
    at = from + (kDozerPark - from) * u;
    yaw = 0;
}

void writeBulldozer(Output& out) {
    glb::Document doc;
    const int paint = doc.add("materials", material("bulldozer", "metal.bmp", "NERS_1LT", {0.9f, 0.7f, 0.1f, 1}));
    const int rubber = doc.add("materials", material("wheels", "", "NERS_1L", {0.1f, 0.1f, 0.1f, 1}));
    MeshData body;
    body.box({-1.0f, 0.4f, -1.4f}, {1.0f, 1.4f, 1.6f}, {});
    body.box({-0.7f, 1.4f, -1.2f}, {0.7f, 2.4f, 0.2f}, {});
    body.box({-1.3f, 0.1f, 1.9f}, {1.3f, 1.1f, 2.1f}, {});
    Vec3 start;
    float yaw0 = 0;
    dozerAt(0, start, yaw0);
    const int dozer = meshNode(doc, "bulldozer", body, paint, start);
    // The wheel pairs about their axles.
    MeshData wheels;
    wheels.box({-1.1f, -0.37f, -0.37f}, {-0.9f, 0.37f, 0.37f}, {});
    wheels.box({0.9f, -0.37f, -0.37f}, {1.1f, 0.37f, 0.37f}, {});
    meshNode(doc, "ruotebulld", wheels, rubber, {0, 0.374f, 1.402f});
    meshNode(doc, "ruotebull0", wheels, rubber, {0, 0.374f, -0.967f});

    std::vector<float> times;
    std::vector<Vec3> places;
    std::vector<Quat> turns;
    for (float f = 0; f <= kDozerLength; f += 30) {
        Vec3 at;
        float yaw = 0;
        dozerAt(f, at, yaw);
        times.push_back(f);
        places.push_back(at);
        turns.push_back(quatFromAxisAngle({0, 1, 0}, yaw));
    }
    MotionWriter motion{doc};
    motion.translation(dozer, times, places);
    motion.rotation(dozer, times, turns);
    motion.finish();
    save(out, doc, out.classic / "models" / "x" / "stage4c.glb");
}

json stage4c() {
    json d = stageDefinition({"stage4c", kWay4c, true, {1, 1, 1, 1}, {"rock", "ronny"}});
    d["script"] = "stage4c";
    d["meshes"]["x"] = "stage4c.x";
    // The fifth checkpoint passes on only when the bulldozer has parked: the script is asked.
    d["checkpoints"][4]["exit"] = {{"requireEndPassed", false}};
    return d;
}

// ---- Stage 6b: the last boss and his reinforcements.

const Way kWay6b{-8, 8, 0, 12, 4};

json stage6b() {
    json d = stageDefinition({"stage6b", kWay6b, true});
    d["script"] = "stage6b";
    // Three plain kinds for the waves (the kind is a draw modulo 3), the boss after them.
    d["enemies"] = {"billy", "bob", "brush", "mrdrug"};
    // A life that the hero wears down twice (the second time from half of it) between the
    // waves of his gang.
    json places = json::array({{{"type", 3}, {"pos", {0, 0, 44}}, {"dir", kPi}, {"life", 40}}});
    for (int i = 0; i < 6; ++i) places.push_back({{"type", i % 3}, {"pos", {-5 + 2 * i, 0, 46}}, {"dir", kPi}});
    d["checkpoints"][3]["enemies"] = places;
    d["boss"] = {{"checkpoint", 3}, {"type", 3}, {"director", "script"}};
    d["checkpoints"][3]["onEnter"] = json::array({{{"op", "crossfadeMusic"}}});
    return d;
}

// ---- Two plain stages end with a boss: their last checkpoint brings the boss alone and the
// boss section runs it. The boss music fades in as it begins, and the stage ends once the
// boss is down and everyone is swept away (at once when no enemies come).

json withBoss(json d, const char* bossName, int behaviour, int life) {
    d["enemies"].push_back(bossName);
    const int type = int(d["enemies"].size()) - 1;
    const int lastIndex = int(d["checkpoints"].size()) - 1;
    json& last = d["checkpoints"][size_t(lastIndex)];
    last.erase("wave");
    last["exit"] = {{"never", true}};
    const float z = last["end"][2].get<float>() - 4;
    last["enemies"] =
        json::array({{{"type", type}, {"pos", {0, 0, z}}, {"dir", kPi}, {"life", life}, {"behaviour", behaviour}}});
    last["onEnter"] = json::array({{{"op", "crossfadeMusic"}}});
    d["boss"] = {{"checkpoint", lastIndex}, {"type", type}, {"pool", {0}}, {"whenCleared", "end"}};
    d["timing"]["bossMusicFade"] = 1.0;
    return d;
}

// ---- The play room.

const Way kWayPlay{-5, 5, -6, 8, 1};

json playroom() {
    json d = stageDefinition({"playroom", kWayPlay, false});
    d["script"] = "playroom";
    d["players"]["spawn"] = {{"x", 0}, {"y", 0.1}, {"z", -2.5}};
    d["checkpoints"][0].erase("wave");
    d["checkpoints"][0]["exit"] = {{"never", true}};
    return d;
}

} // namespace

void writeStageSet(Output& out) {
    const auto stages = out.classic / "gamedata" / "stages";
    // The plain stages: the chapter results after 3c and 5b, the rest plain.
    const StageSpec plain[] = {
        {"stage2", {-6, 6, 0, 12, 2}, false, {0.8f, 0.9f, 1, 1}, {"billy", "bob"}},
        {"stage3", {-6, 6, 0, 12, 2}, false, {1, 0.85f, 0.7f, 1}, {"brush", "droc"}},
        {"stage3b", {-5, 5, 0, 10, 3}, false, {0.7f, 1, 0.7f, 1}, {"franco", "jason"}},
        {"stage3c", {-6, 6, 0, 12, 2}, true, {0.9f, 0.7f, 0.7f, 1}, {"jim", "john"}},
        {"stage4", {-7, 7, 0, 12, 2}, false, {0.7f, 0.7f, 0.9f, 1}, {"ken", "neff"}},
        {"stage5", {-6, 6, 0, 12, 2}, false, {1, 1, 0.7f, 1}, {"roxy", "scott"}},
        {"stage5b", {-6, 6, 0, 12, 3}, true, {0.8f, 0.8f, 0.8f, 1}, {"sdroc", "tarrow"}},
        {"stage6", {-6, 6, 0, 12, 2}, false, {0.6f, 0.6f, 0.6f, 1}, {"truz", "willy"}},
    };
    for (const StageSpec& s : plain) {
        json d = stageDefinition(s);
        // Lives a hero's short blows wear down in a minute of play: each of the sample bosses'
        // blows fells a hero, who lands a few blows between his falls.
        if (s.id == "stage3c") d = withBoss(d, "cj100", 2, 40);
        if (s.id == "stage5") d = withBoss(d, "roger", 1, 40);
        writeJson(out, stages / (s.id + ".json"), d);
        writeStageModel(out, s);
    }
    writeJson(out, stages / "stage1b.json", stage1b());
    writeStageModel(out, {"stage1b", kWay1b, true, {0.7f, 0.8f, 0.7f, 1}});
    writeHelicopterScene(out);
    writeJson(out, stages / "stage2b.json", stage2b());
    writeDiscoModel(out);
    writeJson(out, stages / "stage4b.json", stage4b());
    writeDemolition(out);
    writeJson(out, stages / "stage4c.json", stage4c());
    writeStageModel(out, {"stage4c", kWay4c, true, {0.9f, 0.8f, 0.6f, 1}});
    writeBulldozer(out);
    writeJson(out, stages / "stage6b.json", stage6b());
    writeStageModel(out, {"stage6b", kWay6b, true, {0.6f, 0.5f, 0.7f, 1}});
    writeJson(out, stages / "playroom.json", playroom());
    writeStageModel(out, {"playroom", kWayPlay, false, {0.8f, 0.8f, 0.9f, 1}});
}

} // namespace vorn::assetgen

// The models: the first stage's scenery and its ".x" scene with the motions, the hero "max" on the biped skeleton with its
// first clips (the remaster's with its fighting extras and a sprung ponytail, and its 2001 twin), and the power-ups
// model in both trees (the 2001 one in the classic tree's
// "x" folder, the upgraded one in the remaster's) with matching node names.
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/geometry.h"
#include "glb/glb_writer.h"
#include "scene/model.h"

namespace vorn::assetgen {
namespace {

constexpr float kPi = 3.14159265f;

void save(Output& out, const glb::Document& doc, const std::filesystem::path& path) {
    std::string error;
    if (!doc.write(path, error)) reportFailure(out, error);
}

// The material extras of the converted 2001 models.
nlohmann::json material(const std::string& name, const std::string& texture, const std::string& kind,
                        const std::array<float, 4>& diffuse = {1, 1, 1, 1}) {
    nlohmann::json d3d = {{"diffuse", diffuse},
                          {"ambient", diffuse},
                          {"specular", {0, 0, 0, 0}},
                          {"emissive", {0, 0, 0, 0}},
                          {"power", 0}};
    nlohmann::json extras = {{"d3dMaterial", d3d}, {"lighting", true}, {"fog", true}, {"renderState", kind}};
    if (!texture.empty()) extras["textures"] = {texture};
    return {{"name", name}, {"extras", extras}};
}

int addMeshNode(glb::Document& doc, const std::string& name, const nlohmann::json& mesh, const Vec3& at) {
    const int m = doc.add("meshes", mesh);
    nlohmann::json n = node(name, at);
    n["mesh"] = m;
    const int i = doc.add("nodes", n);
    doc.addRoot(i);
    return i;
}

// ---- The stage.

const Vec3 kCrateAt{2, 0, 4};
const Vec3 kFanAt{-5.8f, 2, 10};
const Vec3 kGateAt{0, 0, 25.5f};
const Vec3 kBeamAt{-2, 1.65f, 8};

// A beam of light from a small square at top down to a wide one at bottom: four sides, each
// facing out, the texture's top row at the top.
MeshData lightBeam(const Vec3& top, float topHalf, const Vec3& bottom, float bottomHalf) {
    MeshData m;
    const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    const Vec3 axis = (top + bottom) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const Vec3 a = bottom + Vec3{sx[i] * bottomHalf, 0, sz[i] * bottomHalf};
        const Vec3 b = bottom + Vec3{sx[j] * bottomHalf, 0, sz[j] * bottomHalf};
        const Vec3 c = top + Vec3{sx[j] * topHalf, 0, sz[j] * topHalf};
        const Vec3 d = top + Vec3{sx[i] * topHalf, 0, sz[i] * topHalf};
        const Vec3 outward = (a + b + c + d) * 0.25f - axis;
        if (dot(cross(b - a, c - a), outward) >= 0) m.quad(a, b, c, d, {});
        else m.quad(b, a, d, c, {});
    }
    return m;
}

void writeStage(Output& out) {
    glb::Document doc;
    const int floorMat = doc.add("materials", material("floor", "floor.bmp", "NERS_1LT"));
    const int wallMat = doc.add("materials", material("wall", "wall.bmp", "NERS_1LT"));
    const int crateMat = doc.add("materials", material("crate", "crate.bmp", "NERS_1LT"));
    const int pillarMat = doc.add("materials", material("pillar", "", "NERS_1L"));

    MeshData floor;
    floor.box({-6, -0.1f, -16}, {6, 0, 26}, {0, 0, 6, 21});
    addMeshNode(doc, "floor", {{"name", "floor"}, {"primitives", {primitive(doc, floor, floorMat)}}}, {});

    MeshData walls;
    walls.box({-6.4f, 0, -16}, {-6, 3, 26}, {0, 0, 21, 1.5f});
    walls.box({6, 0, -16}, {6.4f, 3, 26}, {0, 0, 21, 1.5f});
    walls.box({-6.4f, 0, 26}, {6.4f, 3, 26.4f}, {0, 0, 6.4f, 1.5f});
    addMeshNode(doc, "walls", {{"name", "walls"}, {"primitives", {primitive(doc, walls, wallMat)}}}, {});

    // Flat-shaded pillars in vertex colours only: no texture.
    MeshData pillars;
    const std::array<float, 4> shades[2] = {{0.55f, 0.5f, 0.45f, 1}, {0.4f, 0.42f, 0.5f, 1}};
    int k = 0;
    for (float z : {-4.0f, 6.0f, 16.0f})
        for (float x : {-5.0f, 5.0f}) {
            pillars.box({x - 0.35f, 0, z - 0.35f}, {x + 0.35f, 2.8f, z + 0.35f}, {}, nullptr, &shades[k++ % 2]);
        }
    addMeshNode(doc, "pillars", {{"name", "pillars"}, {"primitives", {primitive(doc, pillars, pillarMat)}}}, {});

    // The breakable prop of the stage definition: a crate at (2, 0, 4), 0.8 high.
    MeshData crate;
    crate.box({-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f}, {});
    addMeshNode(doc, "crate01", {{"name", "crate01"}, {"primitives", {primitive(doc, crate, crateMat)}}}, {2, 0, 4});

    // A lamp on the right wall, its beam falling to the floor (a light ray), a fan on the
    // left wall that turns all the time (an extern mesh), a barred gate at the far end that
    // rises and fades when the second checkpoint begins (a mesh animation), a shop window
    // shown see-through, and a box that the stage file hides.
    const int metalMat = doc.add("materials", material("metal", "metal.bmp", "NERS_1LT"));
    MeshData lamp;
    lamp.box({5.6f, 2.55f, 7.8f}, {6.0f, 2.8f, 8.2f}, {});
    addMeshNode(doc, "lamp", {{"name", "lamp"}, {"primitives", {primitive(doc, lamp, metalMat)}}}, {});

    const int rayMat = doc.add("materials", material("ray", "lightray.bmp", "NERS_LightRay"));
    addMeshNode(doc, "ray01",
                {{"name", "ray01"},
                 {"primitives", {primitive(doc, lightBeam({5.5f, 2.62f, 8}, 0.12f, {4.2f, 0.02f, 8}, 0.8f), rayMat)}}},
                {});

    MeshData fan;
    fan.box({-0.04f, -0.8f, -0.12f}, {0.04f, 0.8f, 0.12f}, {});
    fan.box({-0.04f, -0.12f, -0.8f}, {0.04f, 0.12f, 0.8f}, {});
    fan.box({-0.1f, -0.15f, -0.15f}, {0.1f, 0.15f, 0.15f}, {});
    addMeshNode(doc, "fan01", {{"name", "fan01"}, {"primitives", {primitive(doc, fan, metalMat)}}}, kFanAt);

    MeshData gate;
    for (int i = 0; i <= 8; ++i) {
        const float x = -2 + 0.5f * float(i);
        gate.box({x - 0.04f, 0, -0.04f}, {x + 0.04f, 2.6f, 0.04f}, {0, 0, 0.25f, 1});
    }
    for (float y : {0.3f, 1.3f, 2.3f})
        gate.box({-2.04f, y - 0.04f, -0.05f}, {2.04f, y + 0.04f, 0.05f}, {0, 0, 1, 0.25f});
    addMeshNode(doc, "door01", {{"name", "door01"}, {"primitives", {primitive(doc, gate, metalMat)}}}, kGateAt);

    const int glassMat = doc.add("materials", material("glass", "", "NERS_1LT", {0.55f, 0.75f, 0.95f, 1}));
    MeshData glass;
    glass.box({2.6f, 0, 12}, {5.4f, 2.4f, 12.06f}, {});
    addMeshNode(doc, "glass01", {{"name", "glass01"}, {"primitives", {primitive(doc, glass, glassMat)}}}, {});

    // A step of 0.2 m on the left of the first checkpoint, and a beam hanging low across the
    // way further on, so that fighters have floors to fit their feet to and a ceiling to duck.
    const int stepMat = doc.add("materials", material("step", "", "NERS_1L", {0.62f, 0.56f, 0.45f, 1}));
    MeshData step;
    step.box({-3, 0, 1}, {-1, 0.2f, 4}, {});
    addMeshNode(doc, "step01", {{"name", "step01"}, {"primitives", {primitive(doc, step, stepMat)}}}, {});
    MeshData beam;
    beam.box({-0.5f, 0, -0.3f}, {0.5f, 0.25f, 0.3f}, {});
    addMeshNode(doc, "beam01", {{"name", "beam01"}, {"primitives", {primitive(doc, beam, metalMat)}}}, kBeamAt);

    MeshData hidden;
    const std::array<float, 4> magenta{1, 0, 1, 1};
    hidden.box({-0.6f, 0, 1.4f}, {0.6f, 1.2f, 2.6f}, {}, nullptr, &magenta);
    addMeshNode(doc, "hidden01", {{"name", "hidden01"}, {"primitives", {primitive(doc, hidden, pillarMat)}}}, {});

    save(out, doc, out.classic / "models" / "stages" / "stage1.glb");
}

// The first stage's ".x" scene: the nodes that move (the crate, the fan, the gate) and
// the first animation that moves them, and the puddle, which only this scene has.
void writeStageScene(Output& out) {
    glb::Document doc;
    const int crateMat = doc.add("materials", material("crate", "crate.bmp", "NERS_1LT"));
    const int puddleMat = doc.add("materials", material("puddle", "splash1.tga", "NERS_1LTAlp"));

    MeshData crate;
    crate.box({-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f}, {});
    const int crateNode =
        addMeshNode(doc, "crate01", {{"name", "crate01"}, {"primitives", {primitive(doc, crate, crateMat)}}}, kCrateAt);
    MeshData pool;
    pool.quad({-1.1f, 0, -0.8f}, {-1.1f, 0, 0.8f}, {1.1f, 0, 0.8f}, {1.1f, 0, -0.8f}, {});
    addMeshNode(doc, "puddle01", {{"name", "puddle01"}, {"primitives", {primitive(doc, pool, puddleMat)}}},
                {-2, 0.012f, 6});
    const int fanNode = doc.add("nodes", node("fan01", kFanAt));
    doc.addRoot(fanNode);
    const int gateNode = doc.add("nodes", node("door01", kGateAt));
    doc.addRoot(gateNode);

    nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
    auto channel = [&](int target, const char* path, const std::vector<float>& times, int output) {
        channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", target}, {"path", path}}}});
        samplers.push_back({{"input", doc.addScalars(times)}, {"output", output}, {"interpolation", "LINEAR"}});
    };
    auto moves = [&](const std::vector<Vec3>& at) {
        std::vector<Vec3> file;
        for (const Vec3& p : at) file.push_back(glb::fileFromGame(p));
        return doc.addVec3(file, false, glb::kNoTarget);
    };
    // The crate's hit (frames 0 to 10) and break (10 to 30) at 30 frames a second.
    channel(crateNode, "translation", {0, 1.0f / 6, 1.0f / 3, 1},
            moves({kCrateAt, kCrateAt + Vec3{0.05f, 0, 0}, kCrateAt, kCrateAt + Vec3{0, -0.8f, 0}}));
    // The fan: a quarter turn about x every half second, two seconds a turn.
    std::vector<std::array<float, 4>> turns;
    for (int k = 0; k <= 4; ++k) turns.push_back(glb::fileQuat(quatFromAxisAngle({1, 0, 0}, float(k) * kPi / 2)));
    channel(fanNode, "rotation", {0, 0.5f, 1, 1.5f, 2}, doc.addVec4(turns, glb::kNoTarget));
    // The gate rises out of the way over two seconds.
    channel(gateNode, "translation", {0, 2}, moves({kGateAt, kGateAt + Vec3{0, 2.6f, 0}}));
    doc.add("animations", {{"name", "MotionSet"}, {"samplers", samplers}, {"channels", channels}});

    save(out, doc, out.classic / "models" / "x" / "stage1.glb");
}

// ---- The hero on the biped skeleton.

struct Joint {
    const char* name;
    int parent;
    Vec3 world; // rest position, game frame
};

// Standing, facing -z, about 1.8 high, feet on the floor; its left side is +x.
const Joint kSkeleton[] = {
    {"BIP01", -1, {0, 0.95f, 0}},
    {"BIP01 PELVIS", 0, {0, 0.95f, 0}},
    {"BIP01 L THIGH", 1, {0.1f, 0.9f, 0}},
    {"BIP01 L CALF", 2, {0.1f, 0.5f, 0}},
    {"BIP01 L FOOT", 3, {0.1f, 0.1f, 0}},
    {"BIP01 L TOE0", 4, {0.1f, 0.03f, -0.14f}},
    {"BIP01 R THIGH", 1, {-0.1f, 0.9f, 0}},
    {"BIP01 R CALF", 6, {-0.1f, 0.5f, 0}},
    {"BIP01 R FOOT", 7, {-0.1f, 0.1f, 0}},
    {"BIP01 R TOE0", 8, {-0.1f, 0.03f, -0.14f}},
    {"BIP01 SPINE", 1, {0, 1.05f, 0}},
    {"BIP01 SPINE1", 10, {0, 1.25f, 0}},
    {"BIP01 NECK", 11, {0, 1.47f, 0}},
    {"BIP01 HEAD", 12, {0, 1.55f, 0}},
    {"BIP01 JAW", 13, {0, 1.58f, -0.05f}},
    {"BIP01 L CLAVICLE", 12, {0.05f, 1.44f, 0}},
    {"BIP01 L UPPERARM", 15, {0.21f, 1.44f, 0}},
    {"BIP01 L FOREARM", 16, {0.21f, 1.17f, 0}},
    {"BIP01 L HAND", 17, {0.21f, 0.94f, 0}},
    {"BIP01 R CLAVICLE", 12, {-0.05f, 1.44f, 0}},
    {"BIP01 R UPPERARM", 19, {-0.21f, 1.44f, 0}},
    {"BIP01 R FOREARM", 20, {-0.21f, 1.17f, 0}},
    {"BIP01 R HAND", 21, {-0.21f, 0.94f, 0}},
};
constexpr int kJoints = int(sizeof kSkeleton / sizeof kSkeleton[0]);
enum JointIndex {
    kRoot,
    kPelvis,
    kLThigh,
    kLCalf,
    kLFoot,
    kLToe,
    kRThigh,
    kRCalf,
    kRFoot,
    kRToe,
    kSpine,
    kSpine1,
    kNeck,
    kHead,
    kJaw,
    kLClavicle,
    kLUpperArm,
    kLForeArm,
    kLHand,
    kRClavicle,
    kRUpperArm,
    kRForeArm,
    kRHand,
};

// Texture bands of max.bmp: skin, shirt, trousers, shoes.
UvRect band(int i) { return {0, 0.25f * float(i) + 0.01f, 1, 0.25f * float(i + 1) - 0.01f}; }

Binding rigid(int joint) {
    Binding b;
    b.joints = {uint8_t(joint), 0, 0, 0};
    return b;
}

Binding blended(int a, int b) {
    Binding r;
    r.joints = {uint8_t(a), uint8_t(b), 0, 0};
    r.weights = {0.5f, 0.5f, 0, 0};
    return r;
}

void bodyBox(MeshData& m, int joint, const Vec3& lo, const Vec3& hi, int bandIndex) {
    const Binding b = rigid(joint);
    const size_t first = m.vertexCount();
    m.box(lo, hi, band(bandIndex), &b);
    // The centre of rotation of the upgraded heroes: the joint itself, a quarter of the skinning.
    const Vec3 c = kSkeleton[joint].world;
    for (size_t i = first; i < m.vertexCount(); ++i) m.cor.push_back({c.x, c.y, c.z, 0.75f});
}

struct Track {
    int node;
    int kind; // 0 translation, 1 rotation
    std::vector<Vec3> values;
    std::vector<Quat> rotations;
};

Quat aboutX(float a) { return quatFromAxisAngle({1, 0, 0}, a); }
Quat aboutY(float a) { return quatFromAxisAngle({0, 1, 0}, a); }

// One clip: keys every 0.1 s over its length, the pose at each key given by a function.
template <class PoseAt>
void addClip(glb::Document& doc, const std::string& name, float length, PoseAt poseAt) {
    std::vector<float> times;
    const int keys = int(std::lround(length * 10)) + 1;
    for (int k = 0; k < keys; ++k) times.push_back(float(k) * length / float(keys - 1));
    std::vector<Track> tracks;
    for (int k = 0; k < keys; ++k) poseAt(times[size_t(k)] / length, tracks, k == 0);
    const int input = doc.addScalars(times);
    nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
    for (const Track& t : tracks) {
        int output;
        if (t.kind == 1) {
            std::vector<std::array<float, 4>> q;
            for (const Quat& r : t.rotations) q.push_back(glb::fileQuat(r));
            output = doc.addVec4(q, glb::kNoTarget);
        } else {
            std::vector<Vec3> v;
            for (const Vec3& p : t.values) v.push_back(glb::fileFromGame(p));
            output = doc.addVec3(v, false, glb::kNoTarget);
        }
        channels.push_back({{"sampler", samplers.size()},
                            {"target", {{"node", t.node}, {"path", t.kind == 1 ? "rotation" : "translation"}}}});
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    }
    doc.add("animations",
            {{"name", name}, {"samplers", samplers}, {"channels", channels}, {"extras", {{"keyFramesPerSecond", 30}}}});
}

// Appends one key to the tracks (made on the first key, in a fixed order).
struct KeyWriter {
    std::vector<Track>& tracks;
    bool first;
    size_t next = 0;
    void rot(int node, const Quat& q) { track(node, 1).rotations.push_back(q); }
    void move(int node, const Vec3& v) { track(node, 0).values.push_back(v); }
    Track& track(int node, int kind) {
        if (first) tracks.push_back({node, kind, {}, {}});
        return tracks[next++];
    }
};

Vec3 restLocal(int joint) {
    const Joint& j = kSkeleton[joint];
    return j.parent < 0 ? j.world : j.world - kSkeleton[j.parent].world;
}

void guardPose(KeyWriter& w, float bob, float punchR, float punchL, float twist) {
    w.move(kPelvis, restLocal(kPelvis) + Vec3{0, -0.03f + bob, 0});
    w.rot(kSpine, aboutY(twist));
    w.rot(kLThigh, aboutX(0.3f));
    w.rot(kLCalf, aboutX(-0.5f));
    w.rot(kLFoot, aboutX(0.2f));
    w.rot(kRThigh, aboutX(-0.1f));
    w.rot(kRCalf, aboutX(-0.35f));
    w.rot(kRFoot, aboutX(0.45f));
    // Fists up; a punch swings the upper arm forward and straightens the forearm.
    w.rot(kLUpperArm, aboutX(0.9f + 0.6f * punchL));
    w.rot(kLForeArm, aboutX(1.5f * (1 - punchL)));
    w.rot(kRUpperArm, aboutX(0.8f + 0.7f * punchR));
    w.rot(kRForeArm, aboutX(1.6f * (1 - punchR)));
}

void writeClips(glb::Document& doc) {
    addClip(doc, "guard", 1.2f, [](float f, std::vector<Track>& tr, bool first) {
        KeyWriter w{tr, first};
        guardPose(w, 0.015f * std::sin(2 * kPi * f), 0, 0, 0);
    });
    addClip(doc, "walk", 1.0f, [](float f, std::vector<Track>& tr, bool first) {
        KeyWriter w{tr, first};
        const float s = std::sin(2 * kPi * f), c = std::cos(2 * kPi * f);
        w.move(kPelvis, restLocal(kPelvis) + Vec3{0, 0.02f * std::abs(c), 0});
        w.rot(kSpine, aboutY(0.1f * s));
        w.rot(kLThigh, aboutX(0.5f * s));
        w.rot(kLCalf, aboutX(-0.6f * std::max(0.0f, -c)));
        w.rot(kLFoot, aboutX(0));
        w.rot(kRThigh, aboutX(-0.5f * s));
        w.rot(kRCalf, aboutX(-0.6f * std::max(0.0f, c)));
        w.rot(kRFoot, aboutX(0));
        w.rot(kLUpperArm, aboutX(-0.35f * s));
        w.rot(kLForeArm, aboutX(0.3f));
        w.rot(kRUpperArm, aboutX(0.35f * s));
        w.rot(kRForeArm, aboutX(0.3f));
    });
    addClip(doc, "combo1", 0.8f, [](float f, std::vector<Track>& tr, bool first) {
        KeyWriter w{tr, first};
        // A right jab, then a left one.
        const float r = f < 0.5f ? std::sin(2 * kPi * f) : 0.0f;
        const float l = f >= 0.5f ? std::sin(2 * kPi * (f - 0.5f)) : 0.0f;
        guardPose(w, 0, std::max(0.0f, r), std::max(0.0f, l), 0.35f * (l - r));
    });
    addClip(doc, "runkick", 1.0f, [](float f, std::vector<Track>& tr, bool first) {
        KeyWriter w{tr, first};
        const float kick = std::sin(kPi * f); // up and down once
        w.move(kPelvis, restLocal(kPelvis) + Vec3{0, 0.05f * kick, 0});
        w.rot(kSpine, aboutX(-0.25f * kick));
        w.rot(kLThigh, aboutX(-0.2f * kick));
        w.rot(kLCalf, aboutX(-0.3f * kick));
        w.rot(kLFoot, aboutX(0));
        w.rot(kRThigh, aboutX(1.5f * kick));
        w.rot(kRCalf, aboutX(-1.2f * (1 - kick) * kick * 4 * 0.5f));
        w.rot(kRFoot, aboutX(0.5f * kick));
        w.rot(kLUpperArm, aboutX(-0.6f * kick));
        w.rot(kLForeArm, aboutX(0.6f));
        w.rot(kRUpperArm, aboutX(0.4f + 0.3f * kick));
        w.rot(kRForeArm, aboutX(1.2f));
    });
}

// The fighting extras of the remaster's hero: standing on its clips' own height, its feet
// dropped a little, a mouth on its jaw, the hits of its first combo, motion blur on its kick
// and its reach when holding.
nlohmann::json heroRootExtras() {
    return {
        {"heightFromClip", true},
        {"footDrop", 0.02},
        {"mouth",
         {{"axis", {1, 0, 0}}, {"angle", 0.35}, {"clips", {{"walk", {{0.2, 0.6}}}, {"combo1", {{0.1, 0.5}}}}}}},
        {"hits",
         {{"combo1",
           {{{"power", 3}, {"from", 0.1}, {"to", 0.3}, {"spheres", {{{"bone", "BIP01 R HAND"}, {"tolSq", 0.1}}}}},
            {{"power", 4}, {"from", 0.45}, {"to", 0.6}, {"spheres", {{{"bone", "BIP01 L HAND"}, {"tolSq", 0.1}}}}}}},
          {"runkick",
           {{"power", 6},
            {"from", 0.3},
            {"to", 0.55},
            {"warp", "strong"},
            {"spheres", {{{"bone", "BIP01 R FOOT"}, {"tolSq", 0.12}, {"offset", {0, 0, -0.1}}}}}}}}},
        {"motionBlur", {{"runkick", {{0.25, 0.6, 0.8}}}}},
        {"holdReach", {{"front", 0.45}, {"back", 0.3}}},
        {"heldLean", {{"front", 0.1}, {"back", 0.05}}}};
}

// The remaster's hero has a ponytail of two bones below its head, a sprung chain.
const Joint kPonytail[] = {
    {"BIP01 PONYTAIL1", kHead, {0, 1.72f, 0.1f}},
    {"BIP01 PONYTAIL2", kJoints, {0, 1.52f, 0.17f}},
};

void writeHero(Output& out, bool remaster) {
    glb::Document doc;
    const int joints = kJoints + (remaster ? 2 : 0);
    auto jointAt = [&](int j) -> const Joint& { return j < kJoints ? kSkeleton[j] : kPonytail[j - kJoints]; };
    auto localOf = [&](int j) {
        const Joint& jt = jointAt(j);
        return jt.parent < 0 ? jt.world : jt.world - jointAt(jt.parent).world;
    };

    // The skeleton: joint i is node i.
    for (int j = 0; j < joints; ++j) {
        nlohmann::json n = node(jointAt(j).name, localOf(j));
        doc.add("nodes", n);
    }
    for (int j = 0; j < joints; ++j)
        if (jointAt(j).parent >= 0) doc.json()["nodes"][size_t(jointAt(j).parent)]["children"].push_back(j);
    doc.addRoot(kRoot);
    // The root bone asks for the skin sample; the right hand carries a hold offset (file frame).
    doc.json()["nodes"][size_t(kRoot)]["extras"] =
        remaster ? heroRootExtras() : nlohmann::json{{"heightFromClip", true}};
    doc.json()["nodes"][size_t(kRHand)]["extras"] = {
        {"holdOffset", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.08, 0.03, 1}}};
    if (remaster) {
        doc.json()["nodes"][size_t(kHead)]["extras"] = {{"headTurn", {{"limit", 1.2}, {"neckShare", 0.3}}}};
        doc.json()["nodes"][size_t(kJoints)]["extras"] = {
            {"spring", {{"freq", 2.5}, {"damping", 0.6}, {"maxDeg", 35}, {"counter", 1}}}};
    }

    const int skinMat = doc.add("materials", material("max_skin", "max.bmp", "NERS_1LT"));
    nlohmann::json eyes = material("max_eyes", "max_eyes.tga", "NERS_1LTAlp");
    eyes["extras"]["ownTexture"] = true;
    const int eyesMat = doc.add("materials", eyes);
    nlohmann::json visor = material("max_visor", "", "NERS_1LTAld", {0.6f, 0.8f, 1.0f, 0.45f});
    visor["extras"]["d3dMaterial"]["specular"] = {1, 1, 1, 1};
    visor["extras"]["d3dMaterial"]["power"] = 20;
    visor["extras"]["d3dMaterial"]["specularEnable"] = true;
    const int visorMat = doc.add("materials", visor);

    // Body: one box per bone, bound rigidly, and a blended left elbow.
    MeshData body;
    bodyBox(body, kPelvis, {-0.16f, 0.84f, -0.1f}, {0.16f, 1.03f, 0.1f}, 2);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.1f : -0.1f;
        const int thigh = side == 0 ? kLThigh : kRThigh;
        bodyBox(body, thigh, {x - 0.075f, 0.52f, -0.075f}, {x + 0.075f, 0.88f, 0.075f}, 2);
        bodyBox(body, thigh + 1, {x - 0.06f, 0.12f, -0.065f}, {x + 0.06f, 0.5f, 0.065f}, 2);
        bodyBox(body, thigh + 2, {x - 0.065f, 0, -0.15f}, {x + 0.065f, 0.11f, 0.07f}, 3);
        bodyBox(body, thigh + 3, {x - 0.06f, 0, -0.21f}, {x + 0.06f, 0.05f, -0.15f}, 3);
    }
    bodyBox(body, kSpine, {-0.17f, 1.03f, -0.11f}, {0.17f, 1.25f, 0.11f}, 1);
    bodyBox(body, kSpine1, {-0.2f, 1.25f, -0.12f}, {0.2f, 1.46f, 0.12f}, 1);
    bodyBox(body, kNeck, {-0.05f, 1.46f, -0.05f}, {0.05f, 1.55f, 0.05f}, 0);
    bodyBox(body, kHead, {-0.1f, 1.55f, -0.11f}, {0.1f, 1.8f, 0.1f}, 0);
    bodyBox(body, kJaw, {-0.06f, 1.52f, -0.12f}, {0.06f, 1.57f, -0.04f}, 0);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 0.21f : -0.21f;
        const int upper = side == 0 ? kLUpperArm : kRUpperArm;
        bodyBox(body, upper, {x - 0.05f, 1.21f, -0.05f}, {x + 0.05f, 1.45f, 0.05f}, 1);
        bodyBox(body, upper + 1, {x - 0.045f, 0.96f, -0.045f}, {x + 0.045f, 1.13f, 0.045f}, 1);
        bodyBox(body, upper + 2, {x - 0.04f, 0.85f, -0.04f}, {x + 0.04f, 0.95f, 0.04f}, 0);
    }
    {
        const Binding b = blended(kLUpperArm, kLForeArm);
        const size_t first = body.vertexCount();
        body.box({0.16f, 1.13f, -0.05f}, {0.26f, 1.21f, 0.05f}, band(1), &b);
        for (size_t i = first; i < body.vertexCount(); ++i) body.cor.push_back({0.21f, 1.17f, 0, 0.5f});
    }
    if (remaster) {
        // The ponytail: one box per bone, in the hair's band of the skin.
        for (int k = 0; k < 2; ++k) {
            const Binding b = rigid(kJoints + k);
            const Vec3 top = kPonytail[k].world, low = top - Vec3{0, 0.2f, -0.04f};
            const size_t first = body.vertexCount();
            body.box({-0.035f, low.y, std::min(top.z, low.z) - 0.03f}, {0.035f, top.y, std::max(top.z, low.z) + 0.03f},
                     band(0), &b);
            for (size_t i = first; i < body.vertexCount(); ++i) body.cor.push_back({top.x, top.y, top.z, 0.75f});
        }
    }

    // Eyes: a thin strip on the face with an alpha-tested texture of their own.
    MeshData eyeStrip;
    const Binding head = rigid(kHead);
    eyeStrip.box({-0.08f, 1.66f, -0.116f}, {0.08f, 1.71f, -0.111f}, {0, 0, 1, 1}, &head);

    // The right elbow: a blended patch with a pose corrective of two morph targets.
    MeshData elbow;
    const Binding rightElbow = blended(kRUpperArm, kRForeArm);
    elbow.box({-0.26f, 1.13f, -0.05f}, {-0.16f, 1.21f, 0.05f}, band(1), &rightElbow);
    MorphTarget bulge, crease;
    for (size_t i = 0; i < elbow.vertexCount(); ++i) {
        bulge.positions.push_back(elbow.normals[i] * 0.015f);
        bulge.normals.push_back({0, 0.1f, 0});
        crease.positions.push_back(elbow.normals[i] * 0.005f + Vec3{0, 0.01f, 0});
    }
    nlohmann::json elbowPrim = primitive(doc, elbow, skinMat, {bulge, crease});
    elbowPrim["extras"] = {
        {"rh_corrective",
         {{"pair", true},
          {"drivers",
           {{{"joint", kRForeArm}, {"parent", kRUpperArm}, {"dir", {0, -1, 0}}, {"out", {0, -1, 0}}, {"deg", {0, 120}}},
            {{"joint", kRForeArm},
             {"parent", kRUpperArm},
             {"dir", {0, 0, -1}},
             {"out", {0, -1, 0}},
             {"deg", {30, 90}}}}}}}};

    nlohmann::json bodyMesh = {
        {"name", "body"},
        {"primitives", {primitive(doc, body, skinMat), primitive(doc, eyeStrip, eyesMat), elbowPrim}},
        {"weights", {0, 0}}};
    MeshData visorBox;
    visorBox.box({-0.11f, 1.64f, -0.13f}, {0.11f, 1.72f, -0.118f}, {}, &head);
    nlohmann::json visorMesh = {{"name", "visor"},
                                {"primitives", {primitive(doc, visorBox, visorMat)}},
                                {"extras", {{"legacy", {{"opaque", false}}}}}};

    const int bodyNode = addMeshNode(doc, "max", bodyMesh, {});
    const int visorNode = addMeshNode(doc, "max_visor", visorMesh, {});

    // One skin over all joints; inverse binds undo each joint's rest placement (file frame).
    std::vector<Mat4> inverseBinds;
    nlohmann::json jointList = nlohmann::json::array();
    for (int j = 0; j < joints; ++j) {
        inverseBinds.push_back(scene::flipZMatrix(translation(-jointAt(j).world)));
        jointList.push_back(j);
    }
    const int skin =
        doc.add("skins", {{"name", "max"}, {"joints", jointList}, {"inverseBindMatrices", doc.addMat4(inverseBinds)}});
    doc.json()["nodes"][size_t(bodyNode)]["skin"] = skin;
    doc.json()["nodes"][size_t(visorNode)]["skin"] = skin;

    writeClips(doc);
    save(out, doc, (remaster ? out.remaster : out.classic) / "models" / "characters" / "max.glb");
}

// ---- The power-ups: a 2001 model and its upgrade, node for node.

void writePowerUps(Output& out, bool upgraded) {
    glb::Document doc;
    const int mat = doc.add("materials", material("powups", "powups.bmp", upgraded ? "NERS_1LT" : "NERS_1LTAlp"));
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) names.push_back("points" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) names.push_back("life" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) names.push_back("points" + std::to_string(i) + "-t");
    names.push_back("life-t");
    for (size_t i = 0; i < names.size(); ++i) {
        const float u0 = float(i % 5) * 48.0f / 256.0f + 8.0f / 256.0f;
        const UvRect uv{u0, 8.0f / 256.0f, u0 + 40.0f / 256.0f, 48.0f / 256.0f};
        MeshData m;
        if (upgraded) {
            m.box({-0.22f, 0, -0.22f}, {0.22f, 0.3f, 0.22f}, uv);
            m.box({-0.16f, 0.3f, -0.16f}, {0.16f, 0.38f, 0.16f}, uv);
        } else {
            m.box({-0.2f, 0, -0.2f}, {0.2f, 0.4f, 0.2f}, uv);
        }
        // The upgrade sits a little higher, so the placements differ between the two.
        const Vec3 at{float(i % 4) - 1.5f, upgraded ? 0.1f : 0.0f, float(i / 4)};
        addMeshNode(doc, names[i], {{"name", names[i]}, {"primitives", {primitive(doc, m, mat)}}}, at);
    }
    save(out, doc, (upgraded ? out.remaster : out.classic) / "models" / "x" / "powerups.glb");
}

} // namespace

void writeModels(Output& out) {
    writeStage(out);
    writeStageScene(out);
    // The 2001 game's hero in the classic tree, the remaster's in its own: a fighter with both
    // draws the 2001 one under the classic pipeline, posed after the remaster's.
    writeHero(out, false);
    writeHero(out, true);
    writePowerUps(out, false);
    writePowerUps(out, true);
}

} // namespace vorn::assetgen

// The models: the first stage's scenery and its ".x" scene with the motions, the hero "max" on the biped skeleton with its
// first clips (the remaster's with its fighting extras and a sprung ponytail, and its 2001 twin), and the power-ups
// model in both trees (the 2001 one in the classic tree's
// "x" folder, the upgraded one in the remaster's) with matching node names.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/geometry.h"
#include "assetgen/model_parts.h"
#include "assetgen/stage_defs.h"
#include "glb/glb_writer.h"
#include "scene/model.h"

namespace vorn::assetgen {
namespace {

constexpr float kPi = 3.14159265f;

} // namespace

void save(Output& out, const glb::Document& doc, const std::filesystem::path& path) {
    std::string error;
    if (!doc.write(path, error)) reportFailure(out, error);
}

nlohmann::json material(const std::string& name, const std::string& texture, const std::string& kind,
                        const std::array<float, 4>& diffuse) {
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

std::array<CarWindow, 4> carWindows() {
    // The cabin spans x -0.8..0.8, y 0.9..1.4, z -0.9..0.8.
    // u runs to the right of a viewer outside, so that each quad is counter-clockwise there.
    return {{{{0, 1.15f, -0.91f}, {-0.7f, 0, 0}, {0, 0.2f, 0}, {0, 0, -1}},
             {{0, 1.15f, 0.81f}, {0.7f, 0, 0}, {0, 0.2f, 0}, {0, 0, 1}},
             {{-0.81f, 1.15f, -0.05f}, {0, 0, 0.7f}, {0, 0.2f, 0}, {-1, 0, 0}},
             {{0.81f, 1.15f, -0.05f}, {0, 0, -0.7f}, {0, 0.2f, 0}, {1, 0, 0}}}};
}

namespace {

// ---- The stage.

const Vec3 kCrateAt{2, 0, 4};
const Vec3 kFanAt{-5.8f, 2, 10};
const Vec3 kGateAt{0, 0, 25.5f};
const Vec3 kBeamAt{-2, 1.65f, 8};
const Vec3 kCarAt{3.5f, 0, 17};
const Vec3 kCrossingAt{0, 0.01f, 2};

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

    // A kerb along the left wall, which the remaster grows grass on.
    MeshData kerb;
    kerb.box({-6, 0, -14}, {-5.45f, 0.12f, 24}, {0, 0, 0.25f, 19});
    addMeshNode(doc, "kerb", {{"name", "kerb"}, {"primitives", {primitive(doc, kerb, wallMat)}}}, {});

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

    // A car on the right of the second checkpoint that burns to a wreck: the wreck starts
    // hidden and falls into place as the car goes.
    const int carMat = doc.add("materials", material("car", "", "NERS_1L", {0.75f, 0.12f, 0.1f, 1}));
    const int wreckMat = doc.add("materials", material("wreck", "metal.bmp", "NERS_1LT", {0.5f, 0.45f, 0.4f, 1}));
    MeshData car;
    car.box({-0.9f, 0.2f, -1.8f}, {0.9f, 0.9f, 1.8f}, {});
    car.box({-0.8f, 0.9f, -0.9f}, {0.8f, 1.4f, 0.8f}, {});
    for (float x : {-0.8f, 0.6f})
        for (float z : {-1.3f, 1.1f}) car.box({x, 0, z}, {x + 0.2f, 0.4f, z + 0.2f}, {});
    addMeshNode(doc, "car01", {{"name", "car01"}, {"primitives", {primitive(doc, car, carMat)}}}, kCarAt);
    MeshData wreck;
    wreck.box({-0.95f, 0, -1.85f}, {0.95f, 0.6f, 1.85f}, {0, 0, 2, 4});
    wreck.box({-0.7f, 0.6f, -0.7f}, {0.7f, 0.95f, 0.6f}, {0, 0, 1, 1});
    addMeshNode(doc, "wreck01", {{"name", "wreck01"}, {"primitives", {primitive(doc, wreck, wreckMat)}}}, kCarAt);

    // A crossing painted across the street from the step to the right wall, before the
    // crate: its stripes were exported as boxes that the node flattens onto the road (a scale
    // of nothing in height), as decals and shadow planes of the 2001 scenes were.
    const int paintMat = doc.add("materials", material("paint", "", "NERS_1L", {0.92f, 0.78f, 0.16f, 1}));
    MeshData crossing;
    for (int i = 0; i < 6; ++i) {
        const float x = -0.8f + 1.1f * float(i);
        crossing.box({x, 0, -0.45f}, {x + 0.55f, 0.3f, 0.45f}, {});
    }
    const int crossingNode = addMeshNode(
        doc, "crossing01", {{"name", "crossing01"}, {"primitives", {primitive(doc, crossing, paintMat)}}}, kCrossingAt);
    doc.json()["nodes"][size_t(crossingNode)]["scale"] = {1, 0, 1};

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
    // The car's windows: the compound glass of the car prop, in the car's own space.
    const int carGlassMat =
        doc.add("materials", material("carglass", "", "NERS_1LTAlp", {0.45f, 0.6f, 0.7f, 0.45f}));
    MeshData windows;
    for (const CarWindow& w : carWindows())
        windows.quad(w.centre - w.u - w.v, w.centre + w.u - w.v, w.centre + w.u + w.v, w.centre - w.u + w.v, {});
    addMeshNode(doc, "car01glass", {{"name", "car01glass"}, {"primitives", {primitive(doc, windows, carGlassMat)}}},
                {});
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

// The tail of a jacket: half an elliptic cylinder round the back from the waist to the
// middle of the thighs, 160 columns round by 64 rows down (20,480 triangles), a few
// centimetres off the seat and flush with the hips at its sides, in the trousers' dark band
// (the shirt above keeps its own short outline). It hangs from the pelvis, its top rows
// blended with the lower spine.
MeshData coatTail() {
    MeshData m;
    constexpr int kColumns = 160, kRows = 64;
    constexpr float kTop = 1.1f, kBottom = 0.68f, kHalfWidth = 0.175f, kDepth = 0.14f;
    for (int j = 0; j <= kRows; ++j) {
        const float y = kTop + (kBottom - kTop) * float(j) / float(kRows);
        const float upper = std::clamp((y - 0.98f) / 0.12f, 0.0f, 1.0f);
        const float spine = std::round(upper * 4) / 8; // up to half the spine at the top
        Binding b;
        b.joints = {uint8_t(kPelvis), uint8_t(kSpine), 0, 0};
        b.weights = {1 - spine, spine, 0, 0};
        const float flare = 1 + 0.08f * float(j) / float(kRows);
        for (int i = 0; i <= kColumns; ++i) {
            const float a = kPi * (float(i) / float(kColumns) - 0.5f);
            const float sx = std::sin(a), cz = std::cos(a);
            m.positions.push_back({kHalfWidth * flare * sx, y, kDepth * flare * cz});
            m.normals.push_back(normalize(Vec3{sx / kHalfWidth, 0, cz / kDepth}));
            m.uvs.push_back({float(i) / float(kColumns), 0.52f + 0.21f * float(j) / float(kRows)});
            m.joints.push_back(b.joints);
            m.weights.push_back(b.weights);
        }
    }
    const uint32_t row = kColumns + 1;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row, d = c + 1;
            // Counter-clockwise seen from outside (the back, +z).
            const Vec3 n = cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
            if (dot(n, m.normals[a]) >= 0) m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
            else m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    return m;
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

// A whole-body pose: the pelvis's lift and tilt, the trunk's twist and lean, and each limb's
// swing (positive: forward) and bend.
struct BodyPose {
    Vec3 lift;           // added to the pelvis's rest place
    float tilt = 0;      // the whole body about x (positive: leaning back)
    float twist = 0;     // the trunk about y
    float lean = 0;      // the trunk about x (positive: forward)
    float thigh[2] = {}; // left, right: forward swing
    float knee[2] = {};  // bend (positive: the shin goes back)
    float ankle[2] = {};
    float arm[2] = {};   // upper arm forward swing
    float elbow[2] = {}; // bend
};

void writePose(KeyWriter& w, const BodyPose& p) {
    w.move(kPelvis, restLocal(kPelvis) + p.lift);
    w.rot(kPelvis, aboutX(-p.tilt));
    w.rot(kSpine, quatMultiply(aboutY(p.twist), aboutX(-p.lean)));
    w.rot(kLThigh, aboutX(p.thigh[0]));
    w.rot(kLCalf, aboutX(-p.knee[0]));
    w.rot(kLFoot, aboutX(p.ankle[0]));
    w.rot(kRThigh, aboutX(p.thigh[1]));
    w.rot(kRCalf, aboutX(-p.knee[1]));
    w.rot(kRFoot, aboutX(p.ankle[1]));
    w.rot(kLUpperArm, aboutX(p.arm[0]));
    w.rot(kLForeArm, aboutX(p.elbow[0]));
    w.rot(kRUpperArm, aboutX(p.arm[1]));
    w.rot(kRForeArm, aboutX(p.elbow[1]));
}

// The fighting stance: knees bent, fists up. bob lifts the body.
BodyPose guardStance(float bob = 0) {
    BodyPose p;
    p.lift = {0, -0.03f + bob, 0};
    p.thigh[0] = 0.3f, p.knee[0] = 0.5f, p.ankle[0] = 0.2f;
    p.thigh[1] = -0.1f, p.knee[1] = 0.35f, p.ankle[1] = 0.45f;
    p.arm[0] = 0.9f, p.elbow[0] = 1.5f;
    p.arm[1] = 0.8f, p.elbow[1] = 1.6f;
    return p;
}

// A bell from 0 at `from` through 1 at `peak` back to 0 at `to` (fractions of the clip).
float bell(float f, float from, float peak, float to) {
    if (f <= from || f >= to) return 0;
    return f < peak ? std::sin(0.5f * kPi * (f - from) / (peak - from)) : std::sin(0.5f * kPi * (to - f) / (to - peak));
}

// Arm side 0 left, 1 right: reaches straight forward at full strength.
void punch(BodyPose& p, int side, float k) {
    p.arm[side] += (1.55f - p.arm[side]) * k;
    p.elbow[side] *= 1 - k;
    p.twist += (side == 1 ? -0.35f : 0.35f) * k;
}

// Leg side 0 left, 1 right: lifts the foot forward at full strength, the leg straight.
void kick(BodyPose& p, int side, float k, float height = 1.45f) {
    p.thigh[side] += (height - p.thigh[side]) * k;
    p.knee[side] *= 1 - k;
    p.ankle[side] += 0.4f * k;
    p.tilt += 0.2f * k;
    p.lift.y += 0.04f * k;
}

// Lying down: the body turned by a quarter turn backwards (back) or forwards, the pelvis
// near the floor. k from 0 (standing) to 1 (lying).
void lie(BodyPose& p, bool back, float k) {
    p.tilt += (back ? 1.5f : -1.5f) * k;
    p.lift.y += -0.78f * k;
    for (int s = 0; s < 2; ++s) {
        p.knee[s] *= 1 - 0.7f * k;
        p.thigh[s] *= 1 - 0.7f * k;
        p.arm[s] += (back ? 1.2f : -0.8f) * k;
    }
}

using PoseFn = BodyPose (*)(float f, const SampleHeroMotion& m);

float hitShare(const SampleHeroMotion& m) { return m.hitTime > 0 ? float(m.hitTime / m.length) : 0.4f; }
float endShare(const SampleHeroMotion& m) { return m.endHit > 0 ? float(m.endHit / m.length) : 0.7f; }

BodyPose stepCycle(float f, float stride, float bounce) {
    BodyPose p;
    const float s = std::sin(2 * kPi * f), c = std::cos(2 * kPi * f);
    p.lift = {0, bounce * std::abs(c), 0};
    p.twist = 0.1f * s;
    p.thigh[0] = stride * s, p.knee[0] = 1.2f * stride * std::max(0.0f, -c);
    p.thigh[1] = -stride * s, p.knee[1] = 1.2f * stride * std::max(0.0f, c);
    p.arm[0] = -0.7f * stride * s, p.elbow[0] = 0.3f + stride;
    p.arm[1] = 0.7f * stride * s, p.elbow[1] = 0.3f + stride;
    return p;
}

BodyPose punchMove(int side, float f, const SampleHeroMotion& m) {
    BodyPose p = guardStance();
    punch(p, side, bell(f, 0.05f, hitShare(m), std::min(1.0f, endShare(m) + 0.25f)));
    return p;
}

BodyPose kickMove(int side, float f, const SampleHeroMotion& m, float height = 1.45f) {
    BodyPose p = guardStance();
    kick(p, side, bell(f, 0.05f, hitShare(m), std::min(1.0f, endShare(m) + 0.25f)), height);
    return p;
}

// Jumps: a crouch, the body up to 0.7 m with the legs tucked, and down again; the heroes
// stand on their clips' own height, so the lift is the jump.
BodyPose jumpMove(float f) {
    BodyPose p = guardStance();
    const float tuck = bell(f, 0.1f, 0.5f, 0.9f);
    for (int s = 0; s < 2; ++s) p.thigh[s] += 0.9f * tuck, p.knee[s] += 1.0f * tuck;
    p.lift.y += 0.7f * bell(f, 0.15f, 0.45f, 0.85f);
    p.lift.y -= 0.1f * bell(f, 0, 0.07f, 0.15f) + 0.1f * bell(f, 0.85f, 0.93f, 1.0f);
    return p;
}

// A jump kick: the leg out from the first frame (a jump blends the kick clip in at its
// start while it flies), drawn back at the end; the legs tucked, no lift of its own.
BodyPose jumpKickMove(int side, float f, const SampleHeroMotion& m) {
    BodyPose p = guardStance();
    const int other = 1 - side;
    p.thigh[other] += 0.9f, p.knee[other] += 1.0f;
    const float out = std::max(0.0f, endShare(m) + 0.2f);
    kick(p, side, f < out ? 1.0f : std::max(0.0f, 1 - (f - out) / (1 - out)), 1.5f);
    return p;
}

BodyPose holdMove(float f, bool back, int blow, const SampleHeroMotion& m) {
    BodyPose p = guardStance();
    // Both hands forward at the held one's shoulders.
    for (int s = 0; s < 2; ++s) p.arm[s] = 1.3f, p.elbow[s] = 0.6f;
    if (back) p.lean = 0.15f;
    const float k = bell(f, 0.05f, hitShare(m), std::min(1.0f, endShare(m) + 0.25f));
    if (blow == 1) punch(p, 1, k);
    if (blow == 2) kick(p, 1, k, 1.1f);
    return p;
}

BodyPose hitMove(float f, float back, float down) {
    BodyPose p = guardStance();
    const float k = bell(f, 0, 0.25f, 1.0f);
    p.tilt += back * k;
    p.lean += down * k;
    p.lift.y -= 0.08f * k * (down > 0 ? 1 : 0.3f);
    return p;
}

// The hero chosen on the selection page: the right fist thrown up over the head within the
// clip's first quarter and pumped there to its end, where the clip holds. The selection's
// camera stands in front of the figures, so a blow thrown at it would hardly show, and the
// page leaves for the stage three quarters of a second after the choice.
void cheer(BodyPose& p, float f) {
    const float u = std::clamp((f - 0.04f) / 0.2f, 0.0f, 1.0f), k = u * u * (3 - 2 * u);
    p.arm[1] += (2.95f - p.arm[1]) * k + 0.12f * k * std::sin(6 * kPi * f);
    p.elbow[1] += (0.3f - p.elbow[1]) * k;
    p.twist = -0.2f * k;
    p.lift.y += 0.04f * bell(f, 0.04f, 0.15f, 0.3f);
}

BodyPose clipPose(float f, const SampleHeroMotion& m) {
    const std::string n = m.name;
    if (n == "guard" || n == "selected" || n == "holdweapon") {
        BodyPose p = guardStance(0.015f * std::sin(2 * kPi * f));
        if (n == "selected") cheer(p, f);
        if (n == "holdweapon") p.arm[1] = 0.5f, p.elbow[1] = 0.8f;
        return p;
    }
    if (n == "walk") return stepCycle(f, 0.5f, 0.02f);
    if (n == "run") {
        BodyPose p = stepCycle(f, 0.85f, 0.06f);
        p.lean = 0.2f;
        return p;
    }
    if (n == "turn") {
        BodyPose p = guardStance();
        p.twist = 0.5f * std::sin(kPi * f);
        p.thigh[0] += 0.3f * std::sin(kPi * f);
        return p;
    }
    if (n == "turnpunch" || n == "holdfirmpunch") return punchMove(1, f, m);
    if (n == "turnkick" || n == "holdfirmkick") return kickMove(1, f, m);
    if (n == "superblow") {
        // A spinning kick with the left foot, high.
        BodyPose p = kickMove(0, f, m, 1.7f);
        p.twist += 1.2f * std::sin(kPi * f);
        return p;
    }
    if (n == "runblow" || n == "runkick") {
        BodyPose p = kickMove(1, f, m);
        p.lean -= 0.2f * bell(f, 0, hitShare(m), 1);
        return p;
    }
    if (n == "jump") return jumpMove(f);
    if (n == "jumpkick1") return jumpKickMove(0, f, m);
    if (n == "jumpkick2") return jumpKickMove(0, f, m);
    if (n == "jumpkick3") return jumpKickMove(1, f, m);
    if (n == "backjump") {
        // Up and 1.5 m backwards (the model faces -z).
        BodyPose p = jumpMove(f);
        p.tilt += 0.35f * bell(f, 0.1f, 0.4f, 0.9f);
        p.lift.z += 1.5f * (0.5f - 0.5f * std::cos(kPi * std::min(1.0f, f / 0.85f)));
        return p;
    }
    if (n == "guardhold" || n == "guardholdback") return holdMove(f, n == "guardholdback", 0, m);
    if (n == "holdpunch" || n == "holdbackpunch") return holdMove(f, n == "holdbackpunch", 1, m);
    if (n == "holdkick" || n == "holdbackkick") return holdMove(f, n == "holdbackkick", 2, m);
    if (n == "holdjump" || n == "holdbackjump") {
        BodyPose p = holdMove(f, n == "holdbackjump", 0, m);
        const BodyPose j = jumpMove(f);
        for (int s = 0; s < 2; ++s) p.thigh[s] = j.thigh[s], p.knee[s] = j.knee[s];
        p.lift = j.lift;
        return p;
    }
    if (n == "guardheld" || n == "guardheldback" || n == "hitheld1") {
        BodyPose p = guardStance();
        for (int s = 0; s < 2; ++s) p.arm[s] = 0.2f, p.elbow[s] = 0.4f;
        p.tilt = n == "guardheldback" ? -0.15f : 0.15f;
        if (n == "hitheld1") p.tilt += 0.3f * bell(f, 0, 0.3f, 1);
        return p;
    }
    if (n == "hitlow") return hitMove(f, 0, 0.5f);
    if (n == "hitdown") return hitMove(f, 0, 0.7f);
    if (n == "hitstrong") return hitMove(f, 0.6f, 0);
    if (n == "hitback") return hitMove(f, -0.4f, 0.2f);
    if (n == "fallback" || n == "fallforward") {
        BodyPose p = guardStance();
        lie(p, n == "fallback", std::min(1.0f, f / 0.6f));
        return p;
    }
    if (n == "riseback" || n == "riseforward") {
        BodyPose p = guardStance();
        lie(p, n == "riseback", std::max(0.0f, 1 - f / 0.8f));
        return p;
    }
    if (n == "takingpowerup") {
        BodyPose p = guardStance();
        const float k = bell(f, 0, 0.5f, 1);
        p.lean += 0.6f * k, p.lift.y -= 0.25f * k;
        for (int s = 0; s < 2; ++s) p.knee[s] += 0.8f * k, p.thigh[s] += 0.5f * k;
        p.arm[1] = 0.8f + 0.4f * k, p.elbow[1] = 1.6f * (1 - k);
        return p;
    }
    if (n.rfind("weaponblow", 0) == 0) {
        // A swing of the right arm from above the head forward.
        BodyPose p = guardStance();
        const float k = bell(f, 0, hitShare(m), 1);
        p.arm[1] = 2.6f - 1.1f * k + (1 - k) * 0.2f, p.elbow[1] = 0.3f;
        p.lean += 0.25f * k;
        return p;
    }
    // The combos: their blows' limbs at their hit times (the definitions' "hit").
    if (n == "combo1") {
        BodyPose p = guardStance();
        punch(p, 1, bell(f, 0, 0.15f / 0.9f, 0.3f / 0.9f));
        punch(p, 0, bell(f, 0.3f / 0.9f, 0.45f / 0.9f, 0.6f / 0.9f));
        return p;
    }
    if (n == "combo2") {
        BodyPose p = guardStance();
        punch(p, 0, bell(f, 0, 0.15f, 0.3f));
        punch(p, 1, bell(f, 0.3f, 0.45f, 0.6f));
        // An elbow: the forearm led forward, bent.
        const float k = bell(f, 0.6f, 0.75f, 0.9f);
        p.arm[1] += (1.6f - p.arm[1]) * k, p.elbow[1] = 1.6f * (1 - k) + 1.4f * k, p.twist -= 0.5f * k;
        return p;
    }
    if (n == "combo3") {
        BodyPose p = guardStance();
        kick(p, 1, bell(f, 0, 0.2f / 0.9f, 0.35f / 0.9f));
        kick(p, 0, bell(f, 0.35f / 0.9f, 0.55f / 0.9f, 0.7f / 0.9f));
        return p;
    }
    return guardStance();
}

void writeClips(glb::Document& doc) {
    for (const SampleHeroMotion& m : sampleHeroMotions())
        addClip(doc, m.name, float(m.length), [&m](float f, std::vector<Track>& tr, bool first) {
            KeyWriter w{tr, first};
            writePose(w, clipPose(f, m));
        });
}

// The plain enemies' body at one key: how far the pelvis drops and tilts (a fall lies it
// on its back or front), how far it lies (the legs of a body on the ground go slack: the
// knees nearly straight, the feet stretched along the shins instead of standing on the toes
// in the floor), the spine's bend and twist, the fists' punches and the right kick.
struct EnemyBody {
    float drop = 0, tilt = 0, lie = 0, bend = 0, twist = 0, punchR = 0, punchL = 0, kick = 0, lift = 0;
};

void enemyBodyPose(KeyWriter& w, const EnemyBody& b) {
    const float stance = 1 - 0.8f * b.lie; // how much of the guard's bend the legs keep
    w.move(kPelvis, restLocal(kPelvis) + Vec3{0, -0.03f - b.drop + b.lift, 0});
    w.rot(kPelvis, aboutX(b.tilt));
    w.rot(kSpine, quatMultiply(aboutY(b.twist), aboutX(b.bend)));
    w.rot(kLThigh, aboutX((0.3f + 0.6f * b.lift) * stance));
    w.rot(kLCalf, aboutX((-0.5f - 0.8f * b.lift) * stance));
    w.rot(kLFoot, aboutX(0.2f - 1.2f * b.lie));
    w.rot(kRThigh, aboutX((-0.1f + 1.5f * b.kick + 0.6f * b.lift) * stance));
    w.rot(kRCalf, aboutX((-0.35f - 0.8f * b.lift) * stance));
    w.rot(kRFoot, aboutX(0.45f - 1.45f * b.lie));
    w.rot(kLUpperArm, aboutX(0.9f + 0.6f * b.punchL));
    w.rot(kLForeArm, aboutX(1.5f * (1 - b.punchL)));
    w.rot(kRUpperArm, aboutX(0.8f + 0.7f * b.punchR));
    w.rot(kRForeArm, aboutX(1.6f * (1 - b.punchR)));
}

// The body of an enemy motion at a fraction f of its length.
EnemyBody enemyMotionBody(const std::string& motion, float f) {
    const float once = std::sin(kPi * f);          // up and back once
    const float down = std::min(1.0f, 2.5f * f);   // a fall: down in its first part, then lying
    const float up = 1 - std::min(1.0f, 1.5f * f); // a rise: from lying to standing
    EnemyBody b;
    b.drop = 0.01f * std::sin(2 * kPi * f);
    if (motion == "turn") b.twist = 0.5f * once;
    else if (motion == "wait1" || motion == "wait2") {
        b.twist = 0.3f * std::sin(2 * kPi * f) * (motion == "wait1" ? 1.0f : -1.0f);
        b.drop = 0.06f * std::abs(std::sin(2 * kPi * f));
    } else if (motion == "hitlow" || motion == "hitheld1") b.bend = 0.6f * once;
    else if (motion == "hitdown" || motion == "hitheld2") b.bend = 0.9f * once, b.drop = 0.15f * once;
    else if (motion == "hitstrong") b.bend = -0.7f * once;
    else if (motion == "hitback") b.bend = 0.5f * once, b.twist = 1.2f * once;
    // The body faces -z: a tilt above 0 lays it back onto +z, away from a blow from the
    // front, one below 0 on its face onto -z, away from a blow from behind.
    else if (motion == "fallback" || motion == "riseback") {
        const float k = motion == "fallback" ? down : up;
        b.drop = 0.75f * k, b.tilt = 1.45f * k, b.lie = k;
    } else if (motion == "fallforward" || motion == "riseforward") {
        const float k = motion == "fallforward" ? down : up;
        b.drop = 0.75f * k, b.tilt = -1.45f * k, b.lie = k;
    } else if (motion == "guardheld" || motion == "guardheldback") b.bend = motion == "guardheld" ? -0.2f : 0.2f;
    else if (motion == "punch" || motion == "weaponblow1" || motion == "weaponblow")
        b.punchR = once, b.twist = -0.3f * once;
    else if (motion == "kick") b.kick = once, b.bend = -0.25f * once;
    else if (motion == "combo") {
        b.punchR = f < 0.5f ? std::sin(2 * kPi * f) : 0.0f;
        b.punchL = f >= 0.5f ? std::sin(2 * kPi * (f - 0.5f)) : 0.0f;
        b.twist = 0.35f * (b.punchL - b.punchR);
    } else if (motion == "hold") b.punchR = b.punchL = 0.6f;
    else if (motion == "takingweapon") b.bend = 0.8f * once, b.drop = 0.3f * once;
    else if (motion == "defense") b.punchR = b.punchL = 0.3f, b.bend = 0.2f;
    else if (motion == "superblow") b.twist = 2 * kPi * f, b.punchR = b.punchL = once;
    else if (motion == "jump") b.lift = 0.4f * once;
    // The bosses' own motions.
    else if (motion == "punch1") b.punchR = once, b.twist = -0.25f * once;
    else if (motion == "punch2") b.punchL = once, b.twist = 0.3f * once;
    else if (motion == "headhit") b.bend = 0.7f * once;
    else if (motion == "missile") b.punchR = 0.8f * once, b.bend = -0.15f * once;
    else if (motion == "helicopter") b.punchR = b.punchL = 1.2f, b.lift = 0.2f * once;
    else if (motion == "entering" || motion == "entering2") b.lift = (motion == "entering" ? 0.8f : 0.3f) * once;
    return b;
}

// The walking motions: the walk, the run (longer strides) and the entrance (a walk).
bool walkLike(const std::string& motion) { return motion == "walk" || motion == "run" || motion == "entering"; }

void writeEnemyClip(glb::Document& doc, const SampleEnemyMotion& m) {
    const std::string motion = m.name;
    const float length = float(m.length);
    if (walkLike(motion)) {
        const float stride = motion == "run" ? 0.8f : 0.5f;
        addClip(doc, motion, length, [stride](float f, std::vector<Track>& tr, bool first) {
            KeyWriter w{tr, first};
            const float s = std::sin(2 * kPi * f), c = std::cos(2 * kPi * f);
            w.move(kPelvis, restLocal(kPelvis) + Vec3{0, 0.02f * std::abs(c), 0});
            w.rot(kPelvis, aboutX(0));
            w.rot(kSpine, aboutY(0.1f * s));
            w.rot(kLThigh, aboutX(stride * s));
            w.rot(kLCalf, aboutX(-0.6f * std::max(0.0f, -c)));
            w.rot(kLFoot, aboutX(0));
            w.rot(kRThigh, aboutX(-stride * s));
            w.rot(kRCalf, aboutX(-0.6f * std::max(0.0f, c)));
            w.rot(kRFoot, aboutX(0));
            w.rot(kLUpperArm, aboutX(-0.35f * s));
            w.rot(kLForeArm, aboutX(0.3f));
            w.rot(kRUpperArm, aboutX(0.35f * s));
            w.rot(kRForeArm, aboutX(0.3f));
        });
        return;
    }
    addClip(doc, motion, length, [motion](float f, std::vector<Track>& tr, bool first) {
        KeyWriter w{tr, first};
        enemyBodyPose(w, enemyMotionBody(motion, f));
    });
}

void writeEnemyClips(glb::Document& doc) {
    for (const SampleEnemyMotion& m : sampleEnemyMotions()) writeEnemyClip(doc, m);
}

// A boss: the plain enemies' motions, with its own in place of those of the same name.
void writeBossClips(glb::Document& doc) {
    std::vector<SampleEnemyMotion> own = sampleBossMotions();
    for (const SampleEnemyMotion& m : sampleEnemyMotions()) {
        const bool replaced = std::any_of(own.begin(), own.end(),
                                          [&](const SampleEnemyMotion& b) { return std::string(b.name) == m.name; });
        if (replaced) continue;
        writeEnemyClip(doc, m);
    }
    for (const SampleEnemyMotion& m : own) {
        const std::string motion = m.name;
        addClip(doc, motion, float(m.length), [motion](float f, std::vector<Track>& tr, bool first) {
            KeyWriter w{tr, first};
            enemyBodyPose(w, enemyMotionBody(motion, f));
        });
    }
}

// Roger's bazooka: a node under his right hand, its third axis along the arm toward the
// fingers (the hand's -y), so that it points where the raised arm points.
void writeRogerClips(glb::Document& doc) {
    writeBossClips(doc);
    const int bazooka = doc.add("nodes", node("BIP01 BAZOOKA", {0, -0.12f, 0}, Quat{0.70710678f, 0.70710678f, 0, 0}));
    doc.json()["nodes"][size_t(kRHand)]["children"].push_back(bazooka);
}

// The fighting extras of the remaster's hero: standing on its clips' own height, its feet
// dropped a little, a mouth on its jaw, the hits of its first combo, motion blur on its
// powerful blows and its reach when holding.
nlohmann::json heroRootExtras() {
    return {
        {"heightFromClip", true},
        {"footDrop", 0.02},
        {"mouth",
         {{"axis", {1, 0, 0}},
          {"angle", 0.35},
          {"clips", {{"walk", {{0.2, 0.6}}}, {"combo1", {{0.1, 0.5}}}, {"selected", {{0.2, 0.7}, {0.85, 1.2}}}}}}},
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
        // The swift blows a player throws: the run blow, the super blow, the turning and jumping
        // kicks, the kicking combo and the other combos' last blows (the sandbox's run kick too).
        {"motionBlur",
         {{"runblow", {{0.2, 0.55, 1.0}}},
          {"superblow", {{0.4, 0.9, 1.0}}},
          {"turnkick", {{0.25, 0.5, 0.7}}},
          {"jumpkick1", {{0.25, 0.55, 0.8}}},
          {"jumpkick2", {{0.25, 0.55, 0.8}}},
          {"jumpkick3", {{0.25, 0.55, 0.8}}},
          {"combo1", {{0.3, 0.6, 0.6}}},
          {"combo2", {{0.6, 0.9, 0.8}}},
          {"combo3", {{0.05, 0.35, 0.7}, {0.35, 0.7, 0.9}}},
          {"runkick", {{0.25, 0.6, 0.8}}}}},
        {"holdReach", {{"front", 0.45}, {"back", 0.3}}},
        {"heldLean", {{"front", 0.1}, {"back", 0.05}}}};
}

// The remaster's hero has a ponytail of two bones below its head, a sprung chain.
const Joint kPonytail[] = {
    {"BIP01 PONYTAIL1", kHead, {0, 1.72f, 0.1f}},
    {"BIP01 PONYTAIL2", kJoints, {0, 1.52f, 0.17f}},
};

// A fighter on the biped skeleton: max (the remaster's with its ponytail and fighting
// extras) or the plain enemies' grunt, with the clips its writer adds.
void writeFighter(Output& out, const std::string& name, bool remaster, void (*clips)(glb::Document&)) {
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

    const int skinMat = doc.add("materials", material(name + "_skin", name + ".bmp", "NERS_1LT"));
    nlohmann::json eyes = material(name + "_eyes", "max_eyes.tga", "NERS_1LTAlp");
    eyes["extras"]["ownTexture"] = true;
    const int eyesMat = doc.add("materials", eyes);
    nlohmann::json visor = material(name + "_visor", "", "NERS_1LTAld", {0.6f, 0.8f, 1.0f, 0.45f});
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

    nlohmann::json bodyPrimitives = {primitive(doc, body, skinMat), primitive(doc, eyeStrip, eyesMat), elbowPrim};
    // The remaster's max wears a jacket's tail of some 20,000 triangles: heavy enough that the
    // modern pipeline makes it a level of detail and a shadow proxy.
    if (remaster && name == "max") bodyPrimitives.push_back(primitive(doc, coatTail(), skinMat));
    nlohmann::json bodyMesh = {{"name", "body"}, {"primitives", bodyPrimitives}, {"weights", {0, 0}}};
    MeshData visorBox;
    visorBox.box({-0.11f, 1.64f, -0.13f}, {0.11f, 1.72f, -0.118f}, {}, &head);
    nlohmann::json visorMesh = {{"name", "visor"},
                                {"primitives", {primitive(doc, visorBox, visorMat)}},
                                {"extras", {{"legacy", {{"opaque", false}}}}}};

    const int bodyNode = addMeshNode(doc, name, bodyMesh, {});
    const int visorNode = addMeshNode(doc, name + "_visor", visorMesh, {});

    // One skin over all joints; inverse binds undo each joint's rest placement (file frame).
    std::vector<Mat4> inverseBinds;
    nlohmann::json jointList = nlohmann::json::array();
    for (int j = 0; j < joints; ++j) {
        inverseBinds.push_back(scene::flipZMatrix(translation(-jointAt(j).world)));
        jointList.push_back(j);
    }
    const int skin =
        doc.add("skins", {{"name", name}, {"joints", jointList}, {"inverseBindMatrices", doc.addMat4(inverseBinds)}});
    doc.json()["nodes"][size_t(bodyNode)]["skin"] = skin;
    doc.json()["nodes"][size_t(visorNode)]["skin"] = skin;

    clips(doc);
    save(out, doc, (remaster ? out.remaster : out.classic) / "models" / "characters" / (name + ".glb"));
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
        // Every piece stands at the origin, where the stage places it; the upgrade sits a little
        // higher, so the placements differ between the two.
        const Vec3 at{0, upgraded ? 0.1f : 0.0f, 0};
        addMeshNode(doc, names[i], {{"name", names[i]}, {"primitives", {primitive(doc, m, mat)}}}, at);
    }
    save(out, doc, (upgraded ? out.remaster : out.classic) / "models" / "x" / "powerups.glb");
}

// ---- Effect shells and guide arrows.

// The explosion shell: a small ball of fire with twelve rays, grown and faded by the stage.
// The stage grows a shell by 11 % a tick for its 0.6 s (about 150 times), so it starts at
// a few centimetres: half-faded (0.3 s) its ball is about a metre across and its rays reach
// a metre from its middle, the size of the blast's fireball; only in its last, faint tenth of
// a second does it spread past that. It is unlit, blended as a whole by its fading (no cut-out kind: a shell is no
// surface), and the modern pipeline burns it away through its texture.
void writeShell(Output& out) {
    glb::Document doc;
    nlohmann::json blast = material("blast", "blast.tga", "NERS_1LTAtx");
    blast["extras"]["lighting"] = false;
    const int mat = doc.add("materials", blast);
    MeshData shell;
    auto vertex = [&shell](const Vec3& p, const Vec3& n, float u, float v) {
        shell.positions.push_back(p);
        shell.normals.push_back(n);
        shell.uvs.push_back({u, v});
        return uint32_t(shell.positions.size() - 1);
    };
    // The ball: 12 segments round, 6 from pole to pole, the left half of the texture.
    constexpr float kBall = 0.045f;
    constexpr int kRound = 12, kRings = 6;
    const uint32_t first = uint32_t(shell.positions.size());
    for (int r = 0; r <= kRings; ++r)
        for (int k = 0; k <= kRound; ++k) {
            const float polar = float(r) * kPi / kRings, around = float(k) * 2 * kPi / kRound;
            const Vec3 n{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
            vertex(n * kBall, n, 0.5f * float(k) / kRound, float(r) / kRings);
        }
    for (int r = 0; r < kRings; ++r)
        for (int k = 0; k < kRound; ++k) {
            const uint32_t a = first + uint32_t(r * (kRound + 1) + k), b = a + 1, c = a + kRound + 1, d = c + 1;
            shell.indices.insert(shell.indices.end(), {a, d, c, a, b, d});
        }
    // The rays: towards the twelve corners of an icosahedron, each two crossed blades seen
    // from both sides, the right half of the texture from foot to tip.
    constexpr float kRay = 0.08f, kFoot = 0.014f, kGolden = 1.618034f;
    for (int i = 0; i < 12; ++i) {
        const float a = i & 1 ? -1.0f : 1.0f, b = i & 2 ? -kGolden : kGolden;
        const Vec3 corner = i < 4 ? Vec3{0, a, b} : i < 8 ? Vec3{a, b, 0} : Vec3{b, 0, a};
        const Vec3 dir = normalize(corner);
        const Vec3 side = normalize(cross(dir, std::fabs(dir.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
        for (const Vec3& s : {side, cross(dir, side)}) {
            const Vec3 n = normalize(cross(s, dir));
            for (float facing : {1.0f, -1.0f}) {
                const uint32_t p = vertex(dir * 0.02f - s * kFoot, n * facing, 0.5f, 0);
                const uint32_t q = vertex(dir * 0.02f + s * kFoot, n * facing, 1.0f, 0);
                const uint32_t t = vertex(dir * kRay, n * facing, 0.75f, 1);
                if (facing > 0) shell.indices.insert(shell.indices.end(), {p, q, t});
                else shell.indices.insert(shell.indices.end(), {q, p, t});
            }
        }
    }
    addMeshNode(doc, "blast", {{"name", "blast"}, {"primitives", {primitive(doc, shell, mat)}}}, {});
    save(out, doc, out.classic / "models" / "x" / "poligonalgfx2.glb");

    // The hero alfred's own shell and the weapons' pick-up marker ("mesh0"): a ring standing
    // in the xy plane, which the marker lays flat with a quarter turn. One model serves two
    // sizes: the marker scales it up to 3 times as it pulses round a lying weapon, and the
    // hero's finisher grows it some 160 times over its 0.6 s, as the stage grows a blast shell.
    // A ring 18 cm across is a marker some 60 cm across at its largest and, half faded, a ring
    // of about two and a half metres round the blow; a ring a metre across was, half faded, a
    // hoop of 13 metres across the street and the screen.
    glb::Document ring;
    const int ringMat = ring.add("materials", material("ring", "particle.bmp", "NERS_1LTAlp", {0.6f, 0.8f, 1, 1}));
    MeshData r;
    constexpr float kRingRadius = 0.09f;
    const Vec3 bead{0.018f, 0.018f, 0.005f};
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * kPi / 6;
        const Vec3 c{kRingRadius * std::cos(a), kRingRadius * std::sin(a), 0};
        r.box(c - bead, c + bead, {0, 0, 1, 1});
    }
    addMeshNode(ring, "mesh0", {{"name", "mesh0"}, {"primitives", {primitive(ring, r, ringMat)}}}, {});
    save(out, ring, out.classic / "models" / "x" / "poligonalgfx1.glb");
}

// Three guide arrows lying flat, pointing along +z: short, long and double. Like the 2001
// arrows, each is a flat card with the arrow's picture on it (the alpha test cuts its shape
// out), the picture's u running from the tail to the tip along the arrow; the double arrow is
// two cards one after the other.
void writeArrows(Output& out) {
    glb::Document doc;
    const int mat = doc.add("materials", material("arrow", "arrow.tga", "NERS_1LTAtx"));
    // Where the picture's tail and tip lie on it, and its arrow's half width at the head's
    // base as a share of the card's half width.
    constexpr float kTail = 0.271f, kTip = 0.746f, kHalfWidth = 0.9f;
    auto card = [&](MeshData& m, float tail, float tip, float halfWidth) {
        const float perU = (tip - tail) / (kTip - kTail);
        const float z0 = tail - kTail * perU, z1 = tip + (1 - kTip) * perU, w = halfWidth / kHalfWidth;
        m.quad({-w, 0.01f, z0}, {-w, 0.01f, z1}, {w, 0.01f, z1}, {w, 0.01f, z0}, {});
    };
    for (int k = 0; k < 3; ++k) {
        MeshData m;
        const float shaft = 0.6f + 0.4f * float(k);
        if (k == 2) {
            card(m, -shaft, 0.2f, 0.4f);
            card(m, 0.2f, 0.85f, 0.4f);
        } else {
            card(m, -shaft, 0.4f, 0.4f);
        }
        const std::string name = "arrow" + std::to_string(k + 1);
        addMeshNode(doc, name, {{"name", name}, {"primitives", {primitive(doc, m, mat)}}}, {});
    }
    save(out, doc, out.classic / "models" / "x" / "arrows.glb");
}

// ---- The hand weapons and the shots.

// The nine weapons, each with its grip at the origin: the blades, clubs and tubes run along
// +z (the hand's third axis), the two guns' barrels along +x, their nodes turned a quarter
// turn about z so that they lie flat once the stage turns them back. Then the shots, flying
// along +x: the missile, the bullet, the bomb and the muzzle flash.
void writeWeapons(Output& out) {
    glb::Document doc;
    const int wood = doc.add("materials", material("wood", "", "NERS_1L", {0.55f, 0.35f, 0.18f, 1}));
    const int steel = doc.add("materials", material("steel", "", "NERS_1L", {0.75f, 0.78f, 0.82f, 1}));
    const int dark = doc.add("materials", material("gunmetal", "", "NERS_1L", {0.22f, 0.24f, 0.26f, 1}));
    const int olive = doc.add("materials", material("olive", "", "NERS_1L", {0.35f, 0.42f, 0.2f, 1}));
    const int brass = doc.add("materials", material("brass", "", "NERS_1L", {0.95f, 0.75f, 0.25f, 1}));
    const int flashMat = doc.add("materials", material("flash", "particle.bmp", "NERS_1LTAlp", {1, 0.85f, 0.4f, 1}));
    struct Piece {
        Vec3 lo, hi;
        int material;
    };
    auto weapon = [&](const std::string& name, const std::vector<Piece>& pieces, const Quat& turn, const Vec3& at) {
        nlohmann::json prims = nlohmann::json::array();
        for (const Piece& p : pieces) {
            MeshData m;
            m.box(p.lo, p.hi, {});
            prims.push_back(primitive(doc, m, p.material));
        }
        const int mesh = doc.add("meshes", {{"name", name}, {"primitives", prims}});
        nlohmann::json n = node(name, at, turn);
        n["mesh"] = mesh;
        doc.addRoot(doc.add("nodes", n));
    };
    const Quat flat{};
    const Quat gunTurn = quatFromAxisAngle({0, 0, 1}, kPi / 2);
    // Laid on the floor, the weapons stand a little over their place (the guns' nodes hold
    // that lift in the frame that the stage turns back).
    const Vec3 lift{0, 0.06f, 0}, gunLift{-0.06f, 0, 0};
    weapon("mazza",
           {{{-0.025f, -0.025f, -0.1f}, {0.025f, 0.025f, 0.35f}, wood},
            {{-0.05f, -0.05f, 0.35f}, {0.05f, 0.05f, 0.65f}, wood}},
           flat, lift);
    weapon("sbarra", {{{-0.02f, -0.02f, -0.1f}, {0.02f, 0.02f, 0.55f}, steel}}, flat, lift);
    weapon("mazzagolf",
           {{{-0.012f, -0.012f, -0.1f}, {0.012f, 0.012f, 0.66f}, steel},
            {{-0.02f, -0.03f, 0.64f}, {0.09f, 0.03f, 0.74f}, dark}},
           flat, lift);
    weapon("coltello",
           {{{-0.015f, -0.015f, -0.05f}, {0.015f, 0.015f, 0.08f}, dark},
            {{-0.005f, -0.022f, 0.08f}, {0.005f, 0.022f, 0.3f}, steel}},
           flat, lift);
    weapon("spada",
           {{{-0.015f, -0.015f, -0.12f}, {0.015f, 0.015f, 0.08f}, dark},
            {{-0.09f, -0.02f, 0.08f}, {0.09f, 0.02f, 0.11f}, brass},
            {{-0.008f, -0.032f, 0.11f}, {0.008f, 0.032f, 0.66f}, steel}},
           flat, lift);
    weapon("bazooka01",
           {{{-0.07f, -0.07f, -0.6f}, {0.07f, 0.07f, 0.6f}, olive},
            {{-0.02f, -0.16f, -0.05f}, {0.02f, -0.07f, 0.03f}, dark}},
           flat, lift);
    weapon("mitra01",
           {{{-0.18f, -0.05f, -0.03f}, {0.24f, 0.04f, 0.03f}, dark},
            {{0.24f, -0.015f, -0.015f}, {0.44f, 0.015f, 0.015f}, dark},
            {{-0.02f, -0.2f, -0.02f}, {0.03f, -0.05f, 0.02f}, dark}},
           gunTurn, gunLift);
    weapon("pistola01",
           {{{-0.04f, -0.03f, -0.02f}, {0.2f, 0.03f, 0.02f}, dark},
            {{-0.04f, -0.14f, -0.018f}, {0.02f, -0.03f, 0.018f}, dark}},
           gunTurn, gunLift);
    weapon("badile01",
           {{{-0.018f, -0.018f, -0.1f}, {0.018f, 0.018f, 0.7f}, wood},
            {{-0.11f, -0.012f, 0.7f}, {0.11f, 0.012f, 0.98f}, steel}},
           flat, lift);
    weapon("missile01",
           {{{-0.25f, -0.05f, -0.05f}, {0.2f, 0.05f, 0.05f}, olive},
            {{0.2f, -0.035f, -0.035f}, {0.28f, 0.035f, 0.035f}, brass},
            {{-0.25f, -0.11f, -0.01f}, {-0.15f, 0.11f, 0.01f}, dark}},
           flat, {});
    weapon("proiettile", {{{-0.08f, -0.015f, -0.015f}, {0.08f, 0.015f, 0.015f}, brass}}, flat, {});
    weapon("bomba01",
           {{{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, dark}, {{-0.02f, 0.1f, -0.02f}, {0.02f, 0.16f, 0.02f}, brass}},
           flat, {});
    weapon("sparogfx01", {{{0, -0.07f, -0.07f}, {0.18f, 0.07f, 0.07f}, flashMat}}, flat, {});
    save(out, doc, out.classic / "models" / "x" / "weapons.glb");
}

} // namespace

void writeModels(Output& out) {
    writeShell(out);
    writeArrows(out);
    writeStage(out);
    writeStageScene(out);
    // The 2001 game's hero in the classic tree, the remaster's in its own: a fighter with both
    // draws the 2001 one under the classic pipeline, posed after the remaster's.
    // The four heroes share the skeleton and the clips; their skins differ.
    for (const char* hero : {"max", "alfred", "bruce", "lisa"}) {
        writeFighter(out, hero, false, writeClips);
        writeFighter(out, hero, true, writeClips);
    }
    writeFighter(out, "grunt", false, writeEnemyClips);
    writeFighter(out, "cj100", false, writeBossClips);
    writeFighter(out, "mrdrug", false, writeBossClips);
    writeFighter(out, "roger", false, writeRogerClips);
    writePowerUps(out, false);
    writePowerUps(out, true);
    writeWeapons(out);
}

} // namespace vorn::assetgen

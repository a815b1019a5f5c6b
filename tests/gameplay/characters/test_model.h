#pragma once
// A small synthetic fighter for the character tests: the biped hierarchy of the sample
// characters (two-bone legs and arms, a spine, a head) as an in-memory model standing at the
// origin facing −z, every node but the root a joint of the skin (joint j is node j + 1), a
// skin sample of boxes around the bones, one skinned mesh part, joint boxes and a few clips;
// and a fighter made of it on a stage world of its own.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/world/stage_world.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::test {

enum BipNode : int32_t {
    kBip = 0,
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
    kLFinger,
    kBipNodes
};

struct BipJoint {
    const char* name;
    int32_t parent;
    Vec3 world; // rest position: standing, feet on the floor, left side +x
};

inline const BipJoint* bipJoints() {
    static const BipJoint joints[kBipNodes] = {
        {"BIP01", -1, {0, 0.95f, 0}},
        {"BIP01 PELVIS", kBip, {0, 0.95f, 0}},
        {"BIP01 L THIGH", kPelvis, {0.1f, 0.9f, 0}},
        {"BIP01 L CALF", kLThigh, {0.1f, 0.5f, 0}},
        {"BIP01 L FOOT", kLCalf, {0.1f, 0.1f, 0}},
        {"BIP01 L TOE0", kLFoot, {0.1f, 0.03f, -0.14f}},
        {"BIP01 R THIGH", kPelvis, {-0.1f, 0.9f, 0}},
        {"BIP01 R CALF", kRThigh, {-0.1f, 0.5f, 0}},
        {"BIP01 R FOOT", kRCalf, {-0.1f, 0.1f, 0}},
        {"BIP01 R TOE0", kRFoot, {-0.1f, 0.03f, -0.14f}},
        {"BIP01 SPINE", kPelvis, {0, 1.05f, 0}},
        {"BIP01 SPINE1", kSpine, {0, 1.25f, 0}},
        {"BIP01 NECK", kSpine1, {0, 1.47f, 0}},
        {"BIP01 HEAD", kNeck, {0, 1.55f, 0}},
        {"BIP01 JAW", kHead, {0, 1.58f, -0.05f}},
        {"BIP01 L CLAVICLE", kNeck, {0.05f, 1.44f, 0}},
        {"BIP01 L UPPERARM", kLClavicle, {0.21f, 1.44f, 0}},
        {"BIP01 L FOREARM", kLUpperArm, {0.21f, 1.17f, 0}},
        {"BIP01 L HAND", kLForeArm, {0.21f, 0.94f, 0}},
        {"BIP01 R CLAVICLE", kNeck, {-0.05f, 1.44f, 0}},
        {"BIP01 R UPPERARM", kRClavicle, {-0.21f, 1.44f, 0}},
        {"BIP01 R FOREARM", kRUpperArm, {-0.21f, 1.17f, 0}},
        {"BIP01 R HAND", kRForeArm, {-0.21f, 0.94f, 0}},
        {"BIP01 L FINGER0", kLHand, {0.21f, 0.86f, 0}},
    };
    return joints;
}

inline int32_t jointOfNode(int32_t node) { return node - 1; }

inline nlohmann::json bipBones() {
    return {{"head", "BIP01 HEAD"},
            {"neck", "BIP01 NECK"},
            {"pelvis", "BIP01 PELVIS"},
            {"spine", "BIP01 SPINE"},
            {"lFoot", "BIP01 L FOOT"},
            {"rFoot", "BIP01 R FOOT"},
            {"lHand", "BIP01 L HAND"},
            {"rHand", "bip01 r hand"},
            {"lCalf", "BIP01 L CALF"},
            {"rCalf", "BIP01 R CALF"},
            {"lUpperArm", "BIP01 L UPPERARM"},
            {"rUpperArm", "BIP01 R UPPERARM"}};
}

inline gameplay::CharacterDef bipDef(nlohmann::json bones = bipBones()) {
    return *gameplay::readCharacterDef({{"id", "bip"}, {"bones", std::move(bones)}});
}

// One rotation or translation track of a test clip.
struct TestTrack {
    int32_t node = 0;
    int kind = 1; // 0 translation, 1 rotation
    std::vector<float> times;
    std::vector<Quat> rotations;
    std::vector<Vec3> values;
};

inline scene::Model::Animation testAnimation(const std::string& name, const std::vector<TestTrack>& tracks) {
    scene::Model::Animation a;
    a.name = name;
    for (const TestTrack& t : tracks) {
        scene::Model::Channel& c = a.channels.emplace_back();
        c.node = t.node;
        c.kind = t.kind;
        c.times = t.times;
        c.rotations = t.rotations;
        c.values = t.values;
        if (!t.times.empty()) a.duration = std::max(a.duration, t.times.back());
    }
    return a;
}

// The local rest translation of a node (its world position less its parent's).
inline Vec3 bipLocal(int32_t node) {
    const BipJoint& j = bipJoints()[node];
    return j.parent < 0 ? j.world : j.world - bipJoints()[j.parent].world;
}

// The skin sample: per joint a group of the eight corners of a box around its bone (from its
// node down to its first child, or a short stub for a leaf), all weight on that joint.
inline void addBipSample(scene::Model& m) {
    const BipJoint* joints = bipJoints();
    for (int32_t node = 1; node < kBipNodes; ++node) {
        Vec3 a = joints[node].world, b = a + Vec3{0, 0, -0.05f}; // a leaf: a short stub forward
        for (int32_t c = 1; c < kBipNodes; ++c)
            if (joints[c].parent == node) {
                b = joints[c].world;
                break;
            }
        if (node == kLFoot || node == kRFoot) b = {a.x, 0.0f, a.z - 0.1f}; // the sole
        scene::SkinGroup g;
        g.first = int(m.skinSample.size());
        g.joint = jointOfNode(node);
        g.node = node;
        const float r = 0.04f;
        const Vec3 lo{std::min(a.x, b.x) - r, std::min(a.y, b.y), std::min(a.z, b.z) - r};
        const Vec3 hi{std::max(a.x, b.x) + r, std::max(a.y, b.y), std::max(a.z, b.z) + r};
        for (int k = 0; k < 8; ++k) {
            scene::SkinPoint p;
            p.position = {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
            p.weights = {1, 0, 0, 0};
            p.joints = {uint8_t(g.joint), 0, 0, 0};
            p.group = int(m.skinGroups.size());
            g.radius = std::max(g.radius, length(p.position - a));
            m.skinSample.push_back(p);
        }
        g.count = 8;
        m.skinGroups.push_back(g);
        m.jointBoxes.push_back({g.joint, node, lo - a, hi - a});
    }
    m.skinPoints = m.skinSample;
}

// The biped as a model: the skeleton, the skin, one skinned mesh part on a node of its own
// ("body", after the skeleton), one material, the skin sample, and the given animations.
inline std::shared_ptr<scene::Model> bipModel(std::vector<scene::Model::Animation> animations = {},
                                              const std::string& rootExtras = "") {
    auto m = std::make_shared<scene::Model>();
    m->name = "bip";
    const BipJoint* joints = bipJoints();
    for (int32_t i = 0; i < kBipNodes; ++i) {
        scene::Model::Node& n = m->nodes.emplace_back();
        n.name = joints[i].name;
        n.parent = joints[i].parent;
        n.translation = bipLocal(i);
        if (n.parent >= 0) m->nodes[size_t(n.parent)].children.push_back(i);
        else m->roots.push_back(i);
    }
    m->nodes[kBip].extras = rootExtras;
    scene::Model::Skin& skin = m->skins.emplace_back();
    for (int32_t i = 1; i < kBipNodes; ++i) {
        skin.joints.push_back(i);
        skin.inverseBinds.push_back(translation(-joints[i].world));
    }
    scene::Model::Node& body = m->nodes.emplace_back();
    body.name = "body";
    body.mesh = 0;
    body.skin = 0;
    m->roots.push_back(kBipNodes);
    scene::Model::Mesh& mesh = m->meshes.emplace_back();
    mesh.name = "body";
    scene::GpuMesh& part = mesh.parts.emplace_back();
    part.name = "characters/bip:body";
    part.skinned = true;
    part.material = 0;
    part.indexCount = 36;
    auto material = std::make_unique<MeshMaterial>();
    material->name = "bip_skin";
    m->materials.push_back(std::move(material));
    addBipSample(*m);
    m->animations = std::move(animations);
    return m;
}

// A fighter with nothing of its own to do: the base's behaviour only.
struct TestFighter : gameplay::Character {
    TestFighter(gameplay::StageWorld& w, std::shared_ptr<gameplay::CharacterAssets> a, gl::Texture* skin = nullptr)
        : Character(w, std::move(a), skin) {}
    void update() override {}
    int32_t receiveBlow(const gameplay::Blow&) override { return 0; }
    bool isHero() const override { return false; }
};

// A stage world of its own with the settings it reads, at a 12.5 ms step.
struct FighterWorld {
    FighterWorld() {
        context.settings = &settings;
        world.context = &context;
        world.step = 0.0125f;
        world.tickRatio = 1;
    }
    FighterWorld(const FighterWorld&) = delete;
    FighterWorld& operator=(const FighterWorld&) = delete;

    std::shared_ptr<gameplay::CharacterAssets> assets(std::shared_ptr<scene::Model> model,
                                                      nlohmann::json definition = {}) {
        if (!definition.contains("id")) definition["id"] = "bip";
        if (!definition.contains("bones")) definition["bones"] = bipBones();
        auto a = std::make_shared<gameplay::CharacterAssets>();
        a->def = gameplay::readCharacterDef(definition);
        a->model = std::move(model);
        return a;
    }
    // A floor under everything at height 0, and more floors when asked.
    void addFloor(float x0, float z0, float x1, float z1, float y) {
        gameplay::FloorRect f;
        f.set(-1, x0, z0, x1, z0, x1, z1, x0, z1, y);
        world.planes.addFloor(f);
    }

    Settings settings;
    GameContext context;
    gameplay::StageWorld world;
    render::RenderWorld frame;
};

} // namespace vorn::test

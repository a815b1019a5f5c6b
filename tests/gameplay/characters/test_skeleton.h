/*
 * Builds a biped node tree from a constant table, together with a character definition that names
 * its bones by alias. The enum values, the table rows and the parent indices all use the same
 * numbering, so they have to change together. bipBones() refers to nodes by name instead, and
 * bipDef() wraps those aliases in the smallest definition used here.
 */
#pragma once
// A generated biped skeleton: the hierarchy the sample characters use, every node but the
// root a joint of the skin (joint j is node j + 1), with its bone aliases.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gameplay/characters/character_def.h"
#include "gameplay/characters/skeleton.h"

namespace vorn::test {

// An enumerator is the row of its node in bipSkeleton's table, so a new node needs an enumerator
// and a row at the same place. kBipNodes must stay last because it serves as the count, 24.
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

inline gameplay::SkeletonNodes bipSkeleton() {
    const std::pair<const char*, int32_t> nodes[] = {
        {"BIP01", -1},
        {"BIP01 PELVIS", kBip},
        {"BIP01 L THIGH", kPelvis},
        {"BIP01 L CALF", kLThigh},
        {"BIP01 L FOOT", kLCalf},
        {"BIP01 L TOE0", kLFoot},
        {"BIP01 R THIGH", kPelvis},
        {"BIP01 R CALF", kRThigh},
        {"BIP01 R FOOT", kRCalf},
        {"BIP01 R TOE0", kRFoot},
        {"BIP01 SPINE", kPelvis},
        {"BIP01 SPINE1", kSpine},
        {"BIP01 NECK", kSpine1},
        {"BIP01 HEAD", kNeck},
        {"BIP01 JAW", kHead},
        {"BIP01 L CLAVICLE", kNeck},
        {"BIP01 L UPPERARM", kLClavicle},
        {"BIP01 L FOREARM", kLUpperArm},
        {"BIP01 L HAND", kLForeArm},
        {"BIP01 R CLAVICLE", kNeck},
        {"BIP01 R UPPERARM", kRClavicle},
        {"BIP01 R FOREARM", kRUpperArm},
        {"BIP01 R HAND", kRForeArm},
        {"BIP01 L FINGER0", kLHand},
    };
    gameplay::SkeletonNodes s;
    // Rows stand after their parents: BIP01 L FINGER0 is node 23 and hangs from kLHand, node 18.
    for (const auto& [name, parent] : nodes) {
        s.names.push_back(name);
        s.parents.push_back(parent);
    }
    // Starting at 1 leaves the root out, which gives 23 joints for 24 nodes.
    for (int32_t n = 1; n < kBipNodes; ++n) s.jointNodes.push_back(n);
    return s;
}

// The rHand name is in lower case while the node is in upper case, so it resolves only where names
// are compared without regard to case.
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

// The aliases come by value, so a test can pass a changed copy of bipBones().
inline gameplay::CharacterDef bipDef(nlohmann::json bones = bipBones()) {
    return *gameplay::readCharacterDef({{"id", "bip"}, {"bones", std::move(bones)}});
}

} // namespace vorn::test

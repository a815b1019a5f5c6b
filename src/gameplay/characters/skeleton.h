#pragma once
// What the bone tables of a fighter read of its model: the node tree and the first skin's
// joints, copied once when the fighter is made.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gameplay {

struct CharacterDef;

struct SkeletonNodes {
    std::vector<std::string> names;  // per node
    std::vector<int32_t> parents;    // per node, −1 for a root
    std::vector<int32_t> jointNodes; // the node of each joint of the first skin; empty without one

    int32_t nodeCount() const { return int32_t(parents.size()); }
    // The node of that name, compared without regard to case; −1 when none.
    int32_t findNode(std::string_view name) const;
    // The parent of a node; −1 for a root and for an index outside the tree.
    int32_t parentOf(int32_t node) const;
    // Whether walking up from node (itself included) reaches bone; false when either is −1.
    bool liesBelow(int32_t node, int32_t bone) const;
    // The node of a joint of the first skin; −1 outside the joint list.
    int32_t jointNode(int32_t joint) const;
};

// The node that the definition's bones map the alias to; −1 when the alias has no entry,
// an empty one, or names a node the model lacks. An alias is never a node name itself.
int32_t boneIndex(const SkeletonNodes& skeleton, const CharacterDef& def, const std::string& alias);

} // namespace vorn::gameplay

/*
 * Name lookup and upward walks over a model's node tree, held as parallel tables indexed by node
 * number; a failed lookup or a bad index gives -1 or false, and boneIndex passes an alias through
 * the character definition to findNode.
 */
#include "gameplay/characters/skeleton.h"

#include <cctype>

#include "gameplay/characters/character_def.h"

namespace vorn::gameplay {

static bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Scans from the front, so the lowest index wins when several names differ only by case.
int32_t SkeletonNodes::findNode(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (sameIgnoringCase(names[i], name)) return int32_t(i);
    return -1;
}

int32_t SkeletonNodes::parentOf(int32_t node) const {
    return node >= 0 && node < nodeCount() ? parents[size_t(node)] : -1;
}

bool SkeletonNodes::liesBelow(int32_t node, int32_t bone) const {
    if (bone < 0) return false;
    // A broken tree with a loop must not hang the walk: no path is longer than the tree.
    for (int32_t steps = 0; node >= 0 && node < nodeCount() && steps <= nodeCount(); ++steps) {
        if (node == bone) return true;
        node = parents[size_t(node)];
    }
    return false;
}

int32_t SkeletonNodes::jointNode(int32_t joint) const {
    return joint >= 0 && joint < int32_t(jointNodes.size()) ? jointNodes[size_t(joint)] : -1;
}

int32_t boneIndex(const SkeletonNodes& skeleton, const CharacterDef& def, const std::string& alias) {
    const std::string& node = def.find(alias);
    // An empty name never reaches the search, where it would match a nameless node.
    return node.empty() ? -1 : skeleton.findNode(node);
}

} // namespace vorn::gameplay

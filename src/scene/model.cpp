/*
 * Poses a model's node tree and answers lookups on it by name, parent and joint. A pose starts
 * from the rest pose, sized to the nodes, and its local transforms may then change. The matrix
 * pass turns them into world matrices, parents before children, and from those into the first
 * skin's matrices. A subtree pass reuses world matrices that an earlier full pass left in the same
 * pose. Small helpers mirror matrices across Z and pack skin weights into bytes.
 */
#include "scene/model.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

namespace vorn::scene {

Model::Model() = default;
Model::~Model() = default;
// The parts' raw vertexArray pointers survive a move, because the arrays sit behind unique_ptr and
// do not change address.
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;

Model& Model::adopt(Model& other) {
    // Without this test, adopting itself would end with the model reset to empty.
    if (&other != this) {
        *this = std::move(other);
        // A move leaves plain members such as the bounds as they were, so the emptiness has to be
        // assigned.
        other = Model();
    }
    return *this;
}

Mat4 flipZMatrix(const Mat4& m) {
    Mat4 r = m;
    // These are the entries with exactly one index on the Z axis. m[10] has both there, so its two
    // sign changes cancel; mirroring twice gives the input back.
    for (int i : {2, 6, 8, 9, 11, 14}) r.m[i] = -r.m[i];
    return r;
}

QuantizedWeights quantizeSkinWeights(const std::array<int, 4>& joints, const std::array<float, 4>& weights) {
    QuantizedWeights q;
    // In double, so that no finite weights overflow the sum; NaN counts as 0.
    std::array<double, 4> w{};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        w[i] = weights[i] > 0 ? std::min(double(weights[i]), double(std::numeric_limits<float>::max())) : 0.0;
        sum += w[i];
    }
    // With no positive weight the first joint takes the full 255, so the bytes still sum to 255.
    std::array<double, 4> x{255, 0, 0, 0};
    if (sum > 0)
        for (int i = 0; i < 4; ++i) x[i] = w[i] / sum * 255.0;
    // Truncation loses a few units, handed out again below. Weights 0.5, 0.25, 0.25, 0 scale to
    // 127.5, 63.75, 63.75, 0 and truncate to 253 in total; the two missing units go to the second
    // and third, giving 127, 64, 64, 0.
    std::array<int, 4> whole{};
    std::array<double, 4> frac{};
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        whole[i] = int(x[i]);
        frac[i] = x[i] - double(whole[i]);
        total += whole[i];
    }
    // The missing units go to the largest remainders (the lowest index on a tie).
    while (total < 255) {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (frac[i] > frac[best]) best = i;
        ++whole[best];
        // Puts this slot behind those not yet raised, so one remainder does not collect several
        // units.
        frac[best] = -1;
        ++total;
    }
    // Compares the weights as read, since rounding to bytes can make different weights equal; a
    // tie keeps the lower index.
    int main = 0;
    for (int i = 1; i < 4; ++i)
        if (weights[i] > weights[main]) main = i;
    for (int i = 0; i < 4; ++i) {
        q.weights[i] = uint8_t(std::clamp(whole[i], 0, 255));
        q.joints[i] = uint8_t(joints[i] >= 0 && joints[i] <= 255 ? joints[i] : 255);
    }
    // Not clamped: joint 300 is stored as byte 255 above but stays 300 here.
    q.mainJoint = joints[main];
    return q;
}

Pose Model::restPose() const {
    Pose p;
    const size_t n = nodes.size();
    p.translations.resize(n);
    p.rotations.resize(n);
    p.scales.resize(n);
    for (size_t i = 0; i < n; ++i) {
        p.translations[i] = nodes[i].translation;
        p.rotations[i] = nodes[i].rotation;
        p.scales[i] = nodes[i].scale;
    }
    p.world.assign(n, Mat4());
    if (!skins.empty()) p.skin.assign(skins[0].joints.size(), Mat4());
    return p;
}

Mat4 Model::localMatrix(const Pose& pose, int node) const {
    const Node& nd = nodes[size_t(node)];
    // A fixed matrix wins over the pose, so changing such a node's translation, rotation or scale
    // in the pose has no effect.
    if (nd.hasMatrix) return nd.matrix;
    const Vec3& t = pose.translations[size_t(node)];
    const Vec3& s = pose.scales[size_t(node)];
    Mat4 r = rotation(pose.rotations[size_t(node)]);
    if (!(s.x == 1 && s.y == 1 && s.z == 1)) {
        // Scaling each basis vector by its own factor applies the scale before the rotation, along
        // the node's own axes.
        for (int i = 0; i < 3; ++i) {
            r.m[i] *= s.x;
            r.m[4 + i] *= s.y;
            r.m[8 + i] *= s.z;
        }
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

namespace {

// World matrices from the start nodes down (depth first with an explicit stack: children after
// their parent, in order), then the skin matrices of the joints reached (of all joints when
// every root was a start). The scratch is kept between calls, so that posing every frame
// allocates nothing.
void poseFrom(const Model& model, Pose& pose, const std::vector<int>& starts, const Mat4& root, bool everyNode) {
    const size_t n = model.nodes.size();
    if (pose.world.size() < n) pose.world.resize(n);
    static thread_local std::vector<int> stack;
    static thread_local std::vector<uint8_t> reached;
    stack.clear();
    stack.reserve(n);
    // With everyNode set, joints that no root leads to also get their skin matrix refreshed.
    reached.assign(n, everyNode ? 1 : 0);
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        if (*it >= 0 && size_t(*it) < n) stack.push_back(*it);
    size_t visits = 0;
    // A tree visits each node at most once, so n visits are enough, and a loop among the children
    // cannot run on forever.
    while (!stack.empty() && visits++ < n) {
        const int i = stack.back();
        stack.pop_back();
        reached[size_t(i)] = 1;
        const Model::Node& nd = model.nodes[size_t(i)];
        // The parent is already done, except above a subtree's top, where the pose's existing
        // matrix is used.
        const Mat4& parentWorld = nd.parent >= 0 ? pose.world[size_t(nd.parent)] : root;
        pose.world[size_t(i)] = multiply(model.localMatrix(pose, i), parentWorld);
        for (auto c = nd.children.rbegin(); c != nd.children.rend(); ++c) stack.push_back(*c);
    }
    if (model.skins.empty()) return;
    const Model::Skin& skin = model.skins[0];
    pose.skin.resize(skin.joints.size());
    // A joint without an inverse bind, out of range or not reached keeps the skin matrix it had. A
    // negative index becomes huge as size_t and fails the range test.
    for (size_t j = 0; j < skin.joints.size() && j < skin.inverseBinds.size(); ++j)
        if (size_t(skin.joints[j]) < n && reached[size_t(skin.joints[j])])
            pose.skin[j] = multiply(skin.inverseBinds[j], pose.world[size_t(skin.joints[j])]);
}

} // namespace

void Model::computeMatrices(Pose& pose, const Mat4& root) const { poseFrom(*this, pose, roots, root, true); }

void Model::computeSubtree(Pose& pose, int top, const Mat4& root) const {
    // The parent's world matrix is read from the pose, so a pose whose world list is too short is
    // left untouched.
    if (top < 0 || size_t(top) >= nodes.size() || pose.world.size() < nodes.size()) return;
    static thread_local std::vector<int> start(1);
    start[0] = top;
    poseFrom(*this, pose, start, root, false);
}

namespace {
// Folds ASCII only, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
char foldedLetter(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldedLetter(a[i]) != foldedLetter(b[i])) return false;
    return true;
}

std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = foldedLetter(c);
    return folded;
}
} // namespace

int Model::findNode(std::string_view wanted) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (sameName(nodes[i].name, wanted)) return int(i);
    return -1;
}

std::vector<int> Model::matchNodes(const Model& other) const {
    std::unordered_map<std::string, int> first;
    first.reserve(nodes.size());
    // try_emplace keeps the first index of a repeated name, as findNode does: with "Hand" at 3 and
    // "HAND" at 7, both spellings give 3.
    for (size_t i = 0; i < nodes.size(); ++i) first.try_emplace(foldedName(nodes[i].name), int(i));
    std::vector<int> matched(other.nodes.size(), -1);
    for (size_t i = 0; i < other.nodes.size(); ++i)
        if (auto it = first.find(foldedName(other.nodes[i].name)); it != first.end()) matched[i] = it->second;
    return matched;
}

int Model::findAnimation(std::string_view wanted) const {
    for (size_t i = 0; i < animations.size(); ++i)
        if (sameName(animations[i].name, wanted)) return int(i);
    return -1;
}

int Model::parentOf(int node) const {
    return node >= 0 && size_t(node) < nodes.size() ? nodes[size_t(node)].parent : -1;
}

bool Model::liesBelow(int node, int bone) const {
    if (bone < 0) return false;
    // A broken tree with a loop must not hang the walk: no path is longer than the tree.
    for (size_t steps = 0; node >= 0 && size_t(node) < nodes.size() && steps <= nodes.size(); ++steps) {
        if (node == bone) return true;
        node = nodes[size_t(node)].parent;
    }
    return false;
}

std::vector<uint8_t> Model::nodesBelow(int bone) const {
    const size_t n = nodes.size();
    enum : uint8_t { Unknown, Below, Apart, OnPath };
    std::vector<uint8_t> state(n, Unknown);
    // Marked beforehand, the bone counts as below itself and stops walks that reach it. An index
    // out of range marks nothing, so the result is all 0.
    if (bone >= 0 && size_t(bone) < n) state[size_t(bone)] = Below;
    std::vector<size_t> path;
    for (size_t i = 0; i < n; ++i) {
        if (state[i] != Unknown) continue;
        // Up from i until a node whose answer is known (or the root); every node on the way
        // shares that answer. A loop that misses the bone ends on a node of this same walk.
        path.clear();
        uint8_t answer = Apart;
        for (int k = int(i);;) {
            if (k < 0 || size_t(k) >= n || state[size_t(k)] == OnPath) break;
            if (state[size_t(k)] != Unknown) {
                answer = state[size_t(k)];
                break;
            }
            state[size_t(k)] = OnPath;
            path.push_back(size_t(k));
            k = nodes[size_t(k)].parent;
        }
        // Replaces every OnPath mark before the next walk. With parents 0, 1, 2 for nodes 1, 2, 3
        // and bone 1, node 2 finds the bone in one step and node 3 then stops at node 2.
        for (size_t p : path) state[p] = answer;
    }
    for (uint8_t& s : state) s = s == Below ? 1 : 0;
    return state;
}

int Model::jointNode(int joint) const {
    if (skins.empty() || joint < 0 || size_t(joint) >= skins[0].joints.size()) return -1;
    return skins[0].joints[size_t(joint)];
}

int Model::triangleCount() const {
    int triangles = 0;
    for (const Mesh& mesh : meshes)
        for (const GpuMesh& part : mesh.parts) triangles += int(part.indexCount / 3);
    return triangles;
}

int rootBoneIndex(const Model& model) {
    // The search ignores case, so "Bip01" matches too, and it wins even when a "BIP02" node comes
    // earlier.
    int i = model.findNode("BIP01");
    return i >= 0 ? i : model.findNode("BIP02");
}

} // namespace vorn::scene

/*
 * Checks how a fighter sorts its model's skin groups and joints into body classes, limb ends, a
 * spine chain and limb subtrees. Each test gives Classified a list of groups and, where needed,
 * other bone names or a function that edits the model. Classified builds the biped and makes the
 * fighter, which does the sorting while it is constructed, so edits to the model must come before
 * that. The test then reads the results from the fighter's fields. A group names a node but gives
 * its second joint as a joint number, so node numbers go through joint() first.
 */
#include "gameplay/characters/body_parts.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "gameplay/characters/test_model.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// Marks a case without a second joint; groupsOf turns it into −1 directly and does not pass it to
// joint().
constexpr int32_t kNone = -1;
int32_t joint(int32_t node) { return jointOfNode(node); }

// One skin group and its expected results: cls is its entry in bodyClasses and limbEnd its entry
// in limbEndClasses, where 0 and 1 are the left and right hand, 2 and 3 the left and right foot.
// Here secondNode is a node, unlike Group::secondJoint.
struct Case {
    const char* what;
    int32_t node;
    int32_t secondNode; // kNone: no second joint
    int cls;
    int limbEnd;
};

// For the middle parts of a limb the second joint decides between two classes. The left forearm
// alone is kLeftHand, but kLeftElbow with the upper arm as second; the left thigh alone is
// kLeftKnee, but kHips with the pelvis. A second joint that is no neighbour changes nothing: the
// calf with the pelvis stays kLeftFoot, as it is alone.
const Case kCases[] = {
    {"a finger below the left hand", kLFinger, kNone, kLeftHand, 0},
    {"the left hand", kLHand, kLForeArm, kLeftHand, 0},
    {"the left forearm, second the upper arm", kLForeArm, kLUpperArm, kLeftElbow, kNoLimbEnd},
    {"the left forearm, second the hand", kLForeArm, kLHand, kLeftHand, kNoLimbEnd},
    {"the left forearm alone", kLForeArm, kNone, kLeftHand, kNoLimbEnd},
    {"the left upper arm, second the spine", kLUpperArm, kSpine1, kUpperTrunk, kNoLimbEnd},
    {"the left upper arm, second the clavicle", kLUpperArm, kLClavicle, kUpperTrunk, kNoLimbEnd},
    {"the left upper arm alone", kLUpperArm, kNone, kLeftElbow, kNoLimbEnd},
    {"the left upper arm, second the forearm", kLUpperArm, kLForeArm, kLeftElbow, kNoLimbEnd},
    {"the left upper arm, second the pelvis", kLUpperArm, kPelvis, kLeftElbow, kNoLimbEnd},
    {"the left thigh, second the pelvis", kLThigh, kPelvis, kHips, kNoLimbEnd},
    {"the left thigh, second the calf", kLThigh, kLCalf, kLeftKnee, kNoLimbEnd},
    {"the left thigh alone", kLThigh, kNone, kLeftKnee, kNoLimbEnd},
    {"the left calf, second the thigh", kLCalf, kLThigh, kLeftKnee, kNoLimbEnd},
    {"the left calf alone", kLCalf, kNone, kLeftFoot, kNoLimbEnd},
    {"the left calf, second the foot", kLCalf, kLFoot, kLeftFoot, kNoLimbEnd},
    {"the left calf, second the pelvis", kLCalf, kPelvis, kLeftFoot, kNoLimbEnd},
    {"the left foot", kLFoot, kLCalf, kLeftFoot, 2},
    {"a toe below the left foot", kLToe, kNone, kLeftFoot, 2},
    {"the right hand", kRHand, kRForeArm, kRightHand, 1},
    {"the right forearm, second the upper arm", kRForeArm, kRUpperArm, kRightElbow, kNoLimbEnd},
    {"the right calf, second the thigh", kRCalf, kRThigh, kRightKnee, kNoLimbEnd},
    {"the right thigh, second the pelvis", kRThigh, kPelvis, kHips, kNoLimbEnd},
    {"the right foot", kRFoot, kNone, kRightFoot, 3},
    {"the pelvis: the trunk pattern, not below the spine", kPelvis, kNone, kHips, kNoLimbEnd},
    {"the root bone: the trunk pattern", kBip, kNone, kHips, kNoLimbEnd},
    {"the first spine node", kSpine, kPelvis, kUpperTrunk, kNoLimbEnd},
    {"the neck", kNeck, kNone, kUpperTrunk, kNoLimbEnd},
    {"the head", kHead, kNeck, kUpperTrunk, kNoLimbEnd},
    {"the left clavicle", kLClavicle, kNone, kUpperTrunk, kNoLimbEnd},
    {"the jaw: no pattern", kJaw, kHead, kOtherPart, kNoLimbEnd},
};

struct Group {
    int32_t node, secondJoint;
};

// A fighter of the biped whose skin sample has exactly these groups (no points); the model can
// be changed before the fighter is made.
struct Classified {
    // Declared before the fighter, so that it is destroyed after it: the fighter is built on
    // w.world.
    FighterWorld w;
    std::unique_ptr<TestFighter> fighter;
    Classified(const std::vector<Group>& groups, nlohmann::json bones = bipBones(),
               void (*change)(scene::Model&) = nullptr) {
        auto m = bipModel();
        // The biped's own groups go first, so that entry i of bodyClasses and limbEndClasses
        // belongs to groups[i].
        m->skinSample.clear();
        m->skinGroups.clear();
        for (const Group& g : groups) {
            scene::SkinGroup sg;
            sg.node = g.node;
            sg.secondJoint = g.secondJoint;
            m->skinGroups.push_back(sg);
        }
        if (change) change(*m);
        fighter = std::make_unique<TestFighter>(w.world, w.assets(m, {{"bones", bones}}));
    }
};

std::vector<Group> groupsOf(const Case* cases, size_t n) {
    std::vector<Group> groups;
    for (size_t i = 0; i < n; ++i)
        groups.push_back({cases[i].node, cases[i].secondNode == kNone ? -1 : joint(cases[i].secondNode)});
    return groups;
}

} // namespace

TEST(BodyParts, ClassesOfAGeneratedSkeleton) {
    const size_t n = std::size(kCases);
    Classified c(groupsOf(kCases, n));
    const Character& parts = *c.fighter;
    // Stops the test on a wrong size, as the loop below indexes both results by case number.
    ASSERT_EQ(parts.bodyClasses.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(int(parts.bodyClasses[i]), kCases[i].cls) << kCases[i].what;
        EXPECT_EQ(int(parts.limbEndClasses[i]), kCases[i].limbEnd) << kCases[i].what;
    }
    // The chain runs from the pelvis to the head and leaves both ends out.
    EXPECT_EQ(parts.spineChain, (std::vector<int32_t>{kSpine, kSpine1, kNeck}));
    EXPECT_EQ(parts.limbEndJoints[0], (std::vector<int32_t>{joint(kLHand), joint(kLFinger)}));
    EXPECT_EQ(parts.limbEndJoints[1], (std::vector<int32_t>{joint(kRHand)}));
    // These lists come from the skeleton, not from the groups: the right toe is in the list of the
    // right foot although no case has a group on it.
    EXPECT_EQ(parts.limbEndJoints[2], (std::vector<int32_t>{joint(kLFoot), joint(kLToe)}));
    EXPECT_EQ(parts.limbEndJoints[3], (std::vector<int32_t>{joint(kRFoot), joint(kRToe)}));
    EXPECT_EQ(parts.jointLifts, std::vector<float>(kBipNodes - 1, 0.0f));
}

TEST(BodyParts, TheTrunkPatternIgnoresCase) {
    nlohmann::json bones = bipBones();
    bones["neck"] = "Bip01 Neck2";
    // One digit after the word still matches, two do not: "bip01 spine1" is trunk, "BIP01 SPINE12"
    // is not. The last group has no node at all and must end as kOtherPart instead of indexing the
    // nodes with −1.
    Classified c({{kSpine1, -1}, {kNeck, -1}, {kJaw, -1}, {-1, -1}}, bones, [](scene::Model& m) {
        m.nodes[kSpine1].name = "bip01 spine1";
        m.nodes[kNeck].name = "Bip01 Neck2";
        m.nodes[kJaw].name = "BIP01 SPINE12";
    });
    EXPECT_EQ(c.fighter->bodyClasses, (std::vector<uint8_t>{kUpperTrunk, kUpperTrunk, kOtherPart, kOtherPart}));
}

// With just a pelvis and a head named, the hand and the foot fall to kOtherPart, while the thigh,
// which the trunk pattern covers, becomes kHips because it is not below the spine.
TEST(BodyParts, WithoutLimbsOnlyTheTrunkPatternClasses) {
    Classified c({{kLHand, -1}, {kLThigh, -1}, {kSpine1, -1}, {kLFoot, joint(kLCalf)}},
                 {{"pelvis", "BIP01 PELVIS"}, {"head", "BIP01 HEAD"}});
    const Character& parts = *c.fighter;
    EXPECT_EQ(parts.bodyClasses, (std::vector<uint8_t>{kOtherPart, kHips, kUpperTrunk, kOtherPart}));
    EXPECT_EQ(parts.limbEndClasses, std::vector<uint8_t>(4, kNoLimbEnd));
    for (const auto& joints : parts.limbEndJoints) EXPECT_TRUE(joints.empty());
}

// The chain holds the nodes strictly between the two bones. From kSpine1 to the head that is the
// neck alone, and from kNeck nothing. It is also empty when both are the same bone, when the head
// is not below the given pelvis (kRThigh), or when either name is missing.
TEST(BodyParts, TheSpineChainNeedsAHeadBelowThePelvis) {
    struct Chain {
        int32_t pelvis, head;
        std::vector<int32_t> spine;
    } chains[] = {
        {kPelvis, kHead, {kSpine, kSpine1, kNeck}},
        {kSpine1, kHead, {kNeck}},
        {kNeck, kHead, {}},
        {kPelvis, kPelvis, {}},
        {kRThigh, kHead, {}},
        {-1, kHead, {}},
        {kPelvis, -1, {}},
    };
    auto bones = [](int32_t pelvis, int32_t head) {
        nlohmann::json b = bipBones();
        if (pelvis < 0) b.erase("pelvis");
        else b["pelvis"] = bipJoints()[pelvis].name;
        if (head < 0) b.erase("head");
        else b["head"] = bipJoints()[head].name;
        return b;
    };
    for (const Chain& c : chains)
        EXPECT_EQ(Classified({}, bones(c.pelvis, c.head)).fighter->spineChain, c.spine) << c.pelvis << " " << c.head;
    // Without a spine every arm group whose second joint is in the trunk is an elbow.
    Classified c({{kLUpperArm, joint(kSpine1)}, {kSpine1, -1}}, bones(-1, kHead));
    // The same upper arm group is kUpperTrunk in the table above, and kSpine1 drops from
    // kUpperTrunk to kHips, since without a chain no node counts as below the spine.
    EXPECT_EQ(c.fighter->bodyClasses, (std::vector<uint8_t>{kLeftElbow, kHips}));
}

// Carries the last link's index out of the lambda below: Classified takes a plain function
// pointer, so that lambda cannot capture a local variable.
int32_t& lastLink() {
    static int32_t last = -1;
    return last;
}

// A model whose nodes form long chains (the spine 50,000 nodes deep, 100,000 nodes hanging
// one below the other from the left hand) is classified in time linear in its nodes: asking
// every node whether it lies below a bone must not walk to the root for each.
TEST(BodyParts, LongChainsOfNodesAreClassifiedInLinearTime) {
    constexpr int kSpineLinks = 50000, kHandLinks = 100000;
    // The clock starts before the model is built, so the limit covers building it as well. A walk
    // to the root from each link would take about 1.25 billion steps for the spine and 5 billion
    // for the hand, for each bone asked about.
    const auto t0 = std::chrono::steady_clock::now();
    Classified c({{kLHand, joint(kLForeArm)}, {kNeck, -1}}, bipBones(), [](scene::Model& m) {
        auto hang = [&m](int32_t parent, int count) {
            for (int i = 0; i < count; ++i) {
                scene::Model::Node n;
                n.name = "LINK";
                n.parent = parent;
                // The new node's index is the size before the push_back, so the link to the child
                // has to be written first.
                m.nodes[size_t(parent)].children.push_back(int(m.nodes.size()));
                parent = int32_t(m.nodes.size());
                m.nodes.push_back(std::move(n));
            }
            return parent;
        };
        // The neck moves to the end of a chain that hangs from the second spine bone.
        auto& siblings = m.nodes[kSpine1].children;
        // The erase comes before hang, whose push_back may move the nodes and leave this reference
        // dangling.
        siblings.erase(std::find(siblings.begin(), siblings.end(), int(kNeck)));
        const int32_t last = hang(kSpine1, kSpineLinks);
        // The neck keeps its low index while its parent now has a higher one, so the sorting
        // cannot count on parents standing before their children.
        m.nodes[kNeck].parent = last;
        m.nodes[size_t(last)].children.push_back(kNeck);
        lastLink() = hang(kLFinger, kHandLinks);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 20.0);
    const Character& parts = *c.fighter;
    // The 50,000 links plus kSpine, kSpine1 and kNeck.
    ASSERT_EQ(parts.spineChain.size(), size_t(kSpineLinks + 3));
    EXPECT_EQ(parts.spineChain.front(), kSpine);
    EXPECT_EQ(parts.spineChain[1], kSpine1);
    EXPECT_EQ(parts.spineChain.back(), kNeck);
    EXPECT_EQ(int(parts.bodyClasses[0]), kLeftHand);
    EXPECT_EQ(int(parts.bodyClasses[1]), kUpperTrunk);
    // Every link below the hand lies below the left upper arm and the forearm.
    for (const auto& below : parts.limbSubtrees[0]) {
        EXPECT_GE(below.size(), size_t(kHandLinks));
        EXPECT_EQ(below.back(), lastLink());
    }
    EXPECT_TRUE(parts.limbSubtrees[2][0].size() < 10u) << "the left leg keeps its own few nodes";
}

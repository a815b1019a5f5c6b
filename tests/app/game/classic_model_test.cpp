// The 2001 model kept beside an upgraded one for the classic pipeline.
#include "app/game/classic_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gl/texture_cache.h"
#include "glb/glb_writer.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

void expectNear(const Mat4& a, const Mat4& b, const std::string& what) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a.m[k], b.m[k], 1e-5f) << what << " element " << k;
}

// One triangle on each listed node: (name, parent, translation).
struct NodeSpec {
    std::string name;
    int parent;
    Vec3 at;
};

// Node i of the list becomes node i of the file, so parent is an index into the same list, with a
// negative one for a root. All nodes share one triangle mesh. The ASSERT leaves just this function
// when the write fails; the calling test runs on.
void writeModel(const fs::path& file, const std::vector<NodeSpec>& nodes) {
    glb::Document doc;
    const int pos = doc.addVec3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
    const int idx = doc.addIndices({0, 1, 2});
    const int mesh =
        doc.add("meshes", {{"name", "tri"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}}}});
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Tests give positions in game coordinates; the file keeps its own, hence the conversion.
        const Vec3 t = glb::fileFromGame(nodes[i].at);
        doc.add("nodes", {{"name", nodes[i].name}, {"mesh", mesh}, {"translation", {t.x, t.y, t.z}}});
    }
    // A second pass, since a parent may come later in the list than its child and must exist
    // before its children are set.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent < 0) doc.addRoot(int(i));
        else doc.json()["nodes"][size_t(nodes[i].parent)]["children"].push_back(i);
    }
    std::string error;
    ASSERT_TRUE(doc.write(file, error)) << error;
}

class ClassicModelGl : public vorn::test::GlTest {
protected:
    // A classic tree and an override tree in a temporary folder.
    void useTempTrees() {
        dir.write("M/textures/index.json", R"({"textures":{}})");
        ASSERT_TRUE(trees.open(dir / "M", dir / "R"));
        start();
    }
    void useSampleTrees() {
        ASSERT_TRUE(trees.open());
        start();
    }
    void start() {
        trees.wire(ctx);
        ctx.settings = &settings;
    }
    void TearDown() override {
        trees.close();
        GlTest::TearDown();
    }
    // A function that returns a value cannot use ASSERT, so a failed load is marked here and the
    // model is handed back as load left it.
    scene::Model upgradedFrom(const fs::path& file) {
        scene::Model m;
        EXPECT_TRUE(m.load(file, *trees.textures)) << file;
        return m;
    }

    TempDir dir;
    vorn::test::SampleAssets trees;
    // An alias of the trees' own locator, so a change made through it reaches the trees; it must
    // be declared after them.
    AssetLocator& locator = trees.locator;
    Settings settings;
    GameContext ctx;
};

} // namespace

// The child ends up at y 2 + 1 = 3 because the root does not turn. multiply applies its left
// matrix first, so the child turns before it moves. Indices outside the node list, -1 and 7 here,
// give the identity.
TEST(NodeRestMatrix, TheRestWorldMatrixOrTheIdentity) {
    scene::Model m;
    m.nodes.resize(2);
    m.nodes[0].translation = {1, 2, 3};
    m.nodes[0].children = {1};
    m.nodes[1].parent = 0;
    m.nodes[1].translation = {0, 1, 0};
    m.nodes[1].rotation = quatFromAxisAngle({0, 1, 0}, 1.0f);
    m.roots = {0};
    expectNear(nodeRestMatrix(m, -1), Mat4(), "no node");
    expectNear(nodeRestMatrix(m, 0), translation({1, 2, 3}), "root");
    expectNear(nodeRestMatrix(m, 1), multiply(rotation(m.nodes[1].rotation), translation({1, 3, 3})), "child");
    expectNear(nodeRestMatrix(m, 7), Mat4(), "out of range");
}

TEST_F(ClassicModelGl, TheSamplePowerUpsMapEveryNodeOntoThe2001Model) {
    useSampleTrees();
    scene::Model upgraded = upgradedFrom(locator.modelPath("x", "powerups.x"));
    ASSERT_EQ(upgraded.nodes.size(), 16u);
    LogCapture log;
    ClassicModel cm;
    cm.load(ctx, upgraded, "powerups.x");
    ASSERT_NE(cm.model, nullptr);
    EXPECT_TRUE(log.contains("powerups.x: its 2001 model for the classic pipeline (16 of 16 nodes by name)"))
        << log.all();
    ASSERT_EQ(cm.nodeMap.size(), 16u);
    ASSERT_EQ(cm.corrections.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        const int j = cm.nodeMap[i];
        ASSERT_GE(j, 0) << i;
        EXPECT_EQ(cm.model->nodes[size_t(j)].name, upgraded.nodes[i].name);
        // 2001 rest world = upgraded rest world · correction; the sample upgrade sits 0.1 higher.
        expectNear(multiply(cm.corrections[i], nodeRestMatrix(upgraded, int(i))), nodeRestMatrix(*cm.model, j),
                   upgraded.nodes[i].name);
        // Element 13 is the move in y: the upgrade's extra height of 0.1 is taken back by -0.1.
        EXPECT_NEAR(cm.corrections[i].m[13], -0.1f, 1e-5f) << i;
    }
    // The 2001 model is finished on the GPU like any other.
    EXPECT_FALSE(cm.model->vertexArrays.empty());

    settings.renderPipeline = "classic";
    EXPECT_TRUE(cm.active());
    settings.renderPipeline = "modern"; // a switch while running takes effect at once
    EXPECT_FALSE(cm.active());
    // The name is compared with its case, so this spelling does not select the classic pipeline.
    settings.renderPipeline = "Classic";
    EXPECT_FALSE(cm.active());
}

// The 2001 dial stands at y 2 and the upgraded one at 2.5, so its correction is 2 - 2.5 = -0.5.
// Needle has no counterpart: its map entry is -1 and its correction the identity, so both lists
// keep one entry per upgraded node.
TEST_F(ClassicModelGl, NamesMatchWithoutCaseAndUnmatchedNodesKeepTheIdentity) {
    useTempTrees();
    writeModel(dir / "M/models/x/dial.glb", {{"DIAL", -1, {1, 2, 3}}});
    writeModel(dir / "R/models/x/dial.glb", {{"Dial", -1, {1, 2.5f, 3}}, {"Needle", 0, {0, 0.2f, 0}}});
    scene::Model upgraded = upgradedFrom(locator.modelPath("x", "Dial.x"));
    LogCapture log;
    ClassicModel cm;
    cm.load(ctx, upgraded, "Dial.x");
    ASSERT_NE(cm.model, nullptr);
    EXPECT_TRUE(log.contains("Dial.x: its 2001 model for the classic pipeline (1 of 2 nodes by name)")) << log.all();
    EXPECT_EQ(cm.nodeMap, (std::vector<int>{0, -1}));
    expectNear(cm.corrections[0], translation({0, -0.5f, 0}), "Dial");
    expectNear(cm.corrections[1], Mat4(), "Needle");
}

// Each case takes away one condition and leaves the other two in place, which shows that any one
// of them is enough to keep the 2001 model from loading. This is a normal outcome and logs
// nothing.
TEST_F(ClassicModelGl, NothingIsLoadedWhereNoDistinct2001ModelIsWanted) {
    useTempTrees();
    writeModel(dir / "M/models/x/dial.glb", {{"DIAL", -1, {1, 2, 3}}});
    const scene::Model plain = upgradedFrom(dir / "M/models/x/dial.glb");
    struct Case {
        const char* what;
        bool overrideRoot;
        bool upgradeExists;
        bool wantOriginals;
    };
    const Case cases[] = {
        {"no override root: the upgraded model is the 2001 one", false, true, true},
        {"no upgraded copy in the override tree", true, false, true},
        {"a build without the classic pipeline", true, true, false},
    };
    for (const Case& c : cases) {
        // The override tree is rebuilt for each case, or the file from the case before would still
        // count as an upgrade.
        fs::remove_all(dir / "R");
        if (c.upgradeExists) writeModel(dir / "R/models/x/dial.glb", {{"Dial", -1, {1, 2.5f, 3}}});
        locator.overrideRoot = c.overrideRoot ? dir / "R" : fs::path();
        locator.wantOriginals = c.wantOriginals;
        // With the classic pipeline chosen, a false active() comes from the model that was not
        // loaded and not from the setting.
        settings.renderPipeline = "classic";
        LogCapture log;
        ClassicModel cm;
        cm.load(ctx, plain, "dial.x");
        EXPECT_EQ(cm.model, nullptr) << c.what;
        EXPECT_FALSE(cm.active()) << c.what;
        EXPECT_TRUE(cm.nodeMap.empty()) << c.what;
        EXPECT_EQ(log.lines().size(), 0u) << c.what << ": " << log.all();
    }
}

// A 2001 file that is not there is an ordinary case and logs nothing; one that is there but fails
// to load is reported with its name and path. In both cases the model stays null.
TEST_F(ClassicModelGl, WithoutAClassicCopyItStaysSilentAndABrokenOneWarns) {
    useTempTrees();
    writeModel(dir / "R/models/x/dial.glb", {{"Dial", -1, {1, 2.5f, 3}}});
    const scene::Model upgraded = upgradedFrom(locator.modelPath("x", "dial.x"));
    {
        LogCapture log;
        ClassicModel cm;
        cm.load(ctx, upgraded, "dial.x");
        EXPECT_EQ(cm.model, nullptr);
        EXPECT_EQ(log.lines().size(), 0u) << log.all();
    }
    dir.write("M/models/x/dial.glb", "glTF but not really");
    LogCapture log;
    ClassicModel cm;
    // A load over an earlier one starts afresh.
    cm.nodeMap = {3};
    cm.load(ctx, upgraded, "dial.x");
    EXPECT_EQ(cm.model, nullptr);
    // The map is emptied even though the load failed, so the old entry 3 is not left behind
    // without a model.
    EXPECT_TRUE(cm.nodeMap.empty());
    EXPECT_TRUE(log.contains("dial.x: its 2001 model " + (dir / "M/models/x/dial.glb").string() + " did not load"))
        << log.all();
    EXPECT_TRUE(log.contains("cannot load model"));
    settings.renderPipeline = "classic";
    EXPECT_FALSE(cm.active());
}

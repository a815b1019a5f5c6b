// The pieces the front-end states share: the node drawer, material variants, the fade timer,
// the menu keys, the scripted walk and the hero table.
#include <cstring>

#include <gtest/gtest.h>

#include "app/device/input.h"
#include "frontend/fade_timer.h"
#include "frontend/frontend_script.h"
#include "frontend/heroes.h"
#include "frontend/material_variants.h"
#include "frontend/menu_keys.h"
#include "frontend/node_drawer.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;

namespace {

// Node 0 "door" with a mesh of one part at (1, 0, 0), its child 1 "hinge" without a mesh at
// (0, 1, 0), and the root 2 "bar" with a mesh of two parts at (0, 0, 2).
struct SmallModel {
    // Built in the constructor and left unresized afterwards: the tests hand out the address of
    // this model and compare instances by the address of a part, so growing a vector later would
    // break those pointers. It must also outlive the drawer it is attached to.
    scene::Model model;
    SmallModel() {
        model.nodes.resize(3);
        model.nodes[0].name = "door";
        model.nodes[0].translation = {1, 0, 0};
        model.nodes[0].mesh = 0;
        model.nodes[0].children = {1};
        model.nodes[1].name = "hinge";
        model.nodes[1].parent = 0;
        model.nodes[1].translation = {0, 1, 0};
        model.nodes[2].name = "bar";
        model.nodes[2].translation = {0, 0, 2};
        model.nodes[2].mesh = 1;
        // Node 1 is reached through the children of node 0, so only the two parentless nodes are
        // listed.
        model.roots = {0, 2};
        model.meshes.resize(2);
        model.meshes[0].parts.resize(1);
        model.meshes[1].parts.resize(2);
    }
};

} // namespace

TEST(NodeDrawer, SubmitDrawsOnlyThatNodeAtTheGivenMatrix) {
    SmallModel m;
    NodeDrawer d;
    d.attach(&m.model);
    render::RenderWorld world;
    std::vector<int> seen;
    // The visitor runs once for each part, not once for each node, so the two parts of the bar
    // give 2 twice. The door and the hinge add nothing.
    d.submit(world, 2, translation({5, 6, 7}), [&](int node, render::MeshInstance&) { seen.push_back(node); });
    ASSERT_EQ(world.instances.size(), 2u);
    EXPECT_EQ(seen, (std::vector<int>{2, 2}));
    // Elements 12 to 14 of a matrix hold its translation, so this is the x of the matrix passed
    // in.
    EXPECT_EQ(world.instances[0].world[12], 5);
    EXPECT_EQ(world.instances[1].part, &m.model.meshes[1].parts[1]);
    // The rest pose is back: the whole model in its rest pose puts the bar at z 2.
    d.submitAll(world, nullptr, nullptr);
    // The world was not cleared, so submitAll appended to the two instances above: index 2 is the
    // door's single part at x 1, and the last one is the bar's second part.
    EXPECT_EQ(world.instances.back().world[14], 2);
    EXPECT_EQ(world.instances[2].world[12], 1);
}

TEST(NodeDrawer, ANodeWithoutAMeshOrNoModelAddsNothing) {
    SmallModel m;
    NodeDrawer d;
    render::RenderWorld world;
    // Submitting before attach must be harmless, so this call comes before the model is set.
    d.submit(world, 0, Mat4(), nullptr);
    EXPECT_TRUE(world.instances.empty()) << "no model attached";
    d.attach(&m.model);
    world.instances.emplace_back(); // an instance that was there before stays
    d.submit(world, 1, Mat4(), nullptr);
    // Node 1 exists but has no mesh, while -1 is no node at all. Both must return without touching
    // the instance already in the list.
    d.submit(world, -1, Mat4(), nullptr);
    EXPECT_EQ(world.instances.size(), 1u);
}

TEST(NodeDrawer, SubmitAllDropsTheNodesKeepRefuses) {
    SmallModel m;
    NodeDrawer d;
    d.attach(&m.model);
    render::RenderWorld world;
    // The filter refuses node 2, so its two parts are missing and just the door's one part is
    // left.
    d.submitAll(
        world, [](int node) { return node == 0; }, nullptr);
    ASSERT_EQ(world.instances.size(), 1u);
    EXPECT_EQ(world.instances[0].part, &m.model.meshes[0].parts[0]);
}

TEST(NodeDrawer, AnInstanceOfAPartNoNodeHoldsHasNodeMinusOne) {
    SmallModel m;
    NodeDrawer d;
    d.attach(&m.model);
    render::RenderWorld world;
    scene::GpuMesh stranger;
    // An instance carries no node number; the drawer finds the node by the address of the part, so
    // setting the part is enough here.
    world.instances.emplace_back().part = &m.model.meshes[0].parts[0];
    world.instances.emplace_back().part = &stranger;
    std::vector<int> asked;
    // The filter is asked about the stranger too, with -1. It answers false for that, and the
    // instance is removed from the world, which leaves one.
    d.visitInstances(
        world, 0,
        [&](int node) {
            asked.push_back(node);
            return node >= 0;
        },
        nullptr);
    EXPECT_EQ(asked, (std::vector<int>{0, -1}));
    ASSERT_EQ(world.instances.size(), 1u);
    // Detaching also forgets the part lookup: the same part that gave node 0 above now gives -1.
    d.attach(nullptr);
    EXPECT_EQ(d.nodeOfPart(&m.model.meshes[0].parts[0]), -1);
}

TEST(MaterialVariants, OneCopyPerMaterialAndVariant) {
    MaterialVariants v;
    MeshMaterial source;
    source.diffuse = {0.5f, 0.5f, 0.5f, 1};
    // The copy is kept under the pair of source and variant. A change made through the returned
    // pointer therefore lasts, and the next get with the same pair returns the same object with
    // lighting still off.
    MeshMaterial* a = v.get(&source, 0);
    a->lighting = false;
    EXPECT_EQ(v.get(&source, 0), a);
    EXPECT_FALSE(v.get(&source, 0)->lighting);
    // A new variant is copied from the source and not from variant 0, so the lighting switched off
    // in the first copy is still on in this one.
    MeshMaterial* b = v.get(&source, 200);
    EXPECT_NE(a, b);
    EXPECT_TRUE(b->lighting);
    EXPECT_EQ(b->diffuse[0], 0.5f);
    EXPECT_EQ(b->copiedFrom, &source);
    MeshMaterial* none = v.get(nullptr, 0);
    EXPECT_EQ(none->diffuse[0], 1.0f) << "a default material";
    // Three pairs were asked for: the source with 0, the source with 200, and null with 0. The
    // repeated calls added nothing.
    EXPECT_EQ(v.size(), 3u);
}

TEST(FadeTimer, RunsItsThreePhasesAndEndsExactlyAtTheirTotal) {
    FadeTimer f;
    // Half a second in, no hold, half a second out. After the five calls of 0.25 the elapsed time
    // is 0, 0.25, 0.5, 0.75 and 1.0, since the first call adds nothing.
    f.start(0.5f, 0, 0.5f);
    EXPECT_TRUE(f.advance(0.25f));
    EXPECT_EQ(f.phase, 1) << "the first call only starts it";
    EXPECT_TRUE(f.advance(0.25f));
    EXPECT_EQ(f.colour, packColour(0, 0, 0, 1)) << "the level at the start of the frame";
    EXPECT_TRUE(f.advance(0.25f));
    EXPECT_EQ(f.phase, 2);
    EXPECT_EQ(f.colour, 0xFFFFFFFFu);
    EXPECT_TRUE(f.advance(0.25f));
    EXPECT_EQ(f.phase, 3) << "no hold: straight to the fade out";
    EXPECT_FALSE(f.advance(0.25f)) << "elapsed 1.0: the total";
    // The colour belongs to the elapsed time before the step, 0.75, where half of the fade out is
    // left: (1.0 - 0.75) / 0.5 = 0.5.
    EXPECT_EQ(f.colour, packColour(0.5f, 0.5f, 0.5f, 1));
    // Once over, further calls keep returning false and leave the phase at 3.
    EXPECT_FALSE(f.advance(0.25f));
    EXPECT_EQ(f.phase, 3);
}

TEST(FadeTimer, HoldsAtWhite) {
    FadeTimer f;
    f.start(0.1f, 1.0f, 0.1f);
    // The first call adds no time, so four calls bring the timer to 0.15 s, past the 0.1 s fade
    // in. The ten calls below end at 0.65 s, well before the hold is over at 1.1 s.
    for (int i = 0; i < 4; ++i) f.advance(0.05f);
    EXPECT_EQ(f.phase, 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(f.advance(0.05f));
        EXPECT_EQ(f.colour, 0xFFFFFFFFu);
    }
}

TEST(MenuKeys, PressesAreEdgesOfTheLevels) {
    Input input;
    MenuKeys k;
    input.keys[size_t(Key::Return)] = 1;
    // The previous levels live in k, so the same k has to be passed in each frame. A fresh one
    // would see a held key as a new press.
    readMenuKeys(k, input, true);
    EXPECT_TRUE(k.confirm);
    readMenuKeys(k, input, true);
    EXPECT_FALSE(k.confirm) << "held, not pressed again";
    input.keys[size_t(Key::Return)] = 0;
    // The release needs a read of its own, or k would still count the key as held at its next
    // press.
    readMenuKeys(k, input, true);
    input.keys[size_t(Key::Escape)] = 1;
    readMenuKeys(k, input, true);
    EXPECT_TRUE(k.back);
    EXPECT_TRUE(k.escape);
    input.keys[size_t(Key::Escape)] = 0;
    readMenuKeys(k, input, true);
    // Kick is a player's back button. It sets the shared back flag, while directions are reported
    // for each player separately.
    input.actions[2].kick = 1;
    input.actions[1].right = 1;
    readMenuKeys(k, input, true);
    EXPECT_TRUE(k.back);
    EXPECT_FALSE(k.escape) << "a player's back is not the escape key";
    EXPECT_TRUE(k.rightPressed[1]);
    EXPECT_FALSE(k.rightPressed[0]);
}

TEST(MenuKeys, PadsConfirmOnlyWhenAsked) {
    Input input;
    MenuKeys k;
    input.actions[3].punch = 1;
    // With false a pad's punch does not confirm, but its held level is still reported for that
    // player.
    readMenuKeys(k, input, false);
    EXPECT_FALSE(k.confirm);
    EXPECT_TRUE(k.punchHeld[3]);
    input.actions[3].punch = 0;
    // Player 3's release is read first, so the confirm below can come from nothing but player 0's
    // superBlow.
    readMenuKeys(k, input, true);
    input.actions[0].superBlow = 1;
    readMenuKeys(k, input, true);
    EXPECT_TRUE(k.confirm);
}

TEST(MenuKeys, HoldAllNeedsEveryKeyLetGoOnce) {
    Input input;
    MenuKeys k;
    // Marks all keys as already held, so one that is down when a page opens does not act there.
    // The read with the keys up clears the mark, and the press after it counts again.
    k.holdAll();
    input.keys[size_t(Key::Down)] = 1;
    input.actions[0].up = 1;
    readMenuKeys(k, input, true);
    EXPECT_FALSE(k.down);
    EXPECT_FALSE(k.upPressed[0]);
    input.keys[size_t(Key::Down)] = 0;
    input.actions[0].up = 0;
    readMenuKeys(k, input, true);
    input.keys[size_t(Key::Down)] = 1;
    readMenuKeys(k, input, true);
    EXPECT_TRUE(k.down);
}

TEST(FrontendScript, WaitsSkipFramesAndEmptyPiecesAreNoActions) {
    // Each entry of frames is the result of one next() call. A wait of 3 gives three empty results
    // before the next action, and waits in a row add up: 1 and 2 give three. A wait of 0 or
    // without a valid number costs no frame, and past the end the result stays empty.
    struct Case {
        const char* text;
        std::vector<std::string> frames;
    } cases[] = {
        {"wait:3,enter", {"", "", "", "enter", ""}},
        {"wait:0,up", {"up", ""}},
        {",,enter", {"enter", ""}},
        {"wait:1,wait:2,key:Return:2", {"", "", "", "key:Return:2"}},
        {"wait:x,down", {"down"}},
    };
    for (const Case& c : cases) {
        FrontendScript s;
        s.loadText(std::string_view(c.text));
        for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(s.next(), c.frames[i]) << c.text << " frame " << i;
    }
}

TEST(FrontendScript, LogsItsActionsAndNoneWithoutTheSwitch) {
    test::LogCapture log;
    FrontendScript s;
    // Four pieces between the commas, but the empty one is not counted, hence three actions.
    s.loadText(std::string_view("any,down,,enter"));
    EXPECT_TRUE(log.contains("[info ] frontend: script with 3 actions"));
    // Loading no text drops the script loaded before instead of keeping it.
    s.loadText(std::nullopt);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.next(), "");
    // The variable has to be set before load(), which takes its text from there.
    test::ScopedEnv env("VORN_FRONTEND_SCRIPT", "esc");
    s.load();
    EXPECT_EQ(s.next(), "esc");
}

TEST(FrontendScript, ActionsSetTheirFlags) {
    MenuKeys k;
    FrontendScript::apply(k, "enter");
    EXPECT_TRUE(k.confirm);
    k = MenuKeys{};
    FrontendScript::apply(k, "any");
    EXPECT_TRUE(k.confirm);
    k = MenuKeys{};
    FrontendScript::apply(k, "esc");
    EXPECT_TRUE(k.back && k.escape);
    k = MenuKeys{};
    FrontendScript::apply(k, "up");
    FrontendScript::apply(k, "down");
    EXPECT_TRUE(k.up && k.down);
    k = MenuKeys{};
    // The digit is the player, 0 to 3, and the flag goes into that player's slot.
    FrontendScript::apply(k, "up2");
    FrontendScript::apply(k, "dp1");
    FrontendScript::apply(k, "rp3");
    FrontendScript::apply(k, "lp0");
    FrontendScript::apply(k, "pp1");
    EXPECT_TRUE(k.upPressed[2] && k.downPressed[1] && k.rightPressed[3] && k.leftPressed[0] && k.punchHeld[1]);
    EXPECT_FALSE(k.up) << "a player's up is not the menu's";
    // Comparing the whole object shows that none of the flags changed: players 4 and 5 are out of
    // range, xx is no action, and wait and key pieces set no menu flag.
    const MenuKeys before = k;
    for (const char* nothing : {"up5", "pp4", "xx1", "wait:3", "key:Q:2", ""}) FrontendScript::apply(k, nothing);
    EXPECT_EQ(std::memcmp(&before, &k, sizeof k), 0);
}

TEST(Heroes, TheTableAndItsNames) {
    EXPECT_EQ(heroIndexByName("max"), 0);
    EXPECT_EQ(heroIndexByName("lisa"), 3);
    // Names are matched with their case, and an unknown or empty name gives -1.
    EXPECT_EQ(heroIndexByName("Max"), -1);
    EXPECT_EQ(heroIndexByName(""), -1);
    EXPECT_STREQ(heroTable()[1].displayName, "Alfred");
    EXPECT_FLOAT_EQ(heroTable()[1].figureLift, 0.13f);
}

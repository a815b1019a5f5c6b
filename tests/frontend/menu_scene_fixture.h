/*
 * Steps a MenuState through fixed frames of a sixtieth of a second: SetUp wires the sample tree
 * and the window into ctx, start() makes and enters the menu, and press() feeds it a key and runs
 * frames until the page has settled. Each frame clears the world before drawing, so a test sees
 * just what the last one drew.
 */
#pragma once
// The menu on the generated sample tree, with a window of its own, driven frame by frame.
#include <memory>

#include <gtest/gtest.h>

#include "frontend/menu_state.h"
#include "frontend/state_context.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

namespace vorn::frontend {

class MenuScene : public vorn::test::GlTest, public vorn::test::StateContext {
protected:
    MenuScene() {
        width_ = 640;
        height_ = 480;
    }
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(trees.open());
        trees.wire(ctx);
        ctx.window = &window();
        ctx.settingsPath = dir / "settings.json";
        config.gateDoorTravel = 1.5f;
    }
    void TearDown() override {
        // The menu goes first, while the trees and the GL set-up it was entered with still stand.
        menu.reset();
        trees.close();
        GlTest::TearDown();
    }
    void start() {
        menu = std::make_unique<MenuState>(false);
        menu->enter(ctx);
        for (int i = 0; i < 20 && menu->warming(); ++i) frame();
    }
    void frame() {
        menu->update(ctx, 1.0f / 60, 1.0f / 60 / 0.0125f);
        // Copied after the update, so that the next one can tell a new key from a held one.
        input.keysPrev = input.keys;
        world.clear();
        menu->render(ctx);
    }
    void press(Key k) {
        input.keys[size_t(k)] = 1;
        frame();
        input.keys[size_t(k)] = 0;
        frame();
        for (int i = 0; i < 3000 && (menu->animator().busy() || menu->transition()); ++i) frame();
        frame();
    }

    vorn::test::TempDir dir;
    vorn::test::SampleAssets trees;
    std::unique_ptr<MenuState> menu;
    vorn::test::LogCapture log;
};

} // namespace vorn::frontend

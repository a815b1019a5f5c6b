/*
 * Checks what the HUD, the exit menu and the continue panels draw by reading back the quads they
 * push into a RenderWorld. Most tests run without a GL context: plainHud gives a HUD without an
 * atlas, small hero and enemy types stand in for real characters, and a test sets life, slot and
 * timers by hand before it calls a draw function. Player slots are 160 wide, and a quad's anchor
 * is its slot divided by 3. The last test loads a whole stage from the sample tree and renders it
 * under both pipelines to see which atlas and which face picture are chosen.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_hud.h"
#include "gameplay/stage/stage_players.h"
#include "gl/texture.h"
#include "render/localization.h"
#include "render/world/render_world.h"
#include "stage_fixture.h"
#include "stage_gl_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// Only the def is filled in, with what the HUD tests depend on: the name, which is drawn letter by
// letter and so enters the glyph counts, and the number of life bar segments. One segment gives
// the plain bar, more give a bar with stars.
std::shared_ptr<CharacterAssets> character(const std::string& name, int segments = 1) {
    auto def = std::make_shared<CharacterDef>();
    def->id = name;
    def->displayName = name;
    def->lifeBarSegments = segments;
    auto assets = std::make_shared<CharacterAssets>();
    assets->def = def;
    return assets;
}

// The overrides do nothing, so life, lifeChange and playerIndex stay as a test sets them and the
// hero adds no quads of its own to the world.
struct HudHero : StageHero {
    HudHero(StageWorld& w, std::shared_ptr<CharacterAssets> a, gl::Texture* face) : StageHero(w, std::move(a), face) {}
    void update() override {}
    int32_t receiveBlow(const Blow&) override { return 0; }
    void draw(render::RenderWorld&) override {}
    void updateStartPhase() override {}
    void forgetEnemy(StageEnemy*) override {}
    std::string statusName() const override { return "standing"; }
};

// drawEnemyBar writes to the enemy it draws, to lifeBarSlot and lifeLag, so a test that draws the
// same enemy again sees what the call before left behind.
struct HudEnemy : StageEnemy {
    HudEnemy(StageWorld& w, std::shared_ptr<CharacterAssets> a, gl::Texture* face)
        : StageEnemy(w, std::move(a), face) {}
    void update() override {}
    int32_t receiveBlow(const Blow&) override { return 0; }
    void draw(render::RenderWorld&) override {}
    void forgetHero(StageHero*) override {}
    std::string statusName() const override { return "guard"; }
};

// A HUD without an atlas: its fonts keep their layout, its quads carry no texture.
StageHud plainHud() {
    StageHud hud;
    initHudFont(hud.full, nullptr, 1.0f);
    initHudFont(hud.low, nullptr, 0.6f);
    return hud;
}

// The quads drawn with the texture, in order.
std::vector<const Quad2D*> quadsWith(const render::RenderWorld& world, const gl::Texture* texture,
                                     bool glyphs = false) {
    // The pointers lead into world.quads, so they hold only until that vector grows or is cleared.
    std::vector<const Quad2D*> out;
    // Without an atlas the letters have a null texture just as the bars do. The glyph flag keeps
    // them apart when the texture asked for is null.
    for (const Quad2D& q : world.quads)
        if (q.texture == texture && q.glyph == glyphs) out.push_back(&q);
    return out;
}

// A space pushes no quad, so an expected count is the number of visible characters and not the
// length of the text.
size_t glyphCount(const render::RenderWorld& world) {
    size_t n = 0;
    for (const Quad2D& q : world.quads) n += q.glyph ? 1 : 0;
    return n;
}

// The bar runs from 36 to 141 in its slot, 105 wide for a life of 100. A life of 50 fills 52.5 of
// it and ends at 88.5. A life of 40 with a lifeChange of 10 ends there too, because the bar shows
// the sum of both. Slot 3 starts at 480 and has the anchor 3 / 3 = 1.
TEST(StageHud, APlayersPanelSitsInItsSlotAndItsBarFollowsItsLife) {
    StageWorld w;
    gl::Texture face;
    face.name = "max.bmp";
    struct Case {
        int slot;
        int life;
        float change;
        float fillRight; // the filled part's right edge, from the slot's left
        float anchor;
    } cases[] = {
        {0, 100, 0, 141, 0},        {3, 100, 0, 141, 1}, {1, 0, 0, 36, 1.0f / 3}, {2, 50, 0, 36 + 52.5f, 2.0f / 3},
        {0, 40, 10, 36 + 52.5f, 0},
    };
    for (const Case& c : cases) {
        StageHud hud = plainHud();
        HudHero hero(w, character("max"), &face);
        hero.playerIndex = c.slot;
        hero.life = c.life;
        hero.lifeChange = c.change;
        render::RenderWorld world;
        hud.drawPlayer(world, hero, 2);
        const float b = 160.0f * float(c.slot);
        // The filled part comes first, then the empty rest, which has to start where the fill
        // ends. At life 0 the fill has no width but is still pushed, so there are two quads in
        // each case.
        const auto bars = quadsWith(world, nullptr);
        ASSERT_EQ(bars.size(), 2u) << c.slot;
        EXPECT_FLOAT_EQ(bars[0]->pos[0].x, b + 36) << c.life;
        EXPECT_NEAR(bars[0]->pos[2].x, b + c.fillRight, 1e-3f) << c.life;
        EXPECT_NEAR(bars[1]->pos[0].x, b + c.fillRight, 1e-3f) << c.life;
        EXPECT_FLOAT_EQ(bars[1]->pos[2].x, b + 141) << c.life;
        EXPECT_FLOAT_EQ(bars[0]->pos[0].y, 8);
        EXPECT_FLOAT_EQ(bars[0]->pos[1].y, 18);
        // This HUD has no portraits, so the hero's own texture is drawn, with uv coordinates that
        // cut the face out of it.
        const auto faces = quadsWith(world, &face);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_FLOAT_EQ(faces[0]->pos[0].x, b + 4);
        EXPECT_FLOAT_EQ(faces[0]->uv[0].x, 0.7617f);
        // Name (3), "X2" (2) and the points "0" (1).
        EXPECT_EQ(glyphCount(world), 6u);
        for (const Quad2D& q : world.quads) EXPECT_FLOAT_EQ(q.anchor, c.anchor) << c.slot;
    }
}

// The divisor 101 is the segment's life of 100 plus one. At full life 300 / 101 gives 2 stars and
// 300 mod 101 + 1 gives 99, so an unhurt enemy of three segments shows two stars, and its bar ends
// one pixel short of 100.
TEST(StageHud, AnEnemyBarIsOnePixelLongerThanItsLifeOrShowsTheSegmentInProgress) {
    StageWorld w;
    struct Case {
        int segments, fullLife, life;
        size_t stars;
        float fill, barLength;
    } cases[] = {
        {1, 100, 100, 0, 100, 101}, // the plain bar: one pixel longer than the full life
        {1, 100, 30, 0, 30, 101},
        {3, 300, 250, 2, 49, 100}, // per 100: 250 / 101 = 2 stars, 250 mod 101 + 1 = 49
        {3, 300, 300, 2, 99, 100},
    };
    for (const Case& c : cases) {
        StageHud hud = plainHud();
        HudEnemy enemy(w, character("grunt", c.segments), nullptr);
        enemy.fullLife = c.fullLife;
        enemy.life = c.life;
        // An enemy's slot is a column and not an index: 160 is the second slot, the bar starts 30
        // further right at 190, and the anchor is 160 / 480 = 1/3.
        enemy.lifeBarSlot = 160;
        enemy.lifeBarTime = 2.5f;
        render::RenderWorld world;
        hud.drawEnemyBar(world, enemy, 0.0125f, 1);
        // With no atlas and no face there is no texture to go by, so the bars are picked out by
        // their top edge at 39.
        std::vector<const Quad2D*> bars;
        for (const Quad2D& q : world.quads)
            if (!q.glyph && q.pos[0].y == 39) bars.push_back(&q);
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_FLOAT_EQ(bars[0]->pos[0].x, 190);
        EXPECT_FLOAT_EQ(bars[0]->pos[2].x, 190 + c.fill) << c.life;
        EXPECT_FLOAT_EQ(bars[1]->pos[2].x, 190 + c.barLength) << c.life;
        EXPECT_EQ(glyphCount(world), std::string("grunt").size() + c.stars) << c.life;
        for (const Quad2D& q : world.quads) EXPECT_FLOAT_EQ(q.anchor, 1.0f / 3);
        EXPECT_EQ(enemy.lifeBarSlot, 160);
    }
}

// Steps of 0.0125 s take the 0.02 s to 0.0075 and then to -0.005. The call in which the time
// passes 0 still draws the bar and sets the slot to -1, so the third call adds nothing. The world
// is not cleared in between, which is why the quad counts before and after are compared.
TEST(StageHud, AnEnemyWhoseDisplayTimeRunsOutLeavesTheHudFromTheNextFrame) {
    StageWorld w;
    StageHud hud = plainHud();
    HudEnemy enemy(w, character("grunt"), nullptr);
    enemy.fullLife = enemy.life = 50;
    enemy.lifeBarSlot = 480;
    enemy.lifeBarTime = 0.02f;
    enemy.lifeLag = 1;
    render::RenderWorld world;
    hud.drawEnemyBar(world, enemy, 0.0125f, 1);
    EXPECT_FALSE(world.quads.empty());
    EXPECT_EQ(enemy.lifeBarSlot, 480);
    hud.drawEnemyBar(world, enemy, 0.0125f, 1);
    EXPECT_EQ(enemy.lifeBarSlot, -1) << "its time is out";
    EXPECT_FLOAT_EQ(world.quads.back().anchor, 1) << "column 480 is slot 3";
    const size_t drawn = world.quads.size();
    hud.drawEnemyBar(world, enemy, 0.0125f, 1);
    EXPECT_EQ(world.quads.size(), drawn);
    EXPECT_LT(enemy.lifeLag, 1) << "the shown loss still runs back";
}

// The key is the file name in lower case without folder, extension and digits: "textures/LISA.png"
// and "Lisa3.bmp" both become "lisa". An unknown face, a null face and the classic look all give
// null.
TEST(StageHud, PortraitsAreFoundByTheFacesNameWithoutDigitsAndNotInTheClassicLook) {
    StageHud hud = plainHud();
    gl::Texture lisa, max;
    hud.portraits["lisa"] = &lisa;
    hud.portraits["max"] = &max;
    gl::Texture face;
    for (const char* name : {"lisa.bmp", "Lisa3.bmp", "textures/LISA.png"}) {
        face.name = name;
        EXPECT_EQ(hud.portraitFor(&face), &lisa) << name;
    }
    face.name = "bruce.bmp";
    EXPECT_EQ(hud.portraitFor(&face), nullptr);
    EXPECT_EQ(hud.portraitFor(nullptr), nullptr);
    face.name = "max2.bmp";
    hud.classicFont = true;
    EXPECT_EQ(hud.portraitFor(&face), nullptr);
    hud.classicFont = false;

    // A portrait replaces the face, alpha blended over the slot's corner.
    render::RenderWorld world;
    hud.drawFace(world, &face, 2);
    ASSERT_EQ(world.quads.size(), 1u);
    EXPECT_EQ(world.quads[0].texture, &max);
    // Slot 2 starts at 320 and a plain face 4 further right. The portrait begins 5.15 to the left
    // of that, at 318.85, so it reaches slightly out of its slot.
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].x, 320 + 4 - 5.15f);
    EXPECT_EQ(world.quads[0].blend, gl::BlendMode::Alpha);
}

// The names come back sorted and without their folder, lisa before max although max is written
// first. The name must begin with the prefix and end in .png, which drops "xportrait_a.png" and
// "portrait_max.jpg".
TEST(StageHud, ThePortraitFilesAreThePngsNamedPortraitInTheRemastersTextures) {
    TempDir root;
    for (const char* name : {"portrait_max.png", "portrait_lisa.png", "portrait_max.jpg", "xportrait_a.png"})
        root.write(std::string("textures/") + name, "-");
    AssetLocator locator;
    GameContext ctx;
    ctx.assets = &locator;
    EXPECT_TRUE(hudTextureNames(ctx).empty()) << "no remaster tree";
    locator.overrideRoot = root.path();
    EXPECT_EQ(hudTextureNames(ctx), (std::vector<std::string>{"portrait_lisa.png", "portrait_max.png"}));
    EXPECT_TRUE(preloadHud(ctx)) << "nothing to wait for without a texture cache";
}

// Spaces draw nothing, so the title's 18 characters and the lines' 15, 18 and 14 make 65 glyph
// quads. With the panel there are 66.
TEST(StageExitMenu, ItDrawsItsTitleAndThreeLinesTheSelectedOneInRed) {
    StageHud hud = plainHud();
    GameContext ctx;
    ExitMenuState state;
    state.selection = ExitMenuChoice::Quit;
    render::RenderWorld world;
    drawExitMenu(state, world, hud, ctx);
    const std::string title = "WHAT DO YOU WANT TO DO?";
    const std::string lines[3] = {"- CONTINUE TO PLAY", "- EXIT TO OPTIONS MENU", "- EXIT TO WINDOWS"};
    auto visible = [](const std::string& s) {
        return size_t(std::count_if(s.begin(), s.end(), [](char c) { return c != ' '; }));
    };
    size_t expected = visible(title);
    for (const std::string& l : lines) expected += visible(l);
    ASSERT_EQ(world.quads.size(), expected + 1) << "the English words without a language table, on a panel";
    // The panel comes first, under the words, and covers every one of them.
    const Quad2D& panel = world.quads[0];
    // Colours are packed with alpha in the top byte, then red, green and blue: 204 / 255 is 0.8.
    EXPECT_EQ(panel.colour[0] >> 24, 204u) << "black at 80 %";
    EXPECT_EQ(panel.colour[0] & 0xFFFFFFu, 0u);
    for (size_t i = 1; i < world.quads.size(); ++i) {
        EXPECT_GT(world.quads[i].pos[0].x, panel.pos[0].x);
        EXPECT_GT(world.quads[i].pos[0].y, panel.pos[0].y);
        EXPECT_LT(world.quads[i].pos[2].x, panel.pos[2].x);
        EXPECT_LT(world.quads[i].pos[2].y, panel.pos[2].y);
    }
    size_t red = 0, blue = 0;
    for (const Quad2D& q : world.quads) {
        EXPECT_EQ(q.kind, QuadKind::ExitMenu);
        red += q.colour[0] == 0xFFFF0000u ? 1 : 0;
        blue += q.colour[0] == 0xFF0000FFu ? 1 : 0;
        if (q.colour[0] == 0xFFFF0000u) {
            EXPECT_NEAR(q.pos[1].y, 240, 13) << "the third line";
        }
    }
    // The title is in neither colour and so enters neither sum: 14 red letters for the selected
    // line, 15 + 18 = 33 blue ones for the other two.
    EXPECT_EQ(red, visible(lines[2]));
    EXPECT_EQ(blue, visible(lines[0]) + visible(lines[1]));

    // The language table's words when it has them.
    Localization words;
    // Only the title gets an entry; the three lines fall back to the English words. That leaves 65
    // - 18 + 2 letters and the panel, 50 quads.
    words.strings["exitmenu.title"] = "AB";
    ctx.localization = &words;
    render::RenderWorld translated;
    drawExitMenu(state, translated, hud, ctx);
    EXPECT_EQ(translated.quads.size(), expected - visible(title) + 2 + 1);

    // For the modern pipeline, which sets the menu's words on a panel of its own and takes every
    // quad of the menu for a word: the words alone.
    render::RenderWorld modern;
    modern.modern = true;
    ctx.localization = nullptr;
    drawExitMenu(state, modern, hud, ctx);
    ASSERT_EQ(modern.quads.size(), expected);
    for (const Quad2D& q : modern.quads) {
        EXPECT_TRUE(q.glyph) << "only letters";
        EXPECT_EQ(q.kind, QuadKind::ExitMenu);
    }
}

// Slot 0 is choosing, and hero[0] is an index into the faces. Slot 1 has no lives but credits
// left, so it gets the prompt, whose digit falls as the countdown value rises. Slot 2 still has
// lives, so its countdown of 1 is ignored.
TEST(StageContinue, ThePanelsShowTheHeroBeingChosenAndTheCountdownInTheirSlots) {
    StageWorld w;
    w.numPlayers = 3;
    ContinueState state;
    state.choosing[0] = true;
    state.hero[0] = 3; // lisa
    w.slots[1].lives = 0;
    w.slots[1].credits = 2;
    state.countdown[1] = 3.5f; // shows 5
    w.slots[2].lives = 2;      // playing: nothing
    state.countdown[2] = 1;
    StageHud hud = plainHud();
    gl::Texture faces[4];
    const gl::Texture* const pointers[4] = {&faces[0], &faces[1], &faces[2], &faces[3]};
    render::RenderWorld world;
    drawContinue(state, world, w, hud, pointers);
    size_t slot0 = 0, slot1 = 0;
    const Quad2D* face = nullptr;
    for (const Quad2D& q : world.quads) {
        if (q.texture == &faces[3]) face = &q;
        if (q.anchor == 0) ++slot0;
        else if (q.anchor == 1.0f / 3) ++slot1;
        else ADD_FAILURE() << "a quad outside slots 0 and 1";
    }
    ASSERT_NE(face, nullptr) << "lisa's face for the player choosing her";
    EXPECT_FLOAT_EQ(face->pos[0].x, 4);
    EXPECT_EQ(slot0, 1u + 4u) << "the face and LISA";
    EXPECT_EQ(slot1, std::string("CONTINUE?5").size());
    // At 9 the prompt is gone.
    state.countdown[1] = 9;
    render::RenderWorld later;
    drawContinue(state, later, w, hud, pointers);
    // What remains is slot 0: one face and the four letters of LISA.
    EXPECT_EQ(later.quads.size(), 5u);
}

} // namespace

namespace {

using StageHudGl = vorn::test::SampleStageGl;

// The life bar's two quads of the first hero's panel.
std::vector<const Quad2D*> heroBar(const render::RenderWorld& world) {
    // With a real atlas the bars carry a texture, so they are known by their top edge at 8 and
    // bottom edge at 18, where drawPlayer puts them.
    std::vector<const Quad2D*> out;
    for (const Quad2D& q : world.quads)
        if (!q.glyph && q.pos[0].y == 8 && q.pos[1].y == 18) out.push_back(&q);
    return out;
}

// One loaded stage is rendered under both settings. The pipeline name is looked at again on each
// render, so the look changes without a new load.
TEST_F(StageHudGl, TheClassicLookDrawsWithThe2001AtlasAndNoPortraits) {
    stage = std::make_unique<Stage>(ctx, "stage1");
    ASSERT_TRUE(stage->load());
    const StageHud& hud = stage->hud;
    ASSERT_NE(hud.atlas, nullptr);
    ASSERT_NE(hud.classicAtlas, nullptr) << "the remaster has its own panels1.tga";
    EXPECT_NE(hud.classicAtlas, hud.atlas);
    EXPECT_EQ(hud.portraits.size(), 4u);
    // Set by hand, so that no updates through the start phase are needed before the render.
    stage->phase = StagePhase::Game;
    gl::Texture* skin = ctx.textures->get("max.bmp");
    ASSERT_NE(skin, nullptr);
    HudHero hero(stage->world, character("max"), skin);
    stage->world.heroes.push_back(&hero);
    for (const char* pipeline : {"classic", "modern"}) {
        settings.renderPipeline = pipeline;
        const bool classic = std::string(pipeline) == "classic";
        // Without this the second pass would also count the quads of the first.
        world.clear();
        stage->render(world);
        EXPECT_EQ(stage->hud.classicFont, classic);
        const auto bar = heroBar(world);
        ASSERT_EQ(bar.size(), 2u) << pipeline;
        EXPECT_EQ(bar[0]->texture, classic ? hud.classicAtlas : hud.atlas) << pipeline;
        size_t portraits = 0, faces = 0;
        for (const Quad2D& q : world.quads) {
            portraits += q.texture == hud.portraits.at("max") ? 1 : 0;
            faces += skin && q.texture == skin ? 1 : 0;
        }
        EXPECT_EQ(portraits, classic ? 0u : 1u) << pipeline;
        EXPECT_EQ(faces, classic ? 1u : 0u) << pipeline;
    }
    // The stage's world holds a plain pointer to a hero on this test's stack, and the stage lives
    // on until TearDown. The pointer has to go before the hero does.
    stage->world.heroes.clear();
}

} // namespace

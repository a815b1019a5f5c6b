// The shadow atlas's tile cache on a real GL context: a still scene is drawn again only until
// its casters are known to be still, a moved prop redraws the tiles that saw it, moving
// casters are drawn over a saved copy of the still depth (and the depth comes back when they
// go), the occlusion view takes no still caster, and without the cache every tile is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "gl/program.h"
#include "remastered/lighting/shadow_tiles.h"
#include "scene/model.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kAtlas = 2048, kCell = 128;

// Draws each caster as a full-tile triangle at the caster's depth, and counts what it is
// asked for.
class FakeCasters final : public ShadowCasterDraw {
public:
    FakeCasters() {
        program.build("test.depthFill",
                      "uniform float uDepth;\n"
                      "void main() {\n"
                      "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                      "    gl_Position = vec4(p, uDepth, 1.0);\n"
                      "}\n",
                      "void main() {}\n");
        glGenVertexArrays(1, &vao);
    }
    ~FakeCasters() override { glDeleteVertexArrays(1, &vao); }

    bool casts(size_t caster, const ShadowView& view, bool) const override {
        if (view.charactersOnly) return skinned.count(caster) > 0;
        const auto it = seenBy.find(caster);
        return it == seenBy.end() || std::find(it->second.begin(), it->second.end(), view.tileX) != it->second.end();
    }
    void setViewProjection(const Mat4&) override {}
    void drawCasters(std::span<const size_t> casters, bool occlusion) override {
        ++draws;
        program.use();
        glBindVertexArray(vao);
        for (size_t c : casters) {
            drawn.push_back(c);
            if (occlusion) occlusionDrawn.push_back(c);
            program.setFloat("uDepth", depth.count(c) ? depth.at(c) : 0.0f);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glBindVertexArray(0);
    }
    bool layered() const override { return false; }
    void drawLayered(std::span<const ShadowView* const>, std::span<const size_t>) override {}

    void reset() {
        draws = 0;
        drawn.clear();
        occlusionDrawn.clear();
    }

    gl::Program program;
    GLuint vao = 0;
    std::map<size_t, float> depth;             // NDC depth of each caster's triangle
    std::map<size_t, std::vector<int>> seenBy; // the tiles (by x) a caster is in; all when absent
    std::set<size_t> skinned;
    int draws = 0;
    std::vector<size_t> drawn, occlusionDrawn;
};

ShadowView viewAt(int column, int row, int cells = 1, bool occlusion = false) {
    ShadowView v;
    v.tileX = column * kCell;
    v.tileY = row * kCell;
    v.tileSize = cells * kCell;
    v.lampPos = {float(column), 3, float(row)};
    v.range = occlusion ? 0 : 10;
    v.charactersOnly = occlusion ? 1 : 0;
    v.viewProj.m[12] = float(column); // each view its own matrix
    return v;
}

class ShadowTilesTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            instances[size_t(i)].part = &mesh;
            instances[size_t(i)].world = translation({float(i), 0, 0});
            casters[size_t(i)].instance = &instances[size_t(i)];
        }
        draw = std::make_unique<FakeCasters>();
    }
    void TearDown() override {
        tiles.release();
        draw.reset();
        GlTest::TearDown();
    }
    bool frame(bool cache = true) {
        draw->reset();
        ShadowTileFrame f;
        f.views = views;
        f.casters = casters;
        f.draw = draw.get();
        f.atlasSize = kAtlas;
        f.cellSize = kCell;
        f.cache = cache;
        return tiles.draw(f);
    }
    // The atlas depth in the middle of a view's tile.
    float depthAt(const ShadowView& v) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo());
        float d = -1;
        glReadPixels(v.tileX + v.tileSize / 2, v.tileY + v.tileSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return d;
    }
    GLuint fbo() {
        if (!readFbo) glGenFramebuffers(1, &readFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, tiles.depthTexture(), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return readFbo;
    }

    scene::GpuMesh mesh;
    std::array<render::MeshInstance, 4> instances;
    std::vector<TileCaster> casters = std::vector<TileCaster>(4);
    std::vector<ShadowView> views = {viewAt(0, 8), viewAt(1, 8), viewAt(2, 8, 2)};
    std::unique_ptr<FakeCasters> draw;
    ShadowTiles tiles;
    GLuint readFbo = 0;
};

} // namespace

TEST_F(ShadowTilesTest, AStillSceneIsDrawnAgainOnlyUntilItsCastersAreKnownStill) {
    ASSERT_TRUE(frame());
    EXPECT_TRUE(tiles.cached());
    EXPECT_EQ(tiles.counts().tilesDrawn, 3) << "the first frame: every tile new";
    EXPECT_EQ(tiles.counts().newAtTheirPlace, 3);
    EXPECT_EQ(tiles.counts().stillDraws, 0) << "every caster is new, so moving";
    EXPECT_EQ(tiles.counts().movingDraws, 3);
    EXPECT_EQ(tiles.counts().movingRigid.size(), 4u);
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 3) << "the second: all still now";
    EXPECT_EQ(tiles.counts().castersChanged, 3);
    EXPECT_EQ(tiles.counts().stillDraws, 3);
    EXPECT_EQ(tiles.counts().movingDraws, 0);
    for (int k = 3; k <= 6; ++k) {
        ASSERT_TRUE(frame());
        EXPECT_EQ(tiles.counts().tilesDrawn, 0) << "frame " << k;
        EXPECT_EQ(tiles.counts().tilesReused, 3) << "frame " << k;
        EXPECT_EQ(draw->draws, 0) << "frame " << k << ": nothing drawn";
    }
    // Without the cache every tile is drawn every frame, all casters as still.
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(frame(false));
        EXPECT_FALSE(tiles.cached());
        EXPECT_EQ(tiles.counts().tilesDrawn, 3);
        EXPECT_EQ(draw->drawn.size(), 12u);
        EXPECT_EQ(tiles.counts().movingDraws, 0);
    }
}

TEST_F(ShadowTilesTest, AMovedPropRedrawsTheTilesThatSawItThenThoseThatSeeIt) {
    draw->seenBy[0] = {views[0].tileX};
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(frame());
    ASSERT_EQ(tiles.counts().tilesDrawn, 0);
    // Caster 0 moves from tile 0's view into tile 1's.
    instances[0].world = translation({0, 0, 5});
    draw->seenBy[0] = {views[1].tileX};
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 1) << "the tile that saw it where it was";
    EXPECT_EQ(tiles.counts().movingDraws, 1) << "over the tile that sees it now";
    ASSERT_EQ(tiles.counts().movingRigid.size(), 1u);
    EXPECT_EQ(tiles.counts().movingRigid[0], &instances[0]);
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 1) << "the tile that sees it, now that it is still";
    EXPECT_EQ(tiles.counts().tilesReused, 2);
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 0);
}

TEST_F(ShadowTilesTest, MovingCastersGoOverASavedCopyOfTheStillDepth) {
    draw->depth[0] = 0.0f;  // a still caster at depth 0.5
    draw->depth[3] = -0.6f; // a skinned one at 0.2, nearer
    draw->skinned = {3};
    casters[3].skinned = true;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 0);
    EXPECT_EQ(tiles.counts().movingDraws, 3) << "the skinned caster in every tile, every frame";
    EXPECT_NEAR(depthAt(views[0]), 0.2f, 0.01f);
    // The character goes: its tiles get their still depth back from the copy.
    casters.pop_back();
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().tilesDrawn, 0);
    EXPECT_EQ(tiles.counts().movingDraws, 0);
    EXPECT_NEAR(depthAt(views[0]), 0.5f, 0.01f);
}

TEST_F(ShadowTilesTest, TheOcclusionViewTakesOnlyTheCharactersAndDrawingATileInvalidatesItsNeighbours) {
    views = {viewAt(12, 12, 4, true), viewAt(0, 0, 2), viewAt(2, 0, 2)};
    casters[3].skinned = true;
    draw->skinned = {3};
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(frame());
    for (size_t c : draw->occlusionDrawn) EXPECT_EQ(c, 3u) << "only the character";
    EXPECT_FALSE(draw->occlusionDrawn.empty()) << "drawn anew every frame";
    EXPECT_EQ(tiles.counts().tilesDrawn, 0);
    // A lamp whose tile grows over its neighbour's: both are drawn again.
    views[1] = viewAt(0, 0, 4);
    ASSERT_TRUE(frame());
    EXPECT_EQ(tiles.counts().anotherViewThere + tiles.counts().newAtTheirPlace, 2);
    EXPECT_EQ(tiles.counts().tilesDrawn, 2);
}

TEST(TileCasters, AnEmptyTilesSignatureAndTheFilterRunningOncePerLamp) {
    bool filtered = false;
    std::vector<size_t> lampList, out;
    TileCulling culling;
    int asked = 0;
    auto casts = [&](size_t i) {
        ++asked;
        return i != 2; // the third lies beyond the lamp's reach
    };
    EXPECT_EQ(collectTileCasters(filtered, lampList, {}, {}, casts, out, culling, {}), 0x877e2011d918dd23ull);
    EXPECT_TRUE(filtered);

    std::vector<TileCaster> three(3);
    for (size_t i = 0; i < 3; ++i) {
        three[i].centre = {float(i) * 3 + 3, 0, 0};
        three[i].radius = 0.87f;
    }
    const std::vector<uint8_t> still = {1, 1, 1};
    const std::vector<uint64_t> keys = {11, 22, 33};
    filtered = false;
    asked = 0;
    const uint64_t all = collectTileCasters(filtered, lampList, still, three, casts, out, culling, keys);
    EXPECT_EQ(lampList.size(), 2u);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(asked, 3);
    // A tile that sees only the first: one culled, another signature; the filter is not asked
    // again.
    culling.on = true;
    culling.planes = {{{1, 0, 0, -1}, {-1, 0, 0, 4.5f}, {0, 1, 0, 10}, {0, -1, 0, 10}, {0, 0, 1, 10}, {0, 0, -1, 10}}};
    lampList.push_back(2);
    const uint64_t one = collectTileCasters(filtered, lampList, still, three, casts, out, culling, keys);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(culling.tested, 3);
    EXPECT_EQ(culling.culled, 2);
    EXPECT_NE(one, all);
    EXPECT_NE(one, 0u);
    // A caster that moves is no still caster of the lamp.
    filtered = false;
    const std::vector<uint8_t> firstMoves = {0, 1, 1};
    culling.on = false;
    collectTileCasters(filtered, lampList, firstMoves, three, casts, out, culling, keys);
    EXPECT_EQ(out, (std::vector<size_t>{1}));
}

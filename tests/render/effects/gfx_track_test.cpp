/*
 * Checks sprite tracks, which are lists of quads with ascending start times, from the JSON that
 * supplies their frames to the meshes they add to a render world. The loader fills a GfxSet,
 * setupGfxTrack spreads one type's frames over a track, place turns a time into an instance and a
 * fractional cursor, and draw turns the instances into camera-facing meshes. Both place and
 * setInstances replace the instance list, so the later call decides what is drawn. Frame textures
 * come from a lookup lambda, except in the fixture test, which loads through a real texture cache.
 */
#include "render/effects/gfx_track.h"

#include <map>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "app/core/asset_locator.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::render;
using nlohmann::json;

namespace {

// Corners run top left, bottom left, bottom right, top right around a 2 x 2 quad centred on the
// origin. The draw test relies on this order when it follows corner 3, (1, 1, 0).
Quad3D frame(gl::Texture* t = nullptr) {
    Quad3D q;
    q.texture = t;
    q.corners[0].position = {-1, 1, 0};
    q.corners[1].position = {-1, -1, 0};
    q.corners[2].position = {1, -1, 0};
    q.corners[3].position = {1, 1, 0};
    return q;
}

// Frames go in by the order of the list, so an unsorted list also exercises the sorting in
// addFrame.
std::unique_ptr<GfxTrack> trackAt(std::initializer_list<float> times) {
    auto t = GfxTrack::create();
    for (float time : times) t->addFrame(time, frame());
    return t;
}

} // namespace

// Four frames over 0.3 s start 0.3 / 4 = 0.075 s apart, so the last one starts at 0.225 and still
// has its own share of the duration. The frame put at 5 s beforehand must be gone, because setup
// replaces what the track held.
TEST(GfxTrack, SetupSpreadsTheTypesFramesOverItsDuration) {
    GfxSet set;
    set.frames[1].assign(4, frame());
    auto t = GfxTrack::create();
    t->addFrame(5, frame());
    setupGfxTrack(set, *t, 1);
    ASSERT_EQ(t->times.size(), 4u);
    EXPECT_FLOAT_EQ(t->times[0], 0);
    EXPECT_FLOAT_EQ(t->times[1], 0.075f);
    EXPECT_FLOAT_EQ(t->times[2], 0.15f);
    EXPECT_FLOAT_EQ(t->times[3], 0.225f);

    const struct {
        int type;
        float duration;
    } durations[] = {{0, 0.28f}, {7, 0.28f}, {2, 0.3f}, {4, 0.3f}, {5, 0.35f}, {8, 0.8f}, {9, 0.8f}, {6, 1}, {42, 1}};
    for (const auto& d : durations) EXPECT_FLOAT_EQ(gfxTypeDuration(d.type), d.duration) << d.type;
    // Type 42 has no frames in the set. Setup still empties the track instead of leaving the four
    // frames of type 1 in it.
    setupGfxTrack(set, *t, 42);
    EXPECT_TRUE(t->times.empty());
}

// The tolerance for repeats works on one side: a time up to 1e-5 after an existing one is dropped,
// while a time just before it is inserted. Here 0.100004 goes although it is 4e-6 away, and
// 0.099999 stays although it is nearer, at 1e-6.
TEST(GfxTrack, AddFrameKeepsTimesAscendingAndDropsNearRepeats) {
    auto t = trackAt({0.2f, 0.1f, 0.3f});
    EXPECT_EQ(t->times, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    t->addFrame(0.100004f, frame()); // within 1e-5 after 0.1
    t->addFrame(0.2f, frame());      // an exact repeat
    EXPECT_EQ(t->times.size(), 3u);
    t->addFrame(0.099999f, frame()); // just before is kept
    t->addFrame(0.0f, frame());
    EXPECT_EQ(t->times, (std::vector<float>{0.0f, 0.099999f, 0.1f, 0.2f, 0.3f}));
    // The two vectors are parallel, with times[i] belonging to frames[i], so a dropped time must
    // drop its quad too.
    EXPECT_EQ(t->frames.size(), t->times.size());
}

// The cursor is the frame's index plus the elapsed part of its interval. A time equal to a frame's
// start belongs to that frame, so 0.2 gives index 1 and cursor 1.0.
TEST(GfxTrack, PlaceShowsTheFrameOfTheTime) {
    auto t = trackAt({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_TRUE(t->place(0.2f, {1, 2, 3}));
    ASSERT_EQ(t->instances.size(), 1u);
    EXPECT_EQ(t->instances[0].frame, 1);
    EXPECT_EQ(t->instances[0].position, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(t->cursor, 1.0f);

    EXPECT_FALSE(t->place(0.05f, {9, 9, 9})); // before the first frame: nothing changes
    EXPECT_EQ(t->instances[0].position, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(t->cursor, 1.0f);

    // 0.25 lies halfway from 0.2 (index 1) to 0.3, so the cursor is 1 + 0.05 / 0.1 = 1.5.
    EXPECT_TRUE(t->place(0.25f, {}));
    EXPECT_NEAR(t->cursor, 1.5f, 1e-5f);
    EXPECT_TRUE(t->place(0.45f, {})); // the last frame, timed by the interval before it
    EXPECT_EQ(t->instances[0].frame, 3);
    EXPECT_NEAR(t->cursor, 3.5f, 1e-4f);
    // Far past the end the fraction is held at 1, so the cursor stops at 3 + 1 = 4 and the last
    // frame stays on show.
    EXPECT_TRUE(t->place(7.0f, {}));
    EXPECT_FLOAT_EQ(t->cursor, 4.0f);

    // A single frame has no interval to measure against, so its cursor stays 0 however late the
    // time is.
    auto single = trackAt({0.5f});
    EXPECT_TRUE(single->place(3, {}));
    EXPECT_EQ(single->cursor, 0.0f);
    auto empty = GfxTrack::create();
    EXPECT_FALSE(empty->place(1, {}));
}

// Instance 19 is marked so that the test can tell that the first twenty of the list are kept, not
// the last.
TEST(GfxTrack, SetInstancesKeepsAtMostTwenty) {
    auto t = trackAt({0});
    t->place(0, {});
    std::vector<GfxTrack::Instance> list(25);
    list[19].frame = 19;
    t->setInstances(list.data(), 25);
    EXPECT_EQ(t->instances.size(), 20u);
    EXPECT_EQ(t->instances.back().frame, 19);
    // A list set by hand has no time behind it, which a cursor of -1 records. Draw passes that
    // value on as the mesh's extra.
    EXPECT_EQ(t->cursor, -1.0f);
    // A negative count acts as zero and clears the list.
    t->setInstances(list.data(), -3);
    EXPECT_TRUE(t->instances.empty());
}

// The texture pointer is the key: asking again for &a gives back the same material. Pointer ma is
// read after two more materials were added, so a material has to keep its address while the list
// grows.
TEST(GfxTrack, MaterialsArePerTexture) {
    gl::Texture a, b, c;
    auto t = GfxTrack::create();
    t->blend = gl::BlendMode::AddAlpha;
    ClassicMaterial* ma = t->materialFor(&a);
    EXPECT_EQ(t->materialFor(&a), ma);
    t->materialFor(&b);
    EXPECT_EQ(t->materials.size(), 2u);
    t->materialFor(&c);
    EXPECT_EQ(t->materials.size(), 3u);
    EXPECT_EQ(ma->name, "fx.sprite_additive");
    EXPECT_EQ(ma->texture, &a);
    EXPECT_EQ(ma->blend, gl::BlendMode::AddAlpha);
    EXPECT_FALSE(ma->depthWrite);
}

TEST(GfxTrack, DrawTurnsTheQuadsToTheCamera) {
    gl::Texture tex;
    auto t = GfxTrack::create();
    t->addFrame(0, frame(&tex));
    t->addFrame(0.1f, frame(&tex));
    t->transform = translation({10, 0, 0});
    // With two frames in the track, index 5 refers to no quad. Both remaining instances use tex,
    // and so share one material.
    const GfxTrack::Instance list[3] = {{0, {1, 0, 0}}, {5, {}}, {1, {0, 2, 0}}};
    t->setInstances(list, 3);

    RenderWorld world;
    // The camera looks down -X (a quarter turn about Y): the sprites turn with it.
    world.camera.view = lookAt({20, 0, 0}, {0, 0, 0}, {0, 1, 0});
    t->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 2u); // the out-of-range frame is skipped
    const DynamicMesh& m = world.dynamicMeshes[0];
    EXPECT_EQ(m.vertexCount, 4);
    EXPECT_EQ(m.indexCount, 6);
    // The quad splits along the edge between corners 1 and 3 into triangles (0, 3, 1) and (1, 3,
    // 2).
    EXPECT_EQ(std::vector<uint16_t>(m.indices, m.indices + 6), (std::vector<uint16_t>{0, 3, 1, 1, 3, 2}));
    EXPECT_EQ(m.pass, DrawPass::Effects);
    EXPECT_EQ(m.kind, EffectKind::GfxSprite);
    EXPECT_EQ(m.extra, -1.0f);
    EXPECT_EQ(m.world, t->transform);
    // The sort position is in world space: the track's offset (10, 0, 0) plus the instance's (1,
    // 0, 0). The vertices stay in track space, since the mesh carries the transform as its world
    // matrix.
    EXPECT_EQ(m.position, (Vec3{11, 0, 0}));
    EXPECT_EQ(m.material, t->materials[0].get());
    EXPECT_EQ(world.dynamicMeshes[1].material, m.material);
    // Corner 3 (1, 1, 0) turns so that it lies along the camera's right (+Z here).
    EXPECT_NEAR(m.vertices[3].position.x, 1, 1e-5f);
    // Turning about Y leaves the corner's height of 1 alone, while its x offset moves into z. The
    // x that remains is the instance's own 1.
    EXPECT_NEAR(m.vertices[3].position.y, 1, 1e-5f);
    EXPECT_NEAR(std::fabs(m.vertices[3].position.z), 1, 1e-5f);

    t->setKind(EffectKind(7));
    // Replaces the two instances by one. 0.05 is half of the 0.1 s interval, so extra changes from
    // -1 to 0.5.
    t->place(0.05f, {});
    world.dynamicMeshes.clear();
    t->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    EXPECT_EQ(world.dynamicMeshes[0].kind, EffectKind(7));
    EXPECT_NEAR(world.dynamicMeshes[0].extra, 0.5f, 1e-5f);

    t->setVisible(false);
    world.dynamicMeshes.clear();
    t->draw(world);
    EXPECT_TRUE(world.dynamicMeshes.empty());
}

TEST(GfxFrames, LoadsTheTenKeysAndThePositions) {
    // Covers the irregular shapes a loader may meet: a fifth vertex with no corner to go to, a
    // texture that is a number, vertices without a colour, and frames given as an object instead
    // of an array.
    const json gfx = json::parse(R"({
        "general.Gfx1Frame": [
            {"texture": "Spark.bmp", "vertices": [
                {"pos": [-1, 1, 0], "uv": [0, 0], "color": "FF808080"},
                {"pos": [-1, -1, 0], "uv": [0, 1]},
                {"pos": [1, -1, 0.5], "uv": [1, 1], "color": "80ff0000"},
                {"pos": [1, 1, 0], "uv": [1, 0]},
                {"pos": [9, 9, 9]}
            ]},
            {"texture": 7}
        ],
        "stage.Gfx2Frame": {"b": {"texture": "missing.tga"}, "a": {"texture": "Spark.bmp"}},
        "positions": {"Gfx1Position": [[1, 2, 3], [4, 5, 6]]}
    })");
    gl::Texture spark;
    std::vector<std::string> asked;
    GfxSet set;
    set.frames[3].resize(2); // emptied by the load
    loadGfxFramesWith(set, gfx, [&](const std::string& name) {
        asked.push_back(name);
        return name == "Spark.bmp" ? &spark : nullptr;
    });
    ASSERT_EQ(set.frames[0].size(), 2u);
    const Quad3D& q = set.frames[0][0];
    EXPECT_EQ(q.texture, &spark);
    // Colours are hex digits in the order alpha, red, green, blue, in either letter case. A vertex
    // without one becomes opaque white.
    EXPECT_EQ(q.corners[0].colour, 0xFF808080u);
    EXPECT_EQ(q.corners[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(q.corners[2].colour, 0x80FF0000u);
    EXPECT_EQ(q.corners[2].position, (Vec3{1, -1, 0.5f}));
    EXPECT_EQ(q.corners[3].u, 1.0f);
    EXPECT_EQ(set.frames[0][1].texture, nullptr);
    EXPECT_EQ(set.frames[0][1].corners[2].position, (Vec3{}));
    EXPECT_TRUE(set.frames[3].empty());
    ASSERT_EQ(set.frames[9].size(), 2u);
    EXPECT_EQ(set.frames[9][0].texture, &spark); // an object's values in key order: "a" first
    EXPECT_EQ(set.frames[9][1].texture, nullptr);
    // The lookup is asked once per frame that has a texture name, repeats included, and not for
    // the numeric texture. Sharing textures is therefore up to the lookup.
    EXPECT_EQ(asked, (std::vector<std::string>{"Spark.bmp", "Spark.bmp", "missing.tga"}));
    EXPECT_EQ(set.positions, (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));

    // Keys that are absent empty their slots, so a second load leaves nothing of the first behind.
    loadGfxFramesWith(set, json::object(), [](const std::string&) { return nullptr; });
    EXPECT_TRUE(set.frames[0].empty());
    EXPECT_TRUE(set.positions.empty());
}

// The loader lets conversion errors reach its caller, and the tests compare their type and text.
TEST(GfxFrames, BadValuesFailWithTheReadersMessages) {
    auto load = [](const char* text) {
        GfxSet set;
        loadGfxFramesWith(set, json::parse(text), [](const std::string&) { return nullptr; });
    };
    try {
        load(R"({"general.Gfx2Frame": [{"vertices": [{"pos": [0, "x", 0]}]}]})");
        ADD_FAILURE() << "no error";
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be number, but is string"), std::string::npos);
    }
    try {
        load(R"({"general.Gfx2Frame": [{"vertices": [{"color": "zz"}]}]})");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
    try {
        // Nine hex digits need 33 bits. The value must be refused even where unsigned long has 64
        // bits and could hold it.
        load(R"({"general.Gfx2Frame": [{"vertices": [{"color": "1FFFFFFFF"}]}]})");
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoul argument out of range");
    }
}

// Leading spaces and a 0x prefix are skipped, and reading ends at the first character that is no
// hex digit. Without a single digit there is no value to return, so the empty string throws.
TEST(GfxFrames, HexColoursReadLikeAnUnsignedConversion) {
    EXPECT_EQ(parseHexColour("FF808080"), 0xFF808080u);
    EXPECT_EQ(parseHexColour("  0x10"), 0x10u);
    EXPECT_EQ(parseHexColour("ffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(parseHexColour("12zz"), 0x12u); // stops at the first non-digit
    EXPECT_THROW(parseHexColour(""), std::invalid_argument);
}

// ---------------------------------------------------------------- textures from the cache

class GfxFramesGl : public vorn::test::GlTest {};

// The image exists under the override root alone, which shows that the cache looks there. It is
// spark.png on disk and Spark.png in the JSON, and both names lead to the same texture pointer.
TEST_F(GfxFramesGl, FrameTexturesComeFromTheTextureCache) {
    vorn::test::TempDir dir;
    AssetLocator locator;
    locator.root = dir / "main";
    locator.overrideRoot = dir / "override";
    std::filesystem::create_directories(locator.overrideRoot / "textures");
    const unsigned char texel[4] = {255, 128, 0, 255};
    ASSERT_NE(stbi_write_png((locator.overrideRoot / "textures" / "spark.png").string().c_str(), 1, 1, 4, texel, 4), 0);
    gl::TextureCache cache(locator);

    // The capture has to exist before the load, as the message about the absent texture is logged
    // during it.
    vorn::test::LogCapture log;
    GfxSet set;
    loadGfxFrames(set, json::parse(R"({"general.Gfx3Frame": [{"texture": "Spark.png"}, {"texture": "none.png"}]})"),
                  cache);
    ASSERT_EQ(set.frames[2].size(), 2u);
    ASSERT_NE(set.frames[2][0].texture, nullptr);
    EXPECT_EQ(set.frames[2][0].texture, cache.get("spark.png"));
    EXPECT_EQ(set.frames[2][0].texture->width, 1);
    EXPECT_EQ(set.frames[2][1].texture, nullptr); // a missing texture leaves the frame untextured
    EXPECT_TRUE(log.contains("texture not found: none.png"));
}

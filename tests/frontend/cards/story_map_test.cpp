// The story map without drawing: the description's keys and limits, the path split, the text
// panel's boxes; and on a GL context the folder's loading, its refusals and warnings, the
// reload on a changed description and the loading context's vertex arrays.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "frontend/cards/story_map.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::cards;
using namespace vorn::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

StoryMapDescription described(const char* text, bool labels = true, float reach = 48) {
    return readStoryMapDescription(json::parse(text), reach, labels);
}

Quad2D quad(float x0, float y0, float x1, float y1, QuadKind kind, uint32_t colour = 0xFFFFFFFFu) {
    Quad2D q;
    q.pos = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    q.colour = {colour, colour, colour, colour};
    q.kind = kind;
    return q;
}

constexpr QuadKind kStoryText = QuadKind(2);
// The overlay's scale in a 1920 x 1080 frame, where the fitted texts read as they are.
constexpr float kFullHd = 2.25f;

} // namespace

TEST(StoryMapDescription, AnEmptyObjectGivesEveryDefault) {
    const StoryMapDescription d = described("{}");
    EXPECT_EQ(d.map, "map.png");
    EXPECT_EQ(d.fieldsA, "fields_a.png");
    EXPECT_EQ(d.fieldsB, "fields_b.png");
    EXPECT_EQ(d.labels, "labels.png");
    EXPECT_FLOAT_EQ(d.look.period, 1.6f);
    EXPECT_FLOAT_EQ(d.look.glow.y, 0.78f);
    EXPECT_FLOAT_EQ(d.route.width, 3.2f);
    EXPECT_FLOAT_EQ(d.borders.lineEdge.z, 0.26f);
    EXPECT_EQ(d.badge.heads, 2);
    EXPECT_FLOAT_EQ(d.pills.color[3], 0.74f);
    EXPECT_FLOAT_EQ(d.backdrop.soft, 90);
    EXPECT_FLOAT_EQ(d.loading.scale, 0.62f);
    EXPECT_FLOAT_EQ(d.panel.rect.y0, 300);
    EXPECT_FLOAT_EQ(d.panel.from.x1, 610);
    for (const auto& path : d.chapterPaths) EXPECT_TRUE(path.empty());
    for (const ChapterLabel& l : d.chapterLabels) {
        EXPECT_FLOAT_EQ(l.height, 0.03f);
        EXPECT_FLOAT_EQ(l.at.x, 0.5f);
    }
}

TEST(StoryMapDescription, ValuesAreHeldToTheirLimits) {
    const StoryMapDescription d = described(R"({
        "look": {"period": 0.1, "lift": 0.5},
        "badge": {"heads": 0},
        "route": {"chapters": [[[0.1, 0.2], [0.3, 0.4]], [[0.5, 0.5]], [], [], [], [], [[0.9, 0.9], [1, 1]]]},
        "names": [{}, {"at": [0.25, 0.75], "height": 0}, {}, {}, {}, {}, {"height": 0.5}],
        "panel": {"rect": [10, 20, 30], "from": [1, 2], "textLift": 0.25}
    })");
    EXPECT_FLOAT_EQ(d.look.period, 0.2f); // never below 0.2
    EXPECT_FLOAT_EQ(d.look.lift, 0.5f);
    EXPECT_EQ(d.badge.heads, 1);
    // At most six paths: the seventh is left out; a single point is kept (its marker).
    ASSERT_EQ(d.chapterPaths[0].size(), 2u);
    EXPECT_FLOAT_EQ(d.chapterPaths[0][1].y, 0.4f);
    EXPECT_EQ(d.chapterPaths[1].size(), 1u);
    for (size_t i = 2; i < 6; ++i) EXPECT_TRUE(d.chapterPaths[i].empty()) << i;
    // A record without "at" keeps the centre; the seventh record is left out.
    EXPECT_FLOAT_EQ(d.chapterLabels[0].at.x, 0.5f);
    EXPECT_FLOAT_EQ(d.chapterLabels[1].at.y, 0.75f);
    EXPECT_FLOAT_EQ(d.chapterLabels[1].height, 0);
    for (size_t i = 2; i < 6; ++i) EXPECT_FLOAT_EQ(d.chapterLabels[i].height, 0.03f);
    // Three numbers take 1 as the fourth; fewer keep the default.
    EXPECT_FLOAT_EQ(d.panel.rect.x0, 10);
    EXPECT_FLOAT_EQ(d.panel.rect.x1, 30);
    EXPECT_FLOAT_EQ(d.panel.rect.y1, 1);
    EXPECT_FLOAT_EQ(d.panel.from.x0, 30);
    EXPECT_FLOAT_EQ(d.panel.textLift, 0.25f);
}

TEST(StoryMapDescription, WrongTypesKeepDefaultsAndLabelsNeedTheirAtlas) {
    const char* text = R"({
        "map": 7, "fieldReach": "far",
        "look": {"lift": "high", "glow": [1, "x", 0]},
        "route": {"chapters": [[[0.1, 0.2], "no point", [0.3], [0.4, 0.5]]]},
        "rings": [1, 2],
        "names": [{"height": 0.2}]
    })";
    const StoryMapDescription d = described(text, true, 30);
    EXPECT_EQ(d.map, "map.png");
    EXPECT_FLOAT_EQ(d.fieldReach, 30); // the value in force
    EXPECT_FLOAT_EQ(d.look.lift, 0.22f);
    EXPECT_FLOAT_EQ(d.look.glow.x, 1);
    EXPECT_FLOAT_EQ(d.look.glow.y, 0.78f);
    ASSERT_EQ(d.chapterPaths[0].size(), 2u); // the points that are two numbers
    EXPECT_FLOAT_EQ(d.chapterPaths[0][1].x, 0.4f);
    EXPECT_FLOAT_EQ(d.rings.radius, 7);
    EXPECT_FLOAT_EQ(d.chapterLabels[0].height, 0.2f);
    // Without the atlas every label is hidden.
    const StoryMapDescription none = described(text, false);
    for (const ChapterLabel& l : none.chapterLabels) EXPECT_FLOAT_EQ(l.height, 0);
}

TEST(StoryMapPaths, SplitAtAnArcLength) {
    const std::vector<MapPoint> path{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        float s;
        bool before;
        std::vector<MapPoint> want;
    };
    const Case cases[] = {
        {5, true, {{0, 0}, {5, 0}}},
        {5, false, {{5, 0}, {10, 0}, {10, 10}}},
        {10, true, {{0, 0}, {10, 0}}},
        {10, false, {{10, 0}, {10, 10}}},
        {15, true, {{0, 0}, {10, 0}, {10, 5}}},
        {15, false, {{10, 5}, {10, 10}}},
        {0, true, {{0, 0}}},
        {0, false, {{0, 0}, {10, 0}, {10, 10}}},
        {25, true, {{0, 0}, {10, 0}, {10, 10}}},
        {25, false, {}},
    };
    for (const Case& c : cases) {
        const std::vector<MapPoint> got = splitPath(path, c.s, c.before);
        ASSERT_EQ(got.size(), c.want.size()) << "s " << c.s << " before " << c.before;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, c.want[i].x) << c.s << " " << i;
            EXPECT_FLOAT_EQ(got[i].y, c.want[i].y) << c.s << " " << i;
        }
    }
}

TEST(StoryMapPanel, AFrameWithoutStoryTextsHasNoBoxes) {
    StoryMap map("unused");
    std::vector<Quad2D> quads{quad(0, 0, 640, 480, QuadKind::Plain), quad(10, 10, 20, 20, QuadKind::Pane)};
    map.setRects(quads, kFullHd);
    EXPECT_TRUE(map.rects().empty());
    EXPECT_EQ(map.backdropAlpha(), 0);
    EXPECT_FLOAT_EQ(quads[1].pos[0].x, 10); // other kinds are left alone
}

TEST(StoryMapPanel, StoryTextsMoveIntoThePanelLightenedWithOneBoxPerLine) {
    StoryMap map("unused");
    // A heading at 100..540 in two quads of one line, a line of another kind at the same
    // height, and a text that lands left of the panel once moved.
    std::vector<Quad2D> quads{quad(100, 40, 320, 56, kStoryText, 0xFF000000u),
                              quad(320, 42, 540, 56, kStoryText, 0x80204060u),
                              quad(300, 40, 340, 56, QuadKind::CentredText), quad(-600, 40, -500, 56, kStoryText)};
    map.setRects(quads, kFullHd);
    const float k = std::min(166.0f / 416.0f, 592.0f / 580.0f);
    const float ox = (592 - 580 * k) / 2 + 24 - 30 * k, oy = (166 - 416 * k) / 2 + 300 - 24 * k;
    EXPECT_NEAR(quads[0].pos[0].x, k * 100 + ox, 1e-3);
    EXPECT_NEAR(quads[0].pos[0].y, k * 40 + oy, 1e-3);
    EXPECT_NEAR(quads[1].pos[2].x, k * 540 + ox, 1e-3);
    EXPECT_GE(quads[0].pos[0].x, 24);
    EXPECT_LE(quads[1].pos[2].x, 616);
    EXPECT_GE(quads[0].pos[0].y, 300);
    // Lightened towards white by 0.6: 0 becomes 153; 0x20 becomes 166, 0x40 179, 0x60 191.
    EXPECT_EQ(quads[0].colour[0], 0xFF999999u);
    EXPECT_EQ(quads[1].colour[0], 0x80A6B3BFu);
    EXPECT_EQ(map.backdropAlpha(), 1);
    // The invisible text keeps no alpha and gets no box.
    EXPECT_EQ(quads[3].colour[0] >> 24, 0u);

    ASSERT_EQ(map.rects().size(), 2u);
    const PanelRect& line = map.rects()[0];
    const float h = (56 - 40) * k; // the merged box's height
    EXPECT_NEAR(line.x0, k * 100 + ox - h * 0.75f, 1e-3);
    EXPECT_NEAR(line.x1, k * 540 + ox + h * 0.75f, 1e-3);
    EXPECT_NEAR(line.y0, k * 40 + oy - h * 0.32f, 1e-3);
    EXPECT_NEAR(line.y1, k * 56 + oy + h * 0.32f, 1e-3);
    // The centred text, scaled by 0.62 about its own centre, has its own box.
    const PanelRect& centred = map.rects()[1];
    const float ch = 16 * 0.62f;
    EXPECT_NEAR(centred.x0, 320 - 20 * 0.62f - ch * 0.75f, 1e-3);
    EXPECT_NEAR(centred.y1, 48 + 8 * 0.62f + ch * 0.32f, 1e-3);
}

TEST(StoryMapPanel, TheLoadingBarSitsOnTheLoadingTop) {
    StoryMap map("unused");
    // The bar's label (kind 3) above a plain item whose top is at 420.
    std::vector<Quad2D> quads{quad(280, 376, 360, 388, QuadKind::LoadingLabel),
                              quad(200, 420, 440, 432, QuadKind::Plain)};
    map.setRects(quads, kFullHd);
    const float top = 420 - 5;
    EXPECT_NEAR(quads[0].pos[0].x, 320 - 40 * 0.62f, 1e-3);
    EXPECT_NEAR(quads[0].pos[1].y, top, 1e-3); // its bottom lands on the loading top
    EXPECT_NEAR(quads[0].pos[0].y, top - 12 * 0.62f, 1e-3);
    EXPECT_FLOAT_EQ(quads[1].pos[0].y, 420);
    ASSERT_EQ(map.rects().size(), 1u);
    EXPECT_EQ(map.backdropAlpha(), 0); // no story text
}

TEST(StoryMapPanel, InSmallFramesTheTextsKeepTheirLegibleSizeAndThePanelGrowsUpwards) {
    // The default panel fits the layout's texts at k = 166 / 416 (0.399); a 1920 x 1080 frame
    // shows them so, a 1280 x 720 one at no less than a half, a 640 x 360 one at their own size.
    struct Case {
        float frameScale, k;
    };
    const float fit = std::min(166.0f / 416.0f, 592.0f / 580.0f);
    for (const Case c : {Case{kFullHd, fit}, Case{1.5f, 0.5f}, Case{0.75f, 1.0f}, Case{0.5f, 1.0f}}) {
        StoryMap map("unused");
        // A heading at the top of the layout, the prompt at its bottom and the loading label.
        std::vector<Quad2D> quads{quad(100, 40, 540, 56, kStoryText), quad(200, 424, 440, 436, kStoryText),
                                  quad(280, 376, 360, 388, QuadKind::LoadingLabel)};
        map.setRects(quads, c.frameScale);
        const float ox = (592 - 580 * c.k) / 2 + 24 - 30 * c.k;
        // Fitted, the texts fill the panel's height; grown, they end where it ends.
        const float oy = c.k > fit ? 466 - 440 * c.k : (166 - 416 * c.k) / 2 + 300 - 24 * c.k;
        EXPECT_NEAR(quads[0].pos[0].x, c.k * 100 + ox, 1e-3) << c.frameScale;
        EXPECT_NEAR(quads[0].pos[0].y, c.k * 40 + oy, 1e-3) << c.frameScale;
        EXPECT_NEAR(quads[1].pos[2].y - quads[1].pos[0].y, 12 * c.k, 1e-3) << c.frameScale;
        EXPECT_LE(quads[1].pos[2].y, 466 + 1e-3) << c.frameScale;
        EXPECT_GE(quads[0].pos[0].y, 0) << c.frameScale;
        // The loading bar's label shrinks no further either.
        EXPECT_NEAR(quads[2].pos[2].x - quads[2].pos[0].x, 80 * std::max(0.62f, c.k), 1e-3) << c.frameScale;
        ASSERT_EQ(map.rects().size(), 3u) << c.frameScale;
    }
}

// ----- On a GL context, from the generated folder -----

namespace {

fs::path sampleFolder() { return sampleData() / "TheVornRemastered" / "assets" / "ui" / "storymap"; }

// A copy of the sample folder to spoil.
struct MapCopy {
    TempDir dir;
    fs::path folder = dir / "storymap";
    MapCopy() { fs::copy(sampleFolder(), folder, fs::copy_options::recursive); }
    void writeDescription(const std::string& text, int secondsLater) {
        const fs::path file = folder / "storymap.json";
        const auto before = fs::last_write_time(file);
        std::ofstream(file, std::ios::trunc) << text;
        fs::last_write_time(file, before + std::chrono::seconds(secondsLater));
    }
};

// An 8-bit RGBA picture of that size.
void write8Bit(const fs::path& file, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4, 200);
    ASSERT_TRUE(stbi_write_png(file.string().c_str(), w, h, 4, px.data(), w * 4));
}

class StoryMapFolder : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (!fs::exists(sampleFolder() / "storymap.json")) GTEST_SKIP() << "no sample story map";
    }
    double now = 100;
    void useTestClock(StoryMap& map) {
        map.clock = [this] { return now; };
    }
};

} // namespace

TEST_F(StoryMapFolder, TheSampleFolderLoadsWithItsSixteenBitFields) {
    StoryMap map(sampleFolder());
    LogCapture log;
    ASSERT_TRUE(map.show()) << log.all();
    EXPECT_TRUE(log.contains("story map: " + sampleFolder().string() + " (640x360, ")) << log.all();
    EXPECT_FALSE(log.contains("no labels.png"));
    EXPECT_NEAR(map.aspect(), 16.0f / 9.0f, 1e-4);
    EXPECT_EQ(map.fieldsA().width, 320);
    EXPECT_EQ(map.fieldsB().height, 180);
    EXPECT_TRUE(map.hasLabels());
    EXPECT_EQ(map.description().chapterPaths[2].size(), 3u);
    EXPECT_FLOAT_EQ(map.description().fieldReach, 48);
    // The field texture holds 16 bits per channel.
    GLint bits = 0;
    glBindTexture(GL_TEXTURE_2D, map.fieldsA().id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &bits);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StoryMapFolder, BadPicturesAndNamesGiveTheirWarningAndNoMap) {
    struct Case {
        const char* what;
        std::function<void(MapCopy&)> spoil;
        std::string warning; // after "story map: "
    };
    const Case cases[] = {
        {"an 8-bit field picture", [](MapCopy& m) { write8Bit(m.folder / "fields_b.png", 320, 180); },
         "fields_b.png: not 16 bits per channel"},
        {"fields of another shape than the map", [](MapCopy& m) { write8Bit(m.folder / "map.png", 320, 240); },
         "does not have the shape of the map picture"},
        {"a cut-off field picture", [](MapCopy& m) { fs::resize_file(m.folder / "fields_a.png", 2000); },
         "fields_a.png: "},
        {"a name that climbs out",
         [](MapCopy& m) { m.writeDescription(R"({"fieldsA": "../storymap/fields_a.png"})", 1); },
         "\"fieldsA\" refused: \"../storymap/fields_a.png\""},
        {"an absolute name", [](MapCopy& m) { m.writeDescription(R"({"map": "/etc/hostname"})", 1); },
         "\"map\" refused: \"/etc/hostname\""},
    };
    for (const Case& c : cases) {
        MapCopy copy;
        c.spoil(copy);
        StoryMap map(copy.folder);
        LogCapture log;
        EXPECT_FALSE(map.show()) << c.what;
        EXPECT_TRUE(log.contains("story map: ") && log.all().find(c.warning) != std::string::npos)
            << c.what << ": " << log.all();
        EXPECT_TRUE(log.contains("story map: textures missing in " + copy.folder.string() +
                                 " (tools/textures/storymap.py build)"))
            << c.what;
    }
}

TEST_F(StoryMapFolder, NoDescriptionIsNoMapUntilOneAppears) {
    TempDir dir;
    StoryMap map(dir.path());
    useTestClock(map);
    LogCapture log;
    EXPECT_FALSE(map.show());
    EXPECT_TRUE(map.tried());
    EXPECT_EQ(map.stamp(), StoryMap::kNoStamp);
    EXPECT_EQ(log.all(), ""); // nothing told
    for (const auto& entry : fs::directory_iterator(sampleFolder())) fs::copy(entry.path(), dir.path());
    now += 0.4;
    EXPECT_FALSE(map.show()); // not looked at again yet
    now += 0.2;
    EXPECT_TRUE(map.show());
}

TEST_F(StoryMapFolder, ABrokenEditKeepsTheOldMapAndIsToldOnce) {
    MapCopy copy;
    StoryMap map(copy.folder);
    useTestClock(map);
    ASSERT_TRUE(map.show());
    const int64_t first = map.stamp();
    LogCapture log;
    copy.writeDescription("{\"look\": {\"lift\": ", 5);
    now += 0.3;
    EXPECT_TRUE(map.show());
    EXPECT_EQ(log.count("story map: "), 0); // within half a second: not looked at
    for (int i = 0; i < 4; ++i) {
        now += 0.6;
        EXPECT_TRUE(map.show()); // the old map stays
    }
    EXPECT_EQ(log.count("story map: " + (copy.folder / "storymap.json").string()), 1) << log.all();
    EXPECT_NE(map.stamp(), first); // the failed stamp is remembered
    EXPECT_FLOAT_EQ(map.description().look.lift, 0.22f);

    copy.writeDescription(R"({"look": {"lift": 0.5}, "fieldReach": 40})", 9);
    now += 0.6;
    EXPECT_TRUE(map.show());
    EXPECT_FLOAT_EQ(map.description().look.lift, 0.5f);
    EXPECT_FLOAT_EQ(map.description().fieldReach, 40);
    // A key taken out again goes back to its default, except the field reach.
    copy.writeDescription("{}", 13);
    now += 0.6;
    EXPECT_TRUE(map.show());
    EXPECT_FLOAT_EQ(map.description().look.lift, 0.22f);
    EXPECT_FLOAT_EQ(map.description().fieldReach, 40);
}

TEST_F(StoryMapFolder, AFailedFirstReadIsRetriedOnlyWhenTheFileChanges) {
    MapCopy copy;
    copy.writeDescription("[1, 2", 1);
    StoryMap map(copy.folder);
    useTestClock(map);
    LogCapture log;
    EXPECT_FALSE(map.show());
    for (int i = 0; i < 3; ++i) {
        now += 0.6;
        EXPECT_FALSE(map.show());
    }
    EXPECT_EQ(log.count("story map: " + (copy.folder / "storymap.json").string()), 1) << log.all();
    copy.writeDescription("{}", 3);
    now += 0.6;
    EXPECT_TRUE(map.show());
}

TEST_F(StoryMapFolder, TheLoadingContextHasItsOwnVertexArrays) {
    MapCopy copy;
    StoryMap map(copy.folder);
    useTestClock(map);
    ASSERT_TRUE(map.show());
    const auto main = map.vertexArrays();
    map.setLoadingContext(1);
    // No file is looked at on the loading context, even once it is time.
    copy.writeDescription("not json", 3);
    now += 5;
    LogCapture log;
    EXPECT_TRUE(map.show());
    EXPECT_EQ(log.all(), "");
    const auto loading = map.vertexArrays();
    EXPECT_NE(loading.first, main.first);
    EXPECT_NE(loading.second, main.second);
    EXPECT_TRUE(glIsVertexArray(loading.second));
    map.setLoadingContext(0);
    EXPECT_FALSE(glIsVertexArray(loading.second));
    EXPECT_TRUE(glIsVertexArray(main.second));
    EXPECT_EQ(map.vertexArrays(), main);
}

namespace {

class StoryMapPicture : public StoryMapFolder {
protected:
    void SetUp() override {
        width_ = 640;
        height_ = 180; // twice as wide as the map's 16:9
        StoryMapFolder::SetUp();
    }
    Picture drawn(StoryMap& map, const render::OverlayState& request) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width_, height_);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        map.draw(request, width_, height_);
        glFinish();
        return readFramebuffer(width_, height_);
    }
};

double meanBrightness(const Picture& p, int x0, int x1) {
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x) sum += double(p.at(x, y)[0]) + p.at(x, y)[1] + p.at(x, y)[2];
    return sum / double((x1 - x0) * p.height);
}

} // namespace

TEST_F(StoryMapPicture, AWideFrameShowsTheMapMirroredAndDarkenedBeyondItsEdges) {
    StoryMap map(sampleFolder());
    ASSERT_TRUE(map.show());
    const Picture p = drawn(map, {2, false, 0, 0});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    writePicture("story_map_wide.png", p); // to look at
    // The map spans the middle half; the bands beyond are darkened (and not left undrawn).
    EXPECT_NEAR(map.view()[2], 2.0f, 1e-4);
    EXPECT_NEAR(map.view()[0], -0.5f, 1e-4);
    const double middle = meanBrightness(p, 200, 440), left = meanBrightness(p, 0, 100),
                 right = meanBrightness(p, 540, 640);
    EXPECT_GT(middle, 1.5 * left) << middle << " " << left;
    EXPECT_GT(middle, 1.5 * right) << middle << " " << right;
    for (int x : {5, 320, 635}) {
        const uint8_t* px = p.at(x, 90);
        EXPECT_FALSE(px[0] == 255 && px[1] == 0 && px[2] == 255) << x; // no clear colour left
    }
}

TEST_F(StoryMapPicture, TheHighlightPulsesOnlyWhileLoading) {
    StoryMap map(sampleFolder());
    ASSERT_TRUE(map.show());
    // Below the row of the current label (whose badge turns all the time).
    auto below = [](const Picture& p) {
        Picture out = p;
        out.height = p.height - 50;
        out.rgba.assign(p.rgba.begin() + ptrdiff_t(size_t(50) * size_t(p.width) * 4), p.rgba.end());
        return out;
    };
    // Not loading: the steady level and still ripples, whatever the time.
    const Picture a = drawn(map, {1, false, 0.0f, 0}), b = drawn(map, {1, false, 0.8f, 0});
    EXPECT_EQ(comparePictures(below(a), below(b), 0).differing, 0u);
    EXPECT_FLOAT_EQ(map.pulseLevel({1, false, 0.8f, 0}), 0.7f);
    // Loading: the level follows the period (1.6 s), from 0 at the start to 1 half way.
    EXPECT_NEAR(map.pulseLevel({1, true, 0.0f, 0}), 0.0f, 1e-5);
    EXPECT_NEAR(map.pulseLevel({1, true, 0.8f, 0}), 1.0f, 1e-5);
    const Picture c = drawn(map, {1, true, 0.0f, 0}), d = drawn(map, {1, true, 0.8f, 0});
    EXPECT_GT(comparePictures(below(c), below(d), 8).differing, size_t(500));
}

#pragma once
// The story map: the painted city map between chapters, its six districts shaded by their
// state, grooved borders, the route from district to district, a marker and a name label per
// chapter, and a panel of dark rounded boxes behind the screen's texts. Everything is read
// from one folder ("storymap.json" and the pictures it names) and read again when the
// description's last-write time changes (looked at no more than every half second). The
// modern pipeline owns one and draws it for the frames whose render world asks for it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "render/world/quad2d.h"

namespace vorn::render {
struct OverlayState;
}

namespace vorn::cards {

// A point in map units: x 0 (left edge) .. 1 (right edge), y 0 (top) .. 1 (bottom); also
// used for screen points in pixels.
struct MapPoint {
    float x = 0, y = 0;
};

// One box of the text panel in the 640 x 480 virtual screen.
struct PanelRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The look of the map, each value at the default of its key until a description sets it.
struct StoryMapShading {
    float greyAmount = 1, greyDarken = 0.6f;
    Vec3 greyTint{1, 1, 1};
    float riverGrey = 0, outskirtsGrey = 0.6f, lift = 0.22f;
    float period = 1.6f; // never below 0.2
    float steady = 0.7f;
    Vec3 glow{1, 0.78f, 0.35f};
    float glowStrength = 0.9f, glowRadius = 0.008f, edge = 0.35f, stateSoft = 1;
    float vignette = 0.7f, vignetteFrom = 0.4f, vignetteTo = 1;
    float bandFade = 0.16f, bandDarken = 0.7f, bandBlur = 3, bandGrey = 0.5f;
};

struct StoryMapRoute {
    float width = 3.2f;
    Vec3 core{1, 0.93f, 0.78f};
    Vec3 glow{1, 0.42f, 0.12f};
    float glowWidth = 7, glowAlpha = 0.6f, wake = 12;
    float pulseSpeed = 150, pulseSpacing = 110, pulseGain = 0.9f;
    float dotSpacing = 15, dotRadius = 2.2f, dotAlpha = 0.6f;
    Vec3 dotColor{0.85f, 0.88f, 0.95f};
};

struct StoryMapBorders {
    float groove = 2, rim = 1.15f, shadow = 0.45f, shadowOffset = 2.6f, shadowSoft = 3.1f;
    Vec3 done{1, 0.73f, 0.33f};
    Vec3 next{0.42f, 0.42f, 0.42f};
    float line = 3.2f;
    Vec3 lineCore{1, 0.98f, 0.88f};
    Vec3 lineEdge{1, 0.72f, 0.26f};
};

struct StoryMapRings {
    float radius = 7, ripple = 1.6f, rippleSize = 3.2f;
    Vec3 done{1, 0.73f, 0.33f};
    Vec3 current{1, 0.94f, 0.78f};
    Vec3 next{0.6f, 0.63f, 0.7f};
};

struct StoryMapBadge {
    float radius = 0.51f, width = 0.06f, speed = 0.45f;
    int heads = 2; // at least 1
    float glow = 1;
    Vec3 dim{0.85f, 0.42f, 0.06f};
    Vec3 hot{1, 1, 0.94f};
};

struct StoryMapPills {
    std::array<float, 4> color{0.02f, 0.02f, 0.03f, 0.74f};
    float padX = 0.75f, padY = 0.32f, labelPad = 0.08f;
};

struct StoryMapBackdrop {
    std::array<float, 4> color{0, 0, 0.015f, 0.8f};
    float pad = 12, soft = 90;
};

struct StoryMapLoading {
    float scale = 0.62f, gap = 5;
};

struct ChapterLabel {
    std::array<float, 4> atlas{0, 0, 1, 1}; // u0, v0, u1, v1
    MapPoint at{0.5f, 0.5f};
    float height = 0.03f; // map heights; 0 hides the label
};

struct StoryMapPanel {
    PanelRect rect{24, 300, 616, 466};
    PanelRect from{30, 24, 610, 440};
    float textLift = 0.6f;
};

inline constexpr int kStoryChapters = 6;

// Everything the description gives, read as a whole so that a broken edit changes nothing.
struct StoryMapDescription {
    std::string map = "map.png", fieldsA = "fields_a.png", fieldsB = "fields_b.png", labels = "labels.png";
    float fieldReach = 48;
    StoryMapShading look;
    StoryMapRoute route;
    std::array<std::vector<MapPoint>, kStoryChapters> chapterPaths;
    StoryMapBorders borders;
    StoryMapRings rings;
    StoryMapBadge badge;
    StoryMapPills pills;
    StoryMapBackdrop backdrop;
    StoryMapLoading loading;
    std::array<ChapterLabel, kStoryChapters> chapterLabels;
    StoryMapPanel panel;
};

// Reads a parsed "storymap.json" (every key optional; a value of the wrong type keeps its
// default; a point that is not two numbers is left out). fieldReach is the value in force,
// kept when the key is absent; the label records are read only with the atlas at hand.
StoryMapDescription readStoryMapDescription(const nlohmann::json& description, float fieldReach, bool labelsLoaded);

// The part of a polyline up to arc length s (before) or from s on (not before), with the
// point at s added where the segment holding it is reached.
std::vector<MapPoint> splitPath(const std::vector<MapPoint>& points, float s, bool before);

// Decodes a PNG of 16 bits per channel into four channels and makes the texture from it
// (linear, clamped, no mipmaps); on failure warns "story map: {path}: {reason}" and leaves
// the texture as it was. Pictures of another depth are refused.
bool loadFieldTexture(gl::Texture& texture, const std::filesystem::path& path);

class StoryMap {
public:
    // Takes the folder and every default; makes no GL object and reads nothing.
    explicit StoryMap(std::filesystem::path folder);
    StoryMap(const StoryMap&) = delete;
    StoryMap& operator=(const StoryMap&) = delete;

    // Whether the map can be drawn: loads it on the first call, and later, at most every half
    // second, reads it again when the description's last-write time has changed. A reload
    // that fails keeps the map loaded before. No file is looked at on the loading context.
    bool show();
    // 1 while the loading screen's context draws, 0 again afterwards (which deletes the
    // loading context's vertex arrays; the textures and programs are shared and stay).
    void setLoadingContext(int slot);
    // The current slot's vertex arrays, made on first use there: the empty one (for the
    // full-screen triangle) and the 2D one (two floats of position, two of attributes).
    std::pair<GLuint, GLuint> vertexArrays();

    // Paints the map, its paths, markers and labels into the bound framebuffer.
    void draw(const render::OverlayState& request, int width, int height);
    void drawPaths(const render::OverlayState& request, int width, int height);
    void drawMarkers(const render::OverlayState& request, int width, int height);
    void drawLabels(const render::OverlayState& request, int width, int height);
    void drawRibbons(const std::vector<std::vector<MapPoint>>& polylines, float halfWidth);
    void drawBadge(MapPoint centre, float labelHeight, float time, int width, int height);

    // The text panel: moves and recolours the story texts and the loading items of the list
    // in place and gathers the boxes drawn behind them. frameScale: the frame's pixels per
    // pixel of the 640 x 480 layout (the overlay's scale); the texts are drawn no smaller than
    // legibleScale(frameScale).
    void setRects(std::vector<Quad2D>& quads, float frameScale);
    // The smallest scale of the layout's texts in a frame of that scale: at three quarters of
    // a frame pixel for each pixel of the layout (the 2D layer's own scale in a 640 x 360
    // frame) the one-texel strokes of the bitmap letters still read, below it they fall
    // apart; never above 1, the layout's own size.
    static float legibleScale(float frameScale);
    static constexpr float kLegibleFramePixels = 0.75f;
    // The backdrop and the boxes in frame pixels; uniform keeps the 640 x 480 layout's aspect
    // and centres it (as the overlay does), otherwise it is stretched.
    void drawRects(int width, int height, bool uniform);
    void drawPill(float x0, float y0, float x1, float y1, int width, int height);
    void drawBackdrop(float x0, float y0, float x1, float y1, float soft, float alpha, int width, int height);

    // The seconds of the clock the file checks follow (the monotonic clock unless replaced).
    std::function<double()> clock;

    const std::filesystem::path& folder() const { return folder_; }
    bool tried() const { return tried_; }
    bool ready() const { return ready_; }
    int64_t stamp() const { return stamp_; }
    const StoryMapDescription& description() const { return d_; }
    float aspect() const { return aspect_; }
    const std::array<float, 4>& view() const { return view_; }
    bool hasLabels() const { return labels_.id != 0; }
    const gl::Texture& mapTexture() const { return mapTexture_; }
    const gl::Texture& fieldsA() const { return fieldsA_; }
    const gl::Texture& fieldsB() const { return fieldsB_; }
    const std::vector<PanelRect>& rects() const { return rects_; }
    float backdropAlpha() const { return backdropAlpha_; }
    // The pulse level of the highlighted district for that request.
    float pulseLevel(const render::OverlayState& request) const;

    // The stamp of a description that is not there (as fileStamp answers).
    static constexpr int64_t kNoStamp = 0;

private:
    friend bool loadStoryMap(StoryMap& map);
    bool buildPrograms();
    // The file named by the description (its name already checked) as an 8-bit RGBA texture
    // with mipmaps, linear and clamped.
    bool loadTexture(gl::Texture& texture, const std::filesystem::path& file);
    void drawQuad(float x0, float y0, float x1, float y1, float a0x, float a0y, float a1x, float a1y);
    void uploadVertices();
    MapPoint toScreen(MapPoint p, int width, int height) const;

    std::filesystem::path folder_;
    bool tried_ = false, ready_ = false;
    int64_t stamp_ = kNoStamp;
    double nextCheck_ = 0;
    gl::Texture mapTexture_, fieldsA_, fieldsB_, labels_;
    gl::Program mapProgram_, lineProgram_, spriteProgram_, ringProgram_, pillProgram_, badgeProgram_, backdropProgram_;
    std::array<gl::VertexArray, 2> emptyArrays_, quadArrays_;
    std::array<bool, 2> made_{false, false};
    int contextSlot_ = 0;
    gl::Buffer vertexBuffer_;
    std::vector<float> vertices_;
    StoryMapDescription d_;
    std::vector<PanelRect> rects_;
    float backdropAlpha_ = 0;
    float aspect_ = 16.0f / 9.0f;
    std::array<float, 4> view_{0, 0, 1, 1};
};

// Reads the folder: the description, the programs (once), the pictures and every value.
// False when any step fails; what was loaded before then stays in use.
bool loadStoryMap(StoryMap& map);

} // namespace vorn::cards

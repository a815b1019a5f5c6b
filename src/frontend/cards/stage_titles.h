#pragma once
// The stage title card: a flat, animated 2D card painted over the finished frame from a few
// pre-drawn textures and a small JSON description, in the "hits" style (inked letters that
// slam in and a slash that cuts the card apart) or the "swipe" style (a painted band swept
// across the screen). StageTitles owns both styles: the look file that picks the style and
// tunes both looks, the current card of each style (read on demand and read again when its
// file changes), the two programs, and the drawing. All card geometry is in canvas pixels
// (the pixel space of the card's textures, y down); time counts frames of 30 per second.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gl/program.h"
#include "gl/texture.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::cards {

using Vec2f = std::array<float, 2>;
using Vec4f = std::array<float, 4>;
using Colour = std::array<float, 3>; // 0..255

// What the cards read of the world each frame.
struct TitleFields {
    float progress = -1;        // the card's progress 0..1; below 0: no card running
    float seconds = -1;         // the card's whole duration; 6.4 s when not above 0
    std::string language;       // the player's language
    bool gameOver = false;      // the GAME OVER is up: the swipe card is held by the world
    bool gameOverLabel = false; // the GAME OVER card shows its label
    float gameOverSeconds = 0;  // seconds since the GAME OVER began
};
TitleFields titleFieldsOf(const render::RenderWorld& world);

// A straight painted stroke: its centre, its angle in degrees (positive runs up to the right,
// y pointing down) and its length.
struct TitleStroke {
    Vec2f c{0, 0};
    float angle = 0;
    float length = 0;
    // 0 at the tail, length at the head.
    float along(float x, float y) const;
};

// A drop of paint or ink thrown onto the card.
struct TitleDrop {
    Vec2f landing{0, 0};
    Vec2f direction{0, 0};
    float distance = 0, width = 0, flight = 0, start = 0;
};

// The drops in flight at one moment, as the programs take them.
struct DropsInFlight {
    static constexpr int kMax = 64;
    int count = 0;
    std::array<Vec4f, kMax> segments{};
    std::array<float, kMax> halfWidths{};
};
DropsInFlight dropsInFlight(const std::vector<TitleDrop>& drops, float clock);

// The label's languages and their wipe fronts, shared by both card styles.
struct TitleLabels {
    std::vector<std::string> languages;
    std::vector<std::pair<float, float>> wipes; // (from, to) per language, canvas x
    Vec4f rect{0, 0, 0, 0};                     // x, y, width, height on the canvas
    float soft = 10;
    // The entry equal to the language (the last of equals), else 0.
    int index(const std::string& language) const;
    std::pair<float, float> wipe(int index) const;
};

float easeIn(float u, float k);
float easeOut(float u, float k);

struct HitsLook {
    float centerY = 0.42f, maxWidth = 0.84f;
    Colour cream{240, 232, 214}, ink{12, 13, 16}, red{172, 30, 38}, slash{250, 250, 250};
    float inkAlpha = 0.96f, slam = 0.8f, slamDecay = 1.15f, shake = 5, shakeDecay = 1.6f, zoom = 0.0002f;
    float underlineFrames = 5, labelDelay = 3, labelFrames = 7, exitFrames = 32, cutAngle = 8;
    float slashWidth = 2.2f, slide = 150, slideFrames = 12, breakFrames = 14;
};

struct SwipeLook {
    float centerY = 0.42f, maxWidth = 0.84f;
    Colour cream{240, 232, 214}, ink{12, 13, 16}, red{172, 30, 38};
    Colour band = cream, spray = cream, name = ink, label = cream, labelShadowColor = ink, tick = red;
    float labelShadow = 1, bandShadow = 0, driftFrom = -1;
    bool hold = false, nameFlat = false;
    float paintShade = 0.16f, in = 6, sweepFrames = 13, textLag = 26, sprayAt = -3, sprayOff = 12;
    float labelAt = 1, labelFrames = 7, tickFrames = 3, drift = 0.12f, exitFrames = 32, tailFrames = 15;
    float tailRag = 170, labelOutFrames = 8;
};

struct TitleLetter {
    Vec2f c{0, 0};
    Vec4f box{0, 0, 0, 0};
    float start = 0;
};

struct HitsTitle {
    static constexpr int kMaxLetters = 16;
    std::string name;
    int64_t stamp = 0;
    gl::Texture ink, masks, labels;
    Vec2f canvas{0, 0}, origin{0, 0};
    float scale = 1, refHeight = 1440, titleWidth = 0, sdfRange = 6, inkFrames = 64, underlineAt = 0, span = 0;
    std::vector<TitleLetter> letters;
    std::vector<TitleDrop> drops;
    TitleStroke underline;
    float underlineSoft = 8;
    TitleLabels label;
};

struct SwipeTitle {
    std::string name;
    int64_t stamp = 0;
    gl::Texture band, spray, labels;
    Vec2f canvas{0, 0}, origin{0, 0};
    float scale = 1, refHeight = 1440, sdfRange = 6, fitWidth = 0;
    TitleStroke bandStroke;
    float bandSoft = 8;
    TitleStroke tickStroke;
    float tickSoft = 8;
    std::vector<TitleDrop> drops;
    TitleLabels label;
};

// Where a card lies on the screen.
struct CardPlacement {
    float px = 1;                           // screen pixels per canvas pixel
    Vec2f centre{0, 0};                     // the screen point of the card's origin (y from the top)
    std::array<int, 4> scissor{0, 0, 0, 0}; // left, top, right, bottom (y from the top)
    bool empty() const { return scissor[2] <= scissor[0] || scissor[3] <= scissor[1]; }
};
// cardWidth 0: sized by the height alone; margin in canvas px grows the scissor.
CardPlacement placeCard(Vec2f canvas, Vec2f origin, float refHeight, float cardWidth, float maxWidth, float centerY,
                        float margin, int width, int height);

// The values one frame of a hits card is drawn with; none when nothing is drawn.
struct HitsFrame {
    CardPlacement place;
    float t = 0, kc = 0;
    Vec2f shake{0, 0};
    float zoom = 1, head = -1;
    bool labelOn = false;
    float labelFront = 0;
    int labelChannel = 0;
    DropsInFlight drops;
    float breakUp = -10, slideEase = 0;
};
std::optional<HitsFrame> hitsFrame(const HitsTitle& card, const HitsLook& look, const TitleFields& fields, int width,
                                   int height);

// The values one frame of a swipe card is drawn with; none when nothing is drawn.
struct SwipeFrame {
    CardPlacement place;
    float t = 0, exitStart = 0, ke = 0;
    bool heldByWorld = false, held = false;
    Vec2f drift{0, 0};
    float head = 0, tail = 0, front = 0, tickHead = 0, wipeOut = 0, kf = -1;
    DropsInFlight drops;
    bool labelOn = false;
    float labelIn = 0, labelOut = 0;
    int labelChannel = 0;
};
std::optional<SwipeFrame> swipeFrame(const SwipeTitle& card, const SwipeLook& look, const TitleFields& fields,
                                     int width, int height);

// The last-write time of a file as a number that changes when it is rewritten; 0 when it
// cannot be read.
int64_t fileStamp(const std::filesystem::path& file);

// Seconds on the monotonic clock the card files' checks are timed with.
double cardClockSeconds();

// VORN_STAGE_TITLE: "3d" switches the 2D card off, "swipe" or "hits" forces the style.
std::string stageTitleOverride();

class StageTitles {
public:
    enum Style { Swipe = 0, Hits = 1 };

    StageTitles(std::filesystem::path folder, std::string lookFile);
    ~StageTitles();
    StageTitles(const StageTitles&) = delete;
    StageTitles& operator=(const StageTitles&) = delete;

    bool buildShaders();
    // Makes the card of the current style current; true when it is there afterwards. Cheap
    // when nothing is due, so it is called every frame the card is wanted.
    bool load(const std::string& name);
    // Draws the current style's card over the bound framebuffer.
    void draw(const TitleFields& fields, int width, int height);

    bool enabled() const { return enabled_; }
    int style() const { return style_; }
    const HitsLook& hitsLook() const { return hitsLook_; }
    const SwipeLook& swipeLook() const { return swipeLook_; }
    const HitsTitle& hits() const { return hits_; }
    const SwipeTitle& swipe() const { return swipe_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The path of a card of a style: folder / style / name.json.
    std::filesystem::path cardPath(int style, const std::string& name) const;

    // Card reading (the hits and swipe files); true when the record now holds the new card.
    bool readHitsTitle(const std::string& name);
    bool readSwipeTitle(const std::string& name);
    void readTitleLook();

    // For tests: the clock (seconds) the file checks are timed with.
    double (*clock)() = nullptr;

private:
    void drawHits(const TitleFields& fields, int width, int height);
    void drawSwipe(const TitleFields& fields, int width, int height);
    void logDrawn(const std::string& name, const char* style, float px, float seconds);

    std::filesystem::path folder_;
    std::string lookFile_;
    gl::Program hitsProgram_, swipeProgram_;
    GLuint vertexArray_ = 0;
    bool enabled_ = false;
    int style_ = Swipe;
    HitsLook hitsLook_;
    SwipeLook swipeLook_;
    int64_t lookStamp_ = 0;
    double lastCheck_ = -1;
    HitsTitle hits_;
    SwipeTitle swipe_;
    std::string failedName_;
    // The card files' stamps when a read failed: a failed name, or a broken edit of the card
    // held, is read again only once its file has changed since.
    int64_t failedStamp_ = 0, brokenStamp_ = 0;
    bool loggedDraw_ = false;
    bool warnedUnsafe_ = false;
};

// Reads a 16-bit PNG's red and green channels into a two-channel 16-bit texture; the image
// must be expectWidth x expectHeight when those are above 0. False with a warning otherwise.
bool loadInkTexture(gl::Texture& texture, const std::filesystem::path& path, int expectWidth = 0, int expectHeight = 0);

// What both card programs read alike: the screen size, where the card sits, its distance
// field's range and scale, the drops in flight, and its label's rectangle, softness,
// channel and whether it shows. The label atlas is on unit 2 in both.
struct CardUniforms {
    const CardPlacement& place;
    Vec2f canvas, origin;
    float sdfRange = 0, scale = 1;
    const DropsInFlight& drops;
    const TitleLabels& label;
    bool labelOn = false;
    int labelChannel = 0;
};
void setCardUniforms(gl::Program& p, const CardUniforms& card, int width, int height);
// A colour of 0..255 as a vec3 of 0..1.
void setColourUniform(gl::Program& p, const char* name, const Colour& colour);

// Sets the card state, binds the three textures and the empty vertex array, draws the
// full-screen triangle clipped to the scissor and puts the state back.
void drawCardTriangle(GLuint vertexArray, const CardPlacement& place, int height, const gl::Texture& t0,
                      const gl::Texture& t1, const gl::Texture& t2);

} // namespace vorn::cards

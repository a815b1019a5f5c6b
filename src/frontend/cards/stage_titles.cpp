/*
 * Keeps the title cards in step with their files, and holds the timing, placement and drawing
 * helpers the card styles build on. Shaders are built first, since load() and draw() do nothing
 * until that has succeeded. After that load() is called with the wanted name: at most about twice
 * a second it compares file stamps, rereads the look file, which may switch the style, and then
 * reads the card if it is new or changed. draw() paints whatever card the current style holds, and
 * an empty name in the record means there is none. Failed reads are remembered by stamp, so a
 * broken file is not parsed again until it changes.
 */
#include "frontend/cards/stage_titles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "frontend/cards/card_json.h"
#include "render/world/render_world.h"
#include "shaders/cards.h"
#include "shaders/modern.h"

namespace vorn::cards {

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265358979f;

// Values collect in a local and reach the output only at the end, so an exception halfway leaves
// the look in use untouched. Starting from defaults rather than from the current look means that
// deleting a key from the file brings its default back.
void readHitsLook(const Json& look, HitsLook& out) {
    HitsLook l; // every key starts from its compiled default
    l.centerY = numberOr(look, "centerY", l.centerY);
    l.maxWidth = numberOr(look, "maxWidth", l.maxWidth);
    l.cream = colourOf(look, "cream").value_or(l.cream);
    l.ink = colourOf(look, "ink").value_or(l.ink);
    l.red = colourOf(look, "red").value_or(l.red);
    l.slash = colourOf(look, "slash").value_or(l.slash);
    l.inkAlpha = numberOr(look, "inkAlpha", l.inkAlpha);
    l.slam = numberOr(look, "slam", l.slam);
    l.slamDecay = numberOr(look, "slamDecay", l.slamDecay);
    l.shake = numberOr(look, "shake", l.shake);
    l.shakeDecay = numberOr(look, "shakeDecay", l.shakeDecay);
    l.zoom = numberOr(look, "zoom", l.zoom);
    l.underlineFrames = numberOr(look, "underlineFrames", l.underlineFrames);
    l.labelDelay = numberOr(look, "labelDelay", l.labelDelay);
    l.labelFrames = numberOr(look, "labelFrames", l.labelFrames);
    l.exitFrames = numberOr(look, "exitFrames", l.exitFrames);
    l.cutAngle = numberOr(look, "cutAngle", l.cutAngle);
    l.slashWidth = numberOr(look, "slashWidth", l.slashWidth);
    l.slide = numberOr(look, "slide", l.slide);
    l.slideFrames = numberOr(look, "slideFrames", l.slideFrames);
    l.breakFrames = numberOr(look, "breakFrames", l.breakFrames);
    out = l;
}

// The base colours must be read before the derived ones, which fall back on them: a file that sets
// only "cream" also recolours the band, the spray and the label. The output is assigned last, as
// in readHitsLook.
void readSwipeLook(const Json& look, SwipeLook& out) {
    SwipeLook l;
    l.centerY = numberOr(look, "centerY", l.centerY);
    l.maxWidth = numberOr(look, "maxWidth", l.maxWidth);
    l.cream = colourOf(look, "cream").value_or(l.cream);
    l.ink = colourOf(look, "ink").value_or(l.ink);
    l.red = colourOf(look, "red").value_or(l.red);
    // The derived colours follow the base colours read from the same file.
    l.band = colourOf(look, "band").value_or(l.cream);
    l.spray = colourOf(look, "spray").value_or(l.cream);
    l.name = colourOf(look, "name").value_or(l.ink);
    l.label = colourOf(look, "label").value_or(l.cream);
    l.labelShadowColor = colourOf(look, "labelShadowColor").value_or(l.ink);
    l.tick = colourOf(look, "tick").value_or(l.red);
    l.labelShadow = numberOr(look, "labelShadow", l.labelShadow);
    l.bandShadow = numberOr(look, "bandShadow", l.bandShadow);
    l.driftFrom = numberOr(look, "driftFrom", l.driftFrom);
    l.hold = boolOr(look, "hold", l.hold);
    l.nameFlat = boolOr(look, "nameFlat", l.nameFlat);
    l.paintShade = numberOr(look, "paintShade", l.paintShade);
    l.in = numberOr(look, "in", l.in);
    l.sweepFrames = numberOr(look, "sweepFrames", l.sweepFrames);
    l.textLag = numberOr(look, "textLag", l.textLag);
    l.sprayAt = numberOr(look, "sprayAt", l.sprayAt);
    l.sprayOff = numberOr(look, "sprayOff", l.sprayOff);
    l.labelAt = numberOr(look, "labelAt", l.labelAt);
    l.labelFrames = numberOr(look, "labelFrames", l.labelFrames);
    l.tickFrames = numberOr(look, "tickFrames", l.tickFrames);
    l.drift = numberOr(look, "drift", l.drift);
    l.exitFrames = numberOr(look, "exitFrames", l.exitFrames);
    l.tailFrames = numberOr(look, "tailFrames", l.tailFrames);
    l.tailRag = numberOr(look, "tailRag", l.tailRag);
    l.labelOutFrames = numberOr(look, "labelOutFrames", l.labelOutFrames);
    out = l;
}

} // namespace

TitleFields titleFieldsOf(const render::RenderWorld& world) {
    TitleFields f;
    f.progress = world.titleProgress;
    // Despite the source's name this is used as a duration: hitsFrame multiplies it by 30 to get
    // the card's length in frames.
    f.seconds = world.titleSpeed;
    f.language = world.language;
    f.gameOver = world.gameOver;
    f.gameOverLabel = world.gameOverSecond;
    f.gameOverSeconds = world.gameOverTime;
    return f;
}

// Projects the point onto the stroke's direction and moves the zero from the centre to the tail.
// The sine term is subtracted because y points down. At angle 0, with the centre at x = 100 and
// length 200, x = 0 gives 0 and x = 200 gives 200.
float TitleStroke::along(float x, float y) const {
    const float a = angle * kPi / 180.0f;
    return (x - c[0]) * std::cos(a) - (y - c[1]) * std::sin(a) + length / 2;
}

// Turns each airborne drop into a short streak between two moments of its path, so its length
// follows its speed and shrinks as it nears the landing point.
DropsInFlight dropsInFlight(const std::vector<TitleDrop>& drops, float clock) {
    DropsInFlight out;
    for (const TitleDrop& d : drops) {
        const float g = clock - d.start;
        // The flight window is half open, so a drop with flight 0 never shows. The negated form
        // also rejects a NaN clock or start, for which both comparisons are false.
        if (!(g >= 0 && g < d.flight)) continue;
        // The arrays are full at 64; drops later in the list are left out of this frame, so list
        // order decides which ones show.
        if (out.count == DropsInFlight::kMax) break;
        auto at = [&](float u) {
            const float k = 1 - std::min(1.0f, u);
            // The remaining distance falls with the square of the remaining time, which slows the
            // drop towards its landing. With distance 100 and flight 9, at g = 4 the streak's head
            // is at u = 0.5 and 25 px short, and its tail is about 31.9 px short.
            const float back = d.distance * k * k;
            return Vec2f{d.landing[0] - d.direction[0] * back, d.landing[1] - d.direction[1] * back};
        };
        const Vec2f a = at((g + 0.35f) / (d.flight + 1)), b = at((g + 1) / (d.flight + 1));
        out.segments[size_t(out.count)] = {a[0], a[1], b[0], b[1]};
        // Widths are reduced to 0.8 but never below one pixel, then halved: a width of 10 gives 4,
        // a width of 1 gives 0.5.
        out.halfWidths[size_t(out.count)] = std::max(1.0f, 0.8f * d.width) * 0.5f;
        ++out.count;
    }
    return out;
}

int TitleLabels::index(const std::string& language) const {
    int found = 0;
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == language) found = int(i);
    return found;
}

// index() answers 0 even when there are no languages, so the range check here is what keeps a card
// without wipes from reading past the vector.
std::pair<float, float> TitleLabels::wipe(int i) const {
    return i >= 0 && size_t(i) < wipes.size() ? wipes[size_t(i)] : std::pair<float, float>{0, 0};
}

// Both curves are exponentials rescaled to pass exactly through 0 and 1, and the clamp holds them
// there outside that range. k sets the bend and must not be 0, which would divide zero by zero. At
// u = 0.5, easeIn with k = 3 gives about 0.18 and easeOut with k = 4 about 0.88.
float easeIn(float u, float k) { return (std::exp(k * std::clamp(u, 0.0f, 1.0f)) - 1) / (std::exp(k) - 1); }
float easeOut(float u, float k) { return (1 - std::exp(-k * std::clamp(u, 0.0f, 1.0f))) / (1 - std::exp(-k)); }

CardPlacement placeCard(Vec2f canvas, Vec2f origin, float refHeight, float cardWidth, float maxWidth, float centerY,
                        float margin, int width, int height) {
    CardPlacement p;
    const float byHeight = float(height) / std::max(refHeight, 1e-3f);
    p.px = byHeight;
    // The width can only shrink the card. On a 1920x1080 screen with refHeight 1440 the height
    // gives 0.75; a card 2400 wide would cover 1800 px, more than the 1612.8 allowed by maxWidth
    // 0.84, so px becomes 0.672.
    if (cardWidth > 0) p.px = byHeight * std::min(1.0f, float(width) * maxWidth / (cardWidth * byHeight));
    p.centre = {float(width) / 2, float(height) * centerY};
    // The margin scales with the card, while the extra 4 are screen pixels and stay the same at
    // every size.
    const float grow = margin * p.px + 4;
    const float left = p.centre[0] - origin[0] * p.px - grow, top = p.centre[1] - origin[1] * p.px - grow;
    const float right = p.centre[0] + (canvas[0] - origin[0]) * p.px + grow;
    const float bottom = p.centre[1] + (canvas[1] - origin[1]) * p.px + grow;
    // Clamping comes before the cast because converting a float outside int's range is undefined.
    // A card wholly off screen has both edges clamped to the same border, which
    // CardPlacement::empty() reports.
    auto whole = [](float v, float lo, float hi) { return int(std::clamp(v, lo, hi)); };
    p.scissor = {whole(left, 0, float(width)), whole(top, 0, float(height)), whole(right + 1, 0, float(width)),
                 whole(bottom + 1, 0, float(height))};
    return p;
}

int64_t fileStamp(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec) return 0;
    const int64_t n = int64_t(t.time_since_epoch().count());
    // 0 is reserved for a file that cannot be read, so a real time of 0 is moved to 1. This lets
    // load() notice a missing file appearing, as its stamp then changes from 0.
    return n == 0 ? 1 : n;
}

double cardClockSeconds() {
    using namespace std::chrono;
    // A steady clock is not affected by changes to the system time, which could otherwise stall or
    // hurry the half-second checks.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string stageTitleOverride() { return std::string(switches::textOr(Switch::StageTitle, "")); }

StageTitles::StageTitles(fs::path folder, std::string lookFile)
    : folder_(std::move(folder)), lookFile_(std::move(lookFile)) {}

StageTitles::~StageTitles() {
    // The name stays 0 until buildShaders has run, so an object that never built its shaders makes
    // no OpenGL call here. Otherwise the context must still be current.
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
}

bool StageTitles::buildShaders() {
    // Both programs are needed whichever style is chosen, because the look file can switch style
    // at run time. If the first fails, the second is not attempted.
    enabled_ = hitsProgram_.build("modern.stageTitle", shaders::kBareTriangleVS, shaders::kHitsTitleFS) &&
               swipeProgram_.build("modern.stageTitleSwipe", shaders::kBareTriangleVS, shaders::kSwipeTitleFS);
    // Created once and kept if the shaders are built again. The bind and unbind below turn the
    // generated name into an actual object; it holds no attributes but a core profile needs one
    // bound to draw.
    if (!vertexArray_) glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glBindVertexArray(0);
    return enabled_;
}

fs::path StageTitles::cardPath(int style, const std::string& name) const {
    return folder_ / (style == Hits ? "hits" : "swipe") / (name + ".json");
}

bool StageTitles::load(const std::string& name) {
    if (!enabled_) return false;
    if (stageTitleOverride() == "3d" || name.empty()) return false;
    // The name comes from stage data and becomes a path: it stays inside the card folder.
    if (!isSafeAssetName(name)) {
        if (!warnedUnsafe_)
            logWarn("stage title: card \"{}\" refused: not a plain name inside {}", name, folder_.string());
        warnedUnsafe_ = true;
        return false;
    }
    const double now = clock ? clock() : cardClockSeconds();
    // lastCheck_ starts at -1, which makes the first call due at once. Later calls touch the file
    // system only after more than half a second.
    const bool due = lastCheck_ < 0 || now - lastCheck_ > 0.5;
    if (due) {
        lastCheck_ = now;
        // A look file missing from the start has stamp 0, equal to the initial lookStamp_, so it
        // is not read and the compiled defaults stay.
        if (fileStamp(folder_ / lookFile_) != lookStamp_) readTitleLook();
    }
    // Taken after the look check, because readTitleLook may just have changed the style.
    const int style = style_;
    if (name == failedName_) {
        // Looked at again only once its file has changed since it failed.
        if (!due || fileStamp(cardPath(style, name)) == failedStamp_) return false;
        failedName_.clear();
    }
    // This is a reference into the record, not a copy. It can still be compared after a failed
    // read because the readers replace the record only on success.
    const std::string& held = style == Hits ? hits_.name : swipe_.name;
    const int64_t heldStamp = style == Hits ? hits_.stamp : swipe_.stamp;
    int64_t stamp = 0;
    if (held == name) {
        if (!due) return true;
        // If the held card's file disappears, the stamp is 0 and normally equals an unset
        // brokenStamp_, so the card stays up without a read or a warning.
        stamp = fileStamp(cardPath(style, name));
        // Unchanged, or the broken edit already warned about: the card held stays.
        if (stamp == heldStamp || stamp == brokenStamp_) return true;
    } else {
        stamp = fileStamp(cardPath(style, name));
    }
    if (style == Hits ? readHitsTitle(name) : readSwipeTitle(name)) {
        brokenStamp_ = 0;
        return true;
    }
    if (held == name) {
        // An edit that broke the held card is remembered by the stamp taken before the read, so a
        // save made during the read gives a different stamp and is tried at the next check.
        brokenStamp_ = stamp;
        return true;
    }
    failedName_ = name;
    failedStamp_ = stamp;
    // The wanted card is not available, so the previous one is dropped; with its name empty,
    // draw() paints nothing instead of the wrong title.
    if (style == Hits) hits_ = HitsTitle{};
    else swipe_ = SwipeTitle{};
    return false;
}

void StageTitles::readTitleLook() {
    const fs::path file = folder_ / lookFile_;
    // Stored before parsing, so a broken look file is warned about once and not again at each
    // check until it is rewritten.
    lookStamp_ = fileStamp(file);
    try {
        const auto json = readJsonFile(file);
        if (!json) return;
        if (!json->is_object()) throw CardFileError("the file must hold an object");
        std::string text = stageTitleOverride();
        // A forced style beats the file's. Any other override text, including an empty one, leaves
        // the choice to the "style" key, and a missing key means "swipe".
        if (text != "swipe" && text != "hits") {
            text = "swipe";
            auto it = json->find("style");
            if (it != json->end()) {
                if (!it->is_string()) throw CardFileError("\"style\" must be a string");
                text = it->get<std::string>();
            }
        }
        const int style = text == "hits" ? Hits : Swipe;
        // The remembered failures belong to the other style's files, so they are cleared, or a
        // name that failed there would be refused here too. Clearing loggedDraw_ lets the first
        // draw in the new style be logged.
        if (style != style_) {
            style_ = style;
            failedName_.clear();
            brokenStamp_ = 0;
            loggedDraw_ = false;
        }
        // Each reader assigns its look only on completion. If the second one throws, the swipe
        // look is already the new one and the hits look is still the old.
        readSwipeLook(objectOr(objectOr(*json, "swipe"), "look"), swipeLook_);
        readHitsLook(objectOr(objectOr(*json, "hits"), "look"), hitsLook_);
    } catch (const std::exception& e) {
        logWarn("stage title: {}: {}", file.string(), e.what());
    }
}

void StageTitles::draw(const TitleFields& fields, int width, int height) {
    if (!enabled_ || width < 1 || height < 1) return;
    if (style_ == Hits) {
        if (!hits_.name.empty()) drawHits(fields, width, height);
    } else if (!swipe_.name.empty()) {
        drawSwipe(fields, width, height);
    }
}

void StageTitles::logDrawn(const std::string& name, const char* style, float px, float seconds) {
    // Drawing happens every frame, so the message is written once and again only after a style
    // change.
    if (loggedDraw_) return;
    loggedDraw_ = true;
    logInfo("modern: stage title drawn in 2D ({}, {}, {:.2f} screen px per canvas px, {} s)", name, style, px, seconds);
}

// Expects the program to be in use already, because the drop arrays go through raw glUniform
// calls.
void setCardUniforms(gl::Program& p, const CardUniforms& card, int width, int height) {
    p.setInt("uLabels", 2);
    p.setVec2("uSize", float(width), float(height));
    p.setVec2("uCenter", card.place.centre[0], card.place.centre[1]);
    p.setFloat("uPx", card.place.px);
    p.setVec2("uCanvas", card.canvas[0], card.canvas[1]);
    p.setVec2("uOrigin", card.origin[0], card.origin[1]);
    p.setFloat("uRange", card.sdfRange);
    p.setFloat("uS", card.scale);
    p.setInt("uDrops", card.drops.count);
    // With no drops the arrays keep their previous contents; the count of 0 sent just before tells
    // the program how many are valid.
    if (card.drops.count > 0) {
        glUniform4fv(p.uniform("uSeg"), card.drops.count, card.drops.segments[0].data());
        glUniform1fv(p.uniform("uSegW"), card.drops.count, card.drops.halfWidths.data());
    }
    p.setVec4("uLabelRect", card.label.rect);
    p.setFloat("uLabelSoft", card.label.soft);
    p.setFloat("uLabelOn", card.labelOn ? 1.0f : 0.0f);
    p.setInt("uLabelChan", card.labelChannel);
}

void setColourUniform(gl::Program& p, const char* name, const Colour& v) {
    p.setVec3(name, {v[0] / 255, v[1] / 255, v[2] / 255});
}

void drawCardTriangle(GLuint vertexArray, const CardPlacement& place, int height, const gl::Texture& t0,
                      const gl::Texture& t1, const gl::Texture& t2) {
    const auto& s = place.scissor;
    glEnable(GL_SCISSOR_TEST);
    // The placement measures y from the top and glScissor from the bottom, hence the flip: with
    // height 1080, top 200 and bottom 700 the box starts at y = 380 and is 500 high.
    glScissor(s[0], height - s[3], s[2] - s[0], s[3] - s[1]);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The source factor of one means the shader's colour must already be multiplied by its alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    t0.bind(0);
    t1.bind(1);
    t2.bind(2);
    glBindVertexArray(vertexArray);
    // There are no vertex buffers; the three corners have to come from the vertex shader.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

} // namespace vorn::cards

/*
 * Grades the frame behind the GAME OVER card in place and keeps the look for it up to date from a
 * JSON file. buildShaders() has to succeed before load() and draw() do anything. load() rereads
 * the look when the file's stamp changes, and draw() turns the look and the elapsed time into a
 * GameOverGrade. It then copies the bound frame, shrinks and blurs the copy at quarter size, and
 * writes the graded mix of sharp and blurred back to the same framebuffer.
 */
#include "frontend/cards/game_over_screen.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "frontend/cards/card_json.h"
#include "shaders/cards.h"
#include "shaders/modern.h"

namespace vorn::cards {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLookFile = "game_over.json";

// Smoothstep for a in 0..1, flat at both ends: 0.25 gives 0.156 and 0.5 gives 0.5. The callers
// clamp first, as the curve turns back outside that range.
float smooth(float a) { return a * a * (3 - 2 * a); }

// Exactly five [position, [r, g, b]] entries; any other shape keeps the stops given.
void readStops(const Json& background, std::array<GameOverLook::Stop, 5>& stops) {
    // A list of five with a malformed entry throws instead, which rejects the whole look file. The
    // copy keeps stops untouched until all five have been read.
    auto it = background.find("red");
    if (it == background.end() || !it->is_array() || it->size() != 5) return;
    std::array<GameOverLook::Stop, 5> read = stops;
    for (size_t i = 0; i < 5; ++i) {
        const Json& e = (*it)[i];
        if (!e.is_array() || e.size() < 2 || !e[0].is_number())
            throw CardFileError("each \"red\" stop must be [position, [r, g, b]]");
        // colourOf looks a colour up by key, so the bare array is wrapped in an object with one
        // key.
        const Json wrapper = {{"c", e[1]}};
        const auto colour = colourOf(wrapper, "c");
        if (!colour) throw CardFileError("each \"red\" stop must be [position, [r, g, b]]");
        read[i] = {*colour, e[0].get<float>()};
    }
    stops = read;
}

} // namespace

// Time runs at 30 frames a second. With the default look, 0.5 s gives t = 15 and u = 0.5, so the
// blur is 11 px at height 1080 and 22 px at 2160. The zoom has its own slower ramp and reaches
// 1.035 after 210 frames, or 7 s. The max() calls keep a ramp or zoomFrames of 0 from dividing by
// zero.
GameOverGrade gameOverGrade(const GameOverLook& look, float gameOverSeconds, int width, int height) {
    GameOverGrade g;
    g.t = 30 * gameOverSeconds;
    g.u = smooth(std::clamp(g.t / std::max(1.0f, look.ramp), 0.0f, 1.0f));
    g.zoomFactor = 1 + smooth(std::clamp(g.t / std::max(1.0f, look.zoomFrames), 0.0f, 1.0f)) * look.zoom;
    g.blur = g.u * look.blur * float(height) / 1080;
    g.blur4 = g.blur / 4;
    // A quarter rounded down, 1 for sizes of 7 or less, so the target never has a zero side.
    g.quarterWidth = width > 7 ? width / 4 : 1;
    g.quarterHeight = height > 7 ? height / 4 : 1;
    return g;
}

// titles_ is built from folder_, not from the moved-from parameter; this relies on folder_ being
// declared before it.
GameOverScreen::GameOverScreen(fs::path folder) : folder_(std::move(folder)), titles_(folder_, kLookFile) {}

GameOverScreen::~GameOverScreen() {
    // Needs the GL context to be current still, unless buildShaders() never ran.
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
}

bool GameOverScreen::buildShaders() {
    // The chain stops at the first program that fails, and enabled_ then stays false, which turns
    // load() and draw() off.
    enabled_ = titles_.buildShaders() &&
               downProgram_.build("modern.gameOverDown", shaders::kBareTriangleVS, shaders::kGameOverDownFS) &&
               blurProgram_.build("modern.gameOverBlur", shaders::kBareTriangleVS, shaders::kGameOverBlurFS) &&
               gradeProgram_.build("modern.gameOverGrade", shaders::kBareTriangleVS, shaders::kGameOverGradeFS);
    // The triangle has no vertex attributes, but a core profile still refuses to draw without a
    // bound vertex array. It is made once, even if the shaders are built again.
    if (!vertexArray_) glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glBindVertexArray(0);
    return enabled_;
}

bool GameOverScreen::load() {
    if (!enabled_) return false;
    const double now = clock_ ? clock_() : cardClockSeconds();
    // Looks at the file at most about twice a second; the starting value of -1 makes the first
    // call check at once.
    if (lastCheck_ < 0 || now - lastCheck_ > 0.5) {
        lastCheck_ = now;
        if (fileStamp(folder_ / kLookFile) != lookStamp_) readGameOverLook();
    }
    return titles_.load("gameover");
}

void GameOverScreen::readGameOverLook() {
    const fs::path file = folder_ / kLookFile;
    // The stamp is taken before reading, so a change made during the read shows up at the next
    // check. It is also kept when the file is bad, so the same warning isn't repeated every half
    // second.
    lookStamp_ = fileStamp(file);
    try {
        const auto json = readJsonFile(file);
        if (!json) return;
        if (!json->is_object()) throw CardFileError("the file must hold an object");
        // Starts from the defaults, not from the current look, so a key removed from the file goes
        // back to its default.
        GameOverLook l;
        const Json& bg = objectOr(*json, "background");
        l.ramp = numberOr(bg, "ramp", l.ramp);
        l.blur = numberOr(bg, "blur", l.blur);
        l.exposure = numberOr(bg, "exposure", l.exposure);
        l.gamma = numberOr(bg, "gamma", l.gamma);
        l.redMix = numberOr(bg, "redMix", l.redMix);
        l.vignette = numberOr(bg, "vignette", l.vignette);
        l.vignetteFrom = numberOr(bg, "vignetteFrom", l.vignetteFrom);
        l.vignetteTo = numberOr(bg, "vignetteTo", l.vignetteTo);
        l.scrim = numberOr(bg, "scrim", l.scrim);
        l.zoom = numberOr(bg, "zoom", l.zoom);
        l.zoomFrames = numberOr(bg, "zoomFrames", l.zoomFrames);
        readStops(bg, l.red);
        l.centerY = numberOr(objectOr(objectOr(*json, "swipe"), "look"), "centerY", l.centerY);
        // Reached when every key was read; a missing file or an error keeps the look in use.
        look_ = l;
    } catch (const std::exception& e) {
        logWarn("game over: {}: {}", file.string(), e.what());
    }
}

void GameOverScreen::draw(const TitleFields& fields, int width, int height) {
    if (!enabled_ || width <= 0 || height <= 0) return;
    const GameOverGrade g = gameOverGrade(look_, fields.gameOverSeconds, width, height);
    GLint bound = 0;
    // Remembered before the targets are made, because the grade ends in this framebuffer and it
    // must be bound again if making them fails.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const GLuint target = GLuint(bound);
    const bool made = frameCopy_.ensure(width, height, GL_RGBA8, false) &&
                      quarter_[0].ensure(g.quarterWidth, g.quarterHeight, GL_RGBA8, false) &&
                      quarter_[1].ensure(g.quarterWidth, g.quarterHeight, GL_RGBA8, false);
    if (!made) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        return;
    }
    // The scissor test would clip the blit below as well as the passes. None of these states is
    // restored at the end, so later drawing has to set what it needs.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    // A framebuffer's own texture can't be sampled while it is drawn to, so the grade reads from a
    // copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameCopy_.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);

    glBindFramebuffer(GL_FRAMEBUFFER, quarter_[0].fbo);
    glViewport(0, 0, g.quarterWidth, g.quarterHeight);
    downProgram_.use();
    downProgram_.setInt("uSrc", 0);
    downProgram_.setVec2("uDstSize", float(g.quarterWidth), float(g.quarterHeight));
    downProgram_.setVec2("uSrcTexel", 1.0f / float(width), 1.0f / float(height));
    glBindTexture(GL_TEXTURE_2D, frameCopy_.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    blurProgram_.use();
    blurProgram_.setInt("uSrc", 0);
    // At the start blur4 is 0; the lower bound keeps sigma above zero.
    blurProgram_.setFloat("uSigma", std::max(0.5f, g.blur4));
    blurProgram_.setVec2("uSize", float(g.quarterWidth), float(g.quarterHeight));
    // Pass 0 blurs along x from quarter_[0] into quarter_[1], and pass 1 along y back again, so
    // the result ends in quarter_[0].
    for (int pass = 0; pass < 2; ++pass) {
        glBindFramebuffer(GL_FRAMEBUFFER, quarter_[1 - pass].fbo);
        glBindTexture(GL_TEXTURE_2D, quarter_[size_t(pass)].colour);
        blurProgram_.setVec2("uDir", pass == 0 ? 1.0f : 0.0f, pass == 0 ? 0.0f : 1.0f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    gl::Program& p = gradeProgram_;
    p.use();
    p.setInt("uSharp", 0);
    p.setInt("uBlur", 1);
    glBindTexture(GL_TEXTURE_2D, frameCopy_.colour);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, quarter_[0].colour);
    // Back to unit 0, so that later texture binds don't land on the blur's unit.
    glActiveTexture(GL_TEXTURE0);
    p.setVec2("uSize", float(width), float(height));
    p.setFloat("uZoom", g.zoomFactor);
    // The blurred picture takes over fully once blur4 reaches 1, a blur of 4 px at full size: with
    // the default look at height 1080, when u is about 0.18.
    p.setFloat("uMixBlur", std::clamp(g.blur4, 0.0f, 1.0f));
    p.setFloat("uU", g.u);
    p.setFloat("uExposure", look_.exposure);
    p.setFloat("uGamma", look_.gamma);
    p.setFloat("uRedMix", look_.redMix);
    p.setFloat("uVig", look_.vignette);
    p.setFloat("uVigFrom", look_.vignetteFrom);
    p.setFloat("uVigTo", look_.vignetteTo);
    p.setFloat("uScrim", look_.scrim);
    p.setFloat("uTitleY", float(height) * look_.centerY);
    // Five vec4s, colour scaled to 0..1 and then the position: the default second stop {34, 3, 5}
    // at 0.22 becomes 0.133, 0.012, 0.020, 0.22.
    std::array<float, 20> stops{};
    for (size_t i = 0; i < 5; ++i) {
        const auto& s = look_.red[i];
        stops[4 * i] = s.colour[0] / 255;
        stops[4 * i + 1] = s.colour[1] / 255;
        stops[4 * i + 2] = s.colour[2] / 255;
        stops[4 * i + 3] = s.at;
    }
    glUniform4fv(p.uniform("uRed"), 5, stops.data());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    if (!loggedDraw_) {
        loggedDraw_ = true;
        logInfo("modern: GAME OVER in 2D (blood swipe), the frame behind blurred to {:.0f} px and red over {:.1f} s",
                look_.blur, look_.ramp / 30);
    }
}

} // namespace vorn::cards

// The "swipe" card, the default style: a painted band swept across the screen with the name
// inked into it, spray, a label wiped in with a painted tick, a slow drift along the band,
// and an exit that tears the band away from its tail. The GAME OVER card is a swipe card held
// on screen by the world.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "frontend/cards/card_json.h"
#include "frontend/cards/stage_titles.h"

namespace vorn::cards {

namespace {

constexpr float kPi = 3.14159265358979f;

// Optional numbers missing from the JSON keep the defaults of SwipeTitle, or 8 for the two soft
// values. A card that is not an object throws, and readSwipeTitle turns that into a warning and
// false.
SwipeTitle parseSwipeTitle(const Json& j, const std::string& name, int64_t stamp) {
    if (!j.is_object()) throw CardFileError("the card must be an object");
    SwipeTitle t;
    t.name = name;
    t.stamp = stamp;
    t.canvas = vec2Of(requiredKey(j, "canvas"), "canvas");
    t.origin = vec2Of(requiredKey(j, "origin"), "origin");
    t.scale = numberOr(j, "scale", t.scale);
    t.refHeight = numberOr(j, "refHeight", t.refHeight);
    t.sdfRange = numberOr(j, "sdfRange", t.sdfRange);
    t.fitWidth = numberOr(j, "fitWidth", t.fitWidth);
    const Json& band = requiredKey(j, "band");
    t.bandStroke = readStroke(band);
    t.bandSoft = numberOr(band, "soft", 8);
    const Json& tick = requiredKey(j, "tick");
    t.tickStroke = readStroke(tick);
    t.tickSoft = numberOr(tick, "soft", 8);
    t.drops = readDrops(requiredKey(j, "drops"));
    t.label = readLabels(requiredKey(j, "labels"));
    return t;
}

} // namespace

// Loads into a local card and moves it to swipe_ only after the JSON and all three images have
// loaded. A failure on the way returns false and leaves the previous card in place.
bool StageTitles::readSwipeTitle(const std::string& name) {
    const auto path = cardPath(Swipe, name);
    SwipeTitle card;
    try {
        const auto json = readJsonFile(path);
        if (!json) return false;
        card = parseSwipeTitle(*json, name, fileStamp(path));
    } catch (const std::exception& e) {
        logWarn("stage title: {}: {}", path.string(), e.what());
        return false;
    }
    gl::TextureDesc desc;
    desc.clamp = true;
    const auto dir = path.parent_path();
    if (!card.band.loadFile(dir / (name + "_band.png"), desc)) return false;
    if (!card.spray.loadFile(dir / (name + "_spray.png"), desc)) return false;
    if (!card.labels.loadFile(dir / (name + "_labels.png"), desc)) return false;
    logInfo("modern: stage title {} in 2D, swipe (band {:.0f} long, {} drops, canvas {:.0f}x{:.0f})", name,
            card.bandStroke.length, card.drops.size(), card.canvas[0], card.canvas[1]);
    swipe_ = std::move(card);
    return true;
}

// Works out one moment of the card from its arguments alone, with times counted in frames at 30 a
// second. An empty result means that nothing is to be drawn.
std::optional<SwipeFrame> swipeFrame(const SwipeTitle& card, const SwipeLook& look, const TitleFields& fields,
                                     int width, int height) {
    if (width < 1 || height < 1) return std::nullopt;
    SwipeFrame f;
    f.heldByWorld = fields.gameOver;
    if (!f.heldByWorld && fields.progress < 0) return std::nullopt;
    // Without a positive duration the card lasts 6.4 seconds, or 192 frames. A 5 second card has
    // 150 frames, so progress 0.5 gives t = 75.
    const float total = 30 * (fields.seconds > 0 ? fields.seconds : 6.4f);
    if (f.heldByWorld) {
        f.t = 30 * fields.gameOverSeconds;
        f.held = true;
    } else {
        f.t = total * fields.progress;
        f.held = look.hold;
    }
    // A held card has its exit put out of reach: ke stays hugely negative, so the tests below
    // never start the tear or the label's wipe-out.
    f.exitStart = f.held ? 1e9f : total - look.exitFrames;
    f.ke = f.held ? -1e9f : f.t - f.exitStart;
    // The card lasts until the slower of the two exits is over, plus one frame: with tailFrames 12
    // and labelOutFrames 8 it is still drawn at ke 13.
    if (f.t < look.in || f.ke > std::max(look.tailFrames, look.labelOutFrames) + 1) return std::nullopt;
    const float sweepEnd = look.in + look.sweepFrames;
    f.head = easeOut((f.t - look.in) / look.sweepFrames, 4.5f);
    // The moment at which the drift is zero. Unless driftFrom sets it, a held card drifts away
    // from the sweep's end, while any other passes its true place halfway to the exit: with
    // sweepEnd 20 and exitStart 170 that is frame 95.
    const float zero = look.driftFrom >= 0 ? look.driftFrom : f.held ? sweepEnd : (sweepEnd + f.exitStart) / 2;
    f.drift[0] = (f.t - zero) * look.drift * card.scale;
    // Ties the vertical drift to the horizontal one so that the card slides along the band's own
    // slope: at 10 degrees, 10 across goes with about -1.76 down.
    f.drift[1] = -std::tan(card.bandStroke.angle * kPi / 180.0f) * f.drift[0];
    // Frames since the spray began, negative before it starts and -1 once the exit reaches
    // sprayOff. In both cases the list of drops stays empty.
    f.kf = f.ke >= look.sprayOff ? -1 : f.t - (sweepEnd + look.sprayAt);
    if (f.kf >= 0) f.drops = dropsInFlight(card.drops, f.kf);
    // Frames since the label began. It is negative before then, so tickHead clamps it and labelOn
    // keeps the label off.
    const float l = f.t - (sweepEnd + look.labelAt);
    const float wipeIn = easeOut(l / look.labelFrames, 4);
    f.wipeOut = f.ke >= 0 ? easeIn(f.ke / look.labelOutFrames, 3) : 0;
    f.tail = f.ke >= 0 ? easeIn(f.ke / look.tailFrames, 3) : 0;
    f.tickHead = std::min(1.0f, std::max(0.0f, l) / look.tickFrames);
    // A distance along the band that trails the painted head by textLag: with scale 2, length 400,
    // lag 20 and head 0.5 it is 432 * 0.5 - 40 = 176. It is negative while the head has barely
    // started.
    f.front = (16 * card.scale + card.bandStroke.length) * f.head - card.scale * look.textLag;
    f.labelChannel = card.label.index(fields.language);
    // Both label edges travel the same span for the chosen language. labelIn crosses it on entry,
    // and labelOut waits at its start until the exit: from 100 to 300, a half-done wipe stands at
    // 200.
    const auto [from, to] = card.label.wipe(f.labelChannel);
    f.labelOn = l >= 0 && (!f.heldByWorld || fields.gameOverLabel);
    f.labelIn = from + (to - from) * wipeIn;
    f.labelOut = from + (to - from) * f.wipeOut;
    f.place = placeCard(card.canvas, card.origin, card.refHeight, card.fitWidth, look.maxWidth, look.centerY,
                        std::abs(f.drift[0]) + std::abs(f.drift[1]), width, height);
    if (f.place.empty()) return std::nullopt;
    return f;
}

// Draws the card loaded by readSwipeTitle. The program must be in use before the uniforms are set,
// and all of them are set before the triangle is drawn.
void StageTitles::drawSwipe(const TitleFields& fields, int width, int height) {
    const auto frame = swipeFrame(swipe_, swipeLook_, fields, width, height);
    if (!frame) return;
    const SwipeTitle& c = swipe_;
    const SwipeLook& l = swipeLook_;
    gl::Program& p = swipeProgram_;
    p.use();
    p.setInt("uBand", 0);
    p.setInt("uSpray", 1);
    setCardUniforms(p,
                    {frame->place, c.canvas, c.origin, c.sdfRange, c.scale, frame->drops, c.label, frame->labelOn,
                     frame->labelChannel},
                    width, height);
    p.setVec2("uDrift", frame->drift[0], frame->drift[1]);
    p.setVec4("uBand4", c.bandStroke.c[0], c.bandStroke.c[1], c.bandStroke.angle, c.bandStroke.length);
    p.setFloat("uBandSoft", c.bandSoft);
    p.setFloat("uHead", frame->head);
    p.setFloat("uTail", frame->tail);
    p.setFloat("uTailRag", c.scale * l.tailRag);
    p.setFloat("uFront", frame->front);
    p.setFloat("uShade", l.paintShade);
    p.setFloat("uNameFlat", l.nameFlat ? 1.0f : 0.0f);
    p.setVec4("uTick4", c.tickStroke.c[0], c.tickStroke.c[1], c.tickStroke.angle, c.tickStroke.length);
    p.setFloat("uTickSoft", c.tickSoft);
    p.setFloat("uTickHead", frame->tickHead);
    // The tick shares the label's wipe-out, so it leaves at the label's pace and not with the
    // band's tail.
    p.setFloat("uTickTail", frame->wipeOut);
    p.setFloat("uKf", frame->kf);
    p.setFloat("uLabelIn", frame->labelIn);
    p.setFloat("uLabelOut", frame->labelOut);
    auto colour = [&](const char* name, const Colour& v) { setColourUniform(p, name, v); };
    colour("uBandCol", l.band);
    colour("uSprayCol", l.spray);
    colour("uNameCol", l.name);
    colour("uLabelCol", l.label);
    colour("uLabelShadowCol", l.labelShadowColor);
    colour("uTickCol", l.tick);
    p.setFloat("uLabelShadowA", l.labelShadow);
    p.setFloat("uBandShadow", l.bandShadow);
    // Follows heldByWorld and not held: a card held by the look's own setting does not get it.
    p.setInt("uTickBehind", frame->heldByWorld ? 1 : 0);
    drawCardTriangle(vertexArray_, frame->place, height, c.band, c.spray, c.labels);
    glUseProgram(0);
    // The fallback of 6.4 repeats the one in swipeFrame; the two must agree for the log to give
    // the duration really used.
    logDrawn(c.name, "swipe", frame->place.px, fields.seconds > 0 ? fields.seconds : 6.4f);
}

} // namespace vorn::cards

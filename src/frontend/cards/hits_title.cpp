// The "hits" card: inked letters that slam in one after another with a jolt of the card, ink
// spreading behind them along a baked arrival map, splashes, a brushed underline, a label
// wiped in, and at the end a slash that cuts the card so the two halves slide apart.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "frontend/cards/card_json.h"
#include "frontend/cards/stage_titles.h"
#include "gl/image_file.h"

namespace vorn::cards {

namespace {

constexpr float kPi = 3.14159265358979f;

gl::TextureDesc cardTextureDesc() {
    gl::TextureDesc d;
    d.mipmaps = false;
    d.clamp = true;
    d.linear = true;
    return d;
}

// Values for absent optional keys come from the HitsTitle member initialisers, because each
// numberOr call passes the field's own current value as the fallback. A CardFileError thrown here
// ends in the catch of readHitsTitle, which turns it into a warning with the file's path. Only the
// JSON part is filled; the three textures are loaded later by the caller.
HitsTitle parseHitsTitle(const Json& j, const std::string& name, int64_t stamp) {
    if (!j.is_object()) throw CardFileError("the card must be an object");
    HitsTitle t;
    t.name = name;
    t.stamp = stamp;
    t.canvas = vec2Of(requiredKey(j, "canvas"), "canvas");
    t.origin = vec2Of(requiredKey(j, "origin"), "origin");
    t.scale = numberOr(j, "scale", t.scale);
    t.refHeight = numberOr(j, "refHeight", t.refHeight);
    t.titleWidth = numberOr(j, "titleWidth", t.titleWidth);
    t.sdfRange = numberOr(j, "sdfRange", t.sdfRange);
    t.inkFrames = numberOr(j, "inkFrames", t.inkFrames);
    t.underlineAt = numberOr(j, "underlineAt", t.underlineAt);
    t.span = numberOr(j, "span", t.span);
    const Json& letters = requiredKey(j, "letters");
    if (!letters.is_array()) throw CardFileError("\"letters\" must be an array");
    for (const Json& l : letters) {
        if (t.letters.size() == HitsTitle::kMaxLetters) break; // the rest are not read at all
        if (!l.is_object()) throw CardFileError("a letter must be an object");
        TitleLetter letter;
        letter.c = vec2Of(requiredKey(l, "c"), "c");
        letter.box = vec4Of(requiredKey(l, "box"), "box");
        letter.start = numberOr(l, "start", 0);
        t.letters.push_back(letter);
    }
    t.drops = readDrops(requiredKey(j, "drops"));
    const Json& underline = requiredKey(j, "underline");
    t.underline = readStroke(underline);
    t.underlineSoft = numberOr(underline, "soft", 8);
    t.label = readLabels(requiredKey(j, "labels"));
    return t;
}

} // namespace

// The new texture is built in a local and moved into the argument as the last step, so every
// failing path leaves the caller's texture as it was.
bool loadInkTexture(gl::Texture& texture, const std::filesystem::path& path, int expectWidth, int expectHeight) {
    const std::string file = path.string();
    auto fail = [&](const std::string& reason) {
        logWarn("stage title: {}: {}", file, reason);
        return false;
    };
    gl::DecodedImage decoded;
    std::string why;
    if (!gl::decodeImageFile(path, gl::PixelBits::Sixteen, decoded, why)) return fail(why);
    // The decode above asks for 16-bit output, so the pixel buffer alone does not tell how deep
    // the file was; this flag does.
    if (!decoded.fileSixteen) return fail("16 bits per channel expected");
    const int w = decoded.width, h = decoded.height;
    const auto* pixels = reinterpret_cast<const uint16_t*>(decoded.pixels.get());
    if (w < 1 || h < 1) return fail("empty image");
    // The size is compared only when both expected values are above 0, so the default arguments
    // accept an image of any size.
    if (expectWidth > 0 && expectHeight > 0 && (w != expectWidth || h != expectHeight))
        return fail(fmt::format("{}x{} does not match the canvas {}x{}", w, h, expectWidth, expectHeight));
    // Widening to size_t before multiplying keeps the element count from overflowing int on large
    // images.
    std::vector<uint16_t> rg(size_t(w) * size_t(h) * 2);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        // The source has four 16-bit values per pixel and the copy keeps the first two: pixel 5 is
        // read from elements 20 and 21 and lands in 10 and 11.
        rg[2 * i] = pixels[4 * i];
        rg[2 * i + 1] = pixels[4 * i + 1];
    }
    gl::Texture made;
    // Two 16-bit channels make 4 bytes per pixel, so each row ends on a 4-byte boundary and fits
    // OpenGL's default unpack alignment at any width.
    made.create(w, h, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, rg.data(), cardTextureDesc());
    made.path = path;
    texture = std::move(made);
    return true;
}

// Everything is gathered in a local card and moved into hits_ only after the JSON and all three
// textures have loaded. load() relies on this: when an edited card fails to read, the one already
// held is still complete and can go on being drawn.
bool StageTitles::readHitsTitle(const std::string& name) {
    const auto path = cardPath(Hits, name);
    HitsTitle card;
    try {
        const auto json = readJsonFile(path);
        if (!json) return false;
        // The stamp is that of the JSON alone, so it is a rewrite of the JSON that makes load()
        // read the card and its textures again.
        card = parseHitsTitle(*json, name, fileStamp(path));
    } catch (const std::exception& e) {
        logWarn("stage title: {}: {}", path.string(), e.what());
        return false;
    }
    const auto dir = path.parent_path();
    // The canvas is stored as floats and rounded to whole pixels for the comparison, so 1919.6
    // expects an image 1920 wide.
    if (!loadInkTexture(card.ink, dir / (name + "_ink.png"), int(std::lround(card.canvas[0])),
                        int(std::lround(card.canvas[1]))))
        return false;
    if (!card.masks.loadFile(dir / (name + "_masks.png"), cardTextureDesc())) return false;
    if (!card.labels.loadFile(dir / (name + "_labels.png"), cardTextureDesc())) return false;
    logInfo("modern: stage title {} in 2D, hits ({} letters, {} drops, canvas {:.0f}x{:.0f})", name,
            card.letters.size(), card.drops.size(), card.canvas[0], card.canvas[1]);
    hits_ = std::move(card);
    return true;
}

// Computes a frame from the card, the look and the progress alone, with no state kept between
// calls, so any moment can be asked for in any order.
std::optional<HitsFrame> hitsFrame(const HitsTitle& card, const HitsLook& look, const TitleFields& fields, int width,
                                   int height) {
    if (width < 1 || height < 1 || fields.progress < 0) return std::nullopt;
    HitsFrame f;
    const float seconds = fields.seconds > 0 ? fields.seconds : 6.4f;
    const float total = 30 * seconds;
    f.t = total * fields.progress;
    // kc counts frames from the start of the exit and is negative before it. With the 6.4 s
    // fallback the card lasts 192 frames; with exitFrames 32, kc is 0 at frame 160.
    f.kc = f.t - (total - look.exitFrames);
    // The slide starts at kc 3 and lasts slideFrames, and two more frames are allowed after it.
    // With slideFrames 12 nothing is drawn past kc 17, which is frame 177 of 192.
    if (f.kc > look.slideFrames + 3 + 2) return std::nullopt;
    for (size_t i = 0; i < card.letters.size(); ++i) {
        const float d = f.t - card.letters[i].start;
        // A letter adds its jolt from one frame after its start, where the exponential is exactly
        // 1. With scale 1, shake 5 and shakeDecay 1.6 the jolt is 5 at d = 1 and about 1.84 at d =
        // 2.6.
        if (d < 1) continue;
        const float g = std::exp(-(d - 1) / look.shakeDecay) * card.scale * look.shake;
        // The letter's index picks a fixed direction, so successive jolts push different ways yet
        // replay identically. Jolts still fading add up.
        f.shake[0] += std::cos(2.4f * float(i)) * g;
        f.shake[1] += std::sin(1.7f * float(i) + 1) * g;
    }
    f.drops = dropsInFlight(card.drops, f.t);
    const float u = f.t - card.underlineAt;
    // -1 marks an underline that has not begun, which is distinct from 0, the start of its stroke.
    f.head = u < 0 ? -1 : easeOut(u / look.underlineFrames, 4);
    f.labelChannel = card.label.index(fields.language);
    const auto [from, to] = card.label.wipe(f.labelChannel);
    f.labelOn = u >= look.labelDelay;
    // easeOut clamps its input, so the front rests at the wipe's start until labelDelay has passed
    // and at its end once labelFrames more are over.
    f.labelFront = from + (to - from) * easeOut((u - look.labelDelay) / look.labelFrames, 4);
    // The ramp overshoots 0..1 by 0.05 at both ends: with breakFrames 14 it runs from -0.05 at kc
    // 3 to 1.05 at kc 17. Before that, -10 keeps it far below the range.
    f.breakUp = f.kc < 3 ? -10 : 1.1f * (f.kc - 3) / look.breakFrames - 0.05f;
    f.slideEase = f.kc < 3 ? 0 : easeIn((f.kc - 3) / look.slideFrames, 3);
    // The zoom begins two frames before the underline and grows linearly by look.zoom per frame,
    // with no upper limit of its own.
    f.zoom = 1 + std::max(0.0f, f.t - (card.underlineAt - 2)) * look.zoom;
    // The slide distance is passed as the margin, so the scissor leaves room for the halves as
    // they move apart.
    f.place = placeCard(card.canvas, card.origin, card.refHeight, 160 * card.scale + card.titleWidth, look.maxWidth,
                        look.centerY, card.scale * look.slide, width, height);
    if (f.place.empty()) return std::nullopt;
    return f;
}

void StageTitles::drawHits(const TitleFields& fields, int width, int height) {
    const auto frame = hitsFrame(hits_, hitsLook_, fields, width, height);
    if (!frame) return;
    const HitsTitle& c = hits_;
    const HitsLook& l = hitsLook_;
    gl::Program& p = hitsProgram_;
    // The program has to be current before the raw glUniform calls below, since those act on the
    // program in use.
    p.use();
    // These units match the order of the textures given to drawCardTriangle below: ink on 0, masks
    // on 1, and the labels on 2, set by setCardUniforms.
    p.setInt("uInk", 0);
    p.setInt("uMasks", 1);
    setCardUniforms(p,
                    {frame->place, c.canvas, c.origin, c.sdfRange, c.scale, frame->drops, c.label, frame->labelOn,
                     frame->labelChannel},
                    width, height);
    p.setFloat("uT", frame->t);
    p.setFloat("uInkFrames", c.inkFrames);
    p.setVec2("uShake", frame->shake[0], frame->shake[1]);
    p.setFloat("uZoom", frame->zoom);
    p.setInt("uLetters", int(c.letters.size()));
    if (!c.letters.empty()) {
        // The letters are flattened to the layout of the uniform arrays: four floats of box each,
        // and three holding the centre's x and y and the start frame.
        std::vector<float> boxes, lets;
        for (const TitleLetter& t : c.letters) {
            boxes.insert(boxes.end(), t.box.begin(), t.box.end());
            lets.insert(lets.end(), {t.c[0], t.c[1], t.start});
        }
        glUniform4fv(p.uniform("uBox"), GLsizei(c.letters.size()), boxes.data());
        glUniform3fv(p.uniform("uLet"), GLsizei(c.letters.size()), lets.data());
    }
    p.setFloat("uSlam", l.slam);
    p.setFloat("uSlamDecay", l.slamDecay);
    p.setVec4("uUnder", c.underline.c[0], c.underline.c[1], c.underline.angle, c.underline.length);
    p.setFloat("uUnderSoft", c.underlineSoft);
    p.setFloat("uHead", frame->head);
    p.setFloat("uLabelFront", frame->labelFront);
    p.setFloat("uBreak", frame->breakUp);
    p.setFloat("uKc", frame->kc);
    p.setFloat("uSpan", c.span);
    // The look file gives the angle in degrees; the uniform is in radians, so 8 becomes about
    // 0.14.
    p.setFloat("uCut", l.cutAngle * kPi / 180.0f);
    p.setFloat("uSlideE", frame->slideEase);
    p.setFloat("uSlide", l.slide);
    auto colour = [&](const char* name, const Colour& v) { setColourUniform(p, name, v); };
    colour("uCream", l.cream);
    colour("uInkCol", l.ink);
    colour("uRed", l.red);
    colour("uSlashCol", l.slash);
    p.setFloat("uInkAlpha", l.inkAlpha);
    p.setFloat("uSlashW", l.slashWidth);
    drawCardTriangle(vertexArray_, frame->place, height, c.ink, c.masks, c.labels);
    glUseProgram(0);
    logDrawn(c.name, "hits", frame->place.px, fields.seconds > 0 ? fields.seconds : 6.4f);
}

} // namespace vorn::cards

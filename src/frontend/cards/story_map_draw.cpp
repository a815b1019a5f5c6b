// One frame of the story map: the map picture shaded per district, the chapter paths as
// ribbons, the chapter markers, the name labels and the ring round the current number.
// Sizes the description gives in pixels at 1080 lines are scaled by the frame's height.
#include <algorithm>
#include <cmath>

#include "frontend/cards/story_map.h"
#include "render/world/render_world.h"

namespace vorn::cards {
namespace {

// Draws one frame from the loaded description. draw() fixes view_, the part of the map the frame
// shows, paints the map with a full-screen triangle and then lays paths, markers and labels over
// it with blending. Those passes turn map points into pixels through toScreen() and so rely on the
// view_ set at the start of draw(). Their geometry is gathered in vertices_, and uploadVertices()
// sends it to the one shared buffer and draws at once, so program and uniforms must be set before
// drawQuad() or drawRibbons() is called.
constexpr float kPi = 3.14159265358979f;

float length(MapPoint a, MapPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

void setColour(gl::Program& p, const char* name, const Vec3& c) { p.setVec3(name, c); }

} // namespace

// Walks the segments with a0 and a1 as the arc lengths at their two ends. For (0,0), (10,0),
// (20,0) and s = 15, the part before is (0,0), (10,0), (15,0) and the part after is (15,0),
// (20,0).
std::vector<MapPoint> splitPath(const std::vector<MapPoint>& points, float s, bool before) {
    std::vector<MapPoint> out;
    if (points.empty()) return out;
    float a0 = 0;
    bool split = false;
    // The far part gets the first point just when s is 0 or less, since no segment can then hold
    // the cut and the loop adds the second point onwards.
    if (before) out.push_back(points[0]);
    else if (s <= 0) out.push_back(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const float len = length(points[i - 1], points[i]);
        const float a1 = a0 + len;
        // The start of the segment is excluded and its end included, so a cut on an inner point
        // belongs to one segment. At s = 10 in the example t is 1, and the test on t below keeps
        // (10,0) from being added twice. A repeated point gives len 0 and must not reach the
        // division.
        if (!split && len > 0 && s > a0 && s <= a1) {
            const float t = (s - a0) / len;
            const MapPoint at{points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                              points[i - 1].y + (points[i].y - points[i - 1].y) * t};
            out.push_back(at);
            split = true;
            if (before) return out;
            if (t < 1) out.push_back(points[i]);
        } else if (before ? a1 <= s : a0 >= s) {
            // Takes whole segments on the wanted side of the cut. An s past the end gives the full
            // line before it and nothing after it.
            out.push_back(points[i]);
        }
        a0 = a1;
    }
    return out;
}

float StoryMap::pulseLevel(const render::OverlayState& r) const {
    if (!r.loading) return d_.look.steady;
    // Runs from 0 up to 1 and back once per period: with 1.6 seconds it is 0 at the start, 0.5 at
    // 0.4 and 1 at 0.8. The lower bound keeps the divisor away from zero whatever d_ holds.
    return 0.5f - 0.5f * std::cos(2 * kPi * r.time / std::max(0.2f, d_.look.period));
}

// view_ holds left, top, width and height in map units. Points outside it give pixels outside the
// frame, which GL clips.
MapPoint StoryMap::toScreen(MapPoint p, int width, int height) const {
    return {(p.x - view_[0]) / view_[2] * float(width), (p.y - view_[1]) / view_[3] * float(height)};
}

void StoryMap::uploadVertices() {
    const auto bytes = GLsizeiptr(vertices_.size() * sizeof(float));
    // Twice the needed size is reserved, so batches that grow a little do not force new storage
    // each time: 300000 bytes reserve 600000.
    if (bytes > vertexBuffer_.size) vertexBuffer_.upload(GL_ARRAY_BUFFER, nullptr, bytes * 2, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.id);
    vertexBuffer_.update(vertices_.data(), bytes, 0);
    // vertexArrays() may have to build the arrays for this context first, and leaves none bound
    // when it does; the bind therefore works on its result.
    glBindVertexArray(vertexArrays().second);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size() / 4));
}

void StoryMap::drawQuad(float x0, float y0, float x1, float y1, float a0x, float a0y, float a1x, float a1y) {
    // Two triangles share the diagonal from (x0, y0) to (x1, y1). The attribute pair runs from a0
    // at the first corner to a1 at the opposite one; callers use it for atlas coordinates, for -1
    // to 1, or for pixel offsets. The previous contents of vertices_ are replaced.
    vertices_ = {x0, y0, a0x, a0y, x0, y1, a0x, a1y, x1, y1, a1x, a1y,
                 x0, y0, a0x, a0y, x1, y1, a1x, a1y, x1, y0, a1x, a0y};
    uploadVertices();
}

void StoryMap::draw(const render::OverlayState& r, int width, int height) {
    if (!ready_) return;
    const float w = float(width), h = float(height);
    // The full map height is shown and the width follows the frame. A 1440x1080 frame on a 16:9
    // map gives 1.333 / 1.778 = 0.75, so the view runs from 0.125 to 0.875. A wider frame gives
    // more than 1, and the view then reaches past both sides of the map.
    const float du = (w / std::max(1.0f, h)) / aspect_;
    view_ = {0.5f - du / 2, 0, du, 1};
    // Two scales: p turns map heights into pixels, s turns pixels at 1080 lines into pixels of
    // this frame. At 720 lines p is 720 and s is 0.667.
    const float p = h / view_[3], s = h / 1080.0f;
    const StoryMapShading& look = d_.look;
    const StoryMapBorders& b = d_.borders;

    // Later passes cover earlier ones by order alone. Depth test, culling, depth writes and
    // blending are all off when draw() returns, so a caller that needs them has to turn them on
    // again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    gl::Program& m = mapProgram_;
    m.use();
    mapTexture_.bind(0);
    fieldsA_.bind(1);
    fieldsB_.bind(2);
    m.setInt("uMap", 0);
    m.setInt("uFieldA", 1);
    m.setInt("uFieldB", 2);
    m.setVec4("uView", view_);
    GLint states[kStoryChapters];
    // 1 stands for a finished chapter, 2 for the current one and 0 for one ahead: chapter 2 gives
    // 1, 1, 2, 0, 0, 0.
    for (int k = 0; k < kStoryChapters; ++k) states[k] = k < r.chapter ? 1 : (k == r.chapter ? 2 : 0);
    glUniform1iv(m.uniform("uState"), kStoryChapters, states);
    m.setInt("uCurrent", r.chapter);
    m.setFloat("uPulse", pulseLevel(r));
    m.setFloat("uLift", look.lift);
    m.setFloat("uGreyAmount", look.greyAmount);
    m.setFloat("uGreyDarken", look.greyDarken);
    m.setFloat("uRiverGrey", look.riverGrey);
    m.setFloat("uOutskirtsGrey", look.outskirtsGrey);
    m.setFloat("uGlowStrength", look.glowStrength);
    m.setFloat("uEdge", look.edge);
    m.setFloat("uShadow", b.shadow);
    m.setFloat("uVignette", look.vignette);
    m.setFloat("uVignetteFrom", look.vignetteFrom);
    // Keeps the range from being empty or reversed: from 0.4 with to 0.3 is passed on as 0.41.
    m.setFloat("uVignetteTo", std::max(look.vignetteFrom + 0.01f, look.vignetteTo));
    m.setFloat("uBandDarken", look.bandDarken);
    m.setFloat("uBandBlur", look.bandBlur);
    m.setFloat("uBandGrey", look.bandGrey);
    m.setFloat("uBandFade", std::max(0.001f, look.bandFade));
    m.setFloat("uAspect", aspect_);
    setColour(m, "uGreyTint", look.greyTint);
    setColour(m, "uGlow", look.glow);
    // The radius is in map heights: 0.008 is 8.64 pixels at 1080 lines. The floor of half a pixel
    // keeps it from vanishing in small frames.
    m.setFloat("uGlowRadius", std::max(0.5f, p * look.glowRadius));
    // fieldReach counts pixels of the field picture. Dividing by that picture's height gives map
    // heights, and p makes screen pixels of them: 48 on a field of 1080 rows becomes 96 in a frame
    // of 2160 lines.
    m.setFloat("uReach", p * d_.fieldReach / float(std::max(1, fieldsB_.height)));
    m.setFloat("uStateSoft", std::max(0.75f, s * look.stateSoft));
    m.setFloat("uGroove", s * b.groove);
    m.setFloat("uRim", s * b.rim);
    m.setFloat("uLine", s * b.line);
    m.setFloat("uShadowSoft", std::max(0.5f, s * b.shadowSoft));
    // The same pixel distance on both axes, converted to map units. At 1920x1080 with the whole
    // map in view, 2.6 pixels are 0.00135 across and 0.00241 down.
    m.setVec2("uShadowOffset", s * b.shadowOffset / w * view_[2], s * b.shadowOffset / h * view_[3]);
    setColour(m, "uRimDone", b.done);
    setColour(m, "uRimNext", b.next);
    setColour(m, "uLineCore", b.lineCore);
    setColour(m, "uLineEdge", b.lineEdge);
    glBindVertexArray(vertexArrays().first);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The order sets what covers what: markers lie on the path ends, and labels lie on both.
    drawPaths(r, width, height);
    drawMarkers(r, width, height);
    drawLabels(r, width, height);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void StoryMap::drawPaths(const render::OverlayState& r, int width, int height) {
    const float s = float(height) / 1080.0f;
    const StoryMapRoute& route = d_.route;
    // Half the core's width in pixels, 1.6 at 1080 lines by default. The glow's half width is a
    // multiple of it, 1.6 * 7 = 11.2.
    const float h = route.width * 0.5f * s;
    std::vector<std::vector<MapPoint>> travelled, current, ahead;
    for (int i = 0; i < kStoryChapters; ++i) {
        const std::vector<MapPoint>& path = d_.chapterPaths[size_t(i)];
        if (path.size() < 2) continue;
        std::vector<MapPoint> screen;
        screen.reserve(path.size());
        // Converted to pixels before anything is measured, so arc lengths, widths and spacings
        // below share one unit.
        for (MapPoint q : path) screen.push_back(toScreen(q, width, height));
        // With chapter 2, paths 0 and 1 are travelled, 2 is current, 3 is split by the progress
        // and 4 and 5 lie ahead. At progress 0 path 3 stays whole and lies ahead too.
        if (i < r.chapter) {
            travelled.push_back(std::move(screen));
        } else if (i == r.chapter) {
            current.push_back(std::move(screen));
        } else if (i == r.chapter + 1 && r.progress > 0) {
            float total = 0;
            for (size_t k = 1; k < screen.size(); ++k) total += length(screen[k - 1], screen[k]);
            // A quarter of the way along a path of 800 pixels cuts it at 200. At progress 1 the
            // rest shrinks to a single point, which drawRibbons() skips.
            const float at = r.progress * total;
            travelled.push_back(splitPath(screen, at, true));
            ahead.push_back(splitPath(screen, at, false));
        } else {
            ahead.push_back(std::move(screen));
        }
    }

    gl::Program& l = lineProgram_;
    l.use();
    fieldsB_.bind(2);
    glActiveTexture(GL_TEXTURE0);
    l.setVec2("uScreen", float(width), float(height));
    l.setVec4("uView", view_);
    l.setInt("uFieldB", 2);
    setColour(l, "uCoreColor", route.core);
    setColour(l, "uGlowColor", route.glow);
    setColour(l, "uDotColor", route.dotColor);
    l.setFloat("uWake", s * route.wake);
    l.setFloat("uTime", r.time);
    l.setFloat("uSpeed", s * route.pulseSpeed);
    l.setFloat("uSpacing", s * route.pulseSpacing);
    l.setFloat("uGain", route.pulseGain);
    l.setFloat("uDotSpacing", s * route.dotSpacing);

    // Dots of the paths still to come.
    l.setInt("uMode", 2);
    // The ribbon's cross attribute runs from -1 to 1 whatever its width, so the shader is told the
    // half width separately. It has to equal the one given to drawRibbons() in each pass.
    l.setFloat("uHalf", s * route.dotRadius);
    l.setFloat("uAlpha", route.dotAlpha);
    l.setFloat("uPulses", 0);
    drawRibbons(ahead, s * route.dotRadius);

    // The glow, added.
    const float pulses = r.loading ? 1.0f : 0.0f;
    // Additive blending lets the glow brighten the map without covering it. The usual function
    // must be back before the core is drawn, and the markers and labels after this method rely on
    // it as well.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    l.setInt("uMode", 1);
    l.setFloat("uAlpha", route.glowAlpha);
    l.setFloat("uHalf", h * route.glowWidth);
    drawRibbons(travelled, h * route.glowWidth);
    // Pulses run along the current path alone. The travelled glow above still uses the 0 left by
    // the dots, and the core pass has to set 0 again before its own travelled paths.
    l.setFloat("uPulses", pulses);
    drawRibbons(current, h * route.glowWidth);

    // The core over it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    l.setInt("uMode", 0);
    l.setFloat("uAlpha", 1);
    l.setFloat("uHalf", h);
    l.setFloat("uPulses", 0);
    drawRibbons(travelled, h);
    l.setFloat("uPulses", pulses);
    drawRibbons(current, h);
}

void StoryMap::drawRibbons(const std::vector<std::vector<MapPoint>>& polylines, float w) {
    vertices_.clear();
    for (const std::vector<MapPoint>& line : polylines) {
        const size_t n = line.size();
        if (n < 2) continue;
        // One offset per point, shared by the two segments that meet there, so their edges join
        // without a gap.
        std::vector<MapPoint> offsets(n);
        for (size_t i = 0; i < n; ++i) {
            // The direction at an inner point is taken from the neighbour before to the neighbour
            // after; an end point uses its single segment.
            const MapPoint a = line[i == 0 ? 0 : i - 1], b = line[std::min(i + 1, n - 1)];
            const float tx = b.x - a.x, ty = b.y - a.y, tl = std::hypot(tx, ty);
            // Stands in where the two neighbours coincide and no direction can be computed.
            MapPoint normal{0, 1};
            if (tl > 1e-4f) normal = {-ty / tl, tx / tl};
            if (i > 0 && i + 1 < n && tl > 1e-4f) {
                // A mitre at an inner point, at most twice as long.
                const float ex = line[i].x - line[i - 1].x, ey = line[i].y - line[i - 1].y, el = std::hypot(ex, ey);
                if (el > 1e-4f) {
                    // k is the cosine of the angle between the incoming segment and the direction
                    // at the point. For (0,0), (10,0), (10,10) it is 0.707, so the corner moves
                    // out by 1.41 half widths and the band keeps its width round the bend.
                    const float k = std::max(0.5f, std::abs((ex * tx + ey * ty) / (el * tl)));
                    normal = {normal.x / k, normal.y / k};
                }
            }
            offsets[i] = {normal.x * w, normal.y * w};
        }
        float a0 = 0;
        for (size_t i = 1; i < n; ++i) {
            const MapPoint p0 = line[i - 1], p1 = line[i], o0 = offsets[i - 1], o1 = offsets[i];
            const float a1 = a0 + length(p0, p1);
            // Each vertex carries the distance along the centre line and the side, 1 or -1. The
            // distance starts again at 0 for each polyline, so the second piece of a split path
            // counts from the cut.
            const float quad[6][4] = {{p0.x + o0.x, p0.y + o0.y, a0, 1},  {p0.x - o0.x, p0.y - o0.y, a0, -1},
                                      {p1.x + o1.x, p1.y + o1.y, a1, 1},  {p1.x + o1.x, p1.y + o1.y, a1, 1},
                                      {p0.x - o0.x, p0.y - o0.y, a0, -1}, {p1.x - o1.x, p1.y - o1.y, a1, -1}};
            for (const auto& v : quad) vertices_.insert(vertices_.end(), v, v + 4);
            a0 = a1;
        }
    }
    // A group can be empty, such as the travelled paths at chapter 0 without progress; then there
    // is nothing to upload.
    if (!vertices_.empty()) uploadVertices();
}

void StoryMap::drawMarkers(const render::OverlayState& r, int width, int height) {
    const float e = float(height) / 1080.0f * d_.rings.radius;
    gl::Program& g = ringProgram_;
    g.use();
    g.setVec2("uScreen", float(width), float(height));
    g.setFloat("uRadius", e);
    g.setFloat("uTime", r.time);
    g.setFloat("uPeriod", std::max(0.2f, d_.rings.ripple));
    g.setFloat("uMoving", r.loading ? 1.0f : 0.0f);
    g.setFloat("uSize", d_.rings.rippleSize);
    for (int i = 0; i < kStoryChapters; ++i) {
        const std::vector<MapPoint>& path = d_.chapterPaths[size_t(i)];
        if (path.empty()) continue;
        // The marker sits on the last point, so a path of one point still gets one although
        // drawPaths() draws no line for it.
        const MapPoint c = toScreen(path.back(), width, height);
        // These numbers differ from the map's uState: here 0 is finished, 1 current and 2 ahead.
        const int mode = i < r.chapter ? 0 : (i == r.chapter ? 1 : 2);
        g.setInt("uMode", mode);
        setColour(g, "uColor", mode == 0 ? d_.rings.done : (mode == 1 ? d_.rings.current : d_.rings.next));
        // The square reaches four radii to each side, 28 pixels at 1080 lines with a radius of 7;
        // nothing the shader draws can go past that.
        drawQuad(c.x - 4 * e, c.y - 4 * e, c.x + 4 * e, c.y + 4 * e, -1, -1, 1, 1);
    }
}

void StoryMap::drawLabels(const render::OverlayState& r, int width, int height) {
    if (!labels_.id) return;
    const float p = float(height) / view_[3];
    const float pulse = pulseLevel(r);
    for (int j = 0; j < kStoryChapters; ++j) {
        const ChapterLabel& label = d_.chapterLabels[size_t(j)];
        // The negated test skips zero, negative heights and a NaN alike.
        if (!(label.height > 0)) continue;
        const float u0 = label.atlas[0], v0 = label.atlas[1], u1 = label.atlas[2], v1 = label.atlas[3];
        const float lh = label.height * p;
        const float m = (v1 - v0) * float(labels_.height);
        // The width follows the shape of the atlas region in texels: a region of 400 by 50 drawn
        // 32 pixels high is 256 wide. A region without height falls back to a square.
        const float lw = m > 0 ? (u1 - u0) * float(labels_.width) * lh / m : lh;
        const MapPoint c = toScreen(label.at, width, height);
        const float g = lh * d_.pills.labelPad;
        // Drawn before the letters because it lies behind them.
        drawPill(c.x - lw / 2 - g, c.y - lh / 2 - g, c.x + lw / 2 + g, c.y + lh / 2 + g, width, height);

        gl::Program& sp = spriteProgram_;
        // Selected again for each label, since drawBadge() leaves another program in use.
        sp.use();
        labels_.bind(0);
        sp.setVec2("uScreen", float(width), float(height));
        sp.setInt("uTex", 0);
        sp.setFloat("uGrey", j > r.chapter ? 1.0f : 0.0f);
        sp.setFloat("uAlpha", 1);
        // The same level drives the map's highlight, so the current label brightens in step with
        // its district, by 0.25 at most while the level stays within 0 to 1.
        sp.setFloat("uLift", j == r.chapter ? 0.25f * pulse : 0.0f);
        drawQuad(c.x - lw / 2, c.y - lh / 2, c.x + lw / 2, c.y + lh / 2, u0, v0, u1, v1);
        // The centre lies half a label height in from the left edge, the middle of a square at the
        // label's left end. A label 256 wide and 32 high centred at x 500 starts at 372 and has
        // its badge at 388.
        if (j == r.chapter) drawBadge({c.x - lw / 2 + lh / 2, c.y}, lh, r.time, width, height);
    }
}

void StoryMap::drawBadge(MapPoint centre, float lh, float time, int width, int height) {
    const StoryMapBadge& b = d_.badge;
    // Both sizes follow the label height: 32 pixels give a radius of 16.3 and a width of 1.92. The
    // width does not fall below 0.75 pixels, so the ring stays visible on small labels.
    const float radius = lh * b.radius, w = std::max(0.75f, lh * b.width);
    gl::Program& g = badgeProgram_;
    g.use();
    g.setVec2("uScreen", float(width), float(height));
    g.setFloat("uRadius", radius);
    g.setFloat("uWidth", w);
    g.setFloat("uTime", time);
    g.setFloat("uSpeed", b.speed);
    g.setFloat("uHeads", float(std::max(1, b.heads)));
    g.setFloat("uGlow", b.glow);
    setColour(g, "uDim", b.dim);
    setColour(g, "uHot", b.hot);
    // Eight ring widths are left outside the radius, 31.7 pixels from the centre in that example.
    // The attributes are pixel offsets from the centre, in the same unit as uRadius and uWidth.
    const float half = 8 * w + radius;
    drawQuad(centre.x - half, centre.y - half, centre.x + half, centre.y + half, -half, -half, half, half);
}

} // namespace vorn::cards

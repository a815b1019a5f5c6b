/*
 * Times the looks of blows and turns live hits into one list of glowing triangles. HitLooks::draw
 * reduces the camera to a View, empties vertices_, lets buildElements append the quads of each
 * hit, then uploads the list and draws it in one call. Quads facing the camera go through emitQuad
 * and sparks through addSpark, and both end in addElement, where the brightness is applied. No
 * element is carried from frame to frame: its shape follows from the hit, its age and its seed, so
 * a hit must keep its seed while it plays. Until buildProgram has succeeded, draw does nothing.
 */
#include "remastered/effects/hit_looks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/switches.h"
#include "shaders/modern.h"

namespace vorn::remastered {

HitLook defaultHitLook() {
    const char* v = switches::text(Switch::HitLook);
    return v && std::strcmp(v, "sprite") == 0 ? HitLook::Sprite : HitLook::Remaster;
}

const char* hitLookName(HitLook look) { return look == HitLook::Sprite ? "sprite" : "remaster"; }

void pushBlast(std::vector<HitBlast>& blasts, const HitBlast& blast) {
    // Makes room before appending: with 8 waves held, 8 - 8 + 1 = 1 goes from the front, so the
    // list ends at 8 again. A list that came in longer is cut back to the same size.
    if (blasts.size() >= kMaxBlasts)
        blasts.erase(blasts.begin(), blasts.begin() + std::ptrdiff_t(blasts.size() - kMaxBlasts + 1));
    blasts.push_back(blast);
}

// The remaster look also counts a warp of 2 or more as strong, while the sprite look goes by the
// strong burst alone, as the choice of sheet in HitSparks does. A strong blocked hit in the
// remaster look lasts 0.5 x 1.3 x 0.8 = 0.52 s.
float hitLifetime(const HitState& hit, HitLook look, const SheetCounts& sparks, const SheetCounts& finisher) {
    if (look == HitLook::Remaster) {
        const bool strong = hit.strong != 0 || hit.warp >= 2;
        return 0.5f * (strong ? 1.3f : 1.0f) * (hit.blocked ? 0.8f : 1.0f);
    }
    const SheetCounts& sheet = hit.strong == 0 ? sparks : finisher;
    // The number of key frames, at least 1, so the division below is sound. With 29 frames in
    // steps of 4 it is 8, and a lifetime of 0.28 s becomes 0.28 x 8.5 / 8 + 0.01 = 0.3075 s. That
    // is just past the age at which sheetFrameAt has faded the last key frame to 0.
    const int n = std::max(0, sheet.frames - 1) / std::max(1, sheet.steps) + 1;
    return hit.lifetime * (float(n) + 0.5f) / float(n) + 0.01f;
}

Vec3 hitFlashLight(const HitState& hit, float age, const Vec3& eye, Vec3& position) {
    const Vec3 toEye = eye - hit.position;
    const float d = length(toEye);
    // Written before the early return below, so the caller gets a position even when the light is
    // black. With the eye exactly on the hit there is no direction to move in, and the hit point
    // itself is used.
    position = hit.position + (d > 0 ? toEye * (0.35f / d) : Vec3{});
    const bool strong = hit.strong != 0 || hit.warp > 1;
    const float peak = (strong ? 9.6f : 6.0f) * (hit.blocked ? 0.7f : 1.0f);
    const float decay = strong ? 0.098f : 0.07f;
    // A rise times a decay: the rise starts at 0.3 and is full after 0.0056 s. An ordinary flash
    // falls under the 0.01 cut after about 0.32 s, a strong one after about 0.45 s.
    const float level = std::exp(-age / decay) * std::clamp(age / 0.008f + 0.3f, 0.0f, 1.0f);
    if (level < 0.01f) return {};
    const Vec3 tint = hit.blocked ? Vec3{0.45f, 0.65f, 1.0f} : Vec3{1.0f, 0.7f, 0.4f};
    return tint * (level * peak);
}

void dropExpiredHits(std::vector<HitState>& hits, float now, HitLook look, const SheetCounts& sparks,
                     const SheetCounts& finisher) {
    std::erase_if(hits, [&](const HitState& h) { return now - h.birth > hitLifetime(h, look, sparks, finisher); });
}

namespace {

// The builder's random numbers: fract(sin(x) x 43758.5453) in single precision.
float hashOf(float x) {
    // The same input gives the same number, which is what holds a spark on its path although it is
    // rebuilt each frame.
    const float v = std::sin(x) * 43758.5453f;
    return v - std::floor(v);
}

// Fast at first and slow at the end: half way in, 1 - 0.5 cubed = 0.875 of the way is done. Ages
// past the end stay at 1.
float ease(float k) {
    const float c = std::clamp(k, 0.0f, 1.0f);
    return 1 - (1 - c) * (1 - c) * (1 - c);
}


// A value of four keys at k = 0, 1/3, 2/3 and 1, linear between them.
template <class T>
T keyed(const T (&keys)[4], float k) {
    const float c = std::clamp(k, 0.0f, 1.0f);
    // At k = 1 the floor gives 3, and without the limit of 2 the line below would read a fifth
    // key. Limited, it gives segment 2 with f = 1, which is the last key.
    const int segment = std::min(int(std::floor(3 * c)), 2);
    const float f = 3 * c - float(segment);
    return keys[segment] + (keys[segment + 1] - keys[segment]) * f;
}

constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};

} // namespace

// The axes are the first two rows of the view matrix's rotation, read from column-major storage,
// so they are in world space. A zero projection scale or a viewport height under 1 is replaced by
// 1 to keep the division finite.
HitLooks::View HitLooks::View::of(const Mat4& view, const Mat4& projection, const Vec3& eye, int viewportHeight) {
    View v;
    v.eye = eye;
    v.right = {view[0], view[4], view[8]};
    v.up = {view[1], view[5], view[9]};
    const float yScale = std::fabs(projection[5]) > 0 ? std::fabs(projection[5]) : 1.0f;
    const float height = viewportHeight < 1 ? 1.0f : float(viewportHeight);
    // At 1 m the view is 2 / yScale high, so a scale of 1 over 1000 pixels gives 0.002 m per
    // pixel.
    v.pixelSize = 2 / (yScale * height);
    return v;
}

HitLooks::HitLooks() { setBrightness(float(switches::number(Switch::HitBright, 0.7))); }

// The axes are half extents, since the corners run from -1 to 1. Six vertices are appended per
// element, two triangles without an index buffer.
void HitLooks::addElement(const Vec3& centre, const Vec3& axisU, const Vec3& axisV, HitLookKind kind, float t,
                          float seed, const Vec3& colour, const float (&par)[4]) {
    const Vec3 c = colour * brightness_;
    for (const auto& corner : kCorners) {
        const Vec3 p = centre + axisU * corner[0] + axisV * corner[1];
        vertices_.push_back({{p.x, p.y, p.z, float(kind)},
                             {corner[0], corner[1], t, seed},
                             {c.x, c.y, c.z, 0},
                             {par[0], par[1], par[2], par[3]}});
    }
}

void HitLooks::emitQuad(const View& view, const Vec3& centre, float halfSize, float angle, HitLookKind kind, float t,
                        float seed, const Vec3& colour, const float (&par)[4]) {
    const float c = std::cos(angle), s = std::sin(angle);
    // The two axes stay at right angles and of equal length whatever the angle, so the quad is a
    // square in the camera's plane.
    const Vec3 u = (view.right * c + view.up * s) * halfSize;
    const Vec3 v = (view.up * c - view.right * s) * halfSize;
    addElement(centre, u, v, kind, t, seed, colour, par);
}

void HitLooks::addSpark(const View& view, const Vec3& head, const Vec3& tail, float width, float t, float seed,
                        Vec3 colour, float tailRadius, float headWhite) {
    const Vec3 mid = (head + tail) * 0.5f;
    const Vec3 V = normalize(view.eye - mid);
    Vec3 seg = head - tail;
    // Takes out the part of the streak that points at the eye, leaving the length that is seen
    // from there. A spark flying straight at the eye has almost none left and falls back to the
    // camera's right axis, which avoids dividing by zero.
    seg -= V * dot(seg, V);
    const float len = length(seg);
    const Vec3 streak = len > 1e-5f ? seg / len : view.right;
    const float least = length(view.eye - mid) * view.pixelSize;
    // A spark thinner than a pixel is widened to one and dimmed by the same ratio, so it neither
    // breaks up nor gains light: 0.002 m where a pixel covers 0.004 m is drawn twice as wide at
    // half the colour.
    if (width < least) {
        colour *= width / least;
        width = least;
    }
    if (!(width > 0)) return;
    // Half the length counted in widths, plus one width beyond each end. A streak of 0.1 m with
    // width 0.005 m gives S = 11, a half length of 0.055 m.
    const float S = len * 0.5f / width + 1;
    const Vec3 u = streak * (S * width);
    const Vec3 v = normalize(cross(streak, V)) * width;
    const float par[4] = {S, tailRadius, headWhite, 0};
    addElement(mid, u, v, HitLookKind::Spark, t, seed, colour, par);
}

void HitLooks::buildElements(const Hit& hit, const View& view) {
    const Vec3& P = hit.position;
    const Vec3& D = hit.direction;
    const float a = hit.age, s = hit.seed;
    const Vec3 T = normalize(view.eye - P);
    const Vec3 Q = P + T * 0.25f;
    const float x = dot(D, view.right), y = dot(D, view.up);
    // The blow's direction as an angle on the screen. When the blow runs almost along the line of
    // sight that angle means little, and one drawn from the seed is used, the same for the whole
    // life of the hit.
    const float theta = x * x + y * y > 0.01f ? std::atan2(y, x) : hashOf(s * 12.9898f + 339.471f) * 6.2832f;
    const Vec3 halo = hit.blocked ? Vec3{0.25f, 0.55f, 1.0f} : Vec3{1.0f, 0.55f, 0.15f};
    const Vec3 hot = hit.blocked ? Vec3{0.8f, 0.9f, 1.0f} : Vec3{1.0f, 0.95f, 0.85f};
    const float G = hit.strong ? 1.5f : (hit.blocked ? 0.8f : 1.0f);

    // The flash.
    if (a < 0.15f) {
        // Down to about 1.4 % when the flash is cut off at 0.15 s, so its end is not seen as a
        // jump.
        const float E = std::exp(-a / 0.035f);
        const float par[4] = {40, 4.5f, 5 * E, 0};
        emitQuad(view, Q, (0.8f + 0.4f * ease(a / 0.05f)) * 0.3f * G, 0, HitLookKind::Flash, a / 0.15f, s,
                 halo * (2.5f * E), par);
    }
    // The glint.
    if (!hit.blocked && a < 0.1f) {
        const float t = a / 0.1f;
        // Across the blow on the screen, a quarter turn from theta, give or take 0.25 radians by
        // the seed.
        const float base = theta + 1.5708f + (hashOf(s * 12.9898f + 264.033f) - 0.5f) * 0.5f;
        const float par[4] = {4, 0.05f, 0, base};
        emitQuad(view, Q, (0.6f + 0.4f * ease(a / 0.04f)) * 0.32f * G, 0, HitLookKind::Glint, t, s,
                 (halo + hot) * (1.5f * (1 - t) * (1 - t)), par);
    }
    // The sparks.
    const int count = hit.strong ? 44 : (hit.blocked ? 16 : 28);
    const float speed0 = hit.strong ? 9.0f : 6.0f;
    // Blocked sparks are thrown back against the blow, the others along it; both lean towards the
    // eye and upwards.
    const Vec3 A = hit.blocked ? normalize(T * 0.5f - D * 0.6f + Vec3{0, 0.3f, 0})
                               : normalize(D + T * 0.35f + Vec3{0, 0.25f, 0});
    const float cone = hit.blocked ? 1.2f : 0.95f;
    // A helper axis that must not be parallel to A, or the cross product below would vanish; a
    // nearly vertical A takes x instead of y.
    const Vec3 W = std::fabs(A.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 B1 = normalize(cross(A, W));
    const Vec3 B2 = cross(A, B1);
    const Vec3 O = P + T * 0.1f;
    static const Vec3 kOrdinaryRamp[4] = {{1.0f, 0.85f, 0.55f}, {1.0f, 0.62f, 0.22f}, {1.0f, 0.32f, 0.06f},
                                          {0.5f, 0.05f, 0.01f}};
    static const Vec3 kBlockedRamp[4] = {{0.75f, 0.88f, 1.0f}, {0.4f, 0.7f, 1.0f}, {0.2f, 0.45f, 1.0f},
                                         {0.05f, 0.1f, 0.5f}};
    static const float kIntensity[4] = {6.0f, 3.5f, 2.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        const float h = s * 12.9898f + float(i) * 78.233f;
        // The square root spreads the sparks about evenly over the cone's area; without it they
        // would crowd around its axis.
        const float polar = std::sqrt(hashOf(h + 37.719f)) * cone;
        const float azimuth = hashOf(h + 75.438f) * 6.2832f;
        const Vec3 dir = normalize((B1 * std::cos(azimuth) + B2 * std::sin(azimuth)) * std::sin(polar) +
                                   A * std::cos(polar));
        const float r3 = hashOf(h + 113.157f);
        // Squaring favours slow sparks: an ordinary hit gives 3 to 9 m/s, but the middle draw of
        // 0.5 gives only 4.5.
        const float v = speed0 * r3 * r3 + 3;
        const float life = 0.16f + 0.26f * hashOf(h + 150.876f);
        const float ai = a - 0.025f * hashOf(h + 188.595f);
        if (!(ai > 0 && ai < life)) continue;
        const float k = ai / life;
        auto at = [&](float tau) {
            // Drag solved in closed form, so the path does not depend on the frame rate. The way
            // out never exceeds v / 5, which is 1.8 m at 9 m/s, while the fall grows with the
            // square of the time.
            return O + dir * (v * (1 - std::exp(-5 * tau)) / 5) - Vec3{0, 3 * tau * tau, 0};
        };
        const Vec3 colour = keyed(hit.blocked ? kBlockedRamp : kOrdinaryRamp, k) * keyed(kIntensity, k);
        // The tail is where the spark was 0.028 s earlier, held at the starting point while it is
        // younger than that.
        addSpark(view, at(ai), at(std::max(0.0f, ai - 0.028f)), 0.007f * (1 - 0.5f * k), k, s + float(i), colour,
                 0.2f, 0.5f);
    }
    // The rings.
    if (hit.blocked) {
        for (int j = 0; j < 2; ++j) {
            const float aj = a - 0.03f * float(j);
            if (!(aj > 0 && aj < 0.2f)) continue;
            const float k = aj / 0.2f;
            const float par[4] = {0.8f, 0.1f, 1.1f, theta + 3.1416f};
            emitQuad(view, Q, (0.14f + 0.06f * float(j) + 0.2f * ease(k)) / 0.8f, 0, HitLookKind::Ring, k,
                     s + float(j), Vec3{0.35f, 0.65f, 1.0f} * (3.5f * (1 - k)), par);
        }
    } else if (hit.strong) {
        // These rings stand across the blow instead of facing the camera, so they skip emitQuad. N
        // is level and M upright for a level D; a vertical D would leave N without a direction.
        const Vec3 N = normalize(Vec3{-D.z, 0, D.x});
        const Vec3 M = cross(N, D);
        for (int j = 0; j < 3; ++j) {
            const float aj = a - 0.035f * float(j);
            const float limit = (0.15f + 0.04f * float(j)) * 1.3f;
            if (!(aj > 0 && aj < limit)) continue;
            const float k = aj / limit;
            // Each later ring starts further along the blow and grows less, to 0.41, 0.32 and 0.23
            // m, so together they form a narrowing cone.
            const Vec3 centre = P + D * (0.03f + 0.08f * float(j) + 0.08f * G * ease(k)) + T * 0.05f;
            const float half = (0.05f + (0.24f - 0.06f * float(j)) * G * ease(k)) / 0.8f;
            const float par[4] = {0.8f, 0.06f + 0.1f * (1 - k), 4.0f, 0};
            addElement(centre, N * half, M * half, HitLookKind::Ring, k, s + float(j),
                       Vec3{1.0f, 0.68f, 0.22f} * (2.2f * (1 - k) * (1 - k)), par);
        }
    }
}

void HitLooks::draw(std::span<const Hit> hits, const Mat4& view, const Mat4& projection, const Vec3& eye,
                    int viewportHeight) {
    if (!built_ || hits.empty()) return;
    const View v = View::of(view, projection, eye, viewportHeight);
    vertices_.clear();
    for (const Hit& h : hits) buildElements(h, v);
    if (vertices_.empty()) return;
    const bool first = !vertexArray_.id;
    vertexArray_.bind();
    buffer_.upload(GL_ARRAY_BUFFER, vertices_.data(), GLsizeiptr(vertices_.size() * sizeof(HitLookVertex)),
                   GL_STREAM_DRAW);
    // The layout is stored in the vertex array, so once is enough. It has to follow the upload,
    // because the attributes refer to the buffer bound at that moment.
    if (first)
        for (GLuint k = 0; k < 4; ++k) gl::vertexAttrib(k, 4, GL_FLOAT, false, sizeof(HitLookVertex), 16 * k);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    program.use();
    program.setMat4("uView", view);
    program.setMat4("uProj", projection);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
    // Gives colour and alpha the same factors again. Blending stays on here; HitSparks::draw
    // switches it off afterwards.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindVertexArray(0);
}

shaders::ProgramText HitLooks::programText() {
    return {"modern.hit_looks", shaders::kHitLooksVS, shaders::kHitLooksFS, {}};
}

bool HitLooks::buildProgram() {
    // Only success is remembered, so a failed build is tried again on the next call.
    if (built_) return true;
    const shaders::ProgramText t = programText();
    built_ = program.build(t.name, t.vertex, t.fragment, t.defines);
    return built_;
}

} // namespace vorn::remastered

/*
 * Keeps the recent path of each special-move light and draws it as a fading ribbon turned to the
 * eye. Each draw runs keep, which adds the new samples and drops old points and trails, then
 * buildRibbons, which smooths each path and turns it into triangles, and then uploads and blends
 * them. The trails last between frames, while the vertex list is rebuilt each time. All ages are
 * measured against the caller's clock, so samples and drawing must share it.
 */
#include "remastered/effects/special_trails.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"

namespace vorn::remastered {

// A Catmull-Rom spline, which passes through every recorded point. Each segment gives four points
// and the last one is added at the end, so 3 points become 2 x 4 + 1 = 9. At the ends the missing
// neighbour is replaced by the end point itself, and a single point is returned as it is.
void smoothTrail(std::span<const TrailPoint> pts, std::vector<TrailPoint>& out) {
    out.clear();
    const size_t n = pts.size();
    if (n == 0) return;
    for (size_t k = 0; k + 1 < n; ++k) {
        const TrailPoint& p0 = pts[k > 0 ? k - 1 : 0];
        const TrailPoint& p1 = pts[k];
        const TrailPoint& p2 = pts[k + 1];
        const TrailPoint& p3 = pts[std::min(k + 2, n - 1)];
        for (int s = 0; s < 4; ++s) {
            const float t = 0.25f * float(s), t2 = t * t, t3 = t2 * t;
            const Vec3 p = (p1.position * 2 + (p2.position - p0.position) * t +
                            (p0.position * 2 - p1.position * 5 + p2.position * 4 - p3.position) * t2 +
                            (p1.position * 3 - p0.position - p2.position * 3 + p3.position) * t3) *
                           0.5f;
            out.push_back({p, p1.time + (p2.time - p1.time) * t});
        }
    }
    // The loop stops at t = 0.75 of the last segment, so the end point has to be added here.
    out.push_back(pts[n - 1]);
}

void SpecialTrails::keep(std::span<const render::TrailLight> samples, float now) {
    for (const render::TrailLight& s : samples) {
        SpecialTrail* trail = nullptr;
        for (auto it = trails_.rbegin(); it != trails_.rend(); ++it)
            if (it->live && it->key == s.trails && it->number == s.slot) {
                trail = &*it;
                break;
            }
        if (!trail) {
            SpecialTrail& t = trails_.emplace_back();
            t.key = s.trails;
            t.number = s.slot;
            t.colour = s.colour;
            t.points.reserve(kMaxTrailPoints + 1);
            trail = &t;
        }
        // Set even when the point has not moved enough to be stored, so a light that stands still
        // keeps its trail live.
        trail->lastSample = now;
        const Vec3 d = trail->points.empty() ? Vec3{1, 0, 0} : s.point - trail->points.back().position;
        // The distance is squared, so 1e-4 means 1 cm. Closer points would add vertices without
        // shape and give unsteady tangents.
        if (trail->points.empty() || dot(d, d) > 1e-4f) {
            trail->points.push_back({s.point, now});
            if (trail->points.size() > kMaxTrailPoints) trail->points.erase(trail->points.begin());
        }
    }
    for (SpecialTrail& t : trails_) {
        // A trail ends after 0.06 s without a sample, but its points stay until they are 1 s old,
        // so the ribbon fades out instead of vanishing.
        if (now - t.lastSample > 0.06f) t.live = false;
        std::erase_if(t.points, [&](const TrailPoint& p) { return now - p.time > 1; });
    }
    std::erase_if(trails_, [](const SpecialTrail& t) { return !t.live && t.points.empty(); });
    const bool ribbon = std::any_of(trails_.begin(), trails_.end(), [](const SpecialTrail& t) { return t.points.size() >= 2; });
    if (hadRibbon_ && !ribbon) logInfo("modern: special move trails faded");
    hadRibbon_ = ribbon;
    if (trails_.size() > kMaxSpecialTrails)
        trails_.erase(trails_.begin(), trails_.begin() + std::ptrdiff_t(trails_.size() - kMaxSpecialTrails));
}

void SpecialTrails::buildRibbons(const Vec3& eye, float now) {
    vertices_.clear();
    static const Vec3 kTint{0.042f, 0.0984f, 0.2292f};
    for (const SpecialTrail& t : trails_) {
        if (t.points.size() < 2) continue;
        smoothTrail(t.points, smooth_);
        const size_t m = smooth_.size();
        // Reset for each trail, so that no quad joins the end of one ribbon to the start of the
        // next.
        bool previous = false;
        Vec3 prevMinus, prevPlus;
        float prevAlpha = 0;
        for (size_t i = 0; i < m; ++i) {
            const Vec3& p = smooth_[i].position;
            const Vec3 T = smooth_[std::min(i + 1, m - 1)].position - smooth_[i > 0 ? i - 1 : 0].position;
            // Square to the path and to the line of sight, so the ribbon shows its width to the
            // eye. Where the two are parallel there is no such direction; the point is skipped and
            // the next quad spans the gap.
            Vec3 N = cross(T, p - eye);
            const float len = length(N);
            if (len < 1e-6f) continue;
            N = N / len;
            const float age = std::max(0.0f, now - smooth_[i].time);
            // Half the width: it shrinks with age and tapers over the newest points, where the
            // last factor is 0.35 at the tip, 0.68 one point back and 1 from there on. A fresh tip
            // is thus 0.15 x 0.35 = 0.0525 to each side.
            const float G = std::exp(-3 * age) * 0.15f * std::min(1.0f, float(m - i - 1) / 3 + 0.35f);
            const float f = std::clamp(1 - age, 0.0f, 1.0f);
            // Falls with the square of the remaining life and reaches nought at 1 s, just when
            // keep drops the point: at 0.5 s it is 0.195 x 0.25 = 0.049.
            const float alpha = 0.195f * f * f;
            const Vec3 minus = p - N * G, plus = p + N * G;
            if (previous) {
                auto vertex = [&](const Vec3& q, float across, float a) {
                    vertices_.insert(vertices_.end(), {q.x, q.y, q.z, across, kTint.x, kTint.y, kTint.z, a});
                };
                vertex(prevMinus, -1, prevAlpha);
                vertex(prevPlus, 1, prevAlpha);
                vertex(plus, 1, alpha);
                vertex(prevMinus, -1, prevAlpha);
                vertex(plus, 1, alpha);
                vertex(minus, -1, alpha);
            }
            previous = true;
            prevMinus = minus;
            prevPlus = plus;
            prevAlpha = alpha;
        }
    }
}

void SpecialTrails::draw(std::span<const render::TrailLight> samples, const Mat4& view, const Mat4& projection,
                         const Vec3& eye, float now) {
    // Both run before the program is checked, so the trails age and expire even when nothing can
    // be drawn.
    keep(samples, now);
    buildRibbons(eye, now);
    if (vertices_.empty() || !program_ || !program_->id) return;
    const bool first = !vertexArray_.id;
    vertexArray_.bind();
    buffer_.upload(GL_ARRAY_BUFFER, vertices_.data(), GLsizeiptr(vertices_.size() * sizeof(float)), GL_STREAM_DRAW);
    if (first) {
        // Eight floats a vertex: the position with the side across the ribbon (-1 or 1), then the
        // tint with the alpha.
        gl::vertexAttrib(0, 4, GL_FLOAT, false, 32, 0);
        gl::vertexAttrib(1, 4, GL_FLOAT, false, 32, 16);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program_->use();
    program_->setMat4("uView", view);
    program_->setMat4("uProj", projection);
    const GLsizei count = GLsizei(vertices_.size() / 8);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (!samples.empty() && ribbonLogs_ < 3) {
        ++ribbonLogs_;
        logInfo("modern: special move trail: {} ribbon(s), {} triangles", trails_.size(), count / 3);
    }
}

} // namespace vorn::remastered

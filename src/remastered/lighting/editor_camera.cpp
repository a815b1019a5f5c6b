/*
 * Turns a distance along a route into a checkpoint and fraction, and mouse input into an eye and
 * target around the path camera. MouseGather sums events until applyTo() passes them to orbit,
 * panBy and wheel, which change only the offsets; eye and target follow at the next place().
 * SettledText stands apart and delays writes of changing text.
 */
#include "remastered/lighting/editor_camera.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {

RoutePlace placeOnRoute(const std::vector<std::vector<int32_t>>& routes, int32_t route, float distance,
                        std::span<const float> lengths) {
    RoutePlace p;
    p.route = std::clamp(route, 0, int32_t(routes.size()) - 1);
    const std::vector<int32_t>& r = routes[size_t(p.route)];
    auto lengthOf = [&](int32_t c) { return c >= 0 && size_t(c) < lengths.size() ? lengths[size_t(c)] : 0.0f; };
    float total = 0;
    for (const int32_t c : r) total += lengthOf(c);
    p.distance = std::clamp(distance, 0.0f, total);
    float sum = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const float length = lengthOf(r[i]);
        // The strict test passes over a checkpoint of length 0 unless it is the last, which takes
        // whatever remains. With lengths 10 and 20, distance 15 gives index 1 and fraction 0.25.
        if (i + 1 == r.size() || sum + length > p.distance) {
            p.index = i;
            p.checkpoint = r[i];
            p.fraction = length > 0 ? std::clamp((p.distance - sum) / length, 0.0f, 1.0f) : 0.0f;
            break;
        }
        sum += length;
    }
    return p;
}

void EditorCamera::place() {
    const Vec3 d = pathEye - pathTarget;
    // The floor keeps the division below defined when eye and target coincide.
    const float dist = std::max(length(d), 0.001f);
    const float baseYaw = std::atan2(d.x, d.z);
    const float basePitch = std::asin(std::clamp(d.y / dist, -1.0f, 1.0f));
    // Neutral offsets give the path camera itself, not its round trip through the angles.
    if (!free() && std::abs(basePitch) <= 1.5f && dist > 0.001f) {
        eye = pathEye;
        target = pathTarget;
        return;
    }
    // Stopping short of a quarter turn (about 1.571) keeps cos(p) positive, so the eye cannot
    // swing over the pole and flip the view.
    const float p = std::clamp(basePitch + pitch, -1.5f, 1.5f);
    const float y = baseYaw + yaw;
    target = pathTarget + pan;
    eye = target + Vec3{std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)} * (dist * zoom);
}

void EditorCamera::resetOffsets() {
    yaw = pitch = 0;
    zoom = 1;
    pan = {};
}

bool EditorCamera::free() const { return yaw != 0 || pitch != 0 || zoom != 1 || !(pan == Vec3{}); }

void EditorCamera::orbit(float dx, float dy) {
    yaw += dx * 0.006f;
    pitch += dy * 0.006f;
}

// Steps scale with the eye's distance: at 10 units, a 100 pixel drag moves the target 1.5. The
// offset is kept in world axes, so a later orbit does not turn it.
void EditorCamera::panBy(float dx, float dy) {
    const Vec3 toTarget = target - eye;
    const float l = length(toTarget);
    const Vec3 f = l > 0 ? toTarget / l : Vec3{};
    const Vec3 r = normalize(Vec3{f.z, 0, -f.x});
    const Vec3 u = cross(f, r);
    pan += u * (l * 0.0015f * dy);
    pan -= r * (l * 0.0015f * dx);
}

void EditorCamera::wheel(float notches) {
    // Notches multiply, so two forward give 0.7744 and two back undo them, unless a limit cut in.
    zoom = std::clamp(zoom * std::pow(0.88f, notches), kEditorLeastZoom, kEditorLargestZoom);
}

void MouseGather::take(const MouseEvent& e) {
    if (e.kind == MouseEvent::Kind::Wheel) {
        wheel += e.flipped ? -e.y : e.y;
    } else if (e.buttons & 1u) {
        orbitX += e.x;
        orbitY += e.y;
    } else if (e.buttons & (2u | 4u)) {
        panX += e.x;
        panY += e.y;
    }
}

bool MouseGather::applyTo(EditorCamera& camera) {
    bool changed = false;
    if (orbitX != 0 || orbitY != 0) {
        camera.orbit(orbitX, orbitY);
        changed = true;
    }
    if (panX != 0 || panY != 0) {
        // Uses the eye and target of the last place(), so the orbit just applied does not yet turn
        // the pan axes.
        camera.panBy(panX, panY);
        changed = true;
    }
    if (wheel != 0) {
        camera.wheel(wheel);
        changed = true;
    }
    *this = MouseGather();
    return changed;
}

bool SettledText::settle(const std::string& text, float dt) {
    if (anyWritten_ && text == written_) return false;
    // Any change restarts the wait. With a wait of 0.5 and dt 0.2, new text returns false three
    // times and true on the fourth call.
    if (!anyPending_ || text != pending_) {
        pending_ = text;
        anyPending_ = true;
        time_ = 0;
        return false;
    }
    time_ += dt;
    if (time_ < wait_) return false;
    written_ = text;
    anyWritten_ = true;
    return true;
}

} // namespace vorn::remastered

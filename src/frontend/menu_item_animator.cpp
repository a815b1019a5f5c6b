/*
 * Animates menu items and dials by editing their matrices in place, a little per frame. Callers
 * only record a wish, such as a slide, a turn or a swing, and step() carries it out in a fixed
 * order: slide, turn, finish, swing. No rest pose is kept, so the stored offset and angles are the
 * only record of what the animation has added to a matrix, and both must change together. Dials
 * follow the same scheme, but one that slides past its distance is removed from the panel.
 */
#include "frontend/menu_item_animator.h"

#include <cmath>

namespace vorn::frontend {
namespace {

constexpr float kTwoPi = 6.28318530718f;
const Vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The matrix's translation, taken out while it turns.
struct SetAside {
    Mat4& m;
    float t[3];
    // Holds a reference, so the turns made meanwhile land in the item's own matrix; the destructor
    // writes the translation back on each way out of the scope, break included.
    explicit SetAside(Mat4& matrix) : m(matrix), t{matrix[12], matrix[13], matrix[14]} { m[12] = m[13] = m[14] = 0; }
    ~SetAside() {
        m[12] = t[0];
        m[13] = t[1];
        m[14] = t[2];
    }
};

// From one angle about an axis to another: undo the old turn, then make the new one.
void returnTo(Mat4& m, int axis, float from, float to) {
    // Both turns share an axis, so together they turn by to - from: going from 0.5 to 0.7 adds 0.2
    // to the pose. A wrong from would leave a lasting error in the matrix.
    m = rotateAbout(m, kAxes[axis], -from);
    m = rotateAbout(m, kAxes[axis], to);
}

// Slides per mode 1..6: the axis, the direction and the limit's index.
struct SlideRule {
    int axis;
    float direction;
    int limit;
};
// Indexed by the motion number, with entry 0 a filler. Entry 2, for instance, moves along y with
// direction -1 and stops at limit 1, the down limit. The limit numbers rely on the order in which
// add() and setLimits() store them: up, down, right, left, far, near.
constexpr SlideRule kSlides[7] = {{0, 0, 0}, {1, 1, 0}, {1, -1, 1}, {0, 1, 2}, {0, -1, 3}, {2, 1, 4}, {2, -1, 5}};

} // namespace

Mat4 rotateAbout(const Mat4& m, const Vec3& axis, float angle) {
    // R is the system's axis-angle matrix, the one the stage turns its props and hints with;
    // with R^T on the columns a positive turn about x takes the top of a bar away from the
    // camera, so that the entry below comes to the front.
    Mat4 r = axisAngleMatrix(axis, angle);
    if (!(length(axis) > 0))
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) r[i] = 0; // a zero axis turns everything to nothing
    Mat4 out = m;
    // Each column starts at element 4 * col. Its fourth element is not written here and keeps the
    // value copied from m.
    for (int col = 0; col < 4; ++col) {
        float v[3] = {m[4 * col], m[4 * col + 1], m[4 * col + 2]};
        if (col == 3) v[0] = v[1] = v[2] = 0; // the translation, set aside
        for (int row = 0; row < 3; ++row)     // R^T: row of the result = column row of R
            out[4 * col + row] = r[4 * row] * v[0] + r[4 * row + 1] * v[1] + r[4 * row + 2] * v[2];
    }
    out[12] = m[12];
    out[13] = m[13];
    out[14] = m[14];
    return out;
}

// The limits are offsets from where the item is placed, not screen positions, since the offset
// counts only what slides have added. The index returned is what the other calls take.
int MenuItemAnimator::add(int node, const Mat4& matrix, float up, float down, float right, float left, float far,
                          float near) {
    MenuItem item;
    item.node = node;
    item.matrix = matrix;
    item.limits = {up, down, right, left, far, near};
    items_.push_back(item);
    return int(items_.size()) - 1;
}

// Clears the angles without touching the matrix, so the present pose becomes the new zero for
// later turns. The slide offset is kept, and the new limits are compared with it.
void MenuItemAnimator::setLimits(int index, float up, float down, float right, float left, float far, float near) {
    MenuItem& it = items_[size_t(index)];
    it.limits = {up, down, right, left, far, near};
    it.angle = {};
    it.target = {};
}

void MenuItemAnimator::slide(int index, int motion, float speed, bool show, bool hideWhenDone, int hideOther) {
    slideAxes(index, motion, speed, speed, speed, show, hideWhenDone, hideOther);
}

// Of the three speeds a slide uses only the one for its motion's axis. speedScale is applied here
// and not in the turn calls.
void MenuItemAnimator::slideAxes(int index, int motion, float sx, float sy, float sz, bool show, bool hideWhenDone,
                                 int hideOther) {
    MenuItem& it = items_[size_t(index)];
    it.motion = motion;
    it.speed = {sx * it.speedScale, sy * it.speedScale, sz * it.speedScale};
    // Set at once, so the menu counts as busy before the next step, which works the flag out
    // afresh.
    busy_ = true;
    it.hideWhenDone = hideWhenDone;
    if (show) it.hidden = false;
    it.hideOther = hideOther;
}

void MenuItemAnimator::turnBy(int index, float dx, float dy, float dz, float speed) {
    MenuItem& it = items_[size_t(index)];
    it.target[0] += dx;
    it.target[1] += dy;
    it.target[2] += dz;
    it.speed = {speed, speed, speed};
}

void MenuItemAnimator::turnTo(int index, float tx, float ty, float tz, float sx, float sy, float sz, bool show,
                              bool hideWhenDone, bool wrap, bool jumpNow) {
    MenuItem& it = items_[size_t(index)];
    // Without this an angle that has grown over many turns would be unwound all the way to a small
    // target. An angle of 7 becomes about 0.717, and -7 becomes about -0.717, as trunc rounds
    // toward zero.
    if (wrap) {
        // Whole turns are dropped; the matrix already shows the same pose.
        for (float& a : it.angle)
            if (std::fabs(a) >= kTwoPi) a -= std::trunc(a / kTwoPi) * kTwoPi;
    }
    it.target = {tx, ty, tz};
    // Puts the angles on the target, so the next step has nothing left to turn and can go straight
    // to the finish.
    if (jumpNow) jump(index, tx, ty, tz);
    it.speed = {sx, sy, sz};
    it.hideWhenDone = hideWhenDone;
    if (show) it.hidden = false;
}

void MenuItemAnimator::turnToAtSpeed(int index, float tx, float ty, float tz, float speed, bool show, bool hideWhenDone,
                                     bool jumpNow) {
    turnTo(index, tx, ty, tz, speed, speed, speed, show, hideWhenDone, false, jumpNow);
}

// A rocking reaches its first peak through the normal turn toward target, while swingPhase counts
// the same way to time the reversal. A pendulum ignores these speeds and needs an angle other than
// zero to start from: at zero with no velocity, nothing pulls it.
void MenuItemAnimator::swing(int index, float ax, float ay, float az, float sx, float sy, float sz, bool pendulum) {
    MenuItem& it = items_[size_t(index)];
    it.swingAmplitude = {ax, ay, az};
    it.speed = {sx, sy, sz};
    it.swingPhase = {};
    it.swingVelocity = {};
    it.pendulum = pendulum;
    it.target = it.swingAmplitude;
    it.hideWhenDone = false;
}

// Leaves the target alone, so the next step would turn the item back unless the target is set as
// well, as turnTo does.
void MenuItemAnimator::jump(int index, float x, float y, float z) {
    MenuItem& it = items_[size_t(index)];
    SetAside aside(it.matrix);
    const float to[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        returnTo(it.matrix, k, it.angle[size_t(k)], to[k]);
        it.angle[size_t(k)] = to[k];
    }
}

void MenuItemAnimator::step(float ticks) {
    busy_ = false;
    for (MenuItem& it : items_) {
        // 1. The slide; while it runs the item does nothing else.
        bool sliding = false;
        if (it.motion >= MotionUp && it.motion <= MotionNear) {
            const SlideRule& r = kSlides[it.motion];
            const size_t a = size_t(r.axis);
            const float limit = it.limits[size_t(r.limit)];
            float next = it.offset[a] + r.direction * it.speed[a] * ticks;
            const bool arrived = r.direction > 0 ? next >= limit : next <= limit;
            if (arrived) {
                next = limit;
                it.motion = MotionNone;
            }
            // Adds only the change in offset, so the item's original position survives. At offset
            // 9 with limit 10 and a move of 3, next is cut from 12 to 10 and the matrix moves by
            // 1.
            it.matrix[12 + int(a)] += next - it.offset[a];
            it.offset[a] = next;
            // An item that arrives is no longer sliding, so its turn and finish can run in this
            // same step.
            if (!arrived) {
                busy_ = true;
                sliding = true;
            }
        }
        // 2. The turn, axis by axis; an axis still short of its target holds the later ones.
        if (!sliding && !it.pendulum) {
            SetAside aside(it.matrix);
            for (size_t k = 0; k < 3; ++k) {
                if (it.angle[k] == it.target[k]) continue;
                const float from = it.angle[k];
                const float move = it.speed[k] * ticks;
                float to = from < it.target[k] ? from + move : from - move;
                // True when the move reached or passed the target from either side. From 1.0
                // toward 0.5 with a move of 0.7, to is 0.3 and is set to 0.5. The exact value
                // matters, because the finish compares angles for equality.
                if ((from < it.target[k]) == (to >= it.target[k])) to = it.target[k];
                returnTo(it.matrix, int(k), from, to);
                it.angle[k] = to;
                // A swinging axis neither holds back the later axes nor sets busy_; otherwise an
                // endless rocking would keep the menu busy for good.
                if (to != it.target[k] && it.swingAmplitude[k] == 0) {
                    busy_ = true;
                    break;
                }
            }
        }
        // 3. The finish.
        if (it.motion == MotionNone && it.angle == it.target) {
            if (it.hideWhenDone) {
                it.hidden = true;
                it.hideWhenDone = false;
            }
            // Reset after use, so the other item is hidden once and can be shown again later.
            if (it.hideOther >= 0) {
                if (size_t(it.hideOther) < items_.size()) items_[size_t(it.hideOther)].hidden = true;
                it.hideOther = -1;
            }
        }
        if (sliding) continue;
        // 4. The swing: a pendulum about its first swinging axis, or a rocking on each.
        if (it.pendulum) {
            for (size_t k = 0; k < 3; ++k) {
                const float amp = std::fabs(it.swingAmplitude[k]);
                if (amp == 0) continue;
                SetAside aside(it.matrix);
                const float from = it.angle[k];
                // The pull grows with the sine of the angle and points back to zero. The velocity
                // changes before the angle does, which keeps the swing from growing step by step.
                it.swingVelocity[k] -= std::sin(from) * 0.0004f * ticks;
                float to = from + it.swingVelocity[k] * ticks;
                // At the amplitude the pendulum is stopped dead, and the pull then brings it back.
                if (to > amp || to < -amp) {
                    to = to > amp ? amp : -amp;
                    it.swingVelocity[k] = 0;
                }
                returnTo(it.matrix, int(k), from, to);
                it.angle[k] = to;
                break;
            }
        } else {
            for (size_t k = 0; k < 3; ++k) {
                const float amp = it.swingAmplitude[k];
                if (amp == 0) continue;
                if (amp > 0 && it.swingPhase[k] >= amp) continue;
                const float move = it.speed[k] * ticks;
                float phase = amp > it.swingPhase[k] ? it.swingPhase[k] + move : it.swingPhase[k] - move;
                const bool reached = amp > it.swingPhase[k] ? phase >= amp : phase <= amp;
                if (!reached) {
                    it.swingPhase[k] = phase;
                    continue;
                }
                // At a peak the sign flips and the turn stage heads for the other side. With
                // amplitude 0.2 and a move of 0.05, the first peak takes about four steps and each
                // later crossing about eight.
                it.swingPhase[k] = amp;
                it.swingAmplitude[k] = -amp;
                for (size_t o = 0; o < 3; ++o) it.target[o] = o == k ? -amp : it.swingAmplitude[o];
                it.hideWhenDone = false;
            }
        }
    }
}

void MenuDialPanel::setup(const Mat4& base, const Mat4& knob, const Vec3& axis) {
    base_ = base;
    knob_ = knob;
    axis_ = axis;
    knobs_.clear();
    // add() refuses more than kMaxKnobs, so the storage reserved here is not outgrown.
    knobs_.reserve(kMaxKnobs);
}

int MenuDialPanel::add(const Vec3& position, float angle) {
    if (int(knobs_.size()) >= kMaxKnobs) return -1;
    MenuDial d;
    d.base = multiply(base_, translation(position));
    // The knob is turned before it is placed; base and knob get the same position, which is also
    // kept as the offset.
    d.knob = multiply(rotateAbout(knob_, axis_, angle), translation(position));
    d.offset = {position.x, position.y, position.z};
    d.angle = angle;
    knobs_.push_back(d);
    return int(knobs_.size()) - 1;
}

void MenuDialPanel::setAngle(int index, float angle) {
    if (index < 0 || size_t(index) >= knobs_.size()) return;
    MenuDial& d = knobs_[size_t(index)];
    const Vec3 at{d.offset[0], d.offset[1], d.offset[2]};
    // The knob is brought back by its offset, turned from the old angle to the new, then sent out
    // again. step() keeps the offset current, so this also holds for a dial that has slid.
    Mat4 m = multiply(d.knob, translation(-at));
    m = rotateAbout(m, axis_, -d.angle);
    m = rotateAbout(m, axis_, angle);
    d.knob = multiply(m, translation(at));
    d.angle = angle;
}

void MenuDialPanel::slideAll(int motion, float distance, float speed) {
    for (MenuDial& d : knobs_) {
        d.motion = motion;
        d.distance = distance;
        d.speed = speed;
    }
}

void MenuDialPanel::step(float ticks) {
    for (size_t i = 0; i < knobs_.size();) {
        MenuDial& d = knobs_[i];
        if (d.motion < MotionUp || d.motion > MotionLeft) {
            ++i;
            continue;
        }
        const float move = d.speed * ticks;
        d.travelled += move;
        // With distance 10 and a move of 4, travel is 4, 8, then 12, and the third step removes
        // the dial. The next dial drops into place i, so i must not advance, and the indices of
        // all later dials fall by one.
        if (d.travelled > d.distance) {
            knobs_.erase(knobs_.begin() + std::ptrdiff_t(i));
            continue;
        }
        Vec3 delta;
        if (d.motion == MotionUp) delta.y = move;
        else if (d.motion == MotionDown) delta.y = -move;
        else if (d.motion == MotionRight) delta.x = move;
        else delta.x = -move;
        // Must follow the matrices, because setAngle() relies on it to find the dial's place.
        d.offset[0] += delta.x;
        d.offset[1] += delta.y;
        d.base = multiply(d.base, translation(delta));
        d.knob = multiply(d.knob, translation(delta));
        ++i;
    }
}

} // namespace vorn::frontend

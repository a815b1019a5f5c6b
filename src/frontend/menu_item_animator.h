#pragma once
// The moving pieces of the menu's 3D set, in ticks of 12.5 ms: items that slide along an
// axis to a limit, turn about x, y and z towards target angles, rock or swing like a
// pendulum and hide themselves or another item when they finish; and the option pages'
// knobs, which turn to show a value and slide away when their page is left.
#include <array>
#include <vector>

#include "app/core/math.h"

namespace vorn::frontend {

// Slides of an item (along +y, -y, +x, -x, +z, -z) and of a knob (the first four).
enum Motion : int { MotionNone = 0, MotionUp, MotionDown, MotionRight, MotionLeft, MotionFar, MotionNear };

// The matrix turned about an axis through its own origin: with its translation set aside,
// every column c becomes R^T c for the axis-angle rotation R (axisAngleMatrix; a zero axis
// gives zeros).
Mat4 rotateAbout(const Mat4& m, const Vec3& axis, float angle);

struct MenuItem {
    int node = -1;  // node of the scene model the item shows; -1: never drawn
    Mat4 matrix;    // the current world matrix
    int motion = 0; // the running slide (Motion)
    int hideOther = -1;
    std::array<float, 3> offset{}; // slid so far along x, y, z
    std::array<float, 3> angle{};  // current turn about x, y, z (radians)
    std::array<float, 6> limits{}; // up, down, right, left, far, near
    std::array<float, 3> target{};
    std::array<float, 3> speed{}; // per tick: x drives modes 3, 4 and the x turn; y 1, 2; z 5, 6
    std::array<float, 3> swingVelocity{};
    std::array<float, 3> swingAmplitude{};
    std::array<float, 3> swingPhase{};
    bool hideWhenDone = false;
    bool hidden = true;
    bool pendulum = false;
    float speedScale = 1.0f; // multiplies the speeds the slides give
};

class MenuItemAnimator {
public:
    int add(int node, const Mat4& matrix, float up, float down, float right, float left, float far, float near);
    void setLimits(int index, float up, float down, float right, float left, float far, float near);
    void show(int index) { items_[size_t(index)].hidden = false; }
    void slide(int index, int motion, float speed, bool show, bool hideWhenDone, int hideOther = -1);
    void slideAxes(int index, int motion, float sx, float sy, float sz, bool show, bool hideWhenDone,
                   int hideOther = -1);
    void turnBy(int index, float dx, float dy, float dz, float speed);
    void turnTo(int index, float tx, float ty, float tz, float sx, float sy, float sz, bool show, bool hideWhenDone,
                bool wrap, bool jump);
    void turnToAtSpeed(int index, float tx, float ty, float tz, float speed, bool show, bool hideWhenDone, bool jump);
    void swing(int index, float ax, float ay, float az, float sx, float sy, float sz, bool pendulum);
    // Turns the item at once from its angles to these and keeps them.
    void jump(int index, float x, float y, float z);

    // One frame of motion; afterwards busy tells whether any item still slides or turns.
    void step(float ticks);

    bool busy() const { return busy_; }
    void clear() {
        items_.clear();
        busy_ = false;
    }
    size_t size() const { return items_.size(); }
    MenuItem& item(int index) { return items_[size_t(index)]; }
    const MenuItem& item(int index) const { return items_[size_t(index)]; }
    const std::vector<MenuItem>& items() const { return items_; }

private:
    std::vector<MenuItem> items_;
    bool busy_ = false;
};

struct MenuDial {
    Mat4 base;                     // where the panel base is drawn for this knob
    Mat4 knob;                     // where the knob is drawn, turned by its angle
    std::array<float, 3> offset{}; // where the knob was placed
    int motion = 0;                // MotionNone .. MotionLeft
    float distance = 0, travelled = 0, speed = 0;
    float angle = 0;
};

class MenuDialPanel {
public:
    static constexpr int kMaxKnobs = 20;

    void setup(const Mat4& base, const Mat4& knob, const Vec3& axis);
    // A knob at the position turned by the angle; -1 when the panel is full.
    int add(const Vec3& position, float angle);
    void setAngle(int index, float angle); // ignored for an index out of range
    void slideAll(int motion, float distance, float speed);
    // Moves the sliding knobs; a knob that passes its distance leaves the panel.
    void step(float ticks);

    const std::vector<MenuDial>& knobs() const { return knobs_; }
    void clear() { knobs_.clear(); }

private:
    Mat4 base_, knob_;
    Vec3 axis_{0, 0, 1};
    std::vector<MenuDial> knobs_;
};

} // namespace vorn::frontend

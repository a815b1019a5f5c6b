#pragma once
// The lighting editor's camera: a place along one of the stage's checkpoint routes, the
// camera the stage's own rules put there (the path camera), and the user's offsets from it
// (orbit, pan, zoom).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "app/device/mouse_watch.h"

namespace vorn::remastered {

struct RoutePlace {
    int32_t route = 0;      // clamped to the routes
    float distance = 0;     // clamped to 0..the route's length
    int32_t checkpoint = 0; // the checkpoint the distance falls in
    float fraction = 0;     // along that checkpoint, 0..1
    size_t index = 0;       // its place in the route
};

// Where a distance along a route falls: a distance on a boundary belongs to the later
// checkpoint (fraction 0), the route's end to the last one (fraction 1). lengths holds each
// checkpoint's path length by index (missing ones count as 0). routes must not be empty, nor
// any of them.
RoutePlace placeOnRoute(const std::vector<std::vector<int32_t>>& routes, int32_t route, float distance,
                        std::span<const float> lengths);

// The camera offsets a side window's message may give: zoom within the wheel's range, a
// pitch offset within a half turn either way (the placement holds the camera within 1.5 rad
// of the horizontal), a yaw within 10000 rad and each pan coordinate within 10000 units of
// the path camera. Past these the camera only looks where nothing is drawn, or its eye
// leaves a float's range.
inline constexpr float kEditorLeastZoom = 0.05f, kEditorLargestZoom = 20.0f;
inline constexpr float kEditorLargestPitch = 3.14159265f;
inline constexpr float kEditorLargestYaw = 10000.0f;
inline constexpr float kEditorLargestPan = 10000.0f;

struct EditorCamera {
    Vec3 pathEye, pathTarget;
    float yaw = 0, pitch = 0, zoom = 1; // radians, radians, a factor
    Vec3 pan;
    Vec3 eye, target; // in use

    // The camera in use from the path camera and the offsets; the path camera itself with
    // neutral offsets (while its pitch lies within 1.5 rad of the horizontal).
    void place();
    void resetOffsets();
    // Some offset is not neutral.
    bool free() const;
    // Mouse input in pixels and wheel notches.
    void orbit(float dx, float dy);
    void panBy(float dx, float dy);
    void wheel(float notches);
};

// The mouse input gathered between two updates: the left button drags the orbit, the middle
// or the right one the pan; the wheel zooms.
struct MouseGather {
    float orbitX = 0, orbitY = 0, panX = 0, panY = 0; // pixels
    float wheel = 0;                                  // notches, forward positive

    void take(const MouseEvent& event);
    // Turns, pans and zooms the camera's offsets by what was gathered, then starts afresh;
    // true when an offset changed.
    bool applyTo(EditorCamera& camera);
};

// A file written only once what it would hold has stayed the same for a while (a camera being
// dragged is not written every frame), and not again while it stays what was written.
class SettledText {
public:
    explicit SettledText(float wait) : wait_(wait) {}
    // The text the file would hold now, after dt seconds: true when it is to be written now.
    bool settle(const std::string& text, float dt);

private:
    float wait_;
    std::string written_, pending_;
    bool anyWritten_ = false, anyPending_ = false;
    float time_ = 0;
};

} // namespace vorn::remastered

#pragma once
// The near fade's decisions on the CPU: how a placed instance dissolves when the camera comes
// closer than the reach (by its own front surface, pixel by pixel, or never), and which
// instances the fade can reach at all this frame. The per-pixel work is the scene programs'.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The base name (after the last '/', '\\' or ':') starts, lower-cased, with one of the
// fragments (lower case; an empty fragment always matches).
bool nameStartsWith(std::string_view meshName, std::initializer_list<std::string_view> fragments);

// What the class of an instance is decided from besides the instance.
struct NearFadeFacts {
    bool character = false;                 // the caller's flag
    bool swaysInWind = false;               // the instance sways in the wind
    const scene::GpuMesh* source = nullptr; // the mesh part it was placed for (its own when null)
    bool vehiclesOff = false;               // VORN_NEAR_VEHICLES_OFF
    bool thinOff = false;                   // VORN_NEAR_THIN_OFF
};
// 1 fades by its own front surface, 0 pixel by pixel, -1 never.
float nearFadeClassOf(const render::MeshInstance& instance, const NearFadeFacts& facts);

// The view's terms of the reach test: the eye, the viewing direction, the near plane
// distance, the reach and the corner factor of the frustum.
struct NearFadeView {
    Vec3 eye, forward;
    float reach = 0;
    float corner = 1;
    // Off (the answer's valid flag false) for the hero's view, a reach not above 0, a
    // projection that is not a perspective one or a near plane not in front of the eye.
    bool valid = false;
    static NearFadeView of(const render::Camera& camera, float reach, bool heroView);
};
// Whether the fade reaches a visible instance with its bounding sphere (radius < 0: none) and
// its class (asked only when needed).
bool nearFadeReaches(const render::MeshInstance& instance, const Vec3& centre, float radius, const NearFadeView& view,
                     float nearClass);

} // namespace vorn::remastered

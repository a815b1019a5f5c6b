#pragma once
// The frame's looks from elsewhere, for checking a stage by eye: a fixed debug camera
// (VORN_DEBUG_CAMERA), a camera that follows the hero (VORN_HERO_CAMERA, at its feet or its
// eyes) and the camera track written to a file while a stage is played (VORN_CAMTRACK).
#include <cstdio>
#include <optional>
#include <string>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// "%f,%f,%f,%f,%f,%f": eye and target; none unless all six numbers read.
struct DebugCamera {
    Vec3 eye, target;
    static std::optional<DebugCamera> parse(const char* text);
};

// "%f,%f,%f[,%f]": distance, height, turn in degrees, look height (-1 when not given).
struct HeroCamera {
    float distance = 0, height = 0, turn = 0, lookHeight = -1;
    bool lookGiven = false;
    static std::optional<HeroCamera> parse(const char* text);
};

// The projection of the world's with a near plane of 0.05 and a far plane of 140.
Mat4 debugProjection(const Mat4& worldProjection);

// What the hero camera found: the camera and the log line's words.
struct HeroView {
    render::Camera camera;
    Vec3 point;
    bool eyes = false;
    std::string eyeMesh; // the eye mesh part's name, when one was used
    bool eyesAsked = false;
};
// The first skinned instance with its own texture (with "at", the one whose root lies
// nearest in x and z), looked at from behind as the camera asks; none without such a hero.
std::optional<HeroView> heroView(const render::RenderWorld& world, const HeroCamera& camera, bool eyes,
                                 const float* at);

// Writes a line when the eye moved 0.3 m or turned (dot of the view directions 0.9976 or
// less) since the last line.
class CameraTrack {
public:
    ~CameraTrack();
    void write(const char* path, const std::string& stage, const Vec3& eye, const Vec3& direction);

private:
    std::FILE* file_ = nullptr;
    bool tried_ = false, any_ = false;
    Vec3 lastEye, lastDirection;
};

} // namespace vorn::remastered

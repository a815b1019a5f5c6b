#pragma once
// The stage camera: an eye looking at a target, both moving smoothly every game step; the
// settings of the stage file's "camera" and "cameraHeight" objects, read at load; the
// projection of the stage's frame; and where the camera settles for a point of a
// checkpoint (for the lighting editor).
#include <cstdint>

#include "app/core/json_util.h"
#include "app/core/math.h"

namespace vorn {
struct GameContext;
}
namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;
struct StageDef;

// The "camera" object of the stage file (and the projection of "render"), read at load.
struct CameraSettings {
    float viewSlowness = 25;      // divisor of the eye's approach per tick
    float maxCameraScroll = 0.1f; // largest sideways eye step per tick
    float viewSlowness2 = 20;     // divisor of the target's approach per tick
    float minTargetScroll = 0.002f;
    float viewMaxY = 1.4f;
    float viewPlanesAngle = 0.47124f;
    float viewPlanesTranslation = 1.1223f;
    float viewTranslationY = 0.5f;
    float playersViewImportance = 4;
    float evilDistanceFact = 2.5f;
    float goodDistanceFact = 7;
    float frameBossWithin = -1;
    float ckChangeTime = 1;
    // "render"."fov", "near" and "far".
    float fov = 0.785375f, nearZ = 1.5f, farZ = 140;
};

CameraSettings readCameraSettings(const StageDef& def);

enum class CameraHeightMode : uint8_t { Quadratic, Linear, Radial, None };

// The "cameraHeight" rules of the stage file, read at load.
struct CameraHeightRule {
    CameraHeightMode mode = CameraHeightMode::Quadratic;
    float nearQ = 6, farQ = 7.5f, nearDivQ = 1.8f, farK = 0.7f, capY = 8;
    float nearL = 8, farL = 9, div = 1.5f, nearRef = 8;
    bool farSqrt = false;
    float nearDivR = 5, farDivR = 24;
    bool beforeNormalize = false;
    float closeLiftDiv = 12;
    bool hasMaxY = false;
    float maxY = 0;
};

// Reads the "cameraHeight" object of a stage document.
CameraHeightRule readCameraHeight(const Json& document);

class StageCamera {
public:
    // The settings and the height rules; a height divisor of 0 is refused with a warning.
    void load(const Stage& stage);
    // The eye at "camera"."initialPos" (else the first camera key), the target at the
    // first hero.
    void placeInitial(const Stage& stage);
    // The camera step: the goals, the eye's move, then the target's.
    void step(Stage& stage);
    // The goals: target, path progress, eye goal, distance, height, hold.
    void updateGoals(Stage& stage);
    // The target's move, the shake, the heading, the camera light and the camera planes.
    void moveTarget(Stage& stage);
    // At rest at a given eye and target.
    void set(Stage& stage, const Vec3& eye, const Vec3& target);

    Mat4 projection(const GameContext& context) const;
    Mat4 view() const;
    // The frame's camera.
    void draw(const GameContext& context, render::RenderWorld& out) const;

    Vec3 eye;
    Vec3 target;
    Vec3 desiredTarget;
    Vec3 desiredEye;
    float distance = 5;
    float targetVelocityX = 0, targetVelocityZ = 0;
    bool hold = false; // a hero is out of the view cone: no sideways motion this step
    float enemyFramingTime = 0;
    float sideDistances[20] = {};
    int32_t shakeSign = 1;

    CameraSettings settings;
    CameraHeightRule height;
};

// Where the stage camera settles when the heroes' centre stands at point in a checkpoint.
struct CameraPlacement {
    Vec3 eye;
    Vec3 target;
};
CameraPlacement stageCameraFor(const StageDef& def, int checkpoint, const Vec3& point);
// The number at "camera." + name of the stage file, or the fallback.
float cameraSetting(const StageDef& def, const char* name, float fallback);
float cameraSetting(const Stage& stage, const char* name, float fallback);

} // namespace vorn::gameplay

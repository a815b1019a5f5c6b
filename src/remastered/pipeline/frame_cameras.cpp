/*
 * Builds cameras for inspecting a stage from text settings, and records the path of the played
 * camera. The parsers turn a setting into numbers or into nothing; heroView takes the hero's
 * numbers, searches the world's instances for a body to look at and places a camera around one of
 * its joints, with a projection from debugProjection. CameraTrack stands apart: it opens its file
 * at the first write and then adds a line only when the camera has changed enough since the last
 * one written.
 */
#include "remastered/pipeline/frame_cameras.h"

#include <cmath>
#include <sstream>

#include "app/core/file_write.h"
#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::remastered {

std::optional<DebugCamera> DebugCamera::parse(const char* text) {
    if (!text) return std::nullopt;
    DebugCamera c;
    // Fewer than six numbers, such as "1,2,3", give no camera; text after the sixth number is
    // ignored.
    if (std::sscanf(text, "%f,%f,%f,%f,%f,%f", &c.eye.x, &c.eye.y, &c.eye.z, &c.target.x, &c.target.y, &c.target.z) !=
        6)
        return std::nullopt;
    return c;
}

std::optional<HeroCamera> HeroCamera::parse(const char* text) {
    if (!text) return std::nullopt;
    HeroCamera c;
    const int n = std::sscanf(text, "%f,%f,%f,%f", &c.distance, &c.height, &c.turn, &c.lookHeight);
    if (n < 3) return std::nullopt;
    c.lookGiven = n >= 4;
    if (!c.lookGiven) c.lookHeight = -1;
    return c;
}

Mat4 debugProjection(const Mat4& p) {
    const float p11 = p[5] != 0 ? p[5] : 1.0f;
    // Element 5 is 1 / tan(half the vertical angle), so the arc tangent recovers the angle, and
    // element 0 over element 5 is height over width. With 2 and 1.125 that gives about 53 degrees
    // and 0.5625.
    return perspective(2.0f * std::atan(1.0f / p11), p[0] / p11, 0.05f, 140.0f);
}

namespace {

Vec3 rootOf(const render::MeshInstance& i) { return transformPoint(i.bones[0], {0, 0, 0}); }

bool ownTextured(const render::MeshInstance& i) { return i.material && i.material->ownTexture; }

} // namespace

std::optional<HeroView> heroView(const render::RenderWorld& world, const HeroCamera& cam, bool eyes, const float* at) {
    const render::MeshInstance* hero = nullptr;
    float best = 0;
    for (const render::MeshInstance& i : world.instances) {
        if (!i.bones || i.boneCount <= 0 || !ownTextured(i)) continue;
        if (!at) {
            hero = &i;
            break;
        }
        const Vec3 r = rootOf(i);
        const float d = (r.x - at[0]) * (r.x - at[0]) + (r.z - at[1]) * (r.z - at[1]);
        // On equal distances the earlier instance stays, as only a smaller one replaces it.
        if (!hero || d < best) {
            hero = &i;
            best = d;
        }
    }
    if (!hero) return std::nullopt;

    HeroView v;
    v.eyesAsked = eyes;
    const render::MeshInstance* eye = nullptr;
    if (eyes)
        for (const render::MeshInstance& i : world.instances) {
            // Parts of one body are recognised by sharing the same bone array. The joint is
            // checked against the hero's bone count because it indexes that array below.
            if (i.bones != hero->bones || !i.part || i.part->mainJoint < 0 || i.part->mainJoint >= hero->boneCount)
                continue;
            const bool named = i.part->name.find("eye") != std::string::npos;
            if (named || (i.material && i.material->ownTexture && i.material->specularEnable)) {
                eye = &i;
                break;
            }
        }
    Mat4 reference = hero->bones[0];
    if (eye) {
        reference = hero->bones[eye->part->mainJoint];
        const Vec3 centre = (eye->part->boundsMin + eye->part->boundsMax) * 0.5f;
        v.point = transformPoint(reference, centre);
        v.eyes = true;
        v.eyeMesh = eye->part->name;
    } else {
        v.point = rootOf(*hero);
    }
    Vec3 f = rotateVector(reference, {0, 0, -1});
    f.y = 0;
    const float len = length(f);
    // If the axis points almost straight up or down, nothing is left of it on the ground, and
    // dividing by its length would blow up, so a fixed direction steps in.
    f = len > 1e-4f ? f / len : Vec3{0, 0, -1};
    const float c = std::cos(cam.turn * 3.14159265f / 180.0f), s = std::sin(cam.turn * 3.14159265f / 180.0f);
    // A turn about the vertical axis: (0, 0, -1) turned by 90 degrees becomes (1, 0, 0), so
    // distance 3 and height 1 put the camera at the point plus (3, 1, 0).
    const Vec3 turned{f.x * c - f.z * s, 0, f.z * c + f.x * s};
    const Vec3 eyePos = v.point + turned * cam.distance + Vec3{0, cam.height, 0};
    float t = 0;
    // At the eyes a missing look height means looking straight at them. At the root a negative one
    // takes the camera's own height, which makes the view level.
    if (v.eyes) t = cam.lookGiven ? cam.lookHeight : 0.0f;
    else t = cam.lookHeight >= 0 ? cam.lookHeight : cam.height;
    v.camera.view = lookAt(eyePos, v.point + Vec3{0, t, 0}, {0, 1, 0});
    v.camera.eye = eyePos;
    v.camera.projection = debugProjection(world.camera.projection);
    return v;
}

CameraTrack::~CameraTrack() {
    if (file_) std::fclose(file_);
}

void CameraTrack::write(const char* path, const std::string& stage, const Vec3& eye, const Vec3& direction) {
    if (!tried_) {
        // Set before opening, so a path that cannot be opened is warned about once and not tried
        // again on each call.
        tried_ = true;
        std::string why;
        file_ = openRegularFileStream(path, {platform::WriteMode::Append}, why);
        if (!file_) logWarn("modern: VORN_CAMTRACK {}: not written ({})", path, why);
    }
    if (!file_) return;
    if (any_) {
        const Vec3 d = eye - lastEye;
        // A line is skipped only if the eye moved less than 0.3 (0.09 is its square) and the view
        // turned less than about 4 degrees, given unit directions. Both are measured from the last
        // line written, so a slow drift still adds up to a new line.
        if (dot(d, d) < 0.09f && dot(direction, lastDirection) > 0.9976f) return;
    }
    any_ = true;
    lastEye = eye;
    lastDirection = direction;
    std::ostringstream line;
    line << stage << ' ' << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << direction.x << ' ' << direction.y << ' '
         << direction.z << '\n';
    std::fputs(line.str().c_str(), file_);
    // Flushing after each line keeps the track on hand even if the program ends abruptly.
    std::fflush(file_);
}

} // namespace vorn::remastered

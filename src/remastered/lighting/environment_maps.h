#pragma once
// The two procedural environment cube maps the modern pipeline reflects before any probe is
// captured: the sky map (64 texels a face) and the banded map of the menu (128).
#include <functional>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::remastered {

// One RGB16F cube map of n x n texels a face from a direction-to-colour function, mipmapped.
GLuint makeCubeMap(int faceSize, const std::function<Vec3(const Vec3&)>& colour);

// The unnormalised direction of texel (k, j) of face f (+X, -X, +Y, -Y, +Z, -Z).
Vec3 cubeTexelDirection(int face, int k, int j, int faceSize);

Vec3 skyEnvironmentColour(const Vec3& d);
Vec3 bandedEnvironmentColour(const Vec3& d);

struct EnvironmentMaps {
    GLuint sky = 0;
    GLuint banded = 0;
    EnvironmentMaps() = default;
    ~EnvironmentMaps() { release(); }
    EnvironmentMaps(const EnvironmentMaps&) = delete;
    EnvironmentMaps& operator=(const EnvironmentMaps&) = delete;
    // Both maps; true when both exist.
    bool create();
    void release();
};

} // namespace vorn::remastered

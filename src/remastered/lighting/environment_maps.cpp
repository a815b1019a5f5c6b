/*
 * Computes two environment cube maps on the CPU from colour functions of direction and uploads
 * them to OpenGL. create() passes each function to makeCubeMap, which samples it once per texel
 * along a unit vector and then builds the mip chain. All of the texture work needs a current GL
 * context, and a handle of 0 means no texture.
 */
#include "remastered/lighting/environment_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::remastered {

// Maps texel centres to -1..1 (n = 4 gives -0.75 to 0.75) and follows OpenGL's face order and
// orientation. The result is not unit length; the caller normalizes it.
Vec3 cubeTexelDirection(int face, int k, int j, int n) {
    const float t = (float(j) + 0.5f) / float(n) * 2.0f - 1.0f;
    const float s = (float(k) + 0.5f) / float(n) * 2.0f - 1.0f;
    switch (face) {
    case 0: return {1, -t, -s};
    case 1: return {-1, -t, s};
    case 2: return {s, 1, t};
    case 3: return {s, -1, -t};
    case 4: return {s, -t, 1};
    default: return {-s, -t, -1};
    }
}

GLuint makeCubeMap(int n, const std::function<Vec3(const Vec3&)>& colour) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    if (!tex) return 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, tex);
    std::vector<float> texels(size_t(n) * size_t(n) * 3);
    for (int f = 0; f < 6; ++f) {
        float* out = texels.data();
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const Vec3 c = colour(normalize(cubeTexelDirection(f, k, j, n)));
                *out++ = c.x;
                *out++ = c.y;
                *out++ = c.z;
            }
        // The face enums are consecutive, so f matches the cases above. Half floats keep colours
        // above 1, which the sky's highlights reach.
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGB16F, n, n, 0, GL_RGB, GL_FLOAT,
                     texels.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    // Must follow the upload of all six faces, since the minifying filter samples the whole chain.
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return tex;
}

Vec3 skyEnvironmentColour(const Vec3& d) {
    if (d.y >= 0.0f) {
        const float a = std::pow(d.y, 0.6f);
        const Vec3 horizon{0.55f, 0.57f, 0.62f};
        const Vec3 zenith{1.3f, 1.35f, 1.45f};
        const Vec3 base = horizon + (zenith - horizon) * a;
        // Clamping the dot product keeps directions facing away from the highlight at zero; the
        // even power would otherwise light the opposite side too.
        const float g = std::pow(std::max(0.0f, dot(d, normalize(Vec3{0.5f, 0.6f, -0.6f}))), 40.0f);
        const float h = std::pow(std::max(0.0f, dot(d, normalize(Vec3{-0.7f, 0.4f, 0.6f}))), 30.0f);
        return base + Vec3{3.0f * g + 1.6f * h, 2.9f * g + 1.7f * h, 2.7f * g + 1.9f * h};
    }
    // The ground darkens from 0.25, 0.24, 0.23 just below the horizon to 0.03 in each channel
    // straight down.
    const float a = std::sqrt(-d.y);
    return {0.25f - 0.22f * a, 0.24f - 0.21f * a, 0.23f - 0.20f * a};
}

Vec3 bandedEnvironmentColour(const Vec3& d) {
    const float a = d.y >= 0.0f ? 0.09f + 0.18f * std::pow(d.y, 0.7f) : 0.01f + 0.09f * (d.y + 1.0f) * (d.y + 1.0f);
    const float angle = std::atan2(d.z, d.x);
    // Angular distance to the nearest multiple of 0.6981 rad, which places nine bands around the
    // full circle.
    const float r = std::fabs(std::remainder(angle, 0.6981f));
    const float q = (r / 0.6981f) / 0.085f;
    const float b = 0.7f * std::exp(-q * q);
    // The two ramps confine the bands to heights between -0.25 and 0.75, so they are gone before
    // the poles, where the angle loses its meaning.
    const float w1 = std::clamp((0.75f - d.y) / 0.12f, 0.0f, 1.0f);
    const float w2 = std::clamp((d.y + 0.25f) / 0.12f, 0.0f, 1.0f);
    const float v = w1 * w2 * b + a;
    return {0.78f * v, 0.8f * v, v};
}

bool EnvironmentMaps::create() {
    release();
    sky = makeCubeMap(64, skyEnvironmentColour);
    banded = makeCubeMap(128, bandedEnvironmentColour);
    // When only one map was made, its texture stays held until release() or the next create().
    return sky != 0 && banded != 0;
}

void EnvironmentMaps::release() {
    if (sky) glDeleteTextures(1, &sky);
    if (banded) glDeleteTextures(1, &banded);
    sky = banded = 0;
}

} // namespace vorn::remastered

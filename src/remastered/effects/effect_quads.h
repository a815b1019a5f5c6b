#pragma once
// What the pipeline core gives the effect passes: the vertex layouts of the missile flames,
// the hit sparks and the blood, one vertex appended at a time; the camera-facing quads of a
// blood particle, stretched along its motion and never thinner than 0.8 pixel.
#include <cstdint>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::remastered {

// The state of the soft, see-through effects drawn over the scene (blood in the air, steam,
// smoke puffs): no depth test or writes, no culling, premultiplied blending, and the scene's
// depth on unit 0 for their soft edges.
void beginSoftEffectState(GLuint sceneDepth);
// What an effect pass leaves when it ends: blending off, the depth test, depth writes and
// face culling on.
void endEffectState();

inline constexpr int kFlameFloats = 12;
inline constexpr int kSparkFloats = 12;
inline constexpr int kSplashFloats = 28;

// A flame vertex: position, 1, the corner (a, b), the kind (0 flame, 1 glow), the missile's
// value, the pass's scalar, 0, 0, 0.
void emitFlameQuad(std::vector<float>& list, const Vec3& position, float a, float b, float kind, float missileValue,
                   float passValue);

// A spark vertex at centre + size (a U + b V): position, 1, texture coordinates, frame, 0,
// colour, and 1 or 0 for the hit's flag.
struct SparkQuad {
    Vec3 centre, u, v;
    float size = 1;
    float frame = 0;
    Vec3 colour{1, 1, 1};
    bool flag = false;
};
void emitSparkQuad(std::vector<float>& list, const SparkQuad& quad, float a, float b);

// What the blood is lit by at a point: a colour and direction, with the colour scaled so that
// ambient, sky and this light stay within 1.
struct BloodLight {
    Vec3 colour;
    Vec3 direction;
    float scale = 1;
};

// A splash vertex (blood): position, 1, (a, b), two values, the light's colour, four values,
// 0, the side axis R, 0, the up axis U, 0, the light's direction and scale.
void emitSplashQuad(std::vector<float>& list, const Vec3& position, float a, float b, float v0, float v1,
                    const BloodLight& light, const float values[4], const Vec3& side, const Vec3& up);

// The light at a point (its weighted colour and direction) and the frame's ambient terms.
BloodLight bloodLight(const Vec3& colour, const Vec3& direction, const Vec3& ambient, const Vec3& skyAmbient);

// What the blood particles of a frame are drawn with.
struct BloodView {
    Vec3 eye;
    Vec3 fallbackUp{0, 1, 0};
    float pixelSize = 0.001f; // the world size of one pixel at distance 1
    bool oldLook = false;
    BloodLight light; // at the particle (one light for the whole particle)
};
// Six vertices (two triangles facing the eye) for a particle, or none when no side axis can
// be formed. A drop is never stretched or widened.
void buildBloodQuads(std::vector<float>& list, const BloodView& view, const Vec3& position, const Vec3& velocity,
                     float size, bool drop, float alpha);

} // namespace vorn::remastered

// Programs of the ambient-occlusion volume's bake and of the dirt field.
#include "shaders/modern.h"

namespace vorn::shaders {

// Shader texts for two world volumes that the scene shader samples. The occlusion pass fills one
// horizontal layer per draw, turning a set of depth views into six directional openness values.
// The dirt field takes four steps in a fixed order: capture writes world-space triangles, the
// splat pair draws them into one slice under minimum blending, and the resolve turns the survivor
// into a signed value. Splat and resolve share the 1/4096 distance step and the half-step side
// flag, so a change to either constant has to be made in both texts.
const char* const kAoFillFS = R"(
// One voxel of a layer: its openness towards the six axes from eight orthographic depth views.
in vec2 vUV;
uniform sampler2DArray uDepth;
uniform mat4 uDirVP[64];
uniform vec3 uDirs[64];
uniform int uCount;
uniform float uInvWeight[6];
uniform vec3 uMin;
uniform vec3 uSize;
uniform float uY;
uniform float uBias;
uniform float uMaxOcc;
layout(location = 0) out vec4 oPos;
layout(location = 1) out vec4 oNeg;
void main() {
    vec3 p = uMin + vec3(vUV.x, uY, vUV.y) * uSize;
    vec4 pos = vec4(0.0);
    vec2 neg = vec2(0.0);
    for (int i = 0; i < 64; ++i) {
        if (i >= uCount) break;
        vec4 c = uDirVP[i] * vec4(p, 1.0);
        vec3 q = c.xyz / c.w * 0.5 + 0.5;
        float visibility = 1.0;
        if (q.x > 0.0 && q.x < 1.0 && q.y > 0.0 && q.y < 1.0) {
            float gap = q.z - texture(uDepth, vec3(q.xy, float(i))).r;
            visibility = gap <= uBias ? 1.0 : smoothstep(0.3, 1.0, gap / uMaxOcc);
        }
        vec3 d = uDirs[i];
        pos += vec4(max(d.x, 0.0) * uInvWeight[0], max(-d.x, 0.0) * uInvWeight[1], max(d.y, 0.0) * uInvWeight[2],
                    max(-d.y, 0.0) * uInvWeight[3]) * visibility;
        neg += vec2(max(d.z, 0.0) * uInvWeight[4], max(-d.z, 0.0) * uInvWeight[5]) * visibility;
    }
    oPos = pos;
    oNeg = vec4(neg, 0.0, 0.0);
}
)";

// Every vertex gets the same clip position, so the triangles have no area, while vWorld carries
// the real result. The splat stage reads one texel per vertex and three per triangle, so the
// capture has to stay tightly packed.
const char* const kFieldCaptureVS = R"(
// World-space triangles collected by transform feedback; nothing is rasterised.
layout(location = 0) in vec3 aPos;
uniform mat4 uWorld;
out vec4 vWorld;
void main() {
    vWorld = uWorld * vec4(aPos, 1.0);
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// Completes the capture program; its constant output carries no data.
const char* const kFieldCaptureFS = R"(
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(0.0); }
)";

// Bits of gl_VertexID pick the corners in strip order: 0 is min/min, 1 max/min, 2 min/max, 3
// max/max. A triangle more than uBand above or below the slice puts its four vertices on one point
// outside the clip volume, so it costs no fragments.
const char* const kFieldSplatVS = R"(
// One quad per captured triangle over its footprint grown by the band, for one slice.
uniform samplerBuffer uTris;
uniform int uFirst;
uniform float uSliceY;
uniform float uBand;
uniform vec3 uMin;
uniform vec3 uSize;
flat out vec3 vA;
flat out vec3 vB;
flat out vec3 vC;
out vec2 vXZ;
void main() {
    int t = 3 * (uFirst + gl_InstanceID);
    vec3 a = texelFetch(uTris, t).xyz;
    vec3 b = texelFetch(uTris, t + 1).xyz;
    vec3 c = texelFetch(uTris, t + 2).xyz;
    vA = a;
    vB = b;
    vC = c;
    float lo = min(a.y, min(b.y, c.y));
    float hi = max(a.y, max(b.y, c.y));
    if (uSliceY < lo - uBand || uSliceY > hi + uBand) {
        vXZ = vec2(0.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec2 mn = min(a.xz, min(b.xz, c.xz)) - uBand;
    vec2 mx = max(a.xz, max(b.xz, c.xz)) + uBand;
    vec2 corner = mix(mn, mx, vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)));
    vXZ = corner;
    gl_Position = vec4((corner - uMin.xz) / uSize.xz * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The distance is floored to 1/4096 and a point behind the triangle adds 1/8192, so on equal steps
// the front side wins the minimum. The target has to resolve 1/8192, or the side is lost. The
// early returns of closestPoint cover corners and edges, and the last lines cover the face.
const char* const kFieldSplatFS = R"(
// The distance from the slice's point to the triangle, with the side it lies on, encoded so
// that minimum blending keeps the nearest surface.
flat in vec3 vA;
flat in vec3 vB;
flat in vec3 vC;
in vec2 vXZ;
uniform float uSliceY;
layout(location = 0) out vec4 oEnc;
vec3 closestPoint(vec3 p, vec3 a, vec3 b, vec3 c) {
    vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    vec3 bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
    vec3 cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}
void main() {
    vec3 p = vec3(vXZ.x, uSliceY, vXZ.y);
    vec3 q = closestPoint(p, vA, vB, vC);
    float d = length(p - q);
    float behind = dot(cross(vB - vA, vC - vA), p - q) < 0.0 ? 1.0 : 0.0;
    oEnc = vec4(floor(d * 4096.0) / 4096.0 + behind / 8192.0);
}
)";

const char* const kFieldResolveFS = R"(
// The slice's nearest distance turned into the stored signed value within the band.
in vec2 vUV;
uniform sampler2D uEnc;
uniform float uBand;
layout(location = 0) out vec4 oColor;
void main() {
    float q = texelFetch(uEnc, ivec2(gl_FragCoord.xy), 0).r * 4096.0;
    float d = floor(q + 0.001) / 4096.0;
    float s = fract(q) > 0.25 ? -1.0 : 1.0;
    oColor = vec4(clamp(s * d / uBand, -1.0, 1.0) * 0.5 + 0.5);
}
)";

} // namespace vorn::shaders

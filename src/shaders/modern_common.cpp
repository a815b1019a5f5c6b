// The GLSL texts that many modern programs share: the full-screen triangles, the tone
// curves, the depth-of-field helpers, the night-sky functions, the skinning interface and
// the layered-drawing header.
#include "shaders/modern.h"

namespace vorn::shaders {

// IDs 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the corners lie at (-1,-1), (3,-1) and
// (-1,3). The screen is the part where vUV runs from 0 to 1, and the rest is clipped. One triangle
// leaves no diagonal seam. The draw call must ask for three vertices starting at 0.
const char* const kFullscreenVS = R"(
// The full-screen triangle: three vertices from gl_VertexID, no vertex buffer.
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Uses the same corners as kFullscreenVS but writes no varying, so a fragment text that reads vUV
// will not link with it and needs kFullscreenVS instead.
const char* const kBareTriangleVS = R"(
// The full-screen triangle without coordinates: the fragment text works from gl_FragCoord.
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Because z equals w, the divided depth is exactly 1.0. The depth test must therefore accept
// equality with a buffer cleared to 1, since a strict less-than would reject every pixel. vNdc
// runs from -1 to 1 across the screen, with y upwards.
const char* const kSkyVS = R"(
// The full-screen triangle at the far plane: drawn only where the depth is still clear.
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    vNdc = p * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

// pbrNeutral compresses the largest channel and scales the other two with it, which keeps the hue.
// A peak of 1.0 becomes 1 - 0.0576 / 0.48 = 0.88, and at 0.76 the formula gives 0.76 again, so the
// join is continuous. In agx the floor of 1e-10 keeps log2 defined for black or negative input,
// and the clamp holds the polynomial inside 0 to 1, the range it fits. The last max removes the
// small negatives that the curve's -0.00232 offset and the outset matrix can leave. Since agx
// returns display values, the two curves cannot share a later encoding step.
const char* const kPbrNeutral = R"(
// Tone curves. pbrNeutral: the Khronos PBR Neutral operator without its toe offset (dark
// values are left alone): compression starts at 0.8 - 0.04, desaturation 0.15.
vec3 pbrNeutral(vec3 c) {
    const float startCompression = 0.8 - 0.04;
    const float desaturation = 0.15;
    float peak = max(c.r, max(c.g, c.b));
    if (peak < startCompression) return c;
    const float d = 1.0 - startCompression;
    float newPeak = 1.0 - d * d / (peak + d - startCompression);
    c *= newPeak / peak;
    float g = 1.0 - 1.0 / (desaturation * (peak - newPeak) + 1.0);
    return mix(c, vec3(newPeak), g);
}

// AgX: log2 encoding between -12.47393 and 4.026069 stops, the sixth-order sigmoid fit,
// a little more saturation, back through the outset matrix. Linear in, display out.
vec3 agxCurve(vec3 x) {
    vec3 x2 = x * x;
    vec3 x4 = x2 * x2;
    return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}

vec3 agx(vec3 c) {
    const mat3 inset = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051,
                            0.0784335999999992, 0.878468636469772, 0.0784336,
                            0.0792237451477643, 0.0791661274605434, 0.879142973793104);
    const mat3 outset = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438,
                             -0.0980208811401368, 1.15190312990417, -0.0980434501171241,
                             -0.0990297440797205, -0.0989611768448433, 1.15107367264116);
    const float lo = -12.47393;
    const float hi = 4.026069;
    vec3 v = clamp(log2(max(inset * c, vec3(1e-10))), lo, hi);
    v = agxCurve((v - lo) / (hi - lo));
    float l = dot(v, vec3(0.2126, 0.7152, 0.0722));
    v = l + 1.12 * (v - l);
    return max(outset * v, vec3(0.0));
}
)";

// dofEyeDepth solves ndc = m[2][2] + m[3][2] / z for z, so it holds for a perspective projection
// whose clip w is +z; another convention needs other signs. With uDof = (10, 8) the radius is 0 up
// to depth 10, 4 at depth 20 and 6 at 40, nearing 8 without reaching it. Cleared depth skips the
// division and takes the full radius.
const char* const kDofCommon = R"(
// Depth-of-field helpers: eye depth from the window depth and the blur radius it gets.
uniform sampler2D uDepth;
uniform vec2 uZ;   // the projection's m[3][2] and m[2][2]
uniform vec2 uDof; // eye depth where the blur starts, largest radius in pixels of the target
float dofEyeDepth(float d) { return uZ.x / (2.0 * d - 1.0 - uZ.y); }
float dofRadius(float d) {
    if (d >= 1.0) return uDof.y;
    float z = dofEyeDepth(d);
    return uDof.y * clamp(1.0 - uDof.x / max(z, 0.001), 0.0, 1.0);
}
)";

// Directions must be unit length with y up. skyFbm's weights add up to 0.96875, and its factor
// 2.03 with the offset keeps the octaves' lattices from lining up. skyGrade turns the contrast
// about nightMean, so a colour of that luminance changes in brightness alone; the 1e-7 tests avoid
// dividing by zero. nightClouds limits d.y to 0.06 so that its plane coordinates stay finite at
// the horizon. starLayer looks at one cell, so the star is kept between 0.2 and 0.8 of it to limit
// clipping at the borders, and r is measured in pixels so that stars keep their screen size.
const char* const kSkyHash = R"(
// The night sky's functions; the scene programs use them for the fog of the night stages.
vec3 skyHash(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.xxy + p.yxx) * p.zyx);
}
float skyNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = skyHash(vec3(i, 1.0)).x;
    float b = skyHash(vec3(i + vec2(1.0, 0.0), 1.0)).x;
    float c = skyHash(vec3(i + vec2(0.0, 1.0), 1.0)).x;
    float d = skyHash(vec3(i + vec2(1.0, 1.0), 1.0)).x;
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
float skyFbm(vec2 p) {
    float sum = 0.0;
    float amp = 0.5;
    for (int i = 0; i < 5; ++i) {
        sum += amp * skyNoise(p);
        p = p * 2.03 + 17.1;
        amp *= 0.5;
    }
    return sum;
}
float skyLuma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
const vec3 nightZenith = vec3(0.0022, 0.0032, 0.0085);
vec3 nightHaze(vec3 fog) { return fog * 0.75 + vec3(0.010, 0.006, 0.003); }
vec3 nightGradient(vec3 d, vec3 fog) {
    vec3 haze = nightHaze(fog);
    vec3 c = mix(haze, nightZenith, smoothstep(-0.02, 0.5, d.y));
    return mix(c, haze * 0.8, smoothstep(0.0, -0.15, d.y));
}
float nightMean(vec3 fog) { return sqrt(skyLuma(nightHaze(fog)) * skyLuma(nightZenith)); }
// brightness x, contrast y; the hue stays.
vec3 skyGrade(vec3 c, vec2 look, float mean) {
    float l = skyLuma(c);
    if (l <= 1e-7 || mean <= 1e-7) return c * look.x;
    return c * (mean * pow(l / mean, look.y) / l * look.x);
}
vec3 nightSkyFog(vec3 d, vec3 fog, vec2 look) { return skyGrade(nightGradient(d, fog), look, nightMean(fog)); }
float milkyWay(vec3 d) {
    float t = dot(d, normalize(vec3(0.35, 0.55, 0.76))) / 0.16;
    return exp(-t * t);
}
float nightClouds(vec3 d, float time, float cover) {
    if (d.y <= 0.0) return 0.0;
    vec2 q = d.xz / max(d.y, 0.06) * 0.22 + vec2(0.004, 0.0015) * time;
    return smoothstep(0.62 - 0.45 * cover, 0.95 - 0.3 * cover, skyFbm(q)) * smoothstep(0.0, 0.12, d.y);
}
// One layer of stars on the cube faces round the eye; pixel is the angular size of a pixel.
vec3 starLayer(vec3 d, float cells, float density, float bright, float seed, float pixel, float time) {
    vec3 a = abs(d);
    float face;
    vec2 uv;
    float major;
    if (a.x >= a.y && a.x >= a.z) {
        face = d.x > 0.0 ? 0.0 : 1.0;
        uv = d.zy / a.x;
        major = a.x;
    } else if (a.y >= a.z) {
        face = d.y > 0.0 ? 2.0 : 3.0;
        uv = d.xz / a.y;
        major = a.y;
    } else {
        face = d.z > 0.0 ? 4.0 : 5.0;
        uv = d.xy / a.z;
        major = a.z;
    }
    vec2 g = (uv * 0.5 + 0.5) * cells;
    vec2 cell = floor(g);
    vec3 h = skyHash(vec3(cell, face * 131.0 + seed));
    if (h.x > density) return vec3(0.0);
    vec2 star = cell + 0.2 + 0.6 * skyHash(vec3(cell, face * 17.0 + seed + 5.0)).xy;
    float r = length(g - star) / cells * 2.0 * major / max(pixel, 1e-6);
    float magnitude = pow(h.y, 9.0) * bright + 0.06 + 0.1 * h.z;
    float twinkle = 0.75 + 0.25 * sin(time * (1.5 + 4.0 * h.z) + 60.0 * h.y);
    float size = 0.55 + 0.9 * pow(h.y, 6.0);
    float core = exp(-r * r / (size * size));
    vec3 tint = mix(vec3(0.70, 0.80, 1.0), vec3(1.0, 0.82, 0.62), h.z);
    return tint * magnitude * twinkle * core;
}
vec3 nightStars(vec3 d, float pixel, float time) {
    vec3 s = starLayer(d, 22.0, 0.55, 3.5, 1.0, pixel, time) + starLayer(d, 55.0, 0.45, 1.2, 2.0, pixel, time)
           + 0.6 * starLayer(d, 120.0, 0.25 + 0.5 * milkyWay(d), 0.35, 3.0, pixel, time);
    return s * smoothstep(0.03, 0.3, d.y);
}
)";

// Each joint takes four palette entries, three affine rows and a quaternion, so 640 entries hold
// 160 joints and indices stop at 159. The weights are not normalised here and must add up to 1, or
// the vertex shrinks towards the origin. As q and -q are the same turn, quaternions opposing the
// dominant joint's are negated before summing; otherwise they would cancel. The translation t
// makes the rigid turn carry the centre to where the linear blend puts it. OpenGL's initial value
// for a disabled attribute, (0, 0, 0, 1), gives a share of 0 and no corrective.
const char* const kSkinCommon = R"(
// The skinning interface: up to four joints per vertex from the bone palette, the optional
// centre of rotation (aCor, w = 1 - its share) and the pose corrective (aMorph, aMorphN).
layout(location = 11) in uvec4 aJoints;
layout(location = 12) in vec4 aWeights;
layout(location = 13) in vec4 aCor;
layout(location = 14) in vec4 aMorph;
layout(location = 15) in vec4 aMorphN;
uniform vec2 uMorph; // the two drivers' weights this frame, 0 when off
layout(std140) uniform BonePalette { vec4 uBoneRows[640]; };

// The corrective's weight at this vertex.
float morphW(vec2 w) { return mix(w.y, w.x, aMorph.w); }

// The rotation of a unit quaternion (x, y, z, w).
mat3 quatMatrix(vec4 q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return mat3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y),
                2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),
                2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y));
}

// Linear blend of the weighted bones' affine rows, mixed by the vertex's share towards a
// rigid turn about its skinned centre of rotation (optimised centres of rotation).
mat4 skinMatrix() {
    vec4 r0 = vec4(0.0);
    vec4 r1 = vec4(0.0);
    vec4 r2 = vec4(0.0);
    int dominant = min(int(aJoints.x), 159);
    float best = -1.0;
    for (int i = 0; i < 4; ++i) {
        float w = aWeights[i];
        if (w > 0.0) {
            int j = min(int(aJoints[i]), 159);
            r0 += w * uBoneRows[j * 4];
            r1 += w * uBoneRows[j * 4 + 1];
            r2 += w * uBoneRows[j * 4 + 2];
            if (w > best) {
                best = w;
                dominant = j;
            }
        }
    }
    mat4 lbs = transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
    float share = 1.0 - aCor.w;
    if (share <= 0.0) return lbs;
    vec4 q0 = uBoneRows[dominant * 4 + 3];
    vec4 q = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        float w = aWeights[i];
        if (w > 0.0) {
            vec4 qi = uBoneRows[min(int(aJoints[i]), 159) * 4 + 3];
            q += w * (dot(qi, q0) < 0.0 ? -qi : qi);
        }
    }
    mat3 r = quatMatrix(normalize(q));
    vec3 t = (lbs * vec4(aCor.xyz, 1.0)).xyz - r * aCor.xyz;
    mat4 cor = mat4(vec4(r[0], 0.0), vec4(r[1], 0.0), vec4(r[2], 0.0), vec4(t, 1.0));
    return lbs + share * (cor - lbs);
}
)";

// This must follow the #version line and the definition of LAYERED, yet precede all other shader
// text, because GLSL takes #extension lines before ordinary declarations. The extension lets a
// vertex shader write gl_ViewportIndex, as kShadowVertexBody does, without a geometry stage. With
// require, compilation fails on a driver that lacks it, so define LAYERED just where it is
// supported.
const char* const kLayeredHeader = R"(
#ifdef LAYERED
#extension GL_ARB_shader_viewport_layer_array : require
#endif
)";

} // namespace vorn::shaders

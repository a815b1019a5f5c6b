// Screen-space and post-processing programs of the modern pipeline: ambient occlusion,
// the shading-rate image, the dither mask, bloom, tone mapping, halation, auto exposure,
// depth of field and the stage-title layer.
#include "shaders/modern.h"

namespace vorn::shaders {

const char* const kSsaoFlagFS = R"(
// The characters' flag written into the normals target through the stencil test.
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(0.5, 0.5, 0.0, 0.5); }
)";

// The sign of the output is the flag, so the target needs a signed float format and readers take
// abs() to get the depth back. With the stencil, bit 128 must be set and bit 64 clear: 128 is a
// character, 192 is not. In the half-size fade case the farthest pixel of the 2 x 2 block wins
// when the nearest is closer than uFadeDepth and the two lie over 0.25 apart. That gap is measured
// after viewZ because raw depth is not linear, and the flag is read again at the pixel chosen.
const char* const kSsaoZFS = R"(
// The trace's depth, negative on the characters (they receive occlusion but cast none); at
// half resolution a dissolving surface near the camera is looked through.
in vec2 vUV;
uniform sampler2D uDepth;
#ifdef FLAG_STENCIL
uniform usampler2D uStencil;
#else
uniform sampler2D uNormals;
#endif
uniform float uFadeDepth;
uniform bool uHalf;
uniform vec2 uDepthZ; // m22, m32
layout(location = 0) out vec4 oColor;
bool isCharacter(ivec2 p) {
#ifdef FLAG_STENCIL
    uint s = texelFetch(uStencil, p, 0).r;
    return (s & 128u) != 0u && (s & 64u) == 0u;
#else
    return texelFetch(uNormals, p, 0).a < 0.75;
#endif
}
float viewZ(float d) { return uDepthZ.y / (2.0 * d - 1.0 - uDepthZ.x); }
void main() {
    ivec2 size = textureSize(uDepth, 0);
    ivec2 p = uHalf ? ivec2(gl_FragCoord.xy) * 2 : ivec2(gl_FragCoord.xy);
    p = min(p, size - 1);
    float d = texelFetch(uDepth, p, 0).r;
    bool character = isCharacter(p);
    if (uHalf && uFadeDepth > 0.0) {
        float dn = 2.0;
        float df = -1.0;
        ivec2 farPixel = p;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                ivec2 q = min(p + ivec2(x, y), size - 1);
                float z = texelFetch(uDepth, q, 0).r;
                dn = min(dn, z);
                if (z > df) {
                    df = z;
                    farPixel = q;
                }
            }
        if (dn < uFadeDepth && abs(viewZ(df) - viewZ(dn)) > 0.25) {
            d = df;
            character = isCharacter(farPixel);
        }
    }
    oColor = vec4(character ? -d : d);
}
)";

// The normal uses, on each axis, the neighbour with the smaller depth step, so it does not bridge
// a silhouette: steps of 3 and 0.02 pick the second. The angle takes 16 values over a 4 x 4 cell,
// which kSsaoBlurFS averages out. Samples off screen or on a character (negative uZ) add nothing
// but still count in the divisor, so they read as open. Occluders beyond the radius fade: radius
// 0.5 and gap 1.0 give 0.5. The bias grows with distance, 0.04 at depth 20. uSamples must be 1 to
// 16, the kernel's size.
const char* const kSsaoFS = R"(
// The occlusion trace: a rotated hemisphere kernel about the reconstructed normal.
in vec2 vUV;
uniform sampler2D uDepth;
uniform sampler2D uZ;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform vec3 uKernel[16];
uniform int uSamples;
uniform float uRadius;
uniform int uDiag;
uniform vec2 uNearFade;
layout(location = 0) out vec4 oColor;
vec3 viewPos(vec2 uv, float d) {
    vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}
float sceneViewZ(float d) { return uProj[3][2] / (2.0 * d - 1.0 - uProj[2][2]); }
void main() {
    vec2 uv = vUV;
    float depth = texture(uDepth, uv).r;
    float through = abs(texture(uZ, uv).r);
    bool looking = uNearFade.y > 0.0 && through > depth;
    if (looking) depth = through;
    if (depth >= 1.0) {
        oColor = vec4(1.0);
        return;
    }
    vec3 P = viewPos(uv, depth);
    vec2 texel = looking ? 1.0 / vec2(textureSize(uZ, 0)) : 1.0 / vec2(textureSize(uDepth, 0));
    vec3 px = looking ? viewPos(uv + vec2(texel.x, 0.0), abs(texture(uZ, uv + vec2(texel.x, 0.0)).r))
                      : viewPos(uv + vec2(texel.x, 0.0), texture(uDepth, uv + vec2(texel.x, 0.0)).r);
    vec3 nx = looking ? viewPos(uv - vec2(texel.x, 0.0), abs(texture(uZ, uv - vec2(texel.x, 0.0)).r))
                      : viewPos(uv - vec2(texel.x, 0.0), texture(uDepth, uv - vec2(texel.x, 0.0)).r);
    vec3 py = looking ? viewPos(uv + vec2(0.0, texel.y), abs(texture(uZ, uv + vec2(0.0, texel.y)).r))
                      : viewPos(uv + vec2(0.0, texel.y), texture(uDepth, uv + vec2(0.0, texel.y)).r);
    vec3 ny = looking ? viewPos(uv - vec2(0.0, texel.y), abs(texture(uZ, uv - vec2(0.0, texel.y)).r))
                      : viewPos(uv - vec2(0.0, texel.y), texture(uDepth, uv - vec2(0.0, texel.y)).r);
    vec3 dx = abs(px.z - P.z) < abs(P.z - nx.z) ? px - P : P - nx;
    vec3 dy = abs(py.z - P.z) < abs(P.z - ny.z) ? py - P : P - ny;
    vec3 N = normalize(cross(dx, dy));
    if (dot(N, -P) < 0.0) N = -N;
    if (uDiag == 1) {
        oColor = vec4(P.z / 20.0);
        return;
    }
    if (uDiag == 2) {
        oColor = vec4(depth);
        return;
    }
    vec2 cell = mod(floor(gl_FragCoord.xy), 4.0);
    float h = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
    float angle = (cell.x * 4.0 + cell.y + 0.5 * h) * 6.2831853 / 16.0;
    vec3 T = vec3(cos(angle), sin(angle), 0.0);
    T = normalize(T - N * dot(T, N));
    vec3 B = cross(N, T);
    mat3 tbn = mat3(T, B, N);
    float bias = 0.01 + 0.0015 * P.z;
    float sum = 0.0;
    for (int i = 0; i < 16; ++i) {
        if (i >= uSamples) break;
        vec3 s = P + tbn * uKernel[i] * uRadius;
        vec4 c = uProj * vec4(s, 1.0);
        vec2 su = c.xy / c.w * 0.5 + 0.5;
        if (su.x < 0.0 || su.y < 0.0 || su.x > 1.0 || su.y > 1.0) continue;
        float zs = texture(uZ, su).r;
        if (zs < 0.0) continue;
        float sceneZ = sceneViewZ(abs(zs));
        if (sceneZ >= s.z - bias) continue;
        sum += smoothstep(0.0, 1.0, uRadius / max(abs(P.z - sceneZ), 0.0001));
    }
    oColor = vec4(1.0 - sum / float(uSamples));
}
)";

// Without uUpsample, offsets of -1.5 to 1.5 texels cover one full 4 x 4 rotation cell, and taps
// whose depth differs by 0.002 or more are dropped so occlusion does not leak over edges. The
// upsample renormalises bilinear weights over the matching texels: with f at 0.25 on both axes and
// the 0.1875 neighbour in x rejected, the sum is divided by 0.8125. If no texel matches, the one
// closest in depth is used whole. uFade compares against uZ because the trace may have looked
// through the near surface.
const char* const kSsaoBlurFS = R"(
// The depth-aware 4 x 4 box over the trace's rotations, or the joint bilateral upsample.
in vec2 vUV;
uniform sampler2D uAO;
uniform sampler2D uDepth;
uniform sampler2D uZ;
uniform vec2 uTexel;
uniform bool uUpsample;
uniform bool uFade;
layout(location = 0) out vec4 oColor;
void main() {
    if (!uUpsample) {
        float z0 = abs(texture(uDepth, vUV).r);
        float sum = 0.0;
        float n = 0.0;
        for (int y = -2; y <= 1; ++y)
            for (int x = -2; x <= 1; ++x) {
                vec2 uv = vUV + (vec2(x, y) + 0.5) * uTexel;
                if (abs(abs(texture(uDepth, uv).r) - z0) < 0.002) {
                    sum += texture(uAO, uv).r;
                    n += 1.0;
                }
            }
        oColor = vec4(n > 0.0 ? sum / n : 1.0);
        return;
    }
    float d0 = texture(uDepth, vUV).r;
    vec2 pos = vUV / uTexel - 0.5;
    vec2 base = floor(pos);
    vec2 f = pos - base;
    float sum = 0.0;
    float wsum = 0.0;
    float best = 1.0;
    float bestDiff = 1e9;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            vec2 uv = (base + vec2(x, y) + 0.5) * uTexel;
            float w = (x == 0 ? 1.0 - f.x : f.x) * (y == 0 ? 1.0 - f.y : f.y);
            float d = uFade ? abs(texture(uZ, uv).r) : texture(uDepth, uv).r;
            float ao = texture(uAO, uv).r;
            float diff = abs(d - d0);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = ao;
            }
            if (diff < 0.002) {
                sum += ao * w;
                wsum += w;
            }
        }
    oColor = vec4(wsum > 0.0001 ? sum / wsum : best);
}
)";

// Luma comes from the alpha channel, where kTonemapFS stores it. One probe per 4 x 4 pixels is
// compared with the pixels two to the right and two along y, and the RMS difference is divided by
// the mean plus 0.1, so dark tiles do not blow up. With differences of 0.02 and a mean of 0.4 the
// contrast is 0.04, coarse under a threshold of 0.05. uTile must be a multiple of 4 and at least
// 4, or n is wrong or zero. Clamping to last covers tiles that hang over the edge.
const char* const kVrsRateFS = R"(
// One shading rate per tile from the previous picture's luma contrast along x and y.
uniform sampler2D uLdr;
uniform int uTile;
uniform float uThreshold;
layout(location = 0) out uint oRate;
void main() {
    ivec2 base = ivec2(gl_FragCoord.xy) * uTile;
    ivec2 last = textureSize(uLdr, 0) - 1;
    float ex = 0.0;
    float ey = 0.0;
    float sum = 0.0;
    for (int y = 0; y < uTile; y += 4)
        for (int x = 0; x < uTile; x += 4) {
            ivec2 p = base + ivec2(x, y);
            float c = texelFetch(uLdr, min(p, last), 0).a;
            float dx = texelFetch(uLdr, min(p + ivec2(2, 0), last), 0).a - c;
            float dy = texelFetch(uLdr, min(p + ivec2(0, 2), last), 0).a - c;
            ex += dx * dx;
            ey += dy * dy;
            sum += c;
        }
    float n = float((uTile / 4) * (uTile / 4));
    float k = sum / n + 0.1;
    bool coarseX = sqrt(ex / n) / k < uThreshold;
    bool coarseY = sqrt(ey / n) / k < uThreshold;
    oRate = coarseX && coarseY ? 3u : (coarseX ? 1u : (coarseY ? 2u : 0u));
}
)";

// Uses the codes of kVrsRateFS, 1 for coarse in x, 2 for coarse in y and 3 for both, so uTile must
// be the same in both programs. With a tile of 16, pixel (37, 20) reads rate texel (2, 1).
// Full-rate pixels are discarded and keep the frame as it is; the 0.3 alpha tints the rest only
// when blending is on.
const char* const kVrsShowFS = R"(
// The rate image over the frame: full rate clear, 2 x 2 green, the halves yellow.
uniform usampler2D uRate;
uniform int uTile;
layout(location = 0) out vec4 oColor;
void main() {
    uint rate = texelFetch(uRate, ivec2(gl_FragCoord.xy) / uTile, 0).r;
    if (rate == 0u) discard;
    oColor = rate == 3u ? vec4(0.0, 1.0, 0.0, 0.3) : vec4(1.0, 0.85, 0.0, 0.3);
}
)";

// The band around 0.25 runs from 0.15 to 0.35, which leaves out the 0.5 of kSsaoFlagFS. One
// matching pixel is enough to mark the whole block, since a dither pattern leaves gaps between its
// pixels. kTonemapFS reads this mask under uResolve and averages the frame around marked pixels.
// The clamp to last keeps the fetch inside the image when its size is not a multiple of 4.
const char* const kDitherMaskFS = R"(
// One texel per 4 x 4 block: 1 where a pixel of the block is dissolving (normal alpha 0.25).
uniform sampler2D uNormal;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 base = ivec2(gl_FragCoord.xy) * 4;
    ivec2 last = textureSize(uNormal, 0) - 1;
    float found = 0.0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (abs(texelFetch(uNormal, min(base + ivec2(x, y), last), 0).a - 0.25) < 0.1) found = 1.0;
    oColor = vec4(found);
}
)";

// The luma weights stop a single spark from flickering through the bloom: taps of luma 99, 1, 1
// and 1 average to about 1.65 instead of 25.5. NaN becomes black and infinity is cut to 256,
// because one such pixel would spread through the later blurs. The knee bends the threshold
// smoothly: with threshold 1 and knee 0.5, nothing passes below 0.5, a brightness of 1 keeps
// 0.125, and from 1.5 up the result is simply brightness minus threshold.
const char* const kBloomPrefilterFS = R"(
// The bright pass: four taps weighted by 1 / (1 + luma), soft threshold with a knee.
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform float uThreshold;
uniform float uKnee;
layout(location = 0) out vec4 oColor;
vec3 tap(vec2 uv) {
    vec3 c = texture(uSrc, uv).rgb;
    if (any(isnan(c))) return vec3(0.0);
    return min(c, vec3(256.0));
}
void main() {
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2) {
            vec3 c = tap(vUV + vec2(x, y) * uTexel);
            float w = 1.0 / (1.0 + dot(c, vec3(0.2126, 0.7152, 0.0722)));
            sum += c * w;
            weights += w;
        }
    vec3 mean = sum / max(weights, 0.0001);
    float br = max(mean.r, max(mean.g, mean.b));
    float soft = clamp(br - uThreshold + uKnee, 0.0, 2.0 * uKnee);
    soft = soft * soft / (4.0 * uKnee + 0.00001);
    float factor = max(soft, br - uThreshold) / max(br, 0.00001);
    oColor = vec4(min(mean * factor, vec3(64.0)), 1.0);
}
)";

// The centre counts four times and each diagonal once, so dividing by 8 leaves a flat image
// unchanged: 0.8 gives (3.2 + 3.2) / 8 = 0.8. Keep the weights and the divisor in step, or each
// level of a chain would gain or lose energy and the error would multiply. There is no NaN test
// here, so a bad texel in uSrc reaches each pixel that taps it.
const char* const kBloomDownFS = R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSrc, vUV).rgb * 4.0;
    c += texture(uSrc, vUV + vec2(-1.0, -1.0) * uTexel).rgb;
    c += texture(uSrc, vUV + vec2(1.0, -1.0) * uTexel).rgb;
    c += texture(uSrc, vUV + vec2(-1.0, 1.0) * uTexel).rgb;
    c += texture(uSrc, vUV + vec2(1.0, 1.0) * uTexel).rgb;
    oColor = vec4(c / 8.0, 1.0);
}
)";

// A ring without a centre tap: the four sides weigh 2 and the four corners 1, which makes 12 and
// keeps a flat image unchanged. uTexel sets the ring's width. The program writes the filtered
// source alone; it does not read a finer level, so adding the two has to happen through blending
// or another pass.
const char* const kBloomUpFS = R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = 2.0 * (texture(uSrc, vUV + vec2(-1.0, 0.0) * uTexel).rgb + texture(uSrc, vUV + vec2(1.0, 0.0) * uTexel).rgb
                    + texture(uSrc, vUV + vec2(0.0, -1.0) * uTexel).rgb + texture(uSrc, vUV + vec2(0.0, 1.0) * uTexel).rgb);
    c += texture(uSrc, vUV + vec2(-1.0, -1.0) * uTexel).rgb + texture(uSrc, vUV + vec2(1.0, -1.0) * uTexel).rgb
       + texture(uSrc, vUV + vec2(-1.0, 1.0) * uTexel).rgb + texture(uSrc, vUV + vec2(1.0, 1.0) * uTexel).rgb;
    oColor = vec4(c / 12.0, 1.0);
}
)";

// The light grade shared by the tone map and the halation mask.
#define VORN_GRADE_GLSL                                                                                                \
    "vec3 lightGrade(vec3 c) {\n"                                                                                      \
    "    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"                                                            \
    "    c *= mix(vec3(0.975, 0.99, 1.04), vec3(1.035, 1.0, 0.955), smoothstep(0.15, 0.75, l));\n"                     \
    "    c = l + 1.05 * (c - l);\n"                                                                                    \
    "    c = (c - 0.5) * 1.04 + 0.5;\n"                                                                                \
    "    return clamp(c, 0.0, 1.0);\n"                                                                                 \
    "}\n"                                                                                                              \
    "float frameExposure() {\n"                                                                                        \
    "    float e = uExposure;\n"                                                                                       \
    "    if (uAutoExposure) {\n"                                                                                       \
    "        float a = texelFetch(uAdapt, ivec2(0), 0).r;\n"                                                           \
    "        if (a > 0.0) e *= clamp(pow(uAutoKey.x / a, uAutoKey.y), uAutoKey.z, uAutoKey.w);\n"                      \
    "    }\n"                                                                                                          \
    "    return e;\n"                                                                                                  \
    "}\n"                                                                                                              \
    "vec3 toneMapped(vec3 c) { return uTonemapper == 1 ? agx(c) : pow(pbrNeutral(c), vec3(1.0 / 2.2)); }\n"

// GLSL needs names declared before use, so the exposure uniforms come ahead of the shared grade
// text, and agx, pbrNeutral must precede this string. Exposure is written out again because
// uAlphaOut skips adaptation; keep it equal to frameExposure, which kHaloPreFS calls. With key
// 0.18, adapted 0.72 and exponent 0.5 it halves, within the limits. LUT coordinates hit texel
// centres: size 32 maps 0 to 0.5/32 and 1 to 31.5/32. Above uHdrKnee, which must be below 1, a
// full 1.0 reaches uHdrPeak. Without uAlphaOut, alpha carries luma for kVrsRateFS.
const char* const kTonemapFS =
    "\n// The tone map: exposure, bloom, the tone curve, grade, look, vignette, grain, HDR.\n"
    "uniform sampler2D uAdapt;\nuniform float uExposure;\nuniform bool uAutoExposure;\n"
    "uniform vec4 uAutoKey;\nuniform int uTonemapper;\n" VORN_GRADE_GLSL R"(
in vec2 vUV;
uniform sampler2D uHdr;
uniform sampler2D uBloom;
uniform sampler2D uMask;
uniform sampler2D uGlowAdd;
uniform sampler3D uLut;
uniform sampler2D uHalo;
uniform bool uBloomEnable;
uniform float uBloomStrength;
uniform bool uAlphaOut;
uniform bool uHdrOut;
uniform float uHdrPeak;
uniform float uHdrKnee;
uniform bool uGrade;
uniform float uVignette;
uniform float uGrain;
uniform float uTime;
uniform bool uResolve;
uniform bool uGlowAddOn;
uniform bool uLook;
uniform float uLutSize;
uniform float uLookStrength;
uniform float uLookVignette;
uniform bool uHaloOn;
uniform vec3 uHaloTint;
uniform vec2 uViewport;
layout(location = 0) out vec4 oColor;
float grainHash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
void main() {
    vec4 h = texture(uHdr, vUV);
    vec2 size = vec2(textureSize(uHdr, 0));
    if (uResolve) {
        vec2 maskUv = (gl_FragCoord.xy - 0.5) * 0.25 / vec2(textureSize(uMask, 0));
        if (texture(uMask, maskUv).r > 0.0) {
            vec2 p = gl_FragCoord.xy;
            h = (texture(uHdr, (p + vec2(-1.5, -1.5)) / size) + texture(uHdr, (p + vec2(0.5, -1.5)) / size)
                 + texture(uHdr, (p + vec2(-1.5, 0.5)) / size) + texture(uHdr, (p + vec2(0.5, 0.5)) / size)) * 0.25;
        }
    }
    vec3 c = h.rgb;
    if (uGlowAddOn) c += max(texture(uGlowAdd, vUV).rgb, 0.0);
    if (uBloomEnable) c += texture(uBloom, vUV).rgb * uBloomStrength;
    float e = uExposure;
    if (uAutoExposure && !uAlphaOut) {
        float a = texelFetch(uAdapt, ivec2(0), 0).r;
        if (a > 0.0) e *= clamp(pow(uAutoKey.x / a, uAutoKey.y), uAutoKey.z, uAutoKey.w);
    }
    c = max(c * e, 0.0);
    c = toneMapped(c);
    if (!uAlphaOut) {
        float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
        if (uGrade) c = lightGrade(c);
        vec2 q = (vUV - 0.5) * vec2(uViewport.x / uViewport.y, 1.0);
        c *= 1.0 - uVignette * smoothstep(0.35, 1.05, length(q));
        if (uLook) {
            vec3 lut = texture(uLut, clamp(c, 0.0, 1.0) * (uLutSize - 1.0) / uLutSize + 0.5 / uLutSize).rgb;
            c = mix(c, lut, uLookStrength);
            if (uHaloOn) c += texture(uHalo, vUV).r * uHaloTint;
            vec2 o = vUV - 0.5;
            c *= 1.0 - uLookVignette * pow(min(4.0 * (1.2 * o.x * o.x + o.y * o.y), 1.6), 1.5);
        }
        if (uHdrOut) {
            vec3 lin = pow(clamp(c, 0.0, 1.0), vec3(2.2));
            float m = max(lin.r, max(lin.g, lin.b));
            if (m > uHdrKnee) {
                float t = (m - uHdrKnee) / (1.0 - uHdrKnee);
                c = pow(lin * (1.0 + (uHdrPeak - 1.0) * t * t / m), vec3(1.0 / 2.2));
            }
        }
        vec2 p = gl_FragCoord.xy;
        float n = grainHash(p + fract(uTime * 7.31) * 517.0) + grainHash(p.yx + fract(uTime * 3.17) * 301.0) - 1.0;
        c += n * uGrain * (1.0 - 0.7 * l);
    }
    c = clamp(c, 0.0, uHdrOut && !uAlphaOut ? pow(uHdrPeak, 1.0 / 2.2) : 1.0);
    float alpha = uAlphaOut ? h.a : dot(min(c, vec3(1.0)), vec3(0.299, 0.587, 0.114));
    oColor = vec4(c, alpha);
}
)";

// Repeats the exposure, bloom, tone curve and grade of kTonemapFS in the same order, so the
// threshold applies to display brightness; a change there has to be made here too. Each tap is
// thresholded before the average, so a small highlight survives: one full tap out of four leaves
// 0.25, where averaging colours first could fall under the threshold. With uThreshold 0.8, a luma
// of 0.9 gives 0.5. The 0.001 floor guards the division when the threshold is 1. kTonemapFS tints
// the red channel and adds it.
const char* const kHaloPreFS = "\n// The halation mask: what stays bright after the tone map, in red.\n"
                               "uniform sampler2D uAdapt;\nuniform float uExposure;\nuniform bool uAutoExposure;\n"
                               "uniform vec4 uAutoKey;\nuniform int uTonemapper;\n" VORN_GRADE_GLSL R"(
in vec2 vUV;
uniform sampler2D uHdr;
uniform sampler2D uBloom;
uniform bool uBloomEnable;
uniform float uBloomStrength;
uniform bool uGrade;
uniform vec2 uTexel;
uniform float uThreshold;
layout(location = 0) out vec4 oColor;
void main() {
    float e = frameExposure();
    float sum = 0.0;
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2) {
            vec2 uv = vUV + vec2(x, y) * uTexel;
            vec3 c = texture(uHdr, uv).rgb;
            if (any(isnan(c))) c = vec3(0.0);
            if (uBloomEnable) c += texture(uBloom, uv).rgb * uBloomStrength;
            c = toneMapped(max(c * e, 0.0));
            if (uGrade) c = lightGrade(c);
            float y709 = dot(clamp(c, 0.0, 1.0), vec3(0.2126, 0.7152, 0.0722));
            sum += clamp((y709 - uThreshold) / max(1.0 - uThreshold, 0.001), 0.0, 1.0);
        }
    oColor = vec4(sum / 4.0, 0.0, 0.0, 1.0);
}
)";

// A 2D Gaussian separates, so one pass with uStep along x and one along y give the full blur.
// Sigma 4 uses 12 taps each side; sigma 20 would want 60 and is cut at 48, about 2.4 sigma.
// Dividing by the summed weights keeps the brightness right despite the cut. uSigma must be above
// zero, because at zero the centre weight is 0 / 0.
const char* const kHaloBlurFS = R"(
// One axis of a Gaussian, at most 48 taps each side.
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uStep;
uniform float uSigma;
layout(location = 0) out vec4 oColor;
void main() {
    int r = int(min(ceil(3.0 * uSigma), 48.0));
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -48; i <= 48; ++i) {
        if (i < -r || i > r) continue;
        float w = exp(-float(i * i) / (2.0 * uSigma * uSigma));
        sum += texture(uSrc, vUV + float(i) * uStep).r * w;
        weights += w;
    }
    oColor = vec4(sum / weights, 0.0, 0.0, 1.0);
}
)";

// Averaging logs gives a geometric mean once kAdaptFS applies exp, so a small very bright area
// does not dominate: luminances 0.01 and 100 average to 1. The floor of 0.0001 keeps log away from
// minus infinity, which one black tap would otherwise spread over the whole frame's average. The
// step of 1/256 fits the 64 x 64 target that kAdaptFS fetches; changing that size means changing
// both. Results go down to about -9.2, so the target must hold negative values.
const char* const kLumFS = R"(
// The mean log luminance of a 4 x 4 grid of taps a quarter of a target texel apart.
in vec2 vUV;
uniform sampler2D uHdr;
layout(location = 0) out vec4 oColor;
void main() {
    float sum = 0.0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            vec3 c = texture(uHdr, vUV + (vec2(i, j) - 1.5) / 256.0).rgb;
            sum += log(max(dot(c, vec3(0.2126, 0.7152, 0.0722)), 0.0001));
        }
    oColor = vec4(sum / 16.0, 0.0, 0.0, 1.0);
}
)";

// Weights fall from 1 near the centre to 0.4 in the corners. The exponential step makes adaptation
// independent of frame rate: over half a second the fast value covers about 78 percent of the way
// when brightening and 33 percent when darkening, the slow one about 4 percent. Red is the value
// kTonemapFS reads. A reset or a previous value of zero or less takes the current one at once, so
// a cleared history does not fade up from black. uPrev must be a different texture from the
// target.
const char* const kAdaptFS = R"(
// The centre-weighted geometric mean of the 64 x 64 image, adapted: fast and slow.
uniform sampler2D uLum;
uniform sampler2D uPrev;
uniform float uDt;
uniform bool uReset;
layout(location = 0) out vec4 oColor;
void main() {
    float sum = 0.0;
    float weights = 0.0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float d = length((vec2(x, y) + 0.5) / 64.0 - 0.5);
            float w = 1.0 - 0.6 * smoothstep(0.1, 0.7, d);
            sum += w * texelFetch(uLum, ivec2(x, y), 0).r;
            weights += w;
        }
    float cur = exp(sum / weights);
    vec2 prev = texelFetch(uPrev, ivec2(0), 0).rg;
    if (uReset || prev.x <= 0.0 || prev.y <= 0.0) {
        oColor = vec4(cur, cur, 0.0, 1.0);
        return;
    }
    float rate = cur > prev.x ? 3.0 : 0.8;
    float fast = prev.x + (cur - prev.x) * (1.0 - exp(-uDt * rate));
    float slow = prev.y + (cur - prev.y) * (1.0 - exp(-uDt / 12.0));
    oColor = vec4(fast, slow, 0.0, 1.0);
}
)";

// Alpha carries the class: positive is the mean far radius, negative (-uDof.y) is sky, zero is
// sharp. One far pixel decides the block: with one of radius 6 and three sharp, the result is that
// pixel's colour with alpha 6, so sharp colours do not bleed into the blur. Sky is sorted out
// before dofRadius, and it wins only where no pixel is far. The cap of 64 limits sparks. uDepth,
// uDof and dofRadius are not declared here and must come from text placed ahead of this string.
const char* const kDofDownFS = R"(
// Half size: each 2 x 2 block sorted into far, sky or sharp, with its circle of confusion.
in vec2 vUV;
uniform sampler2D uColor;
uniform sampler2D uNormal;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 size = textureSize(uColor, 0);
    ivec2 base = ivec2(gl_FragCoord.xy) * 2;
    vec3 farSum = vec3(0.0);
    float farRadius = 0.0;
    float farCount = 0.0;
    vec3 skySum = vec3(0.0);
    float skyCount = 0.0;
    vec3 allSum = vec3(0.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            ivec2 p = min(base + ivec2(x, y), size - 1);
            vec3 c = min(texelFetch(uColor, p, 0).rgb, vec3(64.0));
            vec3 n = texelFetch(uNormal, p, 0).rgb;
            allSum += c;
            if (n.x + n.y + n.z < 0.01) {
                skySum += c;
                skyCount += 1.0;
                continue;
            }
            float r = dofRadius(texelFetch(uDepth, p, 0).r);
            if (r > 0.0) {
                farSum += c;
                farRadius += r;
                farCount += 1.0;
            }
        }
    if (farCount > 0.0) oColor = vec4(farSum / farCount, farRadius / farCount);
    else if (skyCount > 0.0) oColor = vec4(skySum / skyCount, -uDof.y);
    else oColor = vec4(allSum / 4.0, 0.0);
}
)";

// Each tap spreads its light over its own disc, so it is skipped if its radius falls short of the
// distance and weighs area / r² otherwise: with uMaxR 8 and 32 taps, area is 2 and a radius of 4
// weighs 0.125. Sky taps count only for a far centre. A sharp or sky centre takes in spill from
// far surfaces alone, with the summed weight as its cover. The output is premultiplied by that
// cover; kDofCompositeFS divides it out. uTaps must lie between 1 and 128.
const char* const kDofBlurFS = R"(
// The gather: golden-angle taps whose own circle reaches this pixel.
uniform sampler2D uHalf;
uniform float uMaxR;
uniform int uTaps;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 size = textureSize(uHalf, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 c0 = texelFetch(uHalf, p, 0);
    bool far = c0.a > 0.0;
    float area = uMaxR * uMaxR / float(uTaps);
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    if (far) {
        float w = min(1.0, area / max(c0.a * c0.a, 0.0001));
        sum = c0.rgb * w;
        weight = w;
    }
    for (int i = 0; i < 128; ++i) {
        if (i >= uTaps) break;
        float l = uMaxR * sqrt((float(i) + 0.5) / float(uTaps));
        float a = 2.3999632 * float(i);
        ivec2 q = clamp(p + ivec2(round(vec2(cos(a), sin(a)) * l)), ivec2(0), size - 1);
        vec4 t = texelFetch(uHalf, q, 0);
        float r = abs(t.a);
        if (r < max(l, 0.5)) continue;
        if (!far && t.a < 0.0) continue;
        float w = min(1.0, area / (r * r));
        sum += t.rgb * w;
        weight += w;
    }
    if (weight <= 0.0) {
        oColor = vec4(0.0);
        return;
    }
    float cover = far ? 1.0 : min(weight, 1.0);
    oColor = vec4(sum / weight * cover, cover);
}
)";

const char* const kDofHistoryFS = R"(
// The blur accumulated with its reprojected history.
in vec2 vUV;
uniform sampler2D uBlur;
uniform sampler2D uHistory;
uniform mat4 uInvViewProj;
uniform mat4 uViewProjPrev;
uniform float uKeep;
layout(location = 0) out vec4 oColor;
vec4 historyAt(vec2 uv) {
    vec2 size = vec2(textureSize(uHistory, 0));
    vec2 pos = uv * size;
    vec2 c1 = floor(pos - 0.5) + 0.5;
    vec2 f = pos - c1;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (c1 - 1.0) / size;
    vec2 t3 = (c1 + 2.0) / size;
    vec2 t12 = (c1 + w2 / w12) / size;
    vec4 r = texture(uHistory, vec2(t0.x, t0.y)) * w0.x * w0.y + texture(uHistory, vec2(t12.x, t0.y)) * w12.x * w0.y
           + texture(uHistory, vec2(t3.x, t0.y)) * w3.x * w0.y + texture(uHistory, vec2(t0.x, t12.y)) * w0.x * w12.y
           + texture(uHistory, vec2(t12.x, t12.y)) * w12.x * w12.y + texture(uHistory, vec2(t3.x, t12.y)) * w3.x * w12.y
           + texture(uHistory, vec2(t0.x, t3.y)) * w0.x * w3.y + texture(uHistory, vec2(t12.x, t3.y)) * w12.x * w3.y
           + texture(uHistory, vec2(t3.x, t3.y)) * w3.x * w3.y;
    ivec2 q = ivec2(floor(pos - 0.5));
    ivec2 last = ivec2(size) - 1;
    vec4 a = texelFetch(uHistory, clamp(q, ivec2(0), last), 0);
    vec4 b = texelFetch(uHistory, clamp(q + ivec2(1, 0), ivec2(0), last), 0);
    vec4 c = texelFetch(uHistory, clamp(q + ivec2(0, 1), ivec2(0), last), 0);
    vec4 d = texelFetch(uHistory, clamp(q + ivec2(1, 1), ivec2(0), last), 0);
    return clamp(r, min(min(a, b), min(c, d)), max(max(a, b), max(c, d)));
}
void main() {
    vec4 cur = texture(uBlur, vUV);
    ivec2 full = textureSize(uDepth, 0);
    ivec2 base = ivec2(gl_FragCoord.xy) * 2;
    float d = 0.0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) d = max(d, texelFetch(uDepth, min(base + ivec2(x, y), full - 1), 0).r);
    if (d >= 1.0) {
        float nearest = 1.0;
        for (int i = 0; i < 12; ++i) {
            float ring = i < 6 ? 0.5 : 1.0;
            float a = radians(i < 6 ? 60.0 * float(i) : 30.0 + 60.0 * float(i - 6));
            ivec2 q = clamp(base + ivec2(vec2(cos(a), sin(a)) * uDof.y * ring), ivec2(0), full - 1);
            float z = texelFetch(uDepth, q, 0).r;
            if (z < nearest && dofRadius(z) > 0.0) nearest = z;
        }
        d = nearest;
    }
    vec4 w = uInvViewProj * vec4(vUV * 2.0 - 1.0, min(d, 0.99999) * 2.0 - 1.0, 1.0);
    w /= w.w;
    vec4 prev = uViewProjPrev * w;
    float keep = uKeep;
    vec2 puv = prev.xy / prev.w * 0.5 + 0.5;
    if (prev.w <= 0.0 || puv.x < 0.0 || puv.y < 0.0 || puv.x > 1.0 || puv.y > 1.0) keep = 0.0;
    if (keep <= 0.0) {
        oColor = cur;
        return;
    }
    vec4 hist = historyAt(puv);
    keep *= 1.0 - smoothstep(0.5, 0.9, abs(hist.a - cur.a));
    oColor = mix(cur, hist, keep);
}
)";

// The early discard also protects the division by b.a, which undoes the premultiplied cover of
// kDofBlurFS. On geometry the pixel's own radius sets the strength, 0.5 giving half and 1 or more
// giving full, so blur that spilled over a sharp pixel is not shown there. Sky has no radius of
// its own and uses the cover instead. The result relies on alpha blending over the frame.
const char* const kDofCompositeFS = R"(
// The blur over the frame by its cover (sky) or by the pixel's own radius.
in vec2 vUV;
uniform sampler2D uBlur;
uniform sampler2D uNormal;
uniform float uAmount;
uniform bool uShow;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 b = texture(uBlur, vUV);
    if (b.a < 0.001) discard;
    vec3 n = texture(uNormal, vUV).rgb;
    bool sky = n.x + n.y + n.z < 0.01;
    float t = uAmount * (sky ? min(b.a, 1.0) : smoothstep(0.0, 1.0, dofRadius(texture(uDepth, vUV).r)));
    if (t <= 0.0) discard;
    oColor = uShow ? vec4(4.0, 0.0, 4.0, t) : vec4(b.rgb / b.a, t);
}
)";

// The first test reads a mip wide enough for every effect: uR 4 and uBlur 4 give a reach of 22 and
// mip 6, whose texels span 64 pixels; no alpha there means nothing to draw. uHdr therefore needs a
// full mip chain, and uR and uBlur must not both be zero, since log2(0) is undefined. Layers stack
// from glow through shadow and outline to the letters, in straight alpha, and uFade scales the
// final alpha alone. The highlight crosses every 3.5 seconds from -0.6 to 1.8, starting and ending
// outside the 0 to 1.35 span of x.
const char* const kTitleFS = R"(
// The stage-title layer over the frame: outline, glow, shadow, a sweeping highlight, and the
// blurred fade in and out.
in vec2 vUV;
uniform sampler2D uHdr;
uniform float uExposure;
uniform int uTonemapper;
uniform float uTime;
uniform vec2 uTexel;
uniform float uR;
uniform float uBlur;
uniform float uFade;
layout(location = 0) out vec4 oColor;
float cover(vec2 uv) {
    float level = uBlur < 0.5 ? 0.0 : log2(uBlur / 2.0) + 1.0;
    return textureLod(uHdr, uv, level).a;
}
vec4 over(vec4 top, vec4 bottom) {
    float a = top.a + bottom.a * (1.0 - top.a);
    vec3 c = (top.rgb * top.a + bottom.rgb * bottom.a * (1.0 - top.a)) / max(a, 1e-4);
    return vec4(c, a);
}
void main() {
    float reach = 4.5 * uR + uBlur;
    if (textureLod(uHdr, vUV, ceil(log2(2.0 * reach))).a < 1e-5) {
        oColor = vec4(0.0);
        return;
    }
    vec4 h;
    if (uBlur < 0.5) {
        h = textureLod(uHdr, vUV, 0.0);
    } else {
        float level = max(log2(uBlur / 2.0), 0.0);
        h = textureLod(uHdr, vUV, level);
        for (int i = 0; i < 8; ++i) {
            float a = 2.3999632 * float(i);
            h += textureLod(uHdr, vUV + vec2(cos(a), sin(a)) * uBlur * sqrt((float(i) + 0.5) / 8.0) * uTexel, level);
        }
        h /= 9.0;
    }
    float a = h.a;
    float outline = a;
    float glow = 0.0;
    for (int k = 0; k < 16; ++k) {
        float ang = 6.2831853 * float(k) / 16.0;
        vec2 d = vec2(cos(ang), sin(ang)) * uR * uTexel;
        outline = max(outline, max(cover(vUV + d), cover(vUV + d * 0.5)));
        glow += cover(vUV + 4.0 * d) + cover(vUV + 2.5 * d);
    }
    glow /= 32.0;
    float shadow = 0.0;
    vec2 o = vec2(0.7, -1.0) * 1.7 * uR * uTexel;
    for (int k = 0; k < 12; ++k) {
        float ang = 6.2831853 * float(k) / 12.0;
        shadow += cover(vUV - o + vec2(cos(ang), sin(ang)) * 1.5 * uR * uTexel);
    }
    shadow /= 12.0;
    vec3 c = max(h.rgb * uExposure, 0.0);
    c = uTonemapper == 1 ? agx(c) : pow(pbrNeutral(c), vec3(1.0 / 2.2));
    float x = vUV.x + 0.35 * vUV.y;
    float p = fract(uTime / 3.5) * 2.4 - 0.6;
    float sweep = (x - p) / 0.035;
    c += vec3(1.0, 0.98, 0.92) * 0.85 * a * exp(-sweep * sweep);
    vec4 layer = vec4(vec3(0.45, 0.7, 1.0), 0.3 * glow);
    layer = over(vec4(vec3(0.0), 0.6 * shadow), layer);
    layer = over(vec4(vec3(0.02, 0.02, 0.03), 0.92 * outline), layer);
    layer = over(vec4(clamp(c, 0.0, 1.0), a), layer);
    oColor = vec4(layer.rgb, layer.a * uFade);
}
)";

// Alpha is a landing signal here, not opacity: 1 is sharp, 0.75 gives a quarter of uMaxR, 0.5 or
// less gives all of it, and below 0.01 is empty. Radii are read at mip 0 because averaged alpha at
// a letter's edge would look like a different distance, while colours come from a mip sized to
// fill the gaps between taps. With uMaxR 12 a fully blurred tap weighs 1/48, so 48 of them add up
// to full cover. The output has ordinary alpha and colour divided by it.
const char* const kTitleDofFS = R"(
// The title layer's depth-of-field look while its letters land (alpha below 1: still far).
in vec2 vUV;
uniform sampler2D uLayer;
uniform float uMaxR;
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
float radiusOf(float a) {
    if (a < 0.01) return 0.0;
    float s = clamp(2.0 * (1.0 - a), 0.0, 1.0);
    return uMaxR * s * s;
}
void main() {
    vec4 t = textureLod(uLayer, vUV, 0.0);
    float a01 = t.a > 0.01 ? 1.0 : 0.0;
    if (uMaxR < 0.5) {
        oColor = vec4(t.rgb, a01);
        return;
    }
    float area = uMaxR * uMaxR / 48.0;
    float own = radiusOf(t.a);
    float self = own < 1.0 ? 1.0 : min(1.0, area / (own * own));
    vec3 sum = t.rgb * a01 * self;
    float alpha = a01 * self;
    float level = max(log2(uMaxR * 1.6 / sqrt(48.0)), 0.0);
    for (int i = 0; i < 48; ++i) {
        float ang = 2.3999632 * float(i);
        float dist = uMaxR * sqrt((float(i) + 0.5) / 48.0);
        vec2 uv = vUV + vec2(cos(ang), sin(ang)) * dist * uTexel;
        float r = radiusOf(textureLod(uLayer, uv, 0.0).a);
        if (r < max(dist, 1.0)) continue;
        vec3 c = textureLod(uLayer, uv, level).rgb;
        float w = area / (r * r);
        sum += c * w;
        alpha += w;
    }
    oColor = vec4(sum / max(alpha, 1e-4), min(alpha, 1.0));
}
)";

#undef VORN_GRADE_GLSL

} // namespace vorn::shaders

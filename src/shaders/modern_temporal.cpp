// The temporal step's programs: camera and object motion, the wind motion's fragment stage,
// the reactive mask, the dither average, the TAA resolve and the upscaler's input packing.
#include "shaders/modern.h"

namespace vorn::shaders {

// Depth is read with texelFetch, unfiltered, and mapped from 0..1 to -1..1 before the inverse
// matrix takes the pixel back to a world point; the division by w must come before the point is
// projected again. The result is the earlier position minus the present one, halved from clip
// units to texture units: a point that went from x 0.2 to x 0.3 gives -0.05. kTaaFS adds this to
// its own coordinate to find the history. Alpha is 0 here, where the object and wind stages write
// 1.
const char* const kCameraVelocityFS = R"(
// The camera's motion at every pixel: the depth's world point through both view-projections.
in vec2 vUV;
uniform sampler2D uDepth;
uniform mat4 uInvViewProjJit;
uniform mat4 uViewProj;
uniform mat4 uViewProjPrev;
uniform vec2 uSize;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float d = texelFetch(uDepth, p, 0).r * 2.0 - 1.0;
    vec2 ndc = gl_FragCoord.xy / uSize * 2.0 - 1.0;
    vec4 w = uInvViewProjJit * vec4(ndc, d, 1.0);
    w /= w.w;
    vec4 now = uViewProj * w;
    vec4 before = uViewProjPrev * w;
    vec2 motion = (before.xy / before.w - now.xy / now.w) * 0.5;
    oColor = vec4(motion, 0.0, 0.0);
}
)";

// Needs skinMatrix, morphW, uMorph and aMorph from kSkinCommon and skinMatrixPrev from
// withPrevBonePalette, which kObjectVelocityVS puts ahead of it. Only gl_Position uses
// uViewProjJit; the two varyings use uViewProj and uViewProjPrev, so the motion is measured
// between that pair. They are passed on undivided because the division by w is only right per
// fragment, after interpolation. The morph offsets apply on the skinned path alone, the same
// aMorph weighted by each frame's own weights.
const char* const kObjectVelocityVertexBody = R"(
// Moved objects and skinned fighters: this frame's and the previous frame's point.
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProjJit;
uniform mat4 uViewProj;
uniform mat4 uViewProjPrev;
uniform bool uSkinned;
uniform mat4 uWorld;
uniform mat4 uPrevWorld;
uniform vec2 uMorphPrev;
out vec4 vClipNow;
out vec4 vClipPrev;
void main() {
    vec4 now;
    vec4 before;
    if (uSkinned) {
        now = skinMatrix() * vec4(aPos + morphW(uMorph) * aMorph.xyz, 1.0);
        before = skinMatrixPrev() * vec4(aPos + morphW(uMorphPrev) * aMorph.xyz, 1.0);
    } else {
        now = uWorld * vec4(aPos, 1.0);
        before = uPrevWorld * vec4(aPos, 1.0);
    }
    vClipNow = uViewProj * now;
    vClipPrev = uViewProjPrev * before;
    gl_Position = uViewProjJit * now;
}
)";

// The previous w is held to at least 0.0001 because a point now in view may have been on or behind
// the camera plane a frame ago, where dividing by its w would blow up or flip the sign. The
// present w needs no such limit, since clipping leaves only fragments in front of the camera. From
// x 0.1 to x 0.3 the motion is -0.1, a tenth of the picture's width.
const char* const kObjectVelocityFS = R"(
in vec4 vClipNow;
in vec4 vClipPrev;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 motion = (vClipPrev.xy / max(vClipPrev.w, 0.0001) - vClipNow.xy / vClipNow.w) * 0.5;
    oColor = vec4(motion, 0.0, 1.0);
}
)";

// With uCoverageLod above 0 the mip level is worked out by hand, then lowered by that amount to
// read a sharper alpha. Half the log2 of a squared length is the log2 of the length: a footprint
// of 4 texels gives 0.5 * log2(16) = 2, and a uCoverageLod of 1 reads level 1. The 1e-8 keeps log2
// away from zero and the outer max stops at the full-size level. A discarded fragment leaves the
// target's motion as it was, so holes keep what lies behind.
const char* const kWindVelocityFS = R"(
// Plants in the wind: their motion from the previous frame's sway, cut-outs kept.
in vec2 vUV;
in vec4 vClipNow;
in vec4 vClipPrev;
uniform sampler2D uTex0;
uniform bool uAlphaTest;
uniform float uAlphaRef;
uniform float uCoverageLod;
layout(location = 0) out vec4 oColor;
void main() {
    if (uAlphaTest) {
        float a;
        if (uCoverageLod > 0.0) {
            vec2 size = vec2(textureSize(uTex0, 0));
            vec2 dx = dFdx(vUV) * size;
            vec2 dy = dFdy(vUV) * size;
            float level = max(0.5 * log2(max(max(dot(dx, dx), dot(dy, dy)), 1e-8)) - uCoverageLod, 0.0);
            a = textureLod(uTex0, vUV, level).a;
        } else {
            a = texture(uTex0, vUV).a;
        }
        if (a < uAlphaRef) discard;
    }
    vec2 motion = (vClipPrev.xy / max(vClipPrev.w, 0.0001) - vClipNow.xy / vClipNow.w) * 0.5;
    oColor = vec4(motion, 0.0, 1.0);
}
)";

// The exposure of the frame, as the tone mapping computes it.
#define VORN_EXPOSURE_GLSL                                                                                             \
    "uniform sampler2D uAdapt;\n"                                                                                      \
    "uniform float uExposure;\n"                                                                                       \
    "uniform bool uAutoExposure;\n"                                                                                    \
    "uniform vec4 uAutoKey;\n"                                                                                         \
    "float frameExposure() {\n"                                                                                        \
    "    float e = uExposure;\n"                                                                                       \
    "    if (uAutoExposure) {\n"                                                                                       \
    "        float a = texelFetch(uAdapt, ivec2(0), 0).r;\n"                                                           \
    "        if (a > 0.0) e *= clamp(pow(uAutoKey.x / a, uAutoKey.y), uAutoKey.z, uAutoKey.w);\n"                      \
    "    }\n"                                                                                                          \
    "    return e;\n"                                                                                                  \
    "}\n"

// Holds the macro's text as a pointer. kReactiveFS and kTaaFS use the macro itself, because
// adjacent literals join at compile time and a pointer cannot. An adapted value of 0 leaves
// uExposure alone, which also avoids dividing by it. With uExposure 1, uAutoKey (0.2, 1, 0.5, 2)
// and an adapted value of 0.05, the ratio 4 is clamped to 2.
const char* const kExposureGlsl = VORN_EXPOSURE_GLSL;

// A uForce of 0 or more fills the mask with that value; a negative one has it measured. The change
// is the largest channel difference between uHdr and uOpaque after exposure and tone curve. The
// smallest change in the 3 x 3 neighbourhood is taken off, so an even veil counts as nothing and
// only local detail remains: 0.3 against a least of 0.1 with uGain 2 gives 0.4. Glow skips that
// subtraction and reaches 1 from a tone-mapped 0.25. Clamping the texel keeps border pixels inside
// the picture.
const char* const kReactiveFS =
    "\n// Where the transparent passes changed the picture: the history gives way.\n" VORN_EXPOSURE_GLSL R"(
in vec2 vUV;
uniform sampler2D uHdr;
uniform sampler2D uOpaque;
uniform sampler2D uGlow;
uniform bool uGlowOn;
uniform float uGain;
uniform float uForce;
layout(location = 0) out vec4 oColor;
vec3 tm(vec3 c) { return c / (1.0 + max(c.r, max(c.g, c.b))); }
float change(ivec2 q, float e) {
    ivec2 size = textureSize(uHdr, 0);
    q = clamp(q, ivec2(0), size - 1);
    vec3 d = abs(tm(max(texelFetch(uHdr, q, 0).rgb, 0.0) * e) - tm(max(texelFetch(uOpaque, q, 0).rgb, 0.0) * e));
    return max(d.r, max(d.g, d.b));
}
void main() {
    if (uForce >= 0.0) {
        oColor = vec4(uForce);
        return;
    }
    float e = frameExposure();
    ivec2 p = ivec2(gl_FragCoord.xy);
    float c = change(p, e);
    float least = c;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) least = min(least, change(p + ivec2(x, y), e));
    float r = clamp((c - least) * uGain, 0.0, 1.0);
    if (uGlowOn) {
        vec3 g = tm(max(texelFetch(uGlow, p, 0).rgb, 0.0) * e);
        r = max(r, clamp(4.0 * max(g.r, max(g.g, g.b)), 0.0, 1.0));
    }
    oColor = vec4(r);
}
)";

// The four taps fall on texel corners, so with linear filtering each averages 2 x 2 texels and
// together they cover 16. Pixel 10 samples at 9 and 11, which takes in texels 8 to 11. The mask
// coordinate is the centre of that same window in mask texels, here 2.5, the middle of block 2.
// The window slides with the pixel, so a pattern repeating every 4 pixels averages out at any
// position. Elsewhere the texel passes through unfiltered.
const char* const kDitherApplyFS = R"(
// Where a 4 x 4 block held a dissolve, the block's mean takes its place.
in vec2 vUV;
uniform sampler2D uHdr;
uniform sampler2D uMask;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 size = vec2(textureSize(uHdr, 0));
    vec2 p = gl_FragCoord.xy;
    vec2 maskUv = (p - 0.5) * 0.25 / vec2(textureSize(uMask, 0));
    if (texture(uMask, maskUv).r > 0.0) {
        vec4 sum = texture(uHdr, (p + vec2(-1.5, -1.5)) / size) + texture(uHdr, (p + vec2(0.5, -1.5)) / size)
                 + texture(uHdr, (p + vec2(-1.5, 0.5)) / size) + texture(uHdr, (p + vec2(0.5, 0.5)) / size);
        oColor = sum * 0.25;
    } else {
        oColor = texelFetch(uHdr, ivec2(p), 0);
    }
}
)";

// History is stored without exposure: multiplied by e when read, divided by e when written, so
// exposure changes do not leave old brightness behind. Motion comes from the nearest-depth texel
// of the 3 x 3, which gives edges the foreground's motion. History outside the neighbourhood's
// YCoCg box is pulled towards its centre; a uBox above 50 turns this off. A still pixel at ratio 1
// with a sample exactly on it takes 0.04 + 0.1 = 0.14 of the new frame. Reactive raises that
// share, uFixShare overrides it, and a reset or off-screen history comes last and forces 1.
const char* const kTaaFS =
    "\n// The temporal resolve: the jittered frame blended into the reprojected history.\n" VORN_EXPOSURE_GLSL R"(
in vec2 vUV;
uniform sampler2D uColor;
uniform sampler2D uVel;
uniform sampler2D uDepth;
uniform sampler2D uReactive;
uniform sampler2D uHistory;
uniform vec2 uInSize;
uniform vec2 uOutSize;
uniform vec2 uJitter;
uniform bool uReset;
uniform bool uZeroVel;
uniform mat4 uView;
uniform float uBox;
uniform float uSpeedShare;
uniform float uVelScale;
uniform bool uHistBilinear;
uniform bool uLinearBlend;
uniform float uFixShare;
uniform int uDebugView;
layout(location = 0) out vec4 oColor;

vec3 tm(vec3 c) { return uLinearBlend ? c : c / (1.0 + max(c.r, max(c.g, c.b))); }
vec3 itm(vec3 c) { return uLinearBlend ? c : c / max(1.0 - max(c.r, max(c.g, c.b)), 0.001); }
vec3 toYCoCg(vec3 c) { return vec3(c.r / 4.0 + c.g / 2.0 + c.b / 4.0, c.r / 2.0 - c.b / 2.0, -c.r / 4.0 + c.g / 2.0 - c.b / 4.0); }
vec3 fromYCoCg(vec3 q) { return vec3(q.x + q.y - q.z, q.x + q.z, q.x - q.y - q.z); }

// Catmull-Rom from five bilinear taps (the corners left out, the weights renormalised).
vec3 historyCatmullRom(vec2 uv) {
    vec2 pos = uv * uOutSize;
    vec2 c1 = floor(pos - 0.5) + 0.5;
    vec2 f = pos - c1;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (c1 - 1.0) / uOutSize;
    vec2 t3 = (c1 + 2.0) / uOutSize;
    vec2 t12 = (c1 + w2 / w12) / uOutSize;
    vec3 sum = texture(uHistory, vec2(t12.x, t0.y)).rgb * (w12.x * w0.y)
             + texture(uHistory, vec2(t0.x, t12.y)).rgb * (w0.x * w12.y)
             + texture(uHistory, vec2(t12.x, t12.y)).rgb * (w12.x * w12.y)
             + texture(uHistory, vec2(t3.x, t12.y)).rgb * (w3.x * w12.y)
             + texture(uHistory, vec2(t12.x, t3.y)).rgb * (w12.x * w3.y);
    float weight = w12.x * w0.y + w0.x * w12.y + w12.x * w12.y + w3.x * w12.y + w12.x * w3.y;
    return max(sum / weight, vec3(0.0));
}

void main() {
    float e = frameExposure();
    vec2 uv = gl_FragCoord.xy / uOutSize;
    vec2 jp = uv * uInSize + uJitter;
    vec2 c0 = floor(jp);
    float ratio = uOutSize.x / uInSize.x;
    ivec2 maxTexel = ivec2(uInSize) - 1;

    vec3 sum = vec3(0.0);
    float weights = 0.0;
    vec3 m1 = vec3(0.0);
    vec3 m2 = vec3(0.0);
    vec3 lo = vec3(1e9);
    vec3 hi = vec3(-1e9);
    vec3 own = vec3(0.0);
    float nearest = 1e9;
    float closestDepth = 2.0;
    ivec2 closest = ivec2(c0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            ivec2 t = clamp(ivec2(c0) + ivec2(x, y), ivec2(0), maxTexel);
            vec3 s = tm(max(texelFetch(uColor, t, 0).rgb, 0.0) * e);
            if (x == 0 && y == 0) own = s;
            vec3 q = toYCoCg(s);
            vec2 d = vec2(t) + 0.5 - jp;
            float d2 = dot(d, d);
            float w = exp(-2.29 * d2);
            sum += s * w;
            weights += w;
            m1 += q;
            m2 += q * q;
            lo = min(lo, q);
            hi = max(hi, q);
            nearest = min(nearest, d2);
            float z = texelFetch(uDepth, t, 0).r;
            if (z < closestDepth) {
                closestDepth = z;
                closest = t;
            }
        }
    vec3 cur = sum / weights;
    vec3 mean = m1 / 9.0;
    vec3 sd = sqrt(abs(m2 / 9.0 - mean * mean));
    vec3 boxLo = max(mean - uBox * sd, lo);
    vec3 boxHi = min(mean + uBox * sd, hi);

    vec2 motion = uZeroVel ? vec2(0.0) : texelFetch(uVel, closest, 0).rg * uVelScale;
    vec2 puv = uv + motion;
    float reactive = texelFetch(uReactive, clamp(ivec2(c0), ivec2(0), maxTexel), 0).r;
    bool off = puv.x < 0.0 || puv.y < 0.0 || puv.x > 1.0 || puv.y > 1.0;

    vec3 hist = tm((uHistBilinear ? texture(uHistory, puv).rgb : historyCatmullRom(puv)) * e);
    if (uDebugView == 4) {
        oColor = vec4(uReset || off ? vec3(0.0) : clamp(abs(cur - hist) * 4.0, 0.0, 1.0), 1.0);
        return;
    }
    vec3 hc = hist;
    if (uBox <= 50.0) {
        vec3 centre = (boxLo + boxHi) * 0.5;
        vec3 halfExtent = (boxHi - boxLo) * 0.5 + 0.00001;
        vec3 h = toYCoCg(hist);
        vec3 rel = abs(h - centre) / halfExtent;
        float m = max(rel.x, max(rel.y, rel.z));
        if (m > 1.0) h = centre + (h - centre) / m;
        hc = fromYCoCg(h);
    }
    float a = clamp(0.04 + 0.1 * exp(-2.29 * nearest * ratio * ratio) + uSpeedShare * length(motion * uOutSize), 0.04, 0.3);
    a = max(a, reactive);
    cur = mix(cur, own, reactive);
    if (uFixShare > 0.0) a = uFixShare;
    if (uReset || off) a = 1.0;
    if (uDebugView == 1) {
        oColor = vec4(clamp(0.5 + motion * uOutSize * 0.05, 0.0, 1.0), 0.5, 1.0);
        return;
    }
    if (uDebugView == 2) {
        oColor = vec4(vec3(reactive), 1.0);
        return;
    }
    if (uDebugView == 3) {
        oColor = vec4(vec3(a), 1.0);
        return;
    }
    oColor = vec4(itm(mix(hc, cur, a)) / e, 1.0);
}
)";

// Output row 0 reads the last row: at height 1080, y 0 fetches 1079. Turning the rows over also
// reverses the vertical axis, so motion y changes sign while x stays; motion remains in texture
// units, previous minus present. The one texel position, worked out from uHdr's size, serves all
// the inputs, so they must share that size. Glow is subtracted before the clamp to 0, since the
// difference can go negative.
const char* const kPackFS = R"(
// The vendor upscaler's four inputs, turned upside down: colour, depth, motion, reactive.
in vec2 vUV;
uniform sampler2D uHdr;
uniform sampler2D uDepth;
uniform sampler2D uVel;
uniform sampler2D uReactive;
uniform sampler2D uGlowSub;
uniform bool uGlowSubOn;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oDepth;
layout(location = 2) out vec4 oMotion;
layout(location = 3) out vec4 oReactive;
void main() {
    ivec2 size = textureSize(uHdr, 0);
    ivec2 p = ivec2(int(gl_FragCoord.x), size.y - 1 - int(gl_FragCoord.y));
    vec3 c = texelFetch(uHdr, p, 0).rgb;
    if (uGlowSubOn) c -= texelFetch(uGlowSub, p, 0).rgb;
    oColor = vec4(max(c, 0.0), 1.0);
    oDepth = vec4(texelFetch(uDepth, p, 0).r);
    vec2 m = texelFetch(uVel, p, 0).rg;
    oMotion = vec4(m.x, -m.y, 0.0, 0.0);
    oReactive = vec4(texelFetch(uReactive, p, 0).r);
}
)";

#undef VORN_EXPOSURE_GLSL

} // namespace vorn::shaders

// Output programs of the modern pipeline: FXAA, the spatial upscalers (FSR 1's edge-adaptive
// upsampling and sharpening, the NIS scaler, the supersampling filter), and the plain copy.
#include "shaders/modern.h"

namespace vorn::shaders {

// The film grain added after upscaling, and the range of the display-encoded output.
#define VORN_GRAIN_GLSL                                                                                                \
    "uniform float uGrain;\n"                                                                                          \
    "uniform float uTime;\n"                                                                                           \
    "uniform float uRange;\n"                                                                                          \
    "float outputRange() { return uRange > 0.0 ? uRange : 1.0; }\n"                                                    \
    "float grainHash(vec2 p) {\n"                                                                                      \
    "    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);\n"                                                              \
    "    q += dot(q, q.yzx + 33.33);\n"                                                                                \
    "    return fract((q.x + q.y) * q.z);\n"                                                                           \
    "}\n"                                                                                                              \
    "vec3 withGrain(vec3 c) {\n"                                                                                       \
    "    vec2 p = gl_FragCoord.xy;\n"                                                                                  \
    "    float n = grainHash(p + fract(uTime * 7.31) * 517.0) + grainHash(p.yx + fract(uTime * 3.17) * 301.0) - "      \
    "1.0;\n"                                                                                                           \
    "    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"                                                            \
    "    return clamp(c + n * uGrain * (1.0 - 0.7 * l), 0.0, outputRange());\n"                                        \
    "}\n"

// Contrast below max(0.0625, an eighth of the brightest luma) returns the pixel unchanged: at hi
// 0.8 the limit is 0.1. Otherwise dir is the luma gradient turned by 90 degrees, so the taps run
// along the edge; reduce keeps its divisor above zero and the clamp holds it to 8 texels. The pair
// a samples at a sixth of dir to each side, and b adds the two ends at half. If b's luma leaves
// the range lo to hi, the long taps have met something else and a is used. That test needs alpha
// to hold luma with the same 0.299, 0.587, 0.114 weights.
const char* const kFxaaFS = R"(
// FXAA on a frame that carries its luma in alpha.
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 m = texture(uSrc, vUV);
    float lm = m.a;
    float nw = texture(uSrc, vUV + vec2(-0.5, -0.5) * uTexel).a;
    float ne = texture(uSrc, vUV + vec2(0.5, -0.5) * uTexel).a;
    float sw = texture(uSrc, vUV + vec2(-0.5, 0.5) * uTexel).a;
    float se = texture(uSrc, vUV + vec2(0.5, 0.5) * uTexel).a;
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    if (hi - lo < max(0.0625, 0.125 * hi)) {
        oColor = vec4(m.rgb, 1.0);
        return;
    }
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max(0.03125 * (nw + ne + sw + se), 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
    vec3 a = 0.5 * (texture(uSrc, vUV + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uSrc, vUV + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uSrc, vUV - dir * 0.5).rgb + texture(uSrc, vUV + dir * 0.5).rgb);
    float lb = dot(b, vec3(0.299, 0.587, 0.114));
    oColor = vec4(lb < lo || lb > hi ? a : b, 1.0);
}
)";

// Subtracting 0.5 puts src on texel centres, so p can be -1 at the border and fetch must clamp.
// Per axis, the gradient over twice the larger step gives 1 on an even ramp, 0.5 at a step and 0
// on a one-texel line; len is the weighted, squared result. At len 1 with a diagonal dir, stretch
// is (1.414, 0.5) and w 0.25, so the kernel reaches further along the edge than across it. A
// nearly zero gradient falls back to the x axis, avoiding a division by zero. Capping d2 at 1 / w
// makes the window end at zero. Entries of offs and cols must keep the same order.
const char* const kEasuFS = R"(
// Edge-adaptive spatial upsampling: a Lanczos-2-like kernel over the twelve texels round the
// source position, stretched along the local edge and tightened where the edge is strong;
// the result stays within the inner 2 x 2's range so that no ringing appears.
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uSrcSize;
uniform vec2 uDstSize;
layout(location = 0) out vec4 oColor;
float lumaOf(vec3 c) { return c.b * 0.5 + c.r * 0.5 + c.g; }
vec3 fetch(ivec2 p) { return texelFetch(uSrc, clamp(p, ivec2(0), ivec2(uSrcSize) - 1), 0).rgb; }
// The kernel's window widens from 1/2 to 1/4 (reach 2 to 4 texels squared) as the edge sharpens.
float kernel(vec2 off, vec2 dir, vec2 stretch, float w) {
    vec2 r = vec2(dot(off, dir), dot(off, vec2(-dir.y, dir.x))) * stretch;
    float d2 = min(dot(r, r), 1.0 / w);
    float base = (2.0 / 5.0) * d2 - 1.0;
    float win = w * d2 - 1.0;
    return (base * base * (25.0 / 16.0) - (25.0 / 16.0 - 1.0)) * win * win;
}
void main() {
    vec2 src = gl_FragCoord.xy * uSrcSize / uDstSize - 0.5;
    vec2 f = fract(src);
    ivec2 p = ivec2(floor(src));
    // The twelve taps: the 2 x 2 quad f, g, j, k and its eight edge neighbours.
    vec3 b = fetch(p + ivec2(0, -1)), c = fetch(p + ivec2(1, -1));
    vec3 e = fetch(p + ivec2(-1, 0)), fq = fetch(p + ivec2(0, 0)), g = fetch(p + ivec2(1, 0)), h = fetch(p + ivec2(2, 0));
    vec3 i = fetch(p + ivec2(-1, 1)), j = fetch(p + ivec2(0, 1)), k = fetch(p + ivec2(1, 1)), l = fetch(p + ivec2(2, 1));
    vec3 n = fetch(p + ivec2(0, 2)), o = fetch(p + ivec2(1, 2));
    float lb = lumaOf(b), lc = lumaOf(c), le = lumaOf(e), lf = lumaOf(fq), lg = lumaOf(g), lh = lumaOf(h);
    float li = lumaOf(i), lj = lumaOf(j), lk = lumaOf(k), ll = lumaOf(l), ln = lumaOf(n), lo = lumaOf(o);
    // Direction and length from the gradients at the four inner texels, bilinearly weighted.
    vec2 dir = vec2(0.0);
    float len = 0.0;
    vec4 w4 = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
    vec4 gx = vec4(lg - le, lh - lf, lk - li, ll - lj);
    vec4 gy = vec4(lj - lb, lk - lc, ln - lf, lo - lg);
    vec4 spanX = vec4(max(abs(lg - lf), abs(lf - le)), max(abs(lh - lg), abs(lg - lf)),
                      max(abs(lk - lj), abs(lj - li)), max(abs(ll - lk), abs(lk - lj)));
    vec4 spanY = vec4(max(abs(lj - lf), abs(lf - lb)), max(abs(lk - lg), abs(lg - lc)),
                      max(abs(ln - lj), abs(lj - lf)), max(abs(lo - lk), abs(lk - lg)));
    for (int q = 0; q < 4; ++q) {
        dir += vec2(gx[q], gy[q]) * w4[q];
        float lx = clamp(abs(gx[q]) / max(spanX[q] * 2.0, 1e-5), 0.0, 1.0);
        float ly = clamp(abs(gy[q]) / max(spanY[q] * 2.0, 1e-5), 0.0, 1.0);
        len += (lx * lx + ly * ly) * 0.5 * w4[q];
    }
    float d2 = dot(dir, dir);
    dir = d2 < 1.0 / 32768.0 ? vec2(1.0, 0.0) : dir * inversesqrt(d2);
    len = len * len;
    float stretchAlong = 1.0 / max(abs(dir.x), abs(dir.y));
    vec2 stretch = vec2(1.0 + (stretchAlong - 1.0) * len, 1.0 - 0.5 * len);
    float w = 0.5 - 0.25 * len;
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    vec2 offs[12] = vec2[12](vec2(0, -1), vec2(1, -1), vec2(-1, 0), vec2(0, 0), vec2(1, 0), vec2(2, 0), vec2(-1, 1),
                             vec2(0, 1), vec2(1, 1), vec2(2, 1), vec2(0, 2), vec2(1, 2));
    vec3 cols[12] = vec3[12](b, c, e, fq, g, h, i, j, k, l, n, o);
    for (int t = 0; t < 12; ++t) {
        float kw = kernel(offs[t] - f, dir, stretch, w);
        sum += cols[t] * kw;
        weight += kw;
    }
    vec3 lo3 = min(min(fq, g), min(j, k));
    vec3 hi3 = max(max(fq, g), max(j, k));
    oColor = vec4(clamp(sum / max(weight, 1e-5), lo3, hi3), 1.0);
}
)";

// Colours are divided by outputRange because the limiter takes 1 as the ceiling, then scaled back
// before grain. The lobe is the largest negative neighbour weight that keeps channels within 0 to
// 1, and the strictest channel sets it for all three. With neighbours 0.4, centre 0.6 and
// uSharpness 1, hitMax gives -0.1667, which alone would lift the centre to exactly 1. As the
// centre stands apart from its neighbours, nz is 1 and halves the lobe to -0.0833, giving 0.7. The
// -0.1875 bound keeps the divisor at 0.25 or more while uSharpness is at most 1. Texels are
// fetched by gl_FragCoord, so source and target sizes must match.
const char* const kRcasFS =
    "\n// Robust contrast-adaptive sharpening with noise attenuation, then film grain.\n" VORN_GRAIN_GLSL R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform float uSharpness;
layout(location = 0) out vec4 oColor;
vec3 at(ivec2 p) { return texelFetch(uSrc, clamp(p, ivec2(0), textureSize(uSrc, 0) - 1), 0).rgb / outputRange(); }
float lumaOf(vec3 c) { return 0.5 * c.b + 0.5 * c.r + c.g; }
void main() {
    float R = outputRange();
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 b = at(p + ivec2(0, 1));
    vec3 d = at(p + ivec2(-1, 0));
    vec3 e = at(p);
    vec3 f = at(p + ivec2(1, 0));
    vec3 h = at(p + ivec2(0, -1));
    vec3 mn4 = min(min(b, d), min(f, h));
    vec3 mx4 = max(max(b, d), max(f, h));
    vec3 hitMin = min(mn4, e) / (4.0 * mx4 + 0.00001);
    vec3 hitMax = (1.0 - max(mx4, e)) / (4.0 * mn4 - 4.0 - 0.00001);
    vec3 lobe3 = max(-hitMin, hitMax);
    float lobe = max(-0.1875, min(max(lobe3.r, max(lobe3.g, lobe3.b)), 0.0)) * uSharpness;
    float Lb = lumaOf(b), Ld = lumaOf(d), Le = lumaOf(e), Lf = lumaOf(f), Lh = lumaOf(h);
    float range = max(max(max(Lb, Ld), max(Lf, Lh)), Le) - min(min(min(Lb, Ld), min(Lf, Lh)), Le);
    float nz = clamp(abs((Lb + Ld + Lf + Lh) / 4.0 - Le) / max(range, 0.00001), 0.0, 1.0);
    lobe *= 1.0 - 0.5 * nz;
    vec3 c = (lobe * (b + d + h + f) + e) / (4.0 * lobe + 1.0);
    oColor = vec4(withGrain(c * R), 1.0);
}
)";

// The kernel is measured in output pixels, so its footprint grows with ratio. At ratio 2 output
// pixel 0 has centre 1.0 and scans texels -3 to 5; texel 5 lies 2.25 away and drops out, leaving 8
// taps per axis, 64 in all. Cost thus rises with the product of both ratios. Sampled weights do
// not sum exactly to one, hence the division by weights. Negative lobes can push the sum below
// zero, so it is clamped before pow, which is undefined for negative bases. Averaging happens
// after the 2.2 decode; grain is added to the re-encoded colour, where withGrain also clamps to
// outputRange.
const char* const kSsaaDownFS =
    "\n// Supersampling: the display-encoded frame filtered down with Lanczos-2 in linear light.\n" VORN_GRAIN_GLSL R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uSrcSize;
uniform vec2 uDstSize;
layout(location = 0) out vec4 oColor;
float lanczos2(float x) {
    x = abs(x);
    if (x < 1e-4) return 1.0;
    if (x >= 2.0) return 0.0;
    float px = 3.14159265 * x;
    return 2.0 * sin(px) * sin(px * 0.5) / (px * px);
}
void main() {
    vec2 ratio = uSrcSize / uDstSize;
    vec2 centre = gl_FragCoord.xy * ratio;
    ivec2 lo = ivec2(floor(centre - 2.0 * ratio));
    ivec2 hi = ivec2(ceil(centre + 2.0 * ratio));
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int y = lo.y; y <= hi.y; ++y) {
        float wy = lanczos2((float(y) + 0.5 - centre.y) / ratio.y);
        if (wy == 0.0) continue;
        for (int x = lo.x; x <= hi.x; ++x) {
            float w = lanczos2((float(x) + 0.5 - centre.x) / ratio.x) * wy;
            if (w == 0.0) continue;
            ivec2 p = clamp(ivec2(x, y), ivec2(0), ivec2(uSrcSize) - 1);
            sum += pow(max(texelFetch(uSrc, p, 0).rgb, 0.0), vec3(2.2)) * w;
            weights += w;
        }
    }
    vec3 c = pow(max(sum / max(weights, 1e-4), 0.0), vec3(1.0 / 2.2));
    oColor = vec4(withGrain(c), 1.0);
}
)";

const char* const kNisFS =
    "\n// Image scaling: a 6-tap luma scaler by phase with directional sharpening from the\n"
    "// coefficient texture, the filtered luma put back into the bilinear colour.\n" VORN_GRAIN_GLSL R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform sampler2D uCoef;
uniform vec2 uSrcSize;
uniform vec2 uDstSize;
uniform float uDetectRatio;
uniform float uDetectThres;
uniform float uMinContrastRatio;
uniform float uRatioNorm;
uniform float uSharpStartY;
uniform float uSharpScaleY;
uniform float uSharpStrengthMin;
uniform float uSharpStrengthScale;
uniform float uSharpLimitMin;
uniform float uSharpLimitScale;
layout(location = 0) out vec4 oColor;
float lumaAt(ivec2 p) {
    vec3 c = texelFetch(uSrc, clamp(p, ivec2(0), textureSize(uSrc, 0) - 1), 0).rgb / outputRange();
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}
// Scaler taps in texels 0-1 of a phase's row, sharpening taps in texels 2-3.
void taps(float phase, out float scale[6], out float sharp[6]) {
    int row = clamp(int(phase * 64.0), 0, 63);
    vec4 s0 = texelFetch(uCoef, ivec2(0, row), 0);
    vec4 s1 = texelFetch(uCoef, ivec2(1, row), 0);
    vec4 u0 = texelFetch(uCoef, ivec2(2, row), 0);
    vec4 u1 = texelFetch(uCoef, ivec2(3, row), 0);
    scale = float[6](s0.x, s0.y, s0.z, s0.w, s1.x, s1.y);
    sharp = float[6](u0.x, u0.y, u0.z, u0.w, u1.x, u1.y);
}
void main() {
    vec2 src = gl_FragCoord.xy * uSrcSize / uDstSize - 0.5;
    ivec2 base = ivec2(floor(src)) - 2;
    vec2 f = fract(src);
    float patch6[36];
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) patch6[y * 6 + x] = lumaAt(base + ivec2(x, y));
    float sx[6], ux[6], sy[6], uy[6];
    taps(f.x, sx, ux);
    taps(f.y, sy, uy);
    float scaled = 0.0;
    float sharpX = 0.0;
    float sharpY = 0.0;
    for (int y = 0; y < 6; ++y) {
        float rowScaled = 0.0;
        float rowSharp = 0.0;
        for (int x = 0; x < 6; ++x) {
            rowScaled += patch6[y * 6 + x] * sx[x];
            rowSharp += patch6[y * 6 + x] * ux[x];
        }
        scaled += rowScaled * sy[y];
        sharpX += rowSharp * sy[y];
    }
    for (int x = 0; x < 6; ++x) {
        float colScaled = 0.0;
        for (int y = 0; y < 6; ++y) colScaled += patch6[y * 6 + x] * uy[y];
        sharpY += colScaled * sx[x];
    }
    // Edges: the contrast of the inner 2 x 2 against its neighbourhood decides how much the
    // sharpening may act, so flat areas stay clean and noise is not lifted.
    float c00 = patch6[14], c10 = patch6[15], c01 = patch6[20], c11 = patch6[21];
    float lmin = min(min(c00, c10), min(c01, c11));
    float lmax = max(max(c00, c10), max(c01, c11));
    float edgeX = abs((c10 + c11) - (c00 + c01));
    float edgeY = abs((c01 + c11) - (c00 + c10));
    float contrast = (lmax - lmin) / max(lmax + lmin, 1e-4) * uDetectRatio;
    float edge = clamp((max(edgeX, edgeY) - uDetectThres) * uMinContrastRatio / max(uRatioNorm * 8.0, 1e-4), 0.0, 1.0);
    edge = max(edge, clamp(contrast, 0.0, 1.0));
    float strength = uSharpStrengthMin + uSharpStrengthScale * clamp((scaled - uSharpStartY) * uSharpScaleY, 0.0, 1.0);
    float limit = uSharpLimitMin + uSharpLimitScale * clamp(scaled, 0.0, 1.0);
    float detail = clamp((sharpX + sharpY) * 0.5 * strength * (1.0 - 0.5 * edge), -limit, limit);
    float filtered = scaled + detail;
    vec3 colour = texture(uSrc, (src + 0.5) / uSrcSize).rgb / outputRange();
    float own = dot(colour, vec3(0.2126, 0.7152, 0.0722));
    colour = clamp(colour + filtered - own, 0.0, 1.0);
    oColor = vec4(withGrain(colour * outputRange()), 1.0);
}
)";

// The texture is read through its sampler at vUV, so when source and target sizes differ, the
// sampler's filter decides the result. Alpha passes through unchanged, whereas the other programs
// here write 1, so a frame carrying luma in alpha keeps it. No grain or range clamp is applied
// either, and values above 1 survive if the target format can hold them.
const char* const kCopyFS = R"(
in vec2 vUV;
uniform sampler2D uSrc;
layout(location = 0) out vec4 oColor;
void main() { oColor = texture(uSrc, vUV); }
)";

#undef VORN_GRAIN_GLSL

} // namespace vorn::shaders

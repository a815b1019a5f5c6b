// The 2D cards' fragment texts: the hits and swipe stage title cards and the GAME OVER grade.
#include "shaders/cards.h"

#include <string>

namespace vorn::shaders {

namespace {

// What both card styles share: the canvas mapping, distance-field cover, strokes, the drops
// in flight and the premultiplied "over".
const char* const kCardCommon = R"(
uniform vec2 uSize;
uniform vec2 uCenter;
uniform float uPx;
uniform vec2 uCanvas;
uniform vec2 uOrigin;
uniform float uRange;
uniform float uS;
uniform int uDrops;
uniform vec4 uSeg[64];
uniform float uSegW[64];
uniform vec4 uLabelRect;
uniform float uLabelSoft;
uniform int uLabelChan;
out vec4 oColor;

// The pixel with y pointing down.
vec2 cardPixel() { return vec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y); }
vec2 canvasPoint(vec2 p) { return (p - uCenter) / uPx + uOrigin; }
vec4 cardTex(sampler2D t, vec2 q) { return textureLod(t, q / uCanvas, 0.0); }
float sdfCov(float v, float px) { return clamp(0.5 - (0.5 - v) * 2.0 * uRange * px, 0.0, 1.0); }
// 0 at the stroke's tail, its length at its head (angle in degrees, y down).
float along(vec2 q, vec4 stroke) {
    float a = radians(stroke.z);
    return (q.x - stroke.x) * cos(a) - (q.y - stroke.y) * sin(a) + stroke.w * 0.5;
}
float easeIn(float u, float k) { return (exp(k * clamp(u, 0.0, 1.0)) - 1.0) / (exp(k) - 1.0); }
// Each drop's path segment as a capsule with a one-pixel soft edge.
float dropsCover(vec2 q) {
    float c = 0.0;
    for (int i = 0; i < uDrops; ++i) {
        vec2 a = uSeg[i].xy, b = uSeg[i].zw;
        vec2 ab = b - a;
        float h = clamp(dot(q - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
        float d = length(q - a - ab * h);
        c = max(c, 0.9 * clamp((uSegW[i] - d) * uPx + 0.5, 0.0, 1.0));
    }
    return c;
}
void over(inout vec4 acc, vec3 colour, float cover) {
    float a = clamp(cover, 0.0, 1.0);
    acc = vec4(colour * a + acc.rgb * (1.0 - a), a + acc.a * (1.0 - a));
}
// The label's place in its rectangle; false outside it.
bool labelPoint(vec2 q, out vec2 uv) {
    uv = (q - uLabelRect.xy) / max(uLabelRect.zw, vec2(1e-3));
    return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
}
)";

// Both halves of the cut card are computed for every pixel and chosen only afterwards by side,
// which keeps the fwidth in cardLayer outside per-pixel branches. Even letters read channel R and
// odd ones A, so boxes widened by uRange can overlap without a letter picking up its neighbour's
// field. A letter grows by sampling nearer its centre, and sdfCov gets uPx * sc to keep the edge
// equally sharp. The slash's head runs from -0.2 uSpan at uKc 0 to +uSpan at 1.5; its tail waits
// until 3 and arrives at 9.
const char* const kHitsBody = R"(
uniform sampler2D uInk;    // R arrival / inkFrames, G cover (16 bits)
uniform sampler2D uMasks;  // R even letters, G noise, B underline brush, A odd letters
uniform sampler2D uLabels; // R, G: the label per language
uniform float uT;
uniform float uInkFrames;
uniform vec2 uShake;
uniform float uZoom;
uniform int uLetters;
uniform vec4 uBox[16];
uniform vec3 uLet[16];
uniform float uSlam;
uniform float uSlamDecay;
uniform vec4 uUnder;
uniform float uUnderSoft;
uniform float uHead;
uniform float uLabelFront;
uniform float uLabelOn;
uniform float uBreak;
uniform float uKc;
uniform float uSpan;
uniform float uCut;
uniform float uSlideE;
uniform float uSlide;
uniform vec3 uCream;
uniform vec3 uInkCol;
uniform vec3 uRed;
uniform vec3 uSlashCol;
uniform float uInkAlpha;
uniform float uSlashW;

// The card's layers at canvas point x, bottom to top.
vec4 cardLayer(vec2 x) {
    vec4 acc = vec4(0.0);
    vec4 m = cardTex(uMasks, x);
    vec2 im = cardTex(uInk, x).rg;
    float arrival = im.r * uInkFrames;
    float w = clamp(fwidth(arrival), 0.05, 1.5);
    float ink = im.g * clamp((uT - arrival) / w + 0.5, 0.0, 1.0);
    ink = max(ink, dropsCover(x));
    if (uBreak > -1.0) ink *= clamp((m.g - uBreak) / 0.05, 0.0, 1.0);
    over(acc, uInkCol, ink * uInkAlpha);
    if (uHead >= 0.0) {
        float xs = along(x, uUnder);
        float cover = m.b * clamp((uHead * (uUnder.w + 2.0 * uUnderSoft) - xs) / uUnderSoft, 0.0, 1.0);
        over(acc, uRed * (0.82 + 0.18 * m.g), cover);
    }
    vec2 luv;
    if (uLabelOn > 0.5 && labelPoint(x, luv)) {
        vec4 l = textureLod(uLabels, luv, 0.0);
        float v = uLabelChan == 0 ? l.r : l.g;
        over(acc, uCream, sdfCov(v, uPx) * clamp((uLabelFront - x.x) / uLabelSoft + 0.5, 0.0, 1.0));
    }
    float best = 0.0;
    for (int i = 0; i < uLetters; ++i) {
        float k = uT - uLet[i].z;
        if (k < 0.0) continue;
        float sc = 1.0 + uSlam * exp(-k / uSlamDecay);
        vec2 c = uLet[i].xy;
        vec2 s = c + (x - c) / sc;
        vec4 box = uBox[i] + vec4(-uRange, -uRange, uRange, uRange);
        if (s.x < box.x || s.y < box.y || s.x > box.z || s.y > box.w) continue;
        vec4 ls = cardTex(uMasks, s);
        best = max(best, sdfCov((i % 2) == 0 ? ls.r : ls.a, uPx * sc));
    }
    over(acc, uCream, best);
    return acc;
}

void main() {
    vec2 q = canvasPoint(cardPixel());
    vec2 lq = uOrigin + (q - uOrigin - uShake) / uZoom;
    vec2 d = q - uOrigin;
    float side = d.x * sin(uCut) + d.y * cos(uCut);
    float proj = d.x * cos(uCut) - d.y * sin(uCut);
    vec4 col;
    if (uKc >= 3.0) {
        vec2 off = vec2(cos(uCut), -sin(uCut)) * uSlide * uS * uSlideE + vec2(0.0, -6.0 * uS * uSlideE);
        vec4 upper = cardLayer(lq - off);
        vec4 lower = cardLayer(lq + off);
        float n = cardTex(uMasks, q).g;
        upper *= clamp((proj - (-uSpan + 2.2 * uSpan * uSlideE) + 60.0 * uS * n) / (12.0 * uS), 0.0, 1.0);
        lower *= clamp(((uSpan - 2.2 * uSpan * uSlideE) - proj + 60.0 * uS * n) / (12.0 * uS), 0.0, 1.0);
        col = side < 0.0 ? upper : lower;
    } else {
        col = cardLayer(lq);
    }
    if (uKc >= 0.0 && uKc < 9.0) {
        float head = -uSpan + 2.0 * uSpan * min(1.0, (uKc + 1.0) / 2.5);
        float tail = uKc <= 3.0 ? -uSpan : -uSpan + 2.0 * uSpan * easeIn((uKc - 3.0) / 6.0, 3.0);
        float inside = step(tail, proj) * step(proj, head);
        over(col, uSlashCol, clamp((uSlashW * uS - abs(side)) * uPx + 0.5, 0.0, 1.0) * inside);
    }
    oColor = col;
}
)";

// Layers go down in order: shadow, band, spray, name, label, with the tick just under or over the
// label. The envelope covers nothing from xs = 0 on at uHead 0 and the whole stroke at 1. The
// uTail guard matters because at zero the tear formula would already fade the first uBandSoft
// where the noise is low. The tear also scales env, since a flat name is masked by env and not by
// the paint. Spray with landing frame 10 is hidden at uKf 9, half there at 9.5 and full at 10.
const char* const kSwipeBody = R"(
uniform sampler2D uBand;   // R paint, G edge noise, B the name's distance field, A grain
uniform sampler2D uSpray;  // R landed spray, G landing frame / 255, B tick paint, A tick noise
uniform sampler2D uLabels; // R, G: the label per language; B, A: their shadows
uniform vec2 uDrift;
uniform vec4 uBand4;
uniform float uBandSoft;
uniform float uHead;
uniform float uTail;
uniform float uTailRag;
uniform float uFront;
uniform float uShade;
uniform float uNameFlat;
uniform vec4 uTick4;
uniform float uTickSoft;
uniform float uTickHead;
uniform float uTickTail;
uniform float uKf;
uniform float uLabelOn;
uniform float uLabelIn;
uniform float uLabelOut;
uniform vec3 uBandCol;
uniform vec3 uSprayCol;
uniform vec3 uNameCol;
uniform vec3 uLabelCol;
uniform vec3 uLabelShadowCol;
uniform vec3 uTickCol;
uniform float uLabelShadowA;
uniform float uBandShadow;
uniform bool uTickBehind;

float envelope(float xs) {
    return clamp((uHead * (uBand4.w + 2.0 * uBandSoft) - xs) / uBandSoft, 0.0, 1.0);
}

void main() {
    vec2 q = canvasPoint(cardPixel()) - uDrift;
    vec4 acc = vec4(0.0);
    if (uBandShadow > 0.0) {
        vec2 o = vec2(3.0, 8.0) * uS;
        vec2 taps[5] = vec2[](vec2(0.0), vec2(6.0, 0.0), vec2(-6.0, 0.0), vec2(0.0, 6.0), vec2(0.0, -6.0));
        float sum = 0.0;
        for (int i = 0; i < 5; ++i) {
            vec2 x = q - o - taps[i] * uS;
            sum += cardTex(uBand, x).r * envelope(along(x, uBand4));
        }
        over(acc, vec3(0.0), uBandShadow * sum / 5.0);
    }
    vec4 b = cardTex(uBand, q);
    float xs = along(q, uBand4);
    float env = envelope(xs);
    float c = b.r * env;
    if (uTail > 0.0) {
        float torn = clamp((xs - uTail * (uBand4.w + 2.0 * uTailRag + uBandSoft) + 2.0 * uTailRag * b.g) / uBandSoft,
                           0.0, 1.0);
        c *= torn;
        env *= torn;
    }
    over(acc, uBandCol * (1.0 - uShade + uShade * b.r), c);
    vec4 s = cardTex(uSpray, q);
    if (uKf >= 0.0) {
        float landed = s.r * clamp(uKf - 255.0 * s.g + 1.0, 0.0, 1.0);
        over(acc, uSprayCol, max(landed, dropsCover(q)));
    }
    float name = sdfCov(b.b, uPx) * clamp((uFront - xs) * uPx + 0.5, 0.0, 1.0);
    if (uNameFlat > 0.5) name *= clamp((env - 0.01) / 0.02, 0.0, 1.0);
    else name *= (0.5 + 0.5 * clamp(2.2 * c, 0.0, 1.0)) * (0.92 + 0.08 * b.a) * clamp((c - 0.01) / 0.02, 0.0, 1.0);
    over(acc, uNameCol, name);
    if (uLabelOn > 0.5) {
        float w = clamp((uLabelIn - q.x) / uLabelSoft + 0.5, 0.0, 1.0) *
                  (1.0 - clamp((uLabelOut - q.x) / uLabelSoft + 0.5, 0.0, 1.0));
        float xt = along(q, uTick4);
        float tick = s.b * clamp((uTickHead * (uTick4.w + 2.0 * uTickSoft) - xt) / uTickSoft, 0.0, 1.0);
        if (uTickTail > 0.0)
            tick *= clamp((xt - uTickTail * (uTick4.w + 8.0 * uS + uTickSoft) + 8.0 * uS * s.a) / uTickSoft, 0.0, 1.0);
        if (uTickBehind) over(acc, uTickCol, tick);
        vec2 luv;
        if (labelPoint(q, luv)) {
            vec4 l = textureLod(uLabels, luv, 0.0);
            over(acc, uLabelShadowCol, (uLabelChan == 0 ? l.b : l.a) * w * uLabelShadowA);
            over(acc, uLabelCol, sdfCov(uLabelChan == 0 ? l.r : l.g, uPx) * w);
        }
        if (!uTickBehind) over(acc, uTickCol, tick);
    }
    oColor = acc;
}
)";

} // namespace

// The common text must come first, because GLSL needs the uniforms, the helpers and oColor
// declared before the body uses them. One operand is made a std::string since two char pointers
// cannot be added. The string is built during static initialisation, so initialisers in other
// source files must not read it. In sdfCov a field value of 0.5 is the outline and gives half
// cover; with uRange 4 and a scale of 1, 0.5625 already gives full cover. At most 16 letters fit
// uBox and uLet.
const std::string kHitsTitleFS = std::string(kCardCommon) + kHitsBody;
// Shares the common text with the hits card, so a change to a helper or uniform there alters both
// programs. uDrops may not exceed 64, the length of uSeg and uSegW. dropsCover takes the maximum
// over the drops, so overlapping ones stay at 0.9 and do not add up; a pixel exactly uSegW from
// the path gets 0.45. The 1e-6 floor turns a drop whose two ends coincide into a round dot instead
// of a division by zero. over expects plain colours and keeps the accumulated colour
// premultiplied.
const std::string kSwipeTitleFS = std::string(kCardCommon) + kSwipeBody;

// With a target a quarter as wide and high as the source and uSrcTexel one source texel, every tap
// falls on a corner shared by four texels. Target pixel 0 has its centre at source position 2.0,
// so the taps land at 1.0 and 3.0 on each axis, and linear filtering averages texels 0 and 1, then
// 2 and 3. The four reads thus weigh all 16 texels equally. With nearest filtering, or another
// offset, that even average is lost.
const char* const kGameOverDownFS = R"(
uniform sampler2D uSrc;
uniform vec2 uDstSize;
uniform vec2 uSrcTexel;
out vec4 oColor;
void main() {
    vec2 uv = gl_FragCoord.xy / uDstSize;
    vec2 o = uSrcTexel;
    oColor = 0.25 * (texture(uSrc, uv + vec2(-o.x, -o.y)) + texture(uSrc, uv + vec2(o.x, -o.y)) +
                     texture(uSrc, uv + vec2(-o.x, o.y)) + texture(uSrc, uv + vec2(o.x, o.y)));
}
)";

// Run it once with uDir along x and once along y, feeding the first result to the second, for a
// full two-dimensional blur. The radius is three sigmas: uSigma 4 gives r = 12, so 25 reads, and
// the sample 4 pixels out weighs exp(-0.5), about 0.61. The cap of 32 bounds the cost, and from a
// sigma of about 10.7 it starts cutting the curve's ends. Dividing by the summed weights keeps the
// brightness unchanged all the same. uSigma must be above zero, as its square is a divisor even
// for the centre sample.
const char* const kGameOverBlurFS = R"(
uniform sampler2D uSrc;
uniform float uSigma;
uniform vec2 uSize;
uniform vec2 uDir;
out vec4 oColor;
void main() {
    vec2 uv = gl_FragCoord.xy / uSize;
    int r = int(min(ceil(3.0 * uSigma), 32.0));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -r; i <= r; ++i) {
        float w = exp(-float(i * i) / (2.0 * uSigma * uSigma));
        sum += w * texture(uSrc, uv + uDir * float(i) / uSize);
        weights += w;
    }
    oColor = sum / weights;
}
)";

const char* const kGameOverGradeFS = R"(
uniform sampler2D uSharp;
uniform sampler2D uBlur;
uniform vec2 uSize;
uniform float uZoom;
uniform float uMixBlur;
uniform float uU;
uniform float uExposure;
uniform float uGamma;
uniform float uRedMix;
uniform float uVig;
uniform float uVigFrom;
uniform float uVigTo;
uniform float uScrim;
uniform float uTitleY;
uniform vec4 uRed[5]; // colour 0..1 and the position on the luminance
out vec4 oColor;

vec3 redRamp(float x) {
    vec3 c = uRed[0].rgb;
    for (int i = 0; i < 4; ++i)
        if (x >= uRed[i].w)
            c = mix(uRed[i].rgb, uRed[i + 1].rgb, clamp((x - uRed[i].w) / max(uRed[i + 1].w - uRed[i].w, 0.0001), 0.0, 1.0));
    return c;
}

void main() {
    vec2 uv = 0.5 + (gl_FragCoord.xy / uSize - 0.5) / uZoom;
    vec3 c = mix(texture(uSharp, uv).rgb, texture(uBlur, uv).rgb, uMixBlur);
    float l = dot(c, vec3(0.299, 0.587, 0.114));
    float x = pow(clamp(l * uExposure, 0.0, 1.0), uGamma);
    c = mix(c, redRamp(x), uRedMix * uU);
    vec2 p = vec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y);
    vec2 d = (p - uSize * 0.5) / (uSize * 0.5);
    float r = length(d) / sqrt(2.0);
    float vig = 1.0 - uVig * smoothstep(0.0, 1.0, (r - uVigFrom) / max(uVigTo - uVigFrom, 0.0001));
    float ex = (p.x - uSize.x * 0.5) / (0.36 * uSize.x);
    float ey = (p.y - uTitleY - 0.05 * uSize.y) / (0.24 * uSize.y);
    float s = 1.0 - uScrim * exp(-ex * ex - ey * ey);
    c *= 1.0 - uU * (1.0 - vig * s);
    oColor = vec4(c, 1.0);
}
)";

} // namespace vorn::shaders

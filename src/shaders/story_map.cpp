// The story map's GLSL texts. Every distance is in pixels of the frame; AA is 0.75 pixel,
// half of an edge's transition.
#include "shaders/story_map.h"

namespace vorn::shaders {

// Y is turned over so that 0 is the top edge; on a screen 1920 wide, x 480 lands at -0.5. The
// meaning of vAttr belongs to the paired fragment stage: texture coordinates, pixels from a
// centre, or a unit square.
const char* const kStoryMapQuadVS = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aAttr;
uniform vec2 uScreen;
out vec2 vAttr;
void main() {
    vAttr = aAttr;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Mirroring maps 1.2 to 0.8 and holds for one map's width beyond each edge. In the signed fields
// 0.5 is the border: 0.75 with uReach 40 means 20 pixels inside. Neighbouring weights add up to 1
// across a shared border, and whatever is left over goes to the outskirts. With uCurrent negative,
// dc becomes 1e6, which leaves the groove's shadow at full strength and avoids a bad index. The
// glow is faded out by uReach because the field holds no greater distance. The current line is
// drawn after groove and rim to cover them; the band and vignette then act on everything.
const char* const kStoryMapFS = R"(
in vec2 vUV;
out vec4 oColor;
uniform sampler2D uMap;
uniform sampler2D uFieldA;
uniform sampler2D uFieldB;
uniform vec4 uView;
uniform int uState[6];
uniform int uCurrent;
uniform float uPulse, uLift, uGreyAmount, uGreyDarken, uRiverGrey, uOutskirtsGrey;
uniform float uGlowStrength, uEdge, uShadow, uVignette, uVignetteFrom, uVignetteTo;
uniform float uBandDarken, uBandBlur, uBandGrey, uBandFade, uAspect;
uniform float uGlowRadius, uReach, uStateSoft, uGroove, uRim, uLine, uShadowSoft;
uniform vec2 uShadowOffset;
uniform vec3 uGreyTint, uGlow, uRimDone, uRimNext, uLineCore, uLineEdge;
const float AA = 0.75;
float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float signedDistance(float v) { return (v - 0.5) * 2.0 * uReach; }
void main() {
    vec2 q = vUV;
    // The map point, mirrored at the map's edges beyond them.
    vec2 raw = uView.xy + vec2(q.x, 1.0 - q.y) * uView.zw;
    vec2 uv = 1.0 - abs(1.0 - abs(raw));
    vec2 beyond = max(max(-raw, raw - 1.0), vec2(0.0));
    float outside = max(beyond.x * uAspect, beyond.y);
    float band = smoothstep(0.0, uBandFade, outside);
    float inside = 1.0 - smoothstep(0.0, 0.002, outside);

    vec3 c = texture(uMap, uv, uBandBlur * band).rgb;
    vec4 a = texture(uFieldA, uv);
    vec4 b = texture(uFieldB, uv);
    float s[6];
    s[0] = signedDistance(a.r);
    s[1] = signedDistance(a.g);
    s[2] = signedDistance(a.b);
    s[3] = signedDistance(a.a);
    s[4] = signedDistance(b.r);
    s[5] = signedDistance(b.g);
    float river = signedDistance(b.b);

    vec3 grey = mix(c, lum(c) * uGreyTint, uGreyAmount) * uGreyDarken;
    vec3 lit = c * (1.0 + uLift * uPulse);
    vec3 colour = vec3(0.0);
    float sum = 0.0;
    int dominant = 0;
    for (int k = 0; k < 6; ++k) {
        float w = smoothstep(-uStateSoft, uStateSoft, s[k]);
        colour += w * (uState[k] == 0 ? grey : (uState[k] == 1 ? c : lit));
        sum += w;
        if (s[k] > s[dominant]) dominant = k;
    }
    float wr = smoothstep(-uStateSoft, uStateSoft, river);
    colour += wr * mix(c, grey, uRiverGrey);
    sum += wr;
    colour += max(1.0 - sum, 0.0) * mix(c, grey, uOutskirtsGrey);

    // Borders stop square at the river bank and at the map's edge.
    float land = (1.0 - smoothstep(-AA, AA, river)) * inside;
    float d = b.a * uReach;
    float dc = uCurrent >= 0 ? abs(s[uCurrent]) : 1e6;
    float shade = texture(uFieldB, uv - uShadowOffset).a * uReach;
    colour *= 1.0 - uShadow * land * (1.0 - smoothstep(uGroove, uGroove + uShadowSoft, shade)) *
                        smoothstep(uLine, uLine + uShadowSoft, dc);

    float groove = 1.0 - smoothstep(uGroove - AA, uGroove + AA, d);
    float rim = (1.0 - smoothstep(uGroove + uRim - AA, uGroove + uRim + AA, d)) * (1.0 - groove);
    colour = mix(colour, uState[dominant] == 0 ? uRimNext : uRimDone, rim * 0.85 * land);
    colour = mix(colour, vec3(0.03, 0.03, 0.04), groove * 0.9 * land);

    if (uCurrent >= 0) {
        float level = 0.35 + 0.65 * uPulse;
        float fade = 1.0 - smoothstep(0.6 * uReach, uReach, dc);
        float side = s[uCurrent] > 0.0 ? uEdge : uGlowStrength;
        colour += uGlow * exp(-dc / uGlowRadius) * fade * side * level;
        float line = 1.0 - smoothstep(uLine - AA, uLine + AA, dc);
        vec3 hot = mix(uLineCore, uLineEdge, smoothstep(0.15 * uLine, uLine, dc));
        colour = mix(colour, min(hot * (0.82 + 0.3 * uPulse), vec3(1.0)), line);
    }

    colour = mix(colour, vec3(lum(colour)), uBandGrey * band) * (1.0 - uBandDarken * band);
    float v = length((q - 0.5) * 2.0) / sqrt(2.0);
    colour *= 1.0 - uVignette * smoothstep(uVignetteFrom, uVignetteTo, v);
    oColor = vec4(colour, 1.0);
}
)";

// Dots return early and need neither water nor dashes; with uDotSpacing 20, arc length 27 is 3
// pixels before the dot centred at 30. fwidth is taken of the continuous arc length, since the
// jumps of fract would give false widths. The bank lies at 0.5 in the field, so dashes take over
// between 0.49 and 0.51. A pulse is lit for an eighth of uSpacing on either side of its centre, 25
// pixels of 200. In the gaps of the dashes the glow keeps 0.35 of its strength.
const char* const kStoryMapLineFS = R"(
in vec2 vAttr; // x: arc length in pixels, y: -1 .. 1 across
out vec4 oColor;
uniform vec2 uScreen;
uniform vec4 uView;
uniform sampler2D uFieldB;
uniform int uMode; // 0 core, 1 glow, 2 dots
uniform vec3 uCoreColor, uGlowColor, uDotColor;
uniform float uWake, uTime, uSpeed, uSpacing, uGain, uDotSpacing, uHalf, uAlpha, uPulses;
void main() {
    float along = vAttr.x;
    float v = abs(vAttr.y);
    if (uMode == 2) {
        float x = (fract(along / uDotSpacing) - 0.5) * uDotSpacing;
        float r = length(vec2(x / uHalf, vAttr.y));
        oColor = vec4(uDotColor, (1.0 - smoothstep(0.7, 1.0, r)) * uAlpha);
        return;
    }
    vec2 uv = uView.xy + vec2(gl_FragCoord.x / uScreen.x, 1.0 - gl_FragCoord.y / uScreen.y) * uView.zw;
    float water = texture(uFieldB, uv).b;
    // Solid on land, dashed (half on, half off) on the river.
    float fd = max(fwidth(along) / uWake, 1e-4);
    float dash = fract(along / uWake);
    float wake = mix(1.0, smoothstep(0.0, 2.0 * fd, dash) * (1.0 - smoothstep(0.5, 0.5 + 2.0 * fd, dash)),
                     smoothstep(0.49, 0.51, water));
    float p = clamp(1.0 - abs(fract((along - uTime * uSpeed) / uSpacing) - 0.5) * 8.0, 0.0, 1.0);
    float pulse = uPulses * p * p;
    if (uMode == 0) {
        float aa = max(fwidth(vAttr.y), 1e-3);
        float alpha = (1.0 - smoothstep(1.0 - 1.5 * aa, 1.0, v)) * uAlpha * wake;
        oColor = vec4(min(uCoreColor * (1.0 + uGain * pulse), vec3(1.0)), alpha);
    } else {
        float alpha = exp(-5.0 * v * v) * uAlpha * (0.35 + 0.65 * wake);
        oColor = vec4(uGlowColor * (1.0 + 1.5 * uGain * pulse), alpha);
    }
}
)";

// Grey also darkens to three quarters, and the lift is applied after it: white with uGrey 1 and
// uLift 0.2 ends at 0.9. Transparency follows the texture and uAlpha alone.
const char* const kStoryMapSpriteFS = R"(
in vec2 vAttr;
out vec4 oColor;
uniform sampler2D uTex;
uniform float uGrey, uAlpha, uLift;
void main() {
    vec4 t = texture(uTex, vAttr);
    vec3 c = mix(t.rgb, vec3(dot(t.rgb, vec3(0.299, 0.587, 0.114)) * 0.75), uGrey) * (1.0 + uLift);
    oColor = vec4(c, t.a * uAlpha);
}
)";

// Distances are in marker radii, 4 at the middle of each side. The three rings run a third of a
// period apart and grow from 0.8 to uSize while fading to 0, so the jump back to the start is not
// seen: at phase 0.5 with uSize 2.8, the radius is 1.8 and the strength 0.5. With uMoving off they
// stand still at phases 0, 1/3 and 2/3. Layers combine by max, which keeps alpha from passing 1.
const char* const kStoryMapRingFS = R"(
in vec2 vAttr; // -1 .. 1 over the square of half size four marker radii
out vec4 oColor;
uniform int uMode; // 0 completed, 1 current, 2 to come
uniform vec3 uColor;
uniform float uTime, uPeriod, uMoving, uSize;
void main() {
    float r = 4.0 * length(vAttr);
    float aa = max(fwidth(r), 1e-3);
    float alpha;
    if (uMode == 0) {
        alpha = max(1.0 - smoothstep(0.55 - aa, 0.55 + aa, r), 0.35 * exp(-1.2 * r * r));
    } else if (uMode == 1) {
        alpha = 1.0 - smoothstep(0.6 - aa, 0.6 + aa, r);
        float t = uMoving > 0.5 ? uTime / uPeriod : 0.0;
        for (int j = 0; j < 3; ++j) {
            float phase = fract(t + float(j) / 3.0);
            float rr = 0.8 + phase * (uSize - 0.8);
            float ring = 1.0 - smoothstep(0.0, 0.12 + aa, abs(r - rr));
            alpha = max(alpha, ring * (1.0 - phase));
        }
        alpha = max(alpha, 0.45 * exp(-0.8 * r * r));
    } else {
        alpha = (1.0 - smoothstep(0.08, 0.08 + 1.5 * aa, abs(r - 0.6))) * 0.8;
    }
    oColor = vec4(uColor, alpha);
}
)";

// Taking the radius off the half width leaves a straight core: uHalf (40, 10) puts the end centres
// at x = -30 and 30, and the point (40, 0) has d = 0 and half the alpha. This needs uHalf.x to be
// at least uHalf.y.
const char* const kStoryMapPillFS = R"(
in vec2 vAttr; // pixels from the box's centre
out vec4 oColor;
uniform vec2 uHalf;
uniform vec4 uColor;
void main() {
    // A capsule with round ends of radius half.y.
    vec2 q = abs(vAttr) - vec2(uHalf.x - uHalf.y, 0.0);
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - uHalf.y;
    oColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(-0.75, 0.75, d)));
}
)";

// Brightness grows with the square of t along the tail, then drops to 0 over the last tenth, so
// fract's wrap leaves no hard step. uHeads has to be a whole number: atan jumps by a full turn on
// one side of the ring, and only whole multiples hide that. The lower limit of 1 keeps the halo's
// falloff from dividing by 0 on a very thin ring.
const char* const kStoryMapBadgeFS = R"(
in vec2 vAttr; // pixels from the ring's centre
out vec4 oColor;
uniform float uRadius, uWidth, uTime, uSpeed, uHeads, uGlow;
uniform vec3 uDim, uHot;
void main() {
    float r = length(vAttr);
    float off = abs(r - uRadius);
    // The bright heads run round the ring, a head at t = 1.
    float t = fract(uHeads * (atan(vAttr.y, vAttr.x) / 6.28318530718 - uTime * uSpeed));
    float bright = t * t * (1.0 - smoothstep(0.9, 1.0, t));
    float ring = 1.0 - smoothstep(uWidth - 0.75, uWidth + 0.75, off);
    // The halo reaches outwards only, never over the number.
    float halo = uGlow * bright * exp(-max(off - uWidth, 0.0) / max(1.6 * uWidth, 1.0)) *
                 smoothstep(uRadius - 0.75, uRadius + 0.75, r);
    oColor = vec4(mix(uDim, uHot, bright), max(ring, halo));
}
)";

// The fade starts inside the box and ends outside: with uSoft 20, from 6 pixels within to 20
// beyond, with about 0.87 of the alpha left at the edge itself. The drawn quad must therefore
// reach uSoft past the box or the fade is cut off, and uSoft must be above 0 for smoothstep to be
// defined.
const char* const kStoryMapBackdropFS = R"(
in vec2 vAttr; // pixels from the box's centre
out vec4 oColor;
uniform vec2 uHalf;
uniform float uSoft;
uniform vec4 uColor;
void main() {
    vec2 q = abs(vAttr) - uHalf;
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0); // above 0 outside the box
    oColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(-0.3 * uSoft, uSoft, d)));
}
)";

} // namespace vorn::shaders

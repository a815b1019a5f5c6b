// The motion blur's tile reduction and its gather.
#include "shaders/modern.h"

namespace vorn::shaders {

// Fragment (3.5, 0.5) truncates to tile (3, 0), so with uTile 20 it scans texels 60 to 79 across.
// Clamping to size - 1 makes a partial border tile reread edge texels, which cannot change a
// maximum. Starting bestLen at -1 lets a drawn texel with zero motion count, while a tile whose
// texels all have alpha 0 writes zero velocity. Squared lengths suffice for the comparison.
const char* const kTileMaxFS = R"(
// The longest drawn velocity of each uTile x uTile tile.
uniform sampler2D uVel;
uniform int uTile;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 size = textureSize(uVel, 0);
    ivec2 base = ivec2(gl_FragCoord.xy) * uTile;
    vec2 best = vec2(0.0);
    float bestLen = -1.0;
    for (int y = 0; y < uTile; ++y)
        for (int x = 0; x < uTile; ++x) {
            vec4 v = texelFetch(uVel, min(base + ivec2(x, y), size - 1), 0);
            if (v.a <= 0.0) continue;
            float l = dot(v.xy, v.xy);
            if (l > bestLen) {
                bestLen = l;
                best = v.xy;
            }
        }
    oColor = vec4(best, 0.0, 1.0);
}
)";

// A maximum is separable: a pass with uAxis (1, 0), then one with (0, 1) reading its result,
// covers the whole square. With uReach 1 that takes 3 + 3 fetches instead of 9. Taps outside the
// texture are skipped, and equal lengths keep the first one met.
const char* const kNeighborMaxFS = R"(
// One axis of the neighbourhood maximum of the tile velocities.
uniform sampler2D uTileMax;
uniform int uReach;
uniform ivec2 uAxis;
layout(location = 0) out vec4 oColor;
void main() {
    ivec2 size = textureSize(uTileMax, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 best = vec2(0.0);
    float bestLen = -1.0;
    for (int i = -uReach; i <= uReach; ++i) {
        ivec2 q = p + uAxis * i;
        if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) continue;
        vec2 v = texelFetch(uTileMax, q, 0).xy;
        float l = dot(v, v);
        if (l > bestLen) {
            bestLen = l;
            best = v;
        }
    }
    oColor = vec4(best, 0.0, 1.0);
}
)";

// Velocities are halved because t runs from about -1 to 1, centring the smear on the pixel. Jitter
// of up to half a tile breaks up tile borders. A halved vN of 30 with uOutScale.y 2 gives 60 / 5 =
// 12 samples; uMaxSamples must stay within 8 to 64, since clamp needs min <= max and the loop
// stops at 64. The 0.5 floor on lX and lY keeps the divisions finite. Samples with smaller linearZ
// count by their own reach, larger ones by this pixel's, blended over uSoftZ, which must not be
// zero.
const char* const kMotionBlurFS = R"(
// The tile-based gather: samples along the neighbourhood's and the pixel's own motion, each
// weighted by depth order and by whether its smear reaches this pixel.
uniform sampler2D uColor;
uniform sampler2D uVel;
uniform sampler2D uNeighbor;
uniform sampler2D uDepth;
uniform vec2 uTexel;
uniform vec2 uOutScale;
uniform int uTile;
uniform int uMaxSamples;
uniform float uZa;
uniform float uZb;
uniform float uSoftZ;
uniform float uCore;
layout(location = 0) out vec4 oColor;
float ign(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }
float linearZ(vec2 renderPx) {
    float d = texture(uDepth, renderPx * uTexel).r;
    return uZb / (2.0 * d - 1.0 - uZa);
}
float cone(float d, float l) { return clamp(1.0 - d / l, 0.0, 1.0); }
float cylinder(float d, float l) { return 1.0 - smoothstep(0.95 * l, 1.05 * l, d); }
void main() {
    vec2 pixel = gl_FragCoord.xy;
    vec2 renderPx = pixel / uOutScale;
    vec4 cX = texture(uColor, pixel / (vec2(1.0) / uTexel * uOutScale));
    vec2 jitter = (vec2(ign(pixel + 31.0), ign(pixel + 71.0)) - 0.5) * float(uTile);
    vec2 tileCount = vec2(textureSize(uNeighbor, 0));
    vec2 tileUv = (renderPx + jitter) / float(uTile) / tileCount;
    vec2 vN = 0.5 * texture(uNeighbor, tileUv).xy;
    if (length(vN) < 0.5) {
        oColor = cX;
        return;
    }
    vec2 vX = 0.5 * texture(uVel, renderPx * uTexel).xy;
    float lX = max(length(vX), 0.5);
    float zX = linearZ(renderPx);
    float j = ign(pixel) - 0.5;
    int S = int(clamp(floor(length(vN) * uOutScale.y / 5.0), 8.0, float(uMaxSamples)));
    float weight = lX > 1.0 ? max(1.0 / lX, uCore * 0.5 * float(S)) : 1.0 / lX;
    vec3 sum = cX.rgb * weight;
    float weights = weight;
    for (int i = 0; i < 64; ++i) {
        if (i >= S) break;
        float t = -1.0 + 2.0 * (float(i) + j + 1.0) / (float(S) + 1.0);
        vec2 dir = (i % 2 == 0 || lX < 1.0) ? vN : vX;
        vec2 offset = dir * t;
        vec2 yPx = renderPx + offset;
        vec3 cY = texture(uColor, yPx * uTexel).rgb;
        float zY = linearZ(yPx);
        float lY = max(0.5 * length(texture(uVel, yPx * uTexel).xy), 0.5);
        float f = clamp(1.0 - (zY - zX) / uSoftZ, 0.0, 1.0);
        float b = clamp(1.0 - (zX - zY) / uSoftZ, 0.0, 1.0);
        float d = length(offset);
        float w = f * cone(d, lY) + b * cone(d, lX) + 2.0 * cylinder(d, lY) * cylinder(d, lX);
        sum += cY * w;
        weights += w;
    }
    oColor = vec4(sum / weights, cX.a);
}
)";

} // namespace vorn::shaders

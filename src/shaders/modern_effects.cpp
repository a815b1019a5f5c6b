// Gameplay effect programs of the modern pipeline: explosion shells, hit looks and hit
// sparks, guide arrows with their ground capture, pick-up markers and texts, missile
// flames, special-move trails, glass shards and the blast warp.
#include "shaders/modern.h"

namespace vorn::shaders {

// Needs a surfaceNormal function ahead of it, which gets the world matrix's upper 3 by 3 part to
// turn the normal. vModel stays in model space, so patterns built on it stick to the mesh while it
// moves or grows. The outputs match the inputs of both kShellFS and kPickupTextFS, so a change of
// a name or type here must be made in those two as well.
const char* const kShellVS = R"(
// A mesh drawn as an effect: world position, normal, model position and uv for the stage.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vModel;
out vec2 vUV;
void main() {
    vec4 w = uWorld * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = surfaceNormal(mat3(uWorld), aNormal);
    vModel = aPos;
    vUV = aUV;
    gl_Position = uProj * uView * w;
}
)";

// uT is the age from 0 to 1 and must not exceed 1, as pow is undefined for a negative base. The
// three noise weights add up to 1, so n stays between 0 and 1 and can be compared with the rising
// cut. At t = 0.5 the cut is 0.425: fire below that is gone, it is solid from 0.545, and the band
// up to 0.505 glows as the rim of a hole. The white flash ends at t = 0.25. The colour is already
// multiplied by its coverage while alpha is just 0.4 of it, so premultiplied blending mostly adds
// light.
const char* const kShellFS = R"(
// The 2001 shell's texture shape filled with churning fire that burns holes as it ages.
in vec3 vWorld;
in vec3 vNormal;
in vec3 vModel;
in vec2 vUV;
uniform sampler2D uTex;
uniform bool uTexAlpha;
uniform vec3 uCamPos;
uniform float uT;
uniform float uTime;
uniform float uScale;
uniform float uSeed;
layout(location = 0) out vec4 oColor;
float hash3(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }
float noise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash3(i), hash3(i + vec3(1, 0, 0)), u.x), mix(hash3(i + vec3(0, 1, 0)), hash3(i + vec3(1, 1, 0)), u.x), u.y),
               mix(mix(hash3(i + vec3(0, 0, 1)), hash3(i + vec3(1, 0, 1)), u.x), mix(hash3(i + vec3(0, 1, 1)), hash3(i + vec3(1, 1, 1)), u.x), u.y),
               u.z);
}
void main() {
    vec3 N = normalize(vNormal);
    vec3 V = normalize(uCamPos - vWorld);
    float edge = 1.0 - abs(dot(N, V));
    vec4 tex = texture(uTex, vUV);
    float mask = uTexAlpha ? tex.a : max(tex.r, max(tex.g, tex.b));
    if (mask < 0.02) discard;
    float d = length(vModel) * uScale;
    vec3 q = vec3(vUV * 14.0, 4.0 * d - 2.5 * uTime) + vec3(uSeed, 0.7 * uSeed, 0.0);
    float n = 0.55 * noise3(q) + 0.3 * noise3(2.1 * q + 3.7) + 0.15 * noise3(4.3 * q - 1.3);
    float t = uT;
    float cut = 1.05 * t - 0.1;
    float body = smoothstep(cut, cut + 0.12, n);
    if (body <= 0.0) discard;
    float rim = 1.0 - smoothstep(0.0, 0.08, n - cut);
    vec3 fire = mix(vec3(0.9, 0.18, 0.03), vec3(1.0, 0.62, 0.18), smoothstep(0.35, 0.75, n));
    float white = max(1.0 - 4.0 * t, 0.0);
    fire = mix(fire, vec3(1.0, 0.92, 0.75), white * white * smoothstep(0.5, 0.9, n));
    float heat = 2.2 * pow(1.0 - t, 1.5) + 0.5;
    float a = mask * body * (0.45 + 0.55 * edge) * pow(1.0 - t, 0.8) * 0.7;
    vec3 colour = fire * heat * a + vec3(1.0, 0.5, 0.12) * rim * body * mask * 2.0 * (1.0 - t);
    oColor = vec4(colour, 0.4 * a);
}
)";

// The corners arrive in world space, so there is no model matrix. The kind travels as a float in
// aPos.w, and adding 0.5 before truncation keeps a value such as 1.9999 from becoming 1. vKind is
// flat and comes from one vertex of each triangle, so all corners of a quad must carry the same
// kind. aInfo, aCol and aPar pass through unchanged, and the meaning of aPar depends on the kind.
const char* const kHitLooksVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aInfo;
layout(location = 2) in vec4 aCol;
layout(location = 3) in vec4 aPar;
uniform mat4 uView;
uniform mat4 uProj;
out vec4 vInfo;
out vec4 vCol;
out vec4 vPar;
flat out int vKind;
void main() {
    gl_Position = uProj * uView * vec4(aPos.xyz, 1.0);
    vInfo = aInfo;
    vCol = aCol;
    vPar = aPar;
    vKind = int(aPos.w + 0.5);
}
)";

const char* const kHitLooksFS = R"(
// The remaster's hit look: flash, star glint, spark capsules and rings, all from the quad's uv.
in vec4 vInfo;
in vec4 vCol;
in vec4 vPar;
flat in int vKind;
layout(location = 0) out vec4 oColor;
float hash1(float n) { return fract(sin(n) * 43758.5453); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise2(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1, 0)), u.x), mix(hash2(i + vec2(0, 1)), hash2(i + vec2(1, 1)), u.x), u.y);
}
float inside(float edge, float d) {
    float w = 0.75 * fwidth(d) + 1e-5;
    return 1.0 - smoothstep(edge - w, edge + w, d);
}
float star(vec2 uv, int n, float halfWidth, float vary, float base, float seed, float widthScale) {
    float best = 0.0;
    for (int i = 0; i < 12; ++i) {
        if (i >= n) break;
        float fi = float(i);
        float a = base + 6.2831853 * fi / float(n) + (hash1(seed + 3.1 * fi) - 0.5) * vary * (6.2831853 / float(n)) * 0.6;
        float len = vary > 0.01 ? mix(0.42, 1.0, hash1(1.7 * seed + 5.3 * fi)) : ((i & 1) == 0 ? 1.0 : 0.45);
        vec2 dir = vec2(cos(a), sin(a));
        float along = dot(uv, dir);
        if (along < 0.0) continue;
        float across = abs(dot(uv, vec2(-dir.y, dir.x)));
        float hw = halfWidth * widthScale * max(1.0 - along / len, 0.0);
        best = max(best, inside(hw, across));
    }
    return best;
}
void main() {
    vec2 uv = vInfo.xy;
    float seed = vInfo.w;
    vec3 colour = vCol.rgb;
    float peak = max(colour.r, max(colour.g, colour.b));
    vec3 rgb;
    float shape;
    if (vKind == 0) {
        float r = length(uv);
        float core = exp(-r * r * vPar.x);
        float halo = exp(-r * vPar.y) * (1.0 - smoothstep(0.55, 1.0, r));
        rgb = colour * halo + vPar.z * core;
        shape = 1.0;
    } else if (vKind == 1) {
        float r = length(uv);
        int n = int(vPar.x + 0.5);
        float outer = max(star(uv, n, vPar.y, vPar.z, vPar.w, seed, 1.0), inside(1.7 * vPar.y, r));
        float inner = max(star(uv, n, vPar.y, vPar.z, vPar.w, seed, 0.42), inside(0.8 * vPar.y, r));
        rgb = mix(colour, vec3(1.25 * peak), inner);
        shape = outer;
    } else if (vKind == 2) {
        float L = max(vPar.x, 1.0);
        vec2 p = vec2(uv.x * L, uv.y);
        float ends = L - 1.0;
        float x = clamp(p.x, -ends, ends);
        float h = ends > 0.0 ? (x + ends) / (2.0 * ends) : 1.0;
        float d = length(p - vec2(x, 0.0));
        float radius = mix(vPar.y, 1.0, h);
        float body = 1.0 - smoothstep(0.3 * radius, radius, d);
        float core = 1.0 - smoothstep(0.0, 0.5 * radius, d);
        shape = body * mix(0.3, 1.0, h);
        rgb = mix(colour, vec3(peak), core * h * vPar.z);
    } else {
        float r = length(uv);
        float d = r - vPar.x;
        float th = max(vPar.y, 1.5 * fwidth(r));
        float ring = d > 0.0 ? exp(-d * d / (0.12 * th * th)) : exp(-d * d / (th * th));
        ring *= mix(0.4, 1.0, noise2(uv / max(r, 1e-4) * 2.6 + vec2(3.7 * seed, seed)));
        if (vPar.z < 3.14) {
            float a = atan(uv.y, uv.x);
            float diff = abs(mod(a - vPar.w + 3.1415927, 6.2831853) - 3.1415927);
            ring *= 1.0 - smoothstep(0.55 * vPar.z, vPar.z, diff);
        }
        rgb = mix(colour, vec3(peak), 0.6 * clamp(ring * ring, 0.0, 1.0));
        shape = ring;
    }
    if (shape < 0.002) discard;
    oColor = vec4(rgb * shape, 0.0);
}
)";

// Quads already placed in the world with their frame and tint: the hit sparks and the
// missiles' flames.
const char* const kWorldQuadVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aInfo;
layout(location = 2) in vec4 aTint;
uniform mat4 uView;
uniform mat4 uProj;
out vec4 vInfo;
out vec4 vTint;
void main() {
    gl_Position = uProj * uView * vec4(aPos.xyz, 1.0);
    vInfo = aInfo;
    vTint = aTint;
}
)";

const char* const kHitFS = R"(
// A hit-spark sheet frame, decoded from sRGB and boosted where it is hot; a blocked blow's
// sparks turn grey before their blue tint.
in vec4 vInfo;
in vec4 vTint;
uniform sampler2D uTex;
uniform vec2 uGrid;
uniform float uHotBoost;
layout(location = 0) out vec4 oColor;
void main() {
    float f = vInfo.z + 0.5;
    vec2 cell = vec2(floor(mod(f, uGrid.x)), floor(f / uGrid.x));
    vec2 uv = (cell + clamp(vInfo.xy, 0.002, 0.998)) / uGrid;
    vec3 s = pow(texture(uTex, uv).rgb, vec3(2.2));
    float lum = dot(s, vec3(0.2126, 0.7152, 0.0722));
    vec3 base = mix(s, vec3(lum), vTint.a) * vTint.rgb;
    vec3 c = base * (1.0 + uHotBoost * lum * lum);
    if (max(c.r, max(c.g, c.b)) < 0.002) discard;
    oColor = vec4(c, 1.0);
}
)";

// The captured depth is read as a linear share of uGroundY.y below the top: with top 10, depth 20
// and d = 0.25 the ground is at height 5. Adding aPos.y keeps the mesh's own thickness, and uLift
// holds it clear of the surface. A depth of 1 means that nothing was captured there, so the vertex
// keeps its undraped height. textureLod names the level because a vertex stage has no derivatives
// to choose one. g.y grows with world z, and the capture must be laid out the same way. Draping
// does not change the normal.
const char* const kArrowGlowVS = R"(
// A guide arrow, draped on the ground captured under it when it lies flat.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
uniform sampler2D uGround;
uniform vec4 uGroundBox; // centre x, z, half sizes x, z
uniform vec2 uGroundY;   // top, depth
uniform bool uDrape;
uniform float uLift;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
void main() {
    vec4 w = uWorld * vec4(aPos, 1.0);
    if (uDrape) {
        vec2 g = (w.xz - uGroundBox.xy) / uGroundBox.zw * 0.5 + 0.5;
        float d = textureLod(uGround, g, 0.0).r;
        if (d < 1.0) w.y = uGroundY.x - d * uGroundY.y + uLift + aPos.y;
    }
    vWorld = w.xyz;
    vNormal = surfaceNormal(mat3(uWorld), aNormal);
    vUV = aUV;
    gl_Position = uProj * uView * w;
}
)";

// uSpan maps the texture's u to 0 at the tail and 1 at the tip, with the difference kept above
// zero for the division. The band's centre runs from -0.25 to 1.25, so it has faded to about
// 0.0005 at either end when fract wraps, and no jump shows. The colour is weighted by the mask but
// alpha by the mask times uGlow.w, which under premultiplied blending sets how far the ground
// darkens beneath the added glow. uFade scales both, so the arrow disappears evenly.
const char* const kArrowGlowFS = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
uniform sampler2D uTex;
uniform float uTime;
uniform vec4 uGlow; // glow, band strength, band runs per second, ground darkening
uniform vec2 uSpan; // u at the tail and at the tip
uniform float uFade;
layout(location = 0) out vec4 oColor;
void main() {
    float mask = texture(uTex, vUV).a;
    if (mask < 0.01) discard;
    float along = clamp((vUV.x - uSpan.x) / max(uSpan.y - uSpan.x, 1e-4), 0.0, 1.0);
    float core = 1.0 - smoothstep(0.0, 0.75, abs(vUV.y - 0.5) * 2.0);
    float head = fract(uTime * uGlow.z) * 1.5 - 0.25;
    float b = (along - head) / 0.09;
    float band = exp(-b * b);
    vec3 red = mix(vec3(1.0, 0.05, 0.02), vec3(1.0, 0.26, 0.03), along);
    vec3 colour = red * (uGlow.x * (0.7 + 0.3 * along) + uGlow.y * band) + vec3(1.0, 0.32, 0.12) * uGlow.x * 0.3 * core * core;
    oColor = vec4(colour * mask, mask * uGlow.w) * uFade;
}
)";

// uViewProj must be orthographic and cover the box that kArrowGlowVS gets as uGroundBox and
// uGroundY. That text turns the stored depth back into a height by a plain multiplication, which a
// perspective depth would not allow.
const char* const kGroundDepthVS = R"(
// The casters under a guide arrow, seen from above: depth only.
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUV;
uniform mat4 uWorld;
uniform mat4 uViewProj;
out vec2 vUV;
void main() {
    vUV = aUV;
    gl_Position = uViewProj * (uWorld * vec4(aPos, 1.0));
}
)";

// There is no colour output, as the depth buffer is the result. Discarding the cut-out texels at a
// fixed 0.5 lets the surface beneath show in the capture, so the arrow lies on that instead of on
// the holes of a leaf or grating.
const char* const kGroundDepthFS = R"(
in vec2 vUV;
uniform sampler2D uTex;
uniform bool uAlphaTest;
void main() {
    if (uAlphaTest && texture(uTex, vUV).a < 0.5) discard;
}
)";

// Draw 36 vertices. The bits of a corner number choose the sides: corner 5 is binary 101, so x and
// z are on their positive sides and y is at the bottom. The box reaches from 0.6 below the floor
// point to 0.3 above it and 1.1 radii sideways, which encloses the limits in kMarkerFS; widen both
// together or the ring will be cut off. kMarkerFS gives the same result for either side of the
// box, so drawing front and back faces would blend the ring twice.
const char* const kMarkerVS = R"(
// A pick-up's marker: a box round its floor point made from the vertex number alone.
uniform mat4 uView;
uniform mat4 uProj;
uniform vec4 uMarker; // floor point, radius
void main() {
    const int corners[36] = int[36](0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6,
                                    1, 3, 5, 3, 7, 5);
    int k = corners[gl_VertexID % 36];
    vec3 c = vec3(float((k & 1) * 2 - 1), float((k >> 1) & 1), float(((k >> 2) & 1) * 2 - 1));
    vec3 p = vec3(uMarker.x + c.x * uMarker.w * 1.1, uMarker.y - 0.6 + c.y * 0.9, uMarker.z + c.z * uMarker.w * 1.1);
    gl_Position = uProj * uView * vec4(p, 1.0);
}
)";

// The depth is taken back to a world point, and the derivatives of that point give the surface
// normal. Its sign depends on the view, hence the abs; 0.75 admits slopes up to about 41 degrees,
// which keeps the ring off walls. uPhase runs from 0 to 1 and carries the pulse from the centre to
// 0.97 R while it dims: at 0.75 its strength is 1.3 * 0.5 = 0.65. The steady ring stays at 0.62 R.
// Alpha is 0 and the light is added, so fog fades it to nothing instead of mixing in a fog colour.
const char* const kMarkerFS = R"(
// The pulsing red ring on the surface the depth shows under the pick-up.
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform vec3 uCamPos;
uniform vec2 uViewport;
uniform vec4 uMarker;
uniform float uPhase;
uniform float uTime;
uniform float uStrength;
uniform bool uFogEnable;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 uv = gl_FragCoord.xy / uViewport;
    float depth = texture(uDepth, uv).r;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec3 p = (uInvView * vec4(v.xyz / v.w, 1.0)).xyz;
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    float R = uMarker.w;
    float dy = p.y - uMarker.y;
    float d = length(p.xz - uMarker.xz);
    if (dy < -0.6 || dy > 0.3 || abs(n.y) < 0.75 || d > 1.05 * R) discard;
    float radius = mix(0.06, 0.97 * R, uPhase);
    float w = mix(0.02, 0.05, uPhase);
    float pulse = exp(-(d - radius) * (d - radius) / (w * w)) * sqrt(1.0 - uPhase) * 1.3;
    float s = (d - 0.62 * R) / 0.022;
    float steady = exp(-s * s) * (0.75 + 0.25 * sin(5.0 * uTime));
    float glow = 0.1 * (1.0 - smoothstep(0.0, 0.62 * R, d));
    float k = (pulse + steady + glow) * (1.0 - smoothstep(0.98 * R, 1.05 * R, d));
    if (uFogEnable) k *= 1.0 - clamp((length(p - uCamPos) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
    oColor = vec4(vec3(4.0, 0.3, 0.18) * k * uStrength, 0.0);
}
)";

// The abs in facing lights both sides of a letter alike. The white core follows the fourth power
// of facing, so it falls to 0.0625 where facing is 0.5 and stays on the surfaces turned to the
// eye. The shine is a band running through world space 0.9 times a second. It is centred at s =
// 0.5, far from where fract wraps, so the jump from 1 to 0 is invisible. uFade scales colour and
// alpha together, as premultiplied blending needs.
const char* const kPickupTextFS = R"(
// A power-up's 3D text glowing, its letters' shapes inside their glow.
in vec3 vWorld;
in vec3 vNormal;
in vec3 vModel;
in vec2 vUV;
uniform vec3 uEye;
uniform vec3 uColor;
uniform vec4 uLook; // glow, edge darkening, white core, shine
uniform float uTime;
uniform float uFade;
layout(location = 0) out vec4 oColor;
void main() {
    float facing = abs(dot(normalize(vNormal), normalize(uEye - vWorld)));
    float s = fract(dot(vWorld, vec3(0.6, 0.35, 0.6)) * 0.8 - 0.9 * uTime);
    float b = (s - 0.5) / 0.06;
    float shine = exp(-b * b);
    float lit = mix(1.0 - uLook.y, 1.0, smoothstep(0.2, 0.8, facing));
    float f2 = facing * facing;
    vec3 colour = uColor * uLook.x * lit + vec3(1.0) * (uLook.z * f2 * f2 + uLook.w * shine * facing);
    oColor = vec4(colour, 1.0) * uFade;
}
)";

// vInfo.z below 0.5 draws the flame and anything else the glow. Along the flame x is 0 at the
// nozzle, and the noise sets its length between 0.72 and 1: with n = 0.5 the length is 0.86, so x
// = 0.43 is half way and the width there is 0.39. The discard at xl >= 1 also keeps negative bases
// out of the pow calls below it. Subtracting t from the noise coordinate makes the flicker stream
// away from the nozzle, and the seed keeps several missiles from flickering in step. Of the tint
// just x is used, as a brightness.
const char* const kFlameFS = R"(
// A missile's flickering exhaust flame, or the soft glow at its nozzle.
in vec4 vInfo;
in vec4 vTint;
uniform float uTime;
layout(location = 0) out vec4 oColor;
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float vn(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1, 0)), u.x), mix(hash2(i + vec2(0, 1)), hash2(i + vec2(1, 1)), u.x), u.y);
}
void main() {
    float x = vInfo.x;
    float y = vInfo.y;
    float seed = vInfo.w;
    vec3 colour;
    if (vInfo.z < 0.5) {
        float t = 24.0 * uTime + 13.0 * seed;
        float n = 0.6 * vn(vec2(6.0 * x - t, 2.0 * y + seed)) + 0.4 * vn(vec2(14.0 * x - 1.7 * t, 4.5 * y - seed));
        float len = 0.72 + 0.28 * n;
        float xl = x / len;
        if (xl >= 1.0) discard;
        float w = mix(0.62, 0.16, xl) * (0.85 + 0.3 * n);
        float body = exp(-y * y / (w * w)) * pow(1.0 - xl, 1.4) * (0.7 + 0.6 * n);
        float core = exp(-y * y / (0.1 * w * w)) * pow(1.0 - xl, 3.0);
        colour = vec3(1.0, 0.8, 0.45) * core * 3.5 + mix(vec3(1.0, 0.38, 0.06), vec3(0.75, 0.12, 0.02), xl) * body * 3.2;
    } else {
        float r2 = x * x + y * y;
        colour = vec3(1.0, 0.5, 0.15) * exp(-5.0 * r2) + vec3(1.0, 0.85, 0.6) * exp(-45.0 * r2) * 3.0;
    }
    colour *= vTint.x;
    if (max(colour.r, max(colour.g, colour.b)) < 0.002) discard;
    oColor = vec4(colour, 1.0);
}
)";

// The ribbon's vertices are already in world space. aPos.w is not a homogeneous coordinate but the
// position across the ribbon, with 0 in the middle and -1 and 1 at the edges, so the matrices get
// a w of 1 in its place.
const char* const kTrailVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uView;
uniform mat4 uProj;
out vec4 vColor;
out float vAcross;
void main() {
    gl_Position = uProj * uView * vec4(aPos.xyz, 1.0);
    vColor = aColor;
    vAcross = aPos.w;
}
)";

// At x = 0.15 core is 0.5, so the colour is 1.15 times the vertex colour; at 0.725 body is 0.5.
// Body enters both the colour and alpha, so the light falls off with its square and the edge
// darkens before it turns transparent. The blend function must be one and one minus source alpha,
// because multiplying by alpha again would dim the ribbon.
const char* const kTrailFS = R"(
// A special move's ribbon: soft edges, a lighter middle, premultiplied over the scene.
in vec4 vColor;
in float vAcross;
layout(location = 0) out vec4 oColor;
void main() {
    float x = abs(vAcross);
    float body = 1.0 - smoothstep(0.45, 1.0, x);
    float core = 1.0 - smoothstep(0.0, 0.3, x);
    vec3 colour = vColor.rgb * (body + 0.6 * core * core);
    float a = vColor.a * body;
    oColor = vec4(colour * a, a);
}
)";

// No state is kept: hashes of point, instance, break and seed repeat the same flight each frame.
// Two instances per point give two different shards. The landing loop starts at the break's ground
// and retries with higher floors found under the landing point, at most three times. A shard
// starting from rest 1.226 above its resting height lands after 0.5 s at speed 4.9; a bounce
// factor of 0.2 gives another 0.2 s, then a damped slide. Paths crossing a drop edge never land
// and fade within 1.2 s. Spin follows airborne, which stops growing at rest. aPoint.w must be from
// 0 to 11.
const char* const kShardVS = R"(
// Tempered glass of a broken prop: every shard's flight, landing, bounce and rest computed
// from the time since the break.
layout(location = 0) in vec4 aPoint;  // prop-local position, break index
layout(location = 1) in vec4 aNormal; // prop-local normal, point index
uniform mat4 uView;
uniform mat4 uProj;
uniform mat4 uBreakWorld[12];
uniform vec4 uBreakInfo[12];   // age, explosion, ground, seed
uniform vec4 uBreakCenter[12];
uniform vec4 uDropEdge[4];
uniform int uDropEdges;
uniform vec4 uFloor[16];       // min x, min z, max x, max z
uniform vec4 uFloorY[4];
uniform int uFloors;
out vec3 vWorld;
out vec3 vNormal;
out float vFade;
out float vSparkle;
const float G = 9.81;
vec3 hash3(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.xxy + p.yxx) * p.zyx);
}
float landTime(float y0, float vy, float h) { return (vy + sqrt(max(vy * vy + 2.0 * G * max(y0 - h, 0.0), 0.0))) / G; }
float floorAt(vec2 xz, float top, float base) {
    float best = base;
    for (int i = 0; i < 16; ++i) {
        if (i >= uFloors) break;
        vec4 b = uFloor[i];
        float y = uFloorY[i / 4][i % 4];
        if (xz.x >= b.x && xz.x <= b.z && xz.y >= b.y && xz.y <= b.w && y > best && y <= top) best = y;
    }
    return best;
}
bool crosses(vec2 a, vec2 b, vec4 e) {
    vec2 r = b - a;
    vec2 s = e.zw - e.xy;
    float den = r.x * s.y - r.y * s.x;
    if (abs(den) < 1e-8) return false;
    vec2 q = e.xy - a;
    float t = (q.x * s.y - q.y * s.x) / den;
    float u = (q.x * r.y - q.y * r.x) / den;
    return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}
mat3 axisAngle(vec3 axis, float a) {
    float c = cos(a), s = sin(a), t = 1.0 - c;
    vec3 n = axis;
    return mat3(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y,
                t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x,
                t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c);
}
void main() {
    int b = int(aPoint.w + 0.5);
    vec4 info = uBreakInfo[b];
    float age = info.x;
    bool ex = info.y > 0.5;
    float sid = 2.0 * aNormal.w + float(gl_InstanceID & 1);
    vec3 h1 = hash3(vec3(sid, 13.7 * float(b) + info.w, 1.3));
    vec3 h2 = hash3(71.3 * h1 + 4.1);
    vec3 h3 = hash3(37.9 * h2 + 8.6);
    mat4 world = uBreakWorld[b];
    vec3 p0 = (world * vec4(aPoint.xyz, 1.0)).xyz + (h3 - 0.5) * 0.02;
    vec3 nrm = surfaceNormal(mat3(world), aNormal.xyz);
    vec2 rxz = p0.xz - uBreakCenter[b].xz;
    vec3 radial = length(rxz) < 0.001 ? nrm : vec3(rxz.x, 0.0, rxz.y) / length(rxz);
    vec3 vel = ex ? nrm * mix(2.0, 7.5, h1.x) + radial * mix(0.5, 3.5, h1.y) + vec3(0.0, mix(1.0, 5.0, h1.z), 0.0) + (h2 - 0.5) * 2.5
                  : nrm * mix(0.15, 0.75, h1.x) + (h2 - 0.5) * vec3(0.4, 0.3, 0.4) + vec3(0.0, mix(-0.3, 0.5, h1.z), 0.0);
    float delay = ex ? 0.05 * h3.y : 0.18 * h3.y;
    float t = max(age - delay, 0.0);
    float lie = 0.004 + 0.006 * h2.z;
    float top = p0.y + max(vel.y, 0.0) * max(vel.y, 0.0) / (2.0 * G);
    float gy = info.z;
    float t1 = landTime(p0.y, vel.y, gy + lie);
    for (int k = 0; k < 3; ++k) {
        vec2 land = p0.xz + vel.xz * t1;
        float f = floorAt(land, top, gy);
        if (f == gy) break;
        float tf = landTime(p0.y, vel.y, f + lie);
        if (f > gy && floorAt(p0.xz + vel.xz * tf, top, gy) < f) break;
        gy = f;
        t1 = tf;
    }
    float rest = gy + lie;
    bool lost = false;
    vec2 landing = p0.xz + vel.xz * t1;
    for (int k = 0; k < 4; ++k) {
        if (k >= uDropEdges) break;
        if (crosses(uBreakCenter[b].xz, landing, uDropEdge[k])) lost = true;
    }
    vec3 pos;
    float airborne;
    if (t < t1 || lost) {
        pos = p0 + vel * t - vec3(0.0, 0.5 * G * t * t, 0.0);
        airborne = t;
    } else {
        vec3 bv = vec3(0.35 * vel.x, abs(vel.y - G * t1) * mix(0.12, 0.3, h3.x), 0.35 * vel.z);
        float t2 = 2.0 * bv.y / G;
        float tb = t - t1;
        vec3 landed = vec3(landing.x, rest, landing.y);
        if (tb < t2) {
            pos = landed + vec3(bv.x * tb, bv.y * tb - 0.5 * G * tb * tb, bv.z * tb);
            airborne = t1 + 0.5 * tb;
        } else {
            float ts = tb - t2;
            vec3 slideStart = landed + vec3(bv.x, 0.0, bv.z) * t2;
            pos = slideStart + vec3(bv.x, 0.0, bv.z) * 0.6 * (1.0 - exp(-5.0 * ts)) / 5.0;
            pos.y = rest;
            airborne = t1 + 0.5 * t2;
        }
    }
    float settle = lost ? 0.0 : smoothstep(t1, t1 + 0.35, t);
    bool isShard = h1.y > 0.75;
    float size = isShard ? mix(0.015, 0.05, h3.x * h3.x) : mix(0.0045, 0.012, h3.x);
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    int vid = gl_VertexID % 6;
    vec2 c = corners[vid];
    if (isShard) {
        c.x *= mix(0.4, 1.0, h1.z);
        if (corners[vid] == vec2(1.0, 1.0)) c *= 0.2;
    }
    c += (hash3(vec3(sid, float(vid), 2.0)).xy - 0.5) * 0.4;
    vec3 local = vec3(c * size, 0.0);
    mat3 air = axisAngle(normalize(h3 - 0.5 + 1e-4), 6.2831853 * h1.x + mix(8.0, 34.0, h2.x) * airborne);
    mat3 lying = mat3(1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
    float ang = 6.2831853 * h3.z;
    mat3 restRot = axisAngle(vec3(cos(ang), 0.0, sin(ang)), (h1.z - 0.5) * (isShard ? 0.5 : 1.3))
                 * axisAngle(vec3(0.0, 1.0, 0.0), 6.2831853 * h2.y) * lying;
    vec3 offset = mix(air * local, restRot * local, settle);
    vNormal = normalize(mix(air * vec3(0.0, 0.0, 1.0), restRot * vec3(0.0, 0.0, 1.0), settle));
    vWorld = pos + offset;
    float fade = 1.0 - smoothstep(38.0, 45.0, age);
    if (lost) fade *= 1.0 - smoothstep(t1, t1 + 1.2, t);
    vFade = fade;
    vSparkle = h2.x;
    gl_Position = uProj * uView * vec4(vWorld, 1.0);
}
)";

// The normal is turned towards the eye, so both sides of a flat shard are lit. Reflection rises
// from 0.04 face on to 1 at a grazing angle, and alpha rises with it, from about 0.44 without a
// glint. Without an environment map the reflection is a gradient from twice the ambient light
// below to six times above. A light five units away counts for 1 / (1 + 0.12 * 25) = 0.25. The
// colour is multiplied by vFade but not by alpha, so with premultiplied blending highlights keep
// their full strength on clear glass and still vanish with the shard.
const char* const kShardFS = R"(
in vec3 vWorld;
in vec3 vNormal;
in float vFade;
in float vSparkle;
uniform vec3 uCamPos;
uniform vec3 uLightPos[4];
uniform vec3 uLightColor[4];
uniform vec3 uAmbient;
uniform samplerCube uEnvMap;
uniform bool uHasEnv;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 V = normalize(uCamPos - vWorld);
    vec3 N = normalize(vNormal);
    if (dot(N, V) < 0.0) N = -N;
    float nv = max(dot(N, V), 0.0);
    float F = 0.04 + 0.96 * pow(1.0 - nv, 5.0);
    vec3 R = reflect(-V, N);
    vec3 env = uHasEnv ? textureLod(uEnvMap, R, 0.0).rgb : mix(2.0 * uAmbient, 6.0 * uAmbient, 0.5 * R.y + 0.5);
    vec3 colour = vec3(0.6, 0.78, 0.74) * 0.03 + env * (1.3 * F + 0.08);
    float glint = 0.0;
    vec3 lit = 1.6 * uAmbient;
    for (int i = 0; i < 4; ++i) {
        vec3 toLight = uLightPos[i] - vWorld;
        float d2 = dot(toLight, toLight);
        vec3 L = toLight * inversesqrt(max(d2, 1e-8));
        float rl = max(dot(R, L), 0.0);
        float s = 60.0 * pow(rl, 220.0) + 0.6 * pow(rl, 30.0);
        float att = 1.0 / (1.0 + 0.12 * d2);
        colour += uLightColor[i] * s * att;
        glint += s * att;
        lit += uLightColor[i] * (0.35 + 0.65 * abs(dot(N, L))) / (1.0 + 0.12 * d2);
    }
    colour += vec3(0.25, 0.4, 0.35) * pow(1.0 - nv, 3.0) * 0.15;
    colour += vec3(0.72, 0.84, 0.8) * lit * (0.1 + 0.12 * vSparkle);
    float alpha = clamp(0.42 + 0.5 * F + 0.5 * glint, 0.0, 1.0) * vFade;
    oColor = vec4(colour * vFade, alpha);
}
)";

} // namespace vorn::shaders

// Atmosphere programs of the modern pipeline: smoke puffs and steam, rain, the night sky,
// light cones and beam lamps, lens flares, fog banks, volumetric smoke and the blast warp.
#include "shaders/modern.h"

namespace vorn::shaders {

// Value noise and fbm shared by the billboard smoke and the steam.
#define VORN_PUFF_NOISE_GLSL                                                                                           \
    "float puffHash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }\n"                         \
    "float vnoise(vec2 p) {\n"                                                                                         \
    "    vec2 i = floor(p);\n"                                                                                         \
    "    vec2 f = fract(p);\n"                                                                                         \
    "    vec2 u = f * f * (3.0 - 2.0 * f);\n"                                                                          \
    "    return mix(mix(puffHash(i), puffHash(i + vec2(1, 0)), u.x), mix(puffHash(i + vec2(0, 1)),\n"                  \
    "               puffHash(i + vec2(1, 1)), u.x), u.y);\n"                                                           \
    "}\n"                                                                                                              \
    "float fbm(vec2 p, float lacunarity) {\n"                                                                          \
    "    float s = 0.0;\n"                                                                                             \
    "    float a = 0.5;\n"                                                                                             \
    "    for (int i = 0; i < 4; ++i) {\n"                                                                              \
    "        s += a * vnoise(p);\n"                                                                                    \
    "        p = p * lacunarity + 1.3;\n"                                                                              \
    "        a *= 0.5;\n"                                                                                              \
    "    }\n"                                                                                                          \
    "    return s;\n"                                                                                                  \
    "}\n"

// The scene's view depth at a pixel, for the soft depth tests.
#define VORN_SCENE_DEPTH_GLSL                                                                                          \
    "float sceneViewDepth(vec2 px) {\n"                                                                                \
    "    vec2 uv = px / uViewport;\n"                                                                                  \
    "    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);\n"                          \
    "    return abs(v.z / v.w);\n"                                                                                     \
    "}\n"

// Dividing gl_InstanceID by uPerSource, which must be above zero, gives the source and the
// remainder gives the puff, so no vertex attribute is read. The offset float(i) / uPerSource
// spreads a source's puffs evenly over their life. At phase 0.5 the age is 1.05 s, the rise 0.05 +
// 1.3125 - 0.0882 = 1.27 and the half-width 0.33. vAlpha is 0 at both ends of the phase, which
// hides the jump back to the source. The corner is added after uView, so the quad faces the eye.
// uLight holds three entries a source, at heights 0, 1.5 and 3.5.
const char* const kSmokeVS = R"(
// Billboard smoke puffs over up to 16 sources, 26 puffs a source, each living 2.1 s.
uniform mat4 uView;
uniform mat4 uProj;
uniform float uTime;
uniform vec4 uSources[16];
uniform vec3 uLight[48];
uniform vec3 uAmbient;
uniform vec2 uWind;
uniform int uPerSource;
out vec2 vCorner;
out vec2 vNoise;
out float vAge;
out float vAlpha;
out float vDepth;
out vec3 vLight;
float h(float n) { return fract(43758.5453 * sin(n)); }
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    int source = gl_InstanceID / uPerSource;
    int i = gl_InstanceID % uPerSource;
    vec4 src = uSources[source];
    float seed = 13.7 * src.w + 1.618 * float(i);
    float phase = fract(uTime / 2.1 + float(i) / float(uPerSource) + h(src.w));
    float age = 2.1 * phase;
    vec3 p = src.xyz + vec3(0.0, 0.05 + 1.25 * age - 0.08 * age * age, 0.0);
    p.xz += uWind * 0.12 * age * age + vec2(sin(3.1 * age + seed), cos(2.6 * age + 1.3 * seed)) * 0.07 * age
          + (vec2(h(seed), h(seed + 1.7)) - 0.5) * 0.25;
    float size = 0.12 + 0.2 * age;
    float rot = 6.2831853 * h(seed + 3.1) + age * (h(seed + 5.3) - 0.5) * 2.0;
    vec2 c = corners[gl_VertexID % 6];
    vec2 rc = vec2(c.x * cos(rot) - c.y * sin(rot), c.x * sin(rot) + c.y * cos(rot));
    vec4 eye = uView * vec4(p, 1.0);
    eye.xy += rc * size;
    gl_Position = uProj * eye;
    vCorner = c;
    vNoise = rc * 0.55 + 10.0 * vec2(h(seed + 7.7), h(seed + 9.1));
    vAge = age;
    vAlpha = smoothstep(0.0, 0.1, phase) * pow(1.0 - phase, 1.6);
    vDepth = abs(eye.z);
    float y = p.y - src.y;
    vec3 l0 = uLight[source * 3], l1 = uLight[source * 3 + 1], l2 = uLight[source * 3 + 2];
    vLight = uAmbient + (y < 1.5 ? mix(l0, l1, clamp(y / 1.5, 0.0, 1.0)) : mix(l1, l2, clamp((y - 1.5) / 2.0, 0.0, 1.0)));
}
)";

// The pieces must stay in this order: sceneViewDepth reads uDepth, uInvProj and uViewport, and
// GLSL wants them declared first. Two vnoise lookups bend the fbm coordinates, and the -0.6 * vAge
// term makes the pattern climb within the puff. In the middle shape is 1, so noise of 0.5 gives d
// = 1.35 - 0.425 = 0.925; near the rim the same noise leaves nothing, which frays the edge. The
// depth fade avoids a hard line where the quad cuts geometry: a puff 0.3 in front of a wall keeps
// half its opacity. The colour leaves multiplied by a, so blending must not multiply it again.
const char* const kSmokeFS =
    "\n// A billowing puff, thick parts shading themselves, soft against the scene.\n" VORN_PUFF_NOISE_GLSL
    "uniform sampler2D uDepth;\nuniform mat4 uInvProj;\n"
    "uniform vec2 uViewport;\n" VORN_SCENE_DEPTH_GLSL R"(
in vec2 vCorner;
in vec2 vNoise;
in float vAge;
in float vAlpha;
in float vDepth;
in vec3 vLight;
uniform float uDensity;
uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
void main() {
    float r = length(vCorner);
    if (r > 1.0) discard;
    vec2 q = 1.8 * vNoise + vec2(0.0, -0.6 * vAge);
    float n = fbm(q + vec2(vnoise(0.8 * q + 0.7 * vAge), vnoise(0.8 * q - 0.5 * vAge)) * 1.1, 2.03);
    float shape = 1.0 - smoothstep(0.25, 1.0, r);
    float d = clamp(1.35 * shape - 0.85 * (1.0 - n), 0.0, 1.0);
    float a = d * vAlpha * uDensity * clamp((sceneViewDepth(gl_FragCoord.xy) - vDepth) / 0.6, 0.0, 1.0);
    if (a < 0.002) discard;
    vec3 colour = vec3(0.36, 0.36, 0.37) * vLight * mix(1.15, 0.65, d);
    if (uFogEnable) colour = mix(colour, uFogColor, 1.0 - clamp((uFogRange.y - vDepth) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0));
    oColor = vec4(colour * a, a);
}
)";

const char* const kSteamVS = R"(
// Three steam ribbons a source, laid along its grate when one is known.
uniform mat4 uView;
uniform mat4 uProj;
uniform vec3 uCameraPos;
uniform vec4 uSources[16];
uniform vec4 uGrate[16];
uniform vec3 uLight[48];
uniform vec3 uAmbient;
out vec2 vCorner;
out float vSeed;
out float vDepth;
out vec3 vLight;
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, 0), vec2(1, 0), vec2(1, 1), vec2(-1, 0), vec2(1, 1), vec2(-1, 1));
    int source = gl_InstanceID / 3;
    int ribbon = gl_InstanceID % 3;
    vec4 src = uSources[source];
    vec4 grate = uGrate[source];
    float seed = src.w + 3.71 * float(ribbon);
    vec3 base;
    float width;
    float height;
    if (grate.z > 0.0) {
        vec3 axis = vec3(grate.x, 0.0, grate.y);
        vec3 across = vec3(-grate.y, 0.0, grate.x);
        base = src.xyz + axis * float(ribbon - 1) * grate.z * 0.55 + across * sin(2.3 * seed) * grate.w * 0.3;
        width = clamp(2.6 * grate.w, 0.5, 1.1);
        height = 2.2;
    } else {
        base = src.xyz + vec3(sin(1.7 * seed), 0.0, cos(2.3 * seed)) * 0.12;
        width = 1.1;
        height = 1.9;
    }
    width *= 2.0;
    vec2 c = corners[gl_VertexID % 6];
    vec3 toEye = uCameraPos - base;
    vec2 flatDir = length(toEye.xz) > 1e-4 ? normalize(toEye.xz) : vec2(0.0, 1.0);
    vec3 side = vec3(-flatDir.y, 0.0, flatDir.x);
    vec3 p = base + side * c.x * width * 0.5 + vec3(0.0, c.y * height, 0.0);
    vec4 eye = uView * vec4(p, 1.0);
    gl_Position = uProj * eye;
    vCorner = c;
    vSeed = seed;
    vDepth = abs(eye.z);
    vLight = uAmbient + mix(uLight[source * 3], uLight[source * 3 + 1], clamp(c.y * height / 1.5, 0.0, 1.0));
}
)";

// The sway is multiplied by y and the wind's lean by y squared, so the foot stays at x = 0 while
// the top moves freely. The half-width w grows from 0.16 to 0.7; one w from the centre line the
// profile has dropped to exp(-2.2), about 0.11. The fade is full from y = 0.03 to 0.2 and half at
// 0.4, so a 2.2 high ribbon ends at 1.32. The soft depth range is 0.12, against the smoke's 0.6,
// because the foot sits close to the surface it rises from. Alpha is 0.7 * a beside colour * a, so
// steam adds more light than it hides.
const char* const kSteamFS =
    "\n// Wisps that sway and lean, visible from the grate itself, gone by 60 % of the height.\n" VORN_PUFF_NOISE_GLSL
    "uniform sampler2D uDepth;\nuniform mat4 uInvProj;\n"
    "uniform vec2 uViewport;\n" VORN_SCENE_DEPTH_GLSL R"(
in vec2 vCorner;
in float vSeed;
in float vDepth;
in vec3 vLight;
uniform float uTime;
uniform float uWindX;
uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
void main() {
    float x = vCorner.x;
    float y = vCorner.y;
    float t = uTime;
    float cx = (0.22 * sin(4.0 * y - 0.9 * t + vSeed) + 0.1 * sin(9.0 * y - 1.5 * t + 2.1 * vSeed)) * y + uWindX * y * y;
    float w = mix(0.16, 0.7, y);
    float e = (x - cx) / w;
    float profile = exp(-2.2 * e * e);
    vec2 q = vec2(2.4 * x, 3.2 * y - 0.7 * t) + vSeed;
    vec2 warp = vec2(fbm(1.4 * q + vec2(0.2 * t, 0.0), 2.07), fbm(1.4 * q + 5.2 - vec2(0.0, 0.15 * t), 2.07));
    float n = fbm(q + (warp - 0.5) * 1.6, 2.07);
    float wisps = smoothstep(0.3, 0.75, n * (0.6 + 0.6 * profile)) * profile;
    float fade = smoothstep(0.0, 0.03, y) * (1.0 - smoothstep(0.2, 0.6, y));
    float a = wisps * fade * 0.06 * clamp((sceneViewDepth(gl_FragCoord.xy) - vDepth) / 0.12, 0.0, 1.0);
    if (a < 0.002) discard;
    vec3 colour = vec3(0.72, 0.73, 0.75) * vLight;
    if (uFogEnable) colour = mix(colour, uFogColor, 1.0 - clamp((uFogRange.y - vDepth) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0));
    oColor = vec4(colour * a, 0.7 * a);
}
)";

// A drop with r3 above uAmount is parked outside the clip volume, so 0.5 draws about half the
// instances. Each fall takes uHeight / speed seconds, and the cycle number reseeds its start
// point. The mod wraps x and z into a square of half-side uBox: with uBox 10 an offset of 13
// becomes -7, and the fade up to uAhead + uBox hides the swap. The view looks along +z, and both
// ends must lie beyond 0.3 before the divide by w. Streaks thinner than 1.1 pixels are drawn at
// 1.1 and dimmed to match. A uLightAtt z of -1.5 or less marks a lamp without a cone.
const char* const kRainVS = R"(
// The rain's streaks, anchored in the world and wrapped round a point ahead of the camera, lit
// by up to 8 lamps.
uniform mat4 uView;
uniform mat4 uProj;
uniform vec3 uCameraPos;
uniform vec3 uBoxCentre; // level with the eye, uAhead metres along the view
uniform float uAhead;
uniform float uTime;
uniform vec2 uWind;
uniform float uBox;
uniform float uHeight;
uniform vec2 uViewport;
uniform vec4 uLightPos[8];
uniform vec4 uLightCol[8];
uniform vec4 uLightAtt[8];
uniform vec3 uLightDir[8];
uniform int uLightCount;
uniform vec3 uAmbient;
uniform float uAmount;
out vec2 vCorner;
out vec3 vColor;
out float vAlpha;
out float vDepth;
float h(float n) { return fract(43758.5453 * sin(12.9898 * n)); }
float vn(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float n = i.x + 57.0 * i.y + 113.0 * i.z;
    return mix(mix(mix(h(n), h(n + 1.0), u.x), mix(h(n + 57.0), h(n + 58.0), u.x), u.y),
               mix(mix(h(n + 113.0), h(n + 114.0), u.x), mix(h(n + 170.0), h(n + 171.0), u.x), u.y), u.z);
}
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, 0), vec2(1, 0), vec2(1, 1), vec2(-1, 0), vec2(1, 1), vec2(-1, 1));
    vec2 c = corners[gl_VertexID % 6];
    float id = float(gl_InstanceID);
    float r0 = h(1.37 * id + 0.11), r1 = h(2.11 * id + 0.53), r2 = h(0.73 * id + 0.97), r3 = h(3.17 * id + 0.29);
    vCorner = c;
    vColor = vec3(0.0);
    vAlpha = 0.0;
    vDepth = 0.0;
    if (r3 > uAmount) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    float speed = mix(7.5, 9.5, r2);
    float fallTime = uHeight / speed;
    float t = uTime + r0 * fallTime * 7.0;
    float cycle = floor(t / fallTime);
    float u = fract(t / fallTime);
    vec2 base = (vec2(h(0.91 * id + 1.31 * cycle), h(1.73 * id + 0.77 * cycle)) * 2.0 - 1.0) * uBox;
    vec3 gp = vec3(base * 0.08, 0.25 * uTime);
    vec2 wind = uWind * (0.55 + 0.9 * vn(gp)) + (vec2(vn(gp + 7.3), vn(gp + 3.1)) - 0.5) * 1.2;
    vec3 pos = vec3(base.x, uCameraPos.y + 0.55 * uHeight - u * uHeight, base.y) + vec3(wind.x, 0.0, wind.y) * u * fallTime;
    vec2 rel = pos.xz - uBoxCentre.xz;
    rel = mod(rel + uBox, 2.0 * uBox) - uBox;
    pos.xz = uBoxCentre.xz + rel;
    vec3 dir = normalize(vec3(wind.x, -speed, wind.y));
    // The streak the eye sees: the drop's fall over a twelfth of a second or so (a camera's
    // twentieth leaves short dashes that a downpour does not look like).
    float len = speed * mix(0.075, 0.135, r1);
    vec3 head = pos;
    vec3 tail = head - dir * len;
    vec4 eh = uView * vec4(head, 1.0);
    vec4 et = uView * vec4(tail, 1.0);
    if (eh.z < 0.3 || et.z < 0.3) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec4 ch = uProj * eh;
    vec4 ct = uProj * et;
    vec2 sh = ch.xy / ch.w * 0.5 * uViewport;
    vec2 st = ct.xy / ct.w * 0.5 * uViewport;
    vec2 along = sh - st;
    float sl = length(along);
    vec2 acrossDir = sl > 1e-5 ? vec2(-along.y, along.x) / sl : vec2(1.0, 0.0);
    float depth = mix(et.z, eh.z, c.y);
    float width = mix(0.0015, 0.0025, r1);
    float px = width * uProj[1][1] * uViewport.y * 0.5 / depth;
    float drawn = max(px, 1.1);
    vec4 clip = mix(ct, ch, c.y);
    clip.xy += acrossDir * c.x * 0.5 * drawn / (0.5 * uViewport) * clip.w;
    gl_Position = clip;
    vec3 world = mix(tail, head, c.y);
    // A drop gathers the sky's light from nearly every direction: it shows brighter than the
    // ambient light a surface takes, over a floor that keeps it seen on a dark night.
    vec3 light = uAmbient * 1.8 + vec3(0.18, 0.186, 0.204);
    vec3 view = normalize(world - uCameraPos);
    for (int i = 0; i < 8; ++i) {
        if (i >= uLightCount) break;
        vec3 toDrop = world - uLightPos[i].xyz;
        float d = length(toDrop);
        if (d >= uLightPos[i].w) continue;
        float x = d / uLightPos[i].w;
        float k = 1.0 - x * x;
        float att = 1.0 / max(uLightAtt[i].x + uLightAtt[i].y * d + uLightCol[i].w * d * d, 1e-3) * k * k;
        if (uLightAtt[i].z > -1.5) {
            float cosA = dot(uLightDir[i], toDrop / max(d, 1e-4));
            att *= clamp((cosA - uLightAtt[i].z) / max(uLightAtt[i].w - uLightAtt[i].z, 1e-3), 0.0, 1.0);
        }
        float fwd = 0.35 + 1.6 * pow(max(dot(view, normalize(uLightPos[i].xyz - uCameraPos)), 0.0), 6.0);
        light += uLightCol[i].rgb * att * fwd;
    }
    vColor = light * mix(0.6, 1.2, r0);
    vDepth = depth;
    vAlpha = sqrt(px / max(px, 1.1)) * mix(0.22, 0.42, r2) * smoothstep(2.0, 5.0, sl / drawn) * smoothstep(0.8, 2.5, depth)
           * (1.0 - smoothstep(uAhead + 0.6 * uBox, uAhead + uBox, depth));
}
)";

// Corner y is 0 at the tail and 1 at the head. The first smoothstep leaves the tail half empty,
// reaches one half at y = 0.66 and full at 0.82; the second takes the tip back down to a half, so
// the streak has no hard end. Across the streak the parabola is 1 in the middle and 0 at the
// edges. vAlpha is 0.42 at most, so a stays under 0.294 and the written alpha under 0.045: rain
// brightens the picture and hides very little of it. Testing vAlpha first spares faded drops the
// depth lookup, and the 0.3 range softens drops close to a surface.
const char* const kRainFS = R"(
in vec2 vCorner;
in vec3 vColor;
in float vAlpha;
in float vDepth;
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform vec2 uViewport;
layout(location = 0) out vec4 oColor;
void main() {
    if (vAlpha <= 0.0) discard;
    float across = 1.0 - vCorner.x * vCorner.x;
    float along = smoothstep(0.5, 0.82, vCorner.y) * (1.0 - 0.5 * smoothstep(0.9, 1.0, vCorner.y));
    vec2 uv = gl_FragCoord.xy / uViewport;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    float scene = abs(v.z / v.w);
    float a = 0.7 * vAlpha * across * along * clamp((scene - vDepth) / 0.3, 0.0, 1.0);
    if (a < 0.002) discard;
    oColor = vec4(vColor * a, 0.15 * a);
}
)";

// The functions called here come from kSkyHash, which must stand in front of this text or it does
// not compile. The ray is the pixel's far-plane point turned by the 3x3 part of uInvView; leaving
// out the translation keeps the sky still as the camera moves. Order matters: clouds cover
// gradient and Milky Way, the grade then works on that mix, and stars are added last so that the
// grade does not alter them, which is why they take uSkyLook.x themselves. With cl = 0.5 the
// clouds replace 42.5 % of the colour and the stars keep 52.5 %; at 1 a star still keeps 5 %.
const char* const kNightSkyFS = R"(
// The night sky behind everything: haze, Milky Way, clouds lit from below and stars.
in vec2 vNdc;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform vec3 uHaze;
uniform float uTime;
uniform float uCloud;
uniform float uPixel;
uniform float uStars;
uniform vec2 uSkyLook;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 v = uInvProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(mat3(uInvView) * (v.xyz / v.w));
    vec3 colour = nightGradient(d, uHaze)
                + vec3(0.010, 0.011, 0.016) * milkyWay(d) * smoothstep(0.35, 0.8, skyFbm(vec2(3.0 * atan(d.z, d.x), 6.0 * d.y)));
    float cl = nightClouds(d, uTime, uCloud);
    colour = mix(colour, nightHaze(uHaze) * 0.55 + nightZenith, 0.85 * cl);
    colour = skyGrade(colour, uSkyLook, nightMean(uHaze));
    colour += nightStars(d, uPixel, uTime) * (1.0 - 0.95 * cl) * uStars * uSkyLook.x;
    oColor = vec4(colour, 1.0);
}
)";

// Triangles 0 to 23 form the side and 24 to 47 the end cap, so an instance needs 144 vertices.
// Vertex 75, for example, is corner 0 of triangle 25: the cap's centre, segment 1. The hull is
// made slightly larger than the beam, since a 24-sided ring cuts inside its circle: length 10 and
// spread 0.3 give R = 3.23 instead of 3. Normals must point outwards, because kLightConeFS tells
// entering faces from leaving ones by their sign. The axis must have unit length, and the second
// choice of up avoids a near-zero cross product when the beam is almost vertical.
const char* const kLightConeVS = R"(
// A closed cone of 24 segments per beam, made from the vertex number.
uniform mat4 uProj;
uniform vec4 uConeApex[16]; // view space, length
uniform vec4 uConeAxis[16]; // view space, spread
out vec3 vPos;
out vec3 vNormal;
flat out int vCone;
void main() {
    int cone = gl_InstanceID;
    vec3 apex = uConeApex[cone].xyz;
    float len = uConeApex[cone].w;
    vec3 axis = uConeAxis[cone].xyz;
    float spread = uConeAxis[cone].w;
    float R = len * spread * 1.06 + 0.05;
    vec3 up = abs(dot(axis, vec3(0.0, 1.0, 0.0))) > 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 t1 = normalize(cross(axis, up));
    vec3 t2 = cross(axis, t1);
    int tri = gl_VertexID / 3;
    int k = gl_VertexID % 3;
    int seg = tri % 24;
    bool cap = tri >= 24;
    float a0 = 6.2831853 * float(seg) / 24.0;
    float a1 = 6.2831853 * float(seg + 1) / 24.0;
    vec3 end = apex + axis * len;
    vec3 p;
    if (k == 0) p = cap ? end : apex - axis * 0.05;
    else p = end + (t1 * cos(k == 1 ? a0 : a1) + t2 * sin(k == 1 ? a0 : a1)) * R;
    float sa = R / sqrt(len * len + R * R);
    float am = 0.5 * (a0 + a1);
    vec3 radial = t1 * cos(am) + t2 * sin(am);
    vNormal = cap ? axis : normalize(radial * sqrt(1.0 - sa * sa) - axis * sa);
    vPos = p;
    vCone = cone;
    gl_Position = uProj * vec4(p, 1.0);
}
)";

// Faces turned towards the eye are discarded, so a pixel is shaded on the side where the ray
// leaves, which also works with the camera inside the cone. The entry point is not solved for:
// chord bounds the longest line through the cone, for length 10 and spread 0.3 sqrt(100 + 36) +
// 0.2 = 11.86, and samples outside are skipped. Stopping at tScene lets walls cut the beam, and
// the jitter breaks up the bands of 32 steps. Short beams get a deeper tint with the brightest
// channel kept: (1, 0.5, 0.25) becomes (1, 0.18, 0.03). Alpha 0 means light is added and nothing
// is covered.
const char* const kLightConeFS = R"(
// The lit column of a beam, marched from where the view ray leaves the cone to the scene.
in vec3 vPos;
in vec3 vNormal;
flat in int vCone;
uniform vec4 uConeApex[16];
uniform vec4 uConeAxis[16];
uniform vec4 uConeColor[16];
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform vec2 uViewport;
uniform float uFar;
uniform bool uFogEnable;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
void main() {
    if (dot(vNormal, vPos) < 0.0) discard;
    vec2 uv = gl_FragCoord.xy / uViewport;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    vec3 scenePoint = v.xyz / v.w;
    vec3 ray = normalize(vPos);
    float tScene = length(scenePoint);
    float tExit = length(vPos);
    vec3 apex = uConeApex[vCone].xyz;
    float len = uConeApex[vCone].w;
    vec3 axis = uConeAxis[vCone].xyz;
    float spread = uConeAxis[vCone].w;
    bool longBeam = uConeColor[vCone].w > 0.5;
    float chord = sqrt(len * len + 4.0 * len * len * spread * spread) + 0.2;
    float t0 = max(tExit - chord, 0.05);
    float t1 = min(tExit, tScene);
    if (t1 <= t0) discard;
    float jit = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    float stepLen = (t1 - t0) / 32.0;
    float sum = 0.0;
    for (int i = 0; i < 32; ++i) {
        float t = t0 + (float(i) + jit) * stepLen;
        vec3 p = ray * t - apex;
        float h = dot(p, axis);
        if (h <= 0.0 || h >= len) continue;
        float x = length(p - axis * h) / max(h * spread, 1e-3);
        if (x >= 1.0) continue;
        float density;
        if (longBeam) {
            float s = 1.0 + h / 25.0;
            density = (1.0 - smoothstep(0.3, 1.0, x)) * (0.35 + 0.65 * exp(-4.0 * x * x)) * 0.05 / (s * s)
                    * (1.0 - h / len) * smoothstep(0.3, 2.0, t) * (1.0 - smoothstep(0.45 * uFar, 0.95 * uFar, t));
        } else {
            density = (1.0 - smoothstep(0.72, 1.0, x)) * (0.18 + exp(-5.0 * x * x)) * smoothstep(0.0, 0.12, h)
                    * (1.0 / pow(0.4 + h, 1.5) + 3.0 * exp(-4.0 * h)) * (1.0 - smoothstep(0.85 * len, len, h));
        }
        if (uFogEnable) density *= 0.35 + 0.65 * clamp((uFogRange.y - t) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
        sum += density;
    }
    vec3 c = uConeColor[vCone].rgb;
    if (!longBeam) {
        float m = max(max(c.r, c.g), max(c.b, 1e-3));
        c = pow(c / m, vec3(2.5)) * m;
    }
    oColor = vec4(c * sum * stepLen, 0.0);
}
)";

// The disc is spanned by t1 and t2, both at right angles to the lamp's axis, so it thins to a line
// when seen from the side. The axis must be of unit length: t2 is not normalised and would scale
// with it. When the axis lies within about 26 degrees of the vertical, the x axis takes over as
// up, because the cross product with the y axis would shrink towards zero. vDepth is the straight
// distance from the eye, not the view z, and kBeamLampFS compares it with a distance measured the
// same way. The instance number indexes arrays of four, so four lamps are the limit for a draw.
const char* const kBeamLampVS = R"(
// A glare disc facing the eye across each beam lamp's axis.
uniform mat4 uProj;
uniform vec4 uLampPos[4];  // view space, radius
uniform vec4 uLampAxis[4];
out vec2 vCorner;
flat out int vLamp;
out float vDepth;
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    int lamp = gl_InstanceID;
    vec3 axis = uLampAxis[lamp].xyz;
    vec3 up = abs(dot(axis, vec3(0.0, 1.0, 0.0))) > 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 t1 = normalize(cross(axis, up));
    vec3 t2 = cross(axis, t1);
    vec2 c = corners[gl_VertexID % 6];
    vec3 p = uLampPos[lamp].xyz + (t1 * c.x + t2 * c.y) * uLampPos[lamp].w;
    vCorner = c;
    vLamp = lamp;
    vDepth = length(p);
    gl_Position = uProj * vec4(p, 1.0);
}
)";

// The glow is a Gaussian shifted and scaled to run from 1 in the middle to 0 at the rim: 0.0498 is
// exp(-3) and 0.9502 the rest up to 1. Halfway out r2 is 0.25, which gives (0.4724 - 0.0498) /
// 0.9502 = 0.44. Without the shift the disc would end in a visible step of 5 %. If 3.0 is changed,
// both constants must follow. Occlusion is a plain yes or no for each pixel, with the lengths of
// both view-space points compared; view z on one side would misjudge lamps away from the screen's
// centre. Alpha 0 makes the glare purely additive.
const char* const kBeamLampFS = R"(
in vec2 vCorner;
flat in int vLamp;
in float vDepth;
uniform vec4 uLampColor[4];
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform vec2 uViewport;
layout(location = 0) out vec4 oColor;
void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    vec2 uv = gl_FragCoord.xy / uViewport;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    if (length(v.xyz / v.w) < vDepth) discard;
    oColor = vec4(uLampColor[vLamp].rgb * (exp(-3.0 * r2) - 0.0498) / 0.9502, 0.0);
}
)";

// The position starts outside the clip volume, so each early return draws nothing. Visibility
// takes the 13 points of a 5 x 5 grid that lie within the lens radius; 1.01 instead of 1 keeps the
// four outermost. Points off the screen count as hidden, so the flare dims gradually at the
// border: 6 open points give 0.46. The 0.2 margin stops surfaces right at the lens from hiding it.
// Ghosts sit at ndc * kPlace: a lamp at (0.5, 0.2) puts element 6 at (-0.19, -0.076). The five
// tables share one index, and 11 also divides gl_InstanceID, so they must change together.
const char* const kLensFlareVS = R"(
// Eleven elements per flare along the line from the lamp through the screen's centre,
// hidden by how much of the lens the scene covers.
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform vec2 uViewport;
uniform vec4 uFlarePos[8];   // lens position in view space, strength
uniform vec4 uFlareColor[8]; // colour, lens radius
uniform vec3 uFlareLook;     // size, streak, ghosts
uniform sampler2D uDepth;
uniform bool uFogEnable;
uniform vec2 uFogRange;
out vec2 vCorner;
out vec3 vColor;
flat out int vKind;
const float kPlace[11] = float[11](1.0, 1.0, 1.0, 0.55, 0.25, -0.18, -0.38, -0.62, -0.95, -1.3, -1.7);
const float kSize[11] = float[11](0.16, 0.0, 0.1, 0.022, 0.05, 0.016, 0.075, 0.035, 0.11, 0.055, 0.15);
const float kStrength[11] = float[11](1.0, 1.0, 0.035, 0.07, 0.03, 0.09, 0.02, 0.045, 0.015, 0.025, 0.01);
const vec3 kTint[11] = vec3[11](vec3(1.0), vec3(0.55, 0.75, 1.0), vec3(1.0), vec3(1.0, 0.72, 0.42), vec3(0.55, 1.0, 0.7),
                                vec3(1.0), vec3(0.72, 0.6, 1.0), vec3(0.5, 0.9, 1.0), vec3(1.0, 0.85, 0.55),
                                vec3(0.6, 0.75, 1.0), vec3(0.85, 1.0, 0.8));
// 0 glare, 1 streak, 2 iris ring, 3 disc ghost, 4 hexagon ghost.
const int kKinds[11] = int[11](0, 1, 2, 3, 4, 3, 4, 3, 4, 4, 3);
float sceneDistance(vec2 px) {
    vec2 uv = px / uViewport;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    return length(v.xyz / v.w);
}
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    int flare = gl_InstanceID / 11;
    int element = gl_InstanceID % 11;
    vec2 c = corners[gl_VertexID % 6];
    vCorner = c;
    vKind = kKinds[element];
    vColor = vec3(0.0);
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    vec4 lens = uFlarePos[flare];
    vec4 clip = uProj * vec4(lens.xyz, 1.0);
    if (clip.w <= 0.05) return;
    vec2 ndc = clip.xy / clip.w;
    if (abs(ndc.x) > 1.6 || abs(ndc.y) > 1.6) return;
    float dist = length(lens.xyz);
    float rpx = max(uFlareColor[flare].w * uProj[1][1] / clip.w * 0.5 * uViewport.y, 1.5);
    vec2 centre = (ndc * 0.5 + 0.5) * uViewport;
    float visible = 0.0;
    float taps = 0.0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            vec2 o = vec2(i, j) * 0.5;
            if (dot(o, o) > 1.01) continue;
            taps += 1.0;
            vec2 px = centre + o * rpx;
            if (px.x < 0.0 || px.y < 0.0 || px.x >= uViewport.x || px.y >= uViewport.y) continue;
            if (sceneDistance(px) > dist - 0.2) visible += 1.0;
        }
    float vis = visible / taps;
    float fog = uFogEnable ? 0.35 + 0.65 * clamp((uFogRange.y - dist) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0) : 1.0;
    float s = lens.w * vis * fog * kStrength[element];
    if (element == 1) s *= uFlareLook.y;
    else if (element >= 2) s *= uFlareLook.z;
    if (s < 1e-4) return;
    vColor = uFlareColor[flare].rgb * kTint[element] * s;
    vec2 at = element >= 3 ? ndc * kPlace[element] : ndc;
    vec2 extent;
    if (element == 1) extent = vec2(1.2 * uFlareLook.x * (0.6 + 0.4 * uFlareLook.y), 0.024 * uFlareLook.x);
    else extent = vec2(kSize[element] * 2.0 * uFlareLook.x * uViewport.y / uViewport.x, kSize[element] * 2.0 * uFlareLook.x);
    gl_Position = vec4(at + c * extent, 0.0, 1.0);
}
)";

// Corner coordinates run from -1 to 1, and each shape has to fade out before the quad's edge or
// the square would show. In the glare, cos(3a) peaks six times a turn, which makes six rays, and
// the last mix turns the very centre white: full at r = 0, about 0.2 % at r = 0.05. The iris ring
// puts red at 0.86, green at 0.89 and blue at 0.92 for a rainbow rim. Ghosts scale the distance by
// channel, so red ends near 0.97 and blue a little past 1. The hexagon's distance is 0.866 at (1,
// 0) and 1 at (0, 1).
const char* const kLensFlareFS = R"(
in vec2 vCorner;
in vec3 vColor;
flat in int vKind;
layout(location = 0) out vec4 oColor;
float ghost(float d) { return (1.0 - smoothstep(0.7, 1.0, d)) * (0.3 + 0.7 * smoothstep(0.35, 0.9, d)); }
void main() {
    float r = length(vCorner);
    float a = atan(vCorner.y, vCorner.x);
    vec3 colour;
    if (vKind == 0) {
        if (r > 1.0) discard;
        float core = 40.0 * exp(-1600.0 * r * r) + 4.0 * exp(-160.0 * r * r);
        float glow = 0.5 * exp(-9.0 * r);
        float starburst = (pow(abs(cos(3.0 * a + 0.26)), 300.0) + 0.2 * pow(abs(cos(3.0 * a + 0.78)), 900.0)) * exp(-4.5 * r);
        colour = vColor * (core + glow + 1.4 * starburst) * (1.0 - smoothstep(0.75, 1.0, r));
        float m = max(colour.r, max(colour.g, colour.b));
        colour = mix(colour, vec3(m), exp(-2500.0 * r * r));
    } else if (vKind == 1) {
        float x = abs(vCorner.x);
        float along = 0.6 * pow(1.0 - x, 3.0) + 1.4 * exp(-14.0 * x);
        colour = vColor * along * exp(-18.0 * vCorner.y * vCorner.y) * 0.6;
    } else if (vKind == 2) {
        vec3 c = vec3(0.86, 0.89, 0.92);
        vec3 e = (r - c) / 0.035;
        colour = vColor * exp(-e * e);
    } else {
        float d = vKind == 4 ? max(0.8660254 * abs(vCorner.x) + 0.5 * abs(vCorner.y), abs(vCorner.y)) : r;
        colour = vColor * vec3(ghost(1.03 * d), ghost(d), ghost(0.97 * d));
    }
    oColor = vec4(colour, 0.0);
}
)";

// A pixel at 100.75 low texels has pos 100.25, so texels 100 and 101 weigh 0.75 and 0.25 along
// that axis. lin grows with view distance, and dividing the difference by the pixel's own value
// makes the test relative: an equal depth multiplies the weight by 1000, a 10 % difference by
// about 10, which keeps fog from bleeding over silhouettes. uFogDepth must hold the same kind of
// depth value as uDepth. Light and alpha are averaged together. The volume texts here write the
// light gathered in rgb and the share of the background still seen in alpha, so blending has to
// scale the frame by that alpha.
const char* const kFogCompositeFS = R"(
// A reduced-resolution volume brought up over the frame: the four low texels round the pixel,
// each weighed by how near it lies (bilinearly) and by how close its depth is to the pixel's.
// The nearness keeps a flat stretch of fog smooth from one low texel to the next; without it
// every low texel would show as a square block.
in vec2 vUV;
uniform sampler2D uFogTex;
uniform sampler2D uDepth;
uniform sampler2D uFogDepth;
uniform vec2 uLowTexel;
layout(location = 0) out vec4 oColor;
float lin(float z) { return 1.0 / max(1.0 - z, 1e-6); }
void main() {
    float zc = lin(texture(uDepth, vUV).r);
    vec2 pos = vUV / uLowTexel - 0.5;
    vec2 base = floor(pos);
    vec2 f = pos - base;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            vec2 uv = (base + vec2(x, y) + 0.5) * uLowTexel;
            float near = (x == 0 ? 1.0 - f.x : f.x) * (y == 0 ? 1.0 - f.y : f.y);
            float w = near / (1e-3 + abs(lin(texture(uFogDepth, uv).r) - zc) / max(zc, 1e-3));
            sum += texture(uFogTex, uv) * w;
            weights += w;
        }
    // A pixel that sits on a low texel's centre weighs the others 0: it takes that texel.
    oColor = sum / max(weights, 1e-9);
}
)";

const char* const kFogVolumeFS = R"(
// Ray-marched fog banks through the tiling noise volume, lit by the lamps near the camera and
// cleared by a rotor's downwash.
in vec2 vUV;
uniform sampler2D uDepth;
uniform sampler3D uNoise;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform vec3 uCamPos;
uniform vec3 uFogDrift;
uniform float uFogChurn;
uniform vec4 uFog;   // density, height, base, scale
uniform vec4 uFog2;  // wind x, z, coverage, distance
uniform vec3 uFogColor;
uniform int uLightNum;
uniform vec4 uLightPos[8];
uniform vec3 uLightColor[8];
uniform vec2 uLampFall; // fall-off, reach
uniform int uFrame;
uniform vec4 uRotor;   // hub x, floor, z, amount
uniform vec4 uRotor2;  // cleared radius, reach, 0, flow offset
uniform vec4 uRotor3;  // tiles, second tiles
layout(location = 0) out vec4 oColor;
float spread(float n) { return clamp((n - 0.5) * 3.2 + 0.5, 0.0, 1.0); }
float bankNoise(vec3 p) {
    vec3 q = (p - uFogDrift) * uFog.w;
    float n = 0.65 * texture(uNoise, q * vec3(1.0, 1.6, 1.0)).r
            + 0.35 * texture(uNoise, q * 2.7 + vec3(0.0, 0.02 * uFogChurn, 0.0) - uFogDrift * uFog.w * 0.6).r;
    return spread(n);
}
float density(vec3 p) {
    float h = p.y - uFog.z;
    if (h < -0.5 || h > 2.0 * uFog.y) return 0.0;
    float profile = exp(-max(h, 0.0) / max(0.45 * uFog.y, 0.1)) * smoothstep(-0.5, 0.2, h);
    float n = bankNoise(p);
    float clear = 1.0;
    if (uRotor.w > 0.0) {
        vec2 rel = p.xz - uRotor.xz;
        float d = length(rel);
        float flow = uRotor.w * (1.0 - smoothstep(uRotor2.x, uRotor2.y, d));
        if (flow > 1e-3) {
            float ang = atan(rel.y, rel.x) / 6.2831853;
            vec3 a = vec3(ang * uRotor3.x, 1.6 * p.y * uFog.w, d * uFog.w - uRotor2.w);
            vec3 b = vec3(ang * uRotor3.y, 2.7 * p.y * uFog.w + 0.02 * uFogChurn, 2.7 * (d * uFog.w - uRotor2.w));
            float around = spread(0.65 * textureLod(uNoise, a, 0.0).r + 0.35 * textureLod(uNoise, b, 0.0).r);
            n = mix(n, around, flow);
        }
        clear = 1.0 - uRotor.w * (1.0 - smoothstep(0.55 * uRotor2.x, uRotor2.x, d));
    }
    float cover = smoothstep(1.0 - uFog2.z, 1.22 - uFog2.z, n);
    return uFog.x * cover * profile * clear;
}
void main() {
    float depth = texture(uDepth, vUV).r;
    vec4 v = uInvProj * vec4(vUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec3 point = (uInvView * vec4(v.xyz / v.w, 1.0)).xyz;
    vec3 ray = point - uCamPos;
    float tScene = length(ray);
    ray /= max(tScene, 1e-6);
    float tEnd = min(tScene, uFog2.w);
    float jit = fract(52.9829189 * fract(dot(gl_FragCoord.xy + float(uFrame) * 5.588238, vec2(0.06711056, 0.00583715))));
    float stepLen = tEnd / 32.0;
    float T = 1.0;
    vec3 L = vec3(0.0);
    for (int i = 0; i < 32; ++i) {
        if (T < 0.02) break;
        float t = (float(i) + jit) * stepLen;
        vec3 p = uCamPos + ray * t;
        float dens = density(p);
        if (dens <= 1e-4) continue;
        vec3 incoming = uFogColor;
        for (int k = 0; k < 8; ++k) {
            if (k >= uLightNum) break;
            vec3 toLamp = uLightPos[k].xyz - p;
            float r2 = dot(toLamp, toLamp);
            float q = r2 / (uLightPos[k].w * uLightPos[k].w * uLampFall.y * uLampFall.y);
            if (q >= 1.0) continue;
            float window = 1.0 - smoothstep(0.25, 1.0, q);
            float phase = 0.35 + 0.65 * pow(max(dot(ray, toLamp * inversesqrt(max(r2, 1e-8))), 0.0), 6.0);
            incoming += uLightColor[k] * phase * window / (1.0 + uLampFall.x * r2);
        }
        float a = exp(-dens * stepLen);
        L += T * (1.0 - a) * incoming;
        T *= a;
    }
    oColor = vec4(L, T);
}
)";

// Blasts, plumes and trails are marched in turn into the same T and L, so what comes first covers
// what follows; within a blast, column or ring goes first by where the ray enters. cylinderSpan
// returns (1, 0) for a miss, and the marchers leave when the end is not past the start. The sign
// of uBlastInfo.w is a switch: positive has fire and may have a column, negative is a ring using
// uRing.y, and its size is the density. Size 1 at age 1 gives a ring radius of 2.93; at 3.2 the
// blast is gone. A trail is lit once, at its first dense sample.
const char* const kWaveSmokeFS = R"(
// Volumetric dust and smoke at half resolution: blast rings along the ground, explosion
// columns, wreck plumes and missile trails, each marched only inside its bound.
in vec2 vUV;
uniform sampler2D uDepth;
uniform sampler3D uNoise;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform int uFrame;
uniform float uTime;
uniform vec4 uLook;       // density factor, albedo, veil, fire glow
uniform vec4 uColumn;     // density, albedo, fire glow, reach
uniform vec2 uRing;       // explosion ring density, blow ring density
uniform vec2 uWind;
uniform int uBlastNum;
uniform vec4 uBlasts[8];     // centre, age
uniform vec4 uBlastInfo[8];  // size, seed, ground, density
uniform vec3 uBlastLight[8];
uniform int uPlumeNum;
uniform vec4 uPlumes[8];
uniform vec3 uPlumeLight[8];
uniform vec4 uPlume;      // density, albedo, height, rise
uniform vec2 uPlumeWidth; // radius at the source, widening
uniform int uTrailNum;
uniform vec4 uTrailA[16];
uniform vec4 uTrailB[16];
uniform vec4 uTrailC[16];
uniform vec4 uTrail;      // density, albedo, life, widening
uniform int uTrailLampNum;
uniform vec4 uTrailLampPos[8];
uniform vec4 uTrailLampAtt[8];
uniform vec4 uTrailLampDir[8];
uniform vec3 uTrailLampColor[8];
uniform vec3 uTrailSky;
uniform int uLightNum;
uniform vec4 uLightPos[8];
uniform vec3 uLightColor[8];
uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;

// The march's state, shared by the volumes it passes through (set by main).
float T = 1.0;
vec3 L = vec3(0.0);
vec3 rayO = vec3(0.0);
vec3 rayD = vec3(0.0, 0.0, 1.0);
float tScene = 0.0;

float nz(vec3 q) { return texture(uNoise, q).r; }
float billowAt(vec3 q, float s1, float s2) {
    float n = 0.6 * nz(q * s1) + 0.4 * nz(q * s2 + vec3(0.37, 0.11, 0.53));
    n = clamp((n - 0.5) * 3.0 + 0.5, 0.0, 1.0);
    return smoothstep(0.38, 0.8, n);
}
float ringRadius(float size, float a) { return max(size, 0.5) * (0.4 + 2.85 * (1.0 - exp(-2.2 * a))); }
float bandWidth(float a) { return 0.3 + 0.6 * (1.0 - exp(-1.2 * a)); }
float ringTop(float a) { return 0.8 + 0.35 * (1.0 - exp(-1.5 * a)); }
float blastLife(float a) { return pow(clamp(1.0 - a / 3.2, 0.0, 1.0), 1.5) * smoothstep(0.0, 0.1, a); }

// The ray's span inside a vertical cylinder, clipped to [0, tScene].
vec2 cylinderSpan(vec2 centre, float radius, float y0, float y1) {
    vec2 o = rayO.xz - centre;
    vec2 d = rayD.xz;
    float a = dot(d, d);
    float tIn = 0.0;
    float tOut = tScene;
    if (a < 1e-8) {
        if (dot(o, o) > radius * radius) return vec2(1.0, 0.0);
    } else {
        float b = dot(o, d);
        float c = dot(o, o) - radius * radius;
        float disc = b * b - a * c;
        if (disc < 0.0) return vec2(1.0, 0.0);
        float s = sqrt(disc);
        tIn = max(tIn, (-b - s) / a);
        tOut = min(tOut, (-b + s) / a);
    }
    if (abs(rayD.y) < 1e-8) {
        if (rayO.y < y0 || rayO.y > y1) return vec2(1.0, 0.0);
    } else {
        float ta = (y0 - rayO.y) / rayD.y;
        float tb = (y1 - rayO.y) / rayD.y;
        tIn = max(tIn, min(ta, tb));
        tOut = min(tOut, max(ta, tb));
    }
    return vec2(max(tIn, 0.0), tOut);
}

vec3 lampGlow(vec3 p, float t) {
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 8; ++k) {
        if (k >= uLightNum) break;
        vec3 toLamp = uLightPos[k].xyz - p;
        float d2 = dot(toLamp, toLamp);
        float r = uLightPos[k].w;
        if (d2 > 4.0 * r * r) continue;
        float c = max(dot(rayD, toLamp * inversesqrt(max(d2, 1e-8))), 0.0);
        sum += uLightColor[k] * 0.5 * pow(c, 8.0) * (1.0 - smoothstep(0.25, 1.0, d2 / (4.0 * r * r))) / (1.0 + 0.35 * d2);
    }
    return sum;
}

vec3 fogged(vec3 c, float t) {
    if (!uFogEnable) return c;
    return mix(c, uFogColor, clamp((t - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0));
}

float ringDensity(int b, vec3 p) {
    vec4 bl = uBlasts[b];
    vec4 info = uBlastInfo[b];
    float a = bl.w;
    float h = p.y - info.z;
    float top = 1.0;
    float radius = ringRadius(info.x, a);
    float width = bandWidth(a);
    vec2 off = p.xz - bl.xz;
    float d = length(off);
    float band = exp(-(d - radius) * (d - radius) / (width * width));
    band = max(band, uLook.z * smoothstep(radius, 0.35 * radius, d) * smoothstep(0.0, 0.35 * radius, d));
    float vertical = smoothstep(-0.05, 0.15, h) * (1.0 - smoothstep(0.5 * top, 1.2 * top, h));
    vec2 dir = d > 1e-4 ? off / d : vec2(0.0);
    vec3 q = vec3(off.x, h, off.y) - 0.5 * a * vec3(dir.x, 0.0, dir.y) - vec3(0.0, 0.2 * a, 0.0) + vec3(7.13 * info.y, 0.0, 3.71 * info.y);
    float ring = info.w > 0.0 ? uRing.x : uRing.y;
    return abs(info.w) * uLook.x * ring * band * vertical * billowAt(q, 0.32, 0.85) * blastLife(a);
}

float columnDensity(int b, vec3 p) {
    vec4 bl = uBlasts[b];
    vec4 info = uBlastInfo[b];
    float a = bl.w;
    float base = bl.y - 0.3;
    float front = ringRadius(info.x, a) * uColumn.w;
    float width = bandWidth(a);
    float hh = max(p.y - base, 0.0);
    float band = exp(-(hh - front) * (hh - front) / (width * width));
    band = max(band, uLook.z * smoothstep(front, 0.35 * front, hh) * smoothstep(0.0, 0.35 * front, hh));
    vec2 off = p.xz - bl.xz;
    float d = length(off);
    float W = ringTop(a);
    float across = 1.0 - smoothstep(0.5 * W, 1.2 * W, d);
    vec2 dir = d > 1e-4 ? off / d : vec2(0.0);
    vec3 q = vec3(off.x, hh, off.y) - vec3(0.0, 0.5 * a, 0.0) - 0.2 * a * vec3(dir.x, 0.0, dir.y) + vec3(7.13 * info.y, 0.0, 3.71 * info.y);
    return abs(info.w) * uLook.x * uColumn.x * band * across * billowAt(q, 0.32, 0.85) * blastLife(a);
}

void marchBlast(int b, bool column, vec2 span) {
    if (span.y <= span.x || T < 0.02) return;
    vec4 bl = uBlasts[b];
    vec4 info = uBlastInfo[b];
    float a = bl.w;
    float fire = info.w > 0.0 ? uLook.w * exp(-2.5 * a) * (column ? uColumn.z : 1.0) : 0.0;
    float albedo = column ? uColumn.y : 1.0;
    float top = 1.0;
    float jit = fract(52.9829189 * fract(dot(gl_FragCoord.xy + float(uFrame) * 5.588238, vec2(0.06711056, 0.00583715))));
    float stepLen = (span.y - span.x) / 28.0;
    for (int i = 0; i < 28; ++i) {
        if (T < 0.02) break;
        float t = span.x + (float(i) + jit) * stepLen;
        vec3 p = rayO + rayD * t;
        float dens = column ? columnDensity(b, p) : ringDensity(b, p);
        if (dens <= 1e-4) continue;
        float hn = column ? clamp(max(p.y - (bl.y - 0.3), 0.0) / max(ringRadius(info.x, a) * uColumn.w, 0.1), 0.0, 1.0)
                          : clamp((p.y - info.z) / top, 0.0, 1.0);
        vec3 incoming = (uAmbient + uBlastLight[b]) * vec3(1.0, 0.94, 0.85) * uLook.y * mix(0.45, 1.15, hn) * albedo;
        vec3 rel = p - bl.xyz;
        incoming += fire * vec3(1.0, 0.45, 0.12) / (1.0 + 0.8 * dot(rel, rel));
        incoming = fogged(incoming + lampGlow(p, t), t);
        float att = exp(-dens * stepLen);
        L += T * (1.0 - att) * incoming;
        T *= att;
    }
}

void marchPlume(int k) {
    vec4 src = uPlumes[k];
    float height = uPlume.z;
    vec2 lean = uWind * height * 0.35;
    float widthTop = uPlumeWidth.x + uPlumeWidth.y * height;
    vec2 span = cylinderSpan(src.xz + 0.5 * lean, widthTop + 0.5 * length(lean), src.y, src.y + height);
    if (span.y <= span.x || T < 0.02) return;
    float seed = 97.0 * fract(0.1293 * src.x + 0.0731 * src.z);
    float jit = fract(52.9829189 * fract(dot(gl_FragCoord.xy + float(uFrame) * 5.588238, vec2(0.06711056, 0.00583715))));
    float stepLen = (span.y - span.x) / 20.0;
    for (int i = 0; i < 20; ++i) {
        if (T < 0.02) break;
        float t = span.x + (float(i) + jit) * stepLen;
        vec3 p = rayO + rayD * t;
        float hh = p.y - src.y;
        if (hh < 0.0 || hh > height) continue;
        vec2 axis = src.xz + uWind * hh * 0.35;
        vec2 off = p.xz - axis;
        float W = uPlumeWidth.x + uPlumeWidth.y * hh;
        float across = 1.0 - smoothstep(0.3 * W, W, length(off));
        float vertical = smoothstep(0.0, 0.15, hh) * (1.0 - smoothstep(0.4 * height, height, hh));
        vec3 q = vec3(off.x, hh, off.y) - vec3(0.0, uTime * uPlume.w, 0.0) + vec3(7.13 * seed, 0.0, 3.71 * seed);
        float dens = uPlume.x * src.w * across * vertical * billowAt(q, 1.1, 2.9);
        if (dens <= 1e-4) continue;
        float hn = clamp(hh / max(height, 0.1), 0.0, 1.0);
        vec3 incoming = (uAmbient + uPlumeLight[k]) * vec3(1.0, 0.94, 0.85) * uLook.y * mix(0.45, 1.15, hn) * uPlume.y;
        incoming = fogged(incoming + lampGlow(p, t), t);
        float att = exp(-dens * stepLen);
        L += T * (1.0 - att) * incoming;
        T *= att;
    }
}

vec3 trailLight(vec3 p) {
    vec3 sum = uTrailSky;
    for (int k = 0; k < 8; ++k) {
        if (k >= uTrailLampNum) break;
        vec3 toLamp = uTrailLampPos[k].xyz - p;
        float d = length(toLamp);
        float range = uTrailLampPos[k].w;
        if (d >= range) continue;
        float x = d / range;
        float w = 1.0 - x * x;
        float att = w * w / max(uTrailLampAtt[k].x + uTrailLampAtt[k].y * d + uTrailLampAtt[k].z * d * d, 1e-3);
        if (uTrailLampDir[k].w > -1.5) {
            float c = dot(uTrailLampDir[k].xyz, -toLamp / max(d, 1e-4));
            att *= clamp((c - uTrailLampDir[k].w) / max(uTrailLampAtt[k].w - uTrailLampDir[k].w, 1e-3), 0.0, 1.0);
        }
        sum += uTrailLampColor[k] * att;
    }
    return sum;
}

void marchTrail(int k) {
    vec3 a = uTrailA[k].xyz;
    vec3 b = uTrailB[k].xyz;
    float ageOld = uTrailA[k].w;
    float ageYoung = uTrailB[k].w;
    float r0Old = 0.05 + uTrail.w * (1.0 - exp(-ageOld));
    vec3 driftOld = vec3(0.35 * uWind.x, 0.10, 0.35 * uWind.y) * ageOld;
    float reach = 2.2 * r0Old + length(driftOld);
    vec3 axisVec = b - a;
    float axisLen = length(axisVec);
    vec3 dir = axisLen > 1e-5 ? axisVec / axisLen : vec3(0.0, 1.0, 0.0);
    float lo = min(a.y, b.y) - reach;
    float hi = max(a.y, b.y) + reach;
    vec2 mid = 0.5 * (a.xz + b.xz);
    vec2 span = cylinderSpan(mid, 0.5 * length(axisVec.xz) + reach, lo, hi);
    if (span.y <= span.x || T < 0.02) return;
    float jit = fract(52.9829189 * fract(dot(gl_FragCoord.xy + float(uFrame) * 5.588238, vec2(0.06711056, 0.00583715))));
    float stepLen = (span.y - span.x) / 16.0;
    bool lit = false;
    vec3 light = vec3(0.0);
    for (int i = 0; i < 16; ++i) {
        if (T < 0.02) break;
        float t = span.x + (float(i) + jit) * stepLen;
        vec3 p = rayO + rayD * t;
        float s = axisLen > 1e-5 ? dot(p - a, dir) / axisLen : 0.0;
        if (s < 0.0 && uTrailC[k].x < 0.5) continue;
        if (s > 1.0 && uTrailC[k].y < 0.5) continue;
        float sc = clamp(s, 0.0, 1.0);
        float age = mix(ageOld, ageYoung, sc);
        float r0 = 0.05 + uTrail.w * (1.0 - exp(-age));
        vec3 drift = vec3(0.35 * uWind.x, 0.10, 0.35 * uWind.y) * age;
        vec3 axisPoint = a + axisVec * sc + drift;
        float along = uTrailC[k].w + axisLen * sc;
        float r = r0 * (0.7 + 0.6 * nz(vec3(along * 0.35, 0.37, 0.61)));
        vec3 offset = p - axisPoint;
        float ahead = s > 1.0 ? (s - 1.0) * axisLen : 0.0;
        float g = exp(-dot(offset, offset) / (r * r) - ahead * ahead / 0.0009);
        if (g < 1e-3) continue;
        float n = nz(offset * 0.3 / r0 + dir * 0.6 * along + vec3(13.7, -0.15 * age, 5.3));
        float billow = mix(mix(0.5, 0.0, smoothstep(0.1, 0.8, age)), 1.0, smoothstep(0.3, 0.8, n));
        float fresh = smoothstep(0.0, 0.05, age);
        float life = pow(clamp(1.0 - age / uTrail.z, 0.0, 1.0), 1.5);
        float dens = uTrail.x * pow(0.05 / r, 0.8) * g * billow * fresh * life;
        if (dens <= 1e-4) continue;
        if (!lit) {
            light = uAmbient + trailLight(p);
            lit = true;
        }
        float hn = clamp(0.5 + offset.y / (2.0 * r), 0.0, 1.0);
        vec3 incoming = light * vec3(0.95, 0.95, 0.97) * uLook.y * uTrail.y * mix(0.5, 1.15, hn);
        vec3 toEnd = p - b;
        incoming += uTrailC[k].z * 2.5 * vec3(1.0, 0.5, 0.16) / (1.0 + 10.0 * dot(toEnd, toEnd));
        incoming = fogged(incoming + lampGlow(p, t), t);
        float att = exp(-dens * stepLen);
        L += T * (1.0 - att) * incoming;
        T *= att;
    }
}

void main() {
    float depth = texture(uDepth, vUV).r;
    vec4 v = uInvProj * vec4(vUV * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec3 point = (uInvView * vec4(v.xyz / v.w, 1.0)).xyz;
    rayO = uCamPos;
    vec3 toPoint = point - uCamPos;
    tScene = length(toPoint);
    rayD = toPoint / max(tScene, 1e-6);
    T = 1.0;
    L = vec3(0.0);
    for (int b = 0; b < 8; ++b) {
        if (b >= uBlastNum || T < 0.02) break;
        vec4 bl = uBlasts[b];
        vec4 info = uBlastInfo[b];
        float a = bl.w;
        vec2 ringSpan = cylinderSpan(bl.xz, ringRadius(info.x, a) + 2.2 * bandWidth(a), info.z - 0.1, info.z + 1.4);
        vec2 columnSpan = vec2(1.0, 0.0);
        if (info.w > 0.0 && uColumn.x > 0.0) {
            float base = bl.y - 0.3;
            float front = ringRadius(info.x, a) * uColumn.w;
            columnSpan = cylinderSpan(bl.xz, 1.2 * ringTop(a), base, base + front + 2.2 * bandWidth(a));
        }
        if (columnSpan.y > columnSpan.x && columnSpan.x < ringSpan.x) {
            marchBlast(b, true, columnSpan);
            marchBlast(b, false, ringSpan);
        } else {
            marchBlast(b, false, ringSpan);
            marchBlast(b, true, columnSpan);
        }
    }
    for (int k = 0; k < 8; ++k) {
        if (k >= uPlumeNum || T < 0.02) break;
        if (uPlumes[k].w > 0.0) marchPlume(k);
    }
    for (int k = 0; k < 16; ++k) {
        if (k >= uTrailNum || T < 0.02) break;
        marchTrail(k);
    }
    oColor = vec4(L, T);
}
)";

// Adding the corner to the eye-space centre keeps the quad facing the camera wherever the wave is.
// The quad reaches 1.3 radii because the front has thickness on its outer side too: at radius 5 it
// extends 6.5 each way. vCorner carries the same factor, so its length is exactly 1 at the front,
// which is what kShockFS measures from; the two factors of 1.3 have to change together. At the
// middle of a quad edge the ring has dropped to exp(-2.25), about 0.11. A radius of 0 collapses
// the quad to a point and draws nothing. uWave is a uniform, so each wave needs its own draw.
const char* const kShockVS = R"(
// A blast wave's quad round its centre in view space.
uniform mat4 uView;
uniform mat4 uProj;
uniform vec4 uWave; // centre, radius
out vec2 vCorner;
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    vec2 c = corners[gl_VertexID % 6];
    vec4 eye = uView * vec4(uWave.xyz, 1.0);
    eye.xy += c * uWave.w * 1.3;
    vCorner = c * 1.3;
    gl_Position = uProj * eye;
}
)";

// uScene has to be a copy, as reading the target being drawn to is undefined. x is the distance
// from the front in radii: at x = 0.1 the ring is exp(-0.25) = 0.78. The shift changes sign at the
// front, so the picture is squeezed on one side and stretched on the other. It grows with uPixels
// up to 70 pixels: 400 gives 48, and the cap takes over above 583. Red moves by 1.15 and blue by
// 0.85 of that, which leaves colour fringes. The discard tests ring as well as w, because ring and
// ripples can cancel inside the front where the ring still brightens.
const char* const kShockFS = R"(
// The wave's lens at its front and ripples behind, pushing the copied scene outwards.
in vec2 vCorner;
uniform sampler2D uScene;
uniform vec2 uViewport;
uniform float uStrength;
uniform float uPixels;
layout(location = 0) out vec4 oColor;
void main() {
    float r = length(vCorner);
    float x = r - 1.0;
    float e = x / 0.2;
    float ring = exp(-e * e);
    float ripples = x < 0.0 ? 0.45 * sin(30.0 * x) * exp(3.5 * x) : 0.0;
    float w = (ring * (x < 0.0 ? -1.0 : 1.0) + ripples) * uStrength;
    if (abs(w) < 0.003 && ring * uStrength < 0.003) discard;
    vec2 dir = r > 1e-5 ? vCorner / r : vec2(0.0);
    vec2 o = dir * w * min(0.12 * uPixels, 70.0) / uViewport;
    vec2 uv = gl_FragCoord.xy / uViewport;
    vec3 c = vec3(texture(uScene, uv - 1.15 * o).r, texture(uScene, uv - o).g, texture(uScene, uv - 0.85 * o).b);
    // The front's faint bright edge brightens what it passes over, a tenth at most: light
    // added in its own right would draw the whole front as a pale ring over a dark night sky,
    // a dome far larger than the blast.
    c *= 1.0 + vec3(1.0, 0.85, 0.65) * ring * ring * uStrength * uStrength * 0.4;
    oColor = vec4(c, 1.0);
}
)";

#undef VORN_PUFF_NOISE_GLSL
#undef VORN_SCENE_DEPTH_GLSL

} // namespace vorn::shaders

// Blood in the modern pipeline: the lit spray, drops and mist in the air, and the splats
// that stain the ground.
#include "shaders/modern.h"

namespace vorn::shaders {

// Positions arrive already in world space, so only the view and projection are applied here, and
// the untouched position goes on as vWorld for the view direction in wetBlood. vDepth is the
// positive eye-space distance; kBloodFS compares it with a scene depth rebuilt through uInvProj,
// so that matrix must be the inverse of the uProj used here. aUv.w carries the kind that selects
// the fragment branch and is interpolated, so all vertices of one primitive need the same value.
// aSide and aAlong should be unit length and perpendicular, because the fragment stage crosses
// them to get the facing axis without renormalising.
const char* const kBloodVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aExtra;
layout(location = 4) in vec4 aSide;
layout(location = 5) in vec4 aAlong;
layout(location = 6) in vec4 aLight;
uniform mat4 uView;
uniform mat4 uProj;
out vec4 vUv;
out vec4 vColor;
out vec4 vExtra;
out vec3 vSide;
out vec3 vAlong;
out vec4 vLight;
out vec3 vWorld;
out float vDepth;
void main() {
    vec4 eye = uView * vec4(aPos.xyz, 1.0);
    gl_Position = uProj * eye;
    vUv = aUv;
    vColor = aColor;
    vExtra = aExtra;
    vSide = aSide.xyz;
    vAlong = aAlong.xyz;
    vLight = aLight;
    vWorld = aPos.xyz;
    vDepth = abs(eye.z);
}
)";

// The kind in vUv.w picks one of four looks: above 2.5 samples the splash atlas, above 1.5 draws
// procedural tongues around a core, above 0.5 is a soft puff, and the rest are stretched drops.
// vExtra.x changes meaning with it: elapsed time for the atlas, a 0 to 1 life fraction for the
// tongues, and a thickness scale for drops. Atlas variants take two blocks each, side view then
// front view, blended by vExtra.y. With 64 frames and 16 columns, variant 1, side, frame 5 gives
// index 2 * 64 + 5 = 133, which is column 5, row 8.
const char* const kBloodFS = R"(
// Wet blood: a dark, thickness-dependent red with a sharp highlight and the environment.
in vec4 vUv;
in vec4 vColor;
in vec4 vExtra;
in vec3 vSide;
in vec3 vAlong;
in vec4 vLight;
in vec3 vWorld;
in float vDepth;
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform vec2 uViewport;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform samplerCube uEnv;
uniform bool uHasEnv;
uniform bool uOld;
uniform sampler2D uSplash;
uniform vec4 uSplashInfo;  // frames, fps, cols, rows
uniform vec4 uSplashSide;  // u low, u high, v low, v high
uniform vec4 uSplashFront;
uniform float uSplashThick;
uniform vec4 uBloodShade;  // albedo scale, darkening thickness, light wrap, translucency
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
const vec3 kBlood = vec3(0.30, 0.010, 0.012);
float hash1(float n) { return fract(sin(n) * 43758.5453); }

vec3 wetBlood(vec3 N, float h) {
    vec3 V = normalize(uCamPos - vWorld);
    vec3 Ld = normalize(vLight.xyz);
    vec3 Lc = vColor.rgb;
    vec3 amb = uAmbient * vLight.w;
    float thin = exp(-h / uBloodShade.y);
    float film = exp(-h / 0.0006);
    vec3 albedo = uBloodShade.x * vec3(0.16 + 0.30 * thin, 0.004 + 0.012 * film, 0.004 + 0.009 * film);
    float wrap = clamp((dot(N, Ld) + uBloodShade.z) / (1.0 + uBloodShade.z), 0.0, 1.0);
    vec3 colour = albedo * (amb + Lc * wrap) + vec3(albedo.r, 0.3 * albedo.g, 0.3 * albedo.b) * Lc * uBloodShade.w * mix(0.5, 1.0, thin);
    if (dot(N, Ld) >= 0.0) {
        float nh = max(dot(N, normalize(Ld + V)), 0.0);
        colour += Lc * (2.5 * pow(nh, 240.0) + 0.08 * pow(nh, 40.0));
    }
    float F = 0.02 + 0.98 * pow(1.0 - max(dot(N, V), 0.0), 5.0);
    vec3 env = uHasEnv ? textureLod(uEnv, reflect(-V, N), 0.0).rgb : 2.0 * amb;
    return colour + env * F * vLight.w;
}

vec4 splashSample(int block, int frame, vec2 p, vec4 rect) {
    vec2 uv = (p - rect.xz) / (rect.yw - rect.xz);
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) return vec4(0.0);
    int index = block * int(uSplashInfo.x) + frame;
    int cols = int(uSplashInfo.z);
    vec2 cell = vec2(float(index % cols), float(index / cols));
    vec2 t = (cell + vec2(clamp(uv.x, 0.004, 0.996), 1.0 - clamp(uv.y, 0.004, 0.996))) / uSplashInfo.zw;
    return texture(uSplash, t);
}

void main() {
    float kind = vUv.w;
    vec3 toCam = cross(vSide, vAlong);
    vec3 colour;
    float a;
    vec3 Lc = vColor.rgb;
    vec3 amb = uAmbient * vLight.w;
    if (kind > 2.5) {
        float frames = uSplashInfo.x;
        float life = frames / max(uSplashInfo.y, 1.0);
        int f = int(clamp(floor(vExtra.x * uSplashInfo.y), 0.0, frames - 1.0));
        int variant = int(vExtra.z + 0.5);
        float radial = vExtra.y;
        vec4 side = splashSample(2 * variant, f, vUv.xy, uSplashSide);
        vec4 front = splashSample(2 * variant + 1, f, vUv.xy, uSplashFront);
        float w0 = side.a * (1.0 - radial);
        float w1 = front.a * radial;
        a = w0 + w1;
        if (a <= 0.002) discard;
        vec4 s = (side * w0 + front * w1) / a;
        float h = s.r * uSplashThick;
        vec2 nxy = s.gb * 2.0 - 1.0;
        if (vUv.z < 0.0) nxy.x = -nxy.x;
        float nz = sqrt(max(1.0 - dot(nxy, nxy), 0.0));
        vec3 N = normalize(nxy.x * vSide + nxy.y * vAlong + nz * toCam);
        colour = wetBlood(N, h);
        a *= vColor.a * (1.0 - smoothstep(0.8, 1.0, vExtra.x / life));
    } else if (kind > 1.5) {
        vec2 p = vUv.xy;
        float r = length(p);
        float th = atan(p.x, p.y);
        float t = vExtra.x;
        float seed = vUv.z;
        float radial = vExtra.y;
        float halfAngle = mix(0.6, 1.6, radial);
        float cone = 1.0 - smoothstep(0.6 * halfAngle, halfAngle, abs(th));
        float grow = 1.0 - pow(1.0 - min(2.0 * t, 1.0), 3.0);
        float bin = floor((th / 6.2832 + 0.5) * 22.0);
        float hb = hash1(1.31 * bin + 31.7 * seed);
        float hw = hash1(7.17 * bin + 11.3 * seed);
        float hj = hash1(3.71 * bin + 5.9 * seed);
        float axis = ((bin + 0.5 + (hj - 0.5) * 0.4) / 22.0 - 0.5) * 6.2832;
        float off = abs(th - axis) * r;
        float len = grow * mix(0.25, 1.0, hb * hb * hb);
        float width = mix(0.012, 0.06, hw * hw) * mix(1.0, 0.3, clamp(r / max(len, 1e-3), 0.0, 1.0)) * (1.0 - 0.35 * t);
        float tongue = 0.0;
        float tip = 0.0;
        if (0.6 * hw + 0.6 * hb >= 0.45) {
            float base = 0.75 * len * smoothstep(0.35, 0.95, t);
            tongue = (1.0 - smoothstep(0.7 * width, width, off)) * (1.0 - smoothstep(len - 0.03, len, r)) * smoothstep(base, base + 0.04, r);
            float radius = width / 0.3 * mix(0.6, 1.0, hj);
            tip = 1.0 - smoothstep(0.75 * radius, radius, length(vec2(off, r - len)));
        }
        float coreRadius = mix(0.13, 0.03, smoothstep(0.0, 0.8, t)) * mix(0.7, 1.15, hash1(floor((th + 3.1416) * 4.0) + 13.0 * seed));
        float core = 1.0 - smoothstep(0.8 * coreRadius, coreRadius, r);
        float shape = max(max(tongue, tip) * cone, core * mix(cone, 1.0, 0.7));
        float grain = hash1(57.0 * floor(40.0 * p.x) + floor(40.0 * p.y) + 3.0 * seed);
        shape *= step(smoothstep(0.55, 1.0, t), mix(grain, 1.0, 0.5));
        a = vColor.a * shape * (1.0 - smoothstep(0.8, 1.0, t));
        float sheen = 0.5 * tongue * (1.0 - smoothstep(0.0, 0.6, off / max(width, 1e-4)))
                    + 0.3 * core * smoothstep(0.0, 1.0, p.y / max(coreRadius, 1e-3));
        colour = kBlood * (Lc + amb) * (mix(0.55, 0.7, core) + sheen);
    } else if (kind > 0.5) {
        float d = length(vUv.xy);
        a = vColor.a * exp(-3.0 * d * d) * (1.0 - smoothstep(0.7, 1.0, d));
        colour = (uOld ? vec3(0.30, 0.02, 0.02) : vec3(0.16, 0.006, 0.006)) * (Lc + amb);
    } else {
        float R = vUv.z;
        vec2 q = vec2(vUv.x, vUv.y * R);
        float ye = max(abs(q.y) - (R - 1.0), 0.0) * sign(q.y);
        float d = length(vec2(q.x, ye));
        float tail = mix(0.55, 1.0, smoothstep(-R, 0.4 * R, q.y));
        if (uOld) {
            float body = 1.0 - smoothstep(0.65, 1.0, d);
            vec2 hl = q - vec2(-0.3, R - 1.35);
            float highlight = exp(-9.0 * dot(hl, hl));
            vec3 L = Lc + amb;
            colour = kBlood * L + 0.3 * L * highlight;
            a = vColor.a * body * tail;
        } else {
            float e = max(fwidth(d), 1e-3);
            float body = 1.0 - smoothstep(1.0 - e, 1.0, d);
            float z = sqrt(1.0 - min(d, 1.0) * min(d, 1.0));
            vec3 N = normalize(q.x * vSide + ye * vAlong + z * toCam);
            colour = wetBlood(N, 2.0 * vExtra.x * z * tail);
            a = vColor.a * body * mix(1.0, tail, 0.6);
        }
    }
    vec2 uv = gl_FragCoord.xy / uViewport;
    vec4 sp = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    float sceneDepth = abs(sp.z / sp.w);
    if (kind > 1.5 && kind < 2.5) a *= clamp((sceneDepth - vDepth + 0.12) / 0.06, 0.0, 1.0);
    else a *= clamp((sceneDepth - vDepth) / 0.03, 0.0, 1.0);
    if (a <= 0.002) discard;
    float f = clamp((vDepth - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
    colour = mix(colour, uFogColor, f);
    oColor = vec4(colour * a, a);
}
)";

// Each instance stretches a box around a stain, with aPos corners expected at -1 and 1. Half width
// 0.1 and stretch 2 reach 0.2 along the travel direction and 0.1 to either side. Height is chosen
// by the sign of aPos.y alone, so the box can extend further below the centre than above it. The
// travel vector must be unit length, and the sideways vector is built exactly as in kSplatFS; if
// the two differed, the stain would no longer fit its box. The outputs are flat because they are
// the same for the whole instance.
const char* const kSplatVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 iCenter; // position, half width
layout(location = 2) in vec4 iFrame;  // travel x, z, stretch, seed
layout(location = 3) in vec4 iFade;   // w: alpha
layout(location = 4) in vec4 iAge;    // age, depth below, height above
uniform mat4 uView;
uniform mat4 uProj;
flat out vec4 vCenter;
flat out vec4 vFrame;
flat out float vAlpha;
flat out vec4 vAge;
void main() {
    vec2 d = iFrame.xy;
    vec2 s = vec2(-d.y, d.x);
    float y = aPos.y < 0.0 ? -iAge.y : iAge.z;
    vec3 world = iCenter.xyz + vec3(d.x, 0.0, d.y) * aPos.x * iCenter.w * iFrame.z
               + vec3(s.x, 0.0, s.y) * aPos.z * iCenter.w + vec3(0.0, y, 0.0);
    gl_Position = uProj * uView * vec4(world, 1.0);
    vCenter = iCenter;
    vFrame = iFrame;
    vAlpha = iFade.w;
    vAge = iAge;
}
)";

// The box only selects pixels; the stain is placed on the scene point rebuilt from the depth
// buffer, and points outside the box are discarded. With uDepthNormals the normal comes from
// neighbouring depths, taking the shorter difference on each axis so that a silhouette edge does
// not mix two surfaces, then flipping it towards the eye. Otherwise it is read from uNormals as a
// view-space vector, and pixels with alpha below 0.95 are skipped. Surfaces with n.y at or below
// 0.25 take no blood, which leaves out walls and ceilings, and full strength starts at 0.65.
const char* const kSplatFS = R"(
// A stain found on the surface inside its box, multiplied over the scene targets.
flat in vec4 vCenter;
flat in vec4 vFrame;
flat in float vAlpha;
flat in vec4 vAge;
uniform sampler2D uDepth;
uniform sampler2D uNormals;
uniform bool uDepthNormals;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform vec2 uViewport;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oEnv;
layout(location = 2) out vec4 oTint;
layout(location = 3) out vec4 oNormal;
float hash1(float n) { return fract(sin(n) * 43758.5453); }
vec3 worldAt(vec2 px) {
    vec2 uv = px / uViewport;
    float d = texture(uDepth, uv).r;
    vec4 v = uInvProj * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    return (uInvView * vec4(v.xyz / v.w, 1.0)).xyz;
}
void main() {
    vec2 px = gl_FragCoord.xy;
    if (texture(uDepth, px / uViewport).r >= 1.0) discard;
    vec3 point = worldAt(px);
    vec3 eye = (uInvView * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    vec3 n;
    if (uDepthNormals) {
        vec3 r = worldAt(px + vec2(1.0, 0.0)) - point;
        vec3 l = point - worldAt(px - vec2(1.0, 0.0));
        vec3 u = worldAt(px + vec2(0.0, 1.0)) - point;
        vec3 dn = point - worldAt(px - vec2(0.0, 1.0));
        vec3 dx = dot(r, r) < dot(l, l) ? r : l;
        vec3 dy = dot(u, u) < dot(dn, dn) ? u : dn;
        n = normalize(cross(dx, dy));
        if (dot(n, eye - point) < 0.0) n = -n;
    } else {
        vec4 t = texture(uNormals, px / uViewport);
        if (t.a < 0.95) discard;
        n = normalize(mat3(uInvView) * (t.xyz * 2.0 - 1.0));
    }
    vec3 p = point - vCenter.xyz;
    if (p.y < -vAge.y || p.y > vAge.z) discard;
    vec2 d = vFrame.xy;
    vec2 s = vec2(-d.y, d.x);
    float stretch = vFrame.z;
    float seed = vFrame.w;
    vec2 m = vec2(dot(p.xz, d), dot(p.xz, s)) / vCenter.w;
    if (abs(m.x) > stretch || abs(m.y) > 1.0) discard;
    float face = smoothstep(0.25, 0.65, n.y);
    if (face <= 0.0) discard;
    vec2 c0 = vec2(-(stretch - 1.0) * 0.55, 0.0);
    float e = 1.0 + (stretch - 1.0) * 0.35;
    float ang = atan(m.y, m.x - c0.x);
    float rr = 0.62 + 0.05 * sin(3.0 * ang + 6.28 * seed) + 0.03 * sin(7.0 * ang + 19.0 * seed) + 0.02 * sin(11.0 * ang + 37.0 * seed);
    float dist = length(vec2((m.x - c0.x) / e, m.y));
    float body = 1.0 - smoothstep(rr - 0.06, rr + 0.02, dist);
    float rim = smoothstep(rr - 0.22, rr - 0.02, dist) * body;
    float satellites = 0.0;
    if (vCenter.w > 0.03) {
        for (int i = 0; i < 4; ++i) {
            float ha = hash1(71.3 * seed + 13.7 * float(i));
            float hb = hash1(19.1 * seed + 7.3 * float(i));
            float hc = hash1(3.7 * seed + 29.1 * float(i));
            vec2 c = vec2(mix(c0.x + 0.75, 0.9 * stretch, ha), (hb - 0.5) * mix(0.4, 1.0, ha));
            float radius = mix(0.10, 0.04, ha) * mix(0.6, 1.2, hc);
            satellites = max(satellites, 1.0 - smoothstep(radius - 0.03, radius + 0.01, length(m - c)));
        }
    }
    float shape = max(body, satellites) * face * vAlpha;
    if (shape <= 0.003) discard;
    float dry = clamp(vAge.x / 12.0, 0.0, 1.0);
    vec3 tint = mix(vec3(0.42, 0.045, 0.045), vec3(0.32, 0.12, 0.09), dry) * (1.0 - 0.3 * rim);
    vec3 f = mix(vec3(1.0), tint, shape * mix(0.9, 0.7, dry));
    oColor = vec4(f, 1.0);
    oEnv = vec4(f, 1.0);
    oTint = vec4(f, 1.0);
    oNormal = vec4(1.0);
}
)";

} // namespace vorn::shaders

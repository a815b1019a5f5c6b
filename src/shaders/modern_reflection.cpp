// Reflection programs: the screen-space reflection trace and its composite, and the fold of
// a captured cube map into a probe's octahedral layer.
#include "shaders/modern.h"

namespace vorn::shaders {

// View depth is positive ahead of the camera. Steps start near 0.1 at depth 5 and grow 7 percent
// each; the hashed start turns banding into noise that kSsrCompositeFS blurs. A hit must lie
// behind the surface by less than 0.12 + 0.06 t, 0.42 at t = 5, so rays can pass behind thin
// objects. Six halvings shrink a 0.64 step to 0.01, and farT is kept because it is the end known
// to be behind. Alpha is confidence, lowered at screen borders, for long rays, for surfaces facing
// away and for rough ones; misses write zero.
const char* const kSsrFS = R"(
// The reflected ray marched through the depth at half resolution, refined between the last
// two steps; rough surfaces read coarser mips of the scene.
in vec2 vUV;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform sampler2D uTint;
uniform sampler2D uScene;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform float uMaxDist;
uniform float uSceneLods;
uniform int uDebug;
layout(location = 0) out vec4 oColor;
vec3 viewPos(vec2 uv, float d) {
    vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}
float viewZ(float d) { return uProj[3][2] / (2.0 * d - 1.0 - uProj[2][2]); }
vec2 project(vec3 q) {
    vec4 c = uProj * vec4(q, 1.0);
    return c.xy / c.w * 0.5 + 0.5;
}
void main() {
    vec4 nt = texture(uNormal, vUV);
    vec4 tint = texture(uTint, vUV);
    if (nt.a < 0.5 || tint.a < 0.12) {
        oColor = vec4(0.0);
        return;
    }
    float depth = texture(uDepth, vUV).r;
    vec3 P = viewPos(vUV, depth);
    vec3 N = normalize(nt.xyz * 2.0 - 1.0);
    vec3 V = normalize(P);
    vec3 R = normalize(reflect(V, N));
    if (uDebug == 20) {
        oColor = vec4(N * 0.5 + 0.5, 1.0);
        return;
    }
    if (uDebug == 21) {
        oColor = vec4(vec3(P.z / 40.0), 1.0);
        return;
    }
    if (uDebug == 22) {
        oColor = vec4(R * 0.5 + 0.5, 1.0);
        return;
    }
    float stride = 0.08 + 0.004 * P.z;
    float hash = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    float t = stride * (0.3 + hash);
    float prevT = 0.0;
    bool hit = false;
    vec2 hitUv = vec2(0.0);
    for (int i = 0; i < 56; ++i) {
        vec3 Q = P + R * t;
        if (Q.z <= 0.05 || t > uMaxDist) break;
        vec2 uv = project(Q);
        if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) break;
        float dz = Q.z - viewZ(texture(uDepth, uv).r);
        if (dz > 0.0 && dz < 0.12 + 0.06 * t) {
            float nearT = prevT;
            float farT = t;
            for (int k = 0; k < 6; ++k) {
                float mid = 0.5 * (nearT + farT);
                vec3 M = P + R * mid;
                vec2 muv = project(M);
                if (M.z - viewZ(texture(uDepth, muv).r) > 0.0) farT = mid;
                else nearT = mid;
            }
            t = farT;
            hitUv = project(P + R * t);
            hit = true;
            break;
        }
        prevT = t;
        t += stride;
        stride *= 1.07;
    }
    if (!hit) {
        oColor = vec4(0.0);
        return;
    }
    vec4 hn = texture(uNormal, hitUv);
    float facing = hn.a > 0.5 ? smoothstep(-0.1, 0.25, dot(normalize(hn.xyz * 2.0 - 1.0), -R)) : 1.0;
    vec2 border = min(hitUv, 1.0 - hitUv);
    float edge = smoothstep(0.0, 0.07, min(border.x, border.y));
    float reach = 1.0 - smoothstep(22.0, 40.0, t);
    float far = nt.a < 0.9 ? 0.0 : smoothstep(8.0, 30.0, P.z);
    float roughness = max(1.0 - tint.a, 0.25 * far);
    vec3 colour = textureLod(uScene, hitUv, min(roughness * uSceneLods * 0.8, 3.0)).rgb;
    oColor = vec4(colour, edge * reach * facing * smoothstep(0.12, 0.35, tint.a) * (1.0 - far));
}
)";

// The output is a difference and needs additive blending onto a frame that already holds uEnv:
// with environment 0.4, tinted reflection 0.6 and confidence 0.5 it adds 0.1, which equals a mix
// of the two. It can be negative, so the target must not clamp it. Colour is weighted by
// confidence: if 4 of 16 equally weighted taps hit fully, the colour is the mean of those four and
// the confidence 0.25. Taps lose weight with depth difference, to about 0.37 at 0.4 when the depth
// is 10. The debug numbers match those in kSsrFS.
const char* const kSsrCompositeFS = R"(
// The traced reflections blurred by a depth-aware disc and swapped in for the environment's.
in vec2 vUV;
uniform sampler2D uSsr;
uniform sampler2D uEnv;
uniform sampler2D uTint;
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform int uDebug;
layout(location = 0) out vec4 oColor;
float viewZ(vec2 uv) {
    vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    return p.z / p.w;
}
void main() {
    vec2 texel = 1.0 / vec2(textureSize(uDepth, 0));
    float z = viewZ(vUV);
    float radius = mix(2.5, 9.0, smoothstep(4.0, 28.0, z));
    vec3 sum = vec3(0.0);
    float conf = 0.0;
    float weights = 0.0;
    for (int i = 0; i < 16; ++i) {
        float a = float(i) * 2.39996;
        vec2 uv = vUV + vec2(cos(a), sin(a)) * sqrt((float(i) + 0.5) / 16.0) * radius * texel;
        float w = exp(-abs(viewZ(uv) - z) / max(0.04 * z, 0.02));
        vec4 s = texture(uSsr, uv);
        sum += s.rgb * s.a * w;
        conf += s.a * w;
        weights += w;
    }
    float confidence = conf / max(weights, 1e-6);
    vec3 filtered = confidence > 0.0001 ? sum / conf : vec3(0.0);
    vec4 raw = texture(uSsr, vUV);
    vec4 tint = texture(uTint, vUV);
    if (uDebug == 14 || (uDebug >= 20 && uDebug <= 22)) {
        oColor = vec4(raw.rgb * raw.a, 0.0);
        return;
    }
    if (uDebug == 19) {
        oColor = vec4(vec3(tint.a), 0.0);
        return;
    }
    if (uDebug >= 23 || confidence <= 0.001) discard;
    vec3 env = texture(uEnv, vUV).rgb;
    oColor = vec4((filtered * tint.rgb - env) * confidence, 0.0);
}
)";

// The layer's centre decodes to +y and all four corners to -y; the lower half is folded over the
// diagonals. The signs use >= 0 rather than sign(), which returns 0 on an axis and would collapse
// the fold there. Cube depth is measured along the face axis, so it is made linear and then
// divided by the largest component of n: a depth of 10 seen at 45 degrees becomes about 14.1. With
// near 0.1 and far 100, z = 0 gives 0.1 and z = 1 would give 100. Readers must treat a distance of
// 0 as sky, not as contact.
const char* const kProbeOctFS = R"(
// A captured cube (colour and depth) folded into a probe's octahedral layer: radiance and
// the distance to the first surface in each direction (0 where only sky was seen).
in vec2 vUV;
uniform samplerCube uCube;
uniform samplerCube uDepthCube;
uniform float uNear;
uniform float uFar;
layout(location = 0) out vec4 oColor;
vec3 octDecode(vec2 e) {
    vec2 q = e * 2.0 - 1.0;
    vec3 n = vec3(q.x, 1.0 - abs(q.x) - abs(q.y), q.y);
    if (n.y < 0.0) {
        vec2 s = vec2(n.x >= 0.0 ? 1.0 : -1.0, n.z >= 0.0 ? 1.0 : -1.0);
        n.xz = (1.0 - abs(n.zx)) * s;
    }
    return normalize(n);
}
void main() {
    vec3 n = octDecode(vUV);
    vec3 colour = textureLod(uCube, n, 0.0).rgb;
    float z = textureLod(uDepthCube, n, 0.0).r;
    float dist = 0.0;
    if (z < 0.99999) {
        float zv = uNear / max(1.0 - z * (uFar - uNear) / uFar, 1e-6);
        dist = zv / max(abs(n.x), max(abs(n.y), abs(n.z)));
    }
    oColor = vec4(colour, dist);
}
)";

} // namespace vorn::shaders

// The scene shader of the modern pipeline: one vertex and fragment text pair shades every
// mesh of the scene. The variants (solid, lean, depth, stage surface) are the same texts
// with defines; STAGE_SURFACE turns the switches that stage surfaces never set into
// constants, group by group, unless a STAGE_KEEP_ define keeps the group.
#include "shaders/modern.h"

namespace vorn::shaders {

// Declarations both stages share, so that the stage-surface constants agree between them.
#define VORN_MESH_SWITCHES                                                                                             \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_A)\n"                                                           \
    "const bool uSkinnedReceiver = false;\n"                                                                           \
    "const bool uUpgraded = false;\n"                                                                                  \
    "#else\n"                                                                                                          \
    "uniform bool uSkinnedReceiver;\n"                                                                                 \
    "uniform bool uUpgraded;\n"                                                                                        \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_B)\n"                                                           \
    "const vec4 uUvBox = vec4(0.0);\n"                                                                                 \
    "const float uHotBoost = 0.0;\n"                                                                                   \
    "const bool uSkyGrade = false;\n"                                                                                  \
    "const bool uCanopy = false;\n"                                                                                    \
    "#else\n"                                                                                                          \
    "uniform vec4 uUvBox;\n"                                                                                           \
    "uniform float uHotBoost;\n"                                                                                       \
    "uniform bool uSkyGrade;\n"                                                                                        \
    "uniform bool uCanopy;\n"                                                                                          \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_C)\n"                                                           \
    "const bool uSphereMap = false;\n"                                                                                 \
    "const bool uChromeTitle = false;\n"                                                                               \
    "const bool uDepthOnly = false;\n"                                                                                 \
    "#else\n"                                                                                                          \
    "uniform bool uSphereMap;\n"                                                                                       \
    "uniform bool uChromeTitle;\n"                                                                                     \
    "uniform bool uDepthOnly;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_D)\n"                                                           \
    "const bool uEyeGlint = false;\n"                                                                                  \
    "const vec4 uEyeLook = vec4(0.0);\n"                                                                               \
    "const float uEyeCatch = 1.0;\n"                                                                                   \
    "#else\n"                                                                                                          \
    "uniform bool uEyeGlint;\n"                                                                                        \
    "uniform vec4 uEyeLook;\n"                                                                                         \
    "uniform float uEyeCatch;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_E)\n"                                                           \
    "const vec4 uPickupLight = vec4(0.0);\n"                                                                           \
    "const bool uHair = false;\n"                                                                                      \
    "const vec4 uHairCentre = vec4(0.0);\n"                                                                            \
    "#else\n"                                                                                                          \
    "uniform vec4 uPickupLight;\n"                                                                                     \
    "uniform bool uHair;\n"                                                                                            \
    "uniform vec4 uHairCentre;\n"                                                                                      \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_G)\n"                                                           \
    "const float uGem = 0.0;\n"                                                                                        \
    "#else\n"                                                                                                          \
    "uniform float uGem;\n"                                                                                            \
    "#endif\n"                                                                                                         \
    "#if defined(STAGE_SURFACE) && !defined(STAGE_KEEP_H)\n"                                                           \
    "const vec4 uUvBox2 = vec4(0.0);\n"                                                                                \
    "const float uFrameMix = 0.0;\n"                                                                                   \
    "#else\n"                                                                                                          \
    "uniform vec4 uUvBox2;\n"                                                                                          \
    "uniform float uFrameMix;\n"                                                                                       \
    "#endif\n"

const char* const kMeshVertexBody =
    "\n// The scene's vertex stage (after the skinning interface).\n" VORN_MESH_SWITCHES R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 5) in mat4 aInstWorld;

uniform mat4 uView;
uniform mat4 uProj;
uniform vec3 uCameraPos;
uniform float uTime;
uniform float uTimePrev;
uniform mat4 uWorld;
uniform bool uInstanced;
uniform bool uSkinned;
uniform float uNearClass;
uniform vec2 uUvScale;
uniform vec4 uCorona;        // bulb position, metres towards the camera (0: no corona)
uniform sampler2D uCoronaDepth;
uniform vec2 uViewportSize;
uniform float uSway;
uniform float uSwayBase;
uniform bool uWindData;
uniform vec4 uWindLook;      // limb whip, leaf flutter, gust depth, trunk bend
uniform vec4 uRotorSway;     // hub xyz, strength
uniform vec4 uRotorSway2;    // reach start, end, push, buffet
uniform vec4 uRotorSway3;    // clock, height cap, plant foot x, z (mesh space)

out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out float vEyeDepth;
out float vNearDepth;
out float vLeaf;
out float vCorona;
flat out int vInstance;
flat out float vObject;
out vec3 vHairDir;
out vec3 vBindPos;
out vec3 vBindNormal;
#ifdef WIND_VELOCITY
out vec4 vClipNow;
out vec4 vClipPrev;
uniform mat4 uViewProj;
uniform mat4 uViewProjPrev;
#endif

invariant gl_Position;

const float PI = 3.14159265;

float coronaShare() {
    if (uCorona.w <= 0.0) return 1.0;
    vec3 toEye = uCameraPos - uCorona.xyz;
    float dist = length(toEye);
    vec3 p = uCorona.xyz + toEye / max(dist, 1e-4) * min(uCorona.w, max(dist - 0.05, 0.0));
    vec4 clip = uProj * uView * vec4(p, 1.0);
    if (clip.w <= 0.0) return 0.0;
    vec3 ndc = clip.xyz / clip.w;
    vec2 centre = (ndc.xy * 0.5 + 0.5) * uViewportSize;
    float depth = ndc.z * 0.5 + 0.5;
    float seen = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            vec2 px = centre + vec2(x, y) * 2.0;
            if (px.x < 0.0 || px.y < 0.0 || px.x >= uViewportSize.x || px.y >= uViewportSize.y) {
                seen += 1.0;
                continue;
            }
            float d = texelFetch(uCoronaDepth, ivec2(px), 0).r;
            seen += depth <= d ? 1.0 : 0.0;
        }
    return seen / 25.0;
}

// Plain foliage and library trees lean with the wind; a rotor's downwash pushes plants away.
vec3 swayOffset(vec3 local, vec3 world, vec3 normalWorld, mat4 m, float t) {
    vec3 offset = vec3(0.0);
    float yScale = length(m[1].xyz);
    float h = max(local.y - uSwayBase, 0.0) * yScale;
    if (uSway > 0.0) {
        float k = h * h * uSway;
        if (uWindData) {
            vec3 origin = m[3].xyz;
            float phiT = dot(origin.xz, vec2(0.31, 0.19));
            float gust = 1.0 - uWindLook.z * (0.5 + 0.5 * sin(0.37 * t + 0.7 * phiT) * sin(0.23 * t + phiT));
            float bend = (sin(1.1 * t + phiT) * 0.55 + sin(2.3 * t + 1.7 * phiT) * 0.2 + 0.25) * gust * k * uWindLook.w;
            offset.xz += vec2(0.894, 0.447) * bend;
            float w = aCor.y;
            float psi = 2.0 * PI * aCor.x - 1.2 * w;
            float whip = (sin(1.9 * t + psi) * 0.65 + sin(3.4 * t + 1.6 * psi) * 0.35) * w * w * uWindLook.x * yScale
                       * (0.35 + 0.65 * gust);
            offset += vec3(0.894 * whip, 0.3 * whip, 0.447 * whip);
            float phiL = aCor.w;
            float flutter = (sin(7.3 * t + 2.0 * PI * phiL) * 0.6 + sin(11.9 * t + 13.1 * phiL) * 0.4) * aCor.z
                          * uWindLook.y * yScale * (0.3 + 0.7 * gust);
            offset += normalWorld * flutter;
        } else {
            float phi = dot(world.xz, vec2(0.31, 0.19));
            float s = (sin(1.3 * t + phi) * 0.7 + sin(3.1 * t + 2.3 * phi) * 0.3) * k;
            offset.xz += vec2(0.8, 0.4) * s;
        }
    }
    if (uRotorSway.w > 0.0) {
        vec3 foot = (m * vec4(uRotorSway3.z, uSwayBase, uRotorSway3.w, 1.0)).xyz;
        vec2 away = foot.xz - uRotorSway.xz;
        float dist = length(away);
        float f = uRotorSway.w * (1.0 - smoothstep(uRotorSway2.x, uRotorSway2.y, dist));
        vec2 dir = dist > 1e-4 ? away / dist : vec2(1.0, 0.0);
        float hc = min(h, uRotorSway3.y);
        float amount = hc * hc * max(uSway, 0.0) * f;
        float c = uRotorSway3.x;
        float gust = sin(7.1 * c + foot.x) * 0.5 + sin(11.3 * c + foot.z) * 0.3 + sin(17.9 * c) * 0.2;
        vec2 side = vec2(-dir.y, dir.x);
        offset.xz += (dir * (uRotorSway2.z * smoothstep(0.5, 3.0, dist) + uRotorSway2.w * gust)
                      + side * 0.5 * uRotorSway2.w * gust) * amount;
    }
    return offset;
}

void main() {
    vCorona = coronaShare();
    vNearDepth = uNearClass < 0.0 ? 2e9 : (uNearClass > 0.0 ? -1.0 : 1e9);
    vInstance = gl_InstanceID;
    vObject = uInstanced && !uSkinned ? aInstWorld[0][3] : 0.0;

    vec3 pos = aPos;
    vec3 nrm = aNormal;
    mat4 world;
    if (uSkinned) {
        float w = morphW(uMorph);
        pos += w * aMorph.xyz;
        nrm += w * aMorphN.xyz;
        world = skinMatrix();
    } else if (uInstanced) {
        world = aInstWorld;
        world[0][3] = 0.0;
    } else {
        world = uWorld;
    }
    vec4 wp = world * vec4(pos, 1.0);
    vec3 n = normalize(mat3(world) * nrm);
    vec3 base = wp.xyz;
    wp.xyz += swayOffset(pos, base, n, world, uTime);
#ifdef WIND_VELOCITY
    vec3 prev = base + swayOffset(pos, base, n, world, uTimePrev);
    vClipNow = uViewProj * vec4(wp.xyz, 1.0);
    vClipPrev = uViewProjPrev * vec4(prev, 1.0);
#endif

    vHairDir = vec3(0.0);
    vBindPos = aPos;
    vBindNormal = aNormal;
    if (uHairCentre.w > 0.0) {
        vHairDir = abs(aColor.a - 0.5) < 0.1 ? aColor.rgb * 2.0 - 1.0 : aPos - uHairCentre.xyz;
    }

    vec4 eye = uView * wp;
    vWorldPos = wp.xyz;
    vNormal = n;
    vColor = aColor;
    vEyeDepth = eye.z;
    vLeaf = uWindData ? aCor.w : 0.5;
    if (uSphereMap) {
        vec3 vn = normalize(mat3(uView) * n);
        vUV = vn.xy * 0.5 + 0.5;
    } else {
        vUV = aUV * uUvScale;
    }
    gl_Position = uProj * eye;
}
)";

const char* const kMeshFragmentBody =
    "\n// The scene's fragment stage (after the alpha-weighted filter and the sky functions).\n" VORN_MESH_SWITCHES R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in float vEyeDepth;
in float vNearDepth;
in float vLeaf;
in float vCorona;
flat in int vInstance;
flat in float vObject;
in vec3 vHairDir;
in vec3 vBindPos;
in vec3 vBindNormal;

layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oReflection;
layout(location = 2) out vec4 oTint;
layout(location = 3) out vec4 oNormal;

struct Light {
    vec4 position;    // xyz, range
    vec4 direction;   // direction of travel, type (1 point, 2 spot, 3 directional)
    vec4 color;       // linear radiance, w shadow-offset scale per metre
    vec4 attenuation; // a0, a1, a2, cosine of the inner half-angle
    vec4 cone;        // cosine of the outer half-angle, fall-off, shadow slot, shadow weight
};
layout(std140) uniform LightBlock { Light uLights[64]; };
layout(std140) uniform ShadowBlock {
    mat4 uShadowMatrix[150];
    vec4 uShadowTile[150];
};

uniform sampler2D uTex0;
uniform samplerCube uEnvMap;
uniform sampler2D uSsao;
uniform sampler2DShadow uShadowAtlas;
uniform sampler2D uShadowRaw;
uniform sampler2D uNormalHeight;
uniform sampler2D uOrms;
uniform sampler3D uAoPos;
uniform sampler3D uAoNeg;
uniform sampler2D uDirt;
uniform sampler2D uRoad;
uniform sampler2D uClasses;
uniform samplerCube uEnvMapPrev;
uniform sampler2D uCoronaDepth;
uniform sampler3D uField;
uniform sampler2DArray uGridMaps;
uniform sampler2D uGridNodes;
uniform sampler2D uNearLayer;

uniform mat4 uView;
uniform vec3 uCameraPos;
uniform float uMipBias;
uniform vec2 uViewportSize;
uniform float uTime;
uniform int uDebug;

uniform bool uSkinned;
uniform int uLightNum;
uniform int uLightIdx[64];
uniform float uSaturation;
uniform float uShade;
uniform float uDither;
uniform int uFadeBlend;
uniform float uLodLevel;
uniform int uIdBase;
uniform float uTitleSoft;
uniform int uDoorCount;
uniform vec4 uDoorRect[4];
uniform float uDoorZ[4];
uniform mat4 uDoorSpace;
uniform vec3 uDoorEye;

uniform int uShading;
uniform bool uUseTexture;
uniform bool uAlphaWeighted;
uniform int uColorOp;
uniform int uAlphaSource;
uniform vec4 uTextureFactor;
uniform bool uAlphaTest;
uniform float uAlphaRef;
uniform float uAlphaScale;
uniform float uCoverageLod;
uniform bool uVertexAlpha;
uniform bool uHasColor;
uniform bool uVertexAO;
uniform vec4 uMatDiffuse;
uniform vec4 uMatEmissive;
uniform float uEmissiveScale;
uniform float uFogLess;
uniform float uRoughness;
uniform float uMetallic;
uniform float uSpecular;
uniform float uSpecWeight;
uniform bool uHasMaps;
uniform float uParallaxDepth;
uniform bool uReliefShadow;
uniform float uBump;
uniform vec4 uPartPbr;
uniform bool uFoliage;
uniform bool uCloth;
uniform vec4 uLeafLook;
uniform float uWater;
uniform vec4 uPlanar;
uniform vec4 uRoad3;

uniform vec3 uAmbient;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uEnvStrength;
uniform float uProbeAmbient;
uniform vec3 uProbeTint;
uniform float uProbeLod;
uniform float uEnvPrev;
uniform int uShadowCount;
uniform int uSunSlot;
uniform vec2 uShadowTexel;
uniform int uOcclusionSlot;
uniform float uOcclusionDepth;
uniform float uOcclusionTop;
uniform bool uSsaoEnable;

uniform bool uAoVolume;
uniform vec3 uAoMin;
uniform vec3 uAoSize;
uniform float uAoStrength;
uniform float uAoDirect;
uniform bool uAoDirectScreen;
uniform float uWetness;

uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec4 uFogSky;  // night sky on, the look's brightness and contrast
uniform vec2 uNearFade; // near plane, start (0: off)
uniform bool uNearLayerOn;

const float PI = 3.14159265;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toDisplay(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

float orderedDither() {
    const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                  13.0, 5.0);
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    return (m[p.y * 4 + p.x] + 0.5) / 16.0;
}

vec4 readTexture(vec2 uv) {
    vec2 t = uv;
    if (uUvBox.z > 0.0) t = uUvBox.xy + fract(uv) * uUvBox.zw;
    vec4 c = uAlphaWeighted ? textureAlphaWeighted(uTex0, t) : texture(uTex0, t, uMipBias);
    if (uFrameMix > 0.0 && uUvBox2.z > 0.0) {
        vec4 next = texture(uTex0, uUvBox2.xy + fract(uv) * uUvBox2.zw, uMipBias);
        c = mix(c, next, uFrameMix);
    }
    if (uCoverageLod > 0.0 && uAlphaTest) {
        vec2 texels = t * vec2(textureSize(uTex0, 0));
        vec2 gx = dFdx(texels);
        vec2 gy = dFdy(texels);
        float lod = 0.5 * log2(max(max(dot(gx, gx), dot(gy, gy)), 1e-8));
        c.a = textureLod(uTex0, t, max(lod - uCoverageLod, 0.0)).a;
    }
    return c;
}

float lightAttenuation(Light l, vec3 p, out vec3 L) {
    float type = l.direction.w;
    if (type > 2.5) {
        L = -normalize(l.direction.xyz);
        return 1.0;
    }
    vec3 toLight = l.position.xyz - p;
    float d = length(toLight);
    L = toLight / max(d, 1e-4);
    float range = l.position.w;
    if (d >= range) return 0.0;
    float att = 1.0 / max(l.attenuation.x + l.attenuation.y * d + l.attenuation.z * d * d, 1e-4);
    float q = d / range;
    float w = clamp(1.0 - q * q * q * q, 0.0, 1.0);
    att *= w * w;
    if (type > 1.5) {
        float rho = dot(normalize(l.direction.xyz), -L);
        float outerCos = l.cone.x;
        float softInner = max(l.attenuation.w, cos(0.6 * acos(clamp(outerCos, -1.0, 1.0))));
        if (rho < softInner) {
            float s = smoothstep(outerCos, softInner, rho);
            att *= pow(s, max(l.cone.y, 0.001)) * s;
        }
    }
    return att;
}

float shadowFactor(Light l, vec3 p, vec3 ng, vec3 L, bool foliage) {
    int slot = int(l.cone.z);
    if (slot < 0 || uShadowCount <= 0) return 1.0;
    float type = l.direction.w;
    float dist = length(uCameraPos - p);
    float offset = type > 2.5 ? 0.06 : (l.color.w > 0.0 ? l.color.w * dist : 0.03 + 0.012 * dist);
    vec3 q = p + ng * offset;
    if (type < 1.5) {
        vec3 rel = q - l.position.xyz;
        vec3 a = abs(rel);
        int face = a.x >= a.y && a.x >= a.z ? (rel.x > 0.0 ? 0 : 1) : (a.y >= a.z ? (rel.y > 0.0 ? 2 : 3) : (rel.z > 0.0 ? 4 : 5));
        slot += face;
    }
    if (slot >= 150 || slot >= uShadowCount) return 1.0;
    vec4 c = uShadowMatrix[slot] * vec4(q, 1.0);
    vec3 s = c.xyz / c.w * 0.5 + 0.5;
    if (s.x < 0.0 || s.y < 0.0 || s.x > 1.0 || s.y > 1.0 || s.z > 1.0) return 1.0;
    float edge = 1.0;
    if (slot == uSunSlot) {
        vec2 e = min(s.xy, 1.0 - s.xy);
        edge = smoothstep(0.0, 0.1, min(e.x, e.y));
    }
    vec4 tile = uShadowTile[slot];
    vec2 lo = tile.xy + uShadowTexel * 1.5;
    vec2 hi = tile.xy + tile.zw - uShadowTexel * 1.5;
    const vec2 disc[12] = vec2[12](vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457), vec2(-0.203, 0.621),
                                   vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
                                   vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));
    float angle = 2.0 * PI * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    mat2 rot = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
    vec2 centre = tile.xy + s.xy * tile.zw;
    float sum = 0.0;
    for (int i = 0; i < 12; i += 3)
        sum += texture(uShadowAtlas, vec3(clamp(centre + rot * disc[i] * 2.2 * uShadowTexel, lo, hi), s.z));
    float lit = sum / 4.0;
    if (!foliage && lit > 0.0 && lit < 1.0) {
        sum = 0.0;
        for (int i = 0; i < 12; ++i)
            sum += texture(uShadowAtlas, vec3(clamp(centre + rot * disc[i] * 2.2 * uShadowTexel, lo, hi), s.z));
        lit = sum / 12.0;
    }
    return mix(1.0, mix(1.0, lit, edge), l.cone.w);
}

float characterOcclusion(vec3 p) {
    if (uSkinnedReceiver || uOcclusionSlot < 0 || uOcclusionSlot >= 150 || p.y > uOcclusionTop) return 1.0;
    vec4 c = uShadowMatrix[uOcclusionSlot] * vec4(p, 1.0);
    vec3 s = c.xyz / c.w * 0.5 + 0.5;
    if (s.x < 0.0 || s.y < 0.0 || s.x > 1.0 || s.y > 1.0) return 1.0;
    vec4 tile = uShadowTile[uOcclusionSlot];
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            vec2 uv = tile.xy + s.xy * tile.zw + vec2(x, y) * 3.0 * uShadowTexel;
            float h = (s.z - texture(uShadowRaw, uv).r) * uOcclusionDepth;
            if (h > 0.05) sum += clamp(1.0 - (h - 0.6) / 1.8, 0.0, 1.0);
        }
    return 1.0 - 0.75 * sum / 25.0;
}

float volumeOcclusion(vec3 p, vec3 n) {
    if (!uAoVolume) return 1.0;
    vec3 voxel = uAoSize / vec3(textureSize(uAoPos, 0).xzy);
    vec3 q = (p + n * 0.9 * voxel - uAoMin) / uAoSize;
    vec4 a = texture(uAoPos, q.xzy);
    vec4 b = texture(uAoNeg, q.xzy);
    vec3 n2 = n * n;
    return n2.x * (n.x > 0.0 ? a.x : a.y) + n2.y * (n.y > 0.0 ? a.z : a.w) + n2.z * (n.z > 0.0 ? b.x : b.y);
}

vec3 environment(vec3 dir, float mip) {
    vec3 now = textureLod(uEnvMap, dir, mip).rgb;
    if (uEnvPrev > 0.0) now = mix(now, textureLod(uEnvMapPrev, dir, mip).rgb, uEnvPrev);
    return now;
}

// The cotangent frame of the surface from the derivatives of position and texture coordinate.
mat3 tangentFrame(vec3 n, vec3 p, vec2 uv) {
    vec3 dp1 = dFdx(p);
    vec3 dp2 = dFdy(p);
    vec2 duv1 = dFdx(uv);
    vec2 duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, n);
    vec3 dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float invmax = inversesqrt(max(dot(t, t), dot(b, b)) + 1e-20);
    return mat3(t * invmax, b * invmax, n);
}

void main() {
    vec3 ng = normalize(vNormal);
    if (!gl_FrontFacing) ng = -ng;
    vec2 uv = vUV;
    if (uPlanar.x > 0.0) {
        vec3 face = normalize(cross(dFdx(vWorldPos), dFdy(vWorldPos)));
        if (abs(face.y) > 0.25) uv = vWorldPos.xz / uPlanar.x;
    }

    bool dissolving = false;
    float nearShare = 1.0;
#ifndef NO_DISCARD
    float pattern = orderedDither();
    float nearDepth = vNearDepth > 1.5e9 ? 1e9 : vEyeDepth;
    if (vNearDepth < 0.0 && uNearLayerOn && !gl_FrontFacing && vObject > 0.5) {
        vec2 layer = texelFetch(uNearLayer, ivec2(gl_FragCoord.xy), 0).rg;
        if (abs(layer.y - vObject) < 0.5) nearDepth = min(nearDepth, layer.x);
    }
    if (uNearFade.y > 0.0 && nearDepth < uNearFade.y) {
        nearShare = clamp((nearDepth - uNearFade.x) / (uNearFade.y - uNearFade.x), 0.0, 1.0);
        if (uFadeBlend == 0) {
            if (pattern >= nearShare) discard;
            dissolving = true;
        }
    }
    if (uDither > 0.0) {
        if (pattern >= uDither) discard;
        dissolving = true;
    } else if (uDither < 0.0) {
        if (pattern < -uDither) discard;
        dissolving = true;
    }
    if (uDoorCount > 0) {
        vec3 q = (uDoorSpace * vec4(vWorldPos, 1.0)).xyz;
        if (q.z > uDoorEye.z) {
            for (int i = 0; i < 4; ++i) {
                if (i >= uDoorCount) break;
                if (uDoorZ[i] > q.z) continue;
                float t = (uDoorZ[i] - uDoorEye.z) / (q.z - uDoorEye.z);
                vec2 hit = uDoorEye.xy + (q.xy - uDoorEye.xy) * t;
                vec4 r = uDoorRect[i];
                if (hit.x >= r.x && hit.x <= r.z && hit.y >= r.y && hit.y <= r.w) discard;
            }
        }
    }
#endif

    vec4 tex = uUseTexture ? readTexture(uv) : vec4(1.0);
    float alpha;
    if (uAlphaSource == 0) alpha = tex.a;
    else if (uAlphaSource == 1) alpha = uVertexAlpha ? vColor.a : uMatDiffuse.a;
    else if (uAlphaSource == 2) alpha = uTextureFactor.a;
    else alpha = tex.a * uTextureFactor.a;
    alpha = min(alpha * uAlphaScale, 1.0);
#ifndef NO_DISCARD
    if (uAlphaTest && alpha < uAlphaRef) discard;
#endif
#ifdef DEPTH_ONLY
    oColor = vec4(0.0, 0.0, 0.0, alpha);
    oReflection = vec4(0.0);
    oTint = vec4(0.0);
    oNormal = vec4(0.5, 0.5, 0.5, 0.0);
    return;
#else
    if (uDepthOnly) {
        oColor = vec4(0.0, 0.0, 0.0, alpha);
        oReflection = vec4(0.0);
        oTint = vec4(0.0);
        oNormal = vec4(0.5, 0.5, 0.5, 0.0);
        return;
    }
    vec3 V = normalize(uCameraPos - vWorldPos);
    vec3 colour;
    vec3 reflection = vec3(0.0);
    vec3 tint = vec3(0.0);
    float smoothness = 0.0;
    vec3 N = ng;
    float reflects = 0.0;

    if (uShading == 0) {
        vec3 c = uColorOp == 0 ? tex.rgb * vColor.rgb : (uColorOp == 1 ? tex.rgb : vColor.rgb);
        colour = toLinear(c) * uEmissiveScale;
        colour *= vCorona;
        alpha *= vCorona;
        if (uHotBoost > 0.0) {
            float l = dot(colour, LUMA);
            vec2 box = uUvBox.z > 0.0 ? fract(uv) : vec2(0.5);
            vec2 e = min(box, 1.0 - box);
            float fade = smoothstep(0.0, 0.14, min(e.x, e.y));
            colour *= 1.0 + uHotBoost * l * l * fade;
        }
    } else {
        vec3 albedo = toLinear((uColorOp == 2 ? vec3(1.0) : tex.rgb) * uMatDiffuse.rgb);
        if (uVertexAO && uHasColor && !uHair) albedo *= vColor.rgb;
        float cavity = 1.0;
        float roughness = clamp(uRoughness, 0.05, 1.0);
        float metal = uMetallic;
        float specular = uSpecular;
#ifndef NO_PARALLAX
        // The relief march is driven by the material's height map; lean variants skip it.
#endif
        if (uHasMaps) {
            mat3 tbn = tangentFrame(ng, vWorldPos, uv);
            vec3 nh = texture(uNormalHeight, uv).xyz * 2.0 - 1.0;
            nh.xy *= uBump;
            vec3 mapped = normalize(tbn * nh);
            N = dot(mapped, ng) < 0.05 ? ng : mapped;
            vec4 orms = texture(uOrms, uv);
            cavity = orms.r;
            roughness = clamp(orms.g, 0.05, 1.0);
            metal = max(uMetallic, orms.b);
            specular = orms.a * 2.0;
        }
        float glass = smoothstep(1.7, 1.95, specular);
        roughness = clamp(roughness * uPartPbr.x, 0.05, 1.0);
        metal = clamp(metal + uPartPbr.y, 0.0, 1.0);
        specular = min(specular * uPartPbr.z, 1.69);
        cavity *= uPartPbr.w;
        if (uFoliage && !uCloth && uLeafLook.w > 0.0 && gl_FrontFacing) roughness = mix(roughness, min(roughness, 0.4), uLeafLook.w);
        if (glass > 0.0) {
            albedo *= mix(1.0, 0.55, glass);
            if (roughness < 0.15) roughness = mix(roughness, 0.04, glass);
        }

        float NdotV = max(dot(N, V), 1e-4);
        float a = roughness * roughness;
        vec3 metalF0 = mix(vec3(dot(albedo, LUMA)), albedo, uUpgraded ? 1.0 : 0.35);
        vec3 F0 = mix(vec3(0.04 * specular), metalF0, metal) * (1.0 + glass);
        vec3 diffuseColour = albedo * (1.0 - metal);
        float charOcc = characterOcclusion(vWorldPos);

        vec3 direct = vec3(0.0);
        for (int i = 0; i < 64; ++i) {
            if (i >= uLightNum) break;
            Light l = uLights[uLightIdx[i]];
            vec3 L;
            float att = lightAttenuation(l, vWorldPos, L);
            if (att <= 0.0) continue;
            float NdotL = dot(N, L);
            float wrap = uFoliage ? max((NdotL + 0.35) / 1.35, 0.0) : (uEyeGlint ? max((NdotL + 0.25) / 1.25, 0.0) : max(NdotL, 0.0));
            float back = 0.0;
            if (uFoliage) {
                float vl = max(-dot(V, L), 0.0);
                back = max(-NdotL, 0.0) * (0.35 + 0.65 * vl * vl);
            } else if (glass > 0.0) {
                back = glass * max(-NdotL, 0.0);
            }
            if (wrap <= 0.0 && back <= 0.0) continue;
            if (!uFoliage && glass <= 0.0 && dot(ng, L) <= -0.1) continue;
            float shadow = shadowFactor(l, vWorldPos, ng, L, uFoliage) * charOcc;
            vec3 H = normalize(V + L);
            float nl = max(NdotL, 0.0);
            float NdotH = max(dot(N, H), 0.0);
            float dd = NdotH * NdotH * (a * a - 1.0) + 1.0;
            float D = a * a / (PI * dd * dd);
            float k = a / 2.0;
            float vis = (NdotV / (NdotV * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k)) / max(4.0 * NdotV * nl, 1e-4);
            vec3 F = F0 + (1.0 - F0) * pow(1.0 - max(dot(H, V), 0.0), 5.0);
            vec3 spec = D * vis * F * PI * uSpecWeight;
            vec3 diff = (1.0 - F) * diffuseColour;
            vec3 radiance = l.color.rgb * att * shadow;
            direct += (diff * wrap + spec * nl) * radiance;
            if (back > 0.0) {
                vec3 through = uFoliage ? (uCloth ? vec3(0.6) : mix(vec3(1.15, 1.25, 0.55) * 0.55, vec3(0.75), uLeafLook.z)) : vec3(1.6);
                direct += diffuseColour * through * back * radiance;
            }
        }

        float ssao = uSsaoEnable ? texture(uSsao, gl_FragCoord.xy / uViewportSize).r : 1.0;
        float volume = volumeOcclusion(vWorldPos, N);
        float ao = exp(-4.0 * uAoStrength * pow(max(1.0 - ssao * mix(1.0, volume, 0.9), 0.0), 1.5));
        float worldAo = uAoDirectScreen ? ao : exp(-4.0 * uAoStrength * pow(max(1.0 - volume, 0.0), 1.5));
        direct *= mix(1.0, worldAo, uAoDirect) * mix(1.0, cavity, 0.5);

        if (uPickupLight != vec4(0.0)) {
            vec3 L = normalize(vec3(0.0, 1.0, 0.0) + 0.6 * V);
            float w = max((dot(N, L) + 0.5) / 1.5, 0.0);
            direct += diffuseColour * uPickupLight.rgb * w;
            if (uGem <= 0.0) direct += vec3(1.0, 0.075, 0.045) * uPickupLight.w * pow(1.0 - NdotV, 3.0);
        }

        vec3 hemi;
        if (uProbeAmbient > 0.0 && dot(uProbeTint, uProbeTint) > 0.0)
            hemi = environment(N, uProbeLod) * uProbeAmbient * 0.5 * uProbeTint;
        else
            hemi = mix(uGroundAmbient, uSkyAmbient, N.y * 0.5 + 0.5);
        vec3 ambient = (uAmbient + hemi) * diffuseColour * ao * cavity * charOcc;

        vec3 R = reflect(-V, N);
        float wet = max(uWetness, 0.0);
        float mip = roughness * 5.0 * (uCanopy ? 0.25 : 1.0);
        vec3 env = environment(R, mip) * mix(uEnvStrength, 1.0, max(max(wet, glass), metal));
        vec3 Fenv = (F0 + (max(vec3(1.0 - roughness), F0) - F0) * pow(1.0 - NdotV, 5.0)) * uSpecWeight;
        tint = Fenv * ao * charOcc * (1.0 + 0.6 * wet + 0.6 * glass);
        reflection = env * tint;
        smoothness = 1.0 - roughness;
        reflects = 1.0;

        vec3 emissive = toLinear(tex.rgb) * toLinear(uMatEmissive.rgb) * uEmissiveScale;
        colour = direct + ambient + reflection + emissive;

        if (uDebug == 1) colour = N * 0.5 + 0.5;
        else if (uDebug == 2) colour = vec3(float(uLightNum) / 32.0);
        else if (uDebug == 3) colour = direct;
        else if (uDebug == 5 || uDebug >= 8 && uDebug <= 9) colour = vec3(ao);
        else if (uDebug == 6) colour = vec3(ssao);
        else if (uDebug == 13) colour = uHasMaps ? vec3(cavity, roughness, metal) : vec3(0.0);
        else if (uDebug == 16) colour = vec3(volume);
        else if (uDebug == 23) colour = albedo;
    }

    if (uDebug == 24) colour = uLodLevel > 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    else if (uDebug == 25) colour = vec3(mod(floor(uv.x * 32.0) + floor(uv.y * 32.0), 2.0));
    else if (uDebug == 26) colour = vec3(fract(vWorldPos.y));
    else if (uDebug == 27) {
        vec3 g = abs(fract(vWorldPos * 4.0) - 0.5);
        colour = vec3(min(min(g.x, g.y), g.z) < 0.02 ? 1.0 : 0.2);
    } else if (uDebug == 29) {
        int id = (uIdBase + vInstance + 1) & 0xFFFFFF;
        colour = vec3(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255)) / 255.0;
    }

    if (uSaturation < 1.0) colour = mix(vec3(dot(colour, LUMA)), colour, max(uSaturation, 0.0));
    if (uShade < 1.0) {
        colour *= max(uShade, 0.0);
        reflection *= max(uShade, 0.0);
        tint *= max(uShade, 0.0);
    }

    if (uFogEnable && (uDebug < 28 || uDebug > 30)) {
        float f = clamp((uFogRange.y - vEyeDepth * (1.0 - uFogLess)) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
        vec3 fog = uFogColor;
        if (uFogSky.x > 0.0) fog = nightSkyFog(normalize(vWorldPos - uCameraPos), uFogColor, uFogSky.yz);
        vec3 fogged = toLinear(mix(toDisplay(fog), toDisplay(colour), f));
        vec3 without = toLinear(mix(toDisplay(fog), toDisplay(colour - reflection), f));
        reflection = min(max(fogged - without, vec3(0.0)), f * fogged);
        tint *= f;
        colour = fogged;
    }

    if (any(isnan(colour)) || any(isinf(colour))) colour = vec3(0.0);
    colour = min(colour, vec3(64.0));
    if (uFadeBlend == 2) colour *= nearShare;

    float outAlpha = alpha;
    if (uTitleSoft >= 0.0) outAlpha = 1.0 - 0.5 * uTitleSoft;
    else if (uFadeBlend == 1) outAlpha = alpha * nearShare;

    vec3 vn = normalize(mat3(uView) * N);
    oColor = vec4(colour, outAlpha);
    oReflection = vec4(reflection, outAlpha);
    oTint = vec4(clamp(tint, 0.0, 1.0), smoothness);
    oNormal = vec4(vn * 0.5 + 0.5, dissolving ? 0.25 : (uWater > 0.0 ? 0.75 : reflects));
#endif
}
)";

#undef VORN_MESH_SWITCHES

} // namespace vorn::shaders

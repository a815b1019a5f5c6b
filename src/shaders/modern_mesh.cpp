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
    "const vec4 uSkyGrade = vec4(0.0);\n"                                                                                  \
    "const bool uCanopy = false;\n"                                                                                    \
    "#else\n"                                                                                                          \
    "uniform vec4 uUvBox;\n"                                                                                           \
    "uniform float uHotBoost;\n"                                                                                       \
    "uniform vec4 uSkyGrade;\n"                                                                                        \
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

// This text has to follow the skinning interface, since it uses aCor, aMorph, aMorphN, uMorph,
// morphW, skinMatrix and surfaceNormal without declaring them. The switch block is pasted into
// both stages by literal concatenation, so a name is a constant in both or a uniform in both. A
// name added to a group needs an entry in each branch, and its constant has to be the neutral
// value: 0 or false for most, but 1.0 for uEyeCatch, which is a multiplier.
const char* const kMeshVertexBody =
    "\n// The scene's vertex stage (after the skinning interface).\n" VORN_MESH_SWITCHES R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 5) in mat4 aInstWorld;
layout(location = 9) in vec4 aBlade0;  // root (mesh space), rotation
layout(location = 10) in vec4 aBlade1; // ground uv, height, random 0..1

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
uniform vec4 uRotorSway3;    // clock factor, height cap, plant foot x, z (mesh space)
uniform bool uGrass;
uniform vec2 uGrassFade;     // start and end of the thinning, metres
uniform float uGrassWidth;
uniform float uGrassDensity;
uniform int uGrassSegments;
uniform vec4 uPushers[8];
uniform int uPusherCount;
uniform sampler2D uDirt;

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
        // The buffet runs on the pipeline's clock at the clock factor's pace.
        float c = uRotorSway3.x * t;
        float gust = sin(7.1 * c + foot.x) * 0.5 + sin(11.3 * c + foot.z) * 0.3 + sin(17.9 * c) * 0.2;
        vec2 side = vec2(-dir.y, dir.x);
        offset.xz += (dir * (uRotorSway2.z * smoothstep(0.5, 3.0, dist) + uRotorSway2.w * gust)
                      + side * 0.5 * uRotorSway2.w * gust) * amount;
    }
    return offset;
}

// One vertex of a grass blade's strip: the blade leans, waves in the wind, bends away from the
// characters near it, thins out and shortens with distance and widens to keep its cover.
void grassBlade() {
    int v = gl_VertexID;
    float level = float(v / 2);
    float side = (v & 1) == 1 ? 0.5 : -0.5;
    float y = level / float(max(uGrassSegments, 1));
    vec3 root = (uWorld * vec4(aBlade0.xyz, 1.0)).xyz;
    float d = distance(uCameraPos, root);
    float keep = 1.0 - smoothstep(uGrassFade.x, uGrassFade.y, d);
    float rnd = aBlade1.w;
    float lushPatch = textureLod(uDirt, root.xz * 0.045, 6.0).r;
    float dryPatch = textureLod(uDirt, root.xz * 0.16, 5.0).g;
    float patchValue = clamp(lushPatch * 0.65 + dryPatch * 0.35, 0.0, 1.0);
    float variation = 0.85 + 0.3 * textureLod(uDirt, root.xz * 0.06, 6.0).b;
    float kept = rnd < keep * uGrassDensity ? 1.0 : 0.0;
    float h = aBlade1.z * variation * kept * mix(0.55, 1.0, keep);
    vec2 dir = vec2(cos(aBlade0.w), sin(aBlade0.w));
    float wave = sin(1.7 * uTime - dot(root.xz, vec2(0.45, 0.3)) + 2.0 * rnd) * 0.5 + 0.5;
    vec2 bend = dir * (0.12 + 0.3 * rnd) + vec2(0.7, 0.35) * (0.08 + 0.32 * wave * wave);
    for (int i = 0; i < 8; ++i) {
        if (i >= uPusherCount) break;
        vec4 p = uPushers[i];
        vec2 away = root.xz - p.xz;
        float dist = length(away);
        if (dist < p.w && abs(root.y - p.y) < 1.0 && dist > 1e-4) bend += away / dist * (1.0 - dist / p.w) * 1.6;
    }
    float bl = length(bend);
    if (bl > 1.6) bend *= 1.6 / bl;
    vec3 across = vec3(-dir.y, 0.0, dir.x);
    float widen = mix(1.0, 2.5, smoothstep(0.3 * uGrassFade.x, uGrassFade.y, d));
    vec3 pos = root + vec3(bend.x * y * y * h, y * h * (1.0 - 0.3 * min(length(bend), 1.0) * y), bend.y * y * y * h);
    if (h > 0.0) pos += across * side * uGrassWidth * widen * (1.0 - 0.85 * y);
    vec3 n = normalize(vec3(dir.x, 0.0, dir.y) + vec3(0.0, 0.4 + y, 0.0) + across * side * 0.6);
    vec4 eye = uView * vec4(pos, 1.0);
    vWorldPos = pos;
    vNormal = n;
    vUV = aBlade1.xy;
    vColor = vec4(y, rnd, patchValue, 1.0);
    vEyeDepth = eye.z;
    vNearDepth = 2e9;
    vLeaf = rnd;
    vCorona = 1.0;
    vInstance = gl_InstanceID;
    vObject = 0.0;
    vHairDir = vec3(0.0);
    vBindPos = aBlade0.xyz;
    vBindNormal = vec3(0.0, 1.0, 0.0);
#ifdef WIND_VELOCITY
    vClipNow = uViewProj * vec4(pos, 1.0);
    vClipPrev = vClipNow;
#endif
    gl_Position = uProj * eye;
}

void main() {
    if (uGrass) {
        grassBlade();
        return;
    }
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
    vec3 n = surfaceNormal(mat3(world), nrm);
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

// The order in main matters. The solid depth program returns before reading anything. Then the
// values shared by grass and lit surfaces are worked out, grass is shaded and returns, and the
// remaining pixels pass the discards, the texture shifts and the alpha test before the depth-only
// exits. Shading, debug views, saturation, shade and fog follow. Each exit writes all four
// outputs, since a target left unwritten would receive undefined values.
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
uniform float uGrassGround;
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
uniform vec3 uMatEmissive;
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
uniform vec4 uPartPbr;       // roughness x, metal +, specular x, occlusion x
uniform bool uFoliage;
uniform bool uCloth;
uniform vec4 uLeafLook;      // shade, underside, light through, waxy top
uniform float uLeafFold;
uniform vec2 uEyeOcc;        // the lid's open cavity, the catch light's power on the lid
uniform float uWater;
uniform vec4 uWaterLook;     // size, slope, reflect, muck
uniform vec2 uPlanar;
uniform vec3 uRoad3;         // strength, repeats per metre, angle
uniform bool uHasClasses;

uniform vec3 uAmbient;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uEnvStrength;
uniform float uProbeAmbient;
uniform vec3 uProbeTint;
uniform float uProbeLod;
uniform float uEnvPrev;
uniform float uGridMix;
uniform vec4 uGridOrigin;    // origin xyz, spacing
uniform ivec2 uGridCount;
uniform float uGridGain;
uniform int uShadowCount;
uniform int uSunSlot;
uniform float uShadowTexel;
uniform int uOcclusionSlot;
uniform float uOcclusionDepth;
uniform float uOcclusionTop;
uniform bool uSsaoEnable;

uniform bool uAoVolume;
uniform vec3 uAoMin;
uniform vec3 uAoSize;
uniform float uAoVoxel;
uniform float uAoStrength;
uniform float uAoDirect;
uniform bool uAoDirectScreen;
uniform float uDirtAmount;
uniform vec4 uDirtCorner;    // corner steepness, contact share
uniform vec3 uDirtColor;
uniform vec3 uStreakColor;
uniform float uDirtScale;
uniform bool uDirtScreen;
uniform vec3 uFieldMin;
uniform vec3 uFieldSize;
uniform vec4 uFieldReach;    // reach, 0.5, field on
uniform vec4 uWeather;       // leaks, splash, rust
uniform float uWetness;
uniform float uPuddles;

uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec3 uFogSky;        // night sky on, the look's brightness and contrast
uniform float uSkyStars;
uniform float uSkyPixel;
uniform float uSkyCloud;
uniform vec2 uNearFade;      // near plane, start (0: off)
uniform bool uNearLayerOn;

uniform bool uGrass;
uniform vec2 uGrassFade;
uniform vec2 uGrassTone;     // brightness, lean to lush green

const float PI = 3.14159265;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toDisplay(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
float saturate(float x) { return clamp(x, 0.0, 1.0); }

float orderedDither() {
    const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                  13.0, 5.0);
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    return (m[p.y * 4 + p.x] + 0.5) / 16.0;
}

float hash12(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float noise2(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash12(i), hash12(i + vec2(1.0, 0.0)), u.x), mix(hash12(i + vec2(0.0, 1.0)), hash12(i + 1.0), u.x),
               u.y);
}

// The mip level that gradients measured in texels ask for (the longer of the two).
float texelLod(vec2 gx, vec2 gy) { return 0.5 * log2(max(max(dot(gx, gx), dot(gy, gy)), 1e-8)); }

vec4 readTexture(vec2 uv) {
    vec2 t = uv;
    vec4 c = uAlphaWeighted ? textureAlphaWeighted(uTex0, t) : texture(uTex0, t, uMipBias);
    // A fireball's in-between frame: the same place of the next cell, cross-faded in.
    if (uFrameMix > 0.0) {
        vec2 inBox = (uv - uUvBox.xy) / max(uUvBox.zw - uUvBox.xy, vec2(1e-6));
        vec4 next = texture(uTex0, mix(uUvBox2.xy, uUvBox2.zw, inBox), uMipBias);
        c = mix(c, next, uFrameMix);
    }
    if (uCoverageLod > 0.0 && uAlphaTest) {
        vec2 texels = t * vec2(textureSize(uTex0, 0));
        float lod = texelLod(dFdx(texels), dFdy(texels));
        c.a = textureLod(uTex0, t, max(lod - uCoverageLod, 0.0)).a;
    }
    return c;
}

// Attenuation of one light at a point (0 skips it) and the direction towards it.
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
    if (type > 1.5 && type < 2.5) {
        float rho = dot(normalize(l.direction.xyz), -L);
        float outerCos = l.cone.x;
        // The penumbra covers at least the outer 40 % of the half-angle.
        float softInner = max(l.attenuation.w, cos(0.6 * acos(clamp(outerCos, -1.0, 1.0))));
        if (rho < softInner) {
            float s = smoothstep(outerCos, softInner, rho);
            att *= pow(s, max(l.cone.y, 0.001)) * s;
        }
    }
    return att;
}

// The i-th light of the draw and its attenuation at the point (0: it does not reach it).
float drawLight(int i, vec3 p, out Light l, out vec3 L) {
    l = uLights[uLightIdx[i]];
    return lightAttenuation(l, p, L);
}

// What every light's shadow lookup at a pixel shares: the disc's turn (from the pixel's place)
// and the distance to the eye, worked out once for all the pixel's lights.
struct ShadowPixel {
    mat2 rot;
    float dist;
};
ShadowPixel shadowPixel(vec3 p) {
    float angle = 2.0 * PI * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    return ShadowPixel(mat2(cos(angle), sin(angle), -sin(angle), cos(angle)), length(uCameraPos - p));
}

float shadowFactor(Light l, vec3 p, vec3 ng, bool foliage, ShadowPixel px) {
    int slot = int(l.cone.z);
#ifdef PROF_NO_SHADOW_TAPS
    return 1.0;
#endif
    if (slot < 0 || uShadowCount <= 0) return 1.0;
    float type = l.direction.w;
    float dist = px.dist;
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
    vec2 lo = tile.xy + vec2(uShadowTexel * 1.5);
    vec2 hi = tile.xy + tile.zw - vec2(uShadowTexel * 1.5);
    const vec2 disc[12] = vec2[12](vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457), vec2(-0.203, 0.621),
                                   vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
                                   vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));
    mat2 rot = px.rot;
    vec2 centre = tile.xy + s.xy * tile.zw;
    // Every third tap first; where they disagree, all twelve, the first four read once and
    // summed in the same order as the rest.
    float taps[12];
    float sum = 0.0;
    for (int i = 0; i < 12; i += 3) {
        taps[i] = texture(uShadowAtlas, vec3(clamp(centre + rot * disc[i] * 2.2 * uShadowTexel, lo, hi), s.z));
        sum += taps[i];
    }
    float lit = sum / 4.0;
    if (!foliage && lit > 0.0 && lit < 1.0) {
        for (int i = 0; i < 12; ++i)
            if (i % 3 != 0)
                taps[i] = texture(uShadowAtlas, vec3(clamp(centre + rot * disc[i] * 2.2 * uShadowTexel, lo, hi), s.z));
        sum = 0.0;
        for (int i = 0; i < 12; ++i) sum += taps[i];
        lit = sum / 12.0;
    }
    return mix(1.0, mix(1.0, lit, edge), l.cone.w);
}

// Soft shadows under the characters from the top-down map of their undersides.
float characterOcclusion(vec3 p) {
#ifdef PROF_NO_CHAR_OCC
    return 1.0;
#endif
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

// The openness of the ambient volume along a normal (stored x, z, y).
float volumeOcclusion(vec3 p, vec3 n) {
#ifdef PROF_NO_AOVOL
    return 1.0;
#endif
    if (!uAoVolume) return 1.0;
    vec3 q = (p + n * 0.9 * uAoVoxel - uAoMin) / uAoSize;
    vec4 a = texture(uAoPos, q.xzy);
    vec4 b = texture(uAoNeg, q.xzy);
    vec3 n2 = n * n;
    return n2.x * (n.x > 0.0 ? a.x : a.y) + n2.y * (n.y > 0.0 ? a.z : a.w) + n2.z * (n.z > 0.0 ? b.x : b.y);
}

// The dirt field's closeness to surfaces at a point (1 against a surface or behind one, 0 at
// the band's reach in front of it). The field stores the signed distance within the band as
// 0.5 on a surface, 1 at the band in front and 0 at the band behind.
float fieldCloseness(vec3 p) {
    if (uFieldReach.z <= 0.0) return 0.0;
    float v = texture(uField, (p - uFieldMin) / uFieldSize).r;
    return clamp(2.0 - 2.0 * v, 0.0, 1.0);
}

vec2 octahedral(vec3 d) {
    d /= abs(d.x) + abs(d.y) + abs(d.z);
    vec2 e = d.xz;
    if (d.y < 0.0) e = (1.0 - abs(e.yx)) * vec2(e.x >= 0.0 ? 1.0 : -1.0, e.y >= 0.0 ? 1.0 : -1.0);
    return e * 0.5 + 0.5;
}

// The pixel's cell of the fixed probes: its four nodes (centre, layer) and their bilinear
// weights, found once for every read of the grid the pixel makes.
struct GridCell {
    vec4 info[4];
    float weight[4];
};
GridCell gridCell;
void findGridCell() {
    vec2 cell = (vWorldPos.xz - uGridOrigin.xz) / max(uGridOrigin.w, 1e-3);
    vec2 base = clamp(floor(cell), vec2(0.0), vec2(uGridCount - 1));
    vec2 f = clamp(cell - base, 0.0, 1.0);
    for (int k = 0; k < 4; ++k) {
        ivec2 node = ivec2(min(base + vec2(k & 1, k >> 1), vec2(uGridCount - 1)));
        gridCell.weight[k] = ((k & 1) == 1 ? f.x : 1.0 - f.x) * ((k >> 1) == 1 ? f.y : 1.0 - f.y);
        gridCell.info[k] = texelFetch(uGridNodes, ivec2(node.x + node.y * uGridCount.x, 0), 0);
    }
}

// The fixed probes of the grid: four nodes of the pixel's cell blended bilinearly; sky texels
// (distance 0) unfogged, the rest fogged once by the distance to the mirrored point.
vec3 gridEnvironment(vec3 dir, float mip) {
    if (uGridCount.x <= 0 || uGridCount.y <= 0) return vec3(0.0);
    vec3 sky = vec3(0.0);
    vec3 lit = vec3(0.0);
    float litWeight = 0.0, skyWeight = 0.0, distance = 0.0;
    vec3 centre = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        float w = gridCell.weight[k];
        vec4 info = gridCell.info[k];
        vec4 t = textureLod(uGridMaps, vec3(octahedral(dir), info.w), mip);
        if (t.a <= 0.0) {
            sky += w * t.rgb;
            skyWeight += w;
        } else {
            lit += w * t.rgb;
            litWeight += w;
            distance += w * t.a;
            centre += w * info.xyz;
        }
    }
    vec3 colour = sky;
    if (litWeight > 0.0) {
        vec3 mirrored = centre / litWeight + dir * (distance / litWeight);
        float d = length(mirrored - vWorldPos);
        float fog = uFogEnable ? clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0) : 1.0;
        vec3 l = lit / litWeight;
        colour += litWeight * toLinear(mix(toDisplay(uFogColor), toDisplay(l), fog));
    }
    return colour * uGridGain;
}

vec3 environment(vec3 dir, float mip) {
#ifdef PROF_NO_ENV
    return vec3(0.0);
#endif
    // The fixed probes are read once for both of their uses: a software rasteriser runs every
    // branch that any pixel might take.
    vec3 grid = uGridMix > 0.0 ? gridEnvironment(dir, mip) : vec3(0.0);
    if (uGridMix >= 1.0) return grid;
    vec3 now = textureLod(uEnvMap, dir, mip).rgb;
    if (uEnvPrev > 0.0) now = mix(now, textureLod(uEnvMapPrev, dir, mip).rgb, uEnvPrev);
    if (uGridMix > 0.0) now = mix(now, grid, uGridMix);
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

// The level of the height field that the gradients of its coordinates ask for. The marches
// read at this one level: an anisotropic read per step costs a software rasteriser many taps
// for nothing that shows, where the step's height is all that is read.
float heightLod(vec2 gx, vec2 gy) {
    vec2 size = vec2(textureSize(uNormalHeight, 0));
    return texelLod(gx * size, gy * size);
}

// The relief march down the height field (depth = 1 - height), read at level lod (that of the
// unshifted coordinates).
vec2 reliefMarch(vec2 uv, vec3 viewTangent, float lod) {
#ifdef NO_PARALLAX
    return uv;
#else
#ifdef PROF_NO_PARALLAX
    return uv;
#endif
    float layers = mix(16.0, 6.0, max(abs(viewTangent.z), 0.2)) * mix(1.0, 0.5, smoothstep(4.0, 14.0, vEyeDepth));
    float stepDepth = 1.0 / layers;
    vec2 delta = viewTangent.xy / viewTangent.z * uParallaxDepth * stepDepth;
    vec2 at = uv;
    float depth = 0.0;
    float surface = 1.0 - textureLod(uNormalHeight, at, lod).a;
    float prevSurface = surface;
    float prevDepth = 0.0;
    // Tested after each step, so that no pass of the loop is spent only on finding it is over.
    int i = 0;
    if (float(i) < layers && depth < surface) do {
        prevDepth = depth;
        prevSurface = surface;
        at -= delta;
        depth += stepDepth;
        surface = 1.0 - textureLod(uNormalHeight, at, lod).a;
    } while (++i < 32 && float(i) < layers && depth < surface);
    float after = surface - depth;
    float before = prevSurface - prevDepth;
    float t = clamp(before / max(before - after, 1e-5), 0.0, 1.0);
    vec2 hit = at + delta * (1.0 - t);
    return mix(hit, uv, smoothstep(12.0, 20.0, vEyeDepth));
#endif
}

// How much of a light the relief lets through to a point (the first two lights only).
float reliefShadow(vec2 uv, vec3 lightTangent, float lod) {
#ifdef NO_PARALLAX
    return 1.0;
#else
    float h0 = textureLod(uNormalHeight, uv, lod).a;
    if (lightTangent.z <= 0.02 || h0 >= 0.97) return 1.0;
    float stepHeight = (1.0 - h0) / 5.0;
    vec2 delta = lightTangent.xy / lightTangent.z * uParallaxDepth * stepHeight;
    float shade = 0.0;
    for (int i = 1; i <= 5; ++i) {
        float h = textureLod(uNormalHeight, uv + delta * float(i), lod).a;
        shade = max(shade, (h - (h0 + float(i) * stepHeight)) * (1.0 - float(i) / 6.0));
    }
    float factor = 1.0 - clamp(6.0 * shade, 0.0, 1.0);
    float fade = 1.0 - smoothstep(7.0, 15.0, vEyeDepth);
    return mix(1.0, factor, 0.85 * fade);
#endif
}

// The fog mixed in display space, so that it stays a haze; the night sky's colour on night stages.
vec3 fogColourAlong(vec3 viewDir) {
    if (uFogSky.x > 0.0) return nightSkyFog(viewDir, uFogColor, uFogSky.yz);
    return uFogColor;
}
float fogShare() {
    return clamp((uFogRange.y - vEyeDepth * (1.0 - uFogLess)) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
}

// A grass blade: a natural grass palette from the ground texture, wrapped light and light
// through the blade from behind, the hemisphere above it.
void shadeGrass(float charOcc, ShadowPixel px) {
    float y = vColor.x;
    float rnd = vColor.y;
    float patchValue = mix(vColor.z, 0.0, uGrassTone.y * 0.7);
    vec3 ground = toLinear(uUseTexture ? texture(uTex0, vUV).rgb : vec3(0.5));
    float groundLuma = dot(ground, LUMA);
    vec3 palette = mix(vec3(0.050, 0.082, 0.030), vec3(0.105, 0.112, 0.040), smoothstep(0.30, 0.55, patchValue));
    palette = mix(palette, vec3(0.150, 0.125, 0.065), smoothstep(0.58, 0.85, patchValue));
    float clumps = mix(0.62, 1.0, textureLod(uDirt, vWorldPos.xz * 0.21, 3.0).g);
    float blade = mix(0.78, 1.22, fract(rnd * 7.31));
    palette *= clumps * blade * vec3(1.0 + 0.04 * blade, 1.0, 1.0 - 0.04 * blade);
    vec3 scaled = palette * clamp(groundLuma / max(dot(palette, LUMA), 1e-4), 0.5, 2.0);
    vec3 albedo = mix(scaled, mix(vec3(groundLuma), ground, 0.5), 0.3);
    albedo *= mix(vec3(1.0), vec3(1.12, 1.06, 0.78), 0.35 * y);
    albedo *= mix(0.35, 1.05, y) * uGrassTone.x;

    vec3 N = normalize(vNormal);
    vec3 V = normalize(uCameraPos - vWorldPos);
    vec3 direct = vec3(0.0);
#ifndef PROF_NO_LIGHTS
    // Tested after each light, as the lit surface's loop is.
    int lights = min(uLightNum, 64);
    int i = 0;
    if (lights > 0) do {
        Light l;
        vec3 L;
        float att = drawLight(i, vWorldPos, l, L);
        if (att <= 0.0) continue;
        float shadow = shadowFactor(l, vWorldPos, vec3(0.0, 1.0, 0.0), true, px) * charOcc;
        float wrap = clamp((dot(N, L) + 0.5) / 1.5, 0.0, 1.0);
        float through = pow(max(-dot(V, L), 0.0), 3.0) * 0.6 * y;
        direct += albedo * (wrap + through) * l.color.rgb * att * shadow;
    } while (++i < lights);
#endif
    vec3 up = vec3(0.0, 1.0, 0.0);
    vec3 hemi = uProbeAmbient > 0.0 && dot(uProbeTint, uProbeTint) > 0.0
                    ? environment(up, uProbeLod) * uProbeAmbient * 0.5 * uProbeTint
                    : mix(uGroundAmbient, uSkyAmbient, 0.75);
    float ssao = uSsaoEnable ? texture(uSsao, gl_FragCoord.xy / uViewportSize).r : 1.0;
    vec3 ambient = (uAmbient + hemi) * albedo * mix(0.35, 1.0, y) * mix(1.0, ssao, 0.5) * volumeOcclusion(vWorldPos, up)
                 * charOcc;
    vec3 colour = direct + ambient;
    if (uFogEnable && (uDebug < 28 || uDebug > 30)) {
        vec3 fog = fogColourAlong(normalize(vWorldPos - uCameraPos));
        colour = toLinear(mix(toDisplay(fog), toDisplay(colour), fogShare()));
    }
    if (any(isnan(colour)) || any(isinf(colour))) colour = vec3(0.0);
    oColor = vec4(min(colour, vec3(64.0)), 1.0);
    oReflection = vec4(0.0);
    oTint = vec4(0.0);
    oNormal = vec4(normalize(mat3(uView) * N) * 0.5 + 0.5, 0.0);
}

// The sun of the chrome title's fixed world and the studio of a gem's facets.
vec3 chromeWorld(vec3 r) {
    vec3 sky = mix(vec3(0.62, 0.70, 0.86), vec3(1.25, 1.28, 1.35), smoothstep(0.0, 0.8, r.y));
    vec3 ground = mix(vec3(0.03, 0.03, 0.035), vec3(0.32, 0.30, 0.28), smoothstep(0.0, -0.6, r.y));
    vec3 c = r.y >= 0.0 ? sky : ground;
    c *= mix(0.25, 1.0, smoothstep(0.0, 0.05, abs(r.y)));
    c += vec3(2.0) * exp(-pow((r.y - 0.07) / 0.008, 2.0));
    return c;
}

vec3 gemStudio(vec3 r, vec3 tint) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        float a = 0.8 * uTime + float(i) * PI / 3.0;
        vec3 box = normalize(vec3(cos(a), 0.55 + 0.25 * float(i & 1), sin(a)));
        float flash = pow(max(dot(r, box), 0.0), 40.0);
        sum += flash * mix(vec3(1.0), tint, 0.5 + 0.5 * sin(float(i) * 2.1));
    }
    float above = smoothstep(-0.2, 0.6, r.y);
    return (sum * 8.0 + vec3(0.6 * above + 0.02)) * tint;
}

void main() {
#if defined(DEPTH_ONLY) && defined(NO_DISCARD)
    // The solid depth program's draws write depth alone (their colour is masked off) and it
    // discards nothing: no texel of theirs decides anything, so none is read.
    oColor = vec4(0.0, 0.0, 0.0, 1.0);
    oReflection = vec4(0.0);
    oTint = vec4(0.0);
    oNormal = vec4(0.5, 0.5, 0.5, 0.0);
    return;
#endif
#ifndef DEPTH_ONLY
    findGridCell();
    // Worked out once for the grass and the lit surface alike, and not at all for the draws
    // that light nothing.
    bool litSurface = uShading != 0 && !uDepthOnly;
    float charOcc = uGrass || litSurface ? characterOcclusion(vWorldPos) : 1.0;
    ShadowPixel px = shadowPixel(vWorldPos);
#endif
    if (uGrass) {
#if !defined(DEPTH_ONLY) && !defined(PROF_NO_GRASS)
        shadeGrass(charOcc, px);
#else
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        oReflection = vec4(0.0);
        oTint = vec4(0.0);
        oNormal = vec4(0.5, 0.5, 0.5, 0.0);
#endif
        return;
    }
    vec3 ng = normalize(vNormal);
    if (!gl_FrontFacing) ng = -ng;
    vec2 uv = vUV;
    bool flatGround = false;
    if (uPlanar.x > 0.0 || uRoad3.x > 0.0) {
        vec3 face = normalize(cross(dFdx(vWorldPos), dFdy(vWorldPos)));
        flatGround = abs(face.y) > 0.25;
        if (flatGround && uPlanar.x > 0.0) uv = vWorldPos.xz / uPlanar;
    }
    float turn = uRoad3.z;
    vec2 roadUv = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * vWorldPos.xz * uRoad3.y;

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

    vec3 V = normalize(uCameraPos - vWorldPos);
    bool lit = uShading != 0;
    // The marches' level, from the coordinates before the view march shifts them.
    float reliefLod = heightLod(dFdx(uv), dFdy(uv));
    mat3 tbn = mat3(1.0);
    vec3 viewTangent = vec3(0.0, 0.0, 1.0);
#ifndef DEPTH_ONLY
    if (!uDepthOnly && lit) {
        tbn = tangentFrame(ng, vWorldPos, uv);
        viewTangent = normalize(transpose(tbn) * V);
        if (uHasMaps && uParallaxDepth > 0.0 && vEyeDepth < 20.0 && viewTangent.z > 0.05)
            uv = reliefMarch(uv, viewTangent, reliefLod);
        // Eyes: read where the view ray, bent by the cornea, meets the iris under the surface.
        if (uEyeGlint && uEyeLook.x > 0.0 && uEyeLook.y > 0.0) {
            vec3 bent = refract(-viewTangent, vec3(0.0, 0.0, 1.0), 1.0 / 1.376);
            vec2 shifted = uv + bent.xy / max(-bent.z, 0.05) * uEyeLook.y;
            vec3 here = texture(uTex0, uv).rgb;
            float chroma = max(here.r, max(here.g, here.b)) - min(here.r, min(here.g, here.b));
            if (chroma > 0.12 || dot(here, LUMA) < 0.3) uv = shifted;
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
    vec3 colour;
    vec3 reflection = vec3(0.0);
    vec3 tint = vec3(0.0);
    float smoothness = 0.0;
    vec3 N = ng;
    float reflects = 0.0;
    float ao = 1.0;
    float ssao = 1.0;
    float volume = 1.0;
    vec3 direct = vec3(0.0);
    vec3 albedo = vec3(0.0);
    float cavity = 1.0;
    float roughness = 1.0;
    float metal = 0.0;
    float wet = 0.0;
    float puddle = 0.0;
    float grime = 0.0;
    float contact = 0.0;
    float leakMask = 0.0, splashMask = 0.0, rustMask = 0.0;
    int shadowed = 0;
    float strongestShadow = 1.0;
    int strongestSlot = -1;

    if (!lit) {
        vec3 c = uColorOp == 0 ? tex.rgb * vColor.rgb : (uColorOp == 1 ? tex.rgb : vColor.rgb);
        colour = toLinear(c) * uEmissiveScale;
        if (uSkyGrade.w > 0.5) colour = skyGrade(colour, uSkyGrade.xy, uSkyGrade.z);
        colour *= vCorona;
        alpha *= vCorona;
        if (uHotBoost > 0.0) {
            float l = dot(colour, LUMA);
            vec2 box = clamp((uv - uUvBox.xy) / max(uUvBox.zw - uUvBox.xy, vec2(1e-6)), 0.0, 1.0);
            vec2 e = min(box, 1.0 - box);
            float fade = smoothstep(0.0, 0.14, min(e.x, e.y));
            colour *= 1.0 + uHotBoost * l * l * fade;
        }
        albedo = colour;
    } else {
        albedo = toLinear((uColorOp == 2 ? vec3(1.0) : tex.rgb) * uMatDiffuse.rgb);
        if (uHair) albedo = toLinear(textureLod(uTex0, uv, 4.0).rgb * uMatDiffuse.rgb);
        if (uVertexAO && uHasColor && !uHair) albedo *= vColor.rgb;
        roughness = clamp(uRoughness, 0.05, 1.0);
        metal = uMetallic;
        float specular = uSpecular;
        float eyeOcclusion = 1.0;
        if (uHasMaps) {
            vec3 nh = texture(uNormalHeight, uv).xyz * 2.0 - 1.0;
            nh.xy *= uBump;
            if (uFoliage && uLeafFold > 0.0) {
                float fold = uLeafFold * (0.55 + 0.9 * fract(3.71 * vLeaf));
                float side = uv.x < 0.5 ? -1.0 : 1.0;
                nh.x += side * fold * (fract(5.37 * vLeaf) < 0.25 ? -1.0 : 1.0) * 0.5;
            }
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

        // Leaves: shade per leaf, undersides, the waxy top.
        if (uFoliage && !uCloth) {
            if (uLeafLook.x > 0.0) {
                albedo *= 1.0 + (fract(7.13 * vLeaf) - 0.5) * 0.5 * uLeafLook.x;
                if (vLeaf > 0.78) albedo = mix(albedo, albedo * vec3(1.08, 0.74, 0.42), 0.65 * smoothstep(0.78, 1.0, vLeaf));
                if (vLeaf < 0.22) albedo = mix(albedo, albedo * vec3(0.78, 1.04, 0.72), 0.55 * smoothstep(0.22, 0.0, vLeaf));
            }
            if (!gl_FrontFacing && uLeafLook.y > 0.0)
                albedo = mix(albedo, mix(vec3(dot(albedo, LUMA)), albedo, 0.55) * 1.3, uLeafLook.y);
            if (gl_FrontFacing && uLeafLook.w > 0.0) roughness = mix(roughness, min(roughness, 0.4), uLeafLook.w);
        }
        // Ground under grass: greenish texels take the grass palette.
        if (uGrassGround > 0.0 && ng.y > 0.35) {
            float green = smoothstep(0.0, 0.06, albedo.g - max(albedo.r, albedo.b));
            float patchValue = textureLod(uDirt, vWorldPos.xz * 0.045, 6.0).r;
            vec3 grass = mix(vec3(0.062, 0.085, 0.034), vec3(0.135, 0.118, 0.058), patchValue);
            grass *= dot(albedo, LUMA) * 0.55 / max(dot(grass, LUMA), 1e-4);
            albedo = mix(albedo, grass, green * uGrassGround);
        }
        // Eyes: the lid's occlusion and the wet look of the eye itself.
        if (uEyeGlint && uEyeLook.x > 0.0) {
            eyeOcclusion = clamp(cavity / max(uEyeOcc.x, 0.05), 0.0, 1.0);
            cavity = 1.0;
            roughness = 0.08;
            metal = 0.0;
            specular = 0.62;
            float sclera = smoothstep(0.55, 0.8, dot(albedo, LUMA));
            albedo = mix(albedo, albedo * vec3(0.86, 0.82, 0.80), sclera * uEyeLook.w);
        }
        // The road layer's marks over flat faces.
        if (uRoad3.x > 0.0 && flatGround) {
            vec4 marks = texture(uRoad, roadUv);
            float cover = marks.a * uRoad3.x;
            albedo = mix(albedo, toLinear(marks.rgb), cover);
            float dark = 1.0 - dot(marks.rgb, LUMA);
            roughness = clamp(mix(roughness, roughness * mix(1.0, 0.65, dark) + 0.15 * (1.0 - dark), cover), 0.05, 1.0);
            cavity = mix(cavity, 1.0, 0.5 * cover);
        }
        // Dirt: corners, contacts, cavities, streaks, leaks and splashes, rust on metal.
#ifndef PROF_NO_DIRT
        if (uDirtAmount > 0.0 && uAoVolume && !uSkinnedReceiver) {
            float vol = volumeOcclusion(vWorldPos, ng);
            float open = uDirtScreen ? (uSsaoEnable ? texture(uSsao, gl_FragCoord.xy / uViewportSize).r : 1.0)
                                     : 1.0 - fieldCloseness(vWorldPos + ng * 0.45);
            float occ = 1.0 - vol * mix(1.0, open * open, 0.85);
            float k = max(uDirtCorner.x, 0.5);
            float corner = (exp(k * occ) - 1.0) / (120.0 * exp(k - 8.0));
            float c = 0.0;
            vec4 wts = vec4(0.4, 0.3, 0.2, 0.1);
            for (int i = 0; i < 4; ++i)
                c += wts[i] * fieldCloseness(vWorldPos + ng * uFieldReach.x * (i == 0 ? 0.12 : (i == 1 ? 0.25 : (i == 2 ? 0.5 : 1.0))));
            contact = (exp(k * c) - 1.0) / (exp(k) - 1.0) * uDirtCorner.y;
            vec4 pattern = texture(uDirt, vWorldPos.xz * uDirtScale + vWorldPos.y * 0.13);
            float sheltered = smoothstep(0.2, 0.8, 1.0 - volumeOcclusion(vWorldPos + vec3(0.0, 0.4, 0.0), vec3(0.0, 1.0, 0.0)));
            float streak = sheltered * smoothstep(0.4, 0.9, pattern.g) * (1.0 - abs(ng.y));
            leakMask = uWeather.x * sheltered * smoothstep(0.55, 0.95, pattern.b) * (1.0 - abs(ng.y));
            splashMask = uWeather.y * (1.0 - smoothstep(0.0, 0.6, fract(vWorldPos.y + 10.0) * (1.0 - abs(ng.y)))) * (1.0 - abs(ng.y));
            grime = min(corner + contact, 0.55) + (1.0 - cavity) * 0.3 + streak * 0.3 + 0.04 + leakMask * 0.4 + splashMask * 0.3;
            float m = clamp(grime * uDirtAmount * (0.7 + 0.6 * pattern.r), 0.0, 1.0) * (1.0 - 0.7 * glass);
            vec3 grimeColour = mix(uDirtColor, uStreakColor, streak);
            albedo = mix(albedo, min(albedo, albedo * 0.3 + toLinear(grimeColour) * 0.45), m);
            roughness = mix(roughness, 0.92, m);
            specular *= 1.0 - 0.7 * m;
            rustMask = metal > 0.2 ? uWeather.z * smoothstep(0.5, 0.8, pattern.a + m * 0.4) : 0.0;
            if (rustMask > 0.0) {
                albedo = mix(albedo, vec3(0.22, 0.08, 0.03), rustMask);
                roughness = mix(roughness, 0.88, rustMask);
                metal = mix(metal, 0.0, rustMask);
            }
            metal *= 1.0 - 0.8 * m;
        }
#endif
        // Rain: wet surfaces darker and smoother, puddles in the low spots of floors.
#ifndef PROF_NO_WET
        if (uWetness > 0.0 && !uSkinned && uWater <= 0.0) {
            wet = uWetness * mix(0.35, 1.0, smoothstep(0.5, 0.9, ng.y));
            float low = 1.0 - noise2(vWorldPos.xz * 0.35);
            puddle = uPuddles > 0.0 && ng.y > 0.9 ? smoothstep(0.55, 0.75, low * (1.2 - cavity * 0.4)) * uWetness * uPuddles : 0.0;
            albedo *= mix(1.0, 0.55, wet * roughness) * mix(1.0, 0.3, puddle);
            float distanceFlat = smoothstep(8.0, 30.0, vEyeDepth);
            roughness = mix(roughness, 0.16 + 0.1 * distanceFlat, wet * 0.75);
            roughness = mix(roughness, 0.03, puddle);
            specular = mix(specular, 1.0, wet);
            if (puddle > 0.0 && vEyeDepth < mix(5.0, 16.0, uWetness)) {
                vec2 r = vWorldPos.xz * 3.0;
                float ring = sin(length(fract(r) - 0.5) * 40.0 - uTime * 8.0) * (1.0 - smoothstep(0.0, 0.5, length(fract(r) - 0.5)));
                N = normalize(N + vec3(ring * 0.05 * puddle, 0.0, ring * 0.05 * puddle));
            }
        }
#endif
        // Glazing from the maps.
        if (glass > 0.0) {
            albedo *= mix(1.0, 0.55, glass);
            if (roughness < 0.15) roughness = mix(roughness, 0.04, glass);
        }
        // Water: its own surface of waves, scum and oil film.
        float scum = 0.0, oil = 0.0;
        if (uWater > 0.0) {
            float size = max(uWaterLook.x, 0.05);
            vec2 p = vWorldPos.xz / size;
            float slope = uWaterLook.y * 0.08 * mix(1.0, 0.4, smoothstep(25.0, 60.0, vEyeDepth));
            vec2 wave = vec2(noise2(p * 1.3 + uTime * 0.35) - noise2(p * 1.3 + vec2(5.2, 1.3) - uTime * 0.3),
                             noise2(p * 1.7 + vec2(2.1, 7.7) + uTime * 0.25) - noise2(p * 0.9 - uTime * 0.2));
            N = normalize(vec3(0.0, 1.0, 0.0) + vec3(wave.x, 0.0, wave.y) * slope * 4.0);
            scum = smoothstep(0.6, 0.9, noise2(p * 0.4)) * uWaterLook.w;
            oil = smoothstep(0.7, 0.95, noise2(p * 0.2 + 3.0)) * uWaterLook.w;
            albedo = mix(albedo * 0.35, albedo, scum);
            metal = 0.0;
            specular = mix(1.5, 0.4, scum) * uWaterLook.z;
            roughness = mix(0.05, 0.6, scum);
            alpha = 1.0;
        }
        if (uCanopy) {
            roughness = 0.1;
            metal = 0.0;
        }

        float NdotV = max(dot(N, V), 1e-4);
        float a = roughness * roughness;
        vec3 metalF0 = mix(vec3(dot(albedo, LUMA)), albedo, uUpgraded ? 1.0 : 0.35);
        vec3 F0 = mix(vec3(0.04 * specular), metalF0, metal) * (1.0 + glass);
        if (uCanopy) F0 = vec3(0.04);
        vec3 diffuseColour = albedo * (1.0 - metal);
        vec3 hairTangent = normalize(cross(normalize(vHairDir + vec3(1e-4)), N) + vec3(1e-5));

#ifndef PROF_NO_LIGHTS
        // The relief's own shadow of the draw's first two lights, read before their loop: a
        // software rasteriser runs what a test of the light's number guards for every light.
        // (A loop tested after each light, as the lights' own: where there is no such shadow it
        // runs once, where a test would run both.)
        float reliefShade[2] = float[2](1.0, 1.0);
#ifndef NO_PARALLAX
        int reliefLights = uReliefShadow && uHasMaps ? min(uLightNum, 2) : 0;
        int r = 0;
        if (reliefLights > 0) do {
            Light l;
            vec3 L;
            drawLight(r, vWorldPos, l, L);
            reliefShade[r] = reliefShadow(uv, normalize(transpose(tbn) * L), reliefLod);
        } while (++r < reliefLights);
#endif
        // Tested after each light, so that no pass of the loop is spent only on finding it is
        // over (a continue goes to the test).
        int lights = min(uLightNum, 64);
        int i = 0;
        if (lights > 0) do {
            Light l;
            vec3 L;
            float att = drawLight(i, vWorldPos, l, L);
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
            float shadow = shadowFactor(l, vWorldPos, ng, uFoliage, px);
            if (l.cone.z >= 0.0) {
                ++shadowed;
                if (shadow < strongestShadow) {
                    strongestShadow = shadow;
                    strongestSlot = int(l.cone.z);
                }
            }
            shadow *= charOcc * eyeOcclusion;
            if (i < 2 && uReliefShadow && uHasMaps) shadow *= reliefShade[i];
            vec3 H = normalize(V + L);
            float nl = max(NdotL, 0.0);
            float NdotH = max(dot(N, H), 0.0);
            float dd = NdotH * NdotH * (a * a - 1.0) + 1.0;
            float D = a * a / (PI * dd * dd);
            float k = a / 2.0;
            float vis = (NdotV / (NdotV * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k)) / max(4.0 * NdotV * nl, 1e-4);
            vec3 F = F0 + (1.0 - F0) * pow(1.0 - max(dot(H, V), 0.0), 5.0);
            vec3 spec = D * vis * F * PI * uSpecWeight;
            if (uHair) {
                // Strand highlights along the hair's tangent, shifted by the strand value.
                bool lock = abs(vColor.a - 0.5) < 0.1;
                float strand = noise2(vBindPos.xy * (lock ? 90.0 : 60.0) + vBindPos.z * 13.0);
                float shift = (strand - 0.5) * (lock ? 1.2 : 0.7);
                float th = dot(normalize(hairTangent + N * shift), H);
                float highlight = pow(sqrt(max(1.0 - th * th, 0.0)), 80.0) * 0.8;
                spec = mix(spec, vec3(highlight) * mix(vec3(1.0), albedo * 2.0, 0.5), 0.9);
                diffuseColour = albedo * (lock ? 0.5 + strand : 0.8 + 0.4 * strand) * (1.0 - metal);
            }
            vec3 diff = (1.0 - F) * diffuseColour;
            vec3 radiance = l.color.rgb * att * shadow;
            direct += (diff * wrap + spec * nl) * radiance;
            if (back > 0.0 && !uCanopy) {
                vec3 through = uFoliage ? (uCloth ? vec3(0.6) : mix(vec3(1.15, 1.25, 0.55) * 0.55, vec3(0.75), uLeafLook.z)) : vec3(1.6);
                direct += diffuseColour * through * back * radiance;
            }
        } while (++i < lights);
#endif

        ssao = uSsaoEnable ? texture(uSsao, gl_FragCoord.xy / uViewportSize).r : 1.0;
        volume = volumeOcclusion(vWorldPos, N);
        ao = exp(-4.0 * uAoStrength * pow(max(1.0 - ssao * mix(1.0, volume, 0.9), 0.0), 1.5));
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
        vec3 ambient = (uAmbient + hemi) * diffuseColour * ao * cavity * eyeOcclusion * charOcc;

        vec3 R = reflect(-V, N);
        float mip = roughness * 5.0 * (uCanopy ? 0.25 : 1.0);
        // Water reflects off a calmer normal and its reflection replaces the surface's own: one
        // read of the environment serves both.
        vec3 calm = normalize(mix(vec3(0.0, 1.0, 0.0), N, 0.33));
        vec3 Rw = reflect(-V, calm);
        bool water = uWater > 0.0;
        vec3 seen = environment(water ? Rw : R, water ? 0.5 : mip);
        vec3 env = seen * mix(uEnvStrength, 1.0, max(max(wet, glass), metal));
        vec3 Fenv = (F0 + (max(vec3(1.0 - roughness), F0) - F0) * pow(1.0 - NdotV, 5.0)) * uSpecWeight;
        tint = Fenv * ao * charOcc * (1.0 + 2.0 * puddle + 0.6 * wet + 0.6 * glass);
        reflection = env * tint;
        if (uWater > 0.0) {
            vec3 envW = max(seen, uFogColor * 0.9 * smoothstep(0.0, 0.35, Rw.y));
            tint = (Fenv * 4.0 + 0.4) * (1.0 - scum) * (1.0 + 1.2 * oil) * uWaterLook.z;
            reflection = envW * tint;
        }
        smoothness = 1.0 - roughness;
        reflects = 1.0;

        vec3 emissive = toLinear(tex.rgb) * toLinear(uMatEmissive) * uEmissiveScale;
        colour = direct + ambient + reflection + emissive;

        // The eye's catch light: a light just above and left of the camera.
        if (uEyeGlint) {
            vec3 up = normalize(vec3(uView[0][1], uView[1][1], uView[2][1]));
            vec3 right = normalize(vec3(uView[0][0], uView[1][0], uView[2][0]));
            vec3 H = normalize(V + normalize(V + 0.12 * up - 0.08 * right));
            float nh = max(dot(N, H), 0.0);
            if (uEyeLook.x > 0.0) colour += vec3(uEyeLook.z * uEyeCatch * pow(nh, 1800.0) * pow(eyeOcclusion, uEyeOcc.y));
            else colour += vec3(2.5 * pow(nh, 120.0) * (1.0 - roughness));
        }
        // Stage titles: pure chrome in the view's space, no stage light, probe or fog.
        if (uChromeTitle) {
            vec3 vn = normalize(mat3(uView) * N);
            vec3 vv = vec3(0.0, 0.0, -1.0);
            vec3 r = reflect(vv, vn);
            colour = chromeWorld(vec3(r.x, r.y, -r.z)) * toLinear(tex.rgb);
            colour += vec3(4.0) * pow(max(dot(vn, normalize(vec3(0.4, 0.6, -0.7))), 0.0), 120.0);
            colour += vec3(1.5) * pow(max(dot(vn, normalize(vec3(-0.5, 0.3, -0.8))), 0.0), 60.0);
            reflection = vec3(0.0);
        }
        // A gem: the reflection of a studio of soft boxes.
        if (uGem > 0.0) {
            vec3 facet = normalize(cross(dFdx(vWorldPos), dFdy(vWorldPos)));
            if (dot(facet, V) < 0.0) facet = -facet;
            colour = mix(colour, gemStudio(reflect(-V, facet), albedo), min(uGem, 1.0));
        }
        // Glass: cabin glass keeps the light behind it; see-through glass keeps its reflection.
        if (uCanopy) {
            float Fv = 0.04 + 0.96 * pow(1.0 - NdotV, 5.0);
            float outA = 1.0 - (1.0 - alpha) * (1.0 - Fv);
            vec3 stars = uSkyStars > 0.0 ? nightStars(reflect(-V, N), uSkyPixel, uTime) * uSkyStars : vec3(0.0);
            colour = ((direct + ambient) * alpha * (1.0 - Fv) + reflection + stars) / max(outA, 1e-4);
            alpha = outA;
        } else if (glass > 0.0 && (uAlphaSource == 2 || uAlphaSource == 3)) {
            colour += reflection * glass * (1.0 / max(uTextureFactor.a * uAlphaScale, 0.2) - 1.0);
        }
    }

    // Debug views.
    if (uDebug > 0) {
        vec3 dbg = colour;
        if (uDebug == 1) dbg = N * 0.5 + 0.5;
        else if (uDebug == 2) dbg = vec3(float(uLightNum) / 32.0);
        else if (uDebug == 3) dbg = direct;
        else if (uDebug == 4) dbg = vec3(strongestShadow, float(shadowed) / 8.0, 0.0);
        else if (uDebug == 5 || uDebug >= 8 && uDebug <= 9) dbg = vec3(ao);
        else if (uDebug == 6) dbg = vec3(ssao);
        else if (uDebug == 7) dbg = vec3(ssao);
        else if (uDebug == 10) dbg = vec3(float(shadowed) / 8.0);
        else if (uDebug == 11 || uDebug == 12) {
            int face = strongestSlot < 0 ? -1 : (uDebug == 11 ? strongestSlot % 6 : strongestSlot / 6);
            dbg = face < 0 ? vec3(0.0) : 0.5 + 0.5 * vec3(cos(float(face) * 1.7), cos(float(face) * 2.9 + 1.0), cos(float(face) * 4.3 + 2.0));
        } else if (uDebug == 13) dbg = uHasMaps ? vec3(cavity, roughness, metal) : vec3(0.0);
        else if (uDebug == 14 || (uDebug >= 20 && uDebug <= 22)) dbg = vec3(0.0);
        else if (uDebug == 15) dbg = vec3(wet, puddle, 0.0);
        else if (uDebug == 16) dbg = vec3(volume);
        else if (uDebug == 17) dbg = vec3(grime);
        else if (uDebug == 18) dbg = any(isnan(colour)) || any(isinf(colour)) ? vec3(1.0, 0.0, 1.0) : vec3(0.0);
        else if (uDebug == 19) dbg = vec3(ao);
        else if (uDebug == 23) dbg = albedo;
        else if (uDebug == 24) dbg = uLodLevel > 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        else if (uDebug == 25) dbg = vec3(mod(floor(uv.x * 32.0) + floor(uv.y * 32.0), 2.0));
        else if (uDebug == 26) dbg = vec3(fract(vWorldPos.y));
        else if (uDebug == 27) {
            vec3 g = abs(fract(vWorldPos * 4.0) - 0.5);
            dbg = vec3(min(min(g.x, g.y), g.z) < 0.02 ? 1.0 : 0.2);
        } else if (uDebug == 28) dbg = uHasClasses ? texture(uClasses, uv).rgb : vec3(0.0);
        else if (uDebug == 29) {
            int id = (uIdBase + vInstance + 1) & 0xFFFFFF;
            dbg = vec3(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255)) / 255.0;
        } else if (uDebug == 30) dbg = vec3(uUpgraded ? 1.0 : 0.0);
        else if (uDebug == 31) dbg = vec3(contact);
        else if (uDebug == 32) dbg = textureLod(uEnvMap, reflect(-V, N), 0.0).rgb;
        else if (uDebug == 33) dbg = vec3(leakMask, splashMask, rustMask);
        else if (uDebug == 34) dbg = vec3(leakMask, metal, 0.0);
        else if (uDebug >= 8) dbg = vec3(ao);
        colour = dbg;
    }

    if (uSaturation < 1.0) colour = mix(vec3(dot(colour, LUMA)), colour, max(uSaturation, 0.0));
    if (uShade < 1.0) {
        colour *= max(uShade, 0.0);
        reflection *= max(uShade, 0.0);
        tint *= max(uShade, 0.0);
    }

    if (uFogEnable && !uChromeTitle && (uDebug < 28 || uDebug > 30)) {
        float f = fogShare();
        vec3 fog = fogColourAlong(normalize(vWorldPos - uCameraPos));
        vec3 fogged = toLinear(mix(toDisplay(fog), toDisplay(colour), f));
        vec3 without = toLinear(mix(toDisplay(fog), toDisplay(colour - reflection), f));
        reflection = min(max(fogged - without, vec3(0.0)), f * fogged);
        tint *= f;
        colour = fogged;
    }

    if (any(isnan(colour)) || any(isinf(colour))) colour = vec3(0.0);
    colour = min(colour, vec3(64.0));
    if (uFadeBlend == 2) colour *= nearShare;
    if (uGem > 0.0 && alpha < 1.0) {
        alpha = max(alpha, dot(colour, LUMA));
        colour /= max(alpha, 1e-4);
    }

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

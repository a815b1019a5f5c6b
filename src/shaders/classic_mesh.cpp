/*
 * Lights a mesh per vertex and finishes its colour per fragment, as two shader bodies that are
 * linked into one program. The vertex body moves each vertex to world space, sums the lights there
 * and passes on a diffuse colour, a separate specular colour, texture coordinates and the eye
 * depth. The fragment body joins these with the texture, then applies alpha, specular and fog. The
 * out variables of the first must match the in variables of the second by name and type.
 */
#include "shaders/classic_mesh.h"

namespace vorn::shaders {

// Light positions, directions and uCameraPos must be in world space, like P. Type 3 is directional
// and skips attenuation, type 2 adds a cone, and other values act as point lights. Beyond its
// range a light adds nothing, not even ambient. Factors 1, 0.1, 0 at distance 10 give 0.5; a cone
// with inner 0.9, outer 0.7 and falloff 1 gives 0.5 at rho 0.8. A zero direction leaves a
// directional light only its ambient part. vEyeDepth is eye.z without a sign change, so fog needs
// a view matrix that looks along +z.
const char* const kClassicMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in uint aJoint;

uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
uniform vec3 uCameraPos;
uniform bool uSkinned;
uniform mat4 uBones[64];
uniform bool uLighting;
uniform bool uHasColor;
uniform bool uHasNormal;
uniform bool uSpecularEnable;
uniform vec3 uGlobalAmbient;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform bool uSphereMap;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];   // normalised; zero when the light's direction had no length
uniform vec4 uLightAtt[8];   // attenuation 0, 1, 2 and range
uniform vec3 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff

out vec2 vUV;
out vec4 vDiffuse;
out vec3 vSpecular;
out float vEyeDepth;

vec3 safeNormalize(vec3 v) {
    float l = length(v);
    return l > 0.0 ? v / l : vec3(0.0);
}

void main() {
    // A skinned vertex follows exactly one joint, whose palette matrix is in world space.
    mat4 world = uSkinned ? uBones[min(aJoint, 63u)] : uWorld;
    vec3 P = (world * vec4(aPos, 1.0)).xyz;
    vec3 N = surfaceNormal(mat3(world), aNormal);
    vec4 eye = uView * vec4(P, 1.0);
    gl_Position = uProj * eye;
    vEyeDepth = eye.z;
    vUV = uSphereMap ? safeNormalize(mat3(uView) * N).xy : aUV;

    if (!uLighting || !uHasNormal) {
        vDiffuse = uHasColor ? aColor : vec4(1.0);
        vSpecular = vec3(0.0);
        return;
    }
    vec3 ambient = uGlobalAmbient * uMatAmbient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    vec3 V = safeNormalize(uCameraPos - P);
    for (int i = 0; i < 8; ++i) {
        if (i >= uLightCount) break;
        vec3 L;
        float att = 1.0;
        if (uLightType[i] == 3) {
            L = -uLightDir[i];
        } else {
            vec3 d = uLightPos[i] - P;
            float dist = length(d);
            if (dist > uLightAtt[i].w) continue;
            L = d / max(dist, 1e-6);
            att = 1.0 / max(uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist, 1e-6);
            if (uLightType[i] == 2) {
                float rho = dot(-uLightDir[i], L);
                float inner = uLightSpot[i].x;
                float outer = uLightSpot[i].y;
                float spot = 1.0;
                if (rho > inner) spot = 1.0;
                else if (rho <= outer) spot = 0.0;
                else spot = pow((rho - outer) / max(inner - outer, 1e-6), uLightSpot[i].z);
                att *= spot;
            }
        }
        ambient += uLightAmbient[i].rgb * uMatAmbient.rgb * att;
        float nl = max(dot(N, L), 0.0);
        diffuse += uLightDiffuse[i].rgb * uMatDiffuse.rgb * nl * att;
        if (uSpecularEnable && nl > 0.0 && uMatPower > 0.0) {
            vec3 H = safeNormalize(L + V);
            specular += uLightSpecular[i].rgb * uMatSpecular.rgb * pow(max(dot(N, H), 0.0), uMatPower) * att;
        }
    }
    vDiffuse = vec4(clamp(uMatEmissive.rgb + ambient + diffuse, 0.0, 1.0), uMatDiffuse.a);
    vSpecular = clamp(specular, 0.0, 1.0);
}
)";

const char* const kClassicMeshFragment = R"(
in vec2 vUV;
in vec4 vDiffuse;
in vec3 vSpecular;
in float vEyeDepth;

uniform sampler2D uTex0;
uniform sampler2D uTex1; // the detail texture
uniform int uColorOp;     // 0 texture x diffuse, 1 texture, 2 diffuse
uniform int uAlphaSource; // 0 texture, 1 diffuse, 2 factor, 3 texture x factor
uniform vec4 uTextureFactor;
uniform bool uAlphaTest;
uniform float uAlphaRef;
uniform float uAlphaScale;
uniform bool uFogEnable;
uniform vec3 uFogColor;
uniform vec2 uFogRange; // start, end

out vec4 fragColor;

void main() {
    // What is sampled is chosen when the program is built: a branch on a uniform would make
    // a software rasteriser sample for every fragment of the draws that do not.
#if defined(ALPHA_WEIGHTED)
    vec4 texel = textureAlphaWeighted(uTex0, vUV);
#elif defined(TEXTURED)
    vec4 texel = texture(uTex0, vUV);
#else
    vec4 texel = vec4(1.0);
#endif

    // So are the default combine (texture times diffuse, the diffuse alpha, no alpha test),
    // the vertex specular and the fog: the general combine's selections, the test, the
    // specular's interpolation and the fog's division would cost every fragment of the
    // draws that need none.
#ifdef MODULATE
    vec3 colour = texel.rgb * vDiffuse.rgb;
#else
    vec3 colour = texel.rgb * vDiffuse.rgb;
    if (uColorOp == 1) colour = texel.rgb;
    else if (uColorOp == 2) colour = vDiffuse.rgb;
#endif
#ifdef DETAIL
    colour *= texture(uTex1, vUV).rgb;
#endif

#ifdef MODULATE
    float alpha = vDiffuse.a * uAlphaScale;
#else
    float alpha = texel.a * uTextureFactor.a;
    if (uAlphaSource == 0) alpha = texel.a;
    else if (uAlphaSource == 1) alpha = vDiffuse.a;
    else if (uAlphaSource == 2) alpha = uTextureFactor.a;
    alpha *= uAlphaScale;

    if (uAlphaTest && alpha < uAlphaRef) discard;
#endif
#ifdef SPECULAR
    colour += vSpecular;
#endif
#ifdef FOG
    if (uFogEnable) {
        float f = clamp((uFogRange.y - vEyeDepth) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
        colour = uFogColor * (1.0 - f) + colour * f;
    }
#endif
    fragColor = vec4(colour, alpha);
}
)";

} // namespace vorn::shaders

// Depth programs of the modern pipeline: shadow casters, the depth-and-normal prepass, the
// near layer, and the skinned velocity of the motion blur.
#include "shaders/modern.h"

namespace vorn::shaders {

// Needs kSkinCommon ahead of it. The skinned branch ignores uWorld, so the palette itself must
// lead to world space. Clearing world[0][3] keeps a value stored in that spare slot out of the
// position's w. With six layers instance 8 draws face 2; instanced casters then need a divisor of
// 6 on aInstWorld, so that instances 12 to 17 all read matrix 2.
const char* const kShadowVertexBody = R"(
// Shadow casters: rigid, instanced, skinned, or a character's pieces merged into one mesh
// (each vertex tagged with its piece in aColor.x). With LAYERED the instance picks the face.
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 5) in mat4 aInstWorld;
uniform mat4 uWorld;
uniform bool uInstanced;
uniform mat4 uViewProj;
uniform bool uSkinned;
uniform bool uMerged;
uniform vec2 uMorphs[32];
uniform float uLift;
#ifdef LAYERED
uniform int uLayers;
uniform mat4 uLayerViewProj[6];
#endif
out vec2 vUV;
invariant gl_Position;
void main() {
    vec3 pos = aPos;
    mat4 world;
    if (uSkinned) {
        vec2 weights = uMerged ? uMorphs[clamp(int(aColor.x + 0.5), 0, 31)] : uMorph;
        pos += morphW(weights) * aMorph.xyz;
        world = skinMatrix();
    } else if (uInstanced) {
        world = aInstWorld;
        world[0][3] = 0.0;
    } else {
        world = uWorld;
    }
    vec4 wp = world * vec4(pos, 1.0);
    wp.y += uLift;
    vUV = aUV;
#ifdef LAYERED
    int face = gl_InstanceID % max(uLayers, 1);
    gl_Position = uLayerViewProj[face] * wp;
    gl_ViewportIndex = face;
#else
    gl_Position = uViewProj * wp;
#endif
}
)";

// The thresholds run from 0.03125 to 0.96875 in a 4 by 4 tile, so uDither = 0.5 keeps 8 pixels of
// 16. Zero switches the dissolve off and casts the whole shadow, so a prop that has faded out
// completely must not be drawn at all.
const char* const kShadowFS = R"(
// Depth only; alpha-tested casters cut their texture's holes, a fading prop casts its share.
in vec2 vUV;
uniform sampler2D uTex0;
uniform bool uAlphaTest;
uniform float uAlphaRef;
uniform float uDither;
void main() {
    if (uAlphaTest && texture(uTex0, vUV).a < uAlphaRef) discard;
    if (uDither > 0.0) {
        const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                      13.0, 5.0);
        ivec2 p = ivec2(gl_FragCoord.xy) & 3;
        if ((m[p.y * 4 + p.x] + 0.5) / 16.0 >= uDither) discard;
    }
}
)";

// vNearDepth carries a mode: above 1.5e9 the surface counts as far away, and below zero its back
// faces take the depth of their own object's front from the near layer, so both sides dissolve
// together. With uNearFade = (1, 3) a depth of 2 keeps half the pixels. The sign of uDither picks
// complementary sets: 0.3 keeps 5 pixels of 16 and -0.3 the other 11, so two models can cross-fade
// without gaps or overlap. NO_DISCARD suits surfaces that need none of these tests.
const char* const kNormalFS = R"(
// The depth prepass: view-space normals with the character flags in alpha (0.5 a character,
// 0.875 a corpse, 1 the rest), and the same dissolves as the scene so the depths agree.
in vec3 vNormal;
in vec2 vUV;
in float vEyeDepth;
in float vNearDepth;
flat in float vObject;
uniform sampler2D uTex0;
uniform bool uUseTexture;
uniform bool uAlphaTest;
uniform float uAlphaRef;
uniform mat4 uView;
uniform float uDither;
uniform vec2 uNearFade;
uniform sampler2D uNearLayer;
uniform bool uNearLayerOn;
uniform int uCharacter;
layout(location = 0) out vec4 oColor;
float pattern() {
    const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                  13.0, 5.0);
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    return (m[p.y * 4 + p.x] + 0.5) / 16.0;
}
void main() {
#ifndef NO_DISCARD
    float a = uUseTexture ? texture(uTex0, vUV).a : 1.0;
    if (uAlphaTest && a < uAlphaRef) discard;
    float near = vNearDepth > 1.5e9 ? 1e9 : vEyeDepth;
    if (vNearDepth < 0.0 && uNearLayerOn && !gl_FrontFacing && vObject > 0.5) {
        vec2 layer = texelFetch(uNearLayer, ivec2(gl_FragCoord.xy), 0).rg;
        if (abs(layer.y - vObject) < 0.5) near = min(near, layer.x);
    }
    float p = pattern();
    if (uNearFade.y > 0.0 && near < uNearFade.y) {
        float share = clamp((near - uNearFade.x) / (uNearFade.y - uNearFade.x), 0.0, 1.0);
        if (p >= share) discard;
    }
    if (uDither > 0.0 && p >= uDither) discard;
    if (uDither < 0.0 && p < -uDither) discard;
#endif
    vec3 n = normalize(mat3(uView) * normalize(gl_FrontFacing ? vNormal : -vNormal));
    float flag = uCharacter == 1 ? 0.5 : (uCharacter == 2 ? 0.875 : 1.0);
    oColor = vec4(n * 0.5 + 0.5, flag);
}
)";

// kNormalFS fetches this by pixel coordinate, so both targets need the same size, and the format
// must hold unnormalised floats. Object numbers start at 1, as the reader skips anything up to
// 0.5. The alpha test keeps cut-out holes from counting as a front.
const char* const kNearLayerFS = R"(
// The near layer: eye depth and object number of the front surfaces that fade as one.
in vec2 vUV;
in float vEyeDepth;
flat in float vObject;
uniform sampler2D uTex0;
uniform bool uUseTexture;
uniform bool uAlphaTest;
uniform float uAlphaRef;
layout(location = 0) out vec4 oColor;
void main() {
    float a = uUseTexture ? texture(uTex0, vUV).a : 1.0;
    if (uAlphaTest && a < uAlphaRef) discard;
    oColor = vec4(vEyeDepth, vObject, 0.0, 1.0);
}
)";

// Needs kSkinCommon and a skinMatrixPrev function ahead of it. Both poses go through the same
// uViewProj, which leaves camera movement out. The clip positions are passed on undivided because
// dividing per vertex would interpolate wrongly in perspective.
const char* const kVelocityVertexBody = R"(
// A skinned fighter's screen motion between the previous frame's pose and this one.
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform vec2 uMorphPrev;
out vec4 vClipNow;
out vec4 vClipPrev;
void main() {
    vec3 now = aPos + morphW(uMorph) * aMorph.xyz;
    vec3 before = aPos + morphW(uMorphPrev) * aMorph.xyz;
    vClipNow = uViewProj * (skinMatrix() * vec4(now, 1.0));
    vClipPrev = uViewProj * (skinMatrixPrev() * vec4(before, 1.0));
    gl_Position = vClipNow;
}
)";

// A step of 0.1 in NDC on a 1920 pixel wide view is 96 pixels; uScale = 0.5 makes it 48, and
// uMaxPx = 32 shortens it with its direction kept. The previous w is limited because that pose may
// lie behind the eye. The result is signed, so the target must store negative values.
const char* const kVelocityFS = R"(
// The smear in render pixels, scaled by the blow and the shutter, shortened to uMaxPx.
in vec4 vClipNow;
in vec4 vClipPrev;
uniform vec2 uViewport;
uniform float uScale;
uniform float uMaxPx;
layout(location = 0) out vec4 oColor;
void main() {
    vec2 now = vClipNow.xy / vClipNow.w;
    vec2 before = vClipPrev.xy / max(vClipPrev.w, 0.0001);
    vec2 v = (now - before) * 0.5 * uViewport * uScale;
    float l = length(v);
    if (l > uMaxPx) v *= uMaxPx / l;
    oColor = vec4(v, 0.0, 1.0);
}
)";

} // namespace vorn::shaders

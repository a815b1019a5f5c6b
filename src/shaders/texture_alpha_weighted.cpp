#include "shaders/texture_alpha_weighted.h"

namespace vorn::shaders {

// Level 0 only, with repeat wrapping: the callers use it for textures without mip levels.
const char* const kTextureAlphaWeighted = R"(
vec4 textureAlphaWeighted(sampler2D t, vec2 uv) {
    ivec2 size = textureSize(t, 0);
    vec2 p = uv * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 i = ivec2(floor(p));
    ivec2 i0 = i - size * ivec2(floor(vec2(i) / vec2(size)));
    ivec2 i1 = (i0 + 1) - size * ((i0 + 1) / size);
    vec4 t00 = texelFetch(t, ivec2(i0.x, i0.y), 0);
    vec4 t10 = texelFetch(t, ivec2(i1.x, i0.y), 0);
    vec4 t01 = texelFetch(t, ivec2(i0.x, i1.y), 0);
    vec4 t11 = texelFetch(t, ivec2(i1.x, i1.y), 0);
    vec4 w = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
    float a = w.x * t00.a + w.y * t10.a + w.z * t01.a + w.w * t11.a;
    vec3 plain = w.x * t00.rgb + w.y * t10.rgb + w.z * t01.rgb + w.w * t11.rgb;
    vec3 weighted = w.x * t00.a * t00.rgb + w.y * t10.a * t10.rgb + w.z * t01.a * t01.rgb
                  + w.w * t11.a * t11.rgb;
    vec3 colour = a > 0.00001 ? weighted / a : plain;
    return vec4(colour, a);
}
)";

} // namespace vorn::shaders

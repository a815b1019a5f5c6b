/*
 * Draws the 2D layer as texture times vertex colour, and silhouettes of 3D panes as plain 1 into a
 * mask. Built with PANE, the overlay's fragment stage reads the mask at its own framebuffer pixel
 * and lowers alpha there, so the mask must be drawn first and match the framebuffer's pixels.
 */
#include "shaders/overlay.h"

namespace vorn::shaders {

// Virtual pixels to framebuffer pixels, then to clip space with (0, 0) at the top-left
// pixel corner and no half-pixel shift.
const char* const kOverlayVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScale;
uniform vec2 uOffset;
uniform vec2 uFramebuffer;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec2 p = aPos * uScale + uOffset;
    gl_Position = vec4(p.x / uFramebuffer.x * 2.0 - 1.0, 1.0 - p.y / uFramebuffer.y * 2.0, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)";

// WHITE wins over ALPHA_WEIGHTED if both are defined. A mask value up to 0.35 leaves alpha alone,
// 0.675 halves it and 1 removes it. The alpha test follows the cut, so it also drops fragments the
// mask has faded.
const char* const kOverlayFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform sampler2D uMask;
uniform bool uAlphaTest;
layout(location = 0) out vec4 fragColor;
// The filter and the pane cut are chosen when the program is built: a software rasteriser
// runs both sides of a branch on a uniform for every fragment. So is the sampling of a
// texture known to be one white texel (a fade's), which gives white.
void main() {
#if defined(WHITE)
    vec4 c = vColor;
#elif defined(ALPHA_WEIGHTED)
    vec4 c = textureAlphaWeighted(uTex, vUV) * vColor;
#else
    vec4 c = texture(uTex, vUV) * vColor;
#endif
#ifdef PANE
    float m = texelFetch(uMask, ivec2(gl_FragCoord.xy), 0).r;
    c.a *= 1.0 - smoothstep(0.35, 1.0, m);
#endif
    if (uAlphaTest && c.a < 16.0 / 255.0) discard;
    fragColor = c;
}
)";

const char* const kPaneMaskVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
void main() {
    gl_Position = uProj * uView * uWorld * vec4(aPos, 1.0);
}
)";

// Overlapping silhouettes write the same 1, so their order does not matter.
const char* const kPaneMaskFragment = R"(
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(1.0);
}
)";

} // namespace vorn::shaders

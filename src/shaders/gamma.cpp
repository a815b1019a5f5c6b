/*
 * Scales the scene by contrast, then adds brightness, over one full-screen triangle.
 */
#include "shaders/gamma.h"

namespace vorn::shaders {

// Ids 0, 1, 2 land at (-1,-1), (3,-1), (-1,3), so no vertex buffer is read.
const char* const kGammaVertex = R"(
out vec2 uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kGammaFragment = R"(
in vec2 uv;
uniform sampler2D uScene;
uniform float uContrast;
uniform float uBrightness;
uniform float uMax;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = texture(uScene, uv);
    fragColor = vec4(clamp(c.rgb * uContrast + uBrightness, 0.0, uMax), 1.0);
}
)";

} // namespace vorn::shaders

/*
 * Turns clip-space corners into quads for the pipeline, draws a world to the window and reads
 * single pixels back for comparison with worked colours. SetUp has to initialise the pipeline
 * before draw, and at reads what the latest draw left in the back buffer.
 */
#include "classic_frame.h"

#include <GL/glew.h>

#include <algorithm>

#include "render/effects/effect_geometry.h"

namespace vorn::test {

void makeTexture(gl::Texture& texture, int width, int height, const std::vector<uint32_t>& rgba,
                 const gl::TextureDesc& desc) {
    std::vector<unsigned char> bytes;
    // Shifting fixes the byte order whatever the machine's endianness: 0x2040C0FF is stored as 20,
    // 40, C0, FF.
    for (uint32_t t : rgba)
        bytes.insert(bytes.end(), {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)});
    texture.create(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data(), desc);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ClassicFrame::SetUp() {
    GlTest::SetUp();
    ASSERT_TRUE(pipeline.init());
}

render::DynamicMesh& ClassicFrame::addQuad(render::RenderWorld& world, const ClassicMaterial& material, float x0,
                                           float y0, float x1, float y1, float z, uint32_t argb, uint8_t pass, float u,
                                           float v) {
    // Growing a deque at its end does not move earlier elements, so vertex pointers taken for
    // previous quads stay valid.
    auto& c = quads.emplace_back();
    const Vec3 corners[4] = {{x0, y1, z}, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}};
    for (int i = 0; i < 4; ++i) {
        c[size_t(i)].position = corners[i];
        c[size_t(i)].colour = argb;
        c[size_t(i)].u = u;
        c[size_t(i)].v = v;
    }
    return render::addEffectMesh(world, material, c.data(), 4, kQuadIndices, 6, Mat4{}, render::DrawPass(pass),
                                 render::EffectKind::None);
}

void ClassicFrame::draw(const render::RenderWorld& world) {
    pipeline.render(world, window().drawableWidth, window().drawableHeight);
    glFinish();
}

Rgba ClassicFrame::at(float x, float y) {
    const int w = window().drawableWidth, h = window().drawableHeight;
    // x = 1 would give column w, one past the last, hence the min. With w = 640, x = -0.5 gives
    // column 160.
    const int px = std::min(w - 1, int((x + 1) / 2 * float(w)));
    const int py = std::min(h - 1, int((1 - y) / 2 * float(h)));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return pixelFromTop(px, py, h);
}

} // namespace vorn::test

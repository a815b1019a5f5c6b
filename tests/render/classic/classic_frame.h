#pragma once
// A GL window with an initialised classic pipeline, and screen-space geometry for it: with
// the identity camera a world position is its clip position, so x and y run -1..1 across
// the frame and z is the eye depth that fog reads.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "gl/texture.h"
#include "render/classic/classic_pipeline.h"
#include "support/gl_test_support.h"
#include "support/pixels.h"

namespace vorn::test {

// An RGBA8 texture from rows of 0xRRGGBBAA texels, top row first.
void makeTexture(gl::Texture& texture, int width, int height, const std::vector<uint32_t>& rgba,
                 const gl::TextureDesc& desc = {});

class ClassicFrame : public GlTest {
protected:
    void SetUp() override;

    // A quad from (x0, y0) to (x1, y1) at depth z, clockwise on the screen, as a dynamic
    // mesh of the world; all four corners share the colour and texture coordinates.
    render::DynamicMesh& addQuad(render::RenderWorld& world, const ClassicMaterial& material, float x0, float y0,
                                 float x1, float y1, float z, uint32_t argb, uint8_t pass = 0, float u = 0,
                                 float v = 0);
    // Renders the world into the window's back buffer and waits for it.
    void draw(const render::RenderWorld& world);
    // The pixel at a clip-space point of the last frame.
    Rgba at(float x, float y);

    render::ClassicPipeline pipeline;
    std::deque<std::array<render::DynamicVertex, 4>> quads; // stable storage for the frame's meshes
};

// Two triangles over corners 0 (top left), 1 (bottom left), 2, 3, as the effects index them.
inline constexpr uint16_t kQuadIndices[6] = {0, 3, 1, 1, 3, 2};

} // namespace vorn::test

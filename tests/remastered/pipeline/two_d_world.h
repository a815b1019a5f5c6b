#pragma once
// A world of the 2D layer alone: a red quad over the top half of a blue clear colour.
#include "gl/blend.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"

namespace vorn::test {

inline void fillTwoDWorld(render::RenderWorld& world) {
    world.clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
    world.quads.push_back(vorn::makeQuad(nullptr, 0, 0, 640, 240, 0, 0, 1, 1, 0xFFFF0000u, gl::BlendMode::Opaque));
    world.keepAspect = false;
}

} // namespace vorn::test

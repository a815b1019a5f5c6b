#pragma once
// The stage's sky dome: a textured spherical cap drawn behind the opaque scene.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "render/world/render_world.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::render {

// Named after the stage's sky-dome settings.
struct DomeParams {
    int numSubdiv = 1;
    float vertSweep = 90; // degrees from the apex to the rim
    float radius = 1;     // of the rim
    float heightScale = 1;
    float textureScaleU = 1, textureScaleV = 1;
    Vec3 origin; // the rim's centre
};

class SkyDome {
public:
    static std::unique_ptr<SkyDome> create();

    void build(gl::Texture* texture, const Mat4& transform, const DomeParams& params);
    void draw(RenderWorld& world);

    Mat4 transform;
    std::vector<DynamicVertex> vertices;
    std::vector<uint16_t> indices;
    ClassicMaterial material = ClassicMaterial::skydome();
};

} // namespace vorn::render

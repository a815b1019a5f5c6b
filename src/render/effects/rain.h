#pragma once
// The stage's rain: nested cylinders of falling streaks that follow the camera on the
// ground plane, with a splash plane on the ground that stays put in the world.
#include <array>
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

class Rain {
public:
    static std::unique_ptr<Rain> create();

    // Layers of cylinders from the innermost radius outwards, each subdiv segments round;
    // the splash plane lies at base. Negative layers count as 0, subdiv below 1 as 1.
    void build(float base, float height, float radius, float deltaRadius, int layers, int subdiv,
               gl::Texture* rainTexture, gl::Texture* splashTexture);
    void setSpeed(float repeatsPerSecond) { speed = repeatsPerSecond; }
    void setSplashTextures(gl::Texture* t1, gl::Texture* t2, gl::Texture* t3) { splashTextures = {t1, t2, t3}; }
    // t: the rain's running time in seconds; eye: the camera's eye.
    void update(float t, const Vec3& eye);
    void draw(RenderWorld& world);

    int layers = 0;
    int vertsPerLayer = 0;
    float speed = 2;  // texture repeats per second
    float radius = 0; // the innermost cylinder's
    Mat4 transform;
    float scroll = 0;
    float splashU = 0, splashV = 0;
    Vec3 lastEye;
    int splashFrame = 1; // 1 to 3
    std::array<gl::Texture*, 3> splashTextures{};
    bool built = false;
    std::vector<DynamicVertex> baseVertices; // as built
    std::vector<DynamicVertex> vertices;     // as scrolled for drawing
    std::vector<uint16_t> rainIndices;
    std::vector<uint16_t> splashIndices;
    ClassicMaterial rainMaterial = ClassicMaterial::rain();
    ClassicMaterial splashMaterial = ClassicMaterial::rain();
};

} // namespace vorn::render

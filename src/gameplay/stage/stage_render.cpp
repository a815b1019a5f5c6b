#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/base/settings.h"
#include "app/base/window.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

Mat4 Stage::projection() const {
    const float fov = stageSetting(*definition, "render.fov", 0.785375f);
    const float nearZ = stageSetting(*definition, "render.near", 1.5f);
    const float farZ = stageSetting(*definition, "render.far", 140);
    float ratio = 0.75f;
    if (ctx_.settings && ctx_.settings->widescreen && ctx_.window) {
        const int w = std::max(1, ctx_.window->drawableWidth);
        const int h = std::max(1, ctx_.window->drawableHeight);
        ratio = float(h) / float(w);
    }
    return perspective(fov, ratio, nearZ, farZ);
}

Mat4 Stage::viewMatrix() const { return lookAt(camera.eye, camera.target, {0, 1, 0}); }

void Stage::viewProjection() {
    const Vec3 d = camera.eye - camera.target;
    if (dot(d, d) < 1e-8f) return;
    world.soundViewProjection = multiply(viewMatrix(), projection());
    world.viewProjectionValid = true;
}

// The camera and the clear colour. The scenery, the fighters, the effects and the overlays
// are drawn by the parts that hold them.
void Stage::render(render::RenderWorld& out) {
    out.camera.view = viewMatrix();
    out.camera.projection = projection();
    out.camera.eye = camera.eye;
    out.clearColor = {clearColour.x, clearColour.y, clearColour.z, 1};
    out.clearColorBuffer = true;
}

} // namespace vorn::gameplay

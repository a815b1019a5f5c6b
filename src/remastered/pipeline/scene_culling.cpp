/*
 * Tests the frame's placed instances against the camera's view and records which ones the main
 * view may skip. The switches come first, then the spheres and both plane sets, which are filled
 * even when main culling is off; the visibility flags and the counters come last.
 */
#include "remastered/pipeline/scene_culling.h"

#include <fmt/core.h>

#include "app/core/switches.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

CullSwitches CullSwitches::decide(bool on, std::string_view exempt) {
    // A plain substring search: with culling on, an exempt text of "grass,fog" leaves those two
    // lists unculled and culls the rest.
    auto culled = [&](std::string_view name) { return on && exempt.find(name) == std::string_view::npos; };
    CullSwitches s;
    s.main = culled("main");
    s.normals = culled("normals");
    s.shadows = culled("shadows");
    s.probe = culled("probe");
    s.grass = culled("grass");
    s.fog = culled("fog");
    return s;
}

std::string CullCounters::summary() const {
    static constexpr const char* kNames[kCullSlots] = {"main", "normals", "shadows", "probe", "other", "grass"};
    std::string out;
    for (int i = 0; i < kCullSlots; ++i) {
        if (tested[size_t(i)] <= 0) continue;
        // Sums over 300 frames become means: 36000 tested and 900 culled give "117 of 120".
        out += fmt::format("{}{} {:.0f} of {:.0f}", out.empty() ? "" : ", ", kNames[i],
                           (tested[size_t(i)] - culled[size_t(i)]) / 300.0, tested[size_t(i)] / 300.0);
    }
    return out.empty() ? "none" : out;
}

void SceneCulling::run(const render::Camera& camera, bool fogOn, float fogEnd, bool cullingSetting,
                       const std::vector<render::MeshInstance>& placed, const std::vector<render::MeshInstance>& coarse,
                       InstanceCentres& centres) {
    switches = CullSwitches::decide(cullingSetting, switches::textOr(Switch::CullOff, ""));
    spheres.resize(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) spheres[i] = centres.sphereOf(placed[i]);
    coarseSpheres.resize(coarse.size());
    for (size_t i = 0; i < coarse.size(); ++i) coarseSpheres[i] = centres.sphereOf(coarse[i]);

    mainPlanes = frustumPlanes(multiply(camera.view, camera.projection));
    fogPlanes = mainPlanes;
    if (fogOn && fogEnd > 0) {
        const Mat4& v = camera.view;
        const Vec3 forward = normalize(Vec3{v.m[2], v.m[6], v.m[10]});
        setFarPlane(fogPlanes, camera.eye, forward, fogEnd);
    }

    visible.assign(placed.size(), 1);
    // The flags are all 1 at this point, so with main culling off everything is drawn and nothing
    // is counted.
    if (!switches.main) return;
    size_t culledCount = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const BoundingSphere& s = spheres[i];
        // An instance with a negative radius skips the test and stays visible.
        if (s.radius < 0) continue;
        if (!sphereInFrustum(mainPlanes, s.centre, cullRadius(s.radius))) {
            visible[i] = 0;
            ++culledCount;
        }
    }
    counters.add(CullSlot::Main, double(placed.size()), double(culledCount));
}

} // namespace vorn::remastered

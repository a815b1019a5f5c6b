#pragma once
// A live stage behind the menu's hero selection: loaded as scenery only, its game never runs.
// Loading a stage takes seconds, so the intro prepares the menu's backdrop ahead, one step a
// frame, while the models and textures load on the loader's workers; the menu takes it over.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn {

struct GameContext;
namespace gameplay {
class Stage;
}

// What the menu holds of a stage; shared between the context and the menu.
class StageBackdrop {
public:
    virtual ~StageBackdrop() = default;
    virtual void setCamera(const Vec3& eye, const Vec3& target) = 0;
    virtual void update(float dt) = 0;
    virtual void draw(render::RenderWorld& world) = 0;
    // Adds what the stage would draw from its current camera to the request.
    virtual void preload(render::RenderWorld::Preload& preload) = 0;
};

class Backdrop : public StageBackdrop {
public:
    explicit Backdrop(std::unique_ptr<gameplay::Stage> stage);
    ~Backdrop() override;
    void setCamera(const Vec3& eye, const Vec3& target) override;
    void update(float dt) override;
    void draw(render::RenderWorld& world) override;
    void preload(render::RenderWorld::Preload& preload) override;

    gameplay::Stage& stage() { return *stage_; }

private:
    std::unique_ptr<gameplay::Stage> stage_;
};

// The stage loaded as the menu's backdrop on its first checkpoint; null (with a warning)
// when it does not load.
std::unique_ptr<StageBackdrop> makeStageBackdrop(GameContext& ctx, const std::string& stage);

// Asks for every model and texture the stage's backdrop needs; true when all are ready.
// The list of a stage is read from its definition on the first call and kept.
bool prefetchStageBackdrop(GameContext& ctx, const std::string& stage);

// One step of the menu's work ahead; true when nothing is left to do.
bool prepareMenuAhead(GameContext& ctx);

// The selection's space placed in the stage: a point (x, y, z) goes to
// (x cos t + z sin t + px, y + py, -x sin t + z cos t + pz), t the yaw in radians.
Mat4 stagingTransform(const Vec3& place, float yawDegrees);

// From two heights behind the staging place, looking at a point 1.15 above it, into the
// request (the camera the menu's selection starts from).
void warmBackdrop(StageBackdrop& backdrop, const Mat4& staging, render::RenderWorld::Preload& preload);

// Whether a rigid part of that centre and radius stays in the backdrop's frame, seen from
// eye looking along forward (unit length).
bool backdropKeeps(const Vec3& centre, float radius, const Vec3& eye, const Vec3& forward);

// The stage files the backdrop asks for ahead of use, by stage (built on first use).
const std::vector<std::filesystem::path>& backdropFiles(GameContext& ctx, const std::string& stage);

} // namespace vorn

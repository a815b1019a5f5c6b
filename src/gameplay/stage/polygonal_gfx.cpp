/*
 * Prepares one effect model for repeated drawing and turns the active shells of the pool into
 * faded instances of it. Loading by name ends in setModel, which works out the rest pose, the
 * nodes that carry a mesh and the overall radius, and sizes the pool. Drawing reads each shell's
 * age and scale but does not advance them. The materials stay in a member because the frame's
 * instances point at them after draw has returned.
 */
#include "gameplay/stage/polygonal_gfx.h"

#include <algorithm>

#include "app/core/asset_locator.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/stage/stage_nodes.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

PolygonalGfx::PolygonalGfx() = default;
PolygonalGfx::~PolygonalGfx() = default;
PolygonalGfx::PolygonalGfx(PolygonalGfx&&) noexcept = default;
PolygonalGfx& PolygonalGfx::operator=(PolygonalGfx&&) noexcept = default;

bool PolygonalGfx::load(GameContext& context, const std::string& name, int count, float growthPerTick) {
    // The old model goes before anything is checked, so a failed load leaves a pool that draws
    // nothing instead of one that still shows the previous effect.
    model.reset();
    nodes.clear();
    shells.clear();
    if (!context.assets || !acceptAssetName(name, "effect shell")) return false;
    std::shared_ptr<scene::Model> loaded = loadModelFile(context.assets->modelPath("x", name), context.textures);
    if (!loaded) return false;
    return setModel(std::move(loaded), count, growthPerTick, &context, name);
}

bool PolygonalGfx::setModel(std::shared_ptr<scene::Model> m, int count, float growthPerTick, GameContext* context,
                            const std::string& name) {
    model = std::move(m);
    nodes.clear();
    shells.clear();
    radius = 0;
    if (!model) return false;
    scene::Pose rest = model->restPose();
    model->computeMatrices(rest, Mat4{});
    restWorld_ = rest.world;
    for (size_t n = 0; n < model->nodes.size(); ++n) {
        const int mesh = model->nodes[n].mesh;
        // Nodes without a valid mesh never enter the draw list. restWorld_ still covers all nodes,
        // so it is indexed by node number and not by position in that list.
        if (mesh < 0 || size_t(mesh) >= model->meshes.size()) continue;
        nodes.push_back(int32_t(n));
        const Mat4& w = restWorld_[n];
        for (const scene::GpuMesh& part : model->meshes[size_t(mesh)].parts) {
            // The three bits of corner choose minimum or maximum per axis: corner 5 (binary 101)
            // is max x, min y, max z. All eight are tried, since under the node's matrix any of
            // them may end up farthest out.
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 p{corner & 1 ? part.boundsMax.x : part.boundsMin.x,
                             corner & 2 ? part.boundsMax.y : part.boundsMin.y,
                             corner & 4 ? part.boundsMax.z : part.boundsMin.z};
                radius = std::max(radius, length(transformPoint(w, p)));
            }
        }
    }
    // A negative count gives an empty pool.
    shells.assign(size_t(std::max(0, count)), Shell{});
    growth = growthPerTick;
    if (context) classicModel.load(*context, *model, name);
    return true;
}

void PolygonalGfx::draw(render::RenderWorld& world) {
    if (!model) return;
    // Ends the life of the materials handed out by the previous draw. At most one per node and
    // shell is added, so 3 nodes and 8 shells reserve 24.
    materials.clear();
    // The frame's instances point into this list: it must not grow while it is filled.
    materials.reserve(nodes.size() * shells.size());
    const bool classic = classicModel.active();
    const scene::Model& drawn = classic ? *classicModel.model : *model;
    for (const Shell& shell : shells) {
        if (!shell.active) continue;
        // Scale and turn stand before the translation, so a shell grows and turns about its own
        // position and not about the world's origin.
        const Mat4 place = multiply(multiply(scaling({shell.scale, shell.scale, shell.scale}),
                                             axisAngleMatrix({0, 1, 0}, shell.angle)),
                                    translation(shell.position));
        // Opacity falls linearly with age: 0.15 s gives 0.75, 0.3 s gives 0.5, and the clamp holds
        // it at 0 beyond 0.6 s.
        const float opacity = std::clamp(1 - shell.age / kLifetime, 0.0f, 1.0f);
        for (int32_t n : nodes) {
            int drawnNode = n;
            Mat4 at = multiply(restWorld_[size_t(n)], place);
            if (classic) {
                // The node list belongs to the main model, so the number is translated for the
                // 2001 model; a node beyond the map gets -1.
                drawnNode = size_t(n) < classicModel.nodeMap.size() ? classicModel.nodeMap[size_t(n)] : -1;
                if (size_t(n) < classicModel.corrections.size())
                    at = multiply(classicModel.corrections[size_t(n)], at);
            }
            MeshMaterial& material = materials.emplace_back(nodeMaterial(drawn, drawnNode, opacity));
            // The return value tells how many instances were appended, so the loop marks exactly
            // the last ones as shells and leaves earlier instances of the frame alone.
            const size_t added = submitNodeFaded(world, drawn, drawnNode, at, &material, true, 1.0f);
            for (size_t i = world.instances.size() - added; i < world.instances.size(); ++i)
                world.instances[i].kind = render::InstanceKind::Shell;
        }
        // Reported once per shell, outside the node loop, with the rest radius scaled to the
        // shell's present size.
        if (shell.explosion) world.explosions.push_back({shell.position, shell.age, radius * shell.scale, shell.ground});
    }
}

} // namespace vorn::gameplay

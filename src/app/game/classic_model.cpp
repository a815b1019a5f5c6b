/*
 * Keeps a second model beside an upgraded one and pairs their nodes by name, so that either can be
 * drawn from the same node placements. Loading first empties the object, then fills the node map
 * and the corrections, and takes over the model last. A model that is present therefore implies
 * both tables, each sized to the upgraded node count.
 */
#include "app/game/classic_model.h"

#include <filesystem>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "scene/model.h"

namespace vorn {

Mat4 nodeRestMatrix(const scene::Model& model, int node) {
    // An index past the last node also gives the identity, so callers need no range check of their
    // own.
    if (node < 0 || size_t(node) >= model.nodes.size()) return Mat4();
    scene::Pose rest = model.restPose();
    model.computeMatrices(rest, Mat4());
    return rest.world[size_t(node)];
}

ClassicModel::ClassicModel() = default;
ClassicModel::~ClassicModel() = default;
ClassicModel::ClassicModel(ClassicModel&&) noexcept = default;
ClassicModel& ClassicModel::operator=(ClassicModel&&) noexcept = default;

void ClassicModel::load(GameContext& context, const scene::Model& upgraded, const std::string& name) {
    model.reset();
    nodeMap.clear();
    corrections.clear();
    // Kept before the early returns and read again by active() on each call, so a pipeline switch
    // needs no reload; the settings must outlive this object.
    settings = context.settings;
    if (!context.assets || !context.textures || !context.assets->wantOriginals) return;
    const std::filesystem::path upgradedPath = context.assets->modelPath("x", name);
    const std::filesystem::path classicPath = context.assets->modelPathIn("x", name);
    if (upgradedPath == classicPath) return; // the upgraded model is the 2001 one
    if (!std::filesystem::exists(classicPath)) return;
    auto classic = std::make_unique<scene::Model>();
    if (!classic->load(classicPath, *context.textures)) {
        logWarn("{}: its 2001 model {} did not load", name, classicPath.string());
        return;
    }
    const size_t n = upgraded.nodes.size();
    nodeMap.assign(n, -1);
    corrections.assign(n, Mat4());
    // Both rest poses once, rather than once per node.
    scene::Pose upgradedRest = upgraded.restPose();
    upgraded.computeMatrices(upgradedRest, Mat4());
    scene::Pose classicRest = classic->restPose();
    classic->computeMatrices(classicRest, Mat4());
    int matched = 0;
    const std::vector<int> byName = classic->matchNodes(upgraded);
    for (size_t i = 0; i < n; ++i) {
        const int j = byName[i];
        // A node without a namesake keeps -1 and the identity correction.
        if (j < 0) continue;
        nodeMap[i] = j;
        // inverse(upgraded rest) · 2001 rest, with multiply(a, b) = b · a.
        corrections[i] = multiply(classicRest.world[size_t(j)], inverse(upgradedRest.world[i]));
        ++matched;
    }
    logInfo("{}: its 2001 model for the classic pipeline ({} of {} nodes by name)", name, matched, n);
    model = std::move(classic);
}

bool ClassicModel::active() const { return model && settings && settings->renderPipeline == "classic"; }

} // namespace vorn

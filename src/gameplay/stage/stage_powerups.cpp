/*
 * Keeps a stage's power-ups from their appearance to the end of their pick-up effect. load reads
 * the model and its rest matrices, spawn places items from them, and near gives the id that take
 * expects. take pays out points or life and leaves two things behind: the item, which fades in
 * place, and an effect that turns, grows and rises. update ages and removes both lists, and draw
 * derives the opacities from the same times, so the durations in the two must match. Types 0 to 4
 * give points and 5 to 9 give life.
 */
#include "gameplay/stage/stage_powerups.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_nodes.h"
#include "gameplay/world/stage_world.h"
#include "gl/texture_cache.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

constexpr const char* kShineTexture = "spheremap.bmp";
// Node names looked up in the model; the index is the power-up type, so the order must not change.
constexpr const char* kTypeNames[kPowerUpTypes] = {"points1", "points2", "points3", "points4", "points5",
                                                   "life1",   "life2",   "life3",   "life4",   "life5"};
// The five point types have a node each, while all life types share the last one, index 5.
constexpr const char* kTakenNames[6] = {"points1-t", "points2-t", "points3-t", "points4-t", "points5-t", "life-t"};
constexpr int kPointsByType[5] = {1000, 3000, 5000, 10000, 15000};
constexpr int kLifeEvery = 300000;

// Adds to the translation instead of replacing it, so an offset that the node has in the model is
// kept.
Mat4 placed(const Mat4& rest, const Vec3& at) {
    Mat4 m = rest;
    m[12] += at.x;
    m[13] += at.y;
    m[14] += at.z;
    return m;
}

void takenMaterials(const scene::Model& model, int pointsNode, int lifeNode, gl::Texture* sphere, MeshMaterial& points,
                    MeshMaterial& life) {
    points = nodeMaterial(model, pointsNode, 0.5f);
    points.texture = sphere;
    points.sphereMap = true;
    points.setKind("NERS_1LTGen1Alf", true);
    points.kind = "NERS_1LTGen1Alf";
    life = nodeMaterial(model, lifeNode, 1.0f);
    life.setKind("NERS_1LAlf", true);
    life.kind = "NERS_1LAlf";
    life.blend = gl::BlendMode::Alpha;
}

} // namespace

int powerUpPoints(int type) {
    if (type < 0 || type >= kPowerUpTypes) return 0;
    // For life types this is what a hero with full life gets instead: type 5 gives 2000, type 9
    // gives 10000.
    return type < 5 ? kPointsByType[type] : (type - 4) * 2000;
}

int powerUpLife(int type) {
    if (type < 5 || type >= kPowerUpTypes) return 0;
    // Types 5 to 8 give 7, 14, 21 and 28; type 9 fills the life completely.
    return type == 9 ? 100 : int(float(type - 4) * 7.0f);
}

void addPoints(StageWorld& world, StageHero& hero, int amount) {
    const int old = hero.points;
    hero.points += amount;
    StagePlayerSlot& slot = world.slots[std::clamp(hero.playerIndex, 0, 3)];
    // Past the first 300000 a crossing shows as a remainder that does not grow: from 590000 to
    // 605000 it falls from 290000 to 5000. This holds for amounts above 0 and up to 300000, and
    // one call gives at most one life.
    const bool crossed = old < kLifeEvery ? hero.points >= kLifeEvery : old % kLifeEvery >= hero.points % kLifeEvery;
    if (crossed) {
        ++slot.lives;
        if (Audio* audio = world.context ? world.context->audio : nullptr)
            audio->playSound(world.oneLifeSound, 0, 0, 0, false);
    }
    slot.points = hero.points;
}

PowerUps::PowerUps() {
    // Node 0 is a valid index, so "no node" has to be -1.
    typeNodes.fill(-1);
    takenNodes.fill(-1);
}

PowerUps::~PowerUps() = default;

void PowerUps::askAhead(GameContext& context) {
    if (context.textures) context.textures->askAhead(kShineTexture);
}

bool PowerUps::load(GameContext& context) {
    // All state is cleared before anything can fail, so after a false return there are no items
    // and draw submits nothing.
    model.reset();
    typeNodes.fill(-1);
    takenNodes.fill(-1);
    restMatrices.fill(Mat4{});
    items.clear();
    effects.clear();
    if (!context.assets) return false;
    model = loadModelFile(context.assets->modelPath("x", "powerups.x"), context.textures);
    if (!model) return false;
    scene::Pose rest = model->restPose();
    model->computeMatrices(rest, Mat4{});
    auto restOf = [&](int node) {
        // A node the model lacks gets a default matrix, which keeps the index in range; draw skips
        // such nodes.
        return node >= 0 && size_t(node) < rest.world.size() ? rest.world[size_t(node)] : Mat4{};
    };
    for (int i = 0; i < kPowerUpTypes; ++i) {
        typeNodes[size_t(i)] = model->findNode(kTypeNames[i]);
        restMatrices[size_t(i)] = restOf(typeNodes[size_t(i)]);
    }
    for (int i = 0; i < 6; ++i) {
        takenNodes[size_t(i)] = model->findNode(kTakenNames[i]);
        // The rest matrices of the taken nodes follow those of the types in the same array, so
        // taken node i is at kPowerUpTypes + i.
        restMatrices[size_t(kPowerUpTypes + i)] = restOf(takenNodes[size_t(i)]);
    }
    gl::Texture* sphere = context.textures ? context.textures->get(kShineTexture) : nullptr;
    // One material serves all five point effects, built from the first of their nodes, and one
    // serves life.
    takenMaterials(*model, takenNodes[0], takenNodes[5], sphere, pointsTakenMaterial, lifeTakenMaterial);
    classicModel.load(context, *model, "powerups.x");
    if (classicModel.model) {
        auto old = [&](int node) {
            return node >= 0 && size_t(node) < classicModel.nodeMap.size() ? classicModel.nodeMap[size_t(node)] : -1;
        };
        // The second pair of materials is built only when both nodes have a counterpart in the
        // classic model.
        if (old(takenNodes[0]) >= 0 && old(takenNodes[5]) >= 0)
            takenMaterials(*classicModel.model, old(takenNodes[0]), old(takenNodes[5]), sphere, pointsTakenMaterial2001,
                           lifeTakenMaterial2001);
    }
    return true;
}

void PowerUps::spawn(int type, int id, const Vec3& point) {
    // A spawn beyond the limit or with an unknown type is dropped without a message.
    if (items.size() >= kMaxPowerUps || type < 0 || type >= kPowerUpTypes) return;
    PowerUp& p = items.emplace_back();
    p.type = type;
    p.id = id;
    p.position = point;
    p.matrix = placed(restMatrices[size_t(type)], point);
    logInfo("powerup type {} (id {}) at ({:.1f},{:.1f},{:.1f})", type, id, point.x, point.y, point.z);
}

int PowerUps::near(const Vec3& point) const {
    for (const PowerUp& p : items) {
        if (p.taken) continue;
        const Vec3 d = p.position - point;
        // The distance is the sum of the three axis distances, not the straight line: offsets of
        // 1, 1 and 1 count as 3. The first item within reach is returned, which need not be the
        // nearest.
        if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < kPickUpDistance) return p.id;
    }
    return -1;
}

int PowerUps::take(StageWorld& world, int id, StageHero& hero) {
    // Taken items stay in the list while they fade, so the test on taken keeps one from paying out
    // twice.
    const auto it = std::find_if(items.begin(), items.end(), [id](const PowerUp& p) { return p.id == id && !p.taken; });
    if (it == items.end()) return -1;
    PowerUp& p = *it;
    p.taken = true;
    p.time = 0;
    // A full effect list costs only the effect; the sound and the reward still follow.
    if (effects.size() < kMaxPowerUps) {
        const int t = std::min(p.type, 5);
        PowerUp& e = effects.emplace_back();
        e.type = t;
        e.id = p.id;
        e.spin = 0.016f;
        e.position = p.position;
        e.matrix = placed(restMatrices[size_t(kPowerUpTypes + t)], p.position);
    }
    playSoundAt(world, p.type < 5 ? world.pointsSound : world.lifeUpSound, p.position);
    if (p.type < 5) {
        addPoints(world, hero, powerUpPoints(p.type));
    } else if (hero.life < 100) {
        const int old = hero.life;
        // With life 90 and type 6, the 14 is capped at 100 and lifeChange becomes -10: a gain is
        // negative.
        hero.life = std::min(100, old + powerUpLife(p.type));
        hero.lifeChange = float(old - hero.life);
    } else {
        addPoints(world, hero, powerUpPoints(p.type));
    }
    logInfo("powerup {} taken (type {})", id, p.type);
    return p.type;
}

void PowerUps::update(float step, float tickRatio) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].taken) continue;
        items[i].time += step;
        if (items[i].time > 0.5f) {
            // The last item fills the gap, so the order of items is not kept. The loop ends here,
            // which means at most one item is removed per call.
            items[i] = items.back();
            items.pop_back();
            break;
        }
    }
    for (size_t i = 0; i < effects.size();) {
        PowerUp& e = effects[i];
        e.time += step;
        if (e.time >= 2.5f) {
            // The index stays put after the swap, so the effect moved here is still handled in
            // this call.
            e = effects.back();
            effects.pop_back();
            continue;
        }
        Mat4& m = e.matrix;
        // The position is taken out before turning and scaling and put back below; otherwise the
        // effect would swing around the world's origin and move away from it.
        m[12] -= e.position.x;
        m[13] -= e.position.y;
        m[14] -= e.position.z;
        // The spin itself grows, so the effect turns faster and faster about the vertical axis.
        e.spin += tickRatio * 0.0005f;
        const float a = e.spin * tickRatio, c = std::cos(a), s = std::sin(a);
        for (int row = 0; row < 4; ++row) {
            float& x = m[size_t(row * 4)];
            float& z = m[size_t(row * 4 + 2)];
            const float nx = x * c - z * s, nz = x * s + z * c;
            x = nx;
            z = nz;
        }
        if (e.time < 1) {
            // The growth compounds during the first second: thirty updates at a tickRatio of 1
            // make it about 2.1 times as large.
            const float g = 1 + tickRatio * 0.025f;
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 3; ++col) m[size_t(row * 4 + col)] *= g;
            e.position.y += tickRatio * 0.025f;
        }
        // From 1 to 2 seconds the effect only turns; after that it rises until it is removed at
        // 2.5.
        if (e.time > 2) e.position.y += tickRatio * 0.05f;
        m[12] += e.position.x;
        m[13] += e.position.y;
        m[14] += e.position.z;
        ++i;
    }
}

void PowerUps::draw(render::RenderWorld& out) {
    // The faded material copies made below are kept here until the next draw, since their
    // addresses are passed on with the nodes.
    frameMaterials.clear();
    if (!model) return;
    const bool classic = classicModel.active();
    const scene::Model& drawn = classic ? *classicModel.model : *model;
    auto nodeOf = [&](int node) {
        if (!classic) return node;
        // A node without a counterpart in the classic model gives -1, and the loops below skip it.
        return node >= 0 && size_t(node) < classicModel.nodeMap.size() ? classicModel.nodeMap[size_t(node)] : -1;
    };
    auto matrixOf = [&](int node, const Mat4& m) {
        if (!classic || node < 0 || size_t(node) >= classicModel.corrections.size()) return m;
        // Corrections are indexed by the node of the main model, not by the mapped one, and are
        // combined with the item's own matrix.
        return multiply(classicModel.corrections[size_t(node)], m);
    };
    for (const PowerUp& p : items) {
        const int node = typeNodes[size_t(p.type)];
        const int n = nodeOf(node);
        if (n < 0) continue;
        const Mat4 at = matrixOf(node, p.matrix);
        if (!p.taken) {
            const size_t added = submitNodeFaded(out, drawn, n, at, nullptr, false, 1.0f);
            // submitNodeFaded returns how many instances it added, so the last ones in the list
            // are those to tag.
            for (size_t i = out.instances.size() - added; i < out.instances.size(); ++i)
                out.instances[i].kind = render::InstanceKind::PickupItem;
            render::EffectRecord& marker = out.pickups.emplace_back();
            marker.position = p.position;
            marker.age = -1.0f;
            marker.kind = p.type < 5 ? 1 : 2;
        } else {
            // Opacity falls from 1 to 0 over the half second that update keeps a taken item: at
            // 0.25 it is 0.5.
            const MeshMaterial& faded = frameMaterials.emplace_back(nodeMaterial(drawn, n, 1 - 2 * p.time));
            submitNodeFaded(out, drawn, n, at, &faded, true, 1.0f);
        }
    }
    for (const PowerUp& e : effects) {
        const int node = takenNodes[size_t(std::clamp(e.type, 0, 5))];
        const int n = nodeOf(node);
        if (n < 0) continue;
        const bool points = e.type < 5;
        const MeshMaterial& source = points ? (classic ? pointsTakenMaterial2001 : pointsTakenMaterial)
                                            : (classic ? lifeTakenMaterial2001 : lifeTakenMaterial);
        // From 1 second on, late falls to 0 at 2.5, when update removes the effect; at 1.75 it is
        // 0.5. Before that, points use 0.5 and life 1.
        const float late = e.time >= 1 ? 1 - (e.time - 1) / 1.5f : 1.0f;
        const float o = e.time >= 1 ? late : points ? 0.5f : 1.0f;
        MeshMaterial& m = frameMaterials.emplace_back(source);
        // The opacity replaces the top byte and leaves the colour alone: 0.5 becomes 127.
        m.textureFactor = (m.textureFactor & 0x00FFFFFFu) | (uint32_t(std::clamp(o, 0.0f, 1.0f) * 255.0f) << 24);
        const size_t added = submitNodeFaded(out, drawn, n, matrixOf(node, e.matrix), &m, true, 1.0f);
        // A separate opacity for the instances, which also fades in over the first 0.2 seconds: at
        // 0.1 it is 0.5.
        const float opacity = std::clamp(std::min(late, e.time / 0.2f), 0.0f, 1.0f);
        for (size_t i = out.instances.size() - added; i < out.instances.size(); ++i) {
            out.instances[i].kind = render::InstanceKind::PickupText;
            out.instances[i].opacity = opacity;
        }
    }
}

} // namespace vorn::gameplay

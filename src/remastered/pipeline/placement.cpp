/*
 * Appends what the frame will draw to a set of parallel lists and derives the special materials
 * some of it needs. LevelEmitter::emit picks the parts for a level, and placeInstance then writes
 * one entry to each list except nearFade, which is filled later. Derived materials are cached
 * under the address of their source, so name and texture are compared before one is reused.
 */
#include "remastered/pipeline/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/log.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/part_materials.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {

void PlacedInstances::clear() {
    instances.clear();
    source.clear();
    object.clear();
    objectNumber.clear();
    dither.clear();
    level.clear();
    swayFoot.clear();
    swayFootWorld.clear();
    nearFade.clear();
}

// Works on the address, not the contents: a copy of a listed instance gives -1, and a pointer
// taken before the list grew may no longer match.
int PlacedInstances::indexOf(const render::MeshInstance* instance) const {
    if (!instance || instances.empty()) return -1;
    const render::MeshInstance* first = instances.data();
    if (instance < first || instance >= first + instances.size()) return -1;
    return int(instance - first);
}

// Until the near fade has filled its list, the size test makes this answer false.
bool PlacedInstances::reachedByNearFade(const render::MeshInstance* instance) const {
    const int i = indexOf(instance);
    return i >= 0 && size_t(i) < nearFade.size() && nearFade[size_t(i)] != 0;
}

// The instance must not be an element of p.instances itself, because the first push_back may move
// that storage before instance.part is read.
void placeInstance(PlacedInstances& p, const PlacementCursor& cursor, const render::MeshInstance& instance, float fade,
                   uint8_t level, float tag, const Vec3& position) {
    p.instances.push_back(instance);
    p.source.push_back(cursor.key ? cursor.key : instance.part);
    p.object.push_back(cursor.object);
    p.objectNumber.push_back(cursor.number);
    p.dither.push_back(fade);
    p.level.push_back(level);
    p.swayFoot.push_back(tag);
    p.swayFootWorld.push_back(position);
}

// An index outside the list gives 0. For an instance that is only raised by 2, a world foot at
// height 3 gives 1.
float swayFootHeight(const PlacedInstances& p, int i) {
    if (i < 0 || size_t(i) >= p.size()) return 0;
    const float own = p.swayFoot[size_t(i)];
    if (!std::isnan(own)) return own;
    return transformPoint(inverse(p.instances[size_t(i)].world), p.swayFootWorld[size_t(i)]).y;
}

bool seeThroughMaterial(const MeshMaterial& m) {
    return m.blend != gl::BlendMode::Opaque && m.blend != gl::BlendMode::AlphaTest && !m.alphaTest;
}

// Glow is judged by the strongest channel: an emissive of (0.2, 1.5, 0) casts nothing, while
// exactly 1 still casts.
bool castsShadow(const MeshMaterial& m) {
    if (m.blend == gl::BlendMode::Add || m.blend == gl::BlendMode::AddAlpha) return false;
    if (std::max({m.emissive[0], m.emissive[1], m.emissive[2]}) > 1) return false;
    if (m.blend == gl::BlendMode::Alpha) return m.alphaTest;
    return true;
}

// The level must not be negative. With three levels, 0 to 2 pick from levelParts and 3 falls
// through to ownParts.
void LevelEmitter::emit(int i, float fade, bool alsoList) const {
    const int levels = levelParts ? int(levelParts->size()) : 0;
    const std::vector<DetailPart>* list = i < levels ? &(*levelParts)[size_t(i)] : ownParts;
    if (!list || list->empty()) {
        if (i < levels) return; // a level without parts draws nothing
        render::MeshInstance copy = source;
        if (copy.material && copy.material->copiedFrom) {
            copy.material = copy.material->copiedFrom;
            // The pass has to be chosen again, since the material just put back may blend
            // differently from the copy.
            copy.pass = seeThroughMaterial(*copy.material) ? render::DrawPass::Transparent : render::DrawPass::Opaque;
        }
        placeInstance(placed, cursor, copy, fade, 1, objectValue, {});
        return;
    }
    // The list stores the level in a byte, hence the cap at 255.
    const uint8_t level = i < levels ? uint8_t(std::min(i, 255)) : uint8_t(1);
    for (const DetailPart& part : *list) {
        const render::MeshInstance inst = parts.instanceFor(part, source, transform, twoSided);
        if (alsoList && extraList) extraList->push_back(inst);
        // The NaN tag tells swayFootHeight to work the height out from the world position.
        placeInstance(placed, cursor, inst, fade, level, std::numeric_limits<float>::quiet_NaN(), position);
    }
}

Mat4 composePieceMatrix(const render::MeshInstance& source, const Mat4& local, bool attached, const Mat4& attachment) {
    if (!attached || !source.objectMatrix) return multiply(local, source.world);
    return multiply(multiply(attachment, local), *source.objectMatrix);
}

// A freshly inserted cache entry has no material and so fails here, which sends the caller on to
// build one.
bool PlacementMaterials::stillOf(const Derived& d, const MeshMaterial& source) {
    return d.material && d.sourceName == source.name && d.sourceTexture == source.texture;
}

const MeshMaterial* PlacementMaterials::cutout(const MeshMaterial& source, const CutoutTrial& trial,
                                               const std::string& meshName) {
    Derived& d = cutouts_[&source];
    if (stillOf(d, source)) return d.material.get();
    // The old pointer is the key in coverage_, so it must go before the assignment to d frees that
    // material.
    if (d.material) coverage_.erase(d.material.get());
    auto m = std::make_unique<MeshMaterial>(source);
    m->blend = trial.blend ? gl::BlendMode::Alpha : gl::BlendMode::AlphaTest;
    m->depthWrite = !trial.blend;
    m->alphaTest = false;
    m->alphaSource = AlphaSource::Texture;
    m->alphaRef = 0.5f;
    m->twoSided = true;
    const float sharpen = trial.blend ? 0.0f : trial.value;
    coverage_[m.get()] = sharpen;
    if (trial.blend) {
        logInfo("modern: cut-out trial {}: {}", meshName, "blended by its alpha");
    } else {
        char value[32];
        std::snprintf(value, sizeof value, "%f", double(sharpen));
        logInfo("modern: cut-out trial {}: {}", meshName, std::string("its alpha ") + value + " mips sharper");
    }
    d = {source.name, source.texture, std::move(m)};
    return d.material.get();
}

const MeshMaterial* PlacementMaterials::fineNet(const MeshMaterial& key, const MeshMaterial& drawn,
                                                const FineNetEntry& entry, const std::string& meshName) {
    Derived& d = fineNets_[&key];
    if (stillOf(d, key)) return d.material.get();
    if (d.material) fineNetFlags_.erase(d.material.get());
    auto m = std::make_unique<MeshMaterial>(drawn);
    // Alpha blending without alphaTest makes seeThroughMaterial true and castsShadow false for the
    // net.
    m->blend = gl::BlendMode::Alpha;
    m->alphaTest = false;
    m->alphaRef = entry.depthRef;
    m->depthWrite = true;
    fineNetFlags_[m.get()] = drawn.alphaTest ? 1 : 0;
    logInfo("modern: fine net {}: alpha x {}, drawn past {} ({}{})", meshName, entry.gain, entry.depthRef,
            drawn.alphaTest ? "as the leaves" : "a cut-out", drawn.twoSided ? ", both sides" : "");
    // The facts of key are stored, not those of drawn, because stillOf compares against key at the
    // next lookup.
    d = {key.name, key.texture, std::move(m)};
    return d.material.get();
}

} // namespace vorn::remastered

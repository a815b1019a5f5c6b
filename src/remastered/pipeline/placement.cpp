#include "remastered/pipeline/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/part_materials.h"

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

int PlacedInstances::indexOf(const render::MeshInstance* instance) const {
    if (!instance || instances.empty()) return -1;
    const render::MeshInstance* first = instances.data();
    if (instance < first || instance >= first + instances.size()) return -1;
    return int(instance - first);
}

bool PlacedInstances::reachedByNearFade(const render::MeshInstance* instance) const {
    const int i = indexOf(instance);
    return i >= 0 && size_t(i) < nearFade.size() && nearFade[size_t(i)] != 0;
}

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

bool seeThroughMaterial(const MeshMaterial& m) {
    return m.blend != gl::BlendMode::Opaque && m.blend != gl::BlendMode::AlphaTest && !m.alphaTest;
}

bool castsShadow(const MeshMaterial& m) {
    if (m.blend == gl::BlendMode::Add || m.blend == gl::BlendMode::AddAlpha) return false;
    if (std::max({m.emissive[0], m.emissive[1], m.emissive[2]}) > 1) return false;
    if (m.blend == gl::BlendMode::Alpha) return m.alphaTest;
    return true;
}

void LevelEmitter::emit(int i, float fade, bool alsoList) const {
    const int levels = levelParts ? int(levelParts->size()) : 0;
    const std::vector<DetailPart>* list = i < levels ? &(*levelParts)[size_t(i)] : ownParts;
    if (!list || list->empty()) {
        if (i < levels) return; // a level without parts draws nothing
        render::MeshInstance copy = source;
        if (copy.material && copy.material->copiedFrom) {
            copy.material = copy.material->copiedFrom;
            copy.pass = seeThroughMaterial(*copy.material) ? render::DrawPass::Transparent : render::DrawPass::Opaque;
        }
        placeInstance(placed, cursor, copy, fade, 1, objectValue, {});
        return;
    }
    const uint8_t level = i < levels ? uint8_t(std::min(i, 255)) : uint8_t(1);
    for (const DetailPart& part : *list) {
        const render::MeshInstance inst = parts.instanceFor(part, source, transform, twoSided);
        if (alsoList && extraList) extraList->push_back(inst);
        placeInstance(placed, cursor, inst, fade, level, std::numeric_limits<float>::quiet_NaN(), position);
    }
}

Mat4 composePieceMatrix(const render::MeshInstance& source, const Mat4& local, bool attached, const Mat4& attachment) {
    if (!attached || !source.objectMatrix) return multiply(local, source.world);
    return multiply(multiply(attachment, local), *source.objectMatrix);
}

} // namespace vorn::remastered

#pragma once
// Copies of materials that a screen tints per draw, one per (material, variant number),
// made on first request and kept as long as the cache.
#include <map>
#include <memory>
#include <utility>

#include "render/world/classic_material.h"

namespace vorn::frontend {

class MaterialVariants {
public:
    // The copy for the pair: on first use a copy of source, or a default material when
    // source is null. Callers may change it every frame.
    MeshMaterial* get(const MeshMaterial* source, int variant);
    size_t size() const { return copies_.size(); }
    void clear() { copies_.clear(); }

private:
    std::map<std::pair<const MeshMaterial*, int>, std::unique_ptr<MeshMaterial>> copies_;
};

} // namespace vorn::frontend

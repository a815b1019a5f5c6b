/*
 * Fills a map on demand: asking for a new pair inserts an empty slot, and an empty slot triggers
 * the copy.
 */
#include "frontend/material_variants.h"

namespace vorn::frontend {

MeshMaterial* MaterialVariants::get(const MeshMaterial* source, int variant) {
    auto& slot = copies_[{source, variant}];
    if (!slot) {
        slot = source ? std::make_unique<MeshMaterial>(*source) : std::make_unique<MeshMaterial>();
        slot->copiedFrom = source;
    }
    return slot.get();
}

} // namespace vorn::frontend

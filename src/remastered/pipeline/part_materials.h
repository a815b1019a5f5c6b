#pragma once
// The materials of detail parts: a part's instance takes the material its class asks for
// (leaves, cloth, cut-out, glass, cabin glass, veil, decal, glow), derived once from the
// source material and kept; the sets and tables the draws read are filled on the way.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/world/render_world.h"

namespace vorn::remastered {

struct DetailPart;

// A blinking or flickering glow: mode 1 blink, 2 flicker; period in seconds, on share, low level.
struct PartGlow {
    int32_t mode = 0;
    float period = 1, on = 0.5f, low = 0;
};

// A part's own physically based factors.
struct PartFactors {
    float bump = 1, rough = 1, metal = 0, spec = 1, ao = 1;
};

class PartMaterials {
public:
    // The part's instance: a copy of the base instance (with the material the base's was
    // copied from, when it is a faded copy) on the part's mesh, placed through the transform
    // and the part's own transform, with the derived material of the part's class.
    render::MeshInstance instanceFor(const DetailPart& part, const render::MeshInstance& base, const Mat4* transform,
                                     bool forceTwoSided);
    // The material a part of that class draws with (the source itself when nothing changes).
    const MeshMaterial* materialFor(const MeshMaterial& source, const DetailPart& part, bool forceTwoSided);
    // Foliage coverage: the override's value, else 2 for two-sided foliage, else 0.
    float coverageLodOf(const MeshMaterial* material) const;

    // What the draws read, keyed by derived material.
    std::unordered_set<const MeshMaterial*> cutoutSet, clothSet, canopySet, decalSet, leafOpaqueSet;
    std::unordered_set<const MeshMaterial*> foliageSet; // the leaves that sway in the wind
    std::unordered_map<const MeshMaterial*, float> fog;
    std::unordered_map<const MeshMaterial*, PartGlow> glow;
    std::unordered_map<const MeshMaterial*, PartFactors> factors;
    std::unordered_map<const MeshMaterial*, float> coverageOverride;
    size_t derivedCount() const { return derived_.size(); }

private:
    struct Key {
        const MeshMaterial* source;
        const void* texture;
        uint32_t classes;
        float glow[5]; // glow, mode, period, on, low
        float factors[5];
        float fog, emit;
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    std::unordered_map<Key, std::unique_ptr<MeshMaterial>, KeyHash> derived_;
};

// Whether the part keeps the plain material (no own texture, no class, default factors).
bool plainPart(const DetailPart& part, bool forceTwoSided);

} // namespace vorn::remastered

#pragma once
// One lamp view drawn into a tile of the shadow atlas this frame: what the shadow lamps'
// choice makes, the tiles draw and the scene programs sample.
#include <cstdint>
#include <vector>

#include "app/core/math.h"

namespace vorn::remastered {

struct ShadowView {
    Mat4 viewProj;
    Vec3 lampPos;
    float range = 0;       // 0 or less: every caster is in reach (the orthographic views)
    float casterReach = 0; // a shorter reach for the moving casters' test
    int32_t tileX = 0, tileY = 0, tileSize = 0;
    uint8_t charactersOnly = 0;   // the occlusion view of the characters
    uint8_t spare[3] = {0, 0, 0}; // the tile pass's
    float occlusionDepth = 0;     // far - near of an orthographic view, 0 for a perspective one
};
static_assert(sizeof(ShadowView) == 104);

// n views with their defaults.
std::vector<ShadowView> defaultShadowViews(size_t n);

} // namespace vorn::remastered

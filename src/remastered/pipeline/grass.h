#pragma once
// The grass fields' planning on the processor: which cells of a field are drawn, how many of
// their blades (they thin out between the fade distances), with how many segments, nearest
// first; and the characters that push the blades aside.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/pipeline/view_geometry.h"

namespace vorn::render {
struct MeshInstance;
}

namespace vorn::remastered {

struct GrassCell;
struct ModernSettings;

// The settings' values of one grass pass.
struct GrassLook {
    float fadeStart = 14, fadeEnd = 34; // metres, times "lodScale"
    float density = 1;                  // "grassDensity" in 0.05..1
    int nearSegments = 2;               // "grassSegments" in 1..4
    int farSegments = 1;                // min(near, max("grassFarSegments", 1))
    static GrassLook of(const ModernSettings& settings);
    // The blades' width for a field: fewer blades, wider ones.
    float widthFor(float fieldWidth) const;
};

// One cell to draw.
struct GrassDraw {
    float distanceSq = 0;
    int32_t first = 0;
    int32_t blades = 0;
    int32_t segments = 1;
};

// The cells of a field through its world matrix: culled by the fade end and the view, thinned
// by distance, nearest first unless unsorted (a stable order).
struct GrassPlan {
    std::vector<GrassDraw> draws;
    int64_t tested = 0;
    int64_t culled = 0;
};
void planGrassCells(std::span<const GrassCell> cells, const Mat4& world, const Vec3& eye, const FrustumPlanes& planes,
                    const GrassLook& look, bool unsorted, GrassPlan& plan);

// The share of a cell's blades kept at F (0 at the fade start, 1 at its end): 1 - (3 - 2F) F^2.
float grassKeep(float distance, const GrassLook& look);

// Up to 8 pushers (x, y, z, radius): the characters' centres lowered by 0.8 m with radius
// 0.6 m, nearest to the point 8 m in front of the camera first.
std::vector<std::array<float, 4>> grassPushers(std::span<const Vec3> characterCentres, const Vec3& eye,
                                               const Vec3& forward);

} // namespace vorn::remastered

/*
 * Plans a bake without touching GL: what to key it on, which box it covers and how finely that box
 * is divided. The path runs from a mesh part and its matrix through occluderBoxOf to a world box,
 * from all the boxes through planAoGrid to one grid, and from that grid's box through
 * planDirtField to the field's cells. The functions share no state and report failure by a false
 * result or a plan whose ok stays false.
 */
#include "remastered/lighting/ao_plan.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "remastered/lighting/moving_probe.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

// Nearest, halves away from zero; a value that is not finite (or does not fit) counts as 0.
uint64_t rounded(float v) {
    // The limit lies just under 2^63, so llround cannot overflow. A negative result wraps when
    // made unsigned: -2.5 becomes -3 and then 2^64 - 3, which is still a steady value to hash.
    if (!std::isfinite(v) || std::fabs(v) > 9e18f) return 0;
    return uint64_t(std::llround(v));
}

Vec3 minOf(const Vec3& a, const Vec3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 maxOf(const Vec3& a, const Vec3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Rounds up so that the cells cover the whole extent, then clamps: 10 m at 0.25 gives 40, while
// 0.6 m gives 3 and is raised to a lower limit of 4.
int cells(float extent, float size, int lo, int hi) {
    return std::clamp(int(std::ceil(double(extent) / double(size))), lo, hi);
}

} // namespace

uint64_t aoVolumeKey(std::span<const render::SceneLight> lights, const Vec3& fogColour, size_t solidInstances,
                     const std::string& stageId, const std::string& stageKey) {
    uint64_t h = 0;
    if (!lights.empty()) {
        h = uint64_t(lights.size()) * 0x9E3779B1ull;
        // x and z merge into one whole number per light, so x = 1 and z = 2 give 24 and very small
        // movements leave the key alone. Multiplying by 31 makes the lights' order count.
        for (const render::SceneLight& l : lights) h = h * 31 + rounded(7.0f * l.position.z + 10.0f * l.position.x);
        h = h * 31 + rounded(100.0f * fogColour.x) + 1;
    } else if (solidInstances > 50 && !stageId.empty()) {
        h = fnv1a64(stageId) * 31 + 7;
    }
    // Zero must pass through unchanged, because AoVolume::update takes key 0 as nothing to bake.
    return h == 0 ? 0 : h * 31 + fnv1a64(stageKey);
}

bool occluderBoxOf(const scene::GpuMesh& part, const Mat4& world, OccluderBox& box) {
    // Written as a negated comparison so that a NaN bound fails as well as an inverted one.
    if (!(part.boundsMin.x <= part.boundsMax.x)) return false;
    box.min = {1e30f, 1e30f, 1e30f};
    box.max = {-1e30f, -1e30f, -1e30f};
    // The bits of c choose the corner: c = 5 takes the maximum x, the minimum y and the maximum z.
    // All eight are needed because a rotation can make any of them the outermost.
    for (int c = 0; c < 8; ++c) {
        const Vec3 corner{c & 1 ? part.boundsMax.x : part.boundsMin.x, c & 2 ? part.boundsMax.y : part.boundsMin.y,
                          c & 4 ? part.boundsMax.z : part.boundsMin.z};
        const Vec3 p = transformPoint(world, corner);
        if (!finite(p)) return false;
        box.min = minOf(box.min, p);
        box.max = maxOf(box.max, p);
    }
    box.centre = (box.min + box.max) * 0.5f;
    return true;
}

AoGridPlan planAoGrid(std::span<const OccluderBox> boxes) {
    AoGridPlan plan;
    const size_t n = boxes.size();
    if (n == 0) return plan;

    // Occluders far from the stage's middle are left out of the bounds.
    std::vector<float> xs(n), zs(n);
    for (size_t i = 0; i < n; ++i) xs[i] = boxes[i].centre.x, zs[i] = boxes[i].centre.z;
    // The medians of x and z are taken separately, so a few stray boxes hardly move the middle. An
    // even count takes the upper of the two central values.
    std::nth_element(xs.begin(), xs.begin() + std::ptrdiff_t(n / 2), xs.end());
    std::nth_element(zs.begin(), zs.begin() + std::ptrdiff_t(n / 2), zs.end());
    const float mx = xs[n / 2], mz = zs[n / 2];
    std::vector<float> distance(n);
    for (size_t i = 0; i < n; ++i)
        distance[i] = std::hypot(boxes[i].centre.x - mx, boxes[i].centre.z - mz);
    std::vector<float> sorted = distance;
    std::sort(sorted.begin(), sorted.end());
    // With 20 boxes this reads sorted[18]: 40 m there gives a reach of 100 m, 10 m gives 25 and is
    // raised to 80. Boxes up to that index are within reach, so at least one is kept and lo and hi
    // get set.
    const float reach = std::max(2.5f * sorted[std::min(9 * n / 10, n - 1)], 80.0f);
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < n; ++i) {
        if (distance[i] > reach) {
            ++plan.far;
            continue;
        }
        lo = minOf(lo, boxes[i].min);
        hi = maxOf(hi, boxes[i].max);
        ++plan.kept;
    }

    plan.boxMin = lo - Vec3{1, 1, 1};
    plan.boxSize = hi + Vec3{1, 1, 1} - plan.boxMin;
    const Vec3& s = plan.boxSize;
    if (std::max({s.x, s.y, s.z}) > kAoLargestExtent) {
        plan.refusal = fmt::format("the occluders reach over {:.0f} x {:.0f} x {:.0f} m, more than the volume covers "
                                   "({:.0f} m); nothing is baked",
                                   double(s.x), double(s.y), double(s.z), double(kAoLargestExtent));
        return plan;
    }
    // Only the horizontal sides set the voxel size. At 0.5 m a height of 60 m would need 120
    // layers; ny stops at 96, and each layer then stands for 0.625 m.
    plan.voxelSize = std::max(0.25f, std::max(s.x, s.z) / 384.0f);
    plan.nx = cells(s.x, plan.voxelSize, 4, 384);
    plan.nz = cells(s.z, plan.voxelSize, 4, 384);
    plan.ny = cells(s.y, plan.voxelSize, 4, 96);
    plan.centre = plan.boxMin + s * 0.5f;
    // Half the diagonal is the radius of a sphere around the box, so a view 2r wide holds the box
    // from whichever direction it is seen.
    const float r = length(s) / 2;
    plan.radius = r;

    // The eye stands 2r from the centre, which puts the box between depths r and 3r, inside this
    // range.
    const float nearZ = 0.1f, farZ = 4 * r;
    Mat4 projection;
    projection.m[0] = 1 / r;
    projection.m[5] = 1 / r;
    projection.m[10] = 2 / (farZ - nearZ);
    projection.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    std::array<double, 6> weight{};
    for (int k = 0; k < kAoDirections; ++k) {
        // Even steps in y, from 0.984 down to -0.984, with a fixed turn each time, spread the
        // directions over the whole sphere.
        const float y = 1 - (float(k) + 0.5f) * 2.0f / float(kAoDirections);
        const float radius = std::sqrt(std::max(0.0f, 1 - y * y));
        const float angle = float(k) * 2.3999631f;
        const Vec3 d{std::cos(angle) * radius, y, std::sin(angle) * radius};
        plan.directions[size_t(k)] = d;
        // Near the poles the usual up vector is almost parallel to the view direction and could
        // not orient it.
        const Vec3 up = std::fabs(y) > 0.95f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        const Mat4 view = lookAt(plan.centre + d * (2 * r), plan.centre, up);
        plan.viewProj[size_t(k)] = multiply(view, projection);
        weight[0] += std::max(0.0f, d.x), weight[1] += std::max(0.0f, -d.x);
        weight[2] += std::max(0.0f, d.y), weight[3] += std::max(0.0f, -d.y);
        weight[4] += std::max(0.0f, d.z), weight[5] += std::max(0.0f, -d.z);
    }
    for (size_t i = 0; i < 6; ++i) plan.invWeight[i] = float(1.0 / weight[i]);
    // One and a half depth texels, as a share of the depth range. For r = 100 a texel is 0.098 m
    // wide, so the bias is 0.146 m, or about 0.00037.
    plan.bias = (2 * r / float(kAoDepthSize)) * 1.5f / (farZ - nearZ);
    plan.maxOcclusion = 2.5f / (farZ - nearZ);
    plan.ok = true;
    return plan;
}

FieldPlan planDirtField(const Vec3& boxMin, const Vec3& boxSize) {
    FieldPlan f;
    // The largest of the three wins so that the caps hold with cubic cells: 300 x 40 x 200 m asks
    // for 0.39, 0.31 and 0.15, and gets 0.39.
    f.cell = std::max({std::max(boxSize.x, boxSize.z) / 768.0f, boxSize.y / 128.0f, 0.15f});
    f.nx = cells(boxSize.x, f.cell, 4, 768);
    f.nz = cells(boxSize.z, f.cell, 4, 768);
    f.ny = cells(boxSize.y, f.cell, 4, 128);
    f.min = boxMin;
    f.size = {float(f.nx) * f.cell, float(f.ny) * f.cell, float(f.nz) * f.cell};
    return f;
}

bool boxesMeet(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
           bMin.z <= aMax.z;
}

} // namespace vorn::remastered

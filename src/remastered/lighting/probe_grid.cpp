/*
 * Plans where reflection probes stand over a stage's checkpoint views, then renders each into one
 * layer of a texture array. planProbeGrid is plain arithmetic and touches no GL. Its result goes
 * to ProbeGrid::plan, which allocates the textures, after which bake is called repeatedly until it
 * returns true. Progress lives in nextProbe_, which is both the next plan entry and the next array
 * layer, so the order of the probes must not change once planned. The readback functions use mip
 * levels 2 and 3, which are filled when the last probe is done.
 */
#include "remastered/lighting/probe_grid.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "gl/program.h"

namespace vorn::remastered {
namespace {

// The nine levels run from 256 x 256 down to 1 x 1, so a change to kLayerSize must change
// kLayerLevels too.
constexpr int kFaceSize = 128, kLayerSize = 256, kLayerLevels = 9;

// A checkpoint view after its margin has been added; the centre is the same as before growing,
// since both sides move equally.
struct GrownView {
    float minX, maxX, minZ, maxZ, floor;
    float cx() const { return 0.5f * (minX + maxX); }
    float cz() const { return 0.5f * (minZ + maxZ); }
};

// The finiteness test has to be there beside the limit: a NaN compares false with everything and
// would pass the fabs test alone.
bool usable(const render::CheckpointView& v) {
    for (float c : {v.minX, v.maxX, v.minZ, v.maxZ, v.floorHeight})
        if (!std::isfinite(c) || std::fabs(c) > kMaxGridCoordinate) return false;
    return true;
}

// The probes of one spacing: each node inside a view gets a probe at the height of the view
// whose centre is nearest.
void placeProbes(ProbePlan& plan, const std::vector<GrownView>& views) {
    // planProbeGrid may call this several times with wider spacings, so the results of the
    // previous try are dropped first.
    plan.probes.clear();
    plan.nodeProbe.assign(size_t(plan.nodesX) * size_t(plan.nodesZ), -1);
    for (int z = 0; z < plan.nodesZ; ++z) {
        for (int x = 0; x < plan.nodesX; ++x) {
            const float px = plan.origin.x + float(x) * plan.spacing;
            const float pz = plan.origin.z + float(z) * plan.spacing;
            const GrownView* best = nullptr;
            float bestD = 0;
            for (const GrownView& v : views) {
                // The edges count as inside. A node outside every view keeps -1 here and is given
                // a neighbour's probe later by planProbeGrid.
                if (px < v.minX || px > v.maxX || pz < v.minZ || pz > v.maxZ) continue;
                const float dx = px - v.cx(), dz = pz - v.cz();
                const float d = dx * dx + dz * dz;
                // The strict comparison keeps the earlier view when two centres are equally near,
                // so the plan depends on the order of the views but is repeatable.
                if (!best || d < bestD) best = &v, bestD = d;
            }
            if (!best) continue;
            plan.nodeProbe[size_t(z) * size_t(plan.nodesX) + size_t(x)] = int(plan.probes.size());
            plan.probes.push_back({px, best->floor + 1.5f, pz});
        }
    }
}

} // namespace

// Filters and grows the views, finds a spacing that respects both limits, then fills the nodes
// that got no probe of their own. In a plan that has probes, each nodeProbe entry is a valid
// index, and ProbeGrid::plan relies on that.
ProbePlan planProbeGrid(std::span<const render::CheckpointView> views, bool entered) {
    ProbePlan plan;
    if (!entered) return plan;
    std::vector<GrownView> grown;
    int broken = 0;
    for (const render::CheckpointView& v : views) {
        if (!usable(v)) {
            ++broken;
            continue;
        }
        // An empty or inverted box is passed over without being counted in the warning, which
        // speaks of unusable coordinates.
        if (!(v.minX < v.maxX) || !(v.minZ < v.maxZ)) continue;
        // Ten metres on each side put nodes around the view as well as in it: a box from 0 to 20
        // becomes -10 to 30.
        grown.push_back({v.minX - 10, v.maxX + 10, v.minZ - 10, v.maxZ + 10, v.floorHeight});
    }
    if (broken > 0)
        plan.warning = fmt::format("{} checkpoint views with bounds that are not finite or beyond {:.0f} m left out",
                                   broken, double(kMaxGridCoordinate));
    plan.views = int(grown.size());
    if (grown.empty()) return plan;

    float minX = grown[0].minX, maxX = grown[0].maxX, minZ = grown[0].minZ, maxZ = grown[0].maxZ;
    for (const GrownView& v : grown) {
        minX = std::min(minX, v.minX), maxX = std::max(maxX, v.maxX);
        minZ = std::min(minZ, v.minZ), maxZ = std::max(maxZ, v.maxZ);
    }
    bool spread = false;
    // Each try widens the spacing by a quarter (8, 10, 12.5, ...) until at most kMaxGridNodes
    // nodes and kMaxGridProbes probes remain. Both counts shrink as the spacing grows, so the loop
    // ends.
    for (float spacing = 8;; spacing *= 1.25f) {
        // The origin is rounded down to a multiple of the spacing, and the extra node covers the
        // far edge. For -10 to 30 at spacing 8 the origin is -16 and nx = ceil(46 / 8) + 1 = 7, so
        // the nodes run from -16 to 32.
        const double ox = std::floor(double(minX) / spacing) * spacing;
        const double oz = std::floor(double(minZ) / spacing) * spacing;
        const double nx = std::ceil((double(maxX) - ox) / spacing) + 1;
        const double nz = std::ceil((double(maxZ) - oz) / spacing) + 1;
        // The product is compared as a double before anything is cast to int: bounds near the
        // coordinate limit give millions of nodes along an axis, and their product would overflow
        // an int.
        if (nx * nz > double(kMaxGridNodes)) {
            // A node table this large is not a stage's: spread the nodes before filling it.
            spread = true;
            continue;
        }
        plan.spacing = spacing;
        plan.origin = {float(ox), 0, float(oz)};
        plan.nodesX = int(nx), plan.nodesZ = int(nz);
        placeProbes(plan, grown);
        if (plan.probes.size() <= size_t(kMaxGridProbes)) break;
    }
    if (spread) {
        if (!plan.warning.empty()) plan.warning += "; ";
        plan.warning += fmt::format("the views span {:.0f} x {:.0f} m: nodes every {:.0f} m to stay within {} nodes",
                                    double(maxX - minX), double(maxZ - minZ), double(plan.spacing), kMaxGridNodes);
    }
    if (plan.probes.empty()) {
        // Nodes spread that wide may all miss the views: no grid then.
        plan.nodeProbe.clear();
        plan.nodesX = plan.nodesZ = 0;
        return plan;
    }
    // Nodes outside the views take the probe nearest in x and z, height ignored, so that a lookup
    // at any node finds a layer. The reference writes straight into the table, and node < 0 marks
    // that no probe has been compared yet.
    for (int z = 0; z < plan.nodesZ; ++z) {
        for (int x = 0; x < plan.nodesX; ++x) {
            int& node = plan.nodeProbe[size_t(z) * size_t(plan.nodesX) + size_t(x)];
            if (node >= 0) continue;
            const float px = plan.origin.x + float(x) * plan.spacing;
            const float pz = plan.origin.z + float(z) * plan.spacing;
            float bestD = 0;
            for (size_t i = 0; i < plan.probes.size(); ++i) {
                const float dx = px - plan.probes[i].x, dz = pz - plan.probes[i].z;
                const float d = dx * dx + dz * dz;
                if (node < 0 || d < bestD) node = int(i), bestD = d;
            }
        }
    }
    return plan;
}

// The rows of the table are the camera's right, up and forward axes, with forward along positive
// view z. Up is -y for the side faces, as the cube map layout has it. The translation is minus the
// dot product of axis and p: for face 0 at (5, 0, 0), the point (7, 0, 0) lands at view z = 2. The
// right angle lets the six faces meet without gap or overlap.
render::Camera cubeFaceView(int face, const Vec3& p) {
    static const Vec3 kAxes[6][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    const Vec3* a = kAxes[std::clamp(face, 0, 5)];
    render::Camera c;
    for (int row = 0; row < 3; ++row) {
        c.view.m[0 + row] = a[row].x;
        c.view.m[4 + row] = a[row].y;
        c.view.m[8 + row] = a[row].z;
        c.view.m[12 + row] = -dot(a[row], p);
    }
    c.view.m[3] = c.view.m[7] = c.view.m[11] = 0;
    c.view.m[15] = 1;
    c.projection = perspective(float(M_PI) / 2, 1.0f, kProbeNear, kProbeFar);
    c.eye = p;
    return c;
}

// The centre (0.5, 0.5) gives +y, and the four corners all give -y. The conversion shader's
// mapping has to agree with this one.
Vec3 octDecode(float ex, float ey) {
    const float qx = ex * 2 - 1, qy = ey * 2 - 1;
    Vec3 n{qx, 1 - std::fabs(qx) - std::fabs(qy), qy};
    if (n.y < 0) {
        // A negative y means the point lies outside the inner diamond and is folded back over its
        // edge. Both new values are worked out before either is stored, since each needs the
        // other's old one.
        const float sx = n.x >= 0 ? 1.0f : -1.0f, sz = n.z >= 0 ? 1.0f : -1.0f;
        const float nx = (1 - std::fabs(n.z)) * sx, nz = (1 - std::fabs(n.x)) * sz;
        n.x = nx, n.z = nz;
    }
    return normalize(n);
}

// The curve compresses bright values instead of clipping them at 1. A value of 0.25 gives x = 1,
// then 0.5^(1/2.2) = 0.73 and byte 186; negative values give 0.
uint8_t dumpByte(float value) {
    const float x = 4 * std::max(value, 0.0f);
    const float v = std::pow(x / (x + 1), 1 / 2.2f);
    return uint8_t(std::lround(std::clamp(255 * v, 0.0f, 255.0f)));
}

// The destructor calls this as well, so a grid that holds textures must be destroyed while its GL
// context is current. With no textures it makes no GL call.
void ProbeGrid::reset() {
    if (probeArray_) glDeleteTextures(1, &probeArray_);
    if (nodeTexture_) glDeleteTextures(1, &nodeTexture_);
    probeArray_ = nodeTexture_ = 0;
    stageKey_ = std::string(1, '\1');
    plan_ = ProbePlan{};
    nextProbe_ = bakeFrames_ = 0;
    plannedFrame_ = 0;
    bakeMs_ = 0;
    baked_ = false;
    fade_ = 0;
    bakedLights_ = 1;
}

// The old textures go first because glTexStorage3D makes storage that cannot be resized. The key
// is kept even for an empty plan; planned() then stays false and bake does nothing.
void ProbeGrid::plan(const std::string& key, ProbePlan plan, uint32_t frame) {
    reset();
    stageKey_ = key;
    plannedFrame_ = frame;
    plan_ = std::move(plan);
    if (plan_.probes.empty()) return;
    const int layers = count();
    glGenTextures(1, &probeArray_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, probeArray_);
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, kLayerLevels, GL_RGBA16F, kLayerSize, kLayerSize, layers);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, kLayerLevels - 1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    std::vector<float> nodes;
    nodes.reserve(plan_.nodeProbe.size() * 4);
    // The index is stored as a float beside the position, which is exact at these sizes. An entry
    // of -1 would read outside probes here.
    for (int index : plan_.nodeProbe) {
        const Vec3& p = plan_.probes[size_t(index)];
        nodes.insert(nodes.end(), {float(index), p.x, p.y, p.z});
    }
    glGenTextures(1, &nodeTexture_);
    glBindTexture(GL_TEXTURE_2D, nodeTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, plan_.nodesX, plan_.nodesZ, 0, GL_RGBA, GL_FLOAT, nodes.data());
    // Nearest filtering is required: blending two texels would mix layer numbers and name a probe
    // that serves neither node.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Renders the next probes and returns whether the grid is complete. Further calls after that
// return true without drawing.
bool ProbeGrid::bake(const ProbeBakeParams& b) {
    if (!planned() || baked_) return baked_;
    // The light setting is taken once, at the first probe, so bakedLights_ describes the start of
    // the bake even when it runs over many frames.
    if (nextProbe_ == 0) bakedLights_ = b.lookLights;
    // At least one probe is done per call, and no more than remain: with 10 probes, 8 of them
    // baked and 4 asked for, n is 2. The upper bound is at least 1 because a complete grid has
    // already returned.
    const int n = std::clamp(b.probes, 1, count() - nextProbe_);
    for (int i = 0; i < n; ++i) {
        const Vec3 p = plan_.probes[size_t(nextProbe_)];
        for (int face = 0; face < 6; ++face) {
            // The framebuffer is bound again for each face, so the loop does not depend on what
            // drawFace leaves bound.
            glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
            const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, b.colourCube, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, b.depthCube, 0);
            glViewport(0, 0, kFaceSize, kFaceSize);
            // glClear obeys the depth mask, so without this a mask left off would keep the
            // previous face's depth.
            glDepthMask(GL_TRUE);
            glClearColor(b.clearColour.x, b.clearColour.y, b.clearColour.z, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            b.draw.drawFace(cubeFaceView(face, p));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
        // The cube's depth face is detached before the conversion pass, which samples that cube;
        // reading a texture that is also attached would be a feedback loop. Attaching the layer
        // replaces the colour face in the same way.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, probeArray_, 0, nextProbe_);
        glViewport(0, 0, kLayerSize, kLayerSize);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        b.octProgram.use();
        b.octProgram.setInt("uCube", 0);
        b.octProgram.setInt("uDepthCube", 1);
        b.octProgram.setFloat("uNear", kProbeNear);
        b.octProgram.setFloat("uFar", kProbeFar);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_CUBE_MAP, b.depthCube);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, b.colourCube);
        // No vertex attributes are supplied, so the program must make its triangle from the vertex
        // index alone. A vertex array must still be bound in a core profile.
        glBindVertexArray(b.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        ++nextProbe_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++bakeFrames_;
    // The caller's nowMs is the start of this call, and the differences add up over the calls.
    // Without a clock the total stays 0.
    if (b.clockMs) bakeMs_ += b.clockMs() - b.nowMs;
    // The mip chain is built once, when all layers are written, because glGenerateMipmap works on
    // the whole array. baked_ is set after it, so a true result means that the lower levels are
    // filled too.
    if (nextProbe_ >= count()) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, probeArray_);
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        baked_ = true;
    }
    return baked_;
}

// One read returns all layers, one after another, and makes the CPU wait for the GPU. Without
// textures there are no probes either, and the result is empty.
std::vector<float> ProbeGrid::readLevel(int level, int& side) const {
    side = kLayerSize >> std::clamp(level, 0, kLayerLevels - 1);
    std::vector<float> texels(size_t(side) * size_t(side) * 4 * size_t(count()));
    if (!probeArray_) return texels;
    glBindTexture(GL_TEXTURE_2D_ARRAY, probeArray_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, level, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return texels;
}

// Level 3 has 32 x 32 texels a layer. The mean is over texels, not solid angle, so it is a measure
// for comparing probes rather than an exact average over directions.
std::vector<float> ProbeGrid::meanLuminance() const {
    int side = 0;
    const std::vector<float> t = readLevel(3, side);
    const size_t perLayer = size_t(side) * size_t(side);
    std::vector<float> means(size_t(count()), 0.0f);
    for (size_t layer = 0; layer < means.size(); ++layer) {
        double sum = 0;
        for (size_t i = 0; i < perLayer; ++i) {
            const float* c = &t[(layer * perLayer + i) * 4];
            sum += 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        }
        means[layer] = float(sum / double(perLayer));
    }
    return means;
}

std::vector<uint8_t> ProbeGrid::sheet(int& width, int& height) const {
    int side = 0;
    const std::vector<float> t = readLevel(2, side);
    width = 16 * side;
    // Rounds the rows up: 20 probes need 2 rows and a height of 128. The cells after the last
    // probe stay black.
    height = (count() + 15) / 16 * side;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    for (int layer = 0; layer < count(); ++layer) {
        // Layer 17 goes to column 1 of row 1, at pixel (64, 64). The fourth channel is left out of
        // the sheet.
        const int x0 = (layer % 16) * side, y0 = (layer / 16) * side;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float* c = &t[((size_t(layer) * size_t(side) + size_t(y)) * size_t(side) + size_t(x)) * 4];
                uint8_t* out = &rgb[((size_t(y0 + y)) * size_t(width) + size_t(x0 + x)) * 3];
                for (int k = 0; k < 3; ++k) out[k] = dumpByte(c[k]);
            }
        }
    }
    return rgb;
}

} // namespace vorn::remastered

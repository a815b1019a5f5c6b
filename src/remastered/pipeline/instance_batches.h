#pragma once
// Instanced drawing: every mesh instance the modern pipeline draws goes through one
// instanced draw, also when it is alone. A list of instances is grouped into batches that one
// draw covers (same mesh part, material and opacity, for instances that may share), their
// world matrices go into one instance buffer, and each batch is one draw call.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

#include "remastered/assets/simplified_meshes.h"

namespace vorn::render {
struct MeshInstance;
}
namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

struct InstanceBatch {
    const render::MeshInstance* first = nullptr;
    int firstVisible = 0; // slot of its first visible member in the instance buffer
    int visibleCount = 0;
    int firstMember = 0; // index of its first member in the member list
    int memberCount = 0;
};

// What the draws of one pass add up to.
struct DrawCounters {
    int64_t draws = 0, instances = 0, triangles = 0, skinnedTriangles = 0;
};

// Triangles, instances and draws per mesh name, summed over the frames of a report.
struct MeshTally {
    int64_t triangles = 0, instances = 0, draws = 0;
};
using MeshTallyTable = std::unordered_map<std::string, MeshTally>;

// How instances of a list may share a draw, and what the main view writes into m03.
struct BatchRules {
    // Instancing allowed at all (VORN_NOINSTANCING unset).
    bool instancing = true;
    // Whether an instance may join others (not skinned, no dissolve, not fading, no bulb
    // light, not a thing to pick up); null: every unskinned one may.
    std::function<bool(const render::MeshInstance&)> mayShare;
    // The near-layer object number written into m03 (the main view), or null.
    std::function<float(const render::MeshInstance&)> objectNumber;
};

class InstanceBatcher {
public:
    InstanceBatcher() = default;
    ~InstanceBatcher();
    InstanceBatcher(const InstanceBatcher&) = delete;
    InstanceBatcher& operator=(const InstanceBatcher&) = delete;

    // Groups the instances into batches (replacing the previous call's), lays out the
    // members and writes the visible members' matrices. keepOrder (see-through lists): an
    // instance joins only the batch of the one just before it. visible: one byte per instance
    // or null (all visible); batches without a visible member are dropped. No GL call.
    void group(std::span<const render::MeshInstance* const> instances, bool keepOrder, const uint8_t* visible,
               const BatchRules& rules, std::vector<InstanceBatch>& batches);
    // group, then the matrices uploaded into the instance buffer (with the context current).
    void build(std::span<const render::MeshInstance* const> instances, bool keepOrder, const uint8_t* visible,
               const BatchRules& rules, std::vector<InstanceBatch>& batches);

    // Draws the batch's visible members with the bound program; a simplified index list (a
    // character's level 1 or shadow proxy) replaces the part's own when given. divisor > 1 multiplies the instances (a layered pass).
    void draw(const InstanceBatch& batch, const SimplifiedRef* reduced, DrawCounters& counters, int divisor = 1);

    // The members of the last call, batch by batch, and whether each is visible.
    const std::vector<const render::MeshInstance*>& members() const { return members_; }
    const std::vector<uint8_t>& memberVisible() const { return memberVisible_; }
    // The matrices of the visible members, 16 floats each, in buffer order.
    const std::vector<float>& matrices() const { return matrices_; }
    GLuint buffer() const { return buffer_; }
    size_t capacityBytes() const { return capacity_; }
    void release();

    // VORN_TRIS_TOP: the table draw adds each batch's triangles and instances to under its
    // mesh name (none: nothing is tallied).
    MeshTallyTable* tally = nullptr;

private:
    struct Entry {
        const void* part = nullptr;
        const void* material = nullptr;
        float opacity = 0;
        int batch = -1;
    };
    std::vector<Entry> table_;
    std::vector<std::vector<int>> batchMembers_; // member indices into the input, per batch
    std::vector<const render::MeshInstance*> members_;
    std::vector<uint8_t> memberVisible_;
    std::vector<float> matrices_;
    GLuint buffer_ = 0;
    size_t capacity_ = 0;
};

} // namespace vorn::remastered

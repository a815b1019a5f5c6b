/*
 * Sorts mesh instances into batches, writes their matrices into one buffer and draws each batch
 * with one instanced call. build runs group and uploads its result; draw then reads the matrices
 * through the batch's firstVisible. Batches are therefore good only until the next build, which
 * overwrites the buffer they index. The working lists are members of the batcher, so their memory
 * is reused from call to call.
 */
#include "remastered/pipeline/instance_batches.h"

#include <algorithm>
#include <cstring>

#include "gl/buffer.h"
#include "remastered/pipeline/view_geometry.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

// FNV-1a over the pointer's bytes, lowest byte first.
uint64_t fnvPointer(uint64_t h, const void* p) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    for (size_t i = 0; i < sizeof v; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The hash only picks the slot where probing starts; group still compares the fields themselves,
// so a collision cannot merge different keys.
uint64_t keyHash(const render::MeshInstance& i) {
    uint64_t h = fnvPointer(fnvPointer(0xcbf29ce484222325ull, i.part), i.material);
    uint32_t bits = 0;
    std::memcpy(&bits, &i.opacity, sizeof bits);
    return h ^ (uint64_t(bits) * 0x9e3779b97f4a7c15ull);
}

bool sameKey(const render::MeshInstance& a, const render::MeshInstance& b) {
    return a.part == b.part && a.material == b.material && a.opacity == b.opacity;
}

// A power of two, so that group can mask instead of divide, and at least twice the count, so that
// probing always meets an empty entry. 8 instances give 16 entries, 9 give 32 and 17 give 64.
size_t tableCapacity(size_t count) {
    if (count < 9) return 16;
    size_t c = 32;
    while (c < 2 * count) c *= 2;
    return c;
}

} // namespace

InstanceBatcher::~InstanceBatcher() { release(); }

// Needs the GL context current when a buffer exists, and so does the destructor. With the capacity
// back at 0, the next build sizes a new buffer from the start.
void InstanceBatcher::release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    capacity_ = 0;
}

void InstanceBatcher::group(std::span<const render::MeshInstance* const> instances, bool keepOrder,
                            const uint8_t* visible, const BatchRules& rules, std::vector<InstanceBatch>& batches) {
    batches.clear();
    members_.clear();
    memberVisible_.clear();
    matrices_.clear();
    size_t used = 0;
    auto newBatch = [&](int member) -> int {
        // batchMembers_ never shrinks: only its first used lists belong to this call, and the
        // others keep their memory for later ones.
        if (used == batchMembers_.size()) batchMembers_.emplace_back();
        batchMembers_[used].clear();
        batchMembers_[used].push_back(member);
        return int(used++);
    };
    auto mayShare = [&](const render::MeshInstance& i) {
        if (!rules.instancing || isSkinned(i)) return false;
        return !rules.mayShare || rules.mayShare(i);
    };

    if (!keepOrder) {
        const size_t capacity = tableCapacity(instances.size());
        table_.assign(capacity, Entry{});
        const size_t mask = capacity - 1;
        for (size_t n = 0; n < instances.size(); ++n) {
            const render::MeshInstance& inst = *instances[n];
            if (!mayShare(inst)) {
                // The batch gets no table entry, so no later instance can find it and join.
                newBatch(int(n));
                continue;
            }
            size_t slot = size_t(keyHash(inst)) & mask;
            // Linear probing: step on until the key or an empty entry turns up. It ends because
            // the table is at most half full.
            while (true) {
                Entry& e = table_[slot];
                if (e.batch < 0) {
                    e = {inst.part, inst.material, inst.opacity, newBatch(int(n))};
                    break;
                }
                if (e.part == inst.part && e.material == inst.material && e.opacity == inst.opacity) {
                    batchMembers_[size_t(e.batch)].push_back(int(n));
                    break;
                }
                slot = (slot + 1) & mask;
            }
        }
    } else {
        int last = -1;
        bool lastShares = false;
        for (size_t n = 0; n < instances.size(); ++n) {
            const render::MeshInstance& inst = *instances[n];
            const bool shares = mayShare(inst);
            // Both neighbours must be allowed to share. Instances with keys A A B A give three
            // batches here, but two in the unordered case, because joining the first A batch would
            // draw the last one ahead of B.
            if (last >= 0 && shares && lastShares) {
                const render::MeshInstance& before = *instances[n - 1];
                if (sameKey(before, inst) && before.kind == inst.kind) {
                    batchMembers_[size_t(last)].push_back(int(n));
                    continue;
                }
            }
            last = newBatch(int(n));
            lastShares = shares;
        }
    }

    // Lay the members out batch by batch; visible members take consecutive buffer slots.
    int slot = 0;
    // firstMember counts all members, firstVisible only the shown ones. If the first batch has
    // three members with one hidden, the second starts at member 3 but at buffer slot 2.
    for (size_t b = 0; b < used; ++b) {
        const std::vector<int>& list = batchMembers_[b];
        InstanceBatch batch;
        batch.first = instances[size_t(list.front())];
        batch.firstMember = int(members_.size());
        batch.firstVisible = slot;
        for (int n : list) {
            const bool shown = !visible || visible[n];
            members_.push_back(instances[size_t(n)]);
            memberVisible_.push_back(shown ? 1 : 0);
            if (!shown) continue;
            const render::MeshInstance& inst = *instances[size_t(n)];
            const size_t at = matrices_.size();
            matrices_.insert(matrices_.end(), inst.world.m, inst.world.m + 16);
            // Overwrites the fourth float of the copied matrix only; the instance's own world
            // matrix stays as it is.
            if (rules.objectNumber) matrices_[at + 3] = rules.objectNumber(inst);
            ++batch.visibleCount;
            ++slot;
        }
        batch.memberCount = int(list.size());
        if (batch.visibleCount == 0) {
            // Nothing of it is seen: its members stay in the list, the batch is not drawn.
            continue;
        }
        batches.push_back(batch);
    }
}

void InstanceBatcher::build(std::span<const render::MeshInstance* const> instances, bool keepOrder,
                            const uint8_t* visible, const BatchRules& rules, std::vector<InstanceBatch>& batches) {
    group(instances, keepOrder, visible, rules, batches);
    // Nothing is visible, so batches is empty as well and the old buffer contents are not drawn
    // from.
    if (matrices_.empty()) return;
    const size_t bytes = matrices_.size() * sizeof(float);
    // Doubling leaves room to grow: 100000 bytes reserve 200000, and the minimum of 65536 holds
    // 1024 matrices.
    if (bytes > capacity_) capacity_ = std::max<size_t>(2 * bytes, 65536);
    if (!buffer_) glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Fresh storage on each build lets the driver keep the old contents for draws still in flight
    // instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), matrices_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void InstanceBatcher::draw(const InstanceBatch& batch, const SimplifiedRef* reduced, DrawCounters& counters,
                           int divisor) {
    const scene::GpuMesh* part = batch.first ? batch.first->part : nullptr;
    if (!part || !part->vertexArray || batch.visibleCount <= 0 || !buffer_) return;
    part->vertexArray->bind();
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    for (int c = 0; c < 4; ++c) {
        const GLuint loc = GLuint(5 + c);
        glEnableVertexAttribArray(loc);
        // A matrix is four attributes of four floats at locations 5 to 8. For firstVisible 2 and c
        // 1 the offset is (32 + 4) * 4 = 144 bytes.
        const size_t offset = (size_t(batch.firstVisible) * 16 + size_t(c) * 4) * sizeof(float);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<const void*>(offset));
        // Each matrix serves divisor instances in a row: 3 visible members with divisor 4 draw 12
        // instances, and instance 5 reads matrix 1.
        glVertexAttribDivisor(loc, GLuint(std::max(divisor, 1)));
    }
    const int instances = batch.visibleCount * std::max(divisor, 1);
    int64_t indexCount = part->indexCount;
    const SimplifiedMesh* simplified = reduced ? reduced->mesh : nullptr;
    if (simplified && simplified->elementBuffer && simplified->indexCount > 0) {
        // The part's own list as its vertex array holds it now goes back in afterwards.
        GLint own = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &own);
        // The element buffer binding is part of the bound vertex array, so a simplified list left
        // there would be used by later draws of this part. Its indices are 32-bit and refer to the
        // part's own vertices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, simplified->elementBuffer);
        glDrawElementsInstanced(GL_TRIANGLES, simplified->indexCount, GL_UNSIGNED_INT, nullptr, instances);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(own));
        indexCount = simplified->indexCount;
    } else {
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part->indexCount),
                                part->indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr, instances);
    }
    // Divisors and enabled attributes are stored in the part's vertex array too, so they are reset
    // for other draws that use it.
    for (int c = 0; c < 4; ++c) {
        glVertexAttribDivisor(GLuint(5 + c), 0);
        glDisableVertexAttribArray(GLuint(5 + c));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Counts the list that was really drawn: 300 indices and 12 instances make 1200 triangles.
    const int64_t triangles = indexCount / 3 * instances;
    ++counters.draws;
    counters.instances += instances;
    counters.triangles += triangles;
    if (part->skinned) counters.skinnedTriangles += triangles;
    if (tally) {
        MeshTally& t = (*tally)[part->name];
        t.triangles += triangles;
        t.instances += instances;
        ++t.draws;
    }
}

} // namespace vorn::remastered

/*
 * Reads the skinned vertices of a mesh part back from GL, keeps those its triangles use, and packs
 * several parts into one vertex array. A merge request first looks up its key, then gets each
 * part's caster from the same object, appends them to two growing lists and uploads those once.
 * Both maps keep failures as well as results, so a part that could not be read is answered from
 * its entry without another read-back. Callers receive pointers into the maps, which stay good
 * while entries are added because unordered_map does not move its elements.
 */
#include "remastered/assets/caster_geometry.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/assets/simplified_meshes.h"
#include "remastered/assets/vertex_readback.h"
#include "scene/model.h"

namespace vorn::remastered {

// Looks at the first character alone: "1" and "10" turn merging on, while "true" or an empty text
// leaves it off.
bool mergeCastersOff() {
    const char* v = switches::text(Switch::MergeCasters);
    return !(v && v[0] == '1');
}

void appendMergedPiece(const ShadowCaster& c, int piece, std::vector<MergedVertex>& vertices,
                       std::vector<uint32_t>& indices) {
    // Taken before the loop grows the list: with 100 vertices already there, the piece's index 5
    // becomes 105.
    const uint32_t base = uint32_t(vertices.size());
    const size_t n = c.vertexCount();
    for (size_t v = 0; v < n; ++v) {
        MergedVertex m;
        std::memcpy(m.position, &c.positions[3 * v], sizeof m.position);
        std::memcpy(m.joints, &c.joints[4 * v], sizeof m.joints);
        std::memcpy(m.weights, &c.weights[4 * v], sizeof m.weights);
        std::memcpy(m.cor, &c.cor[4 * v], sizeof m.cor);
        std::memcpy(m.morph, &c.morph[4 * v], sizeof m.morph);
        m.piece = float(piece);
        vertices.push_back(m);
    }
    for (uint32_t i : c.indices) indices.push_back(i + base);
}

CasterGeometry::~CasterGeometry() {
    // Entries whose merge failed still hold zeros here and have nothing to delete.
    for (auto& [key, m] : merged_) {
        if (m.vertexArray) glDeleteVertexArrays(1, &m.vertexArray);
        if (m.vertexBuffer) glDeleteBuffers(1, &m.vertexBuffer);
        if (m.elementBuffer) glDeleteBuffers(1, &m.elementBuffer);
    }
}

ShadowCaster* CasterGeometry::shadowCasterFor(const scene::GpuMesh& mesh) {
    auto [it, added] = casters_.try_emplace(fmt::format("{}#{}", mesh.name, mesh.indexCount));
    ShadowCaster& c = it->second;
    // The entry is already in the map at this point, so a rigid or unreadable part leaves an
    // unbuilt caster behind and is not tried again.
    if (!added || !mesh.skinned || !mesh.vertexArray || mesh.indexCount == 0) return &c;
    // The triangles: the proxy's when the part has one, else its own.
    std::vector<uint32_t> indices;
    const SimplifiedRef* proxy = proxies_.shadowProxyFor(mesh);
    // A proxy replaces the indices alone. The attributes still come from the part's own vertex
    // array, so proxy indices must number that array's vertices.
    mesh.vertexArray->bind();
    if (proxy && proxy->mesh && !proxy->mesh->indices.empty()) indices = proxy->mesh->indices;
    else readBoundIndices(mesh.indexCount, mesh.indices32, indices);
    // The highest index plus one is how many vertices must be read: indices 7, 2, 9 need 10, even
    // though only three are kept.
    const size_t n = indices.empty() ? 0 : size_t(*std::max_element(indices.begin(), indices.end())) + 1;
    std::vector<float> pos, joints, weights, cor, morph;
    int pc = 0, jc = 0, wc = 0, cc = 0, mc = 0;
    // Positions may have more than three components, hence the stride pc below; joints and weights
    // must have exactly four.
    const bool read = readVertexAttribute(0, n, pos, pc) && pc >= 3 && readVertexAttribute(11, n, joints, jc) &&
                      jc == 4 && readVertexAttribute(12, n, weights, wc) && wc == 4;
    const bool hasCor = read && readVertexAttribute(13, n, cor, cc) && cc == 4;
    const bool hasMorph = read && readVertexAttribute(14, n, morph, mc) && mc == 4;
    glBindVertexArray(0);
    if (!read) {
        logWarn("modern: shadow caster of {}: its positions, joints or weights could not be read", mesh.name);
        return &c;
    }
    // Maps a source vertex to its kept number, -1 until first used. Indices 7, 2, 7 keep vertices
    // 7 and 2 and become 0, 1, 0.
    std::vector<int64_t> remap(n, -1);
    c.indices.reserve(indices.size());
    // Fills in for a missing attribute, so that each array holds an entry for every kept vertex,
    // as appendMergedPiece expects.
    static constexpr float kNone[4] = {0, 0, 0, 1};
    for (uint32_t d : indices) {
        if (remap[d] < 0) {
            remap[d] = int64_t(c.vertexCount());
            c.positions.insert(c.positions.end(), &pos[size_t(pc) * d], &pos[size_t(pc) * d] + 3);
            for (int k = 0; k < 4; ++k) c.joints.push_back(uint16_t(joints[4 * size_t(d) + size_t(k)]));
            c.weights.insert(c.weights.end(), &weights[4 * size_t(d)], &weights[4 * size_t(d)] + 4);
            const float* cv = hasCor ? &cor[4 * size_t(d)] : kNone;
            const float* mv = hasMorph ? &morph[4 * size_t(d)] : kNone;
            c.cor.insert(c.cor.end(), cv, cv + 4);
            c.morph.insert(c.morph.end(), mv, mv + 4);
        }
        c.indices.push_back(uint32_t(remap[d]));
    }
    // Set last, once all arrays are filled; mergedCasterFor refuses a caster without it.
    c.built = true;
    return &c;
}

MergedCaster* CasterGeometry::mergedCasterFor(std::span<const scene::GpuMesh* const> pieces) {
    std::string key;
    for (const scene::GpuMesh* p : pieces)
        if (p) key += fmt::format("{}#{}|", p->name, p->indexCount);
    auto [it, added] = merged_.try_emplace(key);
    MergedCaster& m = it->second;
    // A zero count marks an earlier attempt that failed, which is answered with none and no second
    // warning.
    if (!added) return m.indexCount > 0 ? &m : nullptr;
    const auto start = std::chrono::steady_clock::now();
    std::vector<MergedVertex> vertices;
    std::vector<uint32_t> indices;
    // All pieces are gathered before the new vertex array is bound, because shadowCasterFor leaves
    // vertex array 0 bound after a read-back.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i]) continue;
        const ShadowCaster* c = shadowCasterFor(*pieces[i]);
        if (!c->built) {
            logWarn("modern: one shadow caster for {} pieces: {} unreadable, each piece drawn apart", pieces.size(),
                    pieces[i]->name);
            return nullptr;
        }
        appendMergedPiece(*c, int(i), vertices, indices);
    }
    if (indices.empty()) return nullptr;
    glGenVertexArrays(1, &m.vertexArray);
    glGenBuffers(1, &m.vertexBuffer);
    glGenBuffers(1, &m.elementBuffer);
    glBindVertexArray(m.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(MergedVertex)), vertices.data(), GL_STATIC_DRAW);
    // The element buffer binding belongs to the bound vertex array, so a draw needs to bind only
    // the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    constexpr GLsizei kStride = sizeof(MergedVertex);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, at(offsetof(MergedVertex, position)));
    glEnableVertexAttribArray(11);
    // The integer form of the call keeps joints as integers; the plain one would hand the shader
    // converted floats.
    glVertexAttribIPointer(11, 4, GL_UNSIGNED_SHORT, kStride, at(offsetof(MergedVertex, joints)));
    glEnableVertexAttribArray(12);
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, kStride, at(offsetof(MergedVertex, weights)));
    glEnableVertexAttribArray(13);
    glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, kStride, at(offsetof(MergedVertex, cor)));
    glEnableVertexAttribArray(14);
    glVertexAttribPointer(14, 4, GL_FLOAT, GL_FALSE, kStride, at(offsetof(MergedVertex, morph)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, kStride, at(offsetof(MergedVertex, piece)));
    // The vertex array is released before any buffer, so its recorded bindings stay as they are.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Written after the upload: a count above zero is what makes later requests return this entry.
    m.indexCount = int32_t(indices.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    logInfo("modern: one shadow caster for {} pieces of {}: {} triangles, {} vertices ({:.1f} ms)", pieces.size(),
            pieces.empty() || !pieces.front() ? std::string() : pieces.front()->name, indices.size() / 3,
            vertices.size(), ms);
    return &m;
}

} // namespace vorn::remastered

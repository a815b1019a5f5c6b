/*
 * Turns heavy skinned parts into shorter index lists over the same vertices, on request and once
 * per key. A request passes the option and size tests, then a table by mesh address, then a table
 * by key text, and a key not seen before is built on the spot. The build reads indices and
 * attributes back from GL, groups the vertices by joint, and hashes all of that into a file name.
 * The triangles come from that file or, failing that, from simplifyMesh, and go into a new element
 * buffer. The key, grouping, hash and cache functions touch no GL and can be run on plain arrays.
 */
#include "remastered/assets/simplified_meshes.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include <fmt/core.h>

#include "app/core/atomic_file.h"
#include "app/core/file_read.h"
#include "app/core/log.h"
#include "gl/buffer.h"
#include "remastered/assets/simplify/simplify.h"
#include "remastered/assets/vertex_readback.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// What began a cache file of an earlier build of the game (a header of 24 bytes before the
// triangles): such a file is made again, never read as triangles.
constexpr char kOldMagic[4] = {'V', 'S', 'I', 'M'};

// Continues a running hash, so several blocks are chained by passing each result into the next
// call. An empty block leaves the hash as it was.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

const char* kindText(bool characterLod) { return characterLod ? "level 1" : "shadow proxy"; }

} // namespace

// Indices are copied between file and memory as raw bytes, with no swapping on either side.
static_assert(std::endian::native == std::endian::little, "the cache files are read as they lie");

// The settings are in millimetres and the simplifier's limit in metres. A level 1 error of 2
// becomes 0.002 and the text ends in "#2.00"; an error of 0.05 is raised to 0.1, which gives
// 0.0001 and "#0.10".
SimplifiedKey simplifiedKeyOf(std::string_view name, uint32_t indexCount, bool characterLod, const SimplifyOptions& o) {
    SimplifiedKey k;
    if (characterLod) {
        k.ratio = 0.15f;
        k.errorMetres = std::max(o.characterLodError, 0.1f) * 0.001f;
        k.text = fmt::format("{}#{}#{:.2f}", name, indexCount, k.errorMetres * 1000.0f);
    } else {
        k.ratio = o.shadowProxyRatio;
        k.errorMetres = o.shadowProxyError * 0.001f;
        k.text = fmt::format("{}#{}#{:g}#{:g}", name, indexCount, k.ratio, o.shadowProxyError);
    }
    return k;
}

// The ratio and the error are hashed because the same mesh gives other triangles under other
// settings. Changing any part of this text renames every cache file of that kind, so existing ones
// are no longer found.
std::string simplifiedKeyText(bool characterLod, float ratio, float errorMetres) {
    return fmt::format("{} v1 {} {}", characterLod ? "charlod" : "proxy", ratio, errorMetres);
}

// The order of the four blocks is part of the result: swapping two of them would orphan the
// existing cache files.
uint64_t simplifiedHash(std::span<const uint32_t> indices, std::span<const float> positions,
                        std::span<const int32_t> groups, std::string_view keyText) {
    uint64_t h = 0x14650fb0739d0383ull;
    h = fnv(h, indices.data(), indices.size_bytes());
    h = fnv(h, positions.data(), positions.size_bytes());
    h = fnv(h, groups.data(), groups.size_bytes());
    return fnv(h, keyText.data(), keyText.size());
}

// With joints 7, 9, 4, 0 and weights 0.2, 0.5, 0.3, 0 the vertex goes to group 9. Vertices past
// the end of a short joint or weight array stay in group 0.
std::vector<int32_t> jointGroups(std::span<const float> joints, std::span<const float> weights, size_t n) {
    std::vector<int32_t> groups(n, 0);
    for (size_t v = 0; v < n && 4 * v + 3 < joints.size() && 4 * v + 3 < weights.size(); ++v) {
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (weights[4 * v + size_t(k)] > weights[4 * v + size_t(best)]) best = k;
        groups[v] = int32_t(joints[4 * v + size_t(best)]);
    }
    return groups;
}

// The map keeps the first vertex met under each key, and the byte comparison confirms that an
// equal key is an equal position. If vertices 4, 9 and 12 coincide, 9 marks 4 and itself, then 12
// marks 4 and itself, so all three are locked.
size_t lockSeams(std::span<const float> positions, std::vector<int32_t>& groups, size_t n) {
    if (groups.empty()) groups.assign(n, 0);
    std::unordered_map<uint64_t, uint32_t> first;
    first.reserve(2 * n);
    std::vector<uint8_t> marked(n, 0);
    for (size_t v = 0; v < n; ++v) {
        uint32_t b[3];
        std::memcpy(b, positions.data() + 3 * v, 12);
        const uint64_t x = b[0], y = b[1], z = b[2];
        const uint64_t key = (x * 73856093ull) ^ (y << 21) ^ (z << 42) ^ (z * 83492791ull);
        auto [it, added] = first.try_emplace(key, uint32_t(v));
        if (added) continue;
        if (std::memcmp(positions.data() + 3 * size_t(it->second), positions.data() + 3 * v, 12) == 0)
            marked[it->second] = marked[v] = 1;
    }
    size_t count = 0;
    for (size_t v = 0; v < n; ++v)
        if (marked[v]) {
            // The top bit makes the number negative, apart from any joint number of 0 or more, and
            // the index makes it unique. The simplifier welds and pairs vertices within one group
            // only, so a vertex alone in its group can't be collapsed.
            groups[v] = int32_t(uint32_t(v) | 0x80000000u);
            ++count;
        }
    return count;
}

bool writeSimplifiedCache(const std::filesystem::path& file, std::span<const uint32_t> indices, std::string& why) {
    const std::string bytes(reinterpret_cast<const char*>(indices.data()), indices.size_bytes());
    return writeFileAtomically(file, bytes, why);
}

// On every failure the list comes back empty. The missing flag is set before the first return, so
// the caller can pass over an absent file in silence and report a damaged one.
bool readSimplifiedCache(const std::filesystem::path& file, size_t vertexCount, std::vector<uint32_t>& out,
                         bool& missing, std::string& why) {
    out.clear();
    std::string bytes;
    const FileRead r = readRegularFile(file, bytes, why);
    missing = r == FileRead::Missing;
    if (r != FileRead::Read) return false;
    // This test comes before the one on size because a 24-byte header is itself as long as two
    // triangles, so such a file could pass for whole triangles.
    if (bytes.size() >= sizeof kOldMagic && std::memcmp(bytes.data(), kOldMagic, sizeof kOldMagic) == 0) {
        why = "a file of an earlier build, with a header";
        return false;
    }
    // 36 bytes are three triangles, or nine indices; 40 bytes are refused.
    if (bytes.empty() || bytes.size() % 12 != 0) {
        why = fmt::format("{} bytes, not whole triangles of 12", bytes.size());
        return false;
    }
    out.resize(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    // The file's name vouches for the inputs, not for its content, and an index past the vertices
    // would make the draw read outside the part's vertex data.
    for (uint32_t i : out)
        if (i >= vertexCount) {
            why = fmt::format("the index {} past {} vertices", i, vertexCount);
            out.clear();
            return false;
        }
    return true;
}

SimplifiedMeshes::SimplifiedMeshes(std::filesystem::path buildFolder) : buildFolder_(std::move(buildFolder)) {}

SimplifiedMeshes::~SimplifiedMeshes() {
    // Entries whose build gave nothing still hold buffer 0 and are skipped.
    for (auto* table : {&lods_, &proxies_})
        for (auto& [key, mesh] : *table)
            if (mesh.elementBuffer) glDeleteBuffers(1, &mesh.elementBuffer);
}

bool SimplifiedMeshes::cacheInUse() const {
    // The error code overload turns a failed query into "not in use" instead of an exception.
    std::error_code ec;
    return !buildFolder_.empty() && std::filesystem::is_directory(buildFolder_, ec);
}

std::filesystem::path SimplifiedMeshes::cacheFolder(bool characterLod) const {
    return buildFolder_ / "cache" / (characterLod ? "character_lods" : "shadow_proxies");
}

// The option is tested on each call, ahead of the tables, so switching it off takes effect at once
// even for parts already built.
const SimplifiedRef* SimplifiedMeshes::characterLodFor(const scene::GpuMesh& mesh) {
    if (options_.characterLod <= 0 || !mesh.skinned || !mesh.vertexArray || mesh.indexCount < kCharacterLodIndices)
        return nullptr;
    return lookup(mesh, true);
}

const SimplifiedRef* SimplifiedMeshes::shadowProxyFor(const scene::GpuMesh& mesh) {
    if (!options_.shadowProxy || !mesh.skinned || !mesh.vertexArray || mesh.indexCount < kShadowProxyIndices)
        return nullptr;
    return lookup(mesh, false);
}

const SimplifiedRef* SimplifiedMeshes::lookup(const scene::GpuMesh& mesh, bool characterLod) {
    auto& byMesh = characterLod ? lodOfMesh_ : proxyOfMesh_;
    // The address alone doesn't identify a part, since a new mesh may lie where a freed one was;
    // name and index count must match too. A remembered failure answers null here without another
    // build.
    if (auto it = byMesh.find(&mesh);
        it != byMesh.end() && it->second.name == mesh.name && it->second.indexCount == mesh.indexCount)
        return it->second.ref.mesh ? &it->second.ref : nullptr;
    const SimplifiedKey key = simplifiedKeyOf(mesh.name, mesh.indexCount, characterLod, options_);
    auto& table = characterLod ? lods_ : proxies_;
    // The entry stays even when the build gives nothing, with an index count of 0, so a part that
    // isn't worth reducing is not read back again. References into the table survive later
    // insertions, which lets the refs point straight at its entries.
    auto [slot, added] = table.try_emplace(key.text);
    if (added) buildSimplified(mesh, slot->second, key.ratio, key.errorMetres, characterLod);
    ByMesh& entry = byMesh[&mesh];
    entry.ref.mesh = slot->second.indexCount > 0 ? &slot->second : nullptr;
    entry.name = mesh.name;
    entry.indexCount = mesh.indexCount;
    mesh.vertexArray->bind();
    // The element buffer binding belongs to the vertex array, so the query answers for this part
    // only while its array is bound.
    GLint own = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &own);
    glBindVertexArray(0);
    entry.ref.elementBuffer = GLuint(own);
    return entry.ref.mesh ? &entry.ref : nullptr;
}

// Every early return leaves the output's index count at 0, which lookup takes as no usable list.
void SimplifiedMeshes::buildSimplified(const scene::GpuMesh& source, SimplifiedMesh& out, float ratio, float maxError,
                                       bool characterLod) {
    const char* kind = kindText(characterLod);
    // 1. The read-back.
    Clock::time_point t = Clock::now();
    std::vector<uint32_t> indices;
    AttributeView positions, joints, weights;
    size_t vertexCount = 0;
    if (source.vertexArray) {
        source.vertexArray->bind();
        // The vertex count is derived from the indices: a largest index of 4999 means 5000
        // vertices.
        if (readBoundIndices(source.indexCount, source.indices32, indices) && !indices.empty())
            vertexCount = size_t(*std::max_element(indices.begin(), indices.end())) + 1;
        positions = accessorView(int(vertexCount), 0, 12);
        joints = accessorView(int(vertexCount), 11, 4);
        weights = accessorView(int(vertexCount), 12, 4);
        glBindVertexArray(0);
    }
    // 2. Positions as three floats a vertex.
    if (!positions.valid || positions.type != GL_FLOAT || positions.stride % 4 != 0 || positions.offset % 4 != 0 ||
        positions.components < 3) {
        logWarn("modern: shadow proxy of {}: its positions could not be read", source.name);
        return;
    }
    // Packing the positions drops any fourth component and the stride, so the hash depends on the
    // coordinates and not on how the buffer interleaves them.
    std::vector<float> xyz(3 * vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        std::memcpy(&xyz[3 * v], positions.bytes.data() + positions.offset + v * positions.stride, 12);
    // 3. Groups: the joint each vertex follows most.
    std::vector<int32_t> groups;
    // Joints are optional. Without them the groups stay empty, which the simplifier treats as one
    // group for all vertices.
    if (joints.valid && weights.valid && joints.components == 4 && weights.components == 4) {
        std::vector<float> j(4 * vertexCount), w(4 * vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
            for (int c = 0; c < 4; ++c) {
                j[4 * v + size_t(c)] = float(int(accessorScalar(joints, int(v), c)));
                w[4 * v + size_t(c)] = accessorScalar(weights, int(v), c);
            }
        groups = jointGroups(j, w, vertexCount);
    }
    // Must be noted before lockSeams, which fills an empty list.
    const bool jointsRead = !groups.empty();
    // 4. Seams stay where they are on a level 1.
    size_t seams = 0;
    // A proxy skips this, so its coincident vertices with the same joint are welded and seams
    // between them can collapse.
    if (characterLod) seams = lockSeams(xyz, groups, vertexCount);
    // 5.
    const double readMs = msSince(t);
    t = Clock::now();
    // 6-7. The cache file's name and folder.
    const uint64_t hash = simplifiedHash(indices, xyz, groups, simplifiedKeyText(characterLod, ratio, maxError));
    // Asked once, so that reading and writing follow the same answer within a build.
    const bool cached = cacheInUse();
    const std::filesystem::path file = cacheFolder(characterLod) / fmt::format("{:016x}.bin", hash);
    // 8. The cache, else 9. the simplifier.
    std::vector<uint32_t> result;
    bool fromCache = false;
    if (cached) {
        bool missing = false;
        std::string why;
        fromCache = readSimplifiedCache(file, vertexCount, result, missing, why);
        if (!fromCache && !missing)
            logWarn("modern: {} of {}: its cache file {} is damaged ({}), made again", kind, source.name, file.string(),
                    why);
    }
    SimplifyStats stats;
    if (!fromCache) {
        // The result names source vertices, which is why it can be drawn with the part's own
        // vertex array.
        result = simplifyMesh(xyz, 3, vertexCount, indices, groups, ratio, maxError, &stats);
        // An empty result isn't written, as the reader would refuse the file. Writing comes before
        // the test of worth below, so a later run can reject a poor result without simplifying
        // again.
        if (cached && !result.empty()) {
            std::string why;
            if (writeSimplifiedCache(file, result, why))
                logInfo("modern: {} of {}: kept in {}", kind, source.name, file.string());
            else
                logWarn("modern: {} of {}: its cache file {} cannot be written ({})", kind, source.name, file.string(),
                        why);
        }
    }
    // 10. Worth it only below 70 % of the source.
    const size_t sourceTriangles = source.indexCount / 3;
    // Whole numbers keep the limit exact: of 60000 indices, 42000 are accepted and 42003 are not.
    if (result.empty() || 10 * result.size() > 7 * size_t(source.indexCount)) {
        logInfo("modern: {} of {}: {} -> {} triangles, not worth it", kind, source.name, sourceTriangles,
                result.size() / 3);
        return;
    }
    // 11. The upload.
    if (!characterLod) out.indices = result;
    // The copy target is used because binding to the element array target would change whichever
    // vertex array is bound.
    glGenBuffers(1, &out.elementBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, out.elementBuffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(result.size() * sizeof(uint32_t)), result.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    out.indexCount = int32_t(result.size());
    // 12.
    if (fromCache) {
        logInfo("modern: {} of {}: {} -> {} triangles, from the cache (read {:.0f} ms, {:.0f} ms)", kind, source.name,
                sourceTriangles, result.size() / 3, readMs, msSince(t));
    } else {
        // The largest error is known only after a fresh simplification; the cache file doesn't
        // carry it, so the other message leaves it out.
        logInfo("modern: {} of {}: {} -> {} triangles{}{}, largest error {:.1f} mm (read {:.0f} ms, simplified "
                "{:.0f} ms)",
                kind, source.name, sourceTriangles, result.size() / 3, jointsRead ? "" : " (no joints read)",
                characterLod ? fmt::format(", {} vertices of seams kept", seams) : std::string(),
                double(stats.largestError) * 1000.0, readMs, msSince(t));
    }
}

} // namespace vorn::remastered

#pragma once
// Character levels of detail and shadow proxies: a heavy skinned mesh part read back from its
// GL buffers, simplified (simplify/simplify.h) with what must not move locked, and kept as a
// second index list that shares the part's vertex array. The pipeline's instanced draws use
// the level-1 list in place of the part's own wherever it exists; the shadow passes and the
// shadow-caster geometry use the proxy. Each result is kept in a disk cache named by a hash
// of everything it depends on, so that a later run reads it instead of simplifying again.
//
// The cache file holds the triangles and nothing else: n triangles of three little-endian u32
// indices into the part's own vertex array (its name carries the hash of everything the
// result depends on). It is written to a temporary file that then takes its name, so a file
// is never left cut short by the game. A file that is not whole triangles, holds an index
// past the part's vertices or is an earlier build's (which began with a header) is told in
// the log and made again.
//
// Main thread, with the GL context current: the read-backs stall the pipeline, so the stage
// preparation builds them ahead of play.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

// One reduced index list (32-bit) for a mesh part's own vertex array.
struct SimplifiedMesh {
    GLuint elementBuffer = 0;
    int32_t indexCount = 0;        // 0 or less: nothing usable
    std::vector<uint32_t> indices; // shadow proxies only: for the shadow-caster geometry
};

// What a lookup hands a drawer: the reduced list (none when the build gave nothing usable)
// and the element buffer the part's vertex array had bound when it was looked up. A drawer
// binds the reduced buffer into the part's vertex array, draws its index count as 32-bit
// indices and binds the part's own buffer back (the one bound when it drew: a freed part's
// address may have been taken by another part since the lookup).
struct SimplifiedRef {
    const SimplifiedMesh* mesh = nullptr;
    GLuint elementBuffer = 0;
};

// The settings the builds follow (the modern settings' "characterLod", "characterLodError",
// "shadowProxy", "shadowProxyRatio", "shadowProxyError"; errors in millimetres).
struct SimplifyOptions {
    int characterLod = 1;
    float characterLodError = 2.0f;
    bool shadowProxy = true;
    float shadowProxyRatio = 0.05f;
    float shadowProxyError = 20.0f;
};

// The smallest parts that get a level 1 and a proxy, in indices.
inline constexpr uint32_t kCharacterLodIndices = 60000;
inline constexpr uint32_t kShadowProxyIndices = 6000;

class SimplifiedMeshes {
public:
    // buildFolder: the folder "build" beside the remaster's asset folder; the cache is used
    // only while it exists.
    explicit SimplifiedMeshes(std::filesystem::path buildFolder);
    // Deletes the element buffers (with the GL context current).
    ~SimplifiedMeshes();
    SimplifiedMeshes(const SimplifiedMeshes&) = delete;
    SimplifiedMeshes& operator=(const SimplifiedMeshes&) = delete;

    void setOptions(const SimplifyOptions& options) { options_ = options; }
    const SimplifyOptions& options() const { return options_; }

    // The level 1 of a skinned part of at least 60000 indices while "characterLod" is above 0,
    // and the shadow proxy of one of at least 6000 while "shadowProxy" is on; none otherwise,
    // or when the build gave nothing usable. Parts that share name, index count and settings
    // share one build.
    const SimplifiedRef* characterLodFor(const scene::GpuMesh& mesh);
    const SimplifiedRef* shadowProxyFor(const scene::GpuMesh& mesh);

    // Reads the part back and fills out (or leaves it empty), logging one line.
    void buildSimplified(const scene::GpuMesh& source, SimplifiedMesh& out, float ratio, float maxError,
                         bool characterLod);

    // The cache folder of a kind, and whether the cache is in use at all.
    std::filesystem::path cacheFolder(bool characterLod) const;
    bool cacheInUse() const;
    size_t builds() const { return lods_.size() + proxies_.size(); }

private:
    struct ByMesh {
        SimplifiedRef ref;
        std::string name;
        uint32_t indexCount = 0;
    };
    const SimplifiedRef* lookup(const scene::GpuMesh& mesh, bool characterLod);

    std::filesystem::path buildFolder_;
    SimplifyOptions options_;
    std::unordered_map<std::string, SimplifiedMesh> lods_, proxies_;
    std::unordered_map<const scene::GpuMesh*, ByMesh> lodOfMesh_, proxyOfMesh_;
};

// The pieces of a build, without GL.
// The table key of a part and what its build is asked for: level 1 "{name}#{indices}#{mm:.2f}"
// (ratio 0.15, the error at least 0.1 mm), a proxy "{name}#{indices}#{ratio:g}#{mm:g}".
struct SimplifiedKey {
    std::string text;
    float ratio = 0;
    float errorMetres = 0;
};
SimplifiedKey simplifiedKeyOf(std::string_view name, uint32_t indexCount, bool characterLod,
                              const SimplifyOptions& options);
// The text hashed with the data: "charlod v1 {ratio} {error}" or "proxy v1 {ratio} {error}",
// the error in metres, both in the shortest form that reads back as the same float.
std::string simplifiedKeyText(bool characterLod, float ratio, float errorMetres);
// FNV-1a 64 from 0x14650fb0739d0383 over the indices, the positions (three floats a vertex),
// the groups and the key text; the cache file is "{:016x}.bin" of it.
uint64_t simplifiedHash(std::span<const uint32_t> indices, std::span<const float> positions,
                        std::span<const int32_t> groups, std::string_view keyText);
// Each vertex's joint in the slot of its largest weight (the earlier slot on a tie).
std::vector<int32_t> jointGroups(std::span<const float> joints, std::span<const float> weights, size_t vertexCount);
// Vertices that share a position with another (bit for bit) get a group of their own
// (index | 0x80000000), so that the simplifier neither moves them nor merges into them; an
// empty group list is filled with zeros first. Returns how many were marked.
size_t lockSeams(std::span<const float> positions, std::vector<int32_t>& groups, size_t vertexCount);
// The cache file: written atomically; read back only when it is a non-zero number of whole
// triangles, every index below vertexCount, and not an earlier build's file (why says what is
// wrong otherwise; missing tells a file that is not there).
bool writeSimplifiedCache(const std::filesystem::path& file, std::span<const uint32_t> indices, std::string& why);
bool readSimplifiedCache(const std::filesystem::path& file, size_t vertexCount, std::vector<uint32_t>& out,
                         bool& missing, std::string& why);

} // namespace vorn::remastered

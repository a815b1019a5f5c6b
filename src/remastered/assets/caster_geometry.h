#pragma once
// Shadow-caster geometry: each skinned mesh part read back from GL once into a compact form
// that keeps only the vertices its (possibly simplified) triangles use, and several such
// pieces merged into one vertex array, each vertex tagged with its piece, so that the shadow
// passes draw a whole character in one draw.
//
// How the shadow passes use it: for the skinned pieces of one character (one bone palette)
// call CasterGeometry::mergedCasterFor with their mesh parts in a fixed order; draw the
// merged caster's elements as 32-bit indices with the shadow program's merged path
// ("uMerged" 1, the palette bound, "uMorphs" one pair of corrective weights per piece);
// when it answers none, draw the pieces one by one. The stage preparation calls
// shadowCasterFor for every skinned part ahead of play (while VORN_MERGE_CASTERS is on), so
// that no read-back happens in a frame. Main thread, with the GL context current.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

class SimplifiedMeshes;

// One piece's skinning data on the processor: one entry per kept vertex, in the order the
// index list first uses them.
struct ShadowCaster {
    std::vector<float> positions;  // 3 per vertex
    std::vector<uint16_t> joints;  // 4 per vertex (attribute 11, truncated)
    std::vector<float> weights;    // 4 per vertex (attribute 12)
    std::vector<float> cor;        // 4 per vertex (attribute 13), (0, 0, 0, 1) without one
    std::vector<float> morph;      // 4 per vertex (attribute 14), (0, 0, 0, 1) without one
    std::vector<uint32_t> indices; // into the kept vertices
    bool built = false;
    size_t vertexCount() const { return positions.size() / 3; }
};

// One vertex array holding several pieces.
struct MergedCaster {
    GLuint vertexArray = 0, vertexBuffer = 0, elementBuffer = 0;
    int32_t indexCount = 0; // 0 or less: nothing to draw
};

// The merged vertex: attributes 0 (position), 11 (joints, integers), 12 (weights), 13 (cor),
// 14 (morph) and 3 (the piece number as a float).
struct MergedVertex {
    float position[3];
    uint16_t joints[4];
    float weights[4];
    float cor[4];
    float morph[4];
    float piece;
};
static_assert(sizeof(MergedVertex) == 72);

// Appends a caster's vertices with the piece number and its indices shifted past the
// vertices already there.
void appendMergedPiece(const ShadowCaster& caster, int piece, std::vector<MergedVertex>& vertices,
                       std::vector<uint32_t>& indices);

// VORN_MERGE_CASTERS unset or not beginning with "1": merged casters are not used (read once).
bool mergeCastersOff();

class CasterGeometry {
public:
    // The proxies the casters take their triangles from, when a part has one.
    explicit CasterGeometry(SimplifiedMeshes& proxies) : proxies_(proxies) {}
    // Deletes the merged casters' GL objects (with the GL context current).
    ~CasterGeometry();
    CasterGeometry(const CasterGeometry&) = delete;
    CasterGeometry& operator=(const CasterGeometry&) = delete;

    // The caster of a mesh part, read back on the first request for its name and index count
    // (parts that share both share it); never none: a rigid part, or one whose positions,
    // joints or weights cannot be read (told once), gets one that is not built.
    ShadowCaster* shadowCasterFor(const scene::GpuMesh& mesh);
    // One merged caster for the pieces in this order (another order is another caster); none
    // when a piece's caster is not built (told once) or there are no triangles.
    MergedCaster* mergedCasterFor(std::span<const scene::GpuMesh* const> pieces);

    size_t casterCount() const { return casters_.size(); }
    size_t mergedCount() const { return merged_.size(); }

private:
    SimplifiedMeshes& proxies_;
    std::unordered_map<std::string, ShadowCaster> casters_;
    std::unordered_map<std::string, MergedCaster> merged_;
};

} // namespace vorn::remastered

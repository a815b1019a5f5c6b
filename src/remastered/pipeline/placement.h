#pragma once
// The frame's placed instances: the list every pass of the modern pipeline draws from, with
// the parallel per-instance facts the passes need, and the small operations that append to
// it, emit an object at a level of detail and compose an attached piece's matrix.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/math.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "render/world/render_world.h"

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

struct DetailObject;
struct DetailPart;
struct DetailSet;
struct GrassField;
class PartMaterials;

// Parallel lists of equal length; index i is the same placed instance in each.
struct PlacedInstances {
    std::vector<render::MeshInstance> instances;
    std::vector<const scene::GpuMesh*> source; // the 2001 mesh part it stands for
    std::vector<const DetailObject*> object;   // the detail object it was placed for, or none
    std::vector<float> objectNumber;           // the drawn object's number this frame (near layer)
    std::vector<float> dither;                 // level-of-detail or fade dissolve share
    std::vector<uint8_t> level;                // 0 a detail mesh, 1 the 2001 mesh
    std::vector<float> swayFoot;               // the sway foot height in mesh space, NaN: from swayFootWorld
    std::vector<Vec3> swayFootWorld;
    // Filled after culling by the near fade (one per instance): the near fade reaches it.
    std::vector<uint8_t> nearFade;

    void clear();
    size_t size() const { return instances.size(); }
    // The index of an instance of this list, or -1 for one outside it.
    int indexOf(const render::MeshInstance* instance) const;
    bool reachedByNearFade(const render::MeshInstance* instance) const;
};

// What placement is placing at the moment: the source mesh part, the detail object and the
// current object number.
struct PlacementCursor {
    const scene::GpuMesh* key = nullptr;
    const DetailObject* object = nullptr;
    float number = 0;
};

// Where placement looks up what stands in for a mesh part: the detail set and grass field of
// the geometry library, and whether a menu backdrop's textures are ready to show a detail set
// (a lookup left empty answers none, or ready).
struct PlacementSources {
    std::function<const DetailSet*(const scene::GpuMesh*)> detailFor;
    std::function<const GrassField*(const scene::GpuMesh*)> grassFor;
    std::function<bool(const scene::GpuMesh*)> texturesReady;
    // The geometry index has model entries.
    bool detailInUse = false;
};

// The switches placement reads, parsed again only when their text changes: the hidden names
// (VORN_MODERN_HIDE) and the cut-out trial (VORN_CUTOUT_TRIAL).
class PlacementSwitches {
public:
    const std::vector<std::string>& hidden();
    const CutoutTrial& trial();

private:
    const char* hiddenText_ = nullptr;
    const char* trialText_ = nullptr;
    bool hiddenRead_ = false, trialRead_ = false;
    std::vector<std::string> hidden_;
    CutoutTrial trial_;
};

// The materials placement derives by mesh name: the cut-out trial's (VORN_CUTOUT_TRIAL) and
// the fine nets' ("fine_nets.json"). Each is made once per source material and kept; an entry
// whose source material no longer looks as it did when the entry was made (another material
// at a freed one's address) is made anew.
class PlacementMaterials {
public:
    // The cut-out trial's material for a source material; logs its info line when made.
    const MeshMaterial* cutout(const MeshMaterial& source, const CutoutTrial& trial, const std::string& meshName);
    // The fine net's material for the key material, made equal to the draw's material.
    const MeshMaterial* fineNet(const MeshMaterial& key, const MeshMaterial& drawn, const FineNetEntry& entry,
                                const std::string& meshName);
    // The fine nets made so far, each with the alphaTest flag of the material it was made from.
    const std::unordered_map<const MeshMaterial*, uint8_t>& fineNets() const { return fineNetFlags_; }
    bool isFineNet(const MeshMaterial* m) const { return fineNetFlags_.count(m) > 0; }
    // The alpha-test sharpening of the trial's materials (uCoverageLod).
    const std::unordered_map<const MeshMaterial*, float>& coverageLod() const { return coverage_; }

private:
    struct Derived {
        std::string sourceName;
        const void* sourceTexture = nullptr;
        std::unique_ptr<MeshMaterial> material;
    };
    static bool stillOf(const Derived& d, const MeshMaterial& source);
    std::unordered_map<const MeshMaterial*, Derived> cutouts_, fineNets_;
    std::unordered_map<const MeshMaterial*, uint8_t> fineNetFlags_;
    std::unordered_map<const MeshMaterial*, float> coverage_;
};

// Appends one placed instance with its facts.
void placeInstance(PlacedInstances& placed, const PlacementCursor& cursor, const render::MeshInstance& instance,
                   float fade, uint8_t level, float tag, const Vec3& position);

// The sway foot height of placed instance i in its mesh's own space: its own, or (NaN) the
// height of its world foot point in the instance's space.
float swayFootHeight(const PlacedInstances& placed, int i);

// Whether a material is drawn in the see-through pass: blended (neither opaque nor alpha
// tested) and not foliage.
bool seeThroughMaterial(const MeshMaterial& material);
// Whether a material lets its mesh cast a shadow: not added, not glowing above 1, blended only
// as the leaves (alpha-tested).
bool castsShadow(const MeshMaterial& material);

// What emitting one level of an object needs.
struct LevelEmitter {
    PlacedInstances& placed;
    const PlacementCursor& cursor;
    PartMaterials& parts;
    const std::vector<std::vector<DetailPart>>* levelParts = nullptr; // per level
    const std::vector<DetailPart>* ownParts = nullptr;                // the replacement of the 2001 mesh
    const render::MeshInstance& source;
    const Mat4* transform = nullptr;
    bool twoSided = false;
    float objectValue = 0; // the tag of the 2001 mesh (its sway foot height)
    Vec3 position;         // the world sway foot of the parts
    std::vector<render::MeshInstance>* extraList = nullptr;

    // Level i below the number of levels: one instance per part of that level; beyond:
    // the replacement parts, else the source instance itself (with the material it was
    // copied from), at level 1.
    void emit(int level, float fade, bool alsoList) const;
};

// The world matrix of a piece placed with the local matrix: the source's world × local, or,
// for a piece attached to another matrix A, (the matrix the source refers to) × (local × A).
Mat4 composePieceMatrix(const render::MeshInstance& source, const Mat4& local, bool attached, const Mat4& attachment);

} // namespace vorn::remastered

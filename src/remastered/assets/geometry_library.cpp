// The library's index, its detail sets and their model files. The detail textures and the
// readiness are in detail_textures.cpp, the grass in grass_fields.cpp.
#include "remastered/assets/geometry_library.h"

#include <algorithm>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn::remastered {

// Turns index entries into drawable detail sets and caches them by mesh address. detailFor is the
// way in: on a miss it looks the mesh's name up in the index, makeSet resolves the replacement,
// addObjects adds the objects placed with it, and the result, null included, is cached. Both reach
// model files through modelFile and build primitives with makePart. The parts hold plain pointers
// into the cached models and textures, so those caches must live as long as any set that was
// handed out.
bool DetailPart::textureHasAlpha() const { return texture && texture->hasAlpha; }

void applyPartFx(DetailPart& p, const PartFx& fx) {
    // A record that was not an object still fills its slot in the array, so the records after it
    // stay aligned with their primitives.
    if (!fx.given) return;
    p.glow = fx.glow;
    p.mode = fx.mode;
    p.period = fx.period;
    p.on = fx.on;
    p.low = fx.low;
    p.bump = fx.bump;
    p.rough = fx.rough;
    p.metal = fx.metal;
    p.spec = fx.spec;
    p.ao = fx.ao;
    p.emit = fx.emit;
    p.fog = fx.fog;
}

namespace {

// An unset switch gives an empty path, which makes readGeometryIndex take the versions file from
// the root folder.
std::filesystem::path trialFolderOf() {
    const char* v = switches::text(Switch::GeometryTrial);
    return v ? std::filesystem::path(v) : std::filesystem::path();
}

} // namespace

GeometryLibrary::GeometryLibrary(std::filesystem::path folder) : GeometryLibrary(std::move(folder), trialFolderOf()) {}

// Members are initialised in the order the class declares them, so locator_ must stay declared
// before textureCache_, which is built from a reference to it.
GeometryLibrary::GeometryLibrary(std::filesystem::path folder, const std::filesystem::path& trialFolder)
    : root_(std::move(folder)),
      locator_(std::make_unique<AssetLocator>()),
      textureCache_(std::make_unique<gl::TextureCache>(*locator_)) {
    index_ = readGeometryIndex(root_, trialFolder);
}

GeometryLibrary::~GeometryLibrary() {
    // A cached value may be null, because a mesh without grass is remembered too. Retired fields
    // still own their GL objects and need the same release.
    auto release = [](GrassField* f) {
        if (!f) return;
        if (f->vertexBuffer) glDeleteBuffers(1, &f->vertexBuffer);
        if (f->vertexArray) glDeleteVertexArrays(1, &f->vertexArray);
    };
    for (auto& [mesh, cached] : grassFields_) release(cached.value.get());
    for (auto& f : retiredGrass_) release(f.get());
}

scene::Model* GeometryLibrary::modelFile(const std::string& file) {
    if (auto it = modelFiles_.find(file); it != modelFiles_.end()) return it->second.get();
    auto model = std::make_unique<scene::Model>();
    // A failed load is stored as null, so the file is not tried again. The map holds the models by
    // unique_ptr, so the returned pointers survive its growth.
    if (!model->load(root_ / file, *textureCache_)) model.reset();
    return modelFiles_.emplace(file, std::move(model)).first->second.get();
}

// Detail sets and grass fields share this counter. It keeps rising for remadeLines(), while the
// log stops after the third line.
void GeometryLibrary::logRemade(const scene::GpuMesh* mesh, const std::string& cachedName) {
    ++remadeLines_;
    if (remadeLines_ > 3) return;
    logInfo("geometry: {} at the address {} had (an earlier stage's mesh): its detail made anew{}", mesh->name,
            cachedName, remadeLines_ == 3 ? " (no more of these lines)" : "");
}

DetailPart GeometryLibrary::makePart(const scene::GpuMesh* mesh, const std::string& textureName) {
    DetailPart p;
    p.mesh = mesh;
    p.texture = loadTexture(textureName);
    const std::string_view n = textureName;
    // A name shorter than the prefix, the empty one included, just compares unequal. "glass1:"
    // differs from "glass:" at its sixth character, so it reaches its own branch, where it sets
    // both glass flags.
    auto starts = [&](std::string_view prefix) { return n.substr(0, prefix.size()) == prefix; };
    // At most one prefix counts, in the order the key reader tries them.
    if (starts("foliage:")) p.foliage = true;
    else if (starts("glass:")) p.glass = true;
    else if (starts("glass1:")) p.glass = p.glass1 = true;
    else if (starts("emissive:")) p.emissive = true;
    else if (starts("decal:")) p.decal = true;
    else if (starts("veil:")) p.veil = true;
    else if (starts("cutout:")) p.cutout = true;
    else if (starts("cloth:")) p.cloth = true;
    return p;
}

// Entries whose file or mesh is missing add nothing and log nothing here, so callers must check
// for an empty result. Every mesh of the matching name contributes, and primitives keep their
// order in the file.
std::vector<DetailPart> GeometryLibrary::resolveParts(const std::vector<PartEntry>& entries) {
    std::vector<DetailPart> out;
    for (const PartEntry& e : entries) {
        scene::Model* model = modelFile(e.file);
        if (!model) continue;
        for (const scene::Model::Mesh& m : model->meshes) {
            if (m.name != e.mesh) continue;
            for (size_t i = 0; i < m.parts.size(); ++i) {
                // Textures pair with primitives by position: with two textures and three
                // primitives, the third gets the empty name and so no texture.
                DetailPart p = makePart(&m.parts[i], i < e.textures.size() ? e.textures[i] : std::string());
                if (i < e.partFx.size()) applyPartFx(p, e.partFx[i]);
                p.hasTransform = e.hasTransform;
                p.transform = e.transform;
                out.push_back(std::move(p));
            }
        }
    }
    return out;
}

// The forms of an entry are tried in order: parts or levels, then a single file, then neither.
// Null means that a replacement was named but could not be used.
std::unique_ptr<DetailSet> GeometryLibrary::makeSet(const scene::GpuMesh& mesh, const ModelEntry& e) {
    auto frame = [&](DetailSet& s) {
        // The entry's transform is not applied to a skinned mesh.
        s.hasTransform = e.hasTransform && !mesh.skinned;
        s.transform = e.transform;
        s.twoSided = e.twoSided;
    };
    auto set = std::make_unique<DetailSet>();
    if (!e.parts.empty() || !e.levels.empty()) {
        set->switchValue = e.switchValue;
        frame(*set);
        if (e.levels.empty()) {
            set->parts = resolveParts(e.parts);
        } else {
            for (const LevelEntry& l : e.levels) set->levels.push_back({resolveParts(l.parts), l.switchValue});
            // With levels, parts repeats the first one and the last level's switch value replaces
            // the entry's. The first level alone therefore decides whether the set is refused
            // below.
            set->parts = set->levels.front().parts;
            set->switchValue = set->levels.back().switchValue;
        }
        if (set->parts.empty()) {
            logWarn("geometry: no part of {} found", mesh.name);
            return nullptr;
        }
        set->mesh = set->parts.front().mesh;
        return set;
    }
    if (!e.file.empty()) {
        scene::Model* model = modelFile(e.file);
        const scene::Model::Mesh* found = nullptr;
        if (model)
            for (const scene::Model::Mesh& m : model->meshes)
                if (m.name == e.mesh && !m.parts.empty()) {
                    found = &m;
                    break;
                }
        // Only the first primitive's skinning is compared. Clearing found leads into the next
        // test, so a mismatch logs both warnings and returns null.
        if (found && found->parts.front().skinned != mesh.skinned) {
            logWarn("geometry: {} and its detail differ in skinning, ignored", mesh.name);
            found = nullptr;
        }
        if (!found) {
            logWarn("geometry: detail of {} not found ({} / {})", mesh.name, e.file, e.mesh);
            return nullptr;
        }
        set->switchValue = e.switchValue;
        frame(*set);
        set->mesh = &found->parts.front();
        set->texture = loadTexture(e.texture);
        for (size_t i = 0; i < found->parts.size(); ++i) {
            // Primitives beyond the list fall back to the entry's single texture, unlike in
            // resolveParts. Their own transform stays unset, since this form carries it on the
            // set.
            DetailPart p = makePart(&found->parts[i], i < e.textures.size() ? e.textures[i] : e.texture);
            if (i < e.partFx.size()) applyPartFx(p, e.partFx[i]);
            set->parts.push_back(std::move(p));
        }
        return set;
    }
    // Objects only, or the 2001 part left out (original false), or nothing at all.
    frame(*set);
    // This set has no parts and a null mesh, but being non-null it lets detailFor attach
    // placements and objects.
    return set;
}

void GeometryLibrary::addObjects(const scene::GpuMesh& mesh, const ModelEntry& e, DetailSet& set) {
    for (const ObjectEntry& o : e.objects) {
        DetailObject obj;
        obj.name = o.name;
        for (const LevelEntry& l : o.levels) {
            std::vector<DetailPart> parts = resolveParts(l.parts);
            if (parts.empty()) {
                logWarn("geometry: a level of {}/{} not found", mesh.name, o.name);
                // Only this level is dropped; the object keeps its others.
                continue;
            }
            obj.levels.push_back({std::move(parts), l.switchValue});
        }
        if (o.hasBase) {
            obj.base = resolveParts({o.base});
            if (obj.base.empty())
                logWarn("geometry: the 2001 base of {}/{} not found ({} / {})", mesh.name, o.name, o.base.file,
                        o.base.mesh);
        }
        if (o.added)
            for (DetailLevel& l : obj.levels)
                for (DetailPart& p : l.parts) p.added = true;
        // Column vectors: the object's transform applies first.
        const Mat4 t = o.hasTransform ? o.transform : Mat4{};
        // There is always a first placement, the bare transform when no place is given; two extras
        // then make three placements.
        obj.placements.push_back(o.hasPlace ? multiply(t, o.place) : t);
        for (const Mat4& extra : o.extras) obj.placements.push_back(multiply(t, extra));
        // The box starts inverted so that the first corner sets both ends; any tells whether that
        // happened.
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        bool any = false;
        auto grow = [&](const std::vector<DetailPart>& parts) {
            for (const DetailPart& p : parts) {
                if (!p.mesh) continue;
                // The bits of c choose min or max per axis: c = 5 gives max x, min y, max z. All
                // eight corners are needed because a transform can make any of them the extreme.
                for (int c = 0; c < 8; ++c) {
                    const Vec3 corner{c & 1 ? p.mesh->boundsMax.x : p.mesh->boundsMin.x,
                                      c & 2 ? p.mesh->boundsMax.y : p.mesh->boundsMin.y,
                                      c & 4 ? p.mesh->boundsMax.z : p.mesh->boundsMin.z};
                    const Vec3 q = p.hasTransform ? transformPoint(p.transform, corner) : corner;
                    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
                    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
                    any = true;
                }
            }
        };
        // Only the first level and the base shape the sphere, and no placement is applied to it
        // here.
        if (!obj.levels.empty()) grow(obj.levels.front().parts);
        grow(obj.base);
        if (!any) {
            logWarn("geometry: {}/{} has nothing to draw", mesh.name, o.name);
            continue;
        }
        obj.centre = (lo + hi) * 0.5f;
        // Half the box's diagonal: a box of 2 by 2 by 1 has a diagonal of 3 and a radius of 1.5.
        obj.radius = 0.5f * length(hi - lo);
        obj.hidden = o.hidden;
        set.objects.push_back(std::move(obj));
    }
}

DetailSet* GeometryLibrary::detailFor(const scene::GpuMesh* mesh) {
    if (!mesh || index_.entries.empty()) return nullptr;
    if (auto it = details_.find(mesh); it != details_.end()) {
        // An address alone does not identify a mesh, so name and skinning must match as well.
        if (it->second.name == mesh->name && it->second.skinned == mesh->skinned) return it->second.value.get();
        // Another mesh took a freed one's address: the old set stays alive for pointers handed out.
        logRemade(mesh, it->second.name);
        if (it->second.value) retiredDetails_.push_back(std::move(it->second.value));
        details_.erase(it);
    }
    std::unique_ptr<DetailSet> set;
    const auto found = index_.entries.find(mesh->name);
    if (found != index_.entries.end()) {
        const ModelEntry& e = found->second;
        const bool onlyPlacement =
            e.file.empty() && e.parts.empty() && e.levels.empty() && e.objects.empty() && e.original;
        set = makeSet(*mesh, e);
        // A set with parts thus always has at least one level, even when its entry lists none.
        if (set && !set->parts.empty() && set->levels.empty()) set->levels.push_back({set->parts, set->switchValue});
        if (set && !mesh->skinned) {
            set->hasPlace = e.hasPlace;
            set->place = e.place;
            set->extras = e.extras;
            set->hidden = e.hidden;
        }
        if (set) {
            set->original = e.original;
            if (mesh->skinned) {
                if (!e.objects.empty()) logWarn("geometry: the objects of skinned {} are ignored", mesh->name);
            } else {
                addObjects(*mesh, e, *set);
            }
        }
        // An entry that replaces nothing is worth keeping only for its placement or hiding. A
        // skinned mesh never received those above, so such an entry gives it null.
        if (set && onlyPlacement && !set->hasPlace && set->extras.empty() && !set->hidden) set.reset();
    }
    // Null is cached too, so a mesh without an entry, or whose detail failed, is not resolved
    // again on the next request.
    Cached<DetailSet>& slot = details_[mesh];
    slot.name = mesh->name;
    slot.skinned = mesh->skinned;
    slot.value = std::move(set);
    return slot.value.get();
}

} // namespace vorn::remastered

// The detail textures of the geometry library: where a texture key's file lies, the texture
// loaded once and named so that the material library finds a material set for it, and the
// readiness of a mesh part's detail (its model files and textures asked of the background
// loader ahead of the synchronous detailFor).
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/log.h"
#include "gl/loader.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "remastered/assets/geometry_library.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

// Such a key names a folder of the materials folder, beside root_ rather than inside it.
constexpr std::string_view kMaterialPrefix = "material:";

bool isMaterialKey(std::string_view key) {
    return key.size() >= kMaterialPrefix.size() && key.substr(0, kMaterialPrefix.size()) == kMaterialPrefix;
}

// loadTexture and askTexture both take their settings from here, so a texture comes out alike
// whether the background loader read it or loadTexture had to.
gl::TextureDesc detailTextureDesc() {
    gl::TextureDesc d;
    d.mipmaps = true;
    d.clamp = false;
    d.linear = true;
    return d;
}

} // namespace

// Expects a key already stripped of its class prefix. With root_ "data/geometry", "material:oak"
// gives "data/materials/oak/albedo.png" and "walls/a.png" gives "data/geometry/walls/a.png".
std::filesystem::path GeometryLibrary::texturePath(const std::string& key) const {
    if (isMaterialKey(key))
        return root_.parent_path() / "materials" / key.substr(kMaterialPrefix.size()) / "albedo.png";
    return root_ / key;
}

const std::unordered_map<std::string, std::string>& GeometryLibrary::materialKeysByFolder() {
    if (materialKeysRead_) return materialKeys_;
    // Raised before the read, so a missing or broken index is tried once and the map then stays
    // empty.
    materialKeysRead_ = true;
    std::string text, why;
    if (readRegularFile(root_.parent_path() / "materials" / "index.json", text, why) != FileRead::Read)
        return materialKeys_;
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        const nlohmann::json& materials = j.at("materials");
        if (!materials.is_object()) return materialKeys_;
        // The file maps key to folder and this map is its inverse. When two keys share a folder,
        // emplace keeps the first one met.
        for (auto it = materials.begin(); it != materials.end(); ++it)
            if (it.value().is_string()) materialKeys_.emplace(it.value().get<std::string>(), it.key());
    } catch (const nlohmann::json::exception&) {
        // An unreadable materials index: "material:" textures keep their folder names.
    }
    return materialKeys_;
}

// The texture stays owned by textures_; callers get a bare pointer, null when it could not be
// loaded. Names that differ only in their class prefix share one texture.
gl::Texture* GeometryLibrary::loadTexture(const std::string& name) {
    const std::string key = stripClassPrefix(name);
    if (key.empty()) return nullptr;
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    const std::filesystem::path path = texturePath(key);
    std::unique_ptr<gl::Texture> texture;
    // Picks up what askTexture requested under the same path; when the loader hands nothing over,
    // the file is read here and now.
    if (gl::Loader* loader = gl::Loader::instance()) texture = loader->take(path);
    if (!texture) {
        texture = std::make_unique<gl::Texture>();
        if (!texture->loadFile(path, detailTextureDesc())) {
            logWarn("geometry: cannot load {}", path.string());
            texture.reset();
        }
    }
    if (texture) {
        if (isMaterialKey(key)) {
            const std::string folder = key.substr(kMaterialPrefix.size());
            texture->name = folder + ".png";
            const auto& keys = materialKeysByFolder();
            if (auto k = keys.find(folder); k != keys.end()) {
                const std::string& t = k->second;
                // The index key becomes the name only if it has a dot and does not end in ".png":
                // "oak.tga" is taken, while "oak" and "oak.png" leave the folder's name with
                // ".png".
                if (t.find('.') != std::string::npos && t.size() >= 4 && t.compare(t.size() - 4, 4, ".png") != 0)
                    texture->name = t;
            }
        } else {
            texture->name = "geometry/" + key;
        }
    }
    // A failed load is stored too, as null, so the file is not tried again and the warning comes
    // once.
    return textures_.emplace(key, std::move(texture)).first->second.get();
}

// The ask functions only ever lower ready, so one flag can be passed through a whole series of
// them.
void GeometryLibrary::askModel(const std::string& file, bool& ready) {
    if (file.empty() || modelFiles_.count(file)) return;
    if (!scene::Model::prefetch(root_ / file, *textureCache_)) ready = false;
}

void GeometryLibrary::askTexture(const std::string& name, bool& ready) {
    const std::string key = stripClassPrefix(name);
    if (key.empty() || textures_.count(key)) return;
    gl::Loader* loader = gl::Loader::instance();
    if (!loader) return;
    const std::filesystem::path path = texturePath(key);
    // A finished texture is left with the loader for loadTexture to take; asking for it again here
    // would start the load anew.
    if (loader->isAsked(path)) {
        if (!loader->isDone(path)) ready = false;
        return;
    }
    loader->texture(path, detailTextureDesc());
    ready = false;
}

void GeometryLibrary::askPart(const PartEntry& p, bool& ready) {
    askModel(p.file, ready);
    for (const std::string& t : p.textures) askTexture(t, ready);
}

// True means there is nothing to wait for, which includes a mesh without an entry. The asks do not
// stop at the first part that is not ready, so a single call requests everything the entry names.
bool GeometryLibrary::prepareTextures(const scene::GpuMesh* mesh) {
    if (!gl::Loader::instance() || !mesh || index_.entries.empty()) return true;
    // The mesh's address alone does not prove that its detail is the right one: the name and the
    // skinned flag must agree as well.
    if (auto it = details_.find(mesh);
        it != details_.end() && it->second.name == mesh->name && it->second.skinned == mesh->skinned)
        return true;
    const auto found = index_.entries.find(mesh->name);
    if (found == index_.entries.end()) return true;
    const ModelEntry& e = found->second;
    bool ready = true;
    askModel(e.file, ready);
    askTexture(e.texture, ready);
    for (const std::string& t : e.textures) askTexture(t, ready);
    for (const PartEntry& p : e.parts) askPart(p, ready);
    for (const LevelEntry& l : e.levels)
        for (const PartEntry& p : l.parts) askPart(p, ready);
    for (const ObjectEntry& o : e.objects) {
        for (const LevelEntry& l : o.levels)
            for (const PartEntry& p : l.parts) askPart(p, ready);
        if (o.hasBase) askPart(o.base, ready);
    }
    return ready;
}

} // namespace vorn::remastered

/*
 * Turns asset names into paths and keeps the texture index that the texture lookups depend on.
 * init() settles root, fills textures from textures/index.json and then loads the shared-files
 * table. The path methods build on that state: the ones that know overrides try overrideRoot when
 * it is set, then fall back to root. Names read from the index pass acceptAssetName() before they
 * are stored.
 */
#include "app/core/asset_locator.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/log.h"
#include "app/core/shared_files.h"
#include "platform/paths.h"

namespace vorn {
namespace fs = std::filesystem;
namespace {

// The plain on-disk test; errors other than "not found" leave as an exception, except a name
// the file system refuses as too long: no file can have it.
bool existsOnDisk(const fs::path& p) {
    std::error_code ec;
    const bool there = fs::exists(p, ec);
    if (ec == std::errc::filename_too_long) return false;
    // A missing file leaves ec clear and simply answers false, so this throws only for real
    // failures such as a folder that may not be searched.
    if (ec) throw fs::filesystem_error("exists", p, ec);
    return there;
}

// Why the file system cannot take a name, or nothing.
std::string_view tooLongForFiles(std::string_view name) {
    if (name.size() > kLongestAssetName) return "is longer than a file name may be";
    if (name.find('\0') != std::string_view::npos) return "holds a NUL byte";
    size_t start = 0;
    // Both separators end an element. With "a/bc" the elements are 0..1 and 2..4; start then
    // becomes 5, past the size of 4, and the loop stops.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (end - start > kLongestAssetNameElement) return "is longer than a file name may be";
        start = end + 1;
    }
    return {};
}

// Why a name from a data file is refused, or nothing.
std::string_view refusalOf(std::string_view name) {
    // Length and NUL come first because isSafeAssetName() also answers false for them, and the
    // warning would then give the wrong reason.
    if (!tooLongForFiles(name).empty()) return tooLongForFiles(name);
    return isSafeAssetName(name) ? std::string_view() : "is absolute or climbs out of its folder";
}

// A name as a warning quotes it: a long one by its beginning and its length.
std::string quotedName(std::string_view name) {
    if (name.size() <= 64) return "\"" + std::string(name) + "\"";
    return fmt::format("\"{}...\" ({} bytes)", name.substr(0, 32), name.size());
}

// Cuts at the last dot only, so "a.b.tga" gives "a.b"; a key without a dot comes back whole.
std::string stemOf(const std::string& key) {
    size_t dot = key.rfind('.');
    return dot == std::string::npos ? key : key.substr(0, dot);
}

// An index entry that is not an object is an error of the file, as the library words it.
void requireObject(const nlohmann::json& v) {
    // find() on a JSON value that is no object just returns end(), so without this check a string
    // or number would pass as an entry with no file names.
    if (!v.is_object())
        throw nlohmann::json::type_error::create(302, "type must be object, but is " + std::string(v.type_name()),
                                                 nullptr);
}

} // namespace

// ASCII folding: the same in every locale, and cheap enough for the texture cache's hits.
void foldAssetKey(std::string& text) {
    for (char& c : text) {
        // Only the bytes A to Z and the blank change, so UTF-8 sequences stay intact: "Sky
        // Dome.TGA" becomes "sky_dome.tga".
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        else if (c == ' ') c = '_';
    }
}

std::string assetKey(std::string_view name) {
    std::string k(name);
    foldAssetKey(k);
    return k;
}

bool isSafeAssetName(std::string_view name) {
    if (name.empty() || !tooLongForFiles(name).empty()) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    if (name.find('\\') != std::string_view::npos) {
        // A Windows-style name: judge its elements the same way.
        std::string n(name);
        // Where the backslash is an ordinary character, "..\x" would count as one harmless
        // element. The second call finds no backslash left, so the recursion is one level deep.
        std::replace(n.begin(), n.end(), '\\', '/');
        return isSafeAssetName(n);
    }
    // Whole elements are compared: "a..b" passes, while "a/../b" is refused although it would end
    // up inside the folder.
    for (const auto& e : p)
        if (e == "..") return false;
    return true;
}

bool acceptAssetName(std::string_view name, std::string_view where) {
    // An empty name means that no file is given, which is no error, whereas isSafeAssetName()
    // answers false for it.
    if (name.empty()) return true;
    const std::string_view why = refusalOf(name);
    if (why.empty()) return true;
    logWarn("assets: {} refused: {} {}", where, quotedName(name), why);
    return false;
}

std::optional<fs::path> findAssetRoots(const fs::path& start) {
    fs::path dir = start;
    for (int i = 0; i < 8; ++i) {
        // A relative start runs out this way: the parent of "a" is the empty path.
        if (dir.empty()) return std::nullopt;
        for (fs::path cand : {dir / "data" / "TheVorn" / "assets", dir / "assets"}) {
            if (existsOnDisk(cand / "textures" / "index.json")) return cand;
        }
        // The parent of "/x/y/" is "/x/y", the same folder again; dropping the trailing separator
        // first keeps each round one real level higher. The root folder has no relative part and
        // is left alone.
        fs::path trimmed = dir;
        while (trimmed.has_relative_path() && trimmed.filename().empty()) trimmed = trimmed.parent_path();
        fs::path parent = trimmed.parent_path();
        if (parent == trimmed || parent == dir) return std::nullopt;
        dir = parent;
    }
    return std::nullopt;
}

std::optional<fs::path> searchAssetRoot(const fs::path& exeFolder, const fs::path& workFolder) {
    std::optional<fs::path> found;
    if (!exeFolder.empty()) found = findAssetRoots(exeFolder);
    // The working folder counts only when the search from the executable found nothing.
    if (!found && !workFolder.empty()) found = findAssetRoots(workFolder);
    if (!found) logError("assets folder not found (looked upward from the executable and the working directory)");
    return found;
}

bool AssetLocator::init(const fs::path& explicitRoot) {
    if (!explicitRoot.empty()) {
        // "--assets FOLDER/" names the same folder as "--assets FOLDER": the data folder above
        // it (SHARED.txt's) is found from the folder itself, not from its trailing separator.
        root = explicitRoot.lexically_normal();
        // lexically_normal() keeps a trailing separator, so it is removed here; the check for a
        // relative part keeps "/" from being touched.
        if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
    } else {
        const fs::path exe = platform::executableFile();
        std::error_code ec;
        // On failure the path is empty, and searchAssetRoot() skips an empty folder.
        const fs::path cwd = fs::current_path(ec);
        std::optional<fs::path> found = searchAssetRoot(exe.empty() ? fs::path() : exe.parent_path(), cwd);
        if (!found) return false;
        root = *found;
    }
    fs::path indexFile = root / "textures" / "index.json";
    std::string text, why;
    switch (readRegularFile(indexFile, text, why)) {
    case FileRead::Read: break;
    case FileRead::Missing: logError("missing {}", indexFile.string()); return false;
    case FileRead::Unreadable: logError("{} cannot be read ({})", indexFile.string(), why); return false;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Still fatal for the run, but the message names the file.
        throw std::runtime_error(indexFile.string() + ": " + e.what());
    }
    try {
        // An index without "textures" is accepted and adds no entries.
        if (auto it = doc.find("textures"); it != doc.end()) {
            for (auto& [key, entry] : it->items()) {
                requireObject(entry);
                TextureEntry e;
                if (auto p = entry.find("png"); p != entry.end()) e.png = p->get<std::string>();
                if (auto h = entry.find("hires"); h != entry.end()) {
                    requireObject(*h);
                    if (auto hp = h->find("png"); hp != h->end()) e.hiresPng = hp->get<std::string>();
                }
                // The file names stay inside their folders, as every other asset name does.
                if (!acceptAssetName(e.png, "texture index '" + key + "' png")) continue;
                // A refused hires name costs only the upscaled variant and the original stays
                // usable; a refused png above drops the whole entry.
                if (!acceptAssetName(e.hiresPng, "texture index '" + key + "' hires png")) e.hiresPng.clear();
                // The key is stored as the index spells it. Lookups use folded names, so the index
                // has to hold its keys in lower case with underscores.
                textures[key] = std::move(e);
            }
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(indexFile.string() + ": " + e.what());
    }
    logInfo("assets: {} ({} textures)", root.string(), textures.size());
    // Two levels up: for data/TheVorn/assets this is data.
    loadSharedFiles(root.parent_path().parent_path());
    return true;
}

// Looks at the main root only and replaces the extension, so "Crate 01.max" becomes
// "crate_01.glb". Whether the file exists is not tested.
fs::path AssetLocator::modelPathIn(const std::string& folder, const std::string& name) const {
    return root / "models" / folder / (stemOf(assetKey(name)) + ".glb");
}

fs::path AssetLocator::modelPath(const std::string& folder, const std::string& name) const {
    if (!overrideRoot.empty()) {
        fs::path p = overrideRoot / "models" / folder / (stemOf(assetKey(name)) + ".glb");
        if (existsOnDisk(p)) return p;
    }
    return modelPathIn(folder, name);
}

// An override file must carry the exact folded name, extension included; the search by stem and
// the index apply only to the main root.
std::optional<fs::path> AssetLocator::texturePath(const std::string& name) const {
    if (!overrideRoot.empty()) {
        fs::path p = overrideRoot / "textures" / assetKey(name);
        if (fileExists(p)) return p;
    }
    return resolveTexture(name);
}

std::optional<fs::path> AssetLocator::resolveTexture(const std::string& name) const {
    std::string key = assetKey(name);
    auto it = textures.find(key);
    if (it == textures.end()) {
        // A name whose extension differs from the index's still resolves: "wall.png" tries
        // "wall.bmp", then "wall.tga", and the first one listed wins.
        std::string stem = stemOf(key);
        it = textures.find(stem + ".bmp");
        if (it == textures.end()) it = textures.find(stem + ".tga");
        if (it == textures.end()) return std::nullopt;
    }
    // The upscaled variant is preferred whenever the entry names one.
    if (!it->second.hiresPng.empty()) return root / "textures" / "hires" / it->second.hiresPng;
    return root / "textures" / "original" / it->second.png;
}

// Tests the exact folded key, without the .bmp and .tga fallback of resolveTexture().
bool AssetLocator::hasHiresTexture(const std::string& name) const {
    auto it = textures.find(assetKey(name));
    return it != textures.end() && !it->second.hiresPng.empty();
}

std::vector<std::string> AssetLocator::textureNames() const {
    std::vector<std::string> names;
    names.reserve(textures.size());
    for (auto& [k, v] : textures) names.push_back(k);
    // The map's order is unspecified; sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

// key must already be folded, as soundPath() and musicPath() do; the main path is returned without
// a test.
fs::path AssetLocator::overrideOrMain(const std::string& folder, const std::string& key) const {
    if (!overrideRoot.empty()) {
        fs::path p = overrideRoot / "audio" / folder / key;
        if (fileExists(p)) return p;
    }
    return root / "audio" / folder / key;
}

fs::path AssetLocator::soundPath(const std::string& name) const { return overrideOrMain("sfx", assetKey(name)); }

// Unlike soundPath(), answers nothing when there is no override, so a caller can tell the two
// roots apart.
std::optional<fs::path> AssetLocator::overrideSoundPath(const std::string& name) const {
    if (overrideRoot.empty()) return std::nullopt;
    fs::path p = overrideRoot / "audio" / "sfx" / assetKey(name);
    if (fileExists(p)) return p;
    return std::nullopt;
}

fs::path AssetLocator::musicPath(const std::string& name) const { return overrideOrMain("music", assetKey(name)); }

fs::path AssetLocator::videoPath(const std::string& name) const {
    std::string s = stemOf(assetKey(name));
    std::vector<fs::path> folders;
    if (!overrideRoot.empty()) folders.push_back(overrideRoot / "video");
    folders.push_back(root / "video");
    // Folders are the outer loop, so an override's .mpg wins over the main root's .mp4.
    for (auto& f : folders)
        for (const char* ext : {".mp4", ".mpg"}) {
            fs::path p = f / (s + ext);
            if (existsOnDisk(p)) return p;
        }
    // Nothing was found: the caller still gets a path, one that did not exist when it was tested.
    return root / "video" / (s + ".mpg");
}

// The name is joined as given, without folding, so its case and blanks must match the file.
fs::path AssetLocator::gamedataPath(const std::string& name) const { return root / "gamedata" / name; }

} // namespace vorn

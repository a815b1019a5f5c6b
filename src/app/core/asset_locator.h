#pragma once
// Turns asset names into file paths under the main (classic) root and the optional
// override (remaster) root, which is tried first. Only builds paths and tests existence.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

struct TextureEntry {
    std::string png;      // converted original under textures/original
    std::string hiresPng; // upscaled variant under textures/hires; empty when none
};

// The lookup key of a name: bytes lower-cased, blanks turned into underscores.
std::string assetKey(std::string_view name);
// The same folding in place (for lookups that reuse one buffer).
void foldAssetKey(std::string& text);

// The asset root at or up to seven folders above start: data/TheVorn/assets, then assets,
// whichever holds textures/index.json first.
std::optional<std::filesystem::path> findAssetRoots(const std::filesystem::path& start);

// The asset root without one named: searched upward from the executable's folder, then from
// the working folder (either may be empty); none, with its error line, when neither has one.
std::optional<std::filesystem::path> searchAssetRoot(const std::filesystem::path& exeFolder,
                                                     const std::filesystem::path& workFolder);

class AssetLocator {
public:
    AssetLocator() = default;
    AssetLocator(const AssetLocator&) = delete;
    AssetLocator& operator=(const AssetLocator&) = delete;

    // Takes explicitRoot (or searches upward from the executable, then the working folder),
    // reads textures/index.json and the shared-files table. False when there is no root or
    // no index; a malformed index throws.
    bool init(const std::filesystem::path& explicitRoot);

    std::filesystem::path modelPath(const std::string& folder, const std::string& name) const;
    std::filesystem::path modelPathIn(const std::string& folder, const std::string& name) const;
    std::optional<std::filesystem::path> texturePath(const std::string& name) const;
    std::optional<std::filesystem::path> resolveTexture(const std::string& name) const;
    bool hasHiresTexture(const std::string& name) const;
    std::vector<std::string> textureNames() const;
    std::filesystem::path soundPath(const std::string& name) const;
    std::optional<std::filesystem::path> overrideSoundPath(const std::string& name) const;
    std::filesystem::path musicPath(const std::string& name) const;
    std::filesystem::path videoPath(const std::string& name) const;
    std::filesystem::path gamedataPath(const std::string& name) const;

    std::filesystem::path root;
    std::filesystem::path overrideRoot;
    bool wantOriginals = true;
    std::unordered_map<std::string, TextureEntry> textures;

private:
    std::filesystem::path overrideOrMain(const std::string& folder, const std::string& key) const;
};

// The longest element (folder or file name) a name from a data file may hold: the file
// system's 255 bytes less the room for the extension a reader puts in place of the name's
// own (".glb", ".mp4"); and the longest whole name.
inline constexpr size_t kLongestAssetNameElement = 255 - 4;
inline constexpr size_t kLongestAssetName = 1024;

// True when a name that comes from a data file stays inside the folder it is joined to:
// not absolute, no drive or root, and no ".." element; and when the file system can take it
// (no element longer than kLongestAssetNameElement, kLongestAssetName in all, no NUL byte).
// Readers refuse other names.
bool isSafeAssetName(std::string_view name);

// isSafeAssetName for a name read from a data file, with a warning naming where it came
// from (the file and its key: "character 'max' \"model\"") when the name is refused. An
// empty name is accepted.
bool acceptAssetName(std::string_view name, std::string_view where);

} // namespace vorn

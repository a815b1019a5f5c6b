#pragma once
// The update server and install-folder fixtures: two releases of a small multi-file product,
// the older one laid out as an install folder, the newer one published as a signed release
// channel (channel file, signature, manifest, XZ objects) the way the update server serves it.
// The signing key's private half is never part of the generator: the caller passes its seed.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vorn::assetgen {

struct ReleaseFile {
    std::string path; // "/"-separated, relative to the install folder
    std::string content;
};

struct Release {
    std::string product;
    std::string version;
    std::vector<ReleaseFile> files;
    std::map<std::string, std::string> notes; // release notes by language
};

inline constexpr const char* kFixtureProduct = "TheVornRemastered";

// The sample releases: "1.0.0" (the install) and "1.1.0" (the offered update), which changes,
// adds, removes, renames and duplicates files, with one file over 1 MiB and one empty file.
Release sampleRelease(const std::string& version);

// An XZ stream (CRC-64 check) of the bytes.
std::string xzCompress(const std::string& data);
// Ed25519 (RFC 8032) from a 32-byte seed given as 64 hex digits.
std::string publicKeyHex(const std::string& seedHex);
std::string signatureHex(const std::string& message, const std::string& seedHex);

// The manifest text of a release ("product", "version", "files" with size, digest and packed
// size), and the channel file naming it.
std::string manifestText(const Release& release);
std::string channelText(const Release& release, const std::string& manifestPath, const std::string& manifestHash);

// Publishes the release under productFolder: "objects/", "manifests/<version>.json",
// "<channel>.json" and "<channel>.json.sig" signed with the seed. Throws on a write failure.
void publishRelease(const std::filesystem::path& productFolder, const Release& release, const std::string& channel,
                    const std::string& seedHex);

// Lays the release out as an install folder with its "installed.json" and "installed.txt".
void writeInstall(const std::filesystem::path& folder, const Release& release);

// The whole fixture under folder: "server/<product>/" (1.1.0 on the channel "stable"),
// "install/" (1.0.0) and "expected/" (1.1.0 as it must stand once installed).
void writeUpdateFixture(const std::filesystem::path& folder, const std::string& seedHex);

} // namespace vorn::assetgen

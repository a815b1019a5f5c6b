#pragma once
// The files of an update and the primitives the updater and the installer share: version
// texts and their order, 16-byte BLAKE2b digests, the Ed25519 check of the channel file,
// safe relative paths, and the readers and writers of every update file.
//
// Readers return false with a short error text and never throw; the JSON library's message
// is the text for malformed JSON, a missing member or one of the wrong type.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn::update {

// -1 when a orders before b, 1 when after, 0 when equal. Lenient: missing numbers count as 0
// and anything after the third is ignored.
int parseVersion(const std::string& a, const std::string& b);

// A release version: exactly three numbers of 1 to 6 digits joined by ".", nothing else.
bool isVersionText(const std::string& v);

// A relative "/"-separated path that may be joined to the install folder: not empty, at most
// 400 bytes, no leading "/", no "\\" or ":", no empty, "." or ".." component, no control
// byte and none of " * < > ? |".
bool isSafePath(const std::string& p);

struct UpdateFileEntry {
    uint64_t size = 0;
    std::string digest;      // 32 lowercase hex digits of the uncompressed content
    uint64_t packedSize = 0; // size of the compressed object; 0: count size instead
    bool operator==(const UpdateFileEntry& o) const { return size == o.size && digest == o.digest; }
};

// A release manifest, or the install's "installed.json".
struct UpdateManifest {
    std::string product;
    std::string version;
    std::map<std::string, UpdateFileEntry> files; // by path, byte-wise ascending
};

// The channel file: which release a channel offers.
struct UpdateChannel {
    std::string product, version, manifest, manifestHash;
    std::map<std::string, std::string> notes; // release notes by language code
};

// "ready.json": a downloaded release, staged and waiting to be installed.
struct UpdateReady {
    int attempts = 0;
    std::string from, product, version;
    std::vector<std::string> write, remove;
};

// "apply.json": the journal of an install.
struct ApplyJournal {
    std::string from, version;
    std::string state; // "moving" or "done"
    std::vector<std::string> write, remove;
};

// What installing target over installed takes: write, the paths of target that installed
// lacks or lists with another entry; remove, the paths of installed that target lacks; both in
// path order. The two list files are not among them.
void releaseChanges(const UpdateManifest& target, const UpdateManifest& installed, std::vector<std::string>& write,
                    std::vector<std::string>& remove);

bool readChannelFile(const std::string& text, UpdateChannel& channel, std::string& error);
bool readManifest(const std::string& text, UpdateManifest& manifest, std::string& error);
// Reads folder/"installed.json" with readManifest ("no installed.json" when it is missing).
bool readInstalledList(const std::filesystem::path& folder, UpdateManifest& manifest, std::string& error);
std::string writeInstalledList(const UpdateManifest& manifest);
std::string writeInstalledText(const UpdateManifest& manifest);

// Pretty-printed (indent 1, keys in order) and read back. The readers take what the
// installer needs; a member of the wrong type is an error.
std::string writeReadyFile(const UpdateReady& ready);
bool readReadyFile(const std::string& text, UpdateReady& ready, std::string& error);
std::string writeJournal(const ApplyJournal& journal);
bool readJournal(const std::string& text, ApplyJournal& journal, std::string& error);

// The strings of a JSON array under key; empty when the value is not an object, the key is
// missing or not an array. An element that is not a string throws the JSON library's error.
std::vector<std::string> jsonStringList(const nlohmann::json& object, const char* key);

// Incremental BLAKE2b with a 16-byte output (RFC 7693, unkeyed).
class Digest {
public:
    Digest();
    void update(const void* bytes, size_t count);
    // The 32-digit lowercase text; finishes the digest (call once).
    std::string hex();

private:
    alignas(64) std::array<unsigned char, 384> state_;
};

std::string textDigest(const std::string& text);
// Streams the file; false when it cannot be opened or read to its end.
bool fileDigest(const std::filesystem::path& path, uint64_t& count, std::string& digest);

// True when signatureHex (128 hex digits, either case) is a valid Ed25519 signature (RFC 8032)
// of message under keyHex (64 hex digits).
bool verifyChannelSignature(const std::string& message, const std::string& signatureHex, const std::string& keyHex);

// The file's whole content; empty when it cannot be read.
std::string readFileText(const std::filesystem::path& path);
// True when the path names anything (a file, a folder, a link, even a broken one).
bool pathExists(const std::filesystem::path& path);

// Joins a relative "/"-separated path to a folder.
std::filesystem::path joinRelative(const std::filesystem::path& folder, const std::string& relative);

// True when no part of relative below folder is a symbolic link (parts that do not exist yet
// are fine): a move along the path then stays inside folder.
bool staysInside(const std::filesystem::path& folder, const std::string& relative);

} // namespace vorn::update

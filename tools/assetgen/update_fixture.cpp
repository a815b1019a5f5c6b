/*
 * Builds two small releases in memory from fixed seeds and words, then writes one as a signed
 * download tree and both as plain folders. File contents flow through a digest: the digest names
 * the compressed object, fills the manifest entry and ties the manifest to the channel file, which
 * is signed last. The manifest and channel texts are therefore hashed or signed as the exact
 * strings that reach the disk. Failed writes, failed compression and a malformed seed end in
 * exceptions.
 */
#include "assetgen/update_fixture.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include <lzma.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "update/update_files.h"

namespace vorn::assetgen {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Deterministic bytes that do not compress.
std::string noise(uint64_t seed, size_t size) {
    std::string out(size, '\0');
    // An xorshift state of zero would stay zero, so the + 1 gives seed 0 a usable start. Equal
    // seeds and sizes give equal bytes, which lets two releases hold the same file.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x >> 56);
    }
    return out;
}

// Deterministic text that compresses well.
std::string text(const std::string& word, size_t lines) {
    std::string out;
    for (size_t i = 0; i < lines; ++i) out += word + " line " + std::to_string(i) + " of the sample release\n";
    return out;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    // An error here is dropped on purpose of the later check: without the folder the stream cannot
    // open, and that is what throws.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so testing the stream only afterwards also catches a write that
    // fails at the end.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::vector<unsigned char> seedBytes(const std::string& seedHex) {
    // sodium_init returns 1 when the library is already running, so repeated calls pass; only a
    // negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    std::vector<unsigned char> seed(crypto_sign_SEEDBYTES);
    size_t len = 0;
    if (seedHex.size() != 64 ||
        sodium_hex2bin(seed.data(), seed.size(), seedHex.data(), seedHex.size(), nullptr, &len, nullptr) != 0 ||
        len != seed.size())
        throw std::runtime_error("the signing seed must be 64 hex digits");
    return seed;
}

std::string hex(const unsigned char* bytes, size_t n) {
    // sodium_bin2hex also writes a closing NUL: 32 bytes need 65 characters here, and pop_back
    // leaves the 64 digits.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// The release's list; with objects, the packed sizes of the compressed objects by digest.
update::UpdateManifest manifestOf(const Release& r, const std::map<std::string, std::string>* objects = nullptr) {
    update::UpdateManifest m;
    m.product = r.product;
    m.version = r.version;
    for (const ReleaseFile& f : r.files) {
        update::UpdateFileEntry e;
        e.size = f.content.size();
        e.digest = update::textDigest(f.content);
        // The map must come from this same release, since at() throws for a digest it lacks.
        // Without a map, packedSize keeps its default.
        if (objects) e.packedSize = objects->at(e.digest).size();
        m.files[f.path] = e;
    }
    return m;
}

std::map<std::string, std::string> objectsOf(const Release& r) {
    std::map<std::string, std::string> objects;
    for (const ReleaseFile& f : r.files) {
        const std::string digest = update::textDigest(f.content);
        // Files with equal content share one object and are compressed once: the ten files of
        // 1.1.0 give nine objects, because the twins coincide. The empty file gets an object too.
        if (!objects.count(digest)) objects[digest] = xzCompress(f.content);
    }
    return objects;
}

std::string manifestWithObjects(const Release& release, const std::map<std::string, std::string>& objects) {
    json files = json::object();
    // The loop's reference to the files member keeps the temporary manifest alive until the loop
    // ends.
    for (auto& [path, e] : manifestOf(release, &objects).files)
        files[path] = json::array({e.size, e.digest, e.packedSize});
    return json{{"product", release.product}, {"version", release.version}, {"files", files}}.dump(1) + "\n";
}

} // namespace

Release sampleRelease(const std::string& version) {
    Release r;
    r.product = kFixtureProduct;
    r.version = version;
    // Both releases use this text under different paths, so its digest stays the same while the
    // file moves.
    const std::string moved = text("moved", 40);
    if (version == "1.0.0") {
        r.files = {
            {"TheVornRemastered", noise(1, 40000)},        {"data/levels.pak", noise(2, 300000)},
            {"data/shared.bin", noise(3, 20000)},          {"data/old_only.txt", moved},
            {"docs/readme.txt", text("readme 1.0.0", 30)}, {"docs/old_note.txt", text("note", 5)},
            {"docs/keep/stay.txt", text("stay", 10)},      {"old/deep/gone.txt", text("gone", 3)},
        };
    } else {
        const std::string twin = noise(7, 70000);
        r.files = {
            {"TheVornRemastered", noise(11, 45000)},
            {"data/levels.pak", text("levels 1.1.0", 40000)}, // about 1.4 MB once decoded
            {"data/shared.bin", noise(3, 20000)},
            {"data/moved/only.txt", moved}, // the content of a file the install has elsewhere
            {"data/twin_a.bin", twin},
            {"data/twin_b.bin", twin},
            {"data/empty.dat", ""},
            {"data/sub/deep/n\xc3\xab"
             "u.txt",
             text("new", 12)},
            {"docs/readme.txt", text("readme 1.1.0", 31)},
            {"docs/keep/stay.txt", text("stay", 10)},
        };
        r.notes = {{"en", "Fixes and a new level."}, {"fi", "Korjauksia ja uusi kentt\xc3\xa4."}};
    }
    return r;
}

std::string xzCompress(const std::string& data) {
    // The buffer starts at liblzma's worst-case size for this input and is cut to the bytes really
    // written, held in pos.
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    size_t pos = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                data.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK)
        throw std::runtime_error("xz compression failed");
    out.resize(pos);
    return out;
}

std::string publicKeyHex(const std::string& seedHex) {
    auto seed = seedBytes(seedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    // Only the public half is returned, so the secret key is wiped from the stack first.
    sodium_memzero(sk, sizeof sk);
    return hex(pk, sizeof pk);
}

std::string signatureHex(const std::string& message, const std::string& seedHex) {
    auto seed = seedBytes(seedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    crypto_sign_seed_keypair(pk, sk, seed.data());
    // The signature covers every byte of the message, a final newline included. Its 64 bytes
    // become 128 hex digits.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    sodium_memzero(sk, sizeof sk);
    return hex(sig, sizeof sig);
}

std::string manifestText(const Release& release) { return manifestWithObjects(release, objectsOf(release)); }

std::string channelText(const Release& release, const std::string& manifestPath, const std::string& manifestHash) {
    json j = {{"product", release.product},
              {"version", release.version},
              {"manifest", manifestPath},
              {"manifest_hash", manifestHash}};
    // A release without notes leaves the key out altogether.
    if (!release.notes.empty()) j["notes"] = release.notes;
    return j.dump(1) + "\n";
}

void publishRelease(const fs::path& productFolder, const Release& release, const std::string& channel,
                    const std::string& seedHex) {
    // Compressed once and used twice, so the packed sizes in the manifest match the objects
    // written below.
    const std::map<std::string, std::string> objects = objectsOf(release);
    for (auto& [digest, object] : objects)
        writeBytes(productFolder / "objects" / digest.substr(0, 2) / (digest + ".xz"), object);
    const std::string manifestPath = "manifests/" + release.version + ".json";
    const std::string manifest = manifestWithObjects(release, objects);
    writeBytes(productFolder / manifestPath, manifest);
    // The channel file comes after the objects and manifest it leads to, so a write that throws
    // earlier leaves it untouched.
    const std::string channelFile = channelText(release, manifestPath, update::textDigest(manifest));
    writeBytes(productFolder / (channel + ".json"), channelFile);
    writeBytes(productFolder / (channel + ".json.sig"), signatureHex(channelFile, seedHex) + "\n");
}

void writeInstall(const fs::path& folder, const Release& release) {
    for (const ReleaseFile& f : release.files) writeBytes(folder / fs::path(f.path), f.content);
    // No objects are passed, as nothing is compressed for an install. Other files already in the
    // folder stay there.
    update::UpdateManifest m = manifestOf(release);
    writeBytes(folder / "installed.json", update::writeInstalledList(m));
    writeBytes(folder / "installed.txt", update::writeInstalledText(m));
}

void writeUpdateFixture(const fs::path& folder, const std::string& seedHex) {
    const Release installed = sampleRelease("1.0.0"), offered = sampleRelease("1.1.0");
    publishRelease(folder / "server" / kFixtureProduct, offered, "stable", seedHex);
    writeInstall(folder / "install", installed);
    writeInstall(folder / "expected", offered);
}

} // namespace vorn::assetgen

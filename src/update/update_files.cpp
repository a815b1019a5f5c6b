/*
 * Turns the texts and files of an update into checked values and back: JSON is parsed into the
 * manifest, channel, ready and journal structs, and the JSON writers produce what the matching
 * readers take. The path and version checks run inside the readers, so a manifest holds only paths
 * that passed isSafePath. Hashing goes through Digest, for a string at once or for a file in
 * blocks. Apart from the one-time start of libsodium the functions share no state. A reader
 * catches what its parsing throws and may leave its output partly filled when it fails.
 */
#include "update/update_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "app/core/json_util.h"
#include "platform/files.h"

namespace vorn::update {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compares the range directly, so neither the locale nor a negative char matters, as it would with
// std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One number of parseVersion: an optional "-" and digits; nothing consumed without a digit.
int readNumber(const std::string& s, size_t& at) {
    // i runs ahead and at follows only once a digit was seen: for "-x" at stays on the "-" and the
    // result is 0.
    size_t i = at;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= s.size() || !isDigit(s[i])) return 0;
    long long v = 0;
    bool overflow = false;
    while (i < s.size() && isDigit(s[i])) {
        // After an overflow the digits are still consumed, so that the next number starts at the
        // right place; "2147483648.5" reads as 0 and then 5.
        if (!overflow) {
            v = v * 10 + (s[i] - '0');
            // One more than INT_MAX still passes, because "-2147483648" is in range once the sign
            // is applied. Stopping at the first larger value keeps v far from the limit of long
            // long.
            if (v > (long long)INT_MAX + 1) overflow = true;
        }
        ++i;
    }
    at = i;
    if (negative) v = -v;
    if (overflow || v > INT_MAX || v < INT_MIN) return 0;
    return int(v);
}

// Paths of the install that an update never writes through its manifest.
bool isDroppedName(const std::string& p) {
    // rfind with position 0 tests the prefix alone, so "data/.update/x" is not dropped.
    return p == "installed.json" || p == "installed.txt" || p == "Uninstall.exe" || p.rfind(".update/", 0) == 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decodeHex(const std::string& text, std::vector<unsigned char>& out) {
    // Two digits make one byte, so an odd count cannot be decoded. An empty text gives an empty
    // result and true; the callers check the length themselves.
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back((unsigned char)(hi * 16 + lo));
    }
    return true;
}

bool sodiumReady() {
    // sodium_init returns 1 when it ran before, which counts as success too. The static runs it
    // once, even with several threads arriving together.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

crypto_generichash_state* stateOf(std::array<unsigned char, 384>& bytes) {
    // Needs state_ to have the alignment its declaration gives it and the size that the
    // constructor asserts.
    return reinterpret_cast<crypto_generichash_state*>(bytes.data());
}

// The library does the quoting and escaping. Text that is not valid UTF-8 makes dump throw.
std::string jsonString(const std::string& s) { return json(s).dump(); }

// A size of a file entry: a number not below 0 (a fraction is cut off).
uint64_t byteCount(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    // The upper bound lies below 2^64, about 1.845e19, since converting a larger double to
    // uint64_t is undefined. 12.7 becomes 12; 2e19 matches no branch and throws.
    if (v.is_number_float() && v.get<double>() >= 0 && v.get<double>() < 1.8e19) return uint64_t(v.get<double>());
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return uint64_t(v.get<int64_t>());
    throw std::runtime_error("a size of " + path + " is not a byte count");
}

} // namespace

int parseVersion(const std::string& a, const std::string& b) {
    size_t ia = 0, ib = 0;
    // The first differing number decides: for "1.10.0" and "1.9.5" the first pass is equal and the
    // second compares 10 with 9, which gives 1. "1.2" and "1.2.0" are equal, as the third read of
    // the shorter text finds nothing and yields 0.
    for (int pass = 0; pass < 3; ++pass) {
        int na = readNumber(a, ia), nb = readNumber(b, ib);
        if (ia < a.size() && a[ia] == '.') ++ia;
        if (ib < b.size() && b[ib] == '.') ++ib;
        if (na != nb) return na < nb ? -1 : 1;
    }
    return 0;
}

bool isVersionText(const std::string& v) {
    size_t i = 0;
    for (int run = 1;; ++run) {
        size_t start = i;
        while (i < v.size() && isDigit(v[i])) ++i;
        const size_t digits = i - start;
        // Six digits at most also keep each number well inside the int that parseVersion reads.
        if (digits < 1 || digits > 6) return false;
        if (i == v.size()) return run == 3;
        if (run == 3 || v[i] != '.' || i + 1 >= v.size()) return false;
        ++i;
    }
}

bool isSafePath(const std::string& p) {
    if (p.empty() || p.size() > 400 || p[0] == '/') return false;
    // As unsigned char, the bytes of UTF-8 letters are 0x80 and above and pass; as signed char
    // they would be negative and fall under the control byte test.
    for (unsigned char c : p) {
        if (c < 0x20 || c == '\\' || c == ':' || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|')
            return false;
    }
    size_t start = 0;
    for (;;) {
        size_t slash = p.find('/', start);
        std::string_view part(p.data() + start, (slash == std::string::npos ? p.size() : slash) - start);
        // An empty part covers both "a//b" and a trailing slash: for "a/" start becomes 2, the end
        // of the text. A name such as "a..b" is allowed, as only whole parts are compared.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

void releaseChanges(const UpdateManifest& target, const UpdateManifest& installed, std::vector<std::string>& write,
                    std::vector<std::string>& remove) {
    write.clear();
    remove.clear();
    for (auto& [path, entry] : target.files) {
        auto it = installed.files.find(path);
        // The comparison leaves out packedSize, which an installed list does not carry; otherwise
        // every file would look changed.
        if (it == installed.files.end() || !(it->second == entry)) write.push_back(path);
    }
    for (auto& [path, entry] : installed.files)
        if (!target.files.count(path)) remove.push_back(path);
}

bool readChannelFile(const std::string& text, UpdateChannel& channel, std::string& error) {
    channel = {};
    try {
        const json j = json::parse(text, nullptr, true, false);
        channel.product = j.at("product").get<std::string>();
        channel.version = j.at("version").get<std::string>();
        channel.manifest = j.at("manifest").get<std::string>();
        channel.manifestHash = j.at("manifest_hash").get<std::string>();
        // Notes are optional: a missing object or a note that is not a string is passed over and
        // does not spoil the channel file.
        if (auto n = j.find("notes"); n != j.end() && n->is_object())
            for (auto& [lang, note] : n->items())
                if (note.is_string()) channel.notes[lang] = note.get<std::string>();
        // 32 is the length of a digest's hex text. Only the length is tested here; a wrong text
        // fails later, when it is compared with the manifest's digest.
        if (!isVersionText(channel.version) || !isSafePath(channel.manifest) || channel.manifestHash.size() != 32) {
            error = "bad channel file";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool readManifest(const std::string& text, UpdateManifest& manifest, std::string& error) {
    manifest.product.clear();
    manifest.version.clear();
    manifest.files.clear();
    try {
        const json j = json::parse(text);
        if (auto p = j.find("product"); p != j.end()) manifest.product = p->get<std::string>();
        manifest.version = j.at("version").get<std::string>();
        if (!isVersionText(manifest.version)) {
            error = "bad version " + manifest.version;
            return false;
        }
        const json& files = j.at("files");
        if (!files.is_object()) throw std::runtime_error("\"files\" is not an object");
        for (auto& [path, value] : files.items()) {
            if (!isSafePath(path)) {
                error = "unsafe path " + path;
                return false;
            }
            // Skipped before its entry is looked at, so even a malformed entry under such a name
            // does no harm. The path check above still applies to it.
            if (isDroppedName(path)) continue;
            if (!value.is_array()) throw std::runtime_error("the entry of " + path + " is not an array");
            UpdateFileEntry e;
            e.size = byteCount(value.at(0), path);
            e.digest = value.at(1).get<std::string>();
            // The third element is optional: [10, digest] leaves packedSize at 0, and
            // writeInstalledList writes entries in this shorter form.
            e.packedSize = value.size() >= 3 ? byteCount(value.at(2), path) : 0;
            if (e.digest.size() != 32) {
                error = "bad hash for " + path;
                return false;
            }
            manifest.files.emplace(path, std::move(e));
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool readInstalledList(const fs::path& folder, UpdateManifest& manifest, std::string& error) {
    std::error_code ec;
    if (!fs::exists(folder / "installed.json", ec)) {
        error = "no installed.json";
        return false;
    }
    return readManifest(readFileText(folder / "installed.json"), manifest, error);
}

std::string writeInstalledList(const UpdateManifest& m) {
    std::string out =
        "{\"product\": " + jsonString(m.product) + ", \"version\": " + jsonString(m.version) + ", \"files\": {\n";
    // i counts the entries written, so that the last one gets no comma, which JSON does not allow.
    // With no files the object is simply empty.
    size_t i = 0;
    for (auto& [path, e] : m.files) {
        out += "  " + jsonString(path) + ": [" + std::to_string(e.size) + ", " + jsonString(e.digest) + "]";
        out += ++i < m.files.size() ? ",\n" : "\n";
    }
    out += "}}\n";
    return out;
}

std::string writeInstalledText(const UpdateManifest& m) {
    auto backslashed = [](std::string s) {
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    };
    std::string out;
    std::set<std::string> folders;
    for (auto& [path, e] : m.files) {
        out += backslashed(path) + "\r\n";
        // Each "/" ends one parent folder: "a/b/c.txt" adds "a" and "a/b". The set keeps a folder
        // shared by many files to one line.
        for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
            folders.insert(path.substr(0, at));
    }
    std::vector<std::string> ordered(folders.begin(), folders.end());
    auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
    // Deeper folders come first, so "a\b\" is listed before "a\" and a folder never precedes one
    // inside it. Folders of equal depth keep the set's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (auto& f : ordered) out += backslashed(f) + "\\\r\n";
    return out;
}

std::vector<std::string> jsonStringList(const json& object, const char* key) {
    std::vector<std::string> out;
    if (!object.is_object()) return out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (auto& v : *it) out.push_back(v.get<std::string>());
    return out;
}

std::string writeReadyFile(const UpdateReady& r) {
    // The library's objects sort their keys, so the order in the text does not depend on the order
    // written here.
    json j = {{"attempts", r.attempts}, {"from", r.from},       {"product", r.product},
              {"remove", r.remove},     {"version", r.version}, {"write", r.write}};
    return j.dump(1);
}

bool readReadyFile(const std::string& text, UpdateReady& r, std::string& error) {
    r = {};
    try {
        const json j = json::parse(text);
        // The version is the one required member; the others keep their defaults when they are
        // missing.
        r.version = j.at("version").get<std::string>();
        if (auto f = j.find("from"); f != j.end()) r.from = f->get<std::string>();
        if (auto p = j.find("product"); p != j.end()) r.product = p->get<std::string>();
        if (auto a = j.find("attempts"); a != j.end()) r.attempts = jsonInt(*a);
        r.write = jsonStringList(j, "write");
        r.remove = jsonStringList(j, "remove");
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string writeJournal(const ApplyJournal& a) {
    json j = {{"from", a.from}, {"remove", a.remove}, {"state", a.state}, {"version", a.version}, {"write", a.write}};
    return j.dump(1);
}

bool readJournal(const std::string& text, ApplyJournal& a, std::string& error) {
    a = {};
    try {
        const json j = json::parse(text);
        // No member is required, so "{}" reads as a journal with an empty state and returns true.
        // The caller has to look at state itself.
        if (auto v = j.find("version"); v != j.end()) a.version = v->get<std::string>();
        if (auto f = j.find("from"); f != j.end()) a.from = f->get<std::string>();
        if (auto s = j.find("state"); s != j.end()) a.state = s->get<std::string>();
        a.write = jsonStringList(j, "write");
        a.remove = jsonStringList(j, "remove");
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

Digest::Digest() {
    static_assert(sizeof(crypto_generichash_state) == sizeof(state_), "the digest's state holds libsodium's");
    // The library must be started before its first use, and a Digest may be the first thing that
    // uses it.
    sodiumReady();
    crypto_generichash_init(stateOf(state_), nullptr, 0, 16);
}

void Digest::update(const void* bytes, size_t count) {
    crypto_generichash_update(stateOf(state_), static_cast<const unsigned char*>(bytes), count);
}

std::string Digest::hex() {
    unsigned char out[16];
    // Finalizing uses up the state, so neither update nor a second hex may follow.
    crypto_generichash_final(stateOf(state_), out, sizeof out);
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char b : out) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string textDigest(const std::string& text) {
    Digest d;
    d.update(text.data(), text.size());
    return d.hex();
}

bool fileDigest(const fs::path& path, uint64_t& count, std::string& digest) {
    int fd = platform::openRegularFile(path).fd; // a pipe or a device is never waited on
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 20);
    Digest d;
    count = 0;
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before any data came; the same read is tried again,
            // and nothing is lost or counted twice.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        d.update(buffer.data(), size_t(n));
        count += uint64_t(n);
    }
    ::close(fd);
    // digest is set only on success, while count may already hold the bytes read before an error.
    // An empty file succeeds with count 0.
    if (ok) digest = d.hex();
    return ok;
}

bool verifyChannelSignature(const std::string& message, const std::string& signatureHex, const std::string& keyHex) {
    std::vector<unsigned char> sig, key;
    // libsodium takes bare pointers and reads fixed lengths, so a shorter signature or key has to
    // be refused before the call.
    if (!decodeHex(signatureHex, sig) || sig.size() != crypto_sign_BYTES) return false;
    if (!decodeHex(keyHex, key) || key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    if (!sodiumReady()) return false;
    return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

std::string readFileText(const fs::path& path) {
    int fd = platform::openRegularFile(path).fd;
    if (fd < 0) return {};
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return out;
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The / operator drops folder when relative is absolute, so the path has to have passed isSafePath
// first.
fs::path joinRelative(const fs::path& folder, const std::string& relative) { return folder / fs::path(relative); }

bool staysInside(const fs::path& folder, const std::string& relative) {
    fs::path at = folder;
    // Tests each step from the top: for "a/b/c" it looks at "a", "a/b" and "a/b/c", so a link as
    // the last part is refused too. folder itself is not tested.
    for (const fs::path& part : fs::path(relative)) {
        at /= part;
        std::error_code ec;
        const fs::file_status s = fs::symlink_status(at, ec);
        if (ec || !fs::exists(s)) return true; // nothing further exists to lead elsewhere
        if (fs::is_symlink(s)) return false;
    }
    return true;
}

} // namespace vorn::update

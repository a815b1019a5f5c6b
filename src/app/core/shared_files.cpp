#include "app/core/shared_files.h"

#include <sstream>
#include <unordered_map>

#include "app/core/file_read.h"
#include "app/core/log.h"

namespace vorn {
namespace fs = std::filesystem;
namespace {

// Keys are the paths' own bytes: a name on Linux is a byte string in no particular encoding,
// so nothing is converted (a name that is not UTF-8 is as good as any).
struct SharedTable {
    std::unordered_map<std::string, fs::path> entries;
    std::string rootKey; // folded data folder, ending in "/"
    fs::path root;       // absolute, normalised data folder
};

// Written once on the main thread before any reader runs, then only read.
SharedTable& table() {
    static SharedTable* t = new SharedTable();
    return *t;
}

fs::path absoluteNormal(const fs::path& p) {
    std::error_code ec;
    fs::path a = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec) return {};
    return a.lexically_normal();
}

} // namespace

// ASCII letters only: what the C library's lower-casing does in the "C" locale the game
// runs in, without decoding the bytes.
std::string foldCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string foldedAbsolutePath(const fs::path& path) {
    fs::path a = absoluteNormal(path);
    return foldCase(a.native());
}

void loadSharedFiles(const fs::path& dataFolder) {
    auto& t = table();
    t.entries.clear();
    fs::path listFile = dataFolder / "SHARED.txt";
    // Only a regular file: a list that is a device (/dev/zero) or a pipe is never read.
    std::string text, why;
    const FileRead read = readRegularFile(listFile, text, why);
    if (read == FileRead::Unreadable)
        logWarn("shared files: {} cannot be read ({}): none used", listFile.string(), why);
    if (read != FileRead::Read) return;
    std::istringstream in(std::move(text));
    t.rootKey = foldedAbsolutePath(dataFolder);
    if (t.rootKey.empty() || t.rootKey.back() != '/') t.rootKey += '/';
    t.root = absoluteNormal(dataFolder);

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string keyText = line.substr(0, tab);
        std::string targetText = line.substr(tab + 1);
        fs::path target = pathFromUtf8(targetText);
        // A list that arrives with the data must not send reads outside the data folder.
        fs::path normal = target.lexically_normal();
        if (target.is_absolute() || target.has_root_name() || target.has_root_directory() || normal.empty() ||
            *normal.begin() == "..") {
            logWarn("shared files: {} refused: {} leaves the data folder", keyText, targetText);
            continue;
        }
        std::string key = std::move(keyText);
        for (char& c : key)
            if (c == '\\') c = '/';
        key = foldCase(std::move(key));
        t.entries[key] = t.root / normal;
    }
    logInfo("shared files: {} stored once ({})", t.entries.size(), listFile.string());
}

std::optional<fs::path> sharedCopyOf(const fs::path& path) {
    auto& t = table();
    if (t.entries.empty()) return std::nullopt;
    std::string k = foldedAbsolutePath(path);
    if (k.size() <= t.rootKey.size() || k.compare(0, t.rootKey.size(), t.rootKey) != 0) return std::nullopt;
    auto it = t.entries.find(k.substr(t.rootKey.size()));
    if (it == t.entries.end()) return std::nullopt;
    return it->second;
}

fs::path redirectToShared(const fs::path& path) {
    if (auto c = sharedCopyOf(path)) return *c;
    return path;
}

bool fileExists(const fs::path& path) {
    try {
        if (sharedCopyOf(path)) return true;
        std::error_code ec;
        bool e = fs::exists(path, ec);
        return e && !ec;
    } catch (...) {
        return false;
    }
}

} // namespace vorn

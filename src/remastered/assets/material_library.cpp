#include "remastered/assets/material_library.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "app/core/log.h"

namespace vorn::remastered {
namespace {
std::atomic<bool> g_portable{false};
std::atomic<bool> g_packaged{false};
} // namespace

std::string materialKey(const std::filesystem::path& texture, const std::filesystem::path& root) {
    std::filesystem::path p = texture.lexically_normal();
    if (!root.empty()) {
        const std::filesystem::path rel = p.lexically_relative(root.lexically_normal());
        if (!rel.empty() && *rel.begin() != "..") p = rel;
    }
    std::string key = p.generic_string();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

void DdsCache::setPortable(bool on) { g_portable = on; }
void DdsCache::setPackaged(bool on) { g_packaged = on; }
bool DdsCache::portable() { return g_portable; }
bool DdsCache::packaged() { return g_packaged; }

MaterialLibrary::MaterialLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {
    logInfo("materials: material sets are not part of this build yet; every texture draws with its own map ({})",
            folder_.string());
}

const MaterialSet* MaterialLibrary::materialFor(const gl::Texture*) const { return nullptr; }

bool MaterialLibrary::decodePending(const gl::Texture*) const { return false; }

int MaterialLibrary::restoreOriginals() { return 0; }

} // namespace vorn::remastered

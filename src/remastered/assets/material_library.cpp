/*
 * Pairs original textures, by name, with PBR materials read from folders listed in an index file.
 * Asking for a texture's material starts a decode on a worker thread, which also uploads the maps
 * when a loader with its own GL context exists. The main thread collects finished decodes, uploads
 * what is still in memory, and keeps the outcome under the name, failures included. A stage
 * counter stamped on each request tells which sets a later clean-up may drop. Originals that
 * gained a material can be shrunk to save video memory and read again from disk afterwards.
 */
#include "remastered/assets/material_library.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/file_read.h"
#include "app/core/log.h"
#include "app/core/shared_files.h"
#include "app/core/switches.h"
#include "diagnostics/file_trace.h"
#include "diagnostics/gpu/vram_census.h"
#include "gl/image_file.h"
#include "gl/loader.h"
#include "platform/threads.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// A number key: its default when absent, a failure when not a number.
float numberOr(const json& object, const char* key, float fallback) {
    // A key that is present but null is not a number either, so it throws rather than giving the
    // fallback. readMaterial catches the exception and marks the material incomplete.
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return it->get<float>();
}

// Needs a current GL context. The names are asked for one by one because core profiles no longer
// offer the single extension string.
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Offered by the driver: immutable storage (asked once per thread's context; both contexts
// share one driver).
bool textureStorage() {
    static const bool on = hasExtension("GL_ARB_texture_storage");
    return on;
}

constexpr double kMegabyte = 1024.0 * 1024.0;

// A map's BC7 levels as the RGBA8 texels they decode to, each level in place.
void decodeBc7Map(MaterialMap& map) {
    // Clearing the flag makes uploadMaterialTexture treat the levels as plain RGBA8. A map that
    // was never compressed is left as it is.
    if (!map.bc7) return;
    for (MapLevel& l : map.levels) l.bytes = DdsCache::decodeImage(l.bytes.data(), l.width, l.height);
    map.bc7 = false;
}

} // namespace

// Matches any part of the lower-cased name, so "llvmpipe (LLVM, 256 bits)" counts as a software
// renderer. The characters pass through unsigned char because std::tolower is undefined for
// negative values.
bool softwareRasteriser(std::string_view renderer) {
    std::string name(renderer);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* cpu :
         {"llvmpipe", "softpipe", "software rasterizer", "swr (", "gdi generic", "microsoft basic render"})
        if (name.find(cpu) != std::string::npos) return true;
    return false;
}

// Decided at the first call and kept for the whole run, so that call needs a current context. A
// null renderer string is taken as empty, which matches no software renderer.
bool anisotropicFiltering() {
    static const bool on = [] {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return hasExtension("GL_EXT_texture_filter_anisotropic") && !softwareRasteriser(renderer ? renderer : "");
    }();
    return on;
}

// Normalises by text alone, without looking at the disk: "Tex/./old/../A.PNG" becomes "tex/a.png"
// where the separator is a slash. shrinkOriginals looks these keys up in quarteredKeys, so that
// set must hold the same form.
std::string materialKey(const std::filesystem::path& path) {
    std::string key = path.lexically_normal().string();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

// Throws on malformed JSON, on a wrong type where one is checked, and when "generated" is missing.
// Values absent from the text take the fallbacks given here or the defaults of MaterialValues.
MaterialValues readMaterialValues(const std::string& text) {
    const json j = json::parse(text);
    if (!j.is_object()) throw std::runtime_error("not an object");
    MaterialValues v;
    v.uvScale = numberOr(j, "uvScale", 1);
    // Something other than an array of two is ignored and the defaults stay, but an array of two
    // that holds a non-number fails the whole material.
    if (const auto p = j.find("planar"); p != j.end() && p->is_array() && p->size() == 2) {
        if (!(*p)[0].is_number() || !(*p)[1].is_number()) throw std::runtime_error("\"planar\" holds no numbers");
        v.planar[0] = (*p)[0].get<float>();
        v.planar[1] = (*p)[1].get<float>();
    }
    if (const auto r = j.find("roadLayer"); r != j.end()) {
        if (!r->is_boolean()) throw std::runtime_error("\"roadLayer\" is not a boolean");
        v.roadLayer = r->get<bool>();
    }
    v.relief = numberOr(j, "relief", 1);
    v.eyeCatchLight = numberOr(j, "eyeCatchLight", 1);
    // Kept between 0.05 and 1: a file that says 0 gives 0.05, and one that says 3 gives 1.
    v.eyeOcclusionOpen = std::clamp(numberOr(j, "eyeOcclusionOpen", 1), 0.05f, 1.0f);
    v.water = numberOr(j, "water", 0);
    v.gem = numberOr(j, "gem", 0);
    // Inside the object a missing key becomes 1. Without the object the four values keep the
    // defaults of MaterialValues.
    if (const auto w = j.find("waterLook"); w != j.end() && w->is_object()) {
        v.waterLook[0] = numberOr(*w, "size", 1);
        v.waterLook[1] = numberOr(*w, "slope", 1);
        v.waterLook[2] = numberOr(*w, "reflect", 1);
        v.waterLook[3] = numberOr(*w, "muck", 1);
    }
    // The hair flag is set only together with a centre. A "hair" object without one is passed
    // over, while a centre that is not three numbers is an error.
    if (const auto hair = j.find("hair"); hair != j.end() && hair->is_object() && hair->contains("centre")) {
        const json& c = (*hair)["centre"];
        if (!c.is_array() || c.size() < 3 || !c[0].is_number() || !c[1].is_number() || !c[2].is_number())
            throw std::runtime_error("\"hair\".\"centre\" is not three numbers");
        v.hair = true;
        v.hairCentre = {c[0].get<float>(), c[1].get<float>(), c[2].get<float>()};
    }
    // The one mandatory part: a file with everything else in order is still refused without it.
    const auto g = j.find("generated");
    if (g == j.end() || !g->is_object()) throw std::runtime_error("no \"generated\"");
    v.parallaxDepth = numberOr(*g, "parallaxDepth", 0);
    v.dirt = numberOr(*g, "dirt", 1);
    v.puddles = numberOr(*g, "puddles", 0);
    return v;
}

// ----- One folder's decode and upload -----

bool MaterialLibrary::classesWanted() {
    // The switches are read at the first call only, so a later change to them has no effect here.
    static const bool wanted = switches::set(Switch::Tour) || switches::integer(Switch::ModernDebug, 0) == 28;
    return wanted;
}

// Loads one map of a material and adds to the tallies in d. It reads no library member, which lets
// it run on a worker; options is the copy made when the decode was started.
bool MaterialLibrary::loadMap(const std::filesystem::path& folder, const std::string& folderName,
                              const MaterialOptions& options, const char* file, int kind, MaterialMap& map,
                              Decoded& d) {
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::path cache = DdsCache::cachePath(options.cacheDir, folderName, file);
    std::string note;
    // A cache file that leads out of the cache folder (a link, or a folder's link) is neither
    // read nor written: the map is made from its PNG and kept in memory only.
    if (options.useBc7 && !options.cacheDir.empty() && !cache.empty() &&
        !DdsCache::leadsInside(options.cacheDir, cache)) {
        note = cache.string() + " leads out of the cache folder: made from its PNG, not kept";
        cache.clear();
    } else if (options.useBc7 && !options.cacheDir.empty() && cache.empty()) {
        // Reached when cachePath gave back an empty path. The load below then goes on with no
        // cache file.
        note = "the material folder \"" + folderName + "\" leads out of the cache folder: its maps are not kept";
    }
    std::string message;
    const bool loaded =
        DdsCache::load(folder / file, cache, kind, options.useBc7, options.maxMapSize, map, &message);
    if (!loaded) return false;
    // Both texts go into one warning: the note on the cache path first, then what the load itself
    // reported. A map that fails to load returns before this, so its note is not logged.
    if (!note.empty()) message = message.empty() ? note : note + "; " + message;
    if (!message.empty()) logWarn("materials: {}", message);
    // With BC7 switched off, a map that did not come from the cache counts in neither tally. The
    // seconds cover the whole call, reading and decoding included.
    if (map.fromCache) {
        ++d.mapsFromCache;
    } else if (options.useBc7) {
        ++d.mapsMade;
        d.secondsMaking += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return true;
}

// The first map that fails stops the loading of those after it, since all three are needed. The
// result can be incomplete yet hold some pixels, so callers must look at complete before using
// them.
MaterialLibrary::Decoded MaterialLibrary::readMaterial(const std::filesystem::path& folder,
                                                       const std::string& folderName,
                                                       const MaterialOptions& options) {
    Decoded d;
    d.complete = loadMap(folder, folderName, options, "albedo.png", 0, d.albedo, d) &&
                 loadMap(folder, folderName, options, "packed_nh.png", 1, d.normalHeight, d) &&
                 loadMap(folder, folderName, options, "packed_orms.png", 1, d.orms, d);
    // Counted here, so that a set uploaded on the loader's context counts like one uploaded
    // on the main thread.
    if (d.complete)
        for (const MaterialMap* m : {&d.albedo, &d.normalHeight, &d.orms})
            if (!m->bc7) ++d.mapsUncompressed;
    // Done after the count above, so a BC7 map expanded here does not count as uncompressed.
    if (d.complete && options.decodeBc7)
        for (MaterialMap* m : {&d.albedo, &d.normalHeight, &d.orms}) decodeBc7Map(*m);
    // This picture is optional: when it cannot be decoded, its pixels stay empty and the material
    // remains complete.
    if (classesWanted() && fileExists(folder / "classes.png")) {
        gl::DecodedImage px;
        std::string why;
        if (gl::decodeImageFile(redirectToShared(folder / "classes.png"), gl::PixelBits::Eight, px, why)) {
            d.classesPixels.assign(px.pixels.get(), px.pixels.get() + size_t(px.width) * size_t(px.height) * 4);
            d.classesWidth = px.width;
            d.classesHeight = px.height;
        }
    }
    std::string text, why;
    // A missing or unreadable file and bad JSON end the same way, as an incomplete material. The
    // reason itself is not passed on.
    try {
        if (readRegularFile(redirectToShared(folder / "material.json"), text, why) != FileRead::Read)
            throw std::runtime_error(why);
        d.values = readMaterialValues(text);
    } catch (const std::exception&) {
        d.complete = false;
    }
    return d;
}

// Runs on a worker thread. The result comes back either with set filled and its textures uploaded,
// or with set empty and the pixels still in memory for makeReady to upload.
MaterialLibrary::Decoded MaterialLibrary::decodeAndMake(std::filesystem::path folder, std::string folderName,
                                                        MaterialOptions options) {
    Decoded d;
    // Nothing of a decode reaches the main thread as an exception (a map too large for the
    // memory left, say): the material is then incomplete and drawn plainly.
    try {
        d = readMaterial(folder, folderName, options);
    } catch (const std::exception&) {
        d = Decoded{};
    }
    gl::Loader* loader = gl::Loader::instance();
    if (!d.complete || !loader || !loader->hasGlContext()) return d;
    auto set = std::make_unique<MaterialSet>();
    std::promise<double> uploaded;
    std::future<double> done = uploaded.get_future();
    // Both callbacks refer to locals of this function, so it must not return before one of them
    // has run; done.get() below waits for that. Each sets the promise once, and -1 means that
    // nothing was uploaded.
    const bool accepted = loader->postGl(
        [&] {
            const double mb = uploadMaterialSet(d, *set);
            // The set is used next on another context. Waiting here means the texture data has
            // fully arrived before the main thread hears of it.
            glFinish();
            uploaded.set_value(mb);
        },
        [&] { uploaded.set_value(-1); });
    // A refused or dropped upload is no failure: d still holds its pixels, and the main thread
    // uploads them later.
    if (!accepted) return d;
    const double mb = done.get();
    if (mb < 0) return d;
    d.set = std::move(set);
    d.megabytes = mb;
    // The video memory holds the maps now, so the copies are let go here. Otherwise each finished
    // decode would keep its pixels until makeReady came to it.
    d.albedo = d.normalHeight = d.orms = MaterialMap{};
    d.classesPixels.clear();
    d.classesPixels.shrink_to_fit();
    return d;
}

// Returns the megabytes the texture takes, or 0 for a map without levels, in which case no texture
// is made. A lone RGBA8 level has its mipmaps generated by GL; anything else is uploaded level by
// level as given.
double MaterialLibrary::uploadMaterialTexture(gl::Texture& texture, const MaterialMap& map) {
    if (map.levels.empty()) return 0;
    const bool storage = textureStorage();
    if (!map.bc7 && map.levels.size() == 1) {
        const MapLevel& l = map.levels.front();
        gl::TextureDesc desc;
        desc.mipmaps = true;
        // Created without pixels, which follow in strips. The GL calls below act on the bound
        // texture, so they count on create leaving this one bound.
        texture.create(l.width, l.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, desc);
        if (storage) {
            // The full chain down to 1x1, which glGenerateMipmap fills: 1024x512 gives log2(1024)
            // + 1 = 11 levels.
            const int levels = int(std::floor(std::log2(double(std::max(l.width, l.height))))) + 1;
            glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, l.width, l.height);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Strips of 256 rows, each flushed, split a large upload into smaller pieces: 1000 rows go
        // up as 256, 256, 256 and 232.
        for (int y = 0; y < l.height; y += 256) {
            const int rows = std::min(256, l.height - y);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, l.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                            l.bytes.data() + size_t(y) * size_t(l.width) * 4);
            glFlush();
        }
        glGenerateMipmap(GL_TEXTURE_2D);
        glFlush();
        // Four bytes a texel, and a third more for the mipmaps: 1024x1024 comes to about 5.33 MB.
        return double(l.width) * l.height * 4 * 4 / 3 / kMegabyte;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = map.bc7 ? GL_COMPRESSED_RGBA_BPTC_UNORM : GL_RGBA8;
    // Must stay a multiple of 4, because a compressed update has to start on a 4x4 block boundary.
    const int strip = map.bc7 ? 512 : 256;
    double bytes = 0;
    // Immutable storage fixes size, format and level count at once, so the levels are then filled
    // by sub-image calls. Without it, each level is defined and filled in a single call.
    if (storage)
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(map.levels.size()), format, map.levels[0].width, map.levels[0].height);
    for (size_t i = 0; i < map.levels.size(); ++i) {
        const MapLevel& l = map.levels[i];
        bytes += double(l.bytes.size());
        const GLint level = GLint(i);
        if (!storage) {
            if (map.bc7)
                glCompressedTexImage2D(GL_TEXTURE_2D, level, format, l.width, l.height, 0, GLsizei(l.bytes.size()),
                                       l.bytes.data());
            else
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             l.bytes.data());
            continue;
        }
        // BC7 stores 16 bytes for each 4x4 block, with partial blocks rounded up: a width of 1024
        // gives 256 blocks or 4096 bytes, and a width of 2 still takes one block.
        const size_t rowBlocks = size_t((l.width + 3) / 4) * 16;
        // For BC7 the source offset counts rows of blocks: at y = 512 and a width of 1024 it is
        // 128 * 4096 = 524288 bytes. Small levels fit in one strip and skip the flush.
        for (int y = 0; y < l.height; y += strip) {
            const int rows = std::min(strip, l.height - y);
            if (map.bc7)
                glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, y, l.width, rows, format,
                                          GLsizei(size_t((rows + 3) / 4) * rowBlocks),
                                          l.bytes.data() + size_t(y / 4) * rowBlocks);
            else
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, y, l.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                                l.bytes.data() + size_t(y) * size_t(l.width) * 4);
            if (l.height > strip) glFlush();
        }
    }
    // The chain may stop before 1x1. Without this limit GL would expect the missing levels and
    // treat the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(map.levels.size()) - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glFlush();
    texture.adopt(id, map.width, map.height, map.hasAlpha, true);
    return bytes / kMegabyte;
}

// Needs a current context, and runs on the loader's or on the main thread. The sum returned covers
// the three main maps and leaves out the classes map.
double MaterialLibrary::uploadMaterialSet(Decoded& d, MaterialSet& set) {
    double mb = uploadMaterialTexture(set.normalHeightMap, d.normalHeight);
    mb += uploadMaterialTexture(set.albedoMap, d.albedo);
    mb += uploadMaterialTexture(set.ormsMap, d.orms);
    // These point into the set itself, so a set must not be copied or moved after this. Its owners
    // pass the unique_ptr along, which leaves the object where it is.
    set.albedo = &set.albedoMap;
    set.normalHeight = &set.normalHeightMap;
    set.orms = &set.ormsMap;
    if (!d.classesPixels.empty()) {
        gl::TextureDesc desc;
        // Without linear filtering, neighbouring texels are not blended into values that appear in
        // neither.
        desc.linear = false;
        set.classesMap.create(d.classesWidth, d.classesHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                              d.classesPixels.data(), desc);
        set.classes = &set.classesMap;
        set.hasClasses = true;
    }
    if (anisotropicFiltering()) {
        for (const gl::Texture* t : {&set.albedoMap, &set.normalHeightMap, &set.ormsMap}) {
            glBindTexture(GL_TEXTURE_2D, t->id);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return mb;
}

// ----- The library -----

MaterialLibrary::MaterialLibrary(std::filesystem::path folder) : folder_(std::move(folder)) { readIndex(); }

MaterialLibrary::~MaterialLibrary() {
    // Decodes still running are waited for: they write into their own results only.
    for (auto& [name, p] : pending_)
        if (p.result.valid()) p.result.wait();
}

// Failure here is not fatal: the library goes on with the names it has, perhaps none. An entry
// that is not a string ends the reading but keeps those before it, while a refused folder name
// skips that entry alone.
void MaterialLibrary::readIndex() {
    const std::filesystem::path file = folder_ / "index.json";
    std::string text, why;
    switch (readRegularFile(redirectToShared(file), text, why)) {
    case FileRead::Read: break;
    case FileRead::Missing: logWarn("materials: no {} (run tools/materials/matgen build)", file.string()); return;
    case FileRead::Unreadable: logWarn("materials: {}: cannot be read ({})", file.string(), why); return;
    }
    try {
        const json j = json::parse(text);
        if (!j.is_object() || !j.contains("materials")) throw std::runtime_error("no \"materials\"");
        const json& m = j["materials"];
        if (!m.is_object()) throw std::runtime_error("\"materials\" is not an object");
        for (const auto& [name, value] : m.items()) {
            if (!value.is_string()) throw std::runtime_error("\"" + name + "\" names no folder");
            // A folder stays inside the materials folder, as the texture index's files do.
            const std::string folder = value.get<std::string>();
            if (!acceptAssetName(folder, "materials index '" + name + "'")) continue;
            index_[name] = folder;
        }
    } catch (const std::exception& e) {
        logWarn("materials: invalid index.json ({})", e.what());
    }
    logInfo("materials: {} PBR materials in {}", index_.size(), folder_.string());
}

// Holds at most four different textures for one name, and only a texture added here can be queued
// for shrinking. While a decode is pending shrink is false, because makeReady queues the whole
// list if the material turns out complete.
void MaterialLibrary::addRequester(std::vector<const gl::Texture*>& list, const gl::Texture* texture, bool shrink) {
    if (list.size() >= 4 || std::find(list.begin(), list.end(), texture) != list.end()) return;
    list.push_back(texture);
    if (shrink && options_.quarterOriginals) toShrink_.push_back(texture);
}

// Null can mean no material, a failed one, or one still being decoded, so callers ask again later.
// The pointer returned stays good until releaseUnused drops the set.
const MaterialSet* MaterialLibrary::materialFor(const gl::Texture* texture) {
    if (!texture || texture->name.empty()) return nullptr;
    const std::string& name = texture->name;
    // An entry with an empty set is a remembered "no", which keeps a failed or unlisted name from
    // being looked up or decoded again.
    if (auto m = made_.find(name); m != made_.end()) {
        m->second.lastUse = stageGeneration_;
        if (m->second.set) addRequester(m->second.requesters, texture, true);
        return m->second.set.get();
    }
    if (auto p = pending_.find(name); p != pending_.end()) {
        p->second.lastUse = stageGeneration_;
        addRequester(p->second.requesters, texture, false);
        return nullptr;
    }
    const auto entry = index_.find(name);
    if (texture->id) diagnostics::labelGlTexture(texture->id, (entry == index_.end() ? "orig:" : "orig+mat:") + name);
    if (entry == index_.end()) {
        made_[name].lastUse = stageGeneration_;
        return nullptr;
    }
    Pending& p = pending_[name];
    // The lambda takes copies of folder, name and options, so the worker shares no state with the
    // library while it runs.
    p.result = platform::runAsync([folder = folder_ / entry->second, name = entry->second, options = options_] {
        return decodeAndMake(folder, name, options);
    });
    p.requesters = {texture};
    p.lastUse = stageGeneration_;
    return nullptr;
}

// Tells the "still decoding" null of materialFor from a final one.
bool MaterialLibrary::decodePending(const gl::Texture* texture) const {
    return texture && pending_.count(texture->name) > 0;
}

// Turns at most maxCount finished decodes into entries of made_ and returns how many, incomplete
// ones included. Call it on the thread that owns the main GL context, since sets not yet uploaded
// are uploaded here.
int MaterialLibrary::makeReady(int maxCount) {
    int turned = 0;
    for (auto it = pending_.begin(); it != pending_.end() && maxCount > 0;) {
        // A wait of zero seconds only asks. A decode that is still running stays pending and uses
        // up none of maxCount.
        if (it->second.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        Decoded d = it->second.result.get();
        counters_.mapsFromCache += d.mapsFromCache;
        counters_.mapsMade += d.mapsMade;
        counters_.secondsMaking += d.secondsMaking;
        if (d.complete) counters_.mapsUncompressed += d.mapsUncompressed;
        Made made;
        made.requesters = it->second.requesters;
        made.lastUse = it->second.lastUse;
        // Names become pending only after being found in index_, so this lookup adds no entry.
        const std::string& folderName = index_[it->first];
        if (d.complete) {
            if (d.set) {
                made.set = std::move(d.set);
                made.megabytes = d.megabytes;
            } else {
                made.set = std::make_unique<MaterialSet>();
                made.megabytes = uploadMaterialSet(d, *made.set);
            }
            MaterialSet& s = *made.set;
            const MaterialValues& v = d.values;
            s.parallaxDepth = v.parallaxDepth;
            s.uvScale = v.uvScale;
            s.dirt = v.dirt;
            s.puddles = v.puddles;
            s.planar[0] = v.planar[0];
            s.planar[1] = v.planar[1];
            s.roadLayer = v.roadLayer;
            s.relief = v.relief;
            s.water = v.water;
            s.gem = v.gem;
            std::copy(std::begin(v.waterLook), std::end(v.waterLook), s.waterLook);
            s.hair = v.hair;
            s.hairCentre = v.hairCentre;
            s.eyeCatchLight = v.eyeCatchLight;
            s.eyeOcclusionOpen = v.eyeOcclusionOpen;
            diagnostics::labelGlTexture(s.albedoMap.id, "mat:" + folderName + ":albedo");
            diagnostics::labelGlTexture(s.normalHeightMap.id, "mat:" + folderName + ":normal+height");
            diagnostics::labelGlTexture(s.ormsMap.id, "mat:" + folderName + ":orms");
            if (options_.quarterOriginals)
                toShrink_.insert(toShrink_.end(), made.requesters.begin(), made.requesters.end());
        } else {
            logWarn("materials: {} incomplete, using the plain texture", (folder_ / folderName).string());
        }
        // Must come before the erase, which destroys the key that it->first refers to. An
        // incomplete material is stored too, with an empty set.
        made_[it->first] = std::move(made);
        it = pending_.erase(it);
        --maxCount;
        ++turned;
    }
    return turned;
}

// Once every decode is finished, a limit equal to the number pending lets makeReady take them all
// in one pass.
int MaterialLibrary::finishPending() {
    for (auto& [name, p] : pending_) p.result.wait();
    return makeReady(int(pending_.size()));
}

// From here on each set counts as unused until materialFor asks for it again. The copy of the
// counters is the zero point for loadStats.
void MaterialLibrary::beginStage() {
    ++stageGeneration_;
    atStageStart_ = counters_;
}

// The counters run on across stages, so the difference is this stage's share: 12 at its start and
// 15 now gives 3.
MaterialLibrary::LoadStats MaterialLibrary::loadStats() const {
    return {counters_.mapsFromCache - atStageStart_.mapsFromCache, counters_.mapsMade - atStageStart_.mapsMade,
            counters_.mapsUncompressed - atStageStart_.mapsUncompressed,
            counters_.secondsMaking - atStageStart_.secondsMaking};
}

// Call it after the new stage has asked for its materials; straight after beginStage it would drop
// every set. In stage 3 a set last used in stage 2 goes and one used in stage 3 stays. Entries
// with an empty set are kept as remembered answers.
MaterialLibrary::Released MaterialLibrary::releaseUnused() {
    Released r;
    if (!options_.releaseUnused) return r;
    for (auto it = made_.begin(); it != made_.end();) {
        if (it->second.set && it->second.lastUse < stageGeneration_) {
            ++r.count;
            r.megabytes += it->second.megabytes;
            it = made_.erase(it);
        } else {
            ++it;
        }
    }
    return r;
}

// Replaces large opaque originals with a version a quarter as wide and high. Needs the GL context,
// and works through the queue filled by addRequester and makeReady.
MaterialLibrary::Shrunk MaterialLibrary::shrinkOriginals() {
    Shrunk s;
    for (const gl::Texture* t : toShrink_) {
        // The texture is noted before the other checks, so one that is passed over below is not
        // examined again until restoreOriginals clears the record.
        if (!t || !t->id || !shrunkenSet_.insert(t).second) continue;
        if (std::max(t->width, t->height) < 512) continue;
        if (!options_.quarteredKeys.empty() && !t->path.empty() &&
            options_.quarteredKeys.count(materialKey(t->path)) > 0)
            continue;
        glBindTexture(GL_TEXTURE_2D, t->id);
        GLint immutable = 0, format = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // Immutable storage cannot be given a new size by glTexImage2D, and formats other than
        // RGBA8 are left alone.
        if (immutable || (format != GL_RGBA8 && format != GL_RGBA)) continue;
        // With mipmaps the opacity test reads level 1, a quarter of the texels of level 0.
        const int test = t->hasMips ? 1 : 0;
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, test, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, test, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0) continue;
        // Rows must be packed tightly to fit the buffer: at the default alignment of 4, a row of
        // 683 alpha bytes would take 684 and run past its end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> alpha(size_t(w) * size_t(h));
        glGetTexImage(GL_TEXTURE_2D, test, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        if (std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; })) continue;
        std::vector<uint8_t> quarter;
        int qw = 0, qh = 0;
        // Level 2 already is the quarter size: 2048x1024 gives 512x256.
        if (t->hasMips) {
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &qw);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_HEIGHT, &qh);
            if (qw <= 0 || qh <= 0) continue;
            quarter.resize(size_t(qw) * size_t(qh) * 4);
            glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, quarter.data());
        } else {
            qw = t->width;
            qh = t->height;
            quarter.resize(size_t(qw) * size_t(qh) * 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, quarter.data());
            // Without mipmaps the full image is halved twice, 1024x512 to 512x256 to 256x128,
            // stopping early at 1x1.
            for (int i = 0; i < 2 && (qw > 1 || qh > 1); ++i) {
                MapLevel half = downsampleHalf(quarter.data(), qw, qh);
                quarter = std::move(half.bytes);
                qw = half.width;
                qh = half.height;
            }
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, qw, qh, 0, GL_RGBA, GL_UNSIGNED_BYTE, quarter.data());
        if (t->hasMips) glGenerateMipmap(GL_TEXTURE_2D);
        ++s.count;
        // Width and height in the texture object still give the full size, as only the GL image
        // was replaced. For 2048x2048 with mipmaps that is about 21.3 MB before and a sixteenth,
        // 1.3 MB, after.
        const double before = double(t->width) * t->height * 4 * (t->hasMips ? 4.0 / 3.0 : 1.0) / kMegabyte;
        s.megabytesBefore += before;
        s.megabytesAfter += before / 16;
        // The bare pointer is used again by restoreOriginals, so the texture object has to live
        // until then.
        shrunken_.push_back(t);
        if (fileTraceOn() && !t->path.empty()) traceFileKind('Q', t->path);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    toShrink_.clear();
    return s;
}

// Files are decoded on worker threads, while the uploads happen here in order, on the GL thread.
// Returns how many textures got their full size back.
int MaterialLibrary::restoreOriginals() {
    struct Read {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
    };
    std::vector<std::future<Read>> reads;
    reads.reserve(shrunken_.size());
    for (const gl::Texture* t : shrunken_) {
        if (t->path.empty()) {
            // An empty future holds the place of a texture without a file, so that reads[i] always
            // belongs to shrunken_[i]. The loop below skips it through valid().
            reads.emplace_back();
            continue;
        }
        reads.push_back(platform::runAsync([path = t->path] {
            Read r;
            gl::DecodedImage px;
            std::string why;
            if (gl::decodeImageFile(redirectToShared(path), gl::PixelBits::Eight, px, why)) {
                r.width = px.width;
                r.height = px.height;
                r.pixels.assign(px.pixels.get(), px.pixels.get() + size_t(r.width) * size_t(r.height) * 4);
            }
            return r;
        }));
    }
    int count = 0;
    for (size_t i = 0; i < shrunken_.size(); ++i) {
        if (!reads[i].valid()) continue;
        const Read r = reads[i].get();
        // The texture cache owns the original; the library only gives it its pixels back.
        gl::Texture& t = const_cast<gl::Texture&>(*shrunken_[i]);
        if (r.pixels.empty()) {
            logWarn("materials: {} not read again: it stays smaller", t.path.string());
            continue;
        }
        gl::TextureDesc desc;
        desc.mipmaps = t.hasMips;
        t.create(r.width, r.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, r.pixels.data(), desc);
        ++count;
    }
    // Clearing both lists lets shrinkOriginals take these textures again if they are queued later.
    shrunken_.clear();
    shrunkenSet_.clear();
    return count;
}

} // namespace vorn::remastered

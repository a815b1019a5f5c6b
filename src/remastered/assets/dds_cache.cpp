/*
 * Turns a PNG into a chain of mip levels and keeps the chain in a DDS file, so that later loads
 * can read that file instead. A load stamps the source by size and write time and tries the cache
 * file against the stamp; on a miss it decodes the PNG, encodes the levels, writes them all and
 * hands out those within the size limit. Writer and reader share fixed header offsets, some of
 * which carry the stamp, the map kind, a tag and a version. Two process-wide flags change the
 * check: portable ignores the write time, and packaged, with the cache in use, does without the
 * source. Separate gates limit how many loads decode and how many images are encoded at once.
 */
#include "remastered/assets/dds_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/shared_files.h"
#include "gl/image.h"
#include "gl/image_file.h"
#include "platform/files.h"
#include "platform/system.h"
#include "remastered/assets/bc7/bc7_level.h"

namespace vorn::remastered {
namespace fs = std::filesystem;
namespace {

// Atomic, so that loads on other threads can read the flags while they are being set.
std::atomic<bool> g_portable{false};
std::atomic<bool> g_packaged{false};

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, both UTC.
constexpr int64_t kEpoch1601 = 116444736000000000LL;

// Writes the low byte first whatever the processor's byte order: 0x2100F becomes 0F 10 02 00. The
// string must already reach past the last byte written, since nothing is appended.
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would run into the sign bit.
uint32_t get32(const uint8_t* b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
uint64_t get64(const uint8_t* b, size_t at) { return uint64_t(get32(b, at)) | (uint64_t(get32(b, at + 4)) << 32); }

// BC7 stores 16 bytes per 4 x 4 block and rounds partial blocks up, so a 5 x 5 level takes 2 x 2 x
// 16 = 64 bytes and a 1 x 1 level still takes 16. Uncompressed texels take 4 bytes each.
uint64_t levelBytes(int width, int height, bool bc7) {
    if (bc7) return uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * 16;
    return uint64_t(width) * uint64_t(height) * 4;
}

// Counts the levels down to 1 x 1 by halving the longer side and rounding down: 8 x 2 gives 8, 4,
// 2, 1, so 4 levels, and 5 x 3 gives 3. buildMipChain makes the same number.
int chainLength(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

// The file a path names: the one at the path when something is there, else the data
// folder's stored copy of it. A PNG's stamp, its decode and its cache file's read all take
// the file this gives, so a stored copy is stamped and read alike.
fs::path fileAt(const fs::path& path) {
    std::error_code ec;
    // The link itself is tested, not its target, so a link whose target is gone still counts as
    // something at the path and is not replaced by the stored copy.
    if (fs::exists(fs::symlink_status(path, ec))) return path;
    return redirectToShared(path);
}

bool anyAlphaBelowOpaque(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] < 255) return true;
    return false;
}

// Where a path leads: the links of its folders and of its last component followed.
fs::path resolvedPath(fs::path path) {
    std::error_code ec;
    // The hop limit ends a loop of links, which then gives an empty path. The last component is
    // followed by hand, so a link to a file that does not exist yet still yields the place it
    // points to.
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
        if (ec) return {};
        path = folder / path.filename();
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return {};
        // A relative link counts from the folder that holds the link, not from the working folder.
        path = next.is_absolute() ? next : folder / next;
    }
    return {};
}

} // namespace

void CountingGate::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested again after every wake-up, so a thread that wakes for no reason, or
    // finds the slot already taken, goes back to waiting.
    wake_.wait(lock, [&] { return free_ > 0; });
    --free_;
}

void CountingGate::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    // Notified after the lock is released, so the woken thread does not at once block on the
    // mutex.
    wake_.notify_one();
}

// 16 hardware threads give 8 slots; 4 or fewer, including an unknown count of 0, give 2.
int loadGateSlots(int hardwareThreads) { return std::max(hardwareThreads / 2, 2); }

CountingGate& DdsCache::loadGate() {
    static CountingGate gate(loadGateSlots(platform::hardwareThreads()));
    return gate;
}

// Two images at a time, each with up to bc7LevelWorkers threads: on 16 hardware threads that is 2
// x 4 = 8 encoder threads.
CountingGate& DdsCache::encodeGate() {
    static CountingGate gate(2);
    return gate;
}

void DdsCache::setPortable(bool on) { g_portable = on; }
void DdsCache::setPackaged(bool on) { g_packaged = on; }
bool DdsCache::portable() { return g_portable; }
bool DdsCache::packaged() { return g_packaged; }

fs::path DdsCache::cachePath(const fs::path& cacheFolder, const std::string& materialFolder,
                             const std::string& mapFile) {
    // The index names the folder; a name that climbs out or starts at a root would have the
    // cache written anywhere.
    const fs::path name = fs::path(materialFolder).lexically_normal();
    // Normalising first exposes names that climb: "a/../../b" becomes "../b", and "a/.." becomes
    // ".", the cache folder itself. A refused name gives an empty path, which load treats as
    // having no cache file. The test for an empty name must precede the look at its first
    // component.
    if (cacheFolder.empty() || name.empty() || name.has_root_path() || *name.begin() == ".." || name == ".") return {};
    // Only the stem of the map's file name is kept, so "skin/arm.png" leads to "arm.dds" in the
    // material's folder.
    return cacheFolder / name / (fs::path(mapFile).stem().string() + ".dds");
}

// Follows links on both sides before comparing, so a link inside the folder that points out of it
// fails. The comparison goes by path components, not by text: for the root "/c/cache", the path
// "/c/cache2" is relative "../cache2" and fails too. The folder itself does not count as inside.
bool DdsCache::leadsInside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec || root.empty()) return false;
    const fs::path target = resolvedPath(path);
    if (target.empty()) return false;
    const fs::path rel = target.lexically_relative(root);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool DdsCache::sourceStamp(const fs::path& source, SourceStamp& stamp) {
    stamp = SourceStamp{};
    std::error_code ec;
    const uintmax_t size = fs::file_size(source, ec);
    if (ec) return false;
    stamp.size = uint64_t(size);
    const fs::file_time_type written = fs::last_write_time(source, ec);
    if (ec) return false;
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // The file clock may count from another epoch, so the time is moved to the system clock, which
    // counts from 1970, before the 1601 offset is added. One second after the start of 1970 gives
    // kEpoch1601 + 10000000.
    const auto sys = std::chrono::file_clock::to_sys(written);
    stamp.lastWrite = std::chrono::duration_cast<Ticks>(sys.time_since_epoch()).count() + kEpoch1601;
    return true;
}

// Builds the whole file in memory: a header, then the levels from largest to smallest with nothing
// between them. No level offsets are stored; readFile works them out from the sides and the
// format, so any padding added here would break it.
std::string DdsCache::fileBytes(const SourceStamp& stamp, int kind, bool hasAlpha, const std::vector<MapLevel>& levels,
                                bool bc7) {
    uint64_t data = 0;
    for (const MapLevel& l : levels) data += l.bytes.size();
    // Zero-filled, so header fields not set below are 0.
    std::string b(kHeaderBytes, '\0');
    b.reserve(kHeaderBytes + size_t(data));
    const int width = levels.empty() ? 0 : levels[0].width, height = levels.empty() ? 0 : levels[0].height;
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 8, bc7 ? 0xA1007u : 0x2100Fu);
    put32(b, 12, uint32_t(height));
    put32(b, 16, uint32_t(width));
    // The whole top level's bytes for BC7, one row's bytes otherwise: 65536 against 1024 for a 256
    // x 256 map.
    put32(b, 20, bc7 ? uint32_t(levelBytes(width, height, true)) : uint32_t(width) * 4);
    put32(b, 28, uint32_t(levels.size()));
    // Offsets 32 to 63 lie in words the DDS header reserves, which leaves the rest of the header
    // an ordinary DDS one. readFile compares these fields, so a change to the layout needs a new
    // kVersion to turn old files away.
    put32(b, 32, kTag);
    put32(b, 36, kVersion);
    put64(b, 40, stamp.size);
    put64(b, 48, uint64_t(stamp.lastWrite));
    put32(b, 56, uint32_t(kind));
    put32(b, 60, hasAlpha ? 1 : 0);
    put32(b, 76, 32);
    put32(b, 80, 4);
    std::memcpy(b.data() + 84, "DX10", 4);
    put32(b, 108, 0x401008);
    put32(b, 128, bc7 ? kFormatBc7 : kFormatRgba8);
    put32(b, 132, 3);
    put32(b, 140, 1);
    for (const MapLevel& l : levels) b.append(reinterpret_cast<const char*>(l.bytes.data()), l.bytes.size());
    return b;
}

// Gets the sides without decoding: the first 24 bytes hold the signature, the first chunk's length
// and name, and its width and height. Any failure leaves the given sides untouched.
bool DdsCache::pngSides(const fs::path& png, SourceSides& sides) {
    const platform::OpenedFile opened = platform::openRegularFile(png);
    if (opened.fd < 0) return false;
    uint8_t h[24] = {};
    size_t got = 0;
    // One read may return fewer bytes than asked for, so it goes on until all 24 are there; an
    // interrupted read is repeated, and an end of file or an error stops it.
    while (got < sizeof h) {
        const ssize_t n = ::read(opened.fd, h + got, sizeof h - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(opened.fd);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got < sizeof h || std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    // PNG numbers are stored high byte first: 00 00 04 00 is 1024.
    auto big32 = [&](size_t at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | uint32_t(h[at + 3]);
    };
    const uint32_t w = big32(16), hgt = big32(20);
    // Larger values would not fit the int sides.
    if (w == 0 || hgt == 0 || w > 0x7fffffffu || hgt > 0x7fffffffu) return false;
    sides = {int(w), int(hgt)};
    return true;
}

// Returns false in two ways. A file that is absent, stale or of the other kind leaves the damage
// text alone, so load quietly makes it again; a file that is there but faulty also says why. A
// null stamp or null sides skips that comparison.
bool DdsCache::readFile(const fs::path& cache, const SourceStamp* stamp, int kind, int maxSize, MaterialMap& map,
                        std::string* damage, const SourceSides* sides) {
    auto damaged = [&](const std::string& why) {
        if (damage) *damage = why;
        return false;
    };
    const fs::path file = fileAt(cache);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return false;
    if (!fs::is_regular_file(status)) return damaged(fs::is_directory(status) ? "is a folder" : "is not a file");
    const uintmax_t fileSize = fs::file_size(file, ec);
    if (ec) return damaged("cannot be sized");
    std::ifstream in(file, std::ios::binary);
    if (!in) return damaged("cannot be read");
    uint8_t h[kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(h), std::streamsize(kHeaderBytes));
    if (in.gcount() != std::streamsize(kHeaderBytes))
        return damaged(fileSize == 0 ? "is empty" : "is shorter than its header");

    const uint32_t format = get32(h, 128);
    if (std::memcmp(h, "DDS ", 4) != 0 || get32(h, 4) != 124 || std::memcmp(h + 84, "DX10", 4) != 0 ||
        (format != kFormatBc7 && format != kFormatRgba8) || get32(h, 32) != kTag)
        return damaged("is not a map cache file");
    if (get32(h, 36) != kVersion)
        return damaged("is of version " + std::to_string(get32(h, 36)) + ", not " + std::to_string(kVersion));
    if (get32(h, 56) != uint32_t(kind)) return false; // a map of the other kind: made again
    const uint32_t mips = get32(h, 28), height32 = get32(h, 12), width32 = get32(h, 16);
    // The header sizes what is read: sides and levels within what a map can have, and the
    // levels' bytes there in the file, before anything is allocated.
    if (mips == 0 || width32 == 0 || height32 == 0 || width32 > uint32_t(kLargestSide) ||
        height32 > uint32_t(kLargestSide) || mips > uint32_t(chainLength(int(width32), int(height32))))
        return damaged("has a header out of range");
    // In portable mode the size alone ties the file to its source.
    if (stamp) {
        if (get64(h, 40) != stamp->size) return false;
        if (!portable() && int64_t(get64(h, 48)) != stamp->lastWrite) return false;
    }
    // A stamp that matches vouches for the PNG, not for the header: a header that lies about
    // the sides or the levels would have a small map read as a huge one.
    if (sides && (int(width32) != sides->width || int(height32) != sides->height))
        return damaged(fmt::format("says {}x{}, not its PNG's {}x{}", width32, height32, sides->width, sides->height));
    // Too many levels were refused above, so this catches chains that stop early: a 1024 x 1024
    // map needs 11 levels, and 10 are refused.
    if (const int whole = chainLength(int(width32), int(height32)); mips != uint32_t(whole))
        return damaged(fmt::format("holds {} of the {} levels of a {}x{} map", mips, whole, width32, height32));
    const bool bc7 = format == kFormatBc7;
    // Added up before any level is allocated. An 8 x 8 BC7 map needs 64 + 16 + 16 + 16 = 112 bytes
    // after the header; extra bytes at the end are accepted.
    uint64_t total = 0;
    {
        int w = int(width32), hgt = int(height32);
        for (uint32_t j = 0; j < mips; ++j) {
            total += levelBytes(w, hgt, bc7);
            w = std::max(1, w / 2);
            hgt = std::max(1, hgt / 2);
        }
    }
    if (uint64_t(fileSize) < kHeaderBytes + total) {
        map = MaterialMap{};
        return damaged("is cut short inside its level data");
    }

    map = MaterialMap{};
    map.bc7 = bc7;
    map.fromCache = true;
    map.hasAlpha = get32(h, 60) != 0;
    int w = int(width32), hgt = int(height32);
    for (uint32_t j = 0; j < mips && in; ++j) {
        const uint64_t bytes = levelBytes(w, hgt, bc7);
        // Levels above the limit are skipped by seeking, except the last, which is read whatever
        // its size so that the map is never empty. With a limit of 256, a 1024 map skips 1024 and
        // 512 and keeps 256 and below.
        if (maxSize < std::max(w, hgt) && j + 1 < mips) {
            in.seekg(std::streamoff(bytes), std::ios::cur);
        } else {
            MapLevel level;
            level.width = w;
            level.height = hgt;
            level.bytes.resize(size_t(bytes));
            in.read(reinterpret_cast<char*>(level.bytes.data()), std::streamsize(bytes));
            if (in.gcount() != std::streamsize(bytes)) break;
            map.levels.push_back(std::move(level));
        }
        w = std::max(1, w / 2);
        hgt = std::max(1, hgt / 2);
    }
    // A short read leaves the stream failed, so a file that shrank after its size was taken ends
    // here, and the levels already read are dropped.
    if (!in || map.levels.empty()) {
        map = MaterialMap{};
        return damaged("is cut short inside its level data");
    }
    // The sides of the largest level kept, which can be smaller than the PNG's.
    map.width = map.levels.front().width;
    map.height = map.levels.front().height;
    return true;
}

bool DdsCache::writeFile(const fs::path& cache, const SourceStamp& stamp, int kind, bool hasAlpha,
                         const std::vector<MapLevel>& levels, bool bc7, std::string* message) {
    if (levels.empty()) {
        if (message) *message = "cannot write " + cache.string() + " (no levels)";
        return false;
    }
    std::string error;
    if (writeFileAtomically(cache, fileBytes(stamp, kind, hasAlpha, levels, bc7), error)) return true;
    // The start of the error text decides the wording, so this depends on rename failures
    // beginning with "rename".
    if (message)
        *message = (error.rfind("rename", 0) == 0 ? "cannot rename to " : "cannot write ") + cache.string() + " (" +
                   error + ")";
    return false;
}

bool DdsCache::readSource(const fs::path& source, SourceImage& image, std::string* message) {
    image = SourceImage{};
    gl::DecodedImage decoded;
    std::string why;
    if (!gl::decodeImageFile(fileAt(source), gl::PixelBits::Eight, decoded, why)) {
        if (message) *message = "cannot read " + source.string();
        return false;
    }
    image.width = decoded.width;
    image.height = decoded.height;
    image.rgba.assign(decoded.pixels.get(), decoded.pixels.get() + size_t(image.width) * size_t(image.height) * 4);
    return true;
}

// The message is not only for failures: a load that returns true can still report a damaged cache
// file or one that could not be written. Several reports are joined by "; ".
bool DdsCache::load(const fs::path& source, const fs::path& cache, int kind, bool useCache, int maxSize,
                    MaterialMap& map, std::string* message) {
    map = MaterialMap{};
    auto say = [&](const std::string& text) {
        if (!message) return;
        if (!message->empty()) *message += "; ";
        *message += text;
    };
    if (message) message->clear();
    if (packaged() && useCache) {
        if (!cache.empty() && readFile(cache, nullptr, kind, maxSize, map)) return true;
        say("no " + cache.string() + " (a package's cache: its maps' PNGs are not carried)");
        return false;
    }
    SourceStamp stamp;
    // Stamped before the decode, so if the PNG gets a new size or time meanwhile, the file written
    // below carries the old stamp and the next load makes it again.
    if (!sourceStamp(fileAt(source), stamp)) {
        say("no " + source.string());
        return false;
    }
    if (useCache && !cache.empty()) {
        std::string damage;
        SourceSides sides;
        // When the sides cannot be read, the cache file is checked without them.
        const bool known = pngSides(fileAt(source), sides);
        if (readFile(cache, &stamp, kind, maxSize, map, &damage, known ? &sides : nullptr)) return true;
        if (!damage.empty()) say(cache.string() + " " + damage + ": made again from its PNG");
    }
    // Taken only after the cache has missed, so loads served from their cache file do not wait.
    // encodeImage takes its own gate while this slot is held; it must not ask for this one, or
    // loads could block each other.
    const GateSlot slot(loadGate());
    SourceImage image;
    std::string unread;
    if (!readSource(source, image, &unread)) {
        map = MaterialMap{};
        say(unread);
        return false;
    }
    map = MaterialMap{};
    // Must come before the texels are moved out of the image below.
    map.hasAlpha = anyAlphaBelowOpaque(image.rgba);
    if (useCache) {
        EncodedImage encoded = encodeImage(image, kind);
        std::string unwritten;
        // The file gets the full chain whatever maxSize is, so a later load with another limit can
        // use it. It is written before the loop below moves the levels away. A failed write is
        // only reported; the map is still returned.
        if (!cache.empty() && !writeFile(cache, stamp, kind, map.hasAlpha, encoded.levels, encoded.bc7, &unwritten))
            say(unwritten);
        map.bc7 = encoded.bc7;
        for (size_t i = 0; i < encoded.levels.size(); ++i) {
            MapLevel& l = encoded.levels[i];
            // Keeps the same levels readFile would, so a fresh load and a cached one give the same
            // map.
            if (std::max(l.width, l.height) <= maxSize || i + 1 == encoded.levels.size())
                map.levels.push_back(std::move(l));
        }
    } else {
        MapLevel level{image.width, image.height, std::move(image.rgba)};
        // Without the cache the map has a single uncompressed level: 2048 x 2048 with a limit of
        // 512 is halved twice. The test for 1 x 1 ends the loop when the limit is below 1.
        while (maxSize < std::max(level.width, level.height) && (level.width > 1 || level.height > 1))
            level = downsampleHalf(level.bytes.data(), level.width, level.height);
        map.levels.push_back(std::move(level));
    }
    map.width = map.levels.front().width;
    map.height = map.levels.front().height;
    return true;
}

int DdsCache::levelWorkers() { return bc7LevelWorkers(); }

std::vector<uint8_t> DdsCache::encodeLevel(const uint8_t* texels, int width, int height, int kind, int workers) {
    // Kind 0 takes the perceptual preset; every other value takes the linear one.
    const Bc7Params params = kind == 0 ? Bc7Params::perceptualPreset() : Bc7Params::linearPreset();
    return encodeBc7Level(texels, width, height, params, workers);
}

std::vector<uint8_t> DdsCache::decodeImage(const uint8_t* blocks, int width, int height) {
    return decodeBc7Level(blocks, width, height);
}

EncodedImage DdsCache::encodeImage(const SourceImage& image, int kind) {
    const GateSlot slot(encodeGate());
    const platform::BelowNormalPriority below;
    EncodedImage out;
    if (image.width < 1 || image.height < 1) return out;
    std::vector<MapLevel> chain = buildMipChain(image.rgba.data(), image.width, image.height);
    const int workers = levelWorkers();
    std::vector<uint8_t> first = encodeLevel(chain[0].bytes.data(), chain[0].width, chain[0].height, kind, workers);
    // The top level is decoded again to measure what the encoding lost; the smaller levels follow
    // its verdict without being measured.
    const std::vector<uint8_t> back = decodeImage(first.data(), chain[0].width, chain[0].height);
    const Bc7Loss loss = measureBc7Loss(chain[0].bytes.data(), back.data(), size_t(chain[0].width) * chain[0].height);
    // The worse of colour and alpha decides. Below the limit the whole chain stays RGBA8, since
    // the format is stored once for all levels.
    if (std::min(loss.psnrRgb, loss.psnrAlpha) < kLeastPsnr) {
        out.levels = std::move(chain);
        return out;
    }
    out.bc7 = true;
    out.levels.reserve(chain.size());
    // The blocks made for the measurement are reused, so the largest level is encoded once and the
    // loop starts at 1.
    out.levels.push_back({chain[0].width, chain[0].height, std::move(first)});
    for (size_t i = 1; i < chain.size(); ++i)
        out.levels.push_back({chain[i].width, chain[i].height,
                              encodeLevel(chain[i].bytes.data(), chain[i].width, chain[i].height, kind, workers)});
    return out;
}

std::vector<MapLevel> buildMipChain(const uint8_t* texels, int width, int height) {
    std::vector<MapLevel> chain;
    if (width < 1 || height < 1) return chain;
    chain.push_back({width, height, std::vector<uint8_t>(texels, texels + size_t(width) * size_t(height) * 4)});
    while (chain.back().width > 1 || chain.back().height > 1) {
        const MapLevel& last = chain.back();
        // Each level is made from the one before it, not from the source. The new level is
        // complete before push_back can move the chain's storage, so the reference is still good
        // when it is read.
        chain.push_back(downsampleHalf(last.bytes.data(), last.width, last.height));
    }
    return chain;
}

MapLevel downsampleHalf(const uint8_t* texels, int width, int height) {
    // Sides round down but stay at least 1, so 5 x 1 becomes 2 x 1. chainLength and readFile step
    // the same way and must change together with this.
    return {std::max(1, width / 2), std::max(1, height / 2), gl::halveLevel(texels, width, height)};
}

} // namespace vorn::remastered

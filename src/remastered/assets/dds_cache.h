#pragma once
// The material maps' cache: every map the library loads with the cache on is kept on disk as
// a DDS file of its own ("<cache>/<material folder>/<map stem>.dds"), BC7 or, where BC7 would
// lose too much, uncompressed RGBA8, always with its whole mip chain. A tag, a version, the
// kind of map and a stamp of the PNG it was made from (its size and last-write time) tell a
// stale or foreign file, which is made again from its PNG. Files are written whole under a
// temporary name and only then take their own, so no reader meets a half-written one.
//
// The file is the standard DDS layout with a DX10 header; the reserved words carry
//   32 "RGBC"   36 version 2   40 the PNG's size (u64)   48 its last-write time (i64, 100 ns
//   since 1601-01-01 UTC)   56 kind (0 colour, 1 linear)   60 1 when some texel's alpha < 255
// and the level data follow at 148, largest first, unpadded.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::remastered {

// One level of a map: BC7 blocks in rows (16 bytes a 4 x 4 block) or RGBA8 texels in rows.
struct MapLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
};
// One decoded map: its levels from the largest down, each half the previous one's sides.
struct MaterialMap {
    int width = 0, height = 0; // of the first level
    bool bc7 = false;          // the levels are BC7 blocks
    bool fromCache = false;    // read from a cache file
    bool hasAlpha = false;     // some texel's alpha is below 255
    std::vector<MapLevel> levels;
};

// The PNG a cache file was made from, as stored in the file.
struct SourceStamp {
    uint64_t size = std::numeric_limits<uint64_t>::max();
    int64_t lastWrite = std::numeric_limits<int64_t>::min(); // 100 ns since 1601-01-01 UTC
};

// The sides a map's PNG gives in its header: what its cache file's first level must have.
struct SourceSides {
    int width = 0, height = 0;
};

// A decoded source image: 8-bit RGBA texels in rows.
struct SourceImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A map's levels as they are made for the cache: BC7 blocks, or RGBA8 texels where BC7
// loses too much.
struct EncodedImage {
    std::vector<MapLevel> levels;
    bool bc7 = false;
};

// A counting gate: at most its number of slots taken at once; acquire waits for one.
class CountingGate {
public:
    explicit CountingGate(int slots) : free_(slots), slots_(slots) {}
    void acquire();
    void release();
    int slots() const { return slots_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int free_;
    const int slots_;
};
// A slot of a gate, given back on every path out of the scope that holds it.
class GateSlot {
public:
    explicit GateSlot(CountingGate& gate) : gate_(gate) { gate_.acquire(); }
    ~GateSlot() { gate_.release(); }
    GateSlot(const GateSlot&) = delete;
    GateSlot& operator=(const GateSlot&) = delete;

private:
    CountingGate& gate_;
};

// The map-making gate's slots for that many hardware threads: max(threads / 2, 2).
int loadGateSlots(int hardwareThreads);

class DdsCache {
public:
    static constexpr uint32_t kTag = 0x43424752; // "RGBC"
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kFormatBc7 = 98;   // DXGI BC7_UNORM
    static constexpr uint32_t kFormatRgba8 = 28; // DXGI R8G8B8A8_UNORM
    static constexpr size_t kHeaderBytes = 148;  // magic, header, DX10 header
    static constexpr int kLargestSide = 16384;   // no map of the game is larger
    // Below this PSNR (dB) of level 0 a map is kept uncompressed.
    static constexpr double kLeastPsnr = 30.0;

    // cacheFolder / materialFolder / (stem of mapFile + ".dds"); empty without a cache folder
    // and when the material folder's name would lead out of it (absolute, or climbing with "..").
    static std::filesystem::path cachePath(const std::filesystem::path& cacheFolder, const std::string& materialFolder,
                                           const std::string& mapFile);
    // Whether the file a path leads to (its links followed) lies inside the folder (whose
    // own links are followed too). A path that cannot be resolved is not inside.
    static bool leadsInside(const std::filesystem::path& folder, const std::filesystem::path& path);

    // The size and last-write time of a file; false, with the unknown parts at their
    // defaults, when either cannot be had.
    static bool sourceStamp(const std::filesystem::path& source, SourceStamp& stamp);

    // Reads a cache file into the map: false, the map untouched or (past the header) empty,
    // when it is missing, not a cache file of this kind and version, made from another PNG
    // (the size, and the time unless the portable switch is on; nothing without a stamp), or
    // shorter than its header says. Levels larger than maxSize are skipped, all but the
    // last. A file refused for being damaged or foreign (not a stale one, nor one of the
    // other kind) says why in damage, when given.
    //
    // A header is believed only as far as it agrees with what the file is made from: every
    // file this program writes holds its map's whole chain down to 1 x 1 (so maxSize bounds
    // what is read), and, when the PNG's sides are given, its first level has them. A file
    // whose stamp matches but whose header says otherwise is damaged.
    static bool readFile(const std::filesystem::path& cache, const SourceStamp* stamp, int kind, int maxSize,
                         MaterialMap& map, std::string* damage = nullptr, const SourceSides* sides = nullptr);
    // The sides in a PNG's header (its first 24 bytes, the rest unread); false when the file
    // is no PNG that can be read.
    static bool pngSides(const std::filesystem::path& png, SourceSides& sides);
    // Writes a cache file whole or not at all; false with the reason in message.
    static bool writeFile(const std::filesystem::path& cache, const SourceStamp& stamp, int kind, bool hasAlpha,
                          const std::vector<MapLevel>& levels, bool bc7, std::string* message);
    // The bytes of a cache file (what writeFile writes).
    static std::string fileBytes(const SourceStamp& stamp, int kind, bool hasAlpha, const std::vector<MapLevel>& levels,
                                 bool bc7);

    // Process-wide switches from the marker files: "PORTABLE" (a copy of the game, whose file
    // times changed: a map's file holds its PNG by size) and "PACKAGED" (an installed package
    // that carries the cache files instead of the PNGs).
    static void setPortable(bool on);
    static void setPackaged(bool on);
    static bool portable();
    static bool packaged();

    // One map: with the cache, its cache file when that still matches its PNG, else the PNG
    // decoded, compressed and written to the cache; without, the PNG as one RGBA8 level
    // halved until it fits maxSize. An empty cache path is a map without a cache file (it
    // is made, not kept). False, with the map empty and the message set, when the map
    // cannot be had; a true answer may still carry a message (the cache file was refused or
    // could not be written).
    static bool load(const std::filesystem::path& source, const std::filesystem::path& cache, int kind, bool useCache,
                     int maxSize, MaterialMap& map, std::string* message);
    // Decodes a PNG (or any picture stb_image reads) as RGBA8.
    static bool readSource(const std::filesystem::path& source, SourceImage& image, std::string* message);
    // The process's gate of the map loads that decode, compress and write.
    static CountingGate& loadGate();
    // The process's gate of the images being compressed (2 slots).
    static CountingGate& encodeGate();

    // The whole mip chain, BC7 unless level 0 loses more than kLeastPsnr allows.
    static EncodedImage encodeImage(const SourceImage& image, int kind);
    // BC7 blocks of one level with the kind's preset, on up to that many encoder threads.
    static std::vector<uint8_t> encodeLevel(const uint8_t* texels, int width, int height, int kind, int workers);
    static std::vector<uint8_t> decodeImage(const uint8_t* blocks, int width, int height);
    // The encoder threads a level may use (a quarter of the hardware threads, at least 1).
    static int levelWorkers();
};

// Level 0 a copy of the texels, then box-filtered halves down to 1 x 1.
std::vector<MapLevel> buildMipChain(const uint8_t* texels, int width, int height);
// max(1, w / 2) x max(1, h / 2), each texel the rounded mean of a 2 x 2 square (an odd last
// column or row dropped, a side of 1 repeated).
MapLevel downsampleHalf(const uint8_t* texels, int width, int height);

} // namespace vorn::remastered

// The material maps' cache: the DDS file's bytes, the reader that refuses a damaged,
// foreign or stale file without trusting its header, the writer that leaves a whole file or
// none, the loading that reads a matching file and otherwise makes the map from its PNG, and
// the BC7 encoding that keeps a map uncompressed when BC7 loses too much of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "app/core/shared_files.h"
#include "remastered/assets/bc7/bc7_level.h"
#include "remastered/assets/dds_cache.h"
#include "remastered/assets/material_library.h"
#include "support/alloc_limit.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// Copied with memcpy because the offset need not be aligned. Nothing checks the range: at + 4 must
// lie within the string.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites four bytes in place and does not lengthen the string, so a patched header keeps its
// file's size.
void setU32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns. A file already there is replaced.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A smooth opaque gradient (BC7 keeps it well), or one texel of noise each (it does not).
Picture gradient(int w, int h, uint8_t alpha = 255) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* t = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The divisor is held at 1 or more so that a picture one texel wide does not divide by
            // zero. At width 5, x = 2 gives 2 * 255 / 4 = 127.
            t[0] = uint8_t(x * 255 / std::max(1, w - 1));
            t[1] = uint8_t(y * 255 / std::max(1, h - 1));
            t[2] = 90;
            t[3] = alpha;
        }
    return p;
}
Picture grain(int w, int h) {
    Picture p = gradient(w, h);
    // A fixed seed gives the same noise on each run, so whether BC7 is refused does not vary
    // between runs.
    uint32_t s = 12345;
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        // Every fourth byte is alpha and stays 255, so the noise is in the colours alone. The top
        // byte is taken because the low bits of such a generator repeat quickly.
        if (i % 4 != 3) p.rgba[i] = uint8_t(s >> 24);
    }
    return p;
}

SourceImage imageOf(const Picture& p) { return {p.width, p.height, p.rgba}; }

MapLevel zeroLevel(int w, int h, bool bc7) {
    // BC7 stores 4 x 4 texel blocks of 16 bytes, with partial blocks rounded up: 5 x 3 takes 2 x 1
    // blocks, 32 bytes, against 60 bytes as RGBA8.
    const size_t bytes = bc7 ? size_t((w + 3) / 4) * size_t((h + 3) / 4) * 16 : size_t(w) * size_t(h) * 4;
    return {w, h, std::vector<uint8_t>(bytes, 0)};
}
std::vector<MapLevel> zeroChain(int w, int h, bool bc7) {
    std::vector<MapLevel> chain{zeroLevel(w, h, bc7)};
    while (w > 1 || h > 1) {
        // Halving rounds down but stops at 1, so the longer side can go on shrinking alone: 5 x 3,
        // then 2 x 1, then 1 x 1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        chain.push_back(zeroLevel(w, h, bc7));
    }
    return chain;
}

// The switches are process-wide: every test leaves them off.
struct Switches {
    Switches(bool portable, bool packaged) {
        DdsCache::setPortable(portable);
        DdsCache::setPackaged(packaged);
    }
    // A destructor, so the switches go off even when an ASSERT returns early. It sets them off
    // rather than back to what they were, so these objects must not be nested.
    ~Switches() {
        DdsCache::setPortable(false);
        DdsCache::setPackaged(false);
    }
};

// A made-up stamp: the tests that call the reader and writer directly need no PNG behind it, only
// the same or a differing stamp at reading.
const SourceStamp kStamp{1234, 5678};

} // namespace

TEST(DdsCacheFile, AOneTexelRgba8MapIs152BytesWithTheStandardHeader) {
    // The arguments after the stamp are the kind, whether the map has alpha, the levels, and
    // whether they are BC7. 148 bytes of header and 4 of texel make the 152.
    const std::string b = DdsCache::fileBytes(kStamp, 1, false, {{1, 1, {1, 2, 3, 4}}}, false);
    ASSERT_EQ(b.size(), 152u);
    EXPECT_EQ(b.substr(0, 4), "DDS ");
    EXPECT_EQ(b.substr(32, 4), "RGBC");
    EXPECT_EQ(b.substr(84, 4), "DX10");
    // Offset and value of every other word the file sets: header size, flags, height, width,
    // pitch, mip count, version, stamp size and time, kind, alpha, pixel format size and
    // flags, caps, DXGI format, dimension, array size.
    const std::pair<size_t, uint32_t> words[] = {{4, 124},   {8, 0x2100F}, {12, 1},  {16, 1},         {20, 4},
                                                 {28, 1},    {36, 2},      {40, 1234}, {48, 5678},    {56, 1},
                                                 {60, 0},    {76, 32},     {80, 4},  {108, 0x401008}, {128, 28},
                                                 {132, 3},   {140, 1}};
    for (const auto& [at, value] : words) EXPECT_EQ(u32(b, at), value) << "at " << at;
    EXPECT_EQ(b.substr(148), std::string("\x01\x02\x03\x04"));
    const std::string bc7 = DdsCache::fileBytes(kStamp, 0, true, zeroChain(8, 8, true), true);
    // The flags differ with the form: RGBA8 sets the pitch bit 0x8, BC7 the linear size bit
    // 0x80000. The word at 20 changes meaning with them: bytes a row for RGBA8, and 4 blocks * 16
    // = 64 bytes for this 8 x 8 level.
    EXPECT_EQ(u32(bc7, 8), 0xA1007u);
    EXPECT_EQ(u32(bc7, 20), 64u); // level 0's bytes
    EXPECT_EQ(u32(bc7, 60), 1u);
    EXPECT_EQ(u32(bc7, 128), 98u);
}

TEST(DdsCacheFile, AFiveByThreeBc7MapRoundTripsItsThreeLevels) {
    const std::vector<MapLevel> chain = buildMipChain(gradient(5, 3).rgba.data(), 5, 3);
    ASSERT_EQ(chain.size(), 3u);
    std::vector<MapLevel> blocks;
    for (const MapLevel& l : chain)
        blocks.push_back({l.width, l.height, DdsCache::encodeLevel(l.bytes.data(), l.width, l.height, 0, 1)});
    // Levels smaller than a block still cost a whole one: 32 + 16 + 16 = 64 bytes of data for the
    // three.
    EXPECT_EQ(blocks[0].bytes.size(), 32u);
    EXPECT_EQ(blocks[1].bytes.size(), 16u);
    EXPECT_EQ(blocks[2].bytes.size(), 16u);
    EXPECT_EQ(blocks[1].width, 2);
    EXPECT_EQ(blocks[1].height, 1);
    TempDir dir;
    std::string message;
    // The folder m does not exist yet; the writer has to make it.
    ASSERT_TRUE(DdsCache::writeFile(dir / "m/albedo.dds", kStamp, 0, false, blocks, true, &message)) << message;
    EXPECT_EQ(fs::file_size(dir / "m/albedo.dds"), 148u + 64u);
    MaterialMap map;
    // A limit of 1 << 30 is larger than any side used here, so no level is skipped.
    ASSERT_TRUE(DdsCache::readFile(dir / "m/albedo.dds", &kStamp, 0, 1 << 30, map));
    EXPECT_TRUE(map.bc7 && map.fromCache && !map.hasAlpha);
    EXPECT_EQ(map.width, 5);
    EXPECT_EQ(map.height, 3);
    ASSERT_EQ(map.levels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(map.levels[i].bytes, blocks[i].bytes) << i;
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "m"), fs::directory_iterator{}), 1);
}

TEST(DdsCacheFile, LevelsLargerThanTheLimitAreSkippedButTheLastIsKept) {
    TempDir dir;
    ASSERT_TRUE(DdsCache::writeFile(dir / "big.dds", kStamp, 1, false, zeroChain(4096, 2048, true), true, nullptr));
    MaterialMap map;
    ASSERT_TRUE(DdsCache::readFile(dir / "big.dds", &kStamp, 1, 1024, map));
    // The chain has 13 levels; 4096 and 2048 are over the limit, which leaves 11. The map takes
    // its size from the first level kept, not from the header.
    EXPECT_EQ(map.width, 1024);
    EXPECT_EQ(map.height, 512);
    EXPECT_EQ(map.levels.size(), 11u);
    // With a limit of 0 no level fits, yet the 1 x 1 level is returned, so a successful read has
    // at least one level.
    ASSERT_TRUE(DdsCache::readFile(dir / "big.dds", &kStamp, 1, 0, map));
    ASSERT_EQ(map.levels.size(), 1u);
    EXPECT_EQ(map.width, 1);
    EXPECT_EQ(map.height, 1);
}

TEST(DdsCacheFile, AStaleFileIsRefusedUnlessAPortableCopyKeepsItsSize) {
    TempDir dir;
    ASSERT_TRUE(DdsCache::writeFile(dir / "m.dds", kStamp, 0, false, {{1, 1, {9, 9, 9, 255}}}, false, nullptr));
    // One differs from the stored stamp only in time, the other only in size, so each comparison
    // is tested alone.
    const SourceStamp newer{kStamp.size, kStamp.lastWrite + 1}, larger{kStamp.size + 1, kStamp.lastWrite};
    MaterialMap map;
    std::string damage;
    EXPECT_FALSE(DdsCache::readFile(dir / "m.dds", &newer, 0, 1 << 30, map, &damage));
    EXPECT_FALSE(DdsCache::readFile(dir / "m.dds", &larger, 0, 1 << 30, map, &damage));
    EXPECT_FALSE(DdsCache::readFile(dir / "m.dds", &kStamp, 1, 1 << 30, map, &damage)); // the other kind
    EXPECT_EQ(damage, "") << "a stale file is no damage";
    EXPECT_TRUE(map.levels.empty());
    {
        const Switches portable(true, false);
        EXPECT_TRUE(DdsCache::readFile(dir / "m.dds", &newer, 0, 1 << 30, map));
        // A portable copy forgives only the time, which copying may change. A PNG of another size
        // is still another PNG.
        EXPECT_FALSE(DdsCache::readFile(dir / "m.dds", &larger, 0, 1 << 30, map));
    }
    // A package's file is read without a stamp.
    EXPECT_TRUE(DdsCache::readFile(dir / "m.dds", nullptr, 0, 1 << 30, map));
}

// Every damaged or foreign file is refused with its reason, without allocating what its
// header asks for, and leaves the map empty.
TEST(DdsCacheFile, DamagedOrForeignFilesAreRefusedWithTheirReason) {
    TempDir dir;
    // Seven levels, 64 down to 1. The cases below each spoil this one file in a single respect,
    // except where a header must stay consistent to get further.
    const std::string good = DdsCache::fileBytes(kStamp, 0, false, zeroChain(64, 64, true), true);
    struct Case {
        const char* name;
        // A function rather than bytes, because one case needs a folder at the path.
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The string is captured by value: the returned function runs later, in the loop, when the
    // argument is gone.
    auto bytes = [](std::string b) { return [b](const fs::path& p) { writeBytes(p, b); }; };
    // Patches a fresh copy, so one case's damage does not reach the next.
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        setU32(b, at, v);
        return bytes(b);
    };
    // The expected reasons also fix how far the reader gets: 100 bytes is less than the 148 of a
    // header, 8 levels is one more than a side of 64 has, and the changed magic differs in one
    // bit.
    const Case cases[] = {
        {"zero-length", bytes(""), "is empty"},
        {"half a header", bytes(good.substr(0, 100)), "is shorter than its header"},
        {"cut inside its levels", bytes(good.substr(0, good.size() - 1)), "is cut short inside its level data"},
        {"a foreign tag", patched(32, 0x58585858), "is not a map cache file"},
        {"another format", patched(128, 71), "is not a map cache file"},
        {"no DDS magic", patched(0, 0x20534444 ^ 1), "is not a map cache file"},
        {"version 1", patched(36, 1), "is of version 1, not 2"},
        {"no levels", patched(28, 0), "has a header out of range"},
        {"more levels than its sides have", patched(28, 8), "has a header out of range"},
        {"a side past the largest", patched(16, 0x40000000), "has a header out of range"},
        {"huge sides within the range", [&](const fs::path& p) {
             std::string b = good;
             setU32(b, 12, 16384);
             setU32(b, 16, 16384);
             // 15 levels is the whole chain of a 16384 side, so the header passes the range check.
             // Level 0 alone would need 4096 * 4096 blocks of 16 bytes, 256 MiB, so the reader
             // must compare with the file's real length before it allocates.
             setU32(b, 28, 15);
             writeBytes(p, b);
         }, "is cut short inside its level data"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "is a folder"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name) + ".dds");
        c.make(file);
        MaterialMap map;
        map.width = 7; // a header refused leaves the map as it was; the reading of levels empties it
        std::string damage;
        {
            // One MiB, in a scope of its own so that it covers the read alone and not the making
            // of the file or the checks after it.
            const AllocationLimit limit(1 << 20);
            EXPECT_FALSE(DdsCache::readFile(file, &kStamp, 0, 1 << 30, map, &damage)) << c.name;
            EXPECT_FALSE(limit.exceeded()) << c.name;
        }
        EXPECT_EQ(damage, c.reason) << c.name;
        EXPECT_TRUE(map.levels.empty()) << c.name;
    }
    MaterialMap map;
    std::string damage;
    EXPECT_FALSE(DdsCache::readFile(dir / "missing.dds", &kStamp, 0, 1 << 30, map, &damage));
    EXPECT_EQ(damage, "") << "a missing file is no damage";
}

TEST(DdsCacheFile, AFailedWriteSaysWhyAndLeavesNothingBehind) {
    TempDir dir;
    std::string message;
    // A folder where the file should go makes the write fail whatever the user's rights are.
    fs::create_directories(dir / "m" / "albedo.dds");
    EXPECT_FALSE(DdsCache::writeFile(dir / "m/albedo.dds", kStamp, 0, false, {{1, 1, {0, 0, 0, 255}}}, false,
                                     &message));
    // A search limited to position 0 is a test for a prefix; the reason in the brackets comes
    // after it and is left open.
    EXPECT_EQ(message.rfind("cannot write " + (dir / "m/albedo.dds").string() + " (", 0), 0u) << message;
    EXPECT_TRUE(fs::is_directory(dir / "m" / "albedo.dds"));
    // A folder no one may write to is left alone, also when the tests run as root.
    fs::create_directories(dir / "ro");
    // Root is not held back by permission bits, so the writer has to look at them itself for this
    // to fail everywhere.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(DdsCache::writeFile(dir / "ro/albedo.dds", kStamp, 0, false, {{1, 1, {0, 0, 0, 255}}}, false,
                                     &message));
    EXPECT_NE(message.find("is read-only"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
    fs::permissions(dir / "ro", fs::perms::owner_all);
    // The one entry is the folder put there above: no partly written file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "m"), fs::directory_iterator{}), 1);
}

TEST(DdsCacheFile, TheCachePathStaysInsideTheCacheFolder) {
    // Nothing exists at this path: cachePath works on names alone, while leadsInside below follows
    // the links on disk.
    const fs::path cache = "/c/materials_bc7";
    EXPECT_EQ(DdsCache::cachePath(cache, "wall", "albedo.png"), cache / "wall" / "albedo.dds");
    EXPECT_EQ(DdsCache::cachePath(cache, "set/inner", "packed_nh.png"), cache / "set" / "inner" / "packed_nh.dds");
    // An absolute name matters as much as "..": joining paths with / drops the left side when the
    // right is absolute, so "/etc" would replace the cache folder.
    for (const char* bad : {"../outside", "a/../../outside", "/etc", "", "."})
        EXPECT_TRUE(DdsCache::cachePath(cache, bad, "albedo.png").empty()) << bad;

    TempDir dir;
    fs::create_directories(dir / "cache" / "wall");
    dir.write("outside.dds", "x");
    fs::create_symlink(dir / "outside.dds", dir / "cache" / "wall" / "link.dds");
    fs::create_symlink(dir / "cache" / "wall" / "albedo.dds", dir / "cache" / "wall" / "inner.dds");
    fs::create_symlink(dir.path(), dir / "cache" / "up");
    // This file does not exist yet, which must not count against it, since a map's first write
    // asks about just such a path.
    EXPECT_TRUE(DdsCache::leadsInside(dir / "cache", dir / "cache" / "wall" / "albedo.dds"));
    // A link is not refused for being one; this one ends inside the cache folder, though its
    // target is not there yet.
    EXPECT_TRUE(DdsCache::leadsInside(dir / "cache", dir / "cache" / "wall" / "inner.dds"));
    EXPECT_FALSE(DdsCache::leadsInside(dir / "cache", dir / "cache" / "wall" / "link.dds"));
    // The last name is no link here, but the folder above it is, so each part of the path has to
    // be followed.
    EXPECT_FALSE(DdsCache::leadsInside(dir / "cache", dir / "cache" / "up" / "albedo.dds"));
    // A link that leads nowhere yet would still have a write land outside.
    fs::create_symlink(dir / "not-yet.dds", dir / "cache" / "wall" / "dangling.dds");
    EXPECT_FALSE(DdsCache::leadsInside(dir / "cache", dir / "cache" / "wall" / "dangling.dds"));
}

TEST(DdsCacheEncoding, MipChainsAndTheBoxFilter) {
    EXPECT_EQ(buildMipChain(gradient(256, 64).rgba.data(), 256, 64).size(), 9u);
    EXPECT_EQ(buildMipChain(gradient(5, 3).rgba.data(), 5, 3).size(), 3u);
    const uint8_t row[12] = {10, 20, 30, 40, 20, 30, 40, 50, 200, 200, 200, 200};
    const MapLevel one = downsampleHalf(row, 3, 1); // the odd last column is dropped
    ASSERT_EQ(one.bytes.size(), 4u);
    // Half of 3 is 1, so only the first two texels are averaged: (10 + 20) / 2 = 15, and likewise
    // for the other channels. The 200s would show at once if they were mixed in.
    EXPECT_EQ(one.bytes, (std::vector<uint8_t>{15, 25, 35, 45}));
    // A 1 x 1 level has nothing to average with and comes back unchanged.
    EXPECT_EQ(downsampleHalf(row, 1, 1).bytes, (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(DdsCacheEncoding, AMapThatBc7WouldSpoilIsKeptUncompressed) {
    const EncodedImage smooth = DdsCache::encodeImage(imageOf(gradient(64, 64)), 0);
    EXPECT_TRUE(smooth.bc7);
    ASSERT_EQ(smooth.levels.size(), 7u);
    // 64 / 4 = 16 blocks a side, 16 bytes each: 4096 bytes.
    EXPECT_EQ(smooth.levels[0].bytes.size(), 16u * 16 * 16);
    const std::vector<uint8_t> back = decodeBc7Level(smooth.levels[0].bytes.data(), 64, 64);
    // The level is decoded and compared with its source. 30 dB stands for a root mean square error
    // of about 8 in 255.
    EXPECT_GE(measureBc7Loss(gradient(64, 64).rgba.data(), back.data(), 64 * 64).psnrRgb, 30.0);

    const Picture g = grain(64, 64);
    const EncodedImage spoilt = DdsCache::encodeImage(imageOf(g), 1);
    EXPECT_FALSE(spoilt.bc7);
    ASSERT_EQ(spoilt.levels.size(), 7u);
    // Keeping a map uncompressed means level 0 is the source byte for byte, with the smaller
    // levels made by the same box filter as buildMipChain's.
    EXPECT_EQ(spoilt.levels[0].bytes, g.rgba);
    EXPECT_EQ(spoilt.levels[1].bytes, downsampleHalf(g.rgba.data(), 64, 64).bytes);
}

TEST(DdsCacheLoading, TheGatesBoundMakingByTheProcessors) {
    EXPECT_EQ(loadGateSlots(8), 4);
    EXPECT_EQ(loadGateSlots(16), 8);
    // Half the processors, but not below two: 2 would give 1 and is raised to 2. The encode gate
    // is expected to have two slots on whatever machine runs this.
    EXPECT_EQ(loadGateSlots(2), 2);
    EXPECT_EQ(loadGateSlots(1), 2);
    EXPECT_EQ(DdsCache::encodeGate().slots(), 2);
}

class DdsCacheLoad : public ::testing::Test {
protected:
    fs::path png(const std::string& name, const Picture& p) {
        const fs::path file = dir_ / "materials" / name;
        fs::create_directories(file.parent_path());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(writePicture(file, p));
        return file;
    }
    fs::path cache(const std::string& name) const { return dir_ / "cache" / name; }
    // Loads as kind 0; a test of another kind calls DdsCache::load itself. The message is cleared
    // first, so a check sees only what the latest load said.
    bool load(const fs::path& source, const fs::path& file, MaterialMap& map, bool useCache = true,
              int maxSize = 1 << 30) {
        message_.clear();
        return DdsCache::load(source, file, 0, useCache, maxSize, map, &message_);
    }
    TempDir dir_;
    std::string message_;
};

TEST_F(DdsCacheLoad, AMapIsMadeOnceAndThenReadFromItsFile) {
    const fs::path source = png("wall/albedo.png", gradient(32, 32));
    MaterialMap made, read;
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), made)) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_FALSE(made.fromCache);
    EXPECT_TRUE(made.bc7);
    EXPECT_EQ(made.levels.size(), 6u);
    ASSERT_TRUE(fs::exists(cache("wall/albedo.dds")));
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), read)) << message_;
    EXPECT_TRUE(read.fromCache);
    ASSERT_EQ(read.levels.size(), made.levels.size());
    for (size_t i = 0; i < read.levels.size(); ++i) EXPECT_EQ(read.levels[i].bytes, made.levels[i].bytes);
    // With a limit, the map made now gives the levels from it down; its file has them all.
    fs::remove(cache("wall/albedo.dds"));
    // With the file removed the map has to be made. The limit leaves 8, 4, 2 and 1 in memory,
    // while the file must still get all six levels, or a later load with a larger limit would find
    // them missing.
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), made, true, 8));
    EXPECT_EQ(made.width, 8);
    EXPECT_EQ(made.levels.size(), 4u);
    ASSERT_TRUE(DdsCache::readFile(cache("wall/albedo.dds"), nullptr, 0, 1 << 30, read));
    EXPECT_EQ(read.levels.size(), 6u);
}

TEST_F(DdsCacheLoad, ATouchedPngIsMadeAgainExceptInAPortableCopy) {
    const fs::path source = png("wall/albedo.png", gradient(32, 32));
    MaterialMap map;
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    // The content and size stay the same, so the time alone makes the file stale. An hour is well
    // past the resolution of file times.
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::hours(1));
    {
        const Switches portable(true, false);
        ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
        EXPECT_TRUE(map.fromCache);
    }
    // Made again once the switch is off, which also shows that the portable load left the old
    // stamp in the file instead of writing a new one.
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    EXPECT_FALSE(map.fromCache);
    EXPECT_EQ(message_, "") << "a stale file is made again without a warning";
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    EXPECT_TRUE(map.fromCache) << "the file made again matches the touched PNG";
}

TEST_F(DdsCacheLoad, APackageReadsItsFilesAndNeverItsPngs) {
    const fs::path source = png("wall/albedo.png", gradient(16, 16));
    MaterialMap map;
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    // The PNG now has another size and cannot be decoded, so the load below succeeds only if a
    // package neither stamps nor reads it.
    writeBytes(source, "not a picture");
    {
        const Switches packaged(false, true);
        ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
        EXPECT_TRUE(map.fromCache);
        EXPECT_FALSE(load(source, cache("wall/missing.dds"), map));
        EXPECT_EQ(message_, "no " + cache("wall/missing.dds").string() +
                                " (a package's cache: its maps' PNGs are not carried)");
        // Without the cache a package needs its PNG like any install.
        EXPECT_FALSE(load(source, cache("wall/albedo.dds"), map, false));
        EXPECT_EQ(message_, "cannot read " + source.string());
    }
    // Elsewhere a missing PNG fails the map even beside a matching file.
    fs::remove(source);
    // The switch is off again. The cache file is still there, but without the PNG there is no
    // stamp to match it with, so the load fails.
    EXPECT_FALSE(load(source, cache("wall/albedo.dds"), map));
    EXPECT_EQ(message_, "no " + source.string());
    // A failed load leaves none of the levels that earlier loads put into this map.
    EXPECT_TRUE(map.levels.empty());
}

TEST_F(DdsCacheLoad, WithoutTheCacheOneUncompressedLevelWithinTheLimit) {
    const fs::path source = png("wall/albedo.png", gradient(256, 128));
    MaterialMap map;
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map, false, 64));
    EXPECT_FALSE(map.bc7 || map.fromCache);
    // The 256 x 128 picture is halved until it fits, by way of 128 x 64 to 64 x 32, and only that
    // last size is given.
    ASSERT_EQ(map.levels.size(), 1u);
    EXPECT_EQ(map.width, 64);
    EXPECT_EQ(map.height, 32);
    EXPECT_EQ(map.levels[0].bytes.size(), 64u * 32 * 4);
    EXPECT_FALSE(fs::exists(cache("wall/albedo.dds")));
}

TEST_F(DdsCacheLoad, AlphaBelowOpaqueAnywhereGivesTheMapAlpha) {
    Picture p = gradient(16, 16);
    MaterialMap map;
    ASSERT_TRUE(load(png("a/albedo.png", p), cache("a/albedo.dds"), map));
    EXPECT_FALSE(map.hasAlpha);
    // The alpha byte of texel 37, which is x = 5, y = 2 in a width of 16. One texel in 256 is
    // enough.
    p.rgba[4 * 37 + 3] = 0;
    const fs::path clear = png("b/albedo.png", p);
    ASSERT_TRUE(load(clear, cache("b/albedo.dds"), map));
    EXPECT_TRUE(map.hasAlpha);
    // The second load does not see the PNG's texels, so hasAlpha has to come through the cache
    // file's header.
    ASSERT_TRUE(load(clear, cache("b/albedo.dds"), map));
    EXPECT_TRUE(map.fromCache && map.hasAlpha);
}

TEST_F(DdsCacheLoad, AGrainedMapIsKeptAsRgba8InItsFile) {
    const fs::path source = png("crate/packed_orms.png", grain(32, 32));
    MaterialMap map;
    // Called directly because the fixture's helper loads kind 0 and this map is kind 1. The same
    // kind must be given at both loads, or the file would not match.
    ASSERT_TRUE(DdsCache::load(source, cache("crate/packed_orms.dds"), 1, true, 1 << 30, map, &message_));
    EXPECT_FALSE(map.bc7);
    EXPECT_EQ(map.levels.size(), 6u);
    EXPECT_EQ(u32(readFile(cache("crate/packed_orms.dds")), 128), 28u);
    // An RGBA8 file counts as a match, so a map that BC7 spoils is not encoded again on each load
    // only to be refused again.
    ASSERT_TRUE(DdsCache::load(source, cache("crate/packed_orms.dds"), 1, true, 1 << 30, map, &message_));
    EXPECT_TRUE(map.fromCache);
    EXPECT_FALSE(map.bc7);
}

// A damaged file: a warning naming it, the map made from its PNG and the file made whole.
TEST_F(DdsCacheLoad, ADamagedFileIsToldAndMadeAgainFromItsPng) {
    const fs::path source = png("wall/albedo.png", gradient(16, 16));
    MaterialMap map;
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    const std::string whole = readFile(cache("wall/albedo.dds"));
    // In BC7 form the file is 148 + 368 = 516 bytes, so half of it, 258, still holds the whole
    // header and the cut falls in the levels.
    writeBytes(cache("wall/albedo.dds"), whole.substr(0, whole.size() / 2));
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    EXPECT_FALSE(map.fromCache);
    EXPECT_EQ(message_,
              cache("wall/albedo.dds").string() + " is cut short inside its level data: made again from its PNG");
    // Equal byte for byte: the same PNG with the same stamp gives the same file.
    EXPECT_EQ(readFile(cache("wall/albedo.dds")), whole);
    // One that cannot be replaced says that too, and the map is still had.
    fs::remove(cache("wall/albedo.dds"));
    // A folder can be neither read nor replaced, so both halves of the message appear, joined by a
    // semicolon, and the load still succeeds from the PNG.
    fs::create_directories(cache("wall/albedo.dds"));
    ASSERT_TRUE(load(source, cache("wall/albedo.dds"), map));
    EXPECT_NE(message_.find(cache("wall/albedo.dds").string() + " is a folder: made again from its PNG; cannot write " +
                            cache("wall/albedo.dds").string()),
              std::string::npos)
        << message_;
    EXPECT_EQ(map.levels.size(), 5u);
}

// A file whose stamp is its PNG's but whose header lies: a 64 x 64 PNG's file says it is one
// level of 16384 x 16384 (a gigabyte, there as a sparse file), or holds a map of other sides,
// or fewer levels than a whole chain. Each is told and made again from its PNG, without the
// header's gigabyte ever being allocated; the file made again is read at once next time.
TEST_F(DdsCacheLoad, AHeaderThatLiesAboutItsPngIsToldAndMadeAgain) {
    const fs::path source = png("wall/albedo.png", gradient(64, 64));
    const fs::path file = cache("wall/albedo.dds");
    MaterialMap map;
    ASSERT_TRUE(load(source, file, map));
    const std::string made = readFile(file);
    SourceStamp stamp;
    // The lying headers carry the PNG's real stamp; with another they would be refused silently as
    // stale and their sides would not be looked at.
    ASSERT_TRUE(DdsCache::sourceStamp(source, stamp));
    const struct {
        const char* what;
        std::string header;
        uint64_t size;
        const char* told;
    } cases[] = {
        {"one level of 16384 x 16384", DdsCache::fileBytes(stamp, 0, false, {zeroLevel(1, 1, false)}, false),
         148 + (1ull << 30), "says 16384x16384, not its PNG's 64x64"},
        {"a map of other sides", DdsCache::fileBytes(stamp, 0, false, zeroChain(32, 64, true), true), 0,
         "says 32x64, not its PNG's 64x64"},
        {"fewer levels than a whole chain",
         DdsCache::fileBytes(stamp, 0, false, {zeroLevel(64, 64, true), zeroLevel(32, 32, true)}, true), 0,
         "holds 2 of the 7 levels of a 64x64 map"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.header;
        // The length, 148 + 16384 * 16384 * 4 bytes, is just what the patched header asks for, so
        // the check for a cut file passes and only the comparison with the PNG's sides can refuse
        // it.
        if (c.size) { // the gigabyte's header, its data left unwritten (a sparse file)
            setU32(bytes, 12, 16384);
            setU32(bytes, 16, 16384);
            setU32(bytes, 20, 16384 * 4);
        }
        writeBytes(file, bytes);
        if (c.size) fs::resize_file(file, c.size);
        {
            // 64 MiB is ample for making a 64 x 64 map and far below the header's gigabyte.
            const AllocationLimit limit(64 << 20);
            // The limit of 2048 does not help against the single huge level, because the last
            // level is kept whatever its size.
            ASSERT_TRUE(load(source, file, map, true, 2048)) << c.what;
            EXPECT_FALSE(limit.exceeded()) << c.what << ": the header's levels were allocated";
        }
        EXPECT_FALSE(map.fromCache) << c.what;
        EXPECT_EQ(map.width, 64) << c.what;
        EXPECT_EQ(message_, file.string() + " " + c.told + ": made again from its PNG") << c.what;
        EXPECT_EQ(readFile(file), made) << c.what << ": not made whole again";
        ASSERT_TRUE(load(source, file, map)) << c.what;
        EXPECT_TRUE(map.fromCache) << c.what;
    }
    // A package's file has no PNG to hold it to, but still a whole chain.
    writeBytes(file, DdsCache::fileBytes(stamp, 0, false, {zeroLevel(64, 64, true)}, true));
    // The file written above holds one level of 64 x 64 where a whole chain has 7.
    const Switches packaged(false, true);
    std::string damage;
    // Read without a stamp, as a package does, so the count of levels is checked against the
    // header's own sides.
    EXPECT_FALSE(DdsCache::readFile(file, nullptr, 0, 1 << 30, map, &damage));
    EXPECT_EQ(damage, "holds 1 of the 7 levels of a 64x64 map");
}

// The library's map loads: counted as made or read, and a cache file that leads out of the
// cache folder neither read nor written.
TEST_F(DdsCacheLoad, TheLibraryCountsItsMapsAndWritesOnlyInsideTheCache) {
    for (const char* file : {"albedo.png", "packed_nh.png", "packed_orms.png"}) png(std::string("wall/") + file, gradient(64, 64));
    std::ofstream(dir_ / "materials" / "wall" / "material.json") << R"({"generated": {}})";
    MaterialOptions options;
    options.cacheDir = dir_ / "cache";
    MaterialLibrary::Decoded first = MaterialLibrary::readMaterial(dir_ / "materials" / "wall", "wall", options);
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.mapsMade, 3);
    EXPECT_EQ(first.mapsFromCache, 0);
    EXPECT_EQ(first.mapsUncompressed, 0);
    MaterialLibrary::Decoded second = MaterialLibrary::readMaterial(dir_ / "materials" / "wall", "wall", options);
    EXPECT_EQ(second.mapsMade, 0);
    EXPECT_EQ(second.mapsFromCache, 3);

    // The content is a marker: it changes if a write follows the link.
    const std::string outside = dir_.write("outside.dds", "keep").string();
    fs::remove(cache("wall/packed_nh.dds"));
    fs::create_symlink(outside, cache("wall/packed_nh.dds"));
    LogCapture log;
    // Only the linked map is made from its PNG; the other two still come from the cache, and the
    // material is complete.
    MaterialLibrary::Decoded third = MaterialLibrary::readMaterial(dir_ / "materials" / "wall", "wall", options);
    EXPECT_TRUE(third.complete);
    EXPECT_EQ(third.mapsMade, 1);
    EXPECT_EQ(third.mapsFromCache, 2);
    EXPECT_EQ(readFile(outside), "keep");
    // The link itself must survive too: replacing it with a cache file would also count as keeping
    // the map there.
    EXPECT_TRUE(fs::is_symlink(cache("wall/packed_nh.dds")));
    EXPECT_TRUE(log.contains("materials: " + cache("wall/packed_nh.dds").string() +
                             " leads out of the cache folder: made from its PNG, not kept"))
        << log.all();
    // Without the cache nothing counts as made or read.
    options.useBc7 = false;
    MaterialLibrary::Decoded plain = MaterialLibrary::readMaterial(dir_ / "materials" / "wall", "wall", options);
    EXPECT_EQ(plain.mapsMade + plain.mapsFromCache, 0);
    EXPECT_EQ(plain.mapsUncompressed, 3);
}

// A PNG that the data folder stores once under another path ("SHARED.txt") is stamped, read
// and cached like one at its own path.
TEST_F(DdsCacheLoad, APngKeptAsASharedCopyIsStampedAndReadThere) {
    png("kept/albedo.png", gradient(16, 16));
    // The path asked for comes first, then a tab, then the path that holds the bytes, both
    // relative to the data folder.
    dir_.write("SHARED.txt", "materials/wall/albedo.png\tmaterials/kept/albedo.png\n");
    loadSharedFiles(dir_.path());
    const fs::path dropped = dir_ / "materials" / "wall" / "albedo.png";
    MaterialMap map;
    const bool made = load(dropped, cache("wall/albedo.dds"), map);
    const std::string madeMessage = message_;
    const bool read = load(dropped, cache("wall/albedo.dds"), map);
    // The table is process-wide, so it is loaded from a folder that does not exist before the
    // first ASSERT; one that failed earlier would return and leave this test's entry to the tests
    // after it. That is why the results are kept in variables.
    loadSharedFiles(dir_ / "none");
    ASSERT_TRUE(made) << madeMessage;
    // The load goes to the kept copy and does not create a file at the path asked for.
    EXPECT_FALSE(fs::exists(dropped));
    ASSERT_TRUE(read) << message_;
    EXPECT_TRUE(map.fromCache);
    EXPECT_EQ(map.width, 16);
}

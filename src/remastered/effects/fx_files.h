#pragma once
// The effect files the fight effects draw from, read once by the pipeline's initialisation:
// the sprite sheets of the hits ("hit_sparks", "finisher"), the fireball flip-book, the blood
// splash atlas and the glass points of the props that break. Each file is optional; one that
// is missing, broken, of the wrong types or out of its limits keeps the record as it was
// (the defaults) and, but for a missing file, says so in one warning that names the file.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "gl/texture.h"

namespace vorn::remastered {

// An animated sprite sheet of the "fx" folder.
struct FxSheet {
    int frames = 29, cols = 8, rows = 4;
    int steps = 4; // "inbetween" + 1
    float centre[2] = {-0.021f, 0.042f};
    float half = 0.3f, towardsCamera = 0.3f;
    float rotations[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
};

// The fireball flip-book: all its frames, the 2001 key frames and the frames per key, the
// atlas grid and the quad's corners along the camera's right and up axes.
struct ExplosionAtlas {
    int frames = 33, keys = 9, steps = 4, cols = 6, rows = 6;
    float extent[4] = {0, 0, 0, 0}; // left, bottom, right, top
    bool on = false;
};

// The baked blood splash: per variant a side view and a front view of "frames" cells each.
struct SplashAtlas {
    int frames = 18, variants = 1, cols = 18, rows = 1;
    float fps = 60, thick = 0.02f;
    float side[4] = {-0.33f, 0.33f, -0.08f, 0.58f}; // u low, u high, v low, v high
    float front[4] = {-0.33f, 0.33f, -0.33f, 0.33f};
    bool on = false;
};

// One glass point of a prop: a position and a normal in the prop's own space.
using GlassPane = std::array<float, 6>;
using GlassTable = std::map<std::string, std::vector<GlassPane>>; // "stage:prop"

// The limits the files are held to.
inline constexpr size_t kMaxEffectFileBytes = 16u << 20;
inline constexpr size_t kMaxGlassPoints = 4096; // per prop
inline constexpr int kMaxSheetFrames = 4096;
inline constexpr int kMaxSheetGrid = 256; // columns or rows
inline constexpr int kMaxSheetSide = 8192; // texels of a sheet's picture

// Reads a JSON file and hands it to read, which throws on anything it cannot take. True when
// the whole file read. A missing file answers false silently; anything else that fails logs
// "modern: {label}: {reason}". Files over kMaxEffectFileBytes are refused unread.
bool readEffectJson(const std::filesystem::path& file, const char* label,
                    const std::function<void(const nlohmann::json&)>& read);

// The file readers: each reads into a copy of its record and replaces the record only when
// the whole file read within its limits.
bool readGlassFile(const std::filesystem::path& file, GlassTable& out);
bool readExplosionFrames(const std::filesystem::path& file, ExplosionAtlas& out);
bool readBloodSplashFile(const std::filesystem::path& file, SplashAtlas& out);
// A sheet's description (name.json); a missing one keeps the sheet and answers true.
bool readFxSheetFile(const std::filesystem::path& file, const std::string& name, FxSheet& out);

// A picture of the "fx" folder into the texture: false, with the warning "modern: {file}:
// {reason}", for one larger than kMaxSheetSide a side; false silently when it is missing.
bool loadFxPicture(const std::filesystem::path& file, gl::Texture& texture, const gl::TextureDesc& desc);
// One sheet of the "fx" folder: its picture into the texture, its description into the sheet.
bool loadFxSheet(const std::filesystem::path& root, const std::string& name, gl::Texture& texture, FxSheet& sheet);

} // namespace vorn::remastered

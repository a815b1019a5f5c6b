/*
 * Reads the JSON descriptions and the pictures of the effect sheets and lets through only values
 * within fixed limits. Each JSON file goes through readEffectJson, which opens it, hands the
 * object to the reader's callback and turns any exception into one logged warning and a false
 * result. The readers fill a copy of the caller's value and store it back only after the whole
 * file was accepted, so a bad file never leaves a half-changed table. Pictures are checked for
 * size before they are loaded.
 */
#include "remastered/effects/fx_files.h"

#include <cmath>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "gl/image.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The way out of every check below. It must be called from within a readEffectJson callback, where
// the exception is caught; anywhere else it would reach the caller of the reader.
[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// A number of the object (the default when the key is absent); anything but a finite number
// is an error of the file.
float numberOr(const json& o, const char* key, float def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    if (!it->is_number()) refuse(std::string("\"") + key + "\" is not a number");
    const double v = it->get<double>();
    // The limit lies well below the largest float (about 3.4e38), so the narrowing that follows
    // cannot overflow to infinity.
    if (!std::isfinite(v) || std::fabs(v) > 1e30) refuse(std::string("\"") + key + "\" is out of range");
    return float(v);
}

// A whole number of the object within lo..hi (the default when absent).
int intIn(const json& o, const char* key, int def, int lo, int hi) {
    // An absent key returns the default without a range check, so the value the caller passed in
    // has to be valid already.
    auto it = o.find(key);
    if (it == o.end()) return def;
    if (!it->is_number()) refuse(std::string("\"") + key + "\" is not a number");
    const int v = jsonInt(*it);
    if (v < lo || v > hi)
        refuse(std::string("\"") + key + "\" is " + std::to_string(v) + ", outside " + std::to_string(lo) + ".." +
               std::to_string(hi));
    return v;
}

// Element i of an array, a finite number.
float numberAt(const json& array, size_t i) {
    // An index past the end throws from at(), which ends in the same warning as the checks here.
    const json& v = array.at(i);
    if (!v.is_number()) refuse("an array holds something other than a number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e30) refuse("an array holds a number out of range");
    return float(d);
}

// The [low, high] pair of a required key, low below high.
void rangeField(const json& o, const char* key, float out[2]) {
    // Unlike the optional numbers, a missing key is an error here, thrown by at().
    const json& v = o.at(key);
    if (!v.is_array() || v.size() != 2) refuse(std::string("\"") + key + "\" is not a pair");
    out[0] = numberAt(v, 0);
    out[1] = numberAt(v, 1);
    // Equal ends are refused as well, so the width of a range is never 0: [0.5, 0.5] fails.
    if (!(out[0] < out[1])) refuse(std::string("\"") + key + "\" does not run from low to high");
}

bool fileExists(const fs::path& p) {
    // With the error code an unreadable path counts as no file instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

bool readEffectJson(const fs::path& file, const char* label, const std::function<void(const json&)>& read) {
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    // Checked before parsing, so an oversized file is never read into memory; a file of exactly
    // the limit passes. When the size cannot be had, readJsonFile is left to find out why.
    if (!ec && bytes > kMaxEffectFileBytes) {
        logWarn("modern: {}: {} bytes, more than the {} MiB an effect file may hold", label, bytes,
                kMaxEffectFileBytes >> 20);
        return false;
    }
    json j;
    std::string why;
    if (!readJsonFile(file, j, why)) {
        // A file that cannot be opened is normal, as effect files are optional: it returns false
        // without a warning. The text has to match the one readJsonFile gives, or each absent file
        // would be logged.
        if (why != "cannot open") logWarn("modern: {}: {}", label, why);
        return false;
    }
    try {
        if (!j.is_object()) refuse("the file is not a JSON object");
        // Takes in the JSON library's own exceptions too. The callback may have written part of
        // its values by now, which is why the readers give it a copy.
        read(j);
    } catch (const std::exception& e) {
        logWarn("modern: {}: {}", label, e.what());
        return false;
    }
    return true;
}

bool readGlassFile(const fs::path& file, GlassTable& out) {
    // Starting from the current table makes the file an overlay: props it names are replaced, and
    // the others keep their panes.
    GlassTable table = out;
    const bool read = readEffectJson(file, "glass.json", [&](const json& j) {
        auto it = j.find("props");
        // A file without "props" is accepted and changes nothing.
        if (it == j.end()) return;
        if (!it->is_object()) refuse("\"props\" is not an object");
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            if (!entry->is_array()) refuse("the glass of " + entry.key() + " is not a list");
            jsonHoldCount(*entry, "the glass of " + entry.key(), kMaxGlassPoints);
            std::vector<GlassPane>& points = table[entry.key()];
            // The list replaces the prop's panes rather than adding to them, so an empty list
            // leaves the prop with none.
            points.clear();
            for (const json& p : *entry) {
                if (!p.is_array() || p.size() != 6)
                    refuse("a glass point of " + entry.key() + " is not six numbers");
                GlassPane pane;
                for (size_t i = 0; i < 6; ++i) pane[i] = numberAt(p, i);
                points.push_back(pane);
            }
        }
    });
    if (read) out = std::move(table);
    return read;
}

bool readExplosionFrames(const fs::path& file, ExplosionAtlas& out) {
    ExplosionAtlas a = out;
    const bool read = readEffectJson(file, "explosion_frames.json", [&](const json& j) {
        // Absent keys keep the current values. Frames, columns and rows may be 0 here, unlike in
        // the other sheet files, so code that divides by them has to test for it.
        a.frames = intIn(j, "frames", a.frames, 0, kMaxSheetFrames);
        a.keys = intIn(j, "keys", a.keys, 1, kMaxSheetFrames);
        a.steps = intIn(j, "steps", a.steps, 1, kMaxSheetFrames);
        a.cols = intIn(j, "cols", a.cols, 0, kMaxSheetGrid);
        a.rows = intIn(j, "rows", a.rows, 0, kMaxSheetGrid);
        // The one required key: without it at() throws and the whole file is refused.
        const json& extent = j.at("extent");
        if (!extent.is_array() || extent.size() != 4) refuse("\"extent\" is not four numbers");
        for (size_t i = 0; i < 4; ++i) a.extent[i] = numberAt(extent, i);
    });
    if (read) out = a;
    return read;
}

bool readBloodSplashFile(const fs::path& file, SplashAtlas& out) {
    SplashAtlas a = out;
    const bool read = readEffectJson(file, "blood_splash.json", [&](const json& j) {
        a.frames = intIn(j, "frames", a.frames, 1, kMaxSheetFrames);
        a.variants = intIn(j, "variants", a.variants, 1, kMaxSheetFrames);
        a.cols = intIn(j, "cols", a.cols, 1, kMaxSheetGrid);
        a.rows = intIn(j, "rows", a.rows, 1, kMaxSheetGrid);
        a.fps = numberOr(j, "fps", a.fps);
        if (!(a.fps > 0)) refuse("\"fps\" is not above 0");
        a.thick = numberOr(j, "thick", a.thick);
        if (!(a.thick > 0)) refuse("\"thick\" is not above 0");
        // Fills four numbers, u low and high and then v low and high: u [0, 0.5] with v [0.25, 1]
        // gives 0, 0.5, 0.25, 1. An absent rectangle keeps its default, but one that is present
        // needs both pairs.
        auto rect = [&](const char* key, float r[4]) {
            auto it = j.find(key);
            if (it == j.end()) return;
            if (!it->is_object()) refuse(std::string("\"") + key + "\" is not an object");
            rangeField(*it, "u", r);
            rangeField(*it, "v", r + 2);
        };
        rect("side", a.side);
        rect("front", a.front);
    });
    if (read) out = a;
    return read;
}

bool readFxSheetFile(const fs::path& file, const std::string& name, FxSheet& out) {
    if (!fileExists(file)) return true; // no description: the sheet keeps its defaults
    FxSheet s = out;
    const std::string label = name + ".json";
    const bool read = readEffectJson(file, label.c_str(), [&](const json& j) {
               s.frames = intIn(j, "frames", s.frames, 1, kMaxSheetFrames);
               s.cols = intIn(j, "cols", s.cols, 1, kMaxSheetGrid);
               s.rows = intIn(j, "rows", s.rows, 1, kMaxSheetGrid);
               // The file counts the frames between two keys, while steps also counts the key
               // itself: 3 in-betweens make 4 steps. The default goes down by 1 and back up, so an
               // absent key leaves steps unchanged.
               s.steps = intIn(j, "inbetween", s.steps - 1, 0, kMaxSheetFrames) + 1;
               s.half = numberOr(j, "half", s.half);
               if (!(s.half > 0)) refuse("\"half\" is not above 0");
               s.towardsCamera = numberOr(j, "towardsCamera", s.towardsCamera);
               if (auto c = j.find("centre"); c != j.end()) {
                   if (!c->is_array() || c->size() != 2) refuse("\"centre\" is not two numbers");
                   s.centre[0] = numberAt(*c, 0);
                   s.centre[1] = numberAt(*c, 1);
               }
               if (auto r = j.find("rotations"); r != j.end()) {
                   if (!r->is_array()) refuse("\"rotations\" is not a list");
                   // At most four matrices are taken and further ones ignored; a shorter list
                   // leaves the remaining rotations at their defaults.
                   for (size_t m = 0; m < 4 && m < r->size(); ++m) {
                       const json& matrix = (*r)[m];
                       if (!matrix.is_array() || matrix.size() != 2) refuse("a rotation is not a 2 x 2 array");
                       for (size_t l = 0; l < 4; ++l) {
                           // The four numbers are stored row by row: l = 2 is row 1, column 0.
                           const json& row = matrix[l / 2];
                           if (!row.is_array() || row.size() != 2) refuse("a rotation is not a 2 x 2 array");
                           s.rotations[m][l] = numberAt(row, l % 2);
                       }
                   }
               }
           });
    if (read) out = s;
    return read;
}

bool loadFxPicture(const fs::path& file, gl::Texture& texture, const gl::TextureDesc& desc) {
    if (!fileExists(file)) return false;
    int w = 0, h = 0;
    // Keeps a huge picture from being decoded and uploaded. If the size cannot be read, the check
    // is skipped and loadFile decides.
    if (gl::imageFileSize(file, w, h) && (w > kMaxSheetSide || h > kMaxSheetSide)) {
        logWarn("modern: {}: {}x{}, larger than {} a side", file.filename().string(), w, h, kMaxSheetSide);
        return false;
    }
    return texture.loadFile(file, desc);
}

bool loadFxSheet(const fs::path& root, const std::string& name, gl::Texture& texture, FxSheet& sheet) {
    const fs::path folder = root / "fx";
    // The picture comes first, since a sheet without one is of no use whatever its description
    // says. If the description is then refused, the result is false although the texture is
    // already loaded, so callers must go by the result and not by the texture.
    if (!loadFxPicture(folder / (name + ".png"), texture, gl::TextureDesc{true, false, true})) return false;
    return readFxSheetFile(folder / (name + ".json"), name, sheet);
}

} // namespace vorn::remastered

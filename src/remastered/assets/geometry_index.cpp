/*
 * Turns the JSON index of the geometry folder into checked entries for meshes and grass.
 * readGeometryIndex parses index.json, lays the entries of index_versions.json over it and hands
 * each remaining value to readModelEntry, or to readGrassEntry for grass. Faults take two ways
 * out: a wrong type or a path that leaves its folder is thrown by refuse and costs the whole
 * entry, while a matrix of the wrong shape is noted in the ignored list and costs only itself. The
 * exceptions are caught around each single entry, so one bad entry does not take the others with
 * it.
 */
#include "remastered/assets/geometry_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/json_util.h"
#include "app/core/log.h"

namespace vorn::remastered {

using nlohmann::json;

namespace {

// The text thrown here ends up in the warning about the left-out entry, so it should name the key
// at fault. The readers rely on it not returning: past the check, the value has the wanted type.
[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// A number where the index wants one: a boolean or text is refused (the JSON library would
// read a boolean as 0 or 1).
float numberOf(const json& v, const char* key) {
    if (!v.is_number()) refuse(fmt::format("\"{}\" must be a number, but is {}", key, v.type_name()));
    return v.get<float>();
}

int32_t integerOf(const json& v, const char* key) {
    if (!v.is_number()) refuse(fmt::format("\"{}\" must be a number, but is {}", key, v.type_name()));
    // Read as a double so that the range can be checked before the cast, which would be undefined
    // for a value that does not fit: 2147483648 is refused. A fraction is cut off toward zero, 2.9
    // to 2 and -2.9 to -2.
    const double d = v.get<double>();
    if (!(d >= double(std::numeric_limits<int32_t>::min()) && d <= double(std::numeric_limits<int32_t>::max())))
        refuse(fmt::format("\"{}\" is out of range ({})", key, v.dump()));
    return int32_t(d);
}

std::string textOf(const json& v, const char* key) {
    if (!v.is_string()) refuse(fmt::format("\"{}\" must be text, but is {}", key, v.type_name()));
    return v.get<std::string>();
}

bool flagOf(const json& v, const char* key) {
    if (!v.is_boolean()) refuse(fmt::format("\"{}\" must be true or false, but is {}", key, v.type_name()));
    return v.get<bool>();
}

const json& objectOf(const json& v, const char* what) {
    if (!v.is_object()) refuse(fmt::format("{} must be an object, but is {}", what, v.type_name()));
    return v;
}

// A file path of the index, relative to the geometry folder.
std::string pathOf(const json& v, const char* key) {
    std::string p = textOf(v, key);
    if (!staysInside(p)) refuse(fmt::format("\"{}\" {} leaves the geometry folder", key, v.dump()));
    return p;
}

// A detail texture name: its key (after the class prefix) is a file of the geometry folder
// or "material:" and a folder of the materials folder; neither may climb out of its folder.
std::string textureNameOf(const json& v, const char* key) {
    std::string name = textOf(v, key);
    // Only the check uses the stripped key; the returned name keeps its class prefix. For
    // "glass:material:../x" the key is "material:../x", the part checked is "../x", and the name
    // is refused. The 9 below is the length of "material:", and inside is a view into k, so k must
    // outlive it.
    std::string k = stripClassPrefix(name);
    constexpr std::string_view kMaterial = "material:";
    const std::string_view inside = k.size() >= kMaterial.size() && k.compare(0, kMaterial.size(), kMaterial) == 0
                                        ? std::string_view(k).substr(9)
                                        : std::string_view(k);
    if (!staysInside(inside)) refuse(fmt::format("the texture {} leaves its folder", v.dump()));
    return name;
}

using Ignored = std::vector<std::string>*;

// A list of the index within what a mesh part can show: a longer one leaves its entry out.
void holdList(const json& list, const std::string& what) { jsonHoldCount(list, what, kMaxIndexList); }

// Without a list the remark is dropped, which lets the public readers be called with a null
// ignored.
void note(Ignored ignored, std::string what) {
    if (ignored) ignored->push_back(std::move(what));
}

// Whether a value has the shape of a matrix (an array of 16); its elements are still checked
// by readIndexMatrix.
bool matrixShaped(const json& v) { return v.is_array() && v.size() == 16; }

std::string shapeOf(const json& v) {
    return v.is_array() ? fmt::format("{} numbers", v.size()) : std::string(v.type_name());
}

// A missing key changes nothing. A value of the wrong shape, such as 12 numbers, is noted and has
// stays as it was. Sixteen elements with one that is no number refuse the whole entry. The flag is
// set last, so it is never true for a matrix that was not read.
void readMatrixKey(const json& o, const char* key, bool& has, Mat4& m, Ignored ignored) {
    auto it = o.find(key);
    if (it == o.end()) return;
    if (!matrixShaped(*it)) {
        note(ignored, fmt::format("\"{}\" ({}, not 16 numbers)", key, shapeOf(*it)));
        return;
    }
    try {
        m = readIndexMatrix(*it);
    } catch (const std::exception& e) {
        refuse(fmt::format("\"{}\": {}", key, e.what()));
    }
    has = true;
}

// A matrix of the wrong shape is skipped and the later ones move up, so a place in out may differ
// from the place in the file; the messages give the file's.
void readExtras(const json& o, std::vector<Mat4>& out, Ignored ignored, const std::string& of) {
    auto it = o.find("extras");
    if (it == o.end()) return;
    if (!it->is_array()) {
        note(ignored, fmt::format("\"extras\" ({}, not a list of matrices)", it->type_name()));
        return;
    }
    holdList(*it, "\"extras\"" + of);
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        if (!matrixShaped(e)) {
            note(ignored, fmt::format("\"extras\" {} ({}, not 16 numbers)", i, shapeOf(e)));
            continue;
        }
        try {
            out.push_back(readIndexMatrix(e));
        } catch (const std::exception& error) {
            refuse(fmt::format("\"extras\" {}: {}", i, error.what()));
        }
    }
}

// "file" and "mesh" are required. "textures" may be a list or a single name, which becomes a list
// of one. A "partFx" that is no list is passed over without a remark.
PartEntry readPart(const json& v, Ignored ignored) {
    const json& o = objectOf(v, "a part");
    PartEntry p;
    if (!o.contains("file")) refuse("a part without \"file\"");
    if (!o.contains("mesh")) refuse("a part without \"mesh\"");
    p.file = pathOf(o.at("file"), "file");
    p.mesh = textOf(o.at("mesh"), "mesh");
    if (auto t = o.find("textures"); t != o.end()) {
        if (t->is_array()) {
            holdList(*t, "\"textures\" of a part");
            for (const json& name : *t) p.textures.push_back(textureNameOf(name, "textures"));
        } else {
            p.textures.push_back(textureNameOf(*t, "textures"));
        }
    }
    if (auto fx = o.find("partFx"); fx != o.end() && fx->is_array()) {
        holdList(*fx, "\"partFx\" of a part");
        p.partFx = readPartFx(*fx);
    }
    readMatrixKey(o, "transform", p.hasTransform, p.transform, ignored);
    return p;
}

// Nothing is caught here, so one faulty part refuses the entry that holds the list.
std::vector<PartEntry> readParts(const json& v, Ignored ignored, const char* of) {
    std::vector<PartEntry> out;
    if (!v.is_array()) refuse(fmt::format("\"parts\" must be a list, but is {}", v.type_name()));
    holdList(v, std::string("\"parts\"") + of);
    for (const json& p : v) out.push_back(readPart(p, ignored));
    return out;
}

// Without a "lods" list the result is empty, which is no fault. A level lacking its own "switch"
// takes the default: with a default of 40, levels giving 20 and nothing get 20 and 40.
std::vector<LevelEntry> readLods(const json& o, float defaultSwitch, Ignored ignored, const std::string& of) {
    std::vector<LevelEntry> out;
    auto it = o.find("lods");
    if (it == o.end() || !it->is_array()) return out;
    holdList(*it, "\"lods\"" + of);
    for (const json& v : *it) {
        const json& l = objectOf(v, "a level of \"lods\"");
        LevelEntry level;
        level.switchValue = defaultSwitch;
        if (auto s = l.find("switch"); s != l.end()) level.switchValue = numberOf(*s, "switch");
        if (!l.contains("parts")) refuse("a level without \"parts\"");
        level.parts = readParts(l.at("parts"), ignored, " of a level");
        out.push_back(std::move(level));
    }
    return out;
}

ObjectEntry readObject(const json& v, float defaultSwitch, Ignored ignored) {
    const json& o = objectOf(v, "an object");
    ObjectEntry e;
    // Read first because the name goes into the messages about the lists that follow.
    if (auto n = o.find("name"); n != o.end()) e.name = textOf(*n, "name");
    const std::string of = fmt::format(" of the object \"{}\"", e.name);
    e.levels = readLods(o, defaultSwitch, ignored, of);
    // hasBase is what tells readers that base holds a part; a "base" that is no object leaves it
    // false.
    if (auto b = o.find("base"); b != o.end() && b->is_object()) {
        e.base = readPart(*b, ignored);
        e.hasBase = true;
    }
    readMatrixKey(o, "transform", e.hasTransform, e.transform, ignored);
    readMatrixKey(o, "place", e.hasPlace, e.place, ignored);
    readExtras(o, e.extras, ignored, of);
    if (auto h = o.find("hidden"); h != o.end()) e.hidden = flagOf(*h, "hidden");
    if (auto a = o.find("added"); a != o.end()) e.added = flagOf(*a, "added");
    return e;
}

// Gives the number under the key, or the passed value when the key is absent. Limits are not
// applied here but by readPartFx, field by field.
float clampedFx(const json& o, const char* key, float value) {
    auto it = o.find(key);
    return it == o.end() ? value : numberOf(*it, key);
}

// The index's keys in the order they are taken; only the first error of an entry is told.
void readEntryKeys(const json& o, ModelEntry& m, Ignored ignored) {
    if (auto v = o.find("file"); v != o.end()) m.file = pathOf(*v, "file");
    if (auto v = o.find("mesh"); v != o.end()) m.mesh = textOf(*v, "mesh");
    // Has to come before "lods" and "objects", since the value read here is handed to both as the
    // default switch of their levels.
    if (auto v = o.find("switch"); v != o.end()) m.switchValue = numberOf(*v, "switch");
    if (auto v = o.find("texture"); v != o.end()) m.texture = textureNameOf(*v, "texture");
    if (auto v = o.find("textures"); v != o.end() && v->is_array()) {
        holdList(*v, "\"textures\"");
        for (const json& name : *v) m.textures.push_back(textureNameOf(name, "textures"));
    }
    if (auto v = o.find("partFx"); v != o.end() && v->is_array()) {
        holdList(*v, "\"partFx\"");
        m.partFx = readPartFx(*v);
    }
    if (auto v = o.find("twoSided"); v != o.end()) m.twoSided = flagOf(*v, "twoSided");
    if (auto v = o.find("parts"); v != o.end() && v->is_array()) m.parts = readParts(*v, ignored, "");
    m.levels = readLods(o, m.switchValue, ignored, "");
    if (auto v = o.find("original"); v != o.end()) m.original = flagOf(*v, "original");
    if (auto v = o.find("objects"); v != o.end() && v->is_array()) {
        holdList(*v, "\"objects\"");
        for (const json& obj : *v) m.objects.push_back(readObject(obj, m.switchValue, ignored));
    }
    readMatrixKey(o, "transform", m.hasTransform, m.transform, ignored);
    readMatrixKey(o, "place", m.hasPlace, m.place, ignored);
    readExtras(o, m.extras, ignored, "");
    if (auto v = o.find("hidden"); v != o.end()) m.hidden = flagOf(*v, "hidden");
}

// Parses a file of the index; a JSON object, or nothing with why set.
bool parseFile(const std::filesystem::path& path, json& out, bool& missing, std::string& why) {
    std::string text;
    const FileRead r = readRegularFile(path, text, why);
    // Lets the caller tell a file that is simply not there from one that is there but cannot be
    // read or parsed.
    missing = r == FileRead::Missing;
    if (r != FileRead::Read) return false;
    try {
        // Any valid JSON counts as success, a list or a number too, so callers test for an object
        // themselves.
        out = json::parse(text);
    } catch (const json::exception& e) {
        why = e.what();
        return false;
    }
    return true;
}

} // namespace

// Judges the text alone, without touching the disk or following links. The depth may return to 0
// but not fall below it: "a/../b" runs 1, 0, 1 and stays inside, "a/../../b" runs 1, 0, -1 and
// does not. An empty path counts as inside.
bool staysInside(std::string_view relative) {
    const std::filesystem::path p{std::string(relative)};
    // is_absolute alone would not do: on Windows "C:x" and "\x" are not absolute, yet joined to a
    // folder they lead away from it.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    int depth = 0;
    for (const std::filesystem::path& piece : p) {
        const std::string s = piece.string();
        if (s == "..") {
            if (--depth < 0) return false;
        } else if (!s.empty() && s != ".") {
            ++depth;
        }
    }
    return true;
}

// Takes off one prefix at most, so "glass:decal:x" gives "decal:x". A name that is nothing but a
// prefix gives an empty key, which the texture loading treats as no texture.
std::string stripClassPrefix(std::string_view name) {
    static constexpr std::string_view kPrefixes[] = {
        "foliage:", "glass:", "glass1:", "emissive:", "decal:", "veil:", "cutout:", "cloth:"};
    for (std::string_view p : kPrefixes)
        if (name.substr(0, p.size()) == p) return std::string(name.substr(p.size()));
    return std::string(name);
}

// The result is mirrored along z. An element changes sign when exactly one of its row and column
// is the third; element 10 lies in both and would flip twice, so it is kept. A z translation of 5
// becomes -5. The six indices are the same whether the matrix is stored by rows or by columns.
Mat4 readIndexMatrix(const json& value) {
    if (!value.is_array()) refuse(fmt::format("a matrix must be 16 numbers, but is {}", value.type_name()));
    if (value.size() != 16) refuse(fmt::format("a matrix must be 16 numbers, but has {}", value.size()));
    Mat4 m;
    for (size_t i = 0; i < 16; ++i) {
        const json& e = value[i];
        // Unlike numberOf, a matrix accepts booleans: true is 1 and false is 0.
        if (e.is_boolean()) m.m[i] = e.get<bool>() ? 1.0f : 0.0f;
        else if (e.is_number()) m.m[i] = e.get<float>();
        else refuse(fmt::format("element {} of a matrix must be a number, but is {}", i, e.type_name()));
    }
    // S·M·S with S = diag(1, 1, -1, 1).
    for (int i : {2, 6, 8, 9, 11, 14}) m.m[i] = -m.m[i];
    return m;
}

std::vector<PartFx> readPartFx(const json& array) {
    std::vector<PartFx> out;
    for (const json& e : array) {
        // An element that is no object still adds a default PartFx, which keeps each result at the
        // same position as its element in the array.
        PartFx fx;
        if (e.is_object()) {
            fx.given = 1;
            fx.glow = clampedFx(e, "glow", fx.glow);
            fx.period = clampedFx(e, "period", fx.period);
            // The period is held to at least 0.05, so 0 or a negative number cannot get through.
            // Written as a negated comparison, the test would catch a NaN as well.
            if (!(fx.period > 0.05f)) fx.period = 0.05f;
            fx.on = clampedFx(e, "on", fx.on);
            fx.low = clampedFx(e, "low", fx.low);
            fx.bump = clampedFx(e, "bump", fx.bump);
            fx.rough = clampedFx(e, "rough", fx.rough);
            fx.metal = clampedFx(e, "metal", fx.metal);
            fx.spec = clampedFx(e, "spec", fx.spec);
            fx.ao = clampedFx(e, "ao", fx.ao);
            fx.emit = clampedFx(e, "emit", fx.emit);
            if (!(fx.emit > 0)) fx.emit = 0;
            fx.fog = std::clamp(clampedFx(e, "fog", fx.fog), 0.0f, 1.0f);
            if (auto m = e.find("mode"); m != e.end()) {
                const std::string mode = textOf(*m, "mode");
                // An unknown mode counts as 0, like a missing one, but a mode that is not text
                // refuses the entry.
                fx.mode = mode == "blink" ? 1 : mode == "flicker" ? 2 : 0;
            }
        }
        out.push_back(fx);
    }
    return out;
}

namespace {

// The pieces an entry places, counted as kMaxEntryPieces says.
size_t piecesOf(const ModelEntry& m) {
    auto widest = [](const std::vector<LevelEntry>& levels, size_t atLeast) {
        for (const LevelEntry& l : levels) atLeast = std::max(atLeast, l.parts.size());
        return atLeast;
    };
    size_t each = widest(m.levels, m.parts.size());
    // An object counts once for itself and once per extra, its base adding one piece to the widest
    // level. With 2 extras, a widest level of 4 and a base this adds 3 * 5 = 15.
    for (const ObjectEntry& o : m.objects)
        each += (1 + o.extras.size()) * (widest(o.levels, 0) + (o.hasBase ? 1 : 0));
    // The entry's own extras multiply everything: 5 from the levels and 15 from an object make 20,
    // and one extra makes that 40.
    return (1 + m.extras.size()) * each;
}

} // namespace

// Throws on a fault that costs the entry, a null value included, so a caller must catch and should
// skip nulls beforehand.
ModelEntry readModelEntry(const json& value, std::vector<std::string>* ignored) {
    ModelEntry m;
    readEntryKeys(objectOf(value, "an entry"), m, ignored);
    // Lists each within their limit still multiply: copies of copies of objects of parts.
    if (const size_t pieces = piecesOf(m); pieces > kMaxEntryPieces)
        refuse(fmt::format("its copies, objects and parts make {} pieces, more than {}", pieces, kMaxEntryPieces));
    return m;
}

// Only "surface" is required; an absent key leaves the field at the default GrassEntry gives it.
// "max" is taken as it stands here, and readGeometryIndex caps it.
GrassEntry readGrassEntry(const json& value, std::vector<std::string>* ignored) {
    const json& o = objectOf(value, "a grass entry");
    GrassEntry g;
    if (!o.contains("surface")) refuse("a grass entry without \"surface\"");
    g.surface = pathOf(o.at("surface"), "surface");
    if (auto v = o.find("mask"); v != o.end()) g.mask = pathOf(*v, "mask");
    if (auto v = o.find("triangles"); v != o.end()) g.triangles = integerOf(*v, "triangles");
    if (g.triangles < 0) refuse(fmt::format("\"triangles\" is negative ({})", g.triangles));
    if (auto v = o.find("seed"); v != o.end()) g.seed = integerOf(*v, "seed");
    if (auto v = o.find("max"); v != o.end()) g.max = integerOf(*v, "max");
    // The pointers lead into g itself, so the loop fills the fields in place.
    const std::pair<const char*, float*> numbers[] = {{"density", &g.density}, {"height", &g.height},
                                                      {"scale", &g.scale},     {"width", &g.width},
                                                      {"tone", &g.tone},       {"lush", &g.lush}};
    for (const auto& [key, field] : numbers)
        if (auto v = o.find(key); v != o.end()) *field = numberOf(*v, key);
    readMatrixKey(o, "transform", g.hasTransform, g.transform, ignored);
    return g;
}

// Faults in the files' contents are logged, not thrown. Without a usable index.json the result is
// empty and the versions file is not read at all.
GeometryIndex readGeometryIndex(const std::filesystem::path& root, const std::filesystem::path& trialFolder) {
    GeometryIndex index;
    const std::filesystem::path indexPath = root / "index.json";
    json main;
    bool missing = false;
    std::string why;
    if (!parseFile(indexPath, main, missing, why)) {
        if (missing) logInfo("geometry: no {} (no detail meshes)", indexPath.string());
        else logWarn("geometry: invalid index.json ({})", why);
        // A missing index has already been told as having no detail meshes, so the zero counts are
        // logged only for a broken one.
        if (!missing) logInfo("geometry: 0 detail meshes, 0 grass fields in {}", root.string());
        return index;
    }
    auto summary = [&] {
        logInfo("geometry: {} detail meshes, {} grass fields in {}", index.entries.size(), index.grass.size(),
                root.string());
    };
    if (!main.is_object() || !main.contains("meshes") || !main.at("meshes").is_object()) {
        logWarn("geometry: invalid index.json ({})",
                !main.is_object() ? std::string("not a JSON object") : std::string("no \"meshes\" object"));
        summary();
        return index;
    }

    // The versions file: from the trial folder when one is named, else beside the index.
    const std::filesystem::path versionsPath = (trialFolder.empty() ? root : trialFolder) / "index_versions.json";
    // Starts as an empty object, so a missing or faulty versions file merges nothing and
    // index.json stands alone.
    json versions = json::object();
    {
        json file;
        bool versionsMissing = false;
        std::string versionsWhy;
        if (parseFile(versionsPath, file, versionsMissing, versionsWhy)) {
            if (file.is_object() && file.contains("meshes") && file.at("meshes").is_object())
                versions = file.at("meshes");
            else if (!file.is_object()) logWarn("geometry: invalid index_versions.json ({})", "not a JSON object");
        } else if (!versionsMissing) {
            logWarn("geometry: invalid index_versions.json ({})", versionsWhy);
        }
    }

    // The merge: a versions value replaces the whole entry; which file it came from is told
    // with a fault in it.
    json merged = main.at("meshes");
    std::map<std::string, const char*> fileOf;
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        // Also adds keys that index.json does not have. Nothing of a replaced entry survives: if
        // the old one had "parts" and the new one only "file", the parts are gone.
        merged[it.key()] = it.value();
        fileOf[it.key()] = "index_versions.json";
    }
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        // A null in the versions file thus takes a mesh out of the index: it has replaced the main
        // entry in the merge and is skipped here without a warning.
        if (it.value().is_null()) continue;
        const auto from = fileOf.find(it.key());
        const char* file = from == fileOf.end() ? "index.json" : from->second;
        // Declared outside the try because the remarks are logged after it, and only for an entry
        // that was kept; a refused one gets its single warning and moves on.
        std::vector<std::string> ignored;
        try {
            index.entries.emplace(it.key(), readModelEntry(it.value(), &ignored));
        } catch (const std::exception& e) {
            logWarn("geometry: {}: the entry \"{}\" is left out ({})", file, it.key(), e.what());
            continue;
        }
        for (const std::string& what : ignored)
            logWarn("geometry: {}: the entry \"{}\" is kept without its {}", file, it.key(), what);
    }
    // Grass comes from index.json alone; the versions file has no say in it.
    if (auto grass = main.find("grass"); grass != main.end()) {
        if (!grass->is_object()) {
            logWarn("geometry: index.json: \"grass\" is left out (it must be an object, but is {})",
                    grass->type_name());
        } else {
            for (auto it = grass->begin(); it != grass->end(); ++it) {
                // One try per field of grass, so a faulty one is left out and the loop goes on
                // with the next.
                try {
                    std::vector<std::string> ignored;
                    GrassEntry g = readGrassEntry(it.value(), &ignored);
                    for (const std::string& what : ignored)
                        logWarn("geometry: index.json: the grass of \"{}\" is kept without its {}", it.key(), what);
                    // Too many blades do not cost the entry: the number is lowered to the limit
                    // and the change is logged.
                    if (g.max > kMaxGrassBlades) {
                        logWarn("geometry: index.json: the grass of \"{}\" holds at most {} blades, not {}", it.key(),
                                kMaxGrassBlades, g.max);
                        g.max = kMaxGrassBlades;
                    }
                    index.grass.emplace(it.key(), std::move(g));
                } catch (const std::exception& e) {
                    logWarn("geometry: index.json: the grass of \"{}\" is left out ({})", it.key(), e.what());
                }
            }
        }
    }
    summary();
    return index;
}

} // namespace vorn::remastered

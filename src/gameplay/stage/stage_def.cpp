/*
 * Turns a stage's JSON document into a StageDef, and answers questions about its settings, zones
 * and camera rules. loadStageDef reads the file, tries the planes overlay on a copy and passes the
 * result to readStageDef, which fills the lists through one small reader per record. Broken values
 * throw, with nested key scopes recording where in the document the reader stood. The document is
 * kept in the StageDef, which lets stageSetting look up values that have no field of their own.
 * Zones are parsed by readStageZone both for the check at load and for later containment tests.
 */
#include "gameplay/stage/stage_def.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "gameplay/stage/planes_overlay.h"

namespace vorn::gameplay {

namespace {

// The records are read with json_util's strict readers: a missing key gives the default, a
// present value must have the type the record asks for, and each names its key on failure.

// The vector reader: anything but an array of at least three numbers is (0, 0, 0).
Vec3 vec(const Json& object, std::string_view key) {
    const Json* v = jsonMember(object, key);
    return v ? jsonVec3Or(*v, Vec3{}) : Vec3{};
}

// at() throws when the index is missing and get throws on a text or null, so short or mistyped
// arrays stop the load instead of giving zeros.
float element(const Json& array, size_t i) {
    JsonKeyScope scope(i);
    return array.at(i).get<float>();
}

// The first two numbers of a required pair such as "camDist" or a wall's "a".
std::pair<float, float> pair(const Json& object, std::string_view key) {
    const Json& v = jsonRequired(object, key);
    JsonKeyScope scope(key);
    return {element(v, 0), element(v, 1)};
}

std::array<float, 4> colour(const Json& object, std::string_view key) {
    const Json& v = jsonRequired(object, key);
    JsonKeyScope scope(key);
    return {element(v, 0), element(v, 1), element(v, 2), element(v, 3)};
}

// Appends one record per item in the list's order. That order matters: checkpoints refer to props
// by their index.
template <class Record, class Reader>
void readList(const Json& object, std::string_view key, std::vector<Record>& out, Reader read) {
    const Json& items = jsonList(object, key);
    JsonKeyScope scope(key);
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Opened anew for each item, so a failure is placed under the list's key and the item's
        // own index.
        JsonKeyScope entry(i);
        out.push_back(read(items[i]));
    }
}

// The caller supplies the id: a prop's tops all carry the prop's id, while a checkpoint's floor
// has its own or -1.
FloorQuad readFloor(const Json& object, int32_t id) {
    FloorQuad f;
    const Json& quad = jsonRequired(object, "quad");
    {
        JsonKeyScope scope("quad");
        float* xs[4] = {&f.x0, &f.x1, &f.x2, &f.x3};
        float* zs[4] = {&f.z0, &f.z1, &f.z2, &f.z3};
        for (size_t i = 0; i < 4; ++i) {
            JsonKeyScope corner(i);
            // Fewer than four corners throw; further ones are ignored.
            const Json& c = quad.at(i);
            *xs[i] = element(c, 0);
            *zs[i] = element(c, 1);
        }
    }
    f.y = jsonNumber(object, "y", 0);
    f.id = id;
    return f;
}

WallDef readWall(const Json& object) {
    WallDef w;
    std::tie(w.ax, w.az) = pair(object, "a");
    std::tie(w.bx, w.bz) = pair(object, "b");
    std::tie(w.yMin, w.yMax) = pair(object, "y");
    w.tol = jsonNumber(object, "tol", -1);
    return w;
}

PropDef readProp(const Json& object) {
    PropDef p;
    p.id = jsonInteger(object, "id", 0);
    p.mesh = jsonText(object, "mesh", "");
    p.anim = jsonText(object, "anim", "");
    p.pos = vec(object, "pos");
    std::tie(p.halfX, p.halfZ) = pair(object, "half");
    p.height = jsonNumber(object, "height", 0);
    p.tol = jsonNumber(object, "tol", 0.05f);
    p.life = jsonInteger(object, "life", 0);
    const Json* result = jsonMember(object, "result");
    // Anything but a number gives -1 instead of failing the load, unlike the strictly read fields
    // around it.
    p.result = result && result->is_number() ? jsonInt(*result) : -1;
    readList(object, "anims", p.anims, [](const Json& v) { return std::make_pair(element(v, 0), element(v, 1)); });
    p.soundType = jsonInteger(object, "soundType", 0);
    p.breakable = jsonFlag(object, "breakable", false);
    p.specular = jsonFlag(object, "specular", false);
    p.upperPlane = jsonFlag(object, "upperPlane", true);
    const Json* tops = jsonMember(object, "tops");
    // An empty array still counts as having tops, and enterCheckpoint then adds no floor for the
    // prop. Only a missing or non-array value falls back to the box's upper face.
    p.hasTops = tops && tops->is_array();
    if (p.hasTops) {
        JsonKeyScope scope("tops");
        for (size_t i = 0; i < tops->size(); ++i) {
            JsonKeyScope top(i);
            p.tops.push_back(readFloor((*tops)[i], p.id));
        }
    }
    p.json = JsonBox(object);
    return p;
}

StageLightDef readLight(const Json& object) {
    StageLightDef l;
    std::string type = jsonText(object, "type", "directional");
    // An unknown type is read as directional without an error.
    l.type = type == "point"  ? render::LightType::Point
             : type == "spot" ? render::LightType::Spot
                              : render::LightType::Directional;
    l.diffuse = colour(object, "diffuse");
    l.specular = colour(object, "specular");
    l.ambient = colour(object, "ambient");
    l.position = vec(object, "position");
    l.direction = vec(object, "direction");
    l.range = jsonNumber(object, "range", 1e30f);
    l.falloff = jsonNumber(object, "falloff", 0);
    // Attenuation and the three colours have no default; a light without them fails the load.
    const Json& att = jsonRequired(object, "attenuation");
    {
        JsonKeyScope scope("attenuation");
        l.attenuation0 = element(att, 0);
        l.attenuation1 = element(att, 1);
        l.attenuation2 = element(att, 2);
    }
    l.theta = jsonNumber(object, "theta", 0);
    l.phi = jsonNumber(object, "phi", 0);
    l.onAfterInit = jsonFlag(object, "onAfterInit", false);
    return l;
}

// A zone's bound or a polygon's point, read as zoneContains reads them.
float zoneNumber(const Json& value) { return value.get<float>(); }

// Throws for a point with fewer than two numbers.
void polygonPoint(const Json& point, float& x, float& z) {
    x = point.at(0).get<float>();
    z = point.at(1).get<float>();
}

// Reads every value zoneContains may compare, so that a broken zone fails the load.
void validateZone(const Json& zone) { readStageZone(zone); }

// Walks the exit's own "allPlayers" and, for both ways of a branch, "allPlayers" and "now". The
// parsed zones are thrown away; what counts is that a bad value throws here, at load, and not in
// the middle of play. Missing parts and ways that are not objects are passed over.
void validateExitZones(const Json& exit) {
    if (!exit.is_object()) return;
    JsonKeyScope scope("exit");
    if (auto it = exit.find("allPlayers"); it != exit.end()) {
        JsonKeyScope zone("allPlayers");
        validateZone(*it);
    }
    auto branch = exit.find("branch");
    if (branch == exit.end() || !branch->is_object()) return;
    JsonKeyScope b("branch");
    for (const char* wayKey : {"whenEndPassed", "otherwise"}) {
        auto way = branch->find(wayKey);
        if (way == branch->end() || !way->is_object()) continue;
        // The scopes nest, so a bad value is placed by its full path, such as exit, branch,
        // otherwise, now.
        JsonKeyScope w(wayKey);
        for (const char* zoneKey : {"allPlayers", "now"}) {
            auto it = way->find(zoneKey);
            if (it == way->end()) continue;
            JsonKeyScope zone(zoneKey);
            validateZone(*it);
        }
    }
}

CheckpointDef readCheckpoint(const Json& object) {
    CheckpointDef c;
    c.start = vec(object, "start");
    c.end = vec(object, "end");
    c.lengthSq = jsonNumber(object, "lengthSq", 1);
    const Json* view = jsonMember(object, "view");
    // Without a "view" the fields keep the record's initial values; with one, each missing bound
    // becomes 0.
    if (view) {
        c.viewMinX = jsonNumberOr(*view, "minX", 0);
        c.viewMaxX = jsonNumberOr(*view, "maxX", 0);
        c.viewMinZ = jsonNumberOr(*view, "minZ", 0);
        c.viewMaxZ = jsonNumberOr(*view, "maxZ", 0);
        c.viewMinY = jsonNumberOr(*view, "minY", 0);
    }
    std::tie(c.camDistMin, c.camDistMax) = pair(object, "camDist");
    const Json* bounds = jsonMember(object, "cameraBounds");
    // The flag tells bounds of 0 from no bounds at all, so it has to be tested before the four
    // values are used.
    c.hasCameraBounds = bounds && bounds->is_object();
    if (c.hasCameraBounds) {
        c.cameraBoundsMinX = jsonNumberOr(*bounds, "minX", 0);
        c.cameraBoundsMaxX = jsonNumberOr(*bounds, "maxX", 0);
        c.cameraBoundsMinZ = jsonNumberOr(*bounds, "minZ", 0);
        c.cameraBoundsMaxZ = jsonNumberOr(*bounds, "maxZ", 0);
    }
    readList(object, "vplanes", c.walls, readWall);
    readList(object, "hplanes", c.floors, [](const Json& v) { return readFloor(v, jsonInteger(v, "id", -1)); });
    readList(object, "props", c.props, [](const Json& v) { return jsonInt(v); });
    readList(object, "enemies", c.enemies, readCheckpointEnemy);
    c.explicitPlayers = jsonFlag(object, "explicitPlayers", false);
    c.maxEvilsPerGood = jsonInteger(object, "maxEvilsPerGood", 3);
    // A missing action list leaves the empty array from the constructor in place.
    if (const Json* v = jsonMember(object, "onEnter")) c.onEnter = JsonBox(*v);
    if (const Json* v = jsonMember(object, "onCleared")) c.onCleared = JsonBox(*v);
    if (const Json* v = jsonMember(object, "exit")) {
        // The exit is kept as JSON; only its zones are checked at this point.
        c.exit = JsonBox(*v);
        validateExitZones(*v);
    }
    if (const Json* v = jsonMember(object, "wave")) c.wave = JsonBox(*v);
    return c;
}

} // namespace

CheckpointEnemy readCheckpointEnemy(const Json& object) {
    CheckpointEnemy e;
    e.type = jsonInteger(object, "type", 0);
    // Called only for its failure: vec alone would quietly put an enemy without a "pos" at (0, 0,
    // 0). A "pos" that is present but malformed still becomes that.
    jsonRequired(object, "pos");
    e.pos = vec(object, "pos");
    e.dir = jsonNumber(object, "dir", 0);
    e.life = jsonInteger(object, "life", 50);
    e.behaviour = jsonInteger(object, "behaviour", 0);
    e.stupidity = jsonInteger(object, "stupidity", 8);
    e.players = jsonInteger(object, "players", 1);
    return e;
}

// Empty containers stand for absent actions and exits, so they can be walked without a test. The
// wave is null instead, which keeps "no wave" distinct from an empty one.
CheckpointDef::CheckpointDef() : onEnter(Json::array()), onCleared(Json::array()), exit(Json::object()), wave(Json()) {}

// Throws on the first broken value, so a caller gets either a complete definition or none;
// loadStageDef does the catching through readLogged.
std::shared_ptr<StageDef> readStageDef(const Json& document) {
    auto def = std::make_shared<StageDef>();
    def->json = JsonBox(document);
    def->id = jsonText(document, "id", "");
    readList(document, "enemies", def->enemyNames, [](const Json& v) { return v.get<std::string>(); });
    readList(document, "props", def->props, readProp);
    readList(document, "lights", def->lights, readLight);
    readList(document, "stageLights", def->stageLights, [](const Json& v) { return jsonInt(v); });
    if (const Json* camera = jsonMember(document, "camera")) {
        JsonKeyScope scope("camera");
        const Json& keys = jsonList(*camera, "keys");
        JsonKeyScope keysScope("keys");
        // Keys beyond kStageCameraKeys are ignored, because the start and end arrays have a fixed
        // size.
        for (size_t i = 0; i < keys.size() && i < size_t(kStageCameraKeys); ++i) {
            JsonKeyScope entry(i);
            def->cameraKeyStart[i] = vec(keys[i], "start");
            def->cameraKeyEnd[i] = vec(keys[i], "end");
        }
    }
    readList(document, "checkpoints", def->checkpoints, readCheckpoint);
    const Json& spawn = jsonChild(jsonChild(document, "players"), "spawn");
    // A spawn without "y" starts at 0.1, not at 0.
    def->spawn = {jsonNumberOr(spawn, "x", 0), jsonNumberOr(spawn, "y", 0.1f), jsonNumberOr(spawn, "z", 0)};
    return def;
}

// Unlike vec, this throws on a missing or mistyped element and gives no zero vector in its place.
Vec3 jsonVec3Unchecked(const Json& value) {
    return {value.at(0).get<float>(), value.at(1).get<float>(), value.at(2).get<float>()};
}

// Follows a dotted path through nested objects: "camera.viewSlowness" looks up "camera", then
// "viewSlowness" inside it. A missing key, a step into something that is not an object, or a final
// value that is not a number gives the fallback and never throws.
float stageSetting(const StageDef& stage, std::string_view path, float fallback) {
    const Json* at = &stage.json.get();
    if (!path.empty()) {
        size_t begin = 0;
        for (;;) {
            size_t dot = path.find('.', begin);
            std::string_view key =
                path.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
            if (!at->is_object()) return fallback;
            auto it = at->find(key);
            if (it == at->end()) return fallback;
            at = &*it;
            // The last key has no dot after it; stopping here keeps npos + 1 from restarting the
            // search at 0.
            if (dot == std::string_view::npos) break;
            begin = dot + 1;
        }
    }
    return at->is_number() ? at->get<float>() : fallback;
}

StageZone readStageZone(const Json& zone) {
    StageZone z;
    // A zone that is not an object, null included, keeps everywhere set and so contains all
    // points.
    if (!zone.is_object()) return z;
    z.everywhere = false;
    const std::string axis = jsonStringOr(zone, "axis", "x");
    // Any text other than "x" or "z" selects the y axis; a missing axis means x.
    z.axis = axis == "x" ? StageZone::Axis::X : axis == "z" ? StageZone::Axis::Z : StageZone::Axis::Y;
    auto bound = [&](const char* key, StageZone::Bound& b) {
        auto it = zone.find(key);
        if (it == zone.end()) return;
        JsonKeyScope scope(key);
        // The set flag is needed because 0 is a valid bound.
        b = {true, zoneNumber(*it)};
    };
    bound("gt", z.gt);
    bound("lt", z.lt);
    bound("ge", z.ge);
    bound("le", z.le);
    auto poly = zone.find("zone");
    // Fewer than three points enclose nothing, so such a polygon is dropped and only the bounds
    // count.
    if (poly == zone.end() || !poly->is_array() || poly->size() < 3) return z;
    JsonKeyScope scope("zone");
    for (size_t i = 0; i < poly->size(); ++i) {
        JsonKeyScope point(i);
        float x, pz;
        polygonPoint((*poly)[i], x, pz);
        z.polygon.emplace_back(x, pz);
    }
    return z;
}

// A positive margin shrinks the zone: with 0.5, gt 5 needs more than 5.5 and lt 5 less than 4.5.
// Bounds and polygon must both hold. The comparisons are negated so that a NaN coordinate fails
// any bound that is set.
bool zoneContains(const StageZone& zone, const Vec3& point, float margin) {
    if (zone.everywhere) return true;
    const float c = zone.axis == StageZone::Axis::X ? point.x : zone.axis == StageZone::Axis::Z ? point.z : point.y;
    if (zone.gt.set && !(c > zone.gt.value + margin)) return false;
    if (zone.lt.set && !(c < zone.lt.value - margin)) return false;
    if (zone.ge.set && !(c >= zone.ge.value + margin)) return false;
    if (zone.le.set && !(c <= zone.le.value - margin)) return false;
    const std::vector<std::pair<float, float>>& pts = zone.polygon;
    const size_t n = pts.size();
    if (n < 3) return true;
    // The sum is twice the signed area, and only its sign is used, so the points may run either
    // way round. The square (0,0), (4,0), (4,4), (0,4) gives 32 and s = 1; listed in reverse it
    // gives -32 and s = -1.
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto [xi, zi] = pts[i];
        const auto [xj, zj] = pts[(i + 1) % n];
        area += xi * zj - xj * zi;
    }
    const float s = area >= 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < n; ++i) {
        const auto [xi, zi] = pts[i];
        const auto [xj, zj] = pts[(i + 1) % n];
        float ex = xj - xi, ez = zj - zi;
        float len = std::sqrt(ex * ex + ez * ez);
        // A repeated point, such as a closing copy of the first, makes an edge of no length, which
        // would divide by zero below.
        if (len < 1e-6f) continue;
        // The distance from the edge's line, positive on the inner side. In that square the point
        // (1, 2) is 2 from the first edge and 1 from the last, so a margin of 1.5 puts it outside.
        // As each edge must pass, a concave polygon contains only the points inside all of its
        // edge lines.
        float d = ((point.z - zi) * ex - (point.x - xi) * ez) * s / len;
        if (d < margin) return false;
    }
    return true;
}

// Parses the zone again on each call, so a test repeated for many points is cheaper with a
// StageZone read once.
bool zoneContains(const Json& zone, const Vec3& point, float margin) {
    return zoneContains(readStageZone(zone), point, margin);
}

// defaultEnd matters only when the way gives no rule. A text that is neither "any" nor "end" is
// read as Before, even where the default is End.
WayCamera readWayCamera(const Json& way, bool defaultEnd) {
    const char* def = defaultEnd ? "end" : "before";
    const std::string rule = way.is_object() ? jsonStringOr(way, "camera", def) : std::string(def);
    return rule == "any" ? WayCamera::Any : rule == "end" ? WayCamera::End : WayCamera::Before;
}

bool checkpointCamera(WayCamera rule, bool endPassed) {
    // End needs endPassed and Before needs its absence: for Before and false the comparison is
    // false == false, which is true.
    return rule == WayCamera::Any || (rule == WayCamera::End) == endPassed;
}

bool checkpointCamera(const Json& way, bool defaultEnd, bool endPassed) {
    return checkpointCamera(readWayCamera(way, defaultEnd), endPassed);
}

// Gives null when the stage file cannot be read, or when its content fails even without the
// overlay.
std::shared_ptr<StageDef> loadStageDef(const std::string& id, const std::filesystem::path& stageFile,
                                       const std::filesystem::path& overlayFile) {
    const std::string area = "stage " + id;
    Json document;
    if (!readDataFile(stageFile, document, area, area + ": no StageDef")) return nullptr;
    // Kept while an overlay is in: a correction that leaves the stage unreadable is dropped.
    std::optional<Json> plain;
    if (!overlayFile.empty()) {
        Json overlay;
        std::string why;
        if (readJsonFile(overlayFile, overlay, why)) {
            try {
                // The overlay works on a copy, so if it throws halfway the document is still
                // intact and is loaded as it stands.
                Json merged = document;
                std::string summary = applyPlanesOverlay(merged, overlay);
                // The unmerged document must be moved out before merged replaces it. As this
                // follows the overlay call, plain holds a value only when an overlay really went
                // in.
                plain = std::move(document);
                document = std::move(merged);
                logInfo("stage {}: planes overlay {}: {}", id, overlayFile.string(), summary);
            } catch (const std::exception& e) {
                logError("stage {}: planes overlay {}: {}", id, overlayFile.string(), e.what());
            }
        } else if (why != "cannot open") {
            logError("stage {}: planes overlay {}: {}", id, overlayFile.string(), why);
        }
    }
    auto def = readLogged(area, stageFile, [&] { return readStageDef(document); });
    // A second attempt makes sense only if the first used a corrected document; without an overlay
    // the same content would fail again.
    if (!def && plain) {
        logError("stage {}: planes overlay {}: the corrected stage cannot be read; loading it without the overlay", id,
                 overlayFile.string());
        def = readLogged(area, stageFile, [&] { return readStageDef(*plain); });
    }
    return def;
}

} // namespace vorn::gameplay

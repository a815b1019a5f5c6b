// The story map's folder: the description, its pictures and the reload on a changed file.
#include "frontend/cards/story_map.h"
#include "frontend/cards/stage_titles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "gl/image_file.h"
#include "shaders/modern.h"
#include "shaders/story_map.h"

namespace vorn::cards {
namespace fs = std::filesystem;
namespace {

// Fills a StoryMap from its folder and decides when to fill it again. show() is called while
// drawing: the first call runs loadStoryMap(), later ones do so when the description's stamp has
// changed. A load parses the JSON, decodes the pictures into local holders and hands them to the
// map after the last check, so drawing meets either the old set or the new one, not a mixture. The
// read helpers start from the defaults written in the structs and overwrite what the description
// gives. Vertex arrays are kept per context slot, because GL contexts do not share them as they do
// buffers, textures and programs.
constexpr double kCheckEvery = 0.5;
// Room for 16384 vertices of 16 bytes, or 2730 ribbon segments of six vertices; uploadVertices()
// enlarges the buffer when a batch needs more.
constexpr GLsizeiptr kFirstBufferBytes = 262144;

using Numbers = std::initializer_list<std::pair<const char*, float*>>;
using Colours = std::initializer_list<std::pair<const char*, Vec3*>>;

// Each key present with a value of the right kind replaces its value; others keep theirs.
void readNumbers(const Json& block, Numbers keys) {
    // The current value is handed in as the fallback, so the initialisers in the structs are the
    // one table of defaults.
    for (const auto& [key, value] : keys) *value = jsonNumberOr(block, key, *value);
}

void readColours(const Json& block, Colours keys) {
    if (!block.is_object()) return;
    for (const auto& [key, value] : keys) {
        auto it = block.find(key);
        if (it != block.end()) *value = jsonVec3Or(*it, *value);
    }
}

void readColour4(const Json& block, const char* key, std::array<float, 4>& value) {
    if (block.is_object()) {
        auto it = block.find(key);
        if (it != block.end()) value = jsonVec4Or(*it, value);
    }
}

void readRect(const Json& block, const char* key, PanelRect& rect) {
    // The corners travel as four plain numbers in the order x0, y0, x1, y1, and the current ones
    // serve as the fallback for the whole set.
    std::array<float, 4> v{rect.x0, rect.y0, rect.x1, rect.y1};
    readColour4(block, key, v);
    rect = {v[0], v[1], v[2], v[3]};
}

// A bad point is dropped and its neighbours are then joined directly: [[0,0],["a",1],[1,1]] gives
// the two points (0,0) and (1,1). Numbers after the second in a point are ignored. The result may
// hold fewer than two points, which the drawing code has to allow for.
std::vector<MapPoint> readPath(const Json& path) {
    std::vector<MapPoint> out;
    if (!path.is_array()) return out;
    for (const Json& p : path)
        if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number())
            out.push_back({p[0].get<float>(), p[1].get<float>()});
    return out;
}

StoryMapShading readShading(const Json& b) {
    StoryMapShading s;
    readNumbers(b, {{"greyAmount", &s.greyAmount},
                    {"greyDarken", &s.greyDarken},
                    {"riverGrey", &s.riverGrey},
                    {"outskirtsGrey", &s.outskirtsGrey},
                    {"lift", &s.lift},
                    {"period", &s.period},
                    {"steady", &s.steady},
                    {"glowStrength", &s.glowStrength},
                    {"glowRadius", &s.glowRadius},
                    {"edge", &s.edge},
                    {"stateSoft", &s.stateSoft},
                    {"vignette", &s.vignette},
                    {"vignetteFrom", &s.vignetteFrom},
                    {"vignetteTo", &s.vignetteTo},
                    {"bandFade", &s.bandFade},
                    {"bandDarken", &s.bandDarken},
                    {"bandBlur", &s.bandBlur},
                    {"bandGrey", &s.bandGrey}});
    readColours(b, {{"greyTint", &s.greyTint}, {"glow", &s.glow}});
    // pulseLevel() divides by the period. The negated comparison also catches a NaN: 0.1 becomes
    // 0.2, while 1.6 stays.
    if (!(s.period > 0.2f)) s.period = 0.2f;
    return s;
}

StoryMapRoute readRoute(const Json& b, std::array<std::vector<MapPoint>, kStoryChapters>& paths) {
    StoryMapRoute r;
    readNumbers(b, {{"width", &r.width},
                    {"glowWidth", &r.glowWidth},
                    {"glowAlpha", &r.glowAlpha},
                    {"wake", &r.wake},
                    {"pulseSpeed", &r.pulseSpeed},
                    {"pulseSpacing", &r.pulseSpacing},
                    {"pulseGain", &r.pulseGain},
                    {"dotSpacing", &r.dotSpacing},
                    {"dotRadius", &r.dotRadius},
                    {"dotAlpha", &r.dotAlpha}});
    readColours(b, {{"core", &r.core}, {"glow", &r.glow}, {"dotColor", &r.dotColor}});
    // contains() has to come first, because operator[] on a const object must not be asked for a
    // missing key. Both arms yield a value, so the reference holds a temporary that lives until
    // the function returns.
    const Json& chapters = b.is_object() && b.contains("chapters") ? b["chapters"] : Json();
    // Entries past the sixth are ignored. With two entries listed, paths 2 to 5 stay empty, and
    // drawing skips them.
    if (chapters.is_array())
        for (size_t i = 0; i < chapters.size() && i < paths.size(); ++i) paths[i] = readPath(chapters[i]);
    return r;
}

StoryMapBorders readBorders(const Json& b) {
    StoryMapBorders r;
    readNumbers(b, {{"groove", &r.groove},
                    {"rim", &r.rim},
                    {"shadow", &r.shadow},
                    {"shadowOffset", &r.shadowOffset},
                    {"shadowSoft", &r.shadowSoft},
                    {"line", &r.line}});
    readColours(b, {{"done", &r.done}, {"next", &r.next}, {"lineCore", &r.lineCore}, {"lineEdge", &r.lineEdge}});
    return r;
}

StoryMapRings readRings(const Json& b) {
    StoryMapRings r;
    readNumbers(b, {{"radius", &r.radius}, {"ripple", &r.ripple}, {"rippleSize", &r.rippleSize}});
    readColours(b, {{"done", &r.done}, {"current", &r.current}, {"next", &r.next}});
    return r;
}

StoryMapBadge readBadge(const Json& b) {
    StoryMapBadge r;
    readNumbers(b, {{"radius", &r.radius}, {"width", &r.width}, {"speed", &r.speed}, {"glow", &r.glow}});
    // A count of 0 or -3 becomes 1.
    r.heads = std::max(1, jsonIntOr(b, "heads", r.heads));
    readColours(b, {{"dim", &r.dim}, {"hot", &r.hot}});
    return r;
}

ChapterLabel readLabel(const Json& b) {
    ChapterLabel l;
    readColour4(b, "atlas", l.atlas);
    if (b.is_object() && b.contains("at")) {
        // The single point is wrapped in a list of one so that readPath() checks it like a route
        // point; a bad one comes back as an empty list and the default place stays.
        const std::vector<MapPoint> at = readPath(Json::array({b["at"]}));
        if (!at.empty()) l.at = at[0];
    }
    readNumbers(b, {{"height", &l.height}});
    return l;
}

// A name from the description, joined to the folder; empty (after a warning) when the name
// is absolute or climbs out of the folder.
fs::path fileIn(const fs::path& folder, const std::string& name, const char* key) {
    if (!isSafeAssetName(name)) {
        logWarn("story map: \"{}\" refused: \"{}\" is absolute or climbs out of {}", key, name, folder.string());
        // Both texture loaders answer an empty path with false before they touch a file, so a
        // refused name ends as a failed load.
        return {};
    }
    return folder / name;
}

} // namespace

// Touches neither files nor GL, which lets loadStoryMap() call it twice on the same JSON: once for
// the picture names, and again when it is known whether the label atlas was loaded.
StoryMapDescription readStoryMapDescription(const Json& j, float fieldReach, bool labelsLoaded) {
    StoryMapDescription d;
    d.map = jsonStringOr(j, "map", d.map);
    d.fieldsA = jsonStringOr(j, "fieldsA", d.fieldsA);
    d.fieldsB = jsonStringOr(j, "fieldsB", d.fieldsB);
    d.labels = jsonStringOr(j, "labels", d.labels);
    // This is the one value that carries over between loads. If the key is removed from the file,
    // an earlier 60 stays in force, whereas a removed "lift" goes back to its default of 0.22.
    d.fieldReach = jsonNumberOr(j, "fieldReach", fieldReach);
    d.look = readShading(jsonChild(j, "look"));
    // The chapter paths sit inside the "route" block of the file but are stored beside the route's
    // look, so readRoute() fills two members here.
    d.route = readRoute(jsonChild(j, "route"), d.chapterPaths);
    d.borders = readBorders(jsonChild(j, "borders"));
    d.rings = readRings(jsonChild(j, "rings"));
    d.badge = readBadge(jsonChild(j, "badge"));
    const Json& pills = jsonChild(j, "pills");
    readColour4(pills, "color", d.pills.color);
    readNumbers(pills, {{"padX", &d.pills.padX}, {"padY", &d.pills.padY}, {"labelPad", &d.pills.labelPad}});
    const Json& backdrop = jsonChild(j, "backdrop");
    readColour4(backdrop, "color", d.backdrop.color);
    readNumbers(backdrop, {{"pad", &d.backdrop.pad}, {"soft", &d.backdrop.soft}});
    readNumbers(jsonChild(j, "loading"), {{"scale", &d.loading.scale}, {"gap", &d.loading.gap}});
    if (labelsLoaded) {
        if (j.is_object() && j.contains("names") && j["names"].is_array()) {
            const Json& names = j["names"];
            for (size_t i = 0; i < names.size() && i < d.chapterLabels.size(); ++i)
                d.chapterLabels[i] = readLabel(names[i]);
        }
    } else {
        // The default height of 0.03 would count as visible; zero is what drawLabels() skips.
        for (ChapterLabel& l : d.chapterLabels) l.height = 0;
    }
    const Json& panel = jsonChild(j, "panel");
    readRect(panel, "rect", d.panel.rect);
    readRect(panel, "from", d.panel.from);
    readNumbers(panel, {{"textLift", &d.panel.textLift}});
    return d;
}

// The texture is built in a local and moved into the caller's as the last step, so each failing
// return comes before the caller's texture is touched.
bool loadFieldTexture(gl::Texture& texture, const fs::path& path) {
    const std::string file = path.string();
    auto fail = [&](const std::string& reason) {
        logWarn("story map: {}: {}", file, reason);
        return false;
    };
    if (path.empty()) return false; // a refused name, already warned about
    gl::DecodedImage decoded;
    std::string why;
    if (!gl::decodeImageFile(path, gl::PixelBits::Sixteen, decoded, why)) return fail(why);
    // The decoder was asked for sixteen bits, so the depth of the file itself has to be tested
    // separately. A picture of 8 bits holds just 256 levels per channel, against 65536.
    if (!decoded.fileSixteen) return fail("not 16 bits per channel");
    const int w = decoded.width, h = decoded.height;
    // Borrowed from decoded, which has to stay alive until create() has read the pixels.
    const unsigned char* pixels = decoded.pixels.get();
    if (w <= 0 || h <= 0) return fail("no pixels");
    gl::Texture made;
    // A row takes 8 bytes per pixel and so needs no padding at this alignment. The setting is
    // global to the context, hence the return to GL's default of 4 right after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    made.create(w, h, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, pixels, {false, true, true});
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    made.hasAlpha = true;
    // create() receives bare pixels and no name; loadStoryMap() prints this path when the sizes do
    // not fit.
    made.path = path;
    texture = std::move(made);
    return true;
}

StoryMap::StoryMap(fs::path folder) : clock(cardClockSeconds), folder_(std::move(folder)) {}

bool StoryMap::show() {
    // tried_ is left alone here, so a first call on the loading context does not use up the first
    // load; that waits for a call on slot 0.
    if (contextSlot_ == 1) return ready_;
    const double now = clock();
    if (!tried_) {
        // Set before the load, so a failed first attempt is not repeated on every frame. From then
        // on a changed stamp is what starts another one, including the stamp of a file that was
        // missing at first.
        tried_ = true;
        nextCheck_ = now + kCheckEvery;
        ready_ = loadStoryMap(*this);
        return ready_;
    }
    if (now >= nextCheck_) {
        // Counted from now and not from the time that was due: a check due at 10.0 but made at
        // 13.2 puts the next at 13.7, so a pause is not followed by a burst of checks.
        nextCheck_ = now + kCheckEvery;
        const int64_t stamp = fileStamp(folder_ / "storymap.json");
        // A file that is absent for a moment, as while an editor replaces it, does not count as a
        // change. The description alone is watched: a picture saved again is picked up once
        // storymap.json gets a new stamp too.
        if (stamp != kNoStamp && stamp != stamp_) {
            // A broken edit keeps the map loaded before; its stamp is remembered, so it is
            // warned about once and read again only when it changes once more.
            if (loadStoryMap(*this)) ready_ = true;
        }
    }
    return ready_;
}

void StoryMap::setLoadingContext(int slot) {
    contextSlot_ = slot == 1 ? 1 : 0;
    // A vertex array belongs to the context it was made on, so the switch back to 0 has to happen
    // while the loading context is still current. The swap leaves fresh members behind and the old
    // arrays go with the two locals; clearing made_ lets vertexArrays() build them anew next time.
    if (contextSlot_ == 0 && made_[1]) {
        gl::VertexArray gone, goneQuad;
        std::swap(gone, emptyArrays_[1]);
        std::swap(goneQuad, quadArrays_[1]);
        made_[1] = false;
    }
}

std::pair<GLuint, GLuint> StoryMap::vertexArrays() {
    const size_t s = size_t(contextSlot_);
    if (!made_[s]) {
        // The empty array is bound and given nothing. The quad array is bound second because the
        // attribute setup that follows is recorded in whichever array is bound.
        emptyArrays_[s].bind();
        quadArrays_[s].bind();
        if (!vertexBuffer_.id) vertexBuffer_.upload(GL_ARRAY_BUFFER, nullptr, kFirstBufferBytes, GL_DYNAMIC_DRAW);
        // An attribute remembers the buffer bound at the moment it is set, so this has to come
        // before the two calls below.
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.id);
        // Stride 16 and offsets 0 and 8 describe the four floats per vertex that drawQuad() and
        // drawRibbons() write; a change to one side needs the same change on the other.
        gl::vertexAttrib(0, 2, GL_FLOAT, false, 16, 0);
        gl::vertexAttrib(1, 2, GL_FLOAT, false, 16, 8);
        // Unbound so that later buffer or attribute calls do not alter the array by accident;
        // callers bind the id they get back.
        glBindVertexArray(0);
        made_[s] = true;
    }
    return {emptyArrays_[s].id, quadArrays_[s].id};
}

bool StoryMap::buildPrograms() {
    using namespace shaders;
    // The map pass draws the full-screen triangle. The other six share one vertex shader, and with
    // it the vertex layout set in vertexArrays().
    const bool built = mapProgram_.build("storymap.map", kFullscreenVS, kStoryMapFS) &&
                       lineProgram_.build("storymap.line", kStoryMapQuadVS, kStoryMapLineFS) &&
                       spriteProgram_.build("storymap.sprite", kStoryMapQuadVS, kStoryMapSpriteFS) &&
                       ringProgram_.build("storymap.ring", kStoryMapQuadVS, kStoryMapRingFS) &&
                       pillProgram_.build("storymap.pill", kStoryMapQuadVS, kStoryMapPillFS) &&
                       badgeProgram_.build("storymap.badge", kStoryMapQuadVS, kStoryMapBadgeFS) &&
                       backdropProgram_.build("storymap.backdrop", kStoryMapQuadVS, kStoryMapBackdropFS);
    if (built) vertexBuffer_.upload(GL_ARRAY_BUFFER, nullptr, kFirstBufferBytes, GL_DYNAMIC_DRAW);
    return built;
}

bool StoryMap::loadTexture(gl::Texture& texture, const fs::path& file) {
    if (file.empty()) return false;
    gl::Texture made;
    if (!made.loadFile(file, {true, true, true})) return false;
    texture = std::move(made);
    return true;
}

bool loadStoryMap(StoryMap& map) {
    const fs::path file = map.folder_ / "storymap.json";
    // The stamp is taken before the file is read. If the file is saved during the read, its stamp
    // then differs from this one and the next check reads it again.
    map.stamp_ = fileStamp(file);
    if (map.stamp_ == StoryMap::kNoStamp) return false;
    Json j;
    std::string error;
    if (!readJsonFile(file, j, error)) {
        logWarn("story map: {}: {}", file.string(), error);
        return false;
    }
    if (!map.mapProgram_.id && !map.buildPrograms()) return false;

    // Everything is read into new holders first and taken over only when the whole load
    // succeeded, so that a broken edit leaves the map loaded before as it was.
    const auto start = std::chrono::steady_clock::now();
    // This first reading serves for the picture names; its label records do not matter, as the
    // atlas has not been tried yet.
    const StoryMapDescription names = readStoryMapDescription(j, map.d_.fieldReach, false);
    gl::Texture picture, fieldsA, fieldsB, labels;
    bool ok = map.loadTexture(picture, fileIn(map.folder_, names.map, "map"));
    // After a failure the remaining loaders get an empty path and return false silently, so one
    // broken picture does not bring a warning for each one after it.
    ok = loadFieldTexture(fieldsA, ok ? fileIn(map.folder_, names.fieldsA, "fieldsA") : fs::path()) && ok;
    ok = loadFieldTexture(fieldsB, ok ? fileIn(map.folder_, names.fieldsB, "fieldsB") : fs::path()) && ok;
    // draw() scales fieldReach by the height of fieldsB_ alone, so the two pictures have to agree
    // in size.
    if (ok && (fieldsA.width != fieldsB.width || fieldsA.height != fieldsB.height)) {
        logWarn("story map: {}: {}x{}, not the {}x{} of {}", fieldsB.path.string(), fieldsB.width, fieldsB.height,
                fieldsA.width, fieldsA.height, fieldsA.path.string());
        ok = false;
    }
    if (ok) {
        // The three pictures are sampled at the same map point: the fields must cover the
        // map picture's shape.
        const float pictureAspect = float(picture.width) / float(std::max(1, picture.height));
        const float fieldAspect = float(fieldsA.width) / float(std::max(1, fieldsA.height));
        // The ratio of the two aspects may be off by 2 percent, which leaves room for rounded
        // sizes. Against a 3840x2160 map, fields of 1920x1080 give 1.0 and pass, while 1920x1200
        // give 0.9 and are refused.
        if (std::abs(fieldAspect / pictureAspect - 1.0f) > 0.02f) {
            logWarn("story map: {}: {}x{} does not have the shape of the map picture ({}x{})", fieldsA.path.string(),
                    fieldsA.width, fieldsA.height, picture.width, picture.height);
            ok = false;
        }
    }
    if (!ok) {
        logWarn("story map: textures missing in {} (tools/textures/storymap.py build)", map.folder_.string());
        return false;
    }
    const fs::path labelFile = fileIn(map.folder_, names.labels, "labels");
    // The atlas is optional: a missing one is told in the info line below, not warned about.
    std::error_code ec;
    // This form of exists() reports trouble through ec and does not throw. A refused, absent or
    // undecodable atlas makes this false, and the load goes on without labels.
    const bool withLabels = !labelFile.empty() && fs::exists(labelFile, ec) && map.loadTexture(labels, labelFile);
    // No step from here on can turn the load down, so the members change together. The old
    // fieldReach is read before the assignment replaces d_.
    map.d_ = readStoryMapDescription(j, map.d_.fieldReach, withLabels);
    map.mapTexture_ = std::move(picture);
    map.fieldsA_ = std::move(fieldsA);
    map.fieldsB_ = std::move(fieldsB);
    // Moving in an empty texture also drops the atlas of an earlier load, so hasLabels() turns
    // false.
    map.labels_ = std::move(labels); // none without the atlas
    map.aspect_ = float(map.mapTexture_.width) / float(std::max(1, map.mapTexture_.height));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    logInfo("story map: {} ({}x{}, {:.0f} ms){}", map.folder_.string(), map.mapTexture_.width, map.mapTexture_.height,
            ms, withLabels ? "" : ", no labels.png");
    return true;
}

} // namespace vorn::cards

/*
 * Loads what the effects need from disk: JSON files become tables and settings, pictures become GL
 * textures. The table readers share one path, readWhole, in which a file takes effect entirely or
 * not at all; malformed data usually fails the file, while an entry that is merely out of range is
 * dropped or given a default. The step functions choose each file's path and ignore the readers'
 * results, so a missing file leaves the tables as they were. Where a picture needs a frame
 * description, the description is read first and the atlas is switched on only when both succeed.
 */
#include "remastered/pipeline/effect_files.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/settings/modern_settings.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

namespace vorn::remastered {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The error_code overload does not throw for a path that cannot be examined; such a path simply
// counts as no file.
bool fileExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Parses the file and runs the reader on a scratch copy of the table, which replaces the
// table only when the reader got through the whole file. A missing file is silent; a broken
// one (syntax, a wrong type, a required key missing, a short array) logs "modern: {label}:
// {reason}" and changes nothing.
template <class Table, class Read>
bool readWhole(const fs::path& file, const char* label, Table& table, Read read) {
    // Starting from the current table has two effects: keys the file leaves out keep their values,
    // and a reader that appends to a list adds to what is already there unless it clears the list
    // first.
    Table scratch = table;
    if (!readEffectJson(file, label, [&](const json& j) { read(j, scratch); })) return false;
    table = std::move(scratch);
    return true;
}

// A missing key gives the default; a present one must be a number (or a switch).
float numberOr(const json& o, const char* key, float def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    // The throw leaves the reader, and through readWhole the whole file goes without effect. A
    // switch counts as a number here: true reads as 1 and false as 0.
    if (!it->is_number() && !it->is_boolean()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return it->get<float>();
}

int intOr(const json& o, const char* key, int def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    if (!it->is_number() && !it->is_boolean()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return jsonInt(*it);
}

// Stricter than numberOr: get<bool> throws on a number, so "shadows": 1 fails the file where
// "shadows": true passes.
bool flagOr(const json& o, const char* key, bool def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    return it->get<bool>();
}

// The two numbers of a required [a, b] array.
void pairField(const json& o, const char* key, float out[2]) {
    // at throws on a missing key, on a value that is no array and on an array too short; numbers
    // after the second are ignored.
    const json& v = o.at(key);
    out[0] = v.at(0).get<float>();
    out[1] = v.at(1).get<float>();
}

// Calls read(stage id, entry) for every entry of the stage arrays of the section.
// The elements of an array; anything else is an error of the file.
const json::array_t& arrayOf(const json& v) { return v.get_ref<const json::array_t&>(); }

// Walks a section shaped {"stages": {"a": [e1, e2]}} and calls read("a", e1), then read("a", e2).
// A missing section is no error; a stage whose value is not an array throws and fails the file.
template <class Read>
void forEachStageEntry(const json& root, const char* section, Read read) {
    auto it = root.find(section);
    if (it == root.end()) return;
    for (auto entry = it->begin(); entry != it->end(); ++entry)
        for (const json& e : arrayOf(entry.value())) read(entry.key(), e);
}

// loaded is overwritten on each call, so a caller that shares one variable between textures must
// test it before the next load.
void loadOptionalTexture(const fs::path& file, gl::Texture& texture, const gl::TextureDesc& desc, bool& loaded) {
    loaded = fileExists(file) && texture.loadFile(file, desc);
}

} // namespace

EffectPaths EffectPaths::of(const fs::path& root) {
    EffectPaths p;
    p.root = root;
    // The switch moves only the files read through paths.geometry, which are the lamps and the
    // lights; glass and steam are read below root whatever it says.
    const char* trial = switches::text(Switch::GeometryTrial);
    p.geometry = trial ? fs::path(trial) : root / "geometry";
    return p;
}

bool readFogFile(const fs::path& file, std::map<std::string, FogSettings>& out) {
    return readWhole(file, "fog.json", out, [](const json& j, std::map<std::string, FogSettings>& table) {
        auto it = j.find("stages");
        if (it == j.end()) return;
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            const json& e = entry.value();
            // Begins from the built-in defaults and not from the stage's entry in the table, so
            // the assignment at the end replaces an earlier entry completely.
            FogSettings f;
            f.density = numberOr(e, "density", f.density);
            f.height = numberOr(e, "height", f.height);
            f.base = numberOr(e, "base", f.base);
            f.scale = numberOr(e, "scale", f.scale);
            f.coverage = numberOr(e, "coverage", f.coverage);
            f.distance = numberOr(e, "distance", f.distance);
            // A wind that is not a pair, like a colour that is not a triple, is passed over and
            // the default stays; a pair holding text still throws.
            if (auto w = e.find("wind"); w != e.end() && w->is_array() && w->size() == 2) {
                f.wind[0] = (*w)[0].get<float>();
                f.wind[1] = (*w)[1].get<float>();
            }
            if (auto c = e.find("color"); c != e.end() && c->is_array() && c->size() == 3)
                f.colour = {(*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>()};
            f.lampFalloff = std::max(0.0f, numberOr(e, "lampFalloff", f.lampFalloff));
            // The clamp turns an infinite lampReach into 4, which is why it is absent from the
            // checks below; max lets an infinite lampFalloff through, so that one is checked.
            f.lampReach = std::clamp(numberOr(e, "lampReach", f.lampReach), 0.25f, 4.0f);
            // A number too large for a float reads as infinite; the banks keep that value's
            // default instead.
            const FogSettings defaults;
            bool kept = false;
            // Repairs one value at a time: a density of 1e40 goes back to its default while the
            // stage's other values stay. kept gathers the repairs into one warning per stage.
            auto finite = [&](float& v, float d) {
                if (std::isfinite(v)) return;
                v = d;
                kept = true;
            };
            finite(f.density, defaults.density);
            finite(f.height, defaults.height);
            finite(f.base, defaults.base);
            finite(f.scale, defaults.scale);
            finite(f.coverage, defaults.coverage);
            finite(f.distance, defaults.distance);
            finite(f.wind[0], defaults.wind[0]);
            finite(f.wind[1], defaults.wind[1]);
            finite(f.colour.x, defaults.colour.x);
            finite(f.colour.y, defaults.colour.y);
            finite(f.colour.z, defaults.colour.z);
            finite(f.lampFalloff, defaults.lampFalloff);
            if (kept) logWarn("modern: fog.json: stage {}: a value out of range keeps its default", entry.key());
            table[entry.key()] = f;
        }
    });
}

namespace {

// Each stage's list of the sections of a file within what a stage can use (a frame holds at
// most 64 lights, and a list far longer than that is no stage's); a longer one fails the file.
void holdStageCounts(const json& root, std::initializer_list<const char*> sections) {
    for (const char* section : sections)
        if (auto it = root.find(section); it != root.end() && it->is_object())
            for (auto entry = it->begin(); entry != it->end(); ++entry)
                jsonHoldCount(entry.value(), fmt::format("\"{}\" of stage {}", section, entry.key()),
                              kMaxStageEntries);
}

} // namespace

// Fills lampStages, lampMoves, extraLamps and rays. Bad places and bad structure are treated
// apart: an entry off the map costs only itself and a warning, a malformed one throws and loses
// the whole file.
bool readLampsFile(const fs::path& file, EffectTables& out) {
    return readWhole(file, "lamps.json", out, [](const json& j, EffectTables& t) {
        // A number too large for a float reads as infinite: such an entry could only put its
        // lamp nowhere (or light everything), so it is left out, as steam.json's grates are.
        auto offMap = [](const std::string& stage) {
            logWarn("modern: lamps.json: stage {}: a lamp off the map is left out", stage);
        };
        holdStageCounts(j, {"stages", "moves", "lights"});
        auto override = [](const json& e) {
            return LampOverride{jsonVec3Field(e, "light"), jsonVec3Field(e, "pos"), jsonVec3Field(e, "dir")};
        };
        auto kept = [&](const std::string& s, const LampOverride& o) {
            // light and pos are places and must lie on the map; dir is a direction, so being
            // finite is enough.
            if (onMap(o.light) && onMap(o.pos) && finite(o.dir)) return true;
            offMap(s);
            return false;
        };
        forEachStageEntry(j, "stages", [&](const std::string& s, const json& e) {
            if (const LampOverride o = override(e); kept(s, o)) t.lampStages[s].push_back(o);
        });
        forEachStageEntry(j, "moves", [&](const std::string& s, const json& e) {
            if (const LampOverride o = override(e); kept(s, o)) t.lampMoves[s].push_back(o);
        });
        forEachStageEntry(j, "lights", [&](const std::string& s, const json& e) {
            ExtraLamp lamp;
            const Vec3 pos = jsonVec3Field(e, "pos");
            const Vec3 dir = jsonVec3Field(e, "dir");
            const Vec3 colour = jsonVec3Field(e, "color");
            const json& att = e.at("attenuation");
            render::SceneLight& l = lamp.light;
            l.type = render::LightType::Spot;
            l.diffuse = {colour.x, colour.y, colour.z, 1.0f};
            l.specular = l.diffuse;
            l.position = pos;
            l.direction = dir;
            l.attenuation0 = att.at(0).get<float>();
            l.attenuation1 = att.at(1).get<float>();
            l.attenuation2 = att.at(2).get<float>();
            l.range = numberOr(e, "range", 50.0f);
            l.phi = numberOr(e, "phi", 0.3f);
            l.theta = numberOr(e, "theta", 0.15f);
            LampBehaviour& b = lamp.behaviour;
            b.position = pos;
            b.spin = numberOr(e, "spin", 0);
            b.pitch = numberOr(e, "pitch", 0);
            b.shadowNear = numberOr(e, "shadowNear", 0);
            b.flash = numberOr(e, "flash", 0);
            b.flashRadius = numberOr(e, "flashRadius", 0);
            b.flashAt = numberOr(e, "flashAt", 0);
            b.beam = numberOr(e, "beam", 1.0f);
            b.castsShadows = flagOr(e, "shadows", true);
            // Gathers each plain number of the entry for one finite test. A field added above is
            // checked only if it is listed here as well.
            const float all[] = {l.attenuation0, l.attenuation1, l.attenuation2, l.range,      l.phi,
                                 l.theta,        b.spin,         b.pitch,        b.shadowNear, b.flash,
                                 b.flashRadius,  b.flashAt,      b.beam};
            if (!onMap(pos) || !finite(dir) || !finite(colour) ||
                !std::all_of(std::begin(all), std::end(all), [](float v) { return std::isfinite(v); })) {
                offMap(s);
                return;
            }
            // Comes after the check, so the position and direction copied here are known to be
            // usable. A name that is not a string fails the file.
            if (auto f = e.find("follow"); f != e.end()) {
                b.follow = f->get<std::string>();
                b.followPos = pos;
                b.followDir = dir;
            }
            t.extraLamps[s].push_back(lamp);
        });
        // Per stage and mesh name, rays of 8 numbers (position, direction, length, tangent)
        // and an optional ninth, the intensity.
        if (auto rays = j.find("rays"); rays != j.end()) {
            for (auto stage = rays->begin(); stage != rays->end(); ++stage) {
                for (auto mesh = stage->begin(); mesh != stage->end(); ++mesh) {
                    jsonHoldCount(*mesh, "the rays of " + mesh.key(), kMaxMeshRays);
                    // Both subscripts create what is missing, so a mesh whose rays are all left
                    // out still ends up with an empty list. The clear makes the file's rays
                    // replace earlier ones; a mesh the file does not name keeps its own.
                    std::vector<LightRay>& list = t.rays[stage.key()][mesh.key()];
                    list.clear();
                    for (const json& r : arrayOf(*mesh)) {
                        const json::array_t& v = arrayOf(r);
                        // With a wrong count the numbers cannot be matched to fields, so it fails
                        // the file, whereas a ray off the map is only skipped.
                        if (v.size() != 8 && v.size() != 9)
                            throw std::runtime_error("a ray of " + mesh.key() + " has not 8 or 9 numbers");
                        auto at = [&](size_t i) { return v[i].get<float>(); };
                        const LightRay ray{
                            {at(0), at(1), at(2)}, {at(3), at(4), at(5)}, at(6), at(7), v.size() == 9 ? at(8) : 1.0f};
                        if (!onMap(ray.position) || !finite(ray.direction) || !std::isfinite(ray.length) ||
                            !std::isfinite(ray.tangent) || !std::isfinite(ray.intensity)) {
                            offMap(stage.key());
                            continue;
                        }
                        list.push_back(ray);
                    }
                }
            }
        }
    });
}

bool readLightsFile(const fs::path& file, EffectTables& out) {
    return readWhole(file, "lights.json", out, [](const json& j, EffectTables& t) {
        // Every copy is a light and a halo more each frame, every placement a search of each
        // light and sprite.
        holdStageCounts(j, {"stages", "copies"});
        auto placement = [](const json& e) {
            LightPlacement p{jsonVec3Field(e, "from"), jsonVec3Field(e, "to")};
            // The sprite pair counts only when both ends are given; one alone is ignored without a
            // warning.
            if (e.contains("spriteFrom") && e.contains("spriteTo")) {
                p.sprite = true;
                p.spriteFrom = jsonVec3Field(e, "spriteFrom");
                p.spriteTo = jsonVec3Field(e, "spriteTo");
            }
            return p;
        };
        forEachStageEntry(j, "stages",
                          [&](const std::string& s, const json& e) { t.lightStages[s].push_back(placement(e)); });
        // The file's copies replace the table's, even when it has no "copies" section. The stage
        // placements above have no such clear and are added to those already present.
        t.lightCopies.clear();
        forEachStageEntry(j, "copies",
                          [&](const std::string& s, const json& e) { t.lightCopies[s].push_back(placement(e)); });
    });
}

bool readSteamFile(const fs::path& file, std::map<std::string, std::vector<SteamSource>>& out) {
    return readWhole(file, "steam.json", out,
                     [](const json& j, std::map<std::string, std::vector<SteamSource>>& table) {
                         // Each steam source of a frame looks for its grate in the stage's list.
                         holdStageCounts(j, {"stages"});
                         forEachStageEntry(j, "stages", [&](const std::string& s, const json& e) {
                             SteamSource src{jsonVec3Field(e, "from"), jsonVec3Field(e, "centre")};
                             // Both pairs are required, so a grate without them fails the file,
                             // while one with infinite numbers is only left out below.
                             pairField(e, "axis", src.axis);
                             pairField(e, "half", src.half);
                             // A grate off the map (or a number too large for a float, which
                             // reads as infinite) could only put the steam nowhere, so it is
                             // left out.
                             const float all[] = {src.axis[0], src.axis[1], src.half[0], src.half[1]};
                             if (!onMap(src.from) || !onMap(src.centre) ||
                                 !std::all_of(std::begin(all), std::end(all), [](float v) { return std::isfinite(v); })) {
                                 logWarn("modern: steam.json: stage {}: a grate off the map is left out", s);
                                 return;
                             }
                             table[s].push_back(src);
                         });
                     });
}

bool readSkyFile(const fs::path& file, std::set<std::string>& out) {
    return readWhole(file, "sky.json", out, [](const json& j, std::set<std::string>& set) {
        auto it = j.find("night");
        if (it == j.end()) return;
        // A set, so an id listed twice does no harm; ids already in the table stay.
        for (const json& id : arrayOf(*it)) set.insert(id.get<std::string>());
    });
}

bool readMotionBlurFile(const fs::path& file, ModernSettings& settings) {
    return readWhole(file, "motionblur.json", settings, [](const json& j, ModernSettings& s) {
        // The file gives the denominator: 50 is stored as 0.02 s. Values under 1 count as 1, which
        // caps the exposure at one second and keeps zero out of the division. Without the key the
        // stored shutter stays, and the 20 is not used.
        if (j.contains("shutter")) s.motionBlurShutter = 1.0f / std::max(1.0f, numberOr(j, "shutter", 20.0f));
        s.motionBlurMaxSmear = numberOr(j, "maxSmear", s.motionBlurMaxSmear);
        s.motionBlurCore = numberOr(j, "core", s.motionBlurCore);
        s.motionBlurMaxSamples = intOr(j, "maxSamples", s.motionBlurMaxSamples);
        s.motionBlur = flagOr(j, "on", s.motionBlur);
    });
}

// Prints the values in force once the file has been read, turning the stored shutter back into a
// denominator: 0.02 s shows as 1/50.
void logMotionBlur(const ModernSettings& s) {
    logInfo("modern: motion blur {}: shutter 1/{:.0f} s, longest smear {:.0f} % of the height, core {:.2f}",
            s.motionBlur ? "on" : "off", 1.0f / s.motionBlurShutter, s.motionBlurMaxSmear * 100.0f, s.motionBlurCore);
}

bool readFineNetsFile(const fs::path& file, FineNetSettings& out) {
    return readWhole(file, "fine_nets.json", out, [](const json& j, FineNetSettings& n) {
        // The file-wide values must be read first, since a mesh entry falls back to them: with a
        // gain of 2 here, a mesh that gives only depthRef also gets 2.
        n.gain = std::max(0.0f, numberOr(j, "gain", n.gain));
        n.depthRef = std::clamp(numberOr(j, "depthRef", n.depthRef), 0.0f, 1.0f);
        auto it = j.find("meshes");
        if (it == j.end()) return;
        for (auto mesh = it->begin(); mesh != it->end(); ++mesh) {
            FineNetEntry entry;
            entry.gain = std::max(0.0f, numberOr(mesh.value(), "gain", n.gain));
            entry.depthRef = std::clamp(numberOr(mesh.value(), "depthRef", n.depthRef), 0.0f, 1.0f);
            n.meshes[mesh.key()] = entry;
        }
    });
}

void readFogStep(const EffectPaths& paths, EffectTables& t) { readFogFile(paths.root / "fog.json", t.fog); }

void readGlassStep(const EffectPaths& paths, EffectTables& t) {
    readGlassFile(paths.root / "geometry" / "glass.json", t.glass);
}

// The first two readers write to the same EffectTables, each replacing it only after a full read,
// so a broken lights file does not undo the lamps.
void readLampsLightsSteam(const EffectPaths& paths, EffectTables& t) {
    readLampsFile(paths.geometry / "lamps.json", t);
    readLightsFile(paths.geometry / "lights.json", t);
    readSteamFile(paths.root / "geometry" / "steam.json", t.steam);
}

void readSkyStep(const EffectPaths& paths, EffectTables& t) { readSkyFile(paths.root / "sky.json", t.nightSkies); }

void readMotionBlurAndFineNets(const EffectPaths& paths, EffectTables& t, ModernSettings& settings) {
    const char* blur = switches::text(Switch::MotionblurJson);
    readMotionBlurFile(blur ? fs::path(blur) : paths.root / "motionblur.json", settings);
    logMotionBlur(settings);
    if (!switches::set(Switch::FineNetsOff)) {
        const char* nets = switches::text(Switch::FineNetsJson);
        readFineNetsFile(nets ? fs::path(nets) : paths.root / "fine_nets.json", t.fineNets);
    } else {
        // Empties only the per-mesh entries; the file-wide gain and depthRef stay as they were.
        t.fineNets.meshes.clear();
    }
    logInfo("modern: fine nets: {}", switches::set(Switch::FineNetsOff) ? size_t(0) : t.fineNets.meshes.size());
}

// Needs a current GL context, and fills the tables along with the textures. A picture that is not
// there does not stop the ones after it.
void loadEffectTextures(const EffectPaths& paths, EffectTables& t, EffectTextures& tex, bool oldBloodLook,
                        bool anisotropic) {
    const gl::TextureDesc repeatMips{true, false, true};
    bool loaded = false;

    // Dirt layer.
    const fs::path dirtDir = paths.root / "materials" / "_dirt";
    loadOptionalTexture(dirtDir / "dirt.png", tex.dirt, repeatMips, loaded);
    if (!loaded) logWarn("modern: no dirt texture (run tools/materials/dirt.py)");
    {
        json j;
        std::string why;
        if (readJsonFile(dirtDir / "material.json", j, why)) {
            // Read into a copy, so a wrong type halfway leaves t.dirt with none of the file's
            // values instead of some. The error ends here without a message.
            DirtLayer d = t.dirt;
            try {
                d.colour = jsonVec3Or(j.value("color", json()), d.colour);
                d.streakColour = jsonVec3Or(j.value("streakColor", json()), d.streakColour);
                d.scale = numberOr(j, "scale", d.scale);
                d.strength = numberOr(j, "strength", d.strength);
                t.dirt = d;
            } catch (const std::exception&) {}
        }
    }

    // In-game font.
    bool fontLoaded = false;
    loadOptionalTexture(paths.root / "textures" / "panels1.tga", tex.font, repeatMips, fontLoaded);
    if (fontLoaded) tex.font.name = "remastered:panels1";

    // Explosion and its fireball atlas.
    const fs::path fx = paths.root / "fx";
    tex.explosionLoaded = loadFxPicture(fx / "explosion.png", tex.explosion, repeatMips);
    ExplosionAtlas& a = t.explosion;
    // Cleared first, so that a failed step below leaves the atlas off. The picture is loaded only
    // after a usable description, because && stops at the first failure.
    a.on = false;
    if (readExplosionFrames(fx / "explosion_frames.json", a) && a.frames >= 2 && a.cols >= 1 && a.rows >= 1) {
        a.on = loadFxPicture(fx / "explosion_frames.png", tex.explosionFrames, repeatMips);
    }
    // steps counts the intervals from one original frame to the next, so 4 means three generated
    // frames between them.
    if (a.on)
        logInfo("modern: explosion fireball: {} frames ({} original, {} generated between each pair)", a.frames, a.keys,
                a.steps - 1);
    else logInfo("modern: explosion fireball: the original 9 frames (no assets/fx/explosion_frames.png)");

    // Hit sparks: both sheets or neither.
    const bool sparks = loadFxSheet(paths.root, "hit_sparks", tex.hitSparks, t.hitSparks);
    // The second sheet is loaded even when the first fails, but the flag needs both, so a lone
    // sheet does not switch the atlas on.
    const bool finisher = loadFxSheet(paths.root, "finisher", tex.finisher, t.finisher);
    tex.sparksAtlas = sparks && finisher;
    if (!tex.sparksAtlas)
        logWarn("modern: no hit sparks atlas (run tools/textures/hit_sparks.py): the original sprite");

    // Blood splash.
    SplashAtlas& s = t.splash;
    s.on = false;
    if (readBloodSplashFile(fx / "blood_splash.json", s)) {
        s.on = loadFxPicture(fx / "blood_splash.png", tex.splash, gl::TextureDesc{false, true, true});
    }
    // The old look alters only this message; the atlas is loaded and marked on all the same.
    if (s.on)
        logInfo("modern: blood splash atlas: {} variants x {} frames at {:.0f} fps{}", s.variants, s.frames, s.fps,
                oldBloodLook ? " (VORN_BLOOD_LOOK=old: not used)" : "");
    else logInfo("modern: blood splash atlas: none (run tools/textures/blood_splash.py): the procedural burst");

    if (!fontLoaded) logWarn("modern: no in-game font (run tools/textures/hudfont.py)");

    // Road layer.
    const fs::path roadDir = paths.root / "materials" / "_road";
    loadOptionalTexture(roadDir / "road.png", tex.road, repeatMips, loaded);
    // loaded now speaks of the road. Anisotropic filtering keeps a surface sharp when it is seen
    // at a flat angle; unbinding afterwards keeps later texture calls from changing this one by
    // accident.
    if (loaded && anisotropic) {
        glBindTexture(GL_TEXTURE_2D, tex.road.id);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!loaded) logWarn("modern: no road layer (run tools/materials/road.py)");
    {
        json j;
        std::string why;
        if (readJsonFile(roadDir / "material.json", j, why)) {
            // As with the dirt, the copy is handed over only when all three numbers were read.
            RoadLayer r = t.road;
            try {
                r.metres = numberOr(j, "metres", r.metres);
                r.angle = numberOr(j, "angle", r.angle);
                r.strength = numberOr(j, "strength", r.strength);
                t.road = r;
            } catch (const std::exception&) {}
        }
    }
}

} // namespace vorn::remastered

#pragma once
// The modern pipeline's effect configuration files: per-stage placements and looks of fog
// banks, glass, lamps, lights, steam and night skies, the motion blur's look, fine nets,
// and the textures of the dirt and road layers, the in-game font, explosions, hit sparks
// and blood splashes. Each file is read once by the pipeline's initialisation. Every file
// is optional; a broken file is read into a scratch record and applied only whole, so a
// warning that names the file leaves its table exactly as it was before.
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "gl/texture.h"
#include "remastered/effects/fx_files.h"
#include "remastered/effects/wreck_smoke.h"
#include "remastered/lighting/stage_lamps.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct ModernSettings;

using LightRayTable = std::map<std::string, std::vector<LightRay>>; // by mesh name

struct DirtLayer {
    Vec3 colour{0.22f, 0.19f, 0.15f};
    Vec3 streakColour{0.16f, 0.15f, 0.13f};
    float scale = 0.25f, strength = 1.0f;
};

struct RoadLayer {
    float metres = 24.0f, angle = 0.47f, strength = 1.0f;
};

struct EffectTables {
    std::map<std::string, FogSettings> fog;
    GlassTable glass; // "stage:object"
    std::map<std::string, std::vector<LampOverride>> lampStages, lampMoves;
    std::map<std::string, std::vector<ExtraLamp>> extraLamps;
    std::map<std::string, std::vector<LightPlacement>> lightStages, lightCopies;
    std::map<std::string, LightRayTable> rays; // by stage
    std::map<std::string, std::vector<SteamSource>> steam;
    std::set<std::string> nightSkies;
    FineNetSettings fineNets;
    ExplosionAtlas explosion;
    SplashAtlas splash;
    DirtLayer dirt;
    RoadLayer road;
    FxSheet hitSparks, finisher;
};

struct EffectTextures {
    gl::Texture dirt, font, explosion, explosionFrames, splash, road, hitSparks, finisher;
    bool sparksAtlas = false;
    bool explosionLoaded = false; // "explosion.png", the 2001 explosion quads' upgraded texture
};

// Where the files are; the environment switches that move some of them are read here.
struct EffectPaths {
    std::filesystem::path root;     // the remaster's asset root
    std::filesystem::path geometry; // root / "geometry", or VORN_GEOMETRY_TRIAL for lamps and lights
    static EffectPaths of(const std::filesystem::path& root);
};

// The JSON readers: each parses the file into a scratch copy of its table and replaces the
// table only when the whole file read; true when it did (a missing file answers false).
bool readFogFile(const std::filesystem::path& file, std::map<std::string, FogSettings>& out);
// "lamps.json", "lights.json" and "steam.json" hold at most kMaxStageEntries entries in each
// stage's list of a section, and "lamps.json" kMaxMeshRays rays a mesh: more fail the file
// with its warning, naming the list. An entry of "lamps.json" or "steam.json" off the map (a
// place beyond kMapReach, or any number past a float's range) is left out with a warning.
inline constexpr size_t kMaxStageEntries = 256;
inline constexpr size_t kMaxMeshRays = 1024;
bool readLampsFile(const std::filesystem::path& file, EffectTables& out);
bool readLightsFile(const std::filesystem::path& file, EffectTables& out);
bool readSteamFile(const std::filesystem::path& file, std::map<std::string, std::vector<SteamSource>>& out);
bool readSkyFile(const std::filesystem::path& file, std::set<std::string>& out);
bool readMotionBlurFile(const std::filesystem::path& file, ModernSettings& settings);
bool readFineNetsFile(const std::filesystem::path& file, FineNetSettings& out);

// The info lines of the motion blur and the fine nets.
void logMotionBlur(const ModernSettings& settings);

// The files in the order the initialisation reads them (its steps 22, 27, 29 and 31).
void readFogStep(const EffectPaths& paths, EffectTables& tables);
void readGlassStep(const EffectPaths& paths, EffectTables& tables);
void readLampsLightsSteam(const EffectPaths& paths, EffectTables& tables);
void readSkyStep(const EffectPaths& paths, EffectTables& tables);
void readMotionBlurAndFineNets(const EffectPaths& paths, EffectTables& tables, ModernSettings& settings);
// The textures: dirt, in-game font, explosion and fireball atlas, hit sparks, blood splash,
// the font's name or warning, road (with the anisotropy when the context offers it).
void loadEffectTextures(const EffectPaths& paths, EffectTables& tables, EffectTextures& textures, bool oldBloodLook,
                        bool anisotropic);

} // namespace vorn::remastered

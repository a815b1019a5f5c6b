#pragma once
// The per-stage lighting tracks: a JSON file per stage that gives the stage's LookExtras once
// and a list of keys, each pinning one group of Look fields (or all of them) to a fraction of
// a checkpoint's path; the store that reads each stage's track once; the process-wide live
// override through which the lighting editor shows its unsaved track; the menu's own lighting
// block; and the evaluation of a track into the look at the stage's current route position.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "remastered/lighting/look.h"

namespace vorn::render {
struct StageData;
}

namespace vorn::remastered {

// The eight groups of Look fields a key may pin, by bit; together they cover every field.
enum class LightingGroup : uint32_t {
    Ambient = 1,
    Lights = 2,
    Tonemapping = 4,
    Flare = 8,
    Clouds = 16,
    Sky = 32,
    Fog = 64,
    Dof = 128,
};
inline constexpr uint32_t kAllLightingGroups = 255;

struct LightingGroupInfo {
    const char* name;
    uint32_t bit;
    size_t first, end; // the group's floats of Look, [first, end)
};
// The groups in bit order.
std::span<const LightingGroupInfo> lightingGroups();
// The bit of a group name (exact, case-sensitive); 0 for any other text.
uint32_t lightingGroupBit(std::string_view name);

// VORN_LIGHTING_DIR as it stands when set, else assetRoot / "lighting".
std::filesystem::path lightingDir(const std::filesystem::path& assetRoot);

// The most keys a track may hold, and the largest track file read; beyond either the track is
// refused as a whole.
inline constexpr size_t kMaxTrackKeys = 4096;
inline constexpr uintmax_t kMaxTrackFileBytes = 16u << 20;

struct LightingTrack {
    enum class Ease : int32_t { Linear = 0, Smooth = 1, Hold = 2 };

    struct Key {
        int32_t checkpoint = 0;
        float at = 0; // 0..1 along the checkpoint's path
        Ease ease = Ease::Smooth; // from this key to the next
        uint32_t groups = kAllLightingGroups;
        Look look; // read over the base look; only the key's groups count
        bool operator==(const Key&) const = default;
    };

    // The working lists of one evaluation. A caller that evaluates every frame keeps one, so
    // that once the lists have grown to the track's size an evaluation allocates nothing.
    struct Scratch {
        struct Point {
            float distance;
            int32_t key;      // index into keys; -1 for the end of a fork
            uint32_t segment; // its place in the path
        };
        std::vector<int32_t> path;
        std::vector<float> segmentStart;
        std::vector<uint8_t> inPath;
        std::vector<uint32_t> firstKey, cursor, keysByCheckpoint;
        std::vector<Point> points;
    };

    std::vector<Key> keys; // file order
    LookExtras extras;
    bool setsFog = false; // some key pins fog values: the world's fog is not laid over the look

    // The look at the route record's position: the base where the track has nothing to say.
    Look evaluate(const render::StageData& route, const Look& base) const;
    Look evaluate(const render::StageData& route, const Look& base, Scratch& scratch) const;

    bool operator==(const LightingTrack& other) const {
        return keys == other.keys && extras == other.extras && setsFog == other.setsFog;
    }
};

// Whether a stage id can name a file of the lighting folder: not empty, no folder part, not
// "." or "..".
bool plainStageId(std::string_view id);

// Reads a track file (strict JSON) no larger than kMaxTrackFileBytes. False with a short
// reason in why when it cannot be read or parsed.
bool readTrackFile(const std::filesystem::path& path, nlohmann::json& out, std::string& why);

class LightingTracks {
public:
    explicit LightingTracks(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }
    // The stage's track file: the stage id with ".json" in the lighting folder.
    std::filesystem::path fileFor(const std::string& stageId) const;

    // The stage's track: the live override's while it is set for this stage, else the track
    // read from its file on the first request (an empty one with the base extras when there
    // is no file or it cannot be read), kept for the store's life.
    const LightingTrack& forStage(const std::string& stageId, const Look& baseLook, const LookExtras& baseExtras);

    // The track of a parsed document. Throws the JSON library's type error for a value of the
    // wrong type, and std::length_error for more than kMaxTrackKeys keys. A look value that
    // no look can use is left out (readLook) and told in refused, when given.
    static LightingTrack readTrack(const nlohmann::json& document, const Look& baseLook, const LookExtras& baseExtras,
                                   std::vector<std::string>* refused = nullptr);

private:
    std::filesystem::path folder_;
    std::unordered_map<std::string, LightingTrack> tracks_;
};

// The one live override of the process: while set, the stage's track for every store.
struct LiveTrackOverride {
    bool set = false;
    std::string stageId;
    LightingTrack track;
};
LiveTrackOverride& liveTrackOverride();
void setLiveTrack(const std::string& stageId, LightingTrack track);
void clearLiveTrack();

// The "lighting" block of the menu's selection.json (VORN_SELECTION_JSON, else ui/selection.json
// under the asset root), test-read as a look block; an empty object when there is none or it
// cannot be read (the latter with a warning).
nlohmann::json loadMenuLighting(const std::filesystem::path& assetRoot);

} // namespace vorn::remastered

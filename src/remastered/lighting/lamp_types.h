#pragma once
// The lamp types of "lamp_types.json": per stage the lamps that take a type's colour and
// intensity and, optionally, a flicker. The frame's lights are recoloured by the lamp standing
// at their place, the light sprites find their lamp by its sprite's place, and a flickering
// lamp's level follows the pipeline's clock. One switch turns every use of the table off.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"

namespace vorn::remastered {

// One lamp of a stage, with its type's colour and intensity and its flicker copied in.
struct StageLamp {
    int32_t light = -1; // the lamp's number; it seeds the flicker
    Vec3 at;            // where its light stands
    Vec3 sprite;        // where its light sprite stands (0 when it has none)
    bool hasSprite = false;
    Vec3 colour{1, 1, 1}; // linear, any scale
    float intensity = 1;
    float halo = 1;
    bool hasFlicker = false;
    float low = 1, every = 1, chance = 0, length = 0, step = 0.1f;
};

// More lamps than this on one stage end the reading: a frame looks every light up in the list.
inline constexpr size_t kMaxStageLamps = 4096;

struct LampTypes {
    bool on = true; // the lamp-types switch
    std::map<std::string, std::vector<StageLamp>, std::less<>> stages;

    // The lamps of a stage; none when the switch is off or the stage has none.
    std::span<const StageLamp> lampsOf(std::string_view stage) const;
};

// What one reading did: whether the file opened, the lamps it appended and, when it stopped
// early, why (the lamps before the fault stay).
struct LampTypesRead {
    bool opened = false;
    size_t lamps = 0;
    std::string error;
};

// Reads the file's text into the table's stages (appending to what they hold). A lamp whose
// light or sprite stands off the map (beyond kMapReach of stage_lamps.h, or past a float's
// range) is left out with a warning, and the reading goes on.
LampTypesRead parseLampTypes(std::string_view text, LampTypes& out);
LampTypesRead readLampTypesFile(const std::filesystem::path& file, LampTypes& out);

// The initialisation's reading: the switch from VORN_LAMP_TYPES (unset or empty: the setting;
// "0": off; anything else on) and the file ("lamp_types.json" in the asset root, or the path
// VORN_LAMP_TYPES names when it is not "0" or "1"); then the info line, or the warning of a
// fault. A file that is not there leaves the table empty without a word.
LampTypes loadLampTypes(const std::filesystem::path& assetRoot, bool setting);

// A lamp's level at the pipeline time: 1 when it does not flicker, else its "low" during the
// dark steps of a flickering period.
float flickerLevel(const StageLamp& lamp, float time);

// The first lamp with a sprite within 1 cm of the point; none when there is none.
const StageLamp* lampEntryAt(std::span<const StageLamp> lamps, const Vec3& point);

} // namespace vorn::remastered

#pragma once
// Small pieces that several parts of the modern pipeline share: the debug and tuning
// overrides read from the environment, the random generator and the value-noise lattice,
// readers of three-number JSON arrays, the default records of the fog banks and fine nets,
// the half-float texture maker and the key hash.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glew.h>
#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"
#include "app/core/switches.h"
#include "remastered/effects/fog_banks.h"
#include "remastered/lighting/key_hashes.h"

namespace vorn::remastered {

// The pieces of VORN_MODERN_HIDE (empty pieces left out, in order).
std::vector<std::string> hideDebugObjects();
// Any of the texts occurs in the name.
bool containsAny(const std::vector<std::string>& texts, std::string_view name);
// VORN_HERO_CAMERA_ON is "eyes" or "face".
bool heroCameraRequested();
// "STAGE_KEEP_A" ... for each letter A to H but F of VORN_STAGE_KEEP, in its order.
std::vector<std::string> stageKeepDefines();
std::vector<std::string> stageKeepDefines(std::string_view value);

// VORN_CUTOUT_TRIAL: "name[:value]" or "name:blend[value]".
struct CutoutTrial {
    std::string name;
    float value = 0;
    bool blend = false;
    float blendValue = 1;
};
CutoutTrial cutoutTrial();
CutoutTrial parseCutoutTrial(const char* text);

// The rotor sway parameters (uRotorSway2 xyzw, uRotorSway3 xy: the inner and outer reach in
// metres, the lean, the gust, the gust's clock factor and the height cap) and the names that do
// not sway: the big tree by stage 1b's landing pad would sweep through the helicopter.
struct RotorSway {
    float params[6] = {14, 18, 0.8f, 1.2f, 1, 5};
    std::vector<std::string> skip{"stages/stage1b:oggetti02/tree_01"};
    bool on() const { return params[2] > 0 || params[3] > 0; }
};
// Applies VORN_ROTOR_SWAY and VORN_ROTOR_SWAY_SKIP; true.
bool applyRotorSway(RotorSway& sway);
bool applyRotorSway(RotorSway& sway, const char* values, const char* skip);

// The pipeline's linear congruential generator: state = state x 1664525 + 1013904223, a
// value in [0, 1) from its top 24 bits.
float nextRandom(uint32_t& state);
float smoothstep01(float x);

// A tiling cube of lattice values of side d (d^3 values, x fastest).
struct Lattice {
    int d = 0;
    const float* values = nullptr;
    float at(int x, int y, int z) const { return values[x % d + d * ((y % d) + d * (z % d))]; }
};

// The first three numbers of a required key (throws the JSON library's error when it is
// missing or not such an array), and of a value with a default.
Vec3 jsonVec3Field(const nlohmann::json& object, const char* key);

// The fine nets and wires (the fog banks of a stage are FogSettings, fog_banks.h).

struct FineNetEntry {
    float gain = 1.5f;
    float depthRef = 0.15f;
};

struct FineNetSettings {
    float gain = 1.5f;
    float depthRef = 0.15f;
    std::map<std::string, FineNetEntry> meshes;
};

// Makes (when the name is 0) and specifies a half-float RGBA texture without data.
void makeRgba16fTexture(GLuint& texture, int width, int height, GLenum internalFormat, GLenum filter);

// The leading numbers of a comma-separated text ("%f,%f,...") into values, as far as they
// read (the others keep theirs); how many read.
int parseNumberList(const char* text, float* values, int count);
// A look of count numbers from a list switch: those that read replace the defaults; a text
// that holds no number leaves them all, with one warning that names the switch.
void readLookSwitch(Switch s, float* values, int count);

} // namespace vorn::remastered

// The modern pipeline's stage looks (look/<name>.json and .cube) and lighting tracks
// (lighting/<stage>.json): the first stage as the settings light it in its first checkpoint
// and warm, bright and hazy in its second; the night stage with keys of several groups
// (smooth ambient, linear lights, held exposure, sky), lit apart on the two ways of the fork
// at its second checkpoint; the last boss's street with its ambient lifted.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"

namespace vorn::assetgen {
namespace {

using nlohmann::json;

json stageOneTrack() {
    return {{"stage", "stage1"},
            {"look", {{"ssao", 1.6}, {"dirt", 1}, {"nearPlane", 0.5}}},
            {"keys",
             json::array({
                 // The first checkpoint as the settings and the stage's fog have it (the stage
                 // title and GAME OVER pictures are drawn there).
                 {{"checkpoint", 0},
                  {"at", 0},
                  {"ease", "smooth"},
                  {"group", "ambient"},
                  {"ambient", 1},
                  {"ambientColor", {1, 1, 1}}},
                 {{"checkpoint", 0}, {"at", 0}, {"ease", "linear"}, {"group", "tonemapping"}, {"exposure", 1}},
                 {{"checkpoint", 0},
                  {"at", 0},
                  {"ease", "smooth"},
                  {"group", "fog"},
                  {"fogStart", 25},
                  {"fogEnd", 90},
                  {"fogColor", {0.08, 0.08, 0.12}}},
                 // The alley is short: the blur starts a few metres past the fight, so that its
                 // far end (the gate, the searchlight, the back wall) goes soft.
                 {{"checkpoint", 0},
                  {"at", 0},
                  {"ease", "smooth"},
                  {"group", "dof"},
                  {"dofStart", 2},
                  {"dofMinStart", 4},
                  {"dofBlur", 8}},
                 // The second: warm and bright, in a thick haze.
                 {{"checkpoint", 1},
                  {"at", 0.4},
                  {"ease", "smooth"},
                  {"group", "ambient"},
                  {"ambient", 1.8},
                  {"ambientColor", {1.0, 0.85, 0.65}}},
                 {{"checkpoint", 1},
                  {"at", 0.4},
                  {"ease", "linear"},
                  {"group", "tonemapping"},
                  {"exposure", 1.6},
                  {"bloom", 0.5}},
                 {{"checkpoint", 1},
                  {"at", 0.4},
                  {"ease", "smooth"},
                  {"group", "fog"},
                  {"fogStart", 1},
                  {"fogEnd", 24},
                  {"fogColor", {0.55, 0.45, 0.35}}},
             })}};
}

json nightStageTrack() {
    return {{"stage", "stage2b"},
            {"look", {{"ssao", 1.2}, {"dirt", 0.8}}},
            {"keys",
             json::array({
                 // The ambient light eases smoothly from the door to the floor, and dims on the
                 // way that passes it by.
                 {{"checkpoint", 0},
                  {"at", 0},
                  {"ease", "smooth"},
                  {"group", "ambient"},
                  {"ambient", 0.5},
                  {"ambientColor", {0.6, 0.6, 1.0}}},
                 {{"checkpoint", 2},
                  {"at", 0.5},
                  {"ease", "smooth"},
                  {"group", "ambient"},
                  {"ambient", 1.3},
                  {"ambientColor", {1.0, 0.5, 0.9}}},
                 {{"checkpoint", 3},
                  {"at", 0.5},
                  {"ease", "smooth"},
                  {"group", "ambient"},
                  {"ambient", 0.7},
                  {"ambientColor", {0.7, 0.6, 1.0}}},
                 // The lamps brighten linearly towards the dance floor.
                 {{"checkpoint", 1}, {"at", 0}, {"ease", "linear"}, {"group", "lights"}, {"lights", 1}},
                 {{"checkpoint", 2}, {"at", 0.5}, {"ease", "linear"}, {"group", "lights"}, {"lights", 1.8}},
                 {{"checkpoint", 3}, {"at", 0.5}, {"ease", "linear"}, {"group", "lights"}, {"lights", 0.6}},
                 // The exposure steps from key to key.
                 {{"checkpoint", 0},
                  {"at", 0},
                  {"ease", "hold"},
                  {"group", "tonemapping"},
                  {"exposure", 1.1},
                  {"bloom", 0.5}},
                 {{"checkpoint", 2}, {"at", 0.2}, {"ease", "hold"}, {"group", "tonemapping"}, {"exposure", 1.3}},
                 {{"checkpoint", 3}, {"at", 0.2}, {"ease", "hold"}, {"group", "tonemapping"}, {"exposure", 0.9}},
                 {{"checkpoint", 0}, {"at", 0}, {"group", "sky"}, {"skyBrightness", 0.7}, {"skyContrast", 0.9}},
                 // The lamps that face the camera throw lens flares.
                 {{"checkpoint", 0}, {"at", 0}, {"group", "flare"}, {"flare", 1.2}, {"flareStreak", 1.2}},
             })}};
}

// The last boss's street has no lamp: only the sun and the stage's ambient light it. The
// 2001 game lights every wall with that ambient in full; the modern hemisphere gives a wall
// about half of it, less its occlusion, and the brick facing away from the sun would go
// black. The ambient is lifted from the first checkpoint on and again at the boss's (where a
// stage started at that checkpoint begins its route), so that the walls read as the dark red
// brick they are.
json bossStreetTrack() {
    json keys = json::array();
    for (int checkpoint : {0, 3})
        keys.push_back({{"checkpoint", checkpoint},
                        {"at", 0},
                        {"ease", "smooth"},
                        {"group", "ambient"},
                        {"ambient", 4},
                        {"ambientColor", {1, 1, 1}}});
    return {{"stage", "stage6b"}, {"keys", keys}};
}

} // namespace

void writeLightingTracks(Output& out) {
    writeJson(out, out.remaster / "lighting" / "stage1.json", stageOneTrack());
    writeJson(out, out.remaster / "lighting" / "stage2b.json", nightStageTrack());
    writeJson(out, out.remaster / "lighting" / "stage6b.json", bossStreetTrack());
}

namespace {

// A ".cube" table of size n: red fastest, then green, then blue.
std::string cubeText(const char* title, int n, const std::function<void(float rgb[3])>& grade) {
    std::string text = std::string("TITLE \"") + title + "\"\n# written by the sample asset generator\n";
    text += "LUT_3D_SIZE " + std::to_string(n) + "\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
    char row[64];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float c[3] = {float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1)};
                grade(c);
                std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", double(c[0]), double(c[1]), double(c[2]));
                text += row;
            }
    return text;
}

} // namespace

void writeStageLooks(Output& out) {
    const std::filesystem::path folder = out.remaster / "look";
    // The settings' default look: the cold cast of tube lights, the shadows pulled a little
    // towards green-blue and the highlights left white, a light vignette, and a faint warm
    // halation round the lamps and bright signs.
    writeJson(out, folder / "fluorescent.json",
              {{"vignette", 0.2},
               {"halation", {{"threshold", 0.8}, {"sigma", 0.008}, {"amount", 0.25}, {"tint", {1.0, 0.6, 0.35}}}}});
    writeFile(out, folder / "fluorescent.cube", cubeText("fluorescent", 17, [](float c[3]) {
                  const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
                  const float shadow = (1 - l) * (1 - l);
                  const float cold[3] = {-0.03f, 0.015f, 0.03f};
                  for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + cold[k] * shadow, 0.0f, 1.0f);
              }));
    // A warm street-lamp grade: the shadows pulled towards brown, the highlights towards
    // amber, the blue held back, with a vignette and a fine grain.
    writeJson(out, folder / "sodium.json",
              {{"vignette", 0.35},
               {"grain", 0.015},
               {"halation", {{"threshold", 0.75}, {"sigma", 0.01}, {"amount", 0.3}, {"tint", {1.0, 0.55, 0.25}}}}});
    writeFile(out, folder / "sodium.cube", cubeText("sodium", 17, [](float c[3]) {
                  const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
                  const float warm[3] = {1.0f, 0.72f, 0.38f};
                  for (int k = 0; k < 3; ++k) c[k] = std::clamp(0.35f * c[k] + 0.75f * l * warm[k] + 0.02f, 0.0f, 1.0f);
              }));
}

} // namespace vorn::assetgen

// The modern pipeline's lighting tracks (lighting/<stage>.json): the first stage as the settings light it in its first checkpoint and warm, bright and hazy in
// its second; the night stage with keys of
// several groups (smooth ambient, linear lights, held exposure, sky), lit apart on the two ways
// of the fork at its second checkpoint.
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
             })}};
}

} // namespace

void writeLightingTracks(Output& out) {
    writeJson(out, out.remaster / "lighting" / "stage1.json", stageOneTrack());
    writeJson(out, out.remaster / "lighting" / "stage2b.json", nightStageTrack());
}

} // namespace vorn::assetgen

#pragma once
// Where the hero selection stands in a live stage: the staging file names the stage, the
// place and heading of the selection's space in it, the light levels, the stage objects
// hidden while the selection shows and the look of the players' 3D markers.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn {
struct GameContext;
}

namespace vorn::frontend {

struct SelectionStaging {
    std::string stage;
    Vec3 place;
    float yaw = 0;  // degrees about the vertical axis
    float spot = 1; // the selection light's factor, at least 0
    float beam = 1; // the light beam's factor, at least 0
    std::vector<std::string> hide;
    // The players' markers.
    float shade = 0;              // 0..1
    float tint = 143.0f / 255.0f; // 0..1
    float drop = 0;               // virtual-screen pixels downwards
    float grow = 1;               // at least 0.5
    std::string mask;             // texture name; empty for none
    float maskPad = 0;            // texture pixels
    Mat4 transform() const;       // the selection's space into the stage
};

// The staging file: VORN_SELECTION_JSON when set and not empty, else the override tree's
// ui/selection.json (empty without an override tree).
std::filesystem::path selectionStagingFile(const GameContext& ctx);

// Reads a parsed staging file. "stage" and "place" must be there; a value of the wrong
// type throws the JSON library's error, a place that is not three numbers or a stage or
// mask name that is absolute or climbs out of its folder throws std::runtime_error.
SelectionStaging readSelectionStaging(const nlohmann::json& doc);

} // namespace vorn::frontend

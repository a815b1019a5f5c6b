#pragma once
// The sample asset generator: writes both asset trees (the classic one and the remaster's)
// in the formats the game reads, from simple procedural content. Deterministic: the same
// generator always writes the same bytes.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vorn::assetgen {

struct Output {
    std::filesystem::path data;     // the data folder beside the executables
    std::filesystem::path classic;  // data/TheVorn/assets
    std::filesystem::path remaster; // data/TheVornRemastered/assets
    bool media = true;              // false: no ffmpeg-made files
    int failures = 0;
};

// Writes a file (making its folders); counts and reports a failure.
bool writeFile(Output& out, const std::filesystem::path& path, std::string_view bytes);
// JSON with two-blank indentation, keys sorted (nlohmann's objects are ordered by key).
bool writeJson(Output& out, const std::filesystem::path& path, const nlohmann::json& value);
void reportFailure(Output& out, const std::string& what);

void writeTextures(Output& out);       // textures/index.json, originals, upscaled copies, font metrics
void writeTextTables(Output& out);     // lang/en.json, gamedata/input_default.json, SHARED.txt
void writeModels(Output& out);         // models/stages, models/characters, models/x in both trees
void writeAudio(Output& out);          // audio/sfx and audio/music
void writeUiPages(Output& out);        // the remaster's full-screen pages (ui/moves)
void writeVideos(Output& out);         // video clips (ffmpeg)
void writeModernEffects(Output& out);  // the modern pipeline's effect files, fx sheets, dirt and road
void writeDetailGeometry(Output& out); // geometry/: the detail meshes, the index and the grass of stage1
void writeStageSet(Output& out);       // the stages after the first, their set pieces, and the play room
void writeTitles(Output& out);         // the stage title and GAME OVER models, portraits, positional sound
void writeStoryScene(Output& out);     // the story's map model (models/x/map.glb)
void writeStoryMap(Output& out);       // ui/storymap: the map, its 16-bit fields, labels and description
void writeTitleCards(Output& out);     // ui/stage_titles and ui/game_over: the modern pipeline's 2D cards
void writeLightingTracks(Output& out);  // lighting/<stage>.json: the modern pipeline's lighting tracks
void writeStageLooks(Output& out);      // look/<name>.json and .cube: the stage looks (colour grades)

struct Image;
// The classic picture of a stage texture ("wall.bmp", "floor.bmp", else the metal), from
// which its material set is made.
Image stageTexture(std::string_view name);

} // namespace vorn::assetgen

#pragma once
// The main menu's assets: its 3D set (options.glb with the doors, the title, the page bars,
// the knob panel and the street; the three-sided bars of the two-player build; the gauge),
// the textures those models name, the light beam in the menu font's atlas, the panel frame,
// the copyright line, the heroes' traits files and the menu's language keys.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"

namespace vorn::assetgen {

struct ClassicTexture {
    std::string key; // the classic name in key form
    Image image;
    bool hires; // also an upscaled copy
};

// The menu's classic textures, for the texture index.
std::vector<ClassicTexture> menuTextures();
// Draws the light beam into its region of the menu font's atlas (rows 91 to 168, the left
// 80 columns), below the letters.
void addLightBeam(Image& omisc);
// The language table's "menu.*" and "update.*" texts in English and Italian.
nlohmann::json menuStrings(bool italian);

// The intro's story and hero pictures, for the texture index.
std::vector<ClassicTexture> introTextures();
// The intro's captions and the demo end screen's texts in English and Italian.
nlohmann::json introStrings(bool italian);
// The story chapters' pictures, the maker's logo and the map's water frames, for the index.
std::vector<ClassicTexture> storyTextures();
// The story screens' texts and the credits lines of the built-in list.
nlohmann::json storyStrings();
// The remaster's intro description (video/intro.json).
void writeIntro(Output& out);

// The models, the remaster's copyright picture and the traits files.
void writeMenu(Output& out);

} // namespace vorn::assetgen

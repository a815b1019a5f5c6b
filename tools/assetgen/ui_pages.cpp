// The remaster's full-screen pages: the demo's moves page (ui/moves) shown before its first
// stage, a 4:3 picture per language and the file that names it.
#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"

namespace vorn::assetgen {
namespace {

// A light 512 x 384 sheet: a title, and for each of four moves a box with the keys drawn in
// it and the move's name beside it; all of it inside the middle three quarters of the
// height, which a 16:9 window still shows.
Image movesPage() {
    Image img(512, 384, {226, 218, 196, 255});
    img.frameRect(6, 6, 500, 372, {90, 70, 50, 255});
    img.fillRect(6, 52, 500, 48, {120, 40, 30, 255});
    drawText(img, 176, 60, "MOVES", 5, {250, 240, 220, 255});
    struct Move {
        const char* keys;
        const char* name;
    };
    const Move moves[] = {{"P P P", "COMBO"}, {"K", "KICK"}, {"J + P", "JUMP BLOW"}, {"S", "SUPER BLOW"}};
    for (int i = 0; i < 4; ++i) {
        const int y = 112 + i * 56;
        img.fillRect(30, y, 150, 44, {60, 80, 120, 255});
        img.frameRect(30, y, 150, 44, {30, 40, 70, 255});
        drawText(img, 44, y + 10, moves[i].keys, 3, {250, 250, 250, 255});
        drawText(img, 204, y + 10, moves[i].name, 3, {50, 40, 30, 255});
    }
    return img;
}

} // namespace

void writeUiPages(Output& out) {
    const auto folder = out.remaster / "ui" / "moves";
    writeFile(out, folder / "moves_en.png", pngBytes(movesPage()));
    writeJson(out, folder / "moves.json",
              {{"pages", {{"en", "moves_en.png"}}}, {"fadeIn", 0.35}, {"promptAfter", 0.6}, {"promptY", 448}});
}

} // namespace vorn::assetgen

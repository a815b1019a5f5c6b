// hero_light_check <ids.json> <modern.png> <classic.png> [least share]: the mean brightness of
// the hero in a modern frame against the same frame drawn by the classic pipeline. The hero's
// pixels are those of the characters' objects in the modern frame's object-id picture (beside
// the JSON file, at the render size); only his middle is measured (from 30 to 70 % of his
// height), below the player marker that the classic frame may draw over his head. Exit 0 when the modern hero is at least
// the given share (0.6 unless given) as bright as the classic one.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/object_ids.h"
#include "support/picture.h"

namespace {

double luma(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: hero_light_check <ids.json> <modern.png> <classic.png> [least share]\n");
        return 2;
    }
    const double least = argc == 5 ? std::atof(argv[4]) : 0.6;
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json ids = nlohmann::json::parse(text.str(), nullptr, false);
    if (ids.is_discarded() || !ids.contains("objects")) {
        std::fprintf(stderr, "hero_light_check: %s is no object-id file\n", argv[1]);
        return 1;
    }
    vorn::test::Picture mask, modern, classic;
    const std::string maskPath = vorn::diagnostics::objectIdPicturePath(argv[1]);
    if (!vorn::test::readPicture(maskPath, mask) || !vorn::test::readPicture(argv[2], modern) ||
        !vorn::test::readPicture(argv[3], classic)) {
        std::fprintf(stderr, "hero_light_check: cannot read %s, %s or %s\n", maskPath.c_str(), argv[2], argv[3]);
        return 1;
    }
    if (modern.width != classic.width || modern.height != classic.height || mask.width <= 0) {
        std::fprintf(stderr, "hero_light_check: the pictures differ in size\n");
        return 1;
    }
    // The characters' colours in the id picture, and the rows of their lower half.
    std::vector<std::array<uint8_t, 3>> colours;
    int top = mask.height, bottom = -1;
    for (const auto& o : ids["objects"]) {
        const std::string key = o.value("object", "");
        if (key.rfind("characters/", 0) != 0) continue;
        colours.push_back(vorn::diagnostics::objectIdColour(key));
        const auto& box = o.at("box");
        top = std::min(top, box.at(1).get<int>());
        bottom = std::max(bottom, box.at(3).get<int>());
    }
    if (colours.empty()) {
        std::fprintf(stderr, "hero_light_check: no character in %s\n", argv[1]);
        return 1;
    }
    const int from = top + (bottom - top) * 3 / 10, to = top + (bottom - top) * 7 / 10;
    double sumModern = 0, sumClassic = 0;
    int pixels = 0;
    for (int y = 0; y < modern.height; ++y) {
        const int my = std::min(mask.height - 1, y * mask.height / modern.height);
        if (my < from || my > to) continue;
        for (int x = 0; x < modern.width; ++x) {
            const uint8_t* m = mask.at(std::min(mask.width - 1, x * mask.width / modern.width), my);
            if (std::none_of(colours.begin(), colours.end(),
                             [&](const auto& c) { return c[0] == m[0] && c[1] == m[1] && c[2] == m[2]; }))
                continue;
            sumModern += luma(modern.at(x, y));
            sumClassic += luma(classic.at(x, y));
            ++pixels;
        }
    }
    if (pixels < 20) {
        std::fprintf(stderr, "hero_light_check: only %d pixels of the hero\n", pixels);
        return 1;
    }
    const double a = sumModern / pixels, b = sumClassic / pixels;
    std::printf("hero_light_check: the hero's middle, %d pixels: modern %.1f, classic %.1f (%.0f %%)\n", pixels, a, b,
                b > 0 ? 100 * a / b : 0.0);
    return a >= least * b ? 0 : 1;
}

// picture_probe <screenshot> <x0> <y0> <x1> <y1> [<r> <g> <b> <tolerance>]: what a rectangle of
// a whole-game screenshot holds, for the scripts that run the game. The rectangle is given in
// the game's 640 x 480 screen, which the picture fits as the 2D layer does (4:3, centred).
// Prints "mean R G B bright B dark D" (the shares of pixels whose dimmest channel is 180 or
// more and whose brightest channel is 60 or less) and, with a colour, "near N": the share of
// pixels within the tolerance of it on every channel. Exit 1 when the picture cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>

#include "support/picture.h"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 10) {
        std::fprintf(stderr, "usage: picture_probe <png> <x0> <y0> <x1> <y1> [<r> <g> <b> <tolerance>]\n");
        return 2;
    }
    vorn::test::Picture p;
    if (!vorn::test::readPicture(argv[1], p) || p.width < 1 || p.height < 1) {
        std::fprintf(stderr, "picture_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    const double scale = std::min(p.width / 640.0, p.height / 480.0);
    const double ox = (p.width - 640 * scale) / 2, oy = (p.height - 480 * scale) / 2;
    auto px = [&](const char* v) { return std::clamp(int(std::lround(ox + std::atof(v) * scale)), 0, p.width); };
    auto py = [&](const char* v) { return std::clamp(int(std::lround(oy + std::atof(v) * scale)), 0, p.height); };
    const int x0 = px(argv[2]), y0 = py(argv[3]), x1 = px(argv[4]), y1 = py(argv[5]);
    const bool colour = argc == 10;
    const int want[3] = {colour ? std::atoi(argv[6]) : 0, colour ? std::atoi(argv[7]) : 0,
                         colour ? std::atoi(argv[8]) : 0};
    const int tolerance = colour ? std::atoi(argv[9]) : 0;
    double sum[3] = {0, 0, 0};
    size_t n = 0, bright = 0, dark = 0, near = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.at(x, y);
            const int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
            bright += lo >= 180 ? 1 : 0;
            dark += hi <= 60 ? 1 : 0;
            bool close = true;
            for (int k = 0; k < 3; ++k) close = close && std::abs(int(c[k]) - want[k]) <= tolerance;
            near += close ? 1 : 0;
            ++n;
        }
    const double d = n ? double(n) : 1;
    std::printf("mean %.1f %.1f %.1f bright %.4f dark %.4f", sum[0] / d, sum[1] / d, sum[2] / d, bright / d, dark / d);
    if (colour) std::printf(" near %.4f", near / d);
    std::printf("\n");
    return 0;
}

// blast_cover_check <modern.png> <classic.png>: an explosion in a modern frame against the same
// frame drawn by the classic pipeline. Fire is a pixel whose red leads its green and its green
// its blue (orange to yellow, not the grey of dust or the purple of the street); it is counted
// below the top tenth, where the HUD sits. The floor is the band from 78 to 97 % of the height,
// without a tenth at either side. Exit 0 when the classic frame shows its explosion, the modern
// one shows fire too (at least half the classic share) but covers no more than a tenth of the
// picture beyond it, and the modern floor keeps at least 70 % of the classic floor's light.
#include <cstdio>

#include "support/picture.h"

namespace {

double luma(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

bool fire(const uint8_t* p) { return p[0] >= 120 && p[0] >= p[1] + 25 && p[1] >= p[2] + 15; }

struct Cover {
    double fireShare = 0;
    double floorLight = 0;
};

Cover measure(const vorn::test::Picture& p) {
    Cover c;
    int fireRows = 0, floorPixels = 0;
    for (int y = p.height / 10; y < p.height; ++y, ++fireRows)
        for (int x = 0; x < p.width; ++x)
            if (fire(p.at(x, y))) c.fireShare += 1;
    c.fireShare /= double(fireRows) * p.width;
    for (int y = p.height * 78 / 100; y < p.height * 97 / 100; ++y)
        for (int x = p.width / 10; x < p.width * 9 / 10; ++x, ++floorPixels) c.floorLight += luma(p.at(x, y));
    c.floorLight /= floorPixels > 0 ? floorPixels : 1;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: blast_cover_check <modern.png> <classic.png>\n");
        return 2;
    }
    vorn::test::Picture modern, classic;
    if (!vorn::test::readPicture(argv[1], modern) || !vorn::test::readPicture(argv[2], classic)) {
        std::fprintf(stderr, "blast_cover_check: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    if (modern.width != classic.width || modern.height != classic.height || modern.height < 20) {
        std::fprintf(stderr, "blast_cover_check: the pictures differ in size\n");
        return 1;
    }
    const Cover m = measure(modern), c = measure(classic);
    std::printf("blast_cover_check: fire over %.1f %% of the modern frame, %.1f %% of the classic one; the floor's "
                "light %.1f against %.1f\n",
                100 * m.fireShare, 100 * c.fireShare, m.floorLight, c.floorLight);
    int failed = 0;
    if (c.fireShare < 0.002) {
        std::printf("blast_cover_check: the classic frame shows no explosion\n");
        ++failed;
    }
    if (m.fireShare < 0.5 * c.fireShare) {
        std::printf("blast_cover_check: the modern frame shows too little of the explosion\n");
        ++failed;
    }
    if (m.fireShare > c.fireShare + 0.1) {
        std::printf("blast_cover_check: the modern explosion covers far more than the classic one\n");
        ++failed;
    }
    if (m.floorLight < 0.7 * c.floorLight) {
        std::printf("blast_cover_check: the floor under the modern explosion is dark\n");
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}

// blast_cover_check <modern.png> <classic.png> [<modern_before.png> <classic_before.png>]: an
// explosion in a modern frame against the same frame drawn by the classic pipeline, and
// optionally a frame of the same street before the blast.
//
// Fire is a pixel whose red leads its green and its green its blue (orange to yellow, not the
// grey of dust or the purple of the street); it is counted below the top tenth, where the HUD
// sits. The floor is the band from 78 to 97 % of the height, without a tenth at either side.
// The classic frame shows its explosion, the modern one shows fire too (at least half the
// classic share) but covers no more than a tenth of the picture beyond it, and the modern floor
// keeps at least 70 % of the classic floor's light.
//
// The sky is the band below the top tenth and above four fifths of the height where the
// classic walls begin. The classic one is plain; the modern one has a smooth night gradient.
// Nothing the blast draws may stand over it as a ring or a dome (the front of the blast's
// warp lit the sky once, a curve from the top edge down to the floor): no more than one
// hundredth of its pixels more than 2 levels off the mean of the pixels a twenty-seventh of
// the width to either side.
//
// The walls (in the frames before the blast) are the pixels the classic pipeline shows as
// brick, red leading green and blue; the modern walls keep at least half of their red.
#include <cmath>
#include <cstdio>

#include "support/picture.h"

namespace {

using vorn::test::Picture;

double luma(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

bool fire(const uint8_t* p) { return p[0] >= 120 && p[0] >= p[1] + 25 && p[1] >= p[2] + 15; }

bool brick(const uint8_t* p) { return p[0] >= 18 && p[0] >= p[1] + 8 && p[0] >= p[2] + 5; }

struct Cover {
    double fireShare = 0;
    double floorLight = 0;
};

Cover measure(const Picture& p) {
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

// The first row below the top tenth where a fifth of the classic pixels are brick.
int wallTop(const Picture& classic) {
    for (int y = classic.height / 10; y < classic.height; ++y) {
        int n = 0;
        for (int x = 0; x < classic.width; ++x)
            if (brick(classic.at(x, y))) ++n;
        if (n * 5 >= classic.width) return y;
    }
    return classic.height;
}

// The share of the sky's pixels that stand out from their neighbours along the row.
double skyBumps(const Picture& p, int top, int bottom) {
    const int s = p.width / 27 > 2 ? p.width / 27 : 2;
    int bumps = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = s; x + s < p.width; ++x, ++all) {
            const double d = luma(p.at(x, y)) - 0.5 * (luma(p.at(x - s, y)) + luma(p.at(x + s, y)));
            if (std::fabs(d) > 2) ++bumps;
        }
    return all > 0 ? double(bumps) / all : 0;
}

// The mean red of the modern and the classic frame over the classic's brick pixels.
struct Walls {
    int pixels = 0;
    double modernRed = 0, classicRed = 0;
};

Walls walls(const Picture& modern, const Picture& classic) {
    Walls w;
    for (int y = 0; y < classic.height; ++y)
        for (int x = 0; x < classic.width; ++x)
            if (brick(classic.at(x, y))) {
                ++w.pixels;
                w.modernRed += modern.at(x, y)[0];
                w.classicRed += classic.at(x, y)[0];
            }
    if (w.pixels > 0) {
        w.modernRed /= w.pixels;
        w.classicRed /= w.pixels;
    }
    return w;
}

bool read(const char* file, Picture& p) {
    if (vorn::test::readPicture(file, p) && p.height >= 20) return true;
    std::fprintf(stderr, "blast_cover_check: cannot read %s\n", file);
    return false;
}

bool sameSize(const Picture& a, const Picture& b) {
    if (a.width == b.width && a.height == b.height) return true;
    std::fprintf(stderr, "blast_cover_check: the pictures differ in size\n");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: blast_cover_check <modern.png> <classic.png> [<modern_before.png> "
                             "<classic_before.png>]\n");
        return 2;
    }
    Picture modern, classic;
    if (!read(argv[1], modern) || !read(argv[2], classic) || !sameSize(modern, classic)) return 1;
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

    const int top = modern.height / 10, bottom = wallTop(classic) * 4 / 5;
    if (bottom - top < modern.height / 20) {
        std::printf("blast_cover_check: the classic frame shows no sky above its walls\n");
        ++failed;
    } else {
        const double ms = skyBumps(modern, top, bottom), cs = skyBumps(classic, top, bottom);
        std::printf("blast_cover_check: the sky (rows %d to %d) stands out in %.1f %% of the modern pixels, %.1f %% "
                    "of the classic ones\n",
                    top, bottom, 100 * ms, 100 * cs);
        if (ms > cs + 0.01) {
            std::printf("blast_cover_check: something of the blast stands over the modern sky\n");
            ++failed;
        }
    }

    if (argc == 5) {
        Picture modernBefore, classicBefore;
        if (!read(argv[3], modernBefore) || !read(argv[4], classicBefore) || !sameSize(modernBefore, classicBefore))
            return 1;
        const Walls w = walls(modernBefore, classicBefore);
        std::printf("blast_cover_check: the walls' red %.1f in the modern frame, %.1f in the classic one, over %d "
                    "pixels\n",
                    w.modernRed, w.classicRed, w.pixels);
        if (w.pixels * 20 < classicBefore.width * classicBefore.height) {
            std::printf("blast_cover_check: the classic frame shows no brick walls\n");
            ++failed;
        } else if (w.modernRed < 0.5 * w.classicRed) {
            std::printf("blast_cover_check: the modern walls are dark where the classic ones show their brick\n");
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

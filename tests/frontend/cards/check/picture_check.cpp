// picture_check <screenshot> <reference>: exit 0 when the screenshot matches the reviewed
// reference, and prints how far apart the two are. The runs that take these screenshots fix
// their seed and their frame step (which the modern frame's clock takes too), so the game draws
// each of them the same in every run: repeated runs, under load, with the rasteriser on 2 to 32
// threads and with its vectors at 128 bits in place of 256, gave the very same pixels. The
// tolerance (channels 2 apart on at most 0.02 % of the pixels) only leaves room for another
// machine's rounding; an enemy a step away from its place in the reference, or a lamp flickering
// at another moment, is far more.
// With VORN_UPDATE_REFERENCE set it writes the reference instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/picture.h"

namespace {

constexpr int kChannelTolerance = 2;
constexpr double kShareTolerated = 0.0002;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check <screenshot> <reference>\n");
        return 2;
    }
    vorn::test::Picture shot, want;
    if (!vorn::test::readPicture(argv[1], shot)) {
        std::fprintf(stderr, "picture_check: cannot read %s\n", argv[1]);
        return 1;
    }
    if (std::getenv("VORN_UPDATE_REFERENCE")) {
        if (!vorn::test::writePicture(argv[2], shot)) return 1;
        std::printf("picture_check: wrote %s\n", argv[2]);
        return 0;
    }
    if (!vorn::test::readPicture(argv[2], want)) {
        std::fprintf(stderr, "picture_check: no reference %s (VORN_UPDATE_REFERENCE writes it)\n", argv[2]);
        return 1;
    }
    std::string why;
    if (!vorn::test::picturesMatch(shot, want, kChannelTolerance, kShareTolerated, &why)) {
        std::fprintf(stderr, "picture_check: %s differs from %s: %s\n", argv[1], argv[2], why.c_str());
        return 1;
    }
    std::printf("picture_check: %s matches %s: %s\n", argv[1], argv[2], why.c_str());
    return 0;
}

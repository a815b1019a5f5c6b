// picture_check <screenshot> <reference>: exit 0 when the screenshot matches the reviewed
// reference within the screenshot tests' tolerance (channels 8 apart on at most 1 % of the
// pixels: the game's whole frames differ a little between runs of the rasteriser's threads).
// With VORN_UPDATE_REFERENCE set it writes the reference instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/picture.h"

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
    if (!vorn::test::picturesMatch(shot, want, 8, 0.01, &why)) {
        std::fprintf(stderr, "picture_check: %s differs from %s: %s\n", argv[1], argv[2], why.c_str());
        return 1;
    }
    return 0;
}

// The program entry of both editions; VORN_FULL_EDITION picks the full game's values.
#include "app/build_config.h"

extern "C" int SDL_main(int argc, char* argv[]) {
    return vorn::entryMain(argc, argv, VORN_FULL_EDITION ? vorn::Edition::Full : vorn::Edition::Demo);
}

// On Linux the arguments already arrive as UTF-8, so the platform entry hands them on.
int main(int argc, char* argv[]) { return SDL_main(argc, argv); }

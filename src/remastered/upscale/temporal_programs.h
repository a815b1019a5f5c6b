#pragma once
// The programs of the temporal step: camera, object and wind motion, the reactive mask, the
// dither average, the TAA resolve and the vendor upscalers' input packing.
#include <vector>

#include "gl/program.h"
#include "shaders/program_text.h"

namespace vorn::remastered::upscale {

struct TemporalPrograms {
    gl::Program camVel, objVel, windVel, reactive, ditherApply, taa, pack;

    // The seven in the catalogue's order, stopping at the first failure; afterwards the
    // bone-palette blocks of "modern.objVel" and "modern.windVel" are bound (2, and 3 for the
    // previous frame's palette of "modern.objVel").
    bool build();
    static std::vector<shaders::ProgramText> programTexts();
};

} // namespace vorn::remastered::upscale

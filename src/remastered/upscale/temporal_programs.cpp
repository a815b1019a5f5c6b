/*
 * Pairs the temporal step's shader sources with their program names and defines, builds the
 * programs from that list, then assigns the bone palettes' binding points.
 */
#include "remastered/upscale/temporal_programs.h"

#include "shaders/modern.h"

namespace vorn::remastered::upscale {

std::vector<shaders::ProgramText> TemporalPrograms::programTexts() {
    using namespace shaders;
    return {
        {"modern.camVel", kFullscreenVS, kCameraVelocityFS, {}},
        {"modern.objVel", kObjectVelocityVS, kObjectVelocityFS, {}},
        {"modern.windVel", kMeshVS, kWindVelocityFS, {"WIND_VELOCITY"}},
        {"modern.reactive", kFullscreenVS, kReactiveFS, {}},
        {"modern.ditherApply", kFullscreenVS, kDitherApplyFS, {}},
        {"modern.taa", kFullscreenVS, kTaaFS, {}},
        {"modern.pack", kFullscreenVS, kPackFS, {}},
    };
}

bool TemporalPrograms::build() {
    const std::vector<shaders::ProgramText> texts = programTexts();
    // Must keep the order of programTexts, since the two are matched by index; a text added there
    // needs its pointer here.
    gl::Program* programs[] = {&camVel, &objVel, &windVel, &reactive, &ditherApply, &taa, &pack};
    for (size_t i = 0; i < texts.size(); ++i)
        if (!programs[i]->build(texts[i].name, texts[i].vertex, texts[i].fragment, texts[i].defines)) return false;
    // Block bindings belong to a linked program, so they follow a successful build and must be set
    // again after each rebuild.
    gl::bindUniformBlock(objVel.id, "BonePalette", 2);
    gl::bindUniformBlock(objVel.id, "PrevBonePalette", 3);
    gl::bindUniformBlock(windVel.id, "BonePalette", 2);
    return true;
}

} // namespace vorn::remastered::upscale

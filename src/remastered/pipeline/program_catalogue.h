#pragma once
// The programs the modern pipeline's initialisation builds itself: one gl::Program each, and
// the catalogue that gives each its name, its two texts, its defines and the step of the
// initialisation that builds it. The programs of the sub-builders (scene variants, the
// ambient-occlusion volume, the temporal step, the hit looks) are listed by their owners.
#include <string_view>
#include <vector>

#include "gl/program.h"
#include "shaders/program_text.h"

namespace vorn::remastered {

struct ModernPrograms {
    // Depth, shadow and motion.
    gl::Program shadow, shadowLayered, normal, normalSolid, nearLayer;
    gl::Program velocity, tileMax, neighborMax, motionBlur;
    // Screen-space occlusion, shading rate, dither.
    gl::Program ssaoFlag, ssaoZ, ssaoZStencil, ssao, ssaoBlur, vrsRate, vrsShow, ditherMask;
    // Post-processing and output.
    gl::Program bloomPrefilter, bloomDown, bloomUp, tonemap, haloPre, haloBlur, lum, adapt;
    gl::Program dofDown, dofBlur, dofHistory, dofComposite, title, titleDof;
    gl::Program fxaa, easu, rcas, ssaaDown, nis, copy;
    // Reflections and probes.
    gl::Program ssr, ssrComposite, probeOct;
    // Atmosphere.
    gl::Program smoke, steam, rain, nightSky, lightCone, beamLamp, lensFlare, fogVolume, fogComposite, waveSmoke;
    // Gameplay effects.
    gl::Program flame, marker, shard, trail, blood, splat, hit, shell, arrowGlow, pickupText, groundDepth, shock;
};

struct CatalogueEntry {
    shaders::ProgramText text;
    gl::Program ModernPrograms::*member;
    int step;      // the step of the initialisation that builds it
    bool optional; // its failure only turns its feature off
};

// Every program of the table, in the order the initialisation builds them.
const std::vector<CatalogueEntry>& modernProgramCatalogue();
const CatalogueEntry* catalogueEntry(std::string_view name);

// Every program of the modern pipeline this build carries texts for: the table above, the
// eight scene variants with their own defines, and the programs of the sub-builders (the
// ambient-occlusion volume, the temporal step, the hit looks).
std::vector<shaders::ProgramText> everyModernProgram();

// Builds one entry into its member.
bool buildCatalogueEntry(ModernPrograms& programs, const CatalogueEntry& entry);
// Builds the required entries of a step in order; false at the first failure (the builder
// has logged the driver's message).
bool buildCatalogueStep(ModernPrograms& programs, int step);

} // namespace vorn::remastered

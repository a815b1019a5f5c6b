#pragma once
// What the modern pipeline's initialisation probes of the OpenGL implementation, and the
// decisions it takes from the probe and the environment: the list of newer extensions, the
// layered shadows, variable-rate shading, and the options of the material cache.
#include <filesystem>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "remastered/assets/material_library.h"

namespace vorn::remastered {

// What the context offers, read once by the initialisation.
struct GlInfo {
    std::vector<std::string> extensions;
    int major = 0;
    int minor = 0;
    bool viewportIndexedf = false; // the entry point glViewportIndexedf exists
    std::string renderer;          // GL_RENDERER
    bool has(const std::string& name) const;
    bool atLeast(int maj, int min) const { return major > maj || (major == maj && minor >= min); }
    static GlInfo ofCurrentContext();
};

// The nine names looked for, in order, joined by ", " as far as the context has them; empty
// when it has none of them.
std::string newerExtensionList(const GlInfo& info);

// The layered shadow program is worth building: VORN_LAYERED_SHADOWS begins with "1", the
// list holds both viewport-array extensions and glViewportIndexedf exists.
bool layeredShadowsAsked(const char* switchValue);
bool layeredShadowsPossible(const std::string& list, const GlInfo& info);
// The text of "modern: shadows {}".
std::string layeredShadowsText(bool asked, bool possible, bool built);

// Variable-rate shading can be tried: the list holds GL_NV_shading_rate_image, the context is
// 4.5 or newer and VORN_VRS_OFF is not set.
bool variableRateShadingPossible(const std::string& list, const GlInfo& info, bool switchedOff);

// The inputs of the material cache options.
struct MaterialOptionInputs {
    bool bptc = false;         // 4.2 or GL_ARB_texture_compression_bptc
    const char* bc7 = nullptr; // VORN_MATERIAL_BC7
    int vramMb = 0;            // below 1: unknown
    std::string vramSource;    // empty: unknown
    int materialMaxSize = 0;   // the setting
    const char* keepOriginals = nullptr;
    const char* keepMaterials = nullptr;
    std::filesystem::path assetRoot;
    std::string renderer;      // GL_RENDERER
};

// The options and the info lines of the decision, in order; the marker files are read and
// the DDS cache's switches set here.
MaterialOptions decideMaterialOptions(const MaterialOptionInputs& in, std::vector<std::string>& infoLines);

} // namespace vorn::remastered

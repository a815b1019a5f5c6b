/*
 * Reads the context's extensions, version and renderer into a GlInfo, then turns that and the
 * switch values into decisions on shadows, shading rate and the material cache. The joined text
 * from newerExtensionList is what the two Possible functions search, so it has to be built before
 * they are asked. decideMaterialOptions works from its own inputs and the marker files beside the
 * cache; besides returning options it sets the DdsCache switches and appends its log lines.
 */
#include "remastered/pipeline/gl_capabilities.h"

#include <cstring>
#include <sstream>
#include <system_error>

#include <fmt/core.h>

#include "app/core/file_read.h"
#include "remastered/output/video_memory.h"

namespace vorn::remastered {
namespace {

// The Possible functions search the list made from these names, so a name they test has to stay
// here or the feature reads as absent. No name is contained in another, which keeps a plain
// substring search exact.
constexpr const char* kNewer[] = {
    "GL_NV_shading_rate_image", "GL_ARB_buffer_storage",      "GL_KHR_no_error",
    "GL_ARB_texture_barrier",   "GL_ARB_multi_draw_indirect", "GL_ARB_clip_control",
    "GL_NVX_gpu_memory_info",   "GL_ARB_viewport_array",      "GL_ARB_shader_viewport_layer_array"};

// The error_code overload does not throw on a file system error; such a path counts as not there.
bool fileThere(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

} // namespace

bool GlInfo::has(const std::string& name) const {
    for (const std::string& e : extensions)
        if (e == name) return true;
    return false;
}

// Needs a current context with GLEW initialised, since it calls through GLEW's loaded entry
// points. Extensions are asked for by index because a core profile does not offer them as one
// string.
GlInfo GlInfo::ofCurrentContext() {
    GlInfo info;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* e = glGetStringi(GL_EXTENSIONS, GLuint(i)))
            info.extensions.emplace_back(reinterpret_cast<const char*>(e));
    glGetIntegerv(GL_MAJOR_VERSION, &info.major);
    glGetIntegerv(GL_MINOR_VERSION, &info.minor);
    // GLEW leaves the pointer null when the driver has no such function, so this tests the entry
    // point apart from the extension's name.
    info.viewportIndexedf = glViewportIndexedf != nullptr;
    if (const GLubyte* r = glGetString(GL_RENDERER)) info.renderer = reinterpret_cast<const char*>(r);
    return info;
}

std::string newerExtensionList(const GlInfo& info) {
    std::string list;
    for (const char* name : kNewer)
        if (info.has(name)) {
            if (!list.empty()) list += ", ";
            list += name;
        }
    return list;
}

// Only the first character counts: "10" asks for it, "true" and a null pointer do not.
bool layeredShadowsAsked(const char* v) { return v && v[0] == '1'; }

bool layeredShadowsPossible(const std::string& list, const GlInfo& info) {
    return list.find("GL_ARB_viewport_array") != std::string::npos &&
           list.find("GL_ARB_shader_viewport_layer_array") != std::string::npos && info.viewportIndexedf;
}

// The order of the tests matters: built wins over the rest, and the second text is reached only
// when the program was asked for and possible but not made.
std::string layeredShadowsText(bool asked, bool possible, bool built) {
    if (built) return "of a lamp's faces in one draw (viewport arrays, VORN_LAYERED_SHADOWS=1)";
    if (asked && possible) return "face by face (the layered program not made)";
    if (asked) return "face by face (no viewport arrays from the vertex shader here)";
    return "face by face";
}

bool variableRateShadingPossible(const std::string& list, const GlInfo& info, bool switchedOff) {
    return list.find("GL_NV_shading_rate_image") != std::string::npos && info.atLeast(4, 5) && !switchedOff;
}

MaterialOptions decideMaterialOptions(const MaterialOptionInputs& in, std::vector<std::string>& lines) {
    MaterialOptions o;
    // Only the exact text "0" turns BC7 off; an unset switch or any other text leaves it on where
    // BPTC exists.
    o.useBc7 = in.bptc && !(in.bc7 && std::strcmp(in.bc7, "0") == 0);
    // A renderer that draws on the CPU decodes every BC7 texel it filters, each time it reads
    // it: there the cache's blocks are decoded once, as they are uploaded, into the same texels.
    o.decodeBc7 = o.useBc7 && softwareRasteriser(in.renderer);
    const bool fromSetting = in.materialMaxSize >= 1;
    // The setting wins over the memory size: 1024 set gives 1024 whatever the card has, while no
    // setting and an unknown memory size of 0 give 2048.
    o.maxMapSize = fromSetting ? in.materialMaxSize : in.vramMb < 1 ? 2048 : materialMaxSizeForVram(in.vramMb);
    o.quarterOriginals = !(in.keepOriginals && std::strcmp(in.keepOriginals, "1") == 0);
    o.releaseUnused = !(in.keepMaterials && std::strcmp(in.keepMaterials, "1") == 0);
    o.cacheDir = in.assetRoot.parent_path() / "build" / "cache" / "materials_bc7";

    const bool portable = fileThere(o.cacheDir / "PORTABLE");
    const bool packaged = fileThere(o.cacheDir / "PACKAGED");
    // Passed on when false as well, so a later decision does not keep the marker state of an
    // earlier one.
    DdsCache::setPortable(portable);
    DdsCache::setPackaged(packaged);
    if (portable) lines.push_back("modern: material cache of a copy (PORTABLE): a map's file holds its PNG by size");
    if (packaged) {
        lines.push_back("modern: material cache of an installed package (PACKAGED): the maps are its files");
        std::string text, why;
        const std::filesystem::path listFile = o.cacheDir.parent_path() / "quartered.txt";
        // Only an Unreadable result earns a line; the loop below then runs over whatever text
        // holds, and an empty text adds no keys.
        if (readRegularFile(listFile, text, why) == FileRead::Unreadable)
            lines.push_back(fmt::format("modern: {} cannot be read ({})", listFile.string(), why));
        std::istringstream list(text);
        // The listed paths start two levels above the asset root: with a root of /g/data/assets
        // the list is /g/data/build/cache/quartered.txt, and its line data/assets/a.png becomes
        // the key of /g/data/assets/a.png.
        const std::filesystem::path base = in.assetRoot.parent_path().parent_path();
        std::string line;
        while (std::getline(list, line)) {
            // getline leaves the carriage return of a CRLF ending on the line, where it would
            // become part of the key and match no file.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) o.quarteredKeys.insert(materialKey(base / line));
        }
        if (!o.quarteredKeys.empty())
            lines.push_back(
                fmt::format("modern: {} originals carried a quarter a side already", o.quarteredKeys.size()));
    }
    // Tells the two RGBA8 cases apart: with BPTC present only the switch can have turned BC7 off.
    const char* maps = o.useBc7  ? "BC7 (build/cache/materials_bc7)"
                       : in.bptc ? "RGBA8 (VORN_MATERIAL_BC7=0)"
                                 : "RGBA8 (no BPTC)";
    lines.push_back(fmt::format(
        "modern: video memory {} MB ({}): material maps up to {}{}, {}; originals {}; unused ones {}", in.vramMb,
        in.vramSource.empty() ? std::string("unknown") : in.vramSource, o.maxMapSize,
        fromSetting ? " (materialMaxSize)" : "", maps, o.quarterOriginals ? "a quarter a side once replaced" : "kept",
        o.releaseUnused ? "let go at a stage's start" : "kept"));
    if (o.decodeBc7)
        lines.push_back(fmt::format("modern: the BC7 maps decoded as they are uploaded (RGBA8), since {} draws on "
                                    "the CPU: it would decode every texel at every read",
                                    in.renderer));
    return o;
}

} // namespace vorn::remastered

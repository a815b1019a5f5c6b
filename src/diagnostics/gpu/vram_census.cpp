/*
 * Adds up the storage of the OpenGL objects in the current context and logs it in tables.
 * takeVramCensus probes object names one after another, sizes each texture, buffer and
 * renderbuffer it meets and adds it to a total and to maps keyed by text; vramCensus prints those
 * maps through logCensusGroups, largest first. The list of frames, parsed once, also decides
 * whether labelGlTexture attaches the labels that two of the tables group by. The sizes are
 * computed from formats and dimensions, so they are estimates of what the driver really holds.
 */
#include "diagnostics/gpu/vram_census.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/switches.h"

#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#define GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX 0x9049
#endif

namespace vorn::diagnostics {
namespace {

constexpr double kMb = 1048576.0;
// The walk over object names ends after this many names in a row that are not objects.
constexpr GLuint kNameGap = 20000;

const char* targetName(GLint target) {
    switch (target) {
    case GL_TEXTURE_1D: return "1D";
    case GL_TEXTURE_2D: return "2D";
    case GL_TEXTURE_3D: return "3D";
    case GL_TEXTURE_RECTANGLE: return "rectangle";
    case GL_TEXTURE_CUBE_MAP: return "cube";
    case GL_TEXTURE_2D_ARRAY: return "2D array";
    case GL_TEXTURE_BUFFER: return "buffer";
    case GL_TEXTURE_CUBE_MAP_ARRAY: return "cube array";
    case GL_TEXTURE_2D_MULTISAMPLE: return "2D multisample";
    default: return "?";
    }
}

const char* sizeClass(double bytes) {
    if (bytes >= 67108864.0) return "64 MB or more";
    if (bytes >= 16777216.0) return "16-64 MB";
    if (bytes >= 4194304.0) return "4-16 MB";
    if (bytes >= 1048576.0) return "1-4 MB";
    if (bytes >= 65536.0) return "64 KB-1 MB";
    return "under 64 KB";
}

// A format missing from the table shows as its hex number, and its size is then counted at the
// default 4 bytes a texel.
std::string formatName(GLenum format) {
    if (const char* name = glFormatInfo(format).name) return name;
    return fmt::format("format {:#x}", format);
}

void add(CensusEntry& e, double bytes) {
    ++e.count;
    e.bytes += bytes;
}

// Calls visit(name) for every name the predicate says is an object, until kNameGap names in
// a row are not.
template <class Is, class Visit>
void walkNames(Is is, Visit visit) {
    GLuint last = 0;
    // GL offers no list of its objects, so the names are probed. With the highest object at 150,
    // the names up to 20150 are tried before the walk ends. An object beyond a longer gap is not
    // counted.
    for (GLuint n = 1; n - last <= kNameGap; ++n)
        if (is(n)) {
            last = n;
            visit(n);
        }
}

// Sums the levels of one texture, then books the same bytes under the total, its kind and its
// label group, so those two tables each add up to the texture total.
void countTexture(GLuint name, VramCensus& c, bool labels) {
    GLint target = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    // A cube map's levels are measured as a single face, hence the factor of 6. A cube array needs
    // none, since its depth already counts the faces.
    const double faces = target == GL_TEXTURE_CUBE_MAP ? 6.0 : 1.0;
    double bytes = 0;
    int levels = 0;
    GLint width0 = 0, height0 = 0, depth0 = 0, format0 = 0, compressed0 = 0;
    // Levels 0 to 14 cover a full chain down from 16384 texels: 16384 halved 14 times is 1.
    for (int level = 0; level < 15; ++level) {
        GLint w = 0, h = 0, d = 0, format = 0, compressed = 0, samples = 0;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &w);
        // A level that was never given storage reports width 0, which marks the end of the chain.
        if (w < 1) break;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &h);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_DEPTH, &d);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_COMPRESSED, &compressed);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_SAMPLES, &samples);
        if (compressed) {
            GLint size = 0;
            // Compressed formats are stored in blocks, so a size per texel does not apply; the
            // driver is asked for the level's bytes instead.
            glGetTextureLevelParameteriv(name, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            bytes += double(size) * faces;
        } else {
            // Height, depth and samples can be 0 where they do not apply and must not wipe out the
            // product. A 1024x1024 RGBA8 level is 1024 * 1024 * 4 = 4194304 bytes, 4 MB; the next
            // level adds 1 MB.
            bytes += double(std::max(h, 1)) * double(w) * double(std::max(d, 1)) *
                     double(glFormatInfo(GLenum(format)).bytes) * faces * double(std::max(samples, 1));
        }
        if (level == 0) {
            width0 = w;
            height0 = h;
            depth0 = d;
            format0 = format;
            compressed0 = compressed;
        }
        ++levels;
    }
    // A name with no storage at level 0 would only add empty rows, so it is not counted at all.
    if (levels == 0) return;
    add(c.textures, bytes);
    std::string format;
    if (compressed0)
        format =
            format0 == GL_COMPRESSED_RGBA_BPTC_UNORM ? std::string("BC7") : fmt::format("compressed {:#x}", format0);
    else format = formatName(GLenum(format0));
    const std::string layers = depth0 < 2 ? std::string() : fmt::format("x{}", depth0);
    // Textures alike in target, size, format and having mips share one row, such as "2D array
    // 512x512x4 RGBA8 +mips".
    const std::string kind = fmt::format("{} {}x{}{} {}{}", targetName(target), width0, height0, layers, format,
                                         levels >= 2 ? " +mips" : "");
    add(c.byKind[kind], bytes);
    std::string label;
    if (labels) {
        char text[257] = {};
        GLsizei length = 0;
        glGetObjectLabel(GL_TEXTURE, name, 256, &length, text);
        // The length comes from the driver; the clamp keeps it within the text buffer.
        label.assign(text, size_t(std::clamp(length, 0, 256)));
    }
    if (!label.empty()) {
        // A label is read as parts split by colons. "a:b:c" goes to the group "a" and the owner
        // "a:b" with the size added. Without a colon find gives npos, and substr then takes the
        // whole label for both.
        const size_t first = label.find(':');
        const size_t second = first == std::string::npos ? first : label.find(':', first + 1);
        add(c.byLabelGroup[label.substr(0, first)], bytes);
        add(c.byOwner[fmt::format("{}  ({}x{})", label.substr(0, second), width0, height0)], bytes);
    } else {
        add(c.byLabelGroup["(no label)"], bytes);
        // The GL name is kept in the text so that a texture without a label can still be told
        // apart from others of its kind.
        c.unlabelled.emplace_back(bytes, fmt::format("#{} {}", name, kind));
    }
}

} // namespace

std::vector<int> parseVramCensusFrames(const char* text) {
    std::vector<int> out;
    if (!text) return out;
    // The added comma closes the last number, so the loop needs no case for the end of the text.
    // "300,abc,7x" gives 300 and 7; repeats stay in the list.
    const std::string list = std::string(text) + ",";
    size_t start = 0;
    for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        const std::string piece = list.substr(start, comma - start);
        start = comma + 1;
        // The leading decimal digits; anything else reads 0 and is left out.
        long value = 0;
        for (char ch : piece) {
            if (ch < '0' || ch > '9') break;
            // Capped at each digit so that the value fits the int it is stored as: 9999999999
            // becomes 2147483647.
            value = std::min<long>(value * 10 + (ch - '0'), 2147483647L);
        }
        if (value > 0) out.push_back(int(value));
    }
    return out;
}

const std::vector<int>& vramCensusFrames() {
    static const std::vector<int> frames = parseVramCensusFrames(switches::text(Switch::VramCensus));
    return frames;
}

bool vramCensusFrame(int frame) {
    const std::vector<int>& f = vramCensusFrames();
    return std::find(f.begin(), f.end(), frame) != f.end();
}

int vramCensusFirstFrame() {
    const std::vector<int>& f = vramCensusFrames();
    return f.empty() ? 0 : f.front();
}

// Three-channel formats are counted as if padded to four, as drivers commonly store them: RGB8
// takes 4 bytes, RGB16F 8 and RGB32F 16. Likewise D24 is counted as 4. A wrong entry here skews
// every total built on that format.
GlFormatInfo glFormatInfo(GLenum f) {
    switch (f) {
    case GL_RGB: return {"RGB", 4};
    case GL_RGBA: return {"RGBA", 4};
    case GL_RGB8: return {"RGB8", 4};
    case GL_RGBA8: return {"RGBA8", 4};
    case GL_RGB10_A2: return {"RGB10_A2", 4};
    case GL_RGBA16: return {"RGBA16", 8};
    case GL_DEPTH_COMPONENT16: return {"D16", 2};
    case GL_DEPTH_COMPONENT24: return {"D24", 4};
    case GL_DEPTH_COMPONENT32: return {"D32", 4};
    case GL_R8: return {"R8", 1};
    case GL_R16: return {"R16", 2};
    case GL_RG8: return {"RG8", 2};
    case GL_RG16: return {"RG16", 4};
    case GL_R16F: return {"R16F", 2};
    case GL_R32F: return {"R32F", 4};
    case GL_RG16F: return {"RG16F", 4};
    case GL_RG32F: return {"RG32F", 8};
    case GL_R8UI: return {"R8UI", 1};
    case GL_R16UI: return {"R16UI", 2};
    case GL_R32UI: return {"R32UI", 4};
    case GL_RGBA32F: return {"RGBA32F", 16};
    case GL_RGB32F: return {"RGB32F", 16};
    case GL_RGBA16F: return {"RGBA16F", 8};
    case GL_RGB16F: return {"RGB16F", 8};
    case GL_DEPTH24_STENCIL8: return {"D24S8", 4};
    case GL_R11F_G11F_B10F: return {"R11G11B10F", 4};
    case GL_SRGB8: return {"SRGB8", 4};
    case GL_SRGB8_ALPHA8: return {"SRGB8_A8", 4};
    case GL_DEPTH_COMPONENT32F: return {"D32F", 4};
    case GL_DEPTH32F_STENCIL8: return {"D32FS8", 8};
    case GL_STENCIL_INDEX8: return {"S8", 1};
    case GL_RGBA8UI: return {"RGBA8UI", 4};
    default: return {};
    }
}

VramCensus takeVramCensus() {
    VramCensus c;
    // GLEW leaves a function pointer null when the context lacks the call. All four are tested
    // before any use, and ran stays false so that an empty census is not taken for an empty card.
    if (!glGetTextureParameteriv || !glGetTextureLevelParameteriv || !glGetNamedBufferParameteri64v ||
        !glGetNamedRenderbufferParameteriv)
        return c;
    c.ran = true;
    const bool labels = GLEW_KHR_debug && glGetObjectLabel;
    walkNames([](GLuint n) { return glIsTexture(n) == GL_TRUE; }, [&](GLuint n) { countTexture(n, c, labels); });
    walkNames([](GLuint n) { return glIsBuffer(n) == GL_TRUE; },
              [&](GLuint n) {
                  GLint64 size = 0;
                  // The 64-bit query keeps the size of buffers of 2 GB and more.
                  glGetNamedBufferParameteri64v(n, GL_BUFFER_SIZE, &size);
                  add(c.buffers, double(size));
                  add(c.buffersBySize[sizeClass(double(size))], double(size));
              });
    walkNames([](GLuint n) { return glIsRenderbuffer(n) == GL_TRUE; },
              [&](GLuint n) {
                  GLint w = 0, h = 0, format = 0, samples = 0;
                  glGetNamedRenderbufferParameteriv(n, GL_RENDERBUFFER_WIDTH, &w);
                  glGetNamedRenderbufferParameteriv(n, GL_RENDERBUFFER_HEIGHT, &h);
                  glGetNamedRenderbufferParameteriv(n, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
                  glGetNamedRenderbufferParameteriv(n, GL_RENDERBUFFER_SAMPLES, &samples);
                  // Renderbuffers without multisampling report 0 samples, hence the floor of 1. At
                  // 1920x1080 in D24S8 with 4 samples this is 1920 * 1080 * 4 * 4 = 33177600
                  // bytes, about 31.6 MB.
                  const double bytes =
                      double(h) * double(w) * double(glFormatInfo(GLenum(format)).bytes) * double(std::max(samples, 1));
                  add(c.renderbuffers, bytes);
                  const std::string key =
                      fmt::format("{}x{} {}{}", w, h, formatName(GLenum(format)),
                                  samples >= 2 ? fmt::format(" x{} samples", samples) : std::string());
                  add(c.renderbuffersByKind[key], bytes);
              });
    // Only drivers with this extension tell the card's memory; elsewhere both figures stay 0 in
    // the log.
    if (GLEW_NVX_gpu_memory_info) {
        GLint total = 0, free = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &total);
        glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &free);
        // The extension reports kilobytes: 8388608 becomes 8192 MB.
        c.cardTotalMb = total / 1024;
        c.cardFreeMb = free / 1024;
    }
    return c;
}

void logCensusGroups(const char* title, const CensusMap& map, int rows) {
    logInfo("vram census: {} ({} kinds):", title, map.size());
    // The map is ordered by its keys, so its entries are copied out to be sorted by bytes. The
    // stable sort leaves entries of equal size in key order.
    std::vector<std::pair<std::string, CensusEntry>> sorted(map.begin(), map.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    CensusEntry rest;
    for (size_t i = 0; i < sorted.size(); ++i) {
        // A negative rows counts as 0, which puts every entry into the rest. The floor comes
        // before the cast, as a negative number would turn into a huge size_t.
        if (i < size_t(std::max(rows, 0))) {
            logInfo("vram census:   {:8.1f} MB {:5d} x {}", sorted[i].second.bytes / kMb, sorted[i].second.count,
                    sorted[i].first);
        } else {
            rest.count += sorted[i].second.count;
            rest.bytes += sorted[i].second.bytes;
        }
    }
    if (rest.count > 0) logInfo("vram census:   {:8.1f} MB {:5d} x (the rest)", rest.bytes / kMb, rest.count);
}

void vramCensus(int frame, int width, int height) {
    VramCensus c = takeVramCensus();
    if (!c.ran) {
        logWarn("vram census: needs OpenGL 4.5 (the direct-access queries)");
        return;
    }
    logInfo("vram census frame {} (the window {}x{}): {:.0f} MB in {} textures, {:.0f} MB in {} buffers, {:.0f} MB in "
            "{} renderbuffers = {:.0f} MB counted; the card {} of {} MB free",
            frame, width, height, c.textures.bytes / kMb, c.textures.count, c.buffers.bytes / kMb, c.buffers.count,
            c.renderbuffers.bytes / kMb, c.renderbuffers.count,
            (c.textures.bytes + c.buffers.bytes + c.renderbuffers.bytes) / kMb, c.cardFreeMb, c.cardTotalMb);
    logCensusGroups("textures by label group", c.byLabelGroup, 12);
    logCensusGroups("textures by kind", c.byKind, 45);
    logCensusGroups("labelled textures by owner", c.byOwner, 60);
    logInfo("vram census: the largest textures without a label:");
    // c is this function's own copy, so its list can be sorted in place.
    std::stable_sort(c.unlabelled.begin(), c.unlabelled.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < c.unlabelled.size() && i < 30; ++i)
        logInfo("vram census:   {:8.1f} MB  {}", c.unlabelled[i].first / kMb, c.unlabelled[i].second);
    logCensusGroups("buffers by size", c.buffersBySize, 8);
    logCensusGroups("renderbuffers", c.renderbuffersByKind, 12);
}

void labelGlTexture(GLuint texture, const std::string& label) {
    // With no census listed this returns before any GL call, so callers can label textures without
    // a test of their own.
    if (vramCensusFrames().empty() || texture == 0 || !GLEW_KHR_debug || !glObjectLabel) return;
    // The cut keeps the label below the 256 characters that GL guarantees to accept, and within
    // the buffer countTexture reads it back into.
    const std::string text = label.substr(0, 200);
    glObjectLabel(GL_TEXTURE, texture, GLsizei(text.size()), text.c_str());
}

} // namespace vorn::diagnostics

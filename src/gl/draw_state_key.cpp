/*
 * Reads the GL state around a draw into a list of named numbers and counts how many different
 * lists each program meets. currentDrawStateKey finds the program's samplers, lets addUnit
 * describe each texture unit, then appends draw buffer, depth and stencil fields.
 * DrawStateKeys::add takes the result, identifies it by its text and keeps it with draw counts and
 * the values seen per field. The reporting methods work only from those stored tables and make no
 * GL calls.
 */
#include "gl/draw_state_key.h"

#include <algorithm>

#include <fmt/format.h>

namespace vorn::gl {

// The text serves as the map key in DrawStateKeys::add, so field order counts: the same fields in
// another order would be another key. Two fields give, for example, "unit 0 target=3553 unit 0
// format=32856".
std::string DrawStateKey::text() const {
    std::string out;
    for (const auto& [name, value] : fields) out += fmt::format("{}{}={}", out.empty() ? "" : " ", name, value);
    return out;
}

namespace {

// Shadow and integer samplers share the target of the plain sampler of their shape. Types not
// listed, such as floats and matrices, give 0, by which currentDrawStateKey skips them.
GLenum samplerTarget(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_1D_SHADOW:
    case GL_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_1D: return GL_TEXTURE_1D;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return GL_TEXTURE_2D;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D: return GL_TEXTURE_3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE: return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY: return GL_TEXTURE_2D_ARRAY;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW: return GL_TEXTURE_CUBE_MAP_ARRAY;
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW: return GL_TEXTURE_RECTANGLE;
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE: return GL_TEXTURE_2D_MULTISAMPLE;
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER: return GL_TEXTURE_BUFFER;
    default: return 0;
    }
}

// Takes a target from samplerTarget; the buffer texture is the only one of those without a case
// and falls to the default.
GLenum bindingOf(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return GL_TEXTURE_BINDING_CUBE_MAP_ARRAY;
    case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_2D_MULTISAMPLE: return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    default: return GL_TEXTURE_BINDING_BUFFER;
    }
}

// Clearing the lowest set bit leaves 0 only for a power of two: 256 & 255 is 0, while 96 & 95 is
// 64. Zero and negative sizes give false.
bool powerOfTwo(GLint v) { return v > 0 && (v & (v - 1)) == 0; }

bool mipmapFilter(GLint f) {
    return f == GL_NEAREST_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR ||
           f == GL_LINEAR_MIPMAP_LINEAR;
}

// A sampler parameter from the sampler object bound to the unit, or else from the texture.
struct SamplerSource {
    GLuint sampler, texture;
    GLint i(GLenum name) const {
        GLint v = 0;
        if (sampler) glGetSamplerParameteriv(sampler, name, &v);
        else glGetTextureParameteriv(texture, name, &v);
        return v;
    }
    // The float query is for LOD values and anisotropy, where an integer query would round a bias
    // of 0.25 to 0.
    GLfloat f(GLenum name) const {
        GLfloat v = 0;
        if (sampler) glGetSamplerParameterfv(sampler, name, &v);
        else glGetTextureParameterfv(texture, name, &v);
        return v;
    }
};

// Appends the fields of one unit and leaves that unit active; the caller restores the earlier one.
// Fields that don't apply to the bound texture are left out rather than written as 0.
void addUnit(DrawStateKey& key, GLint unit, GLenum target) {
    const std::string u = fmt::format("unit {} ", unit);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLint texture = 0, sampler = 0;
    glGetIntegerv(bindingOf(target), &texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    key.add(u + "target", long(target));
    GLint format = 0;
    if (texture != 0) glGetTextureLevelParameteriv(GLuint(texture), 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // An unbound unit samples the driver's own empty texture: a key of its own.
    key.add(u + "format", texture == 0 ? 0 : long(format));
    // A buffer texture is fetched by index and has no mip levels, wrap or filter to record.
    if (texture == 0 || target == GL_TEXTURE_BUFFER) return;
    const GLuint t = GLuint(texture);
    GLint swizzle[4] = {};
    glGetTextureParameteriv(t, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    key.add(u + "swizzle", long(swizzle[0]) * 1000000 + long(swizzle[1]) * 10000 + swizzle[2] * 100 + swizzle[3]);
    GLint width = 0, height = 0, depth = 0;
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_DEPTH, &depth);
    // One decimal digit each for width, height and depth: a 256 x 100 2D texture has depth 1 and
    // gives 101.
    key.add(u + "pot", long(powerOfTwo(width)) * 100 + long(powerOfTwo(height)) * 10 + long(powerOfTwo(depth)));
    // Multisample textures have a single level and are read by texel fetch, so the sampler fields
    // below don't apply.
    if (target == GL_TEXTURE_2D_MULTISAMPLE) return;
    const SamplerSource s{GLuint(sampler), t};
    const GLint minFilter = s.i(GL_TEXTURE_MIN_FILTER);
    // The levels the driver's view holds: more than one only with a mipmap filter.
    GLint base = 0, top = 0, immutable = 0;
    glGetTextureParameteriv(t, GL_TEXTURE_BASE_LEVEL, &base);
    glGetTextureParameteriv(t, GL_TEXTURE_MAX_LEVEL, &top);
    glGetTextureParameteriv(t, GL_TEXTURE_IMMUTABLE_LEVELS, &immutable);
    GLint last = base;
    // Immutable storage states its level count: with 9 levels and the default maximum level of
    // 1000, last is 8. Mutable textures report 0 here and are probed below.
    if (immutable > 0) {
        last = std::min(top, immutable - 1);
    } else {
        // Walks up until a level has no width. A 256-wide texture with a full chain has levels 0
        // to 8, so the probe of level 9 stops the loop with last at 8.
        for (GLint level = base + 1; level <= std::min(top, 15); ++level) {
            GLint w = 0;
            glGetTextureLevelParameteriv(t, level, GL_TEXTURE_WIDTH, &w);
            if (w == 0) break;
            last = level;
        }
    }
    key.add(u + "mips", mipmapFilter(minFilter) && last > base ? 1 : 0);
    key.add(u + "wrap", long(s.i(GL_TEXTURE_WRAP_S)) * 100000000L + long(s.i(GL_TEXTURE_WRAP_T)) * 10000L +
                            long(s.i(GL_TEXTURE_WRAP_R) % 10000));
    key.add(u + "filter", long(minFilter) * 100000L + s.i(GL_TEXTURE_MAG_FILTER));
    const GLint compare = s.i(GL_TEXTURE_COMPARE_MODE);
    // The comparison function counts only while comparison is on, so a leftover function doesn't
    // make a new key.
    key.add(u + "compare", compare == GL_NONE ? 0 : long(s.i(GL_TEXTURE_COMPARE_FUNC)));
    key.add(u + "anisotropic", s.f(GL_TEXTURE_MAX_ANISOTROPY) > 1.0f ? 1 : 0);
    // Three yes-or-no digits: a bias is set, the minimum LOD is above 0, minimum and maximum are
    // equal. GL's defaults of 0, -1000 and 1000 give 0; a bias of 0.5 alone gives 100.
    key.add(u + "lod", long(s.f(GL_TEXTURE_LOD_BIAS) != 0.0f) * 100 + long(s.f(GL_TEXTURE_MIN_LOD) > 0.0f) * 10 +
                           long(s.f(GL_TEXTURE_MIN_LOD) == s.f(GL_TEXTURE_MAX_LOD)));
}

// The internal format and sample count of one framebuffer attachment, 0 when none.
std::pair<long, long> attachmentFormat(GLuint fbo, GLenum attachment) {
    // Texture and renderbuffer attachments need different queries, so the object type is read
    // first.
    GLint type = GL_NONE, name = 0;
    glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return {0, 0};
    glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint format = 0, samples = 0;
    if (type == GL_RENDERBUFFER) {
        glGetNamedRenderbufferParameteriv(GLuint(name), GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        glGetNamedRenderbufferParameteriv(GLuint(name), GL_RENDERBUFFER_SAMPLES, &samples);
    } else {
        // The attached level need not be 0, so format and samples are read from the level really
        // drawn into.
        GLint level = 0;
        glGetNamedFramebufferAttachmentParameteriv(fbo, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        glGetTextureLevelParameteriv(GLuint(name), level, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTextureLevelParameteriv(GLuint(name), level, GL_TEXTURE_SAMPLES, &samples);
    }
    return {format, samples};
}

} // namespace

// Call it once the draw's state, textures and sampler uniforms are all set, as the values are read
// back from GL. Program 0 gives a key without fields.
DrawStateKey currentDrawStateKey(GLuint program) {
    DrawStateKey key;
    if (program == 0) return key;
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);

    // The units of the program's samplers, in unit order.
    std::vector<std::pair<GLint, GLenum>> units;
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint r = 0; r < count; ++r) {
        const GLenum props[] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE};
        GLint values[3] = {};
        glGetProgramResourceiv(program, GL_UNIFORM, GLuint(r), 3, props, 3, nullptr, values);
        const GLenum target = samplerTarget(GLenum(values[0]));
        // Uniforms without a location, such as members of uniform blocks, report -1 and can't be
        // read with glGetUniformiv.
        if (target == 0 || values[1] < 0) continue;
        // Elements of a sampler array have consecutive locations, each with its own unit: size 3
        // at location 5 reads 5, 6 and 7.
        for (GLint e = 0; e < std::max(1, values[2]); ++e) {
            GLint unit = 0;
            glGetUniformiv(program, values[1] + e, &unit);
            units.emplace_back(unit, target);
        }
    }
    // Sorting makes the field order depend on units rather than on the order in which uniforms are
    // listed. Samplers sharing both unit and target then collapse into one entry.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    for (const auto& [unit, target] : units) addUnit(key, unit, target);
    // addUnit moved the active unit; without this, later texture binds by the caller would land on
    // the last unit read.
    glActiveTexture(GLenum(active));

    // The draw buffers: format, blend, colour mask.
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    key.add("framebuffer default", fbo == 0 ? 1 : 0);
    GLint maxBuffers = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxBuffers);
    for (GLint i = 0; i < std::min(maxBuffers, 8); ++i) {
        GLint buffer = GL_NONE;
        glGetIntegerv(GLenum(GL_DRAW_BUFFER0 + i), &buffer);
        // An output set to GL_NONE adds no fields, and the others keep their numbers: with output
        // 1 off, "target 0" is followed by "target 2".
        if (buffer == GL_NONE) continue;
        const std::string b = fmt::format("target {} ", i);
        // The default framebuffer has no attached objects to ask for a format, so only the
        // "framebuffer default" field stands for it.
        if (fbo != 0) {
            const auto [format, samples] = attachmentFormat(GLuint(fbo), GLenum(buffer));
            key.add(b + "format", format);
            key.add(b + "samples", samples);
        }
        const bool blend = glIsEnabledi(GL_BLEND, GLuint(i));
        key.add(b + "blend", blend ? 1 : 0);
        if (blend) {
            GLint v[6] = {};
            const GLenum names[] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,        GL_BLEND_SRC_ALPHA,
                                    GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
            for (int k = 0; k < 6; ++k) glGetIntegeri_v(names[k], GLuint(i), &v[k]);
            // Source and destination factor share one number: GL_SRC_ALPHA (770) with
            // GL_ONE_MINUS_SRC_ALPHA (771) gives 77000771.
            key.add(b + "blend colour", long(v[0]) * 100000L + v[1]);
            key.add(b + "blend alpha", long(v[2]) * 100000L + v[3]);
            key.add(b + "blend equation", long(v[4]) * 100000L + v[5]);
        }
        GLboolean mask[4] = {};
        glGetBooleani_v(GL_COLOR_WRITEMASK, GLuint(i), mask);
        // One bit per channel, red highest: 15 writes all four, 14 leaves alpha alone.
        key.add(b + "mask", long(mask[0]) * 8 + long(mask[1]) * 4 + long(mask[2]) * 2 + long(mask[3]));
    }
    if (fbo != 0) {
        const auto [depthFormat, depthSamples] = attachmentFormat(GLuint(fbo), GL_DEPTH_ATTACHMENT);
        key.add("depth format", depthFormat);
        key.add("depth samples", depthSamples);
        key.add("stencil format", attachmentFormat(GLuint(fbo), GL_STENCIL_ATTACHMENT).first);
    }
    key.add("srgb writes", glIsEnabled(GL_FRAMEBUFFER_SRGB) ? 1 : 0);
    key.add("alpha to coverage", glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE) ? 1 : 0);
    key.add("depth clamp", glIsEnabled(GL_DEPTH_CLAMP) ? 1 : 0);

    // Depth and stencil (the stencil reference is a value the variant reads, not in its key).
    const bool depth = glIsEnabled(GL_DEPTH_TEST);
    key.add("depth test", depth ? 1 : 0);
    // With the test off GL neither compares nor writes depth, so function and write mask are left
    // out and can't split keys.
    if (depth) {
        GLint func = 0;
        GLboolean write = GL_FALSE;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        key.add("depth func", func);
        key.add("depth write", write ? 1 : 0);
    }
    const bool stencil = glIsEnabled(GL_STENCIL_TEST);
    key.add("stencil test", stencil ? 1 : 0);
    if (stencil) {
        const GLenum names[] = {GL_STENCIL_FUNC,       GL_STENCIL_FAIL,           GL_STENCIL_PASS_DEPTH_FAIL,
                                GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK,
                                GL_STENCIL_BACK_FUNC,  GL_STENCIL_BACK_FAIL,      GL_STENCIL_BACK_PASS_DEPTH_FAIL,
                                GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_VALUE_MASK,
                                GL_STENCIL_BACK_WRITEMASK};
        // The labels follow the order of names, six for the front face and then six for the back.
        // Index 7 is GL_STENCIL_BACK_FAIL, named "stencil back fail".
        const char* const labels[] = {"func", "fail", "depth fail", "pass", "read mask", "write mask"};
        for (int k = 0; k < 12; ++k) {
            GLint v = 0;
            glGetIntegerv(names[k], &v);
            key.add(fmt::format("stencil {}{}", k < 6 ? "" : "back ", labels[k % 6]), v);
        }
    }
    return key;
}

bool DrawStateKeys::add(const std::string& program, const DrawStateKey& key) {
    ++draws_;
    Program& p = programs_[program];
    ++p.draws;
    for (const auto& [name, value] : key.fields) {
        // The first sight of a field also fixes its place in order, which varying uses for its
        // output; the map itself sorts by name.
        auto [at, fresh] = p.values.try_emplace(name);
        if (fresh) p.order.push_back(name);
        at->second.insert(value);
    }
    // The list's size before the push is the new key's index. A known key keeps its old index, and
    // list and keyDraws must grow together for it to fit both.
    const auto [at, fresh] = p.keys.try_emplace(key.text(), p.list.size());
    if (fresh) {
        p.list.push_back(key);
        p.keyDraws.push_back(0);
    }
    ++p.keyDraws[at->second];
    return fresh;
}

// Whether a field varies is judged over all the program's keys, including those before from. An
// unknown program, or a from past the end, gives an empty list.
std::vector<std::string> DrawStateKeys::keyValues(const std::string& program, size_t from) const {
    std::vector<std::string> out;
    const auto at = programs_.find(program);
    if (at == programs_.end()) return out;
    const Program& p = at->second;
    for (size_t k = from; k < p.list.size(); ++k) {
        std::string line;
        for (const auto& [name, value] : p.list[k].fields)
            if (p.values.at(name).size() > 1) line += fmt::format("{}{}={}", line.empty() ? "" : " ", name, value);
        // When no field varies, only the draw count remains, as in "(12 draws)".
        out.push_back(fmt::format("{}{}({} draws)", line, line.empty() ? "" : " ", p.keyDraws[k]));
    }
    return out;
}

std::vector<std::string> DrawStateKeys::programs() const {
    std::vector<std::string> out;
    for (const auto& [name, p] : programs_) out.push_back(name);
    return out;
}

// Looks up with find, so asking about an unknown program returns 0 without adding an entry for it.
size_t DrawStateKeys::distinct(const std::string& program) const {
    const auto at = programs_.find(program);
    return at == programs_.end() ? 0 : at->second.keys.size();
}

size_t DrawStateKeys::distinct() const {
    size_t n = 0;
    for (const auto& [name, p] : programs_) n += p.keys.size();
    return n;
}

std::string DrawStateKeys::varying(const std::string& program) const {
    const auto at = programs_.find(program);
    if (at == programs_.end()) return {};
    const Program& p = at->second;
    std::string out;
    for (const std::string& name : p.order) {
        // A field some keys lack (a blend function with the blend off) varies with another.
        const size_t n = p.values.at(name).size();
        if (n > 1) out += fmt::format("{}{} {}", out.empty() ? "" : ", ", name, n);
    }
    return out;
}

std::string DrawStateKeys::summary() const {
    std::string out;
    for (const auto& [name, p] : programs_) {
        const std::string v = varying(name);
        out += fmt::format("{}{} {} keys in {} draws", out.empty() ? "" : "; ", name, p.keys.size(), p.draws);
        if (!v.empty()) out += fmt::format(" (varying: {})", v);
    }
    return out.empty() ? "none" : out;
}

// Every program's next key counts as new again, and positions passed to keyValues start over from
// 0.
void DrawStateKeys::clear() {
    programs_.clear();
    draws_ = 0;
}

} // namespace vorn::gl

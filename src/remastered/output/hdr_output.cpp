/*
 * Encodes a finished SDR-encoded frame for an HDR display and can dump the encoded picture to a
 * PFM file. encode() draws into its own target and remembers the colour space, which
 * captureFrame() needs to unpack the pixels. HdrFrameDump ties the two to a chosen frame and makes
 * one attempt, reporting success or the reason for failure in the log. The target holds its top
 * row first and PFM wants the bottom row first, so the writer turns the rows round.
 */
#include "remastered/output/hdr_output.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "app/core/file_write.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/x11_window.h"
#include "shaders/modern.h"

namespace vorn::remastered {
namespace {

// The texel of the mirrored row (a swapchain's rows run from the top), made linear from its
// display encoding, then scaled for scRGB or encoded in ST 2084 over BT.2020 for HDR10.
const char* const kHdrEncodeFS = R"(
in vec2 vUV;
uniform sampler2D uSrc;
uniform float uScale;
uniform int uPq;
uniform float uPaper;
out vec4 oColor;
vec3 pq(vec3 y) {
    const float m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    vec3 p = pow(y, vec3(m1));
    return pow((c1 + c2 * p) / (1.0 + c3 * p), vec3(m2));
}
void main() {
    ivec2 size = textureSize(uSrc, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec3 c = texelFetch(uSrc, ivec2(at.x, size.y - 1 - at.y), 0).rgb;
    vec3 lin = pow(max(c, vec3(0.0)), vec3(2.2));
    if (uPq == 0) {
        oColor = vec4(lin * uScale, 1.0);
        return;
    }
    const mat3 toBt2020 = mat3(0.6274, 0.0691, 0.0164, 0.3293, 0.9195, 0.0880, 0.0433, 0.0114, 0.8956);
    vec3 y = clamp(toBt2020 * lin * uPaper / 10000.0, 0.0, 1.0);
    oColor = vec4(pq(y), 1.0);
}
)";

} // namespace

// The answer is false either way; the window only decides which reason the caller can show.
bool findHdrSwapchain(std::string& error) {
    const platform::X11Window window = platform::x11CurrentGlWindow();
    error = window.valid() ? "no HDR composition swapchain: the X server composes its windows in 8-bit SDR"
                           : "no window to compose an HDR swapchain on";
    return false;
}

// Deletes a GL object, so the context must still be current when the encoder goes away.
HdrEncoder::~HdrEncoder() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool HdrEncoder::build() {
    // Kept over repeated builds. It carries no buffers, but a core profile draws nothing without a
    // vertex array bound.
    if (!vao_) glGenVertexArrays(1, &vao_);
    return program_.build("modern.hdrEncode", shaders::kFullscreenVS, kHdrEncodeFS);
}

bool HdrEncoder::encode(GLuint texture, int width, int height, float paperNits, HdrSpace space, std::string& error) {
    // An empty size counts as success with nothing drawn, and an earlier encoded frame stays as it
    // was.
    if (width < 1 || height < 1) return true;
    if (!program_.id) {
        error = "the encoding program did not build";
        return false;
    }
    // HDR10 stores 10-bit codes between 0 and 1, while scRGB goes above 1 for anything brighter
    // than its reference white and needs floats.
    const GLenum format = space == HdrSpace::Hdr10 ? GL_RGB10_A2 : GL_RGBA16F;
    if (!target_.ensure(width, height, format, false)) {
        error = "no target for the encoded frame";
        return false;
    }
    GLint draw = 0, program = 0, vao = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
                    scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.fbo);
    glViewport(0, 0, width, height);
    // Blending would mix in the old target, and a scissor left by the caller would cut the
    // picture.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    program_.use();
    program_.setInt("uSrc", 0);
    // In scRGB 1.0 stands for 80 nits, so paper white at 200 nits scales by 2.5. The HDR10 path
    // divides by ST 2084's 10000 nits instead, giving 0.02 before the curve.
    program_.setFloat("uScale", paperNits / 80.0f);
    program_.setInt("uPq", space == HdrSpace::Hdr10 ? 1 : 0);
    program_.setFloat("uPaper", paperNits);
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    // Asked after unit 0 is selected, because the binding belongs to the active unit. That unit
    // stays active when the call ends.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glBindVertexArray(GLuint(vao));
    glUseProgram(GLuint(program));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // All four were switched off above, so only those that had been on need a call.
    if (blend) glEnable(GL_BLEND);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    space_ = space;
    encoded_ = true;
    return true;
}

bool HdrEncoder::captureFrame(const std::string& path, std::string& error) const {
    if (!encoded_ || !target_.fbo) {
        error = "no frame";
        return false;
    }
    const int w = target_.width, h = target_.height;
    const size_t n = size_t(w) * size_t(h);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
    // Pixels of 4 or 16 bytes fill each row to a multiple of 4, so rows arrive without padding, as
    // the flat indexing below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<float> rgb(n * 3);
    if (space_ == HdrSpace::Hdr10) {
        // The 10-bit code values themselves, over 1023.
        std::vector<uint32_t> packed(n);
        // The reversed layout puts red in the lowest ten bits, then green, then blue, with alpha
        // in the top two; hence the shift by 10 * c. A red code of 512 becomes 512 / 1023, about
        // 0.5.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, packed.data());
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = float((packed[i] >> (10 * c)) & 0x3FF) / 1023.0f;
    } else {
        // Read with alpha, which is then dropped. Values above 1 are kept as they are.
        std::vector<float> rgba(n * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
    }
    // Put back before the file is written, so a failed write leaves the binding restored as well.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    // The target's first row is the picture's top (the swapchain's order).
    std::string why;
    if (writeRegularFile(path, pfmOf(w, h, rgb), platform::Links::Follow, why) != FileWrite::Written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

HdrFrameDump HdrFrameDump::fromSwitches() {
    const char* path = switches::text(Switch::HdrDump);
    // A null path becomes an empty string, since a std::string cannot be built from null.
    return HdrFrameDump(path ? path : "", switches::integer(Switch::HdrDumpAt, -1));
}

void HdrFrameDump::presented(const HdrEncoder& encoder, uint32_t frame, float paperWhite, float peakRatio) {
    if (!due(frame)) return;
    // Set before the capture, so a failed dump also uses up the attempt.
    done_ = true;
    std::string error;
    if (encoder.captureFrame(path_, error))
        logInfo("modern: HDR frame {} dumped to {} (paper white {:.0f} nits, peak {:.2f} x)", frame, path_,
                paperWhite, peakRatio);
    else logWarn("modern: HDR dump failed ({})", error);
}

// The counterpart of presented() for a due frame that never reached the display: it ends the wait
// and logs why.
void HdrFrameDump::notPresented(uint32_t frame, const std::string& reason) {
    if (!due(frame)) return;
    done_ = true;
    logWarn("modern: HDR dump failed ({})", reason);
}

static_assert(std::endian::native == std::endian::little, "PFM's negative scale says little-endian floats");

// rgb must hold width * height * 3 floats, top row first. A 2 x 1 picture gives a 12-byte header
// and 24 bytes of floats, 36 in all.
std::string pfmOf(int width, int height, const std::vector<float>& rgb) {
    std::string out = fmt::format("PF\n{} {}\n-1.0\n", width, height);
    const size_t header = out.size(), row = size_t(width) * 3;
    out.resize(header + size_t(height) * row * sizeof(float));
    for (int y = 0; y < height; ++y) {
        // Bottom row first; the floats in the machine's (little-endian) order.
        const float* src = &rgb[size_t(height - 1 - y) * row];
        std::memcpy(&out[header + size_t(y) * row * sizeof(float)], src, row * sizeof(float));
    }
    return out;
}

} // namespace vorn::remastered

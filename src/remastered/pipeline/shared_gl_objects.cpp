/*
 * Computes the pipeline's fixed tables (scaler weights, fog noise, occlusion kernel) on the CPU
 * and creates the GL objects that hold them, along with buffers, placeholders and probe targets.
 * The table functions use fixed seeds or none, so they give the same data on each run. The make
 * functions need a current GL context and overwrite their handles without freeing them, so release
 * has to come before making the same objects again. They mostly put bindings back to 0, with an
 * exception noted where the placeholder shadow map is made.
 */
#include "remastered/pipeline/shared_gl_objects.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

// The scaler is a Lanczos window of three lobes, normalised per phase, at 4 decimals: the
// published table's rows agree with it to a few units of the fourth decimal.
float lanczos3(float x) {
    x = std::fabs(x);
    // The formula would be 0 / 0 here; its limit is 1.
    if (x < 1e-6f) return 1.0f;
    if (x >= 3.0f) return 0.0f;
    const float px = 3.14159265f * x;
    // This is sinc(x) times sinc(x / 3) drawn into one fraction. At x = 1.5 the sines are -1 and
    // 1, which gives about -0.135, one of the negative lobes.
    return 3.0f * std::sin(px) * std::sin(px / 3.0f) / (px * px);
}

float round4(float v) { return std::round(v * 10000.0f) / 10000.0f; }

// The sharpening kernel as a smooth symmetric curve through the published rows of phases 0
// and 16 (the only ones at hand): a cubic Hermite spline over |offset| with its slopes from
// the neighbouring samples, flat at 0 and at 3 texels.
float sharpenCurve(float x) {
    // The knots are unevenly spaced and must stay in ascending order, matched one to one with ys,
    // because the interval search and the slopes rely on it.
    static const float xs[] = {0.0f, 0.25f, 0.75f, 1.0f, 1.25f, 1.75f, 2.0f, 2.25f, 2.75f, 3.0f};
    static const float ys[] = {1.2002f, 0.9292f, -0.2690f, -0.6001f, -0.5728f, -0.1104f, 0.0f, 0.0200f, 0.0034f, 0.0f};
    constexpr int n = 10;
    x = std::fabs(x);
    if (x >= xs[n - 1]) return 0.0f;
    // The search stops at n - 2 so that knot i + 1 exists. For x = 0.8 it ends at i = 2, between
    // 0.75 and 1.0, and t becomes 0.2.
    int i = 0;
    while (i < n - 2 && x > xs[i + 1]) ++i;
    // The slope is the central difference over both neighbours: at k = 1 it is (-0.2690 - 1.2002)
    // / 0.75, about -1.96. The early return also keeps k - 1 and k + 1 inside the arrays.
    auto slope = [&](int k) {
        if (k == 0 || k == n - 1) return 0.0f;
        return (ys[k + 1] - ys[k - 1]) / (xs[k + 1] - xs[k - 1]);
    };
    const float h = xs[i + 1] - xs[i];
    const float t = (x - xs[i]) / h;
    const float t2 = t * t, t3 = t2 * t;
    // The slopes are per texel while t runs from 0 to 1 across the interval, so they are scaled by
    // h. At t = 0 and t = 1 the sum is exactly the knot's value.
    return (2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * slope(i) + (-2 * t3 + 3 * t2) * ys[i + 1] +
           (t3 - t2) * h * slope(i + 1);
}

// The texture is left bound, because the uploads and parameter calls that follow act on the
// binding.
GLuint makeTexture(GLenum target) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(target, t);
    return t;
}

void clampAll(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only cube and 3D textures are sampled with a third coordinate here.
    if (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void filters(GLenum target, GLint minF, GLint magF) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minF);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magF);
}

} // namespace

// Each of the 64 phases takes 16 floats: scaler weights in 0 to 5, sharpening weights in 8 to 13,
// and zeros in the rest. makeNisTexture uploads this layout as four RGBA texels per row.
std::vector<float> nisCoefficients() {
    std::vector<float> out(size_t(64) * 4 * 4, 0.0f);
    for (int p = 0; p < 64; ++p) {
        const float t = float(p) / 64.0f;
        float scale[6], sharp[6], sum = 0;
        for (int k = 0; k < 6; ++k) {
            // The offsets of the six taps from the sample point. Phase 32 has t = 0.5 and gives
            // -2.5, -1.5, -0.5, 0.5, 1.5 and 2.5.
            const float x = float(k) - 2.0f - t;
            scale[k] = lanczos3(x);
            sum += scale[k];
            sharp[k] = sharpenCurve(x);
        }
        float* row = out.data() + size_t(p) * 16;
        for (int k = 0; k < 6; ++k) {
            // Dividing by the sum makes the six weights add up to 1, apart from rounding, so a
            // flat area keeps its brightness. The sharpening weights are stored without this step.
            row[k] = round4(scale[k] / sum);
            row[8 + k] = round4(sharp[k]);
        }
    }
    return out;
}

FogNoiseLattices::FogNoiseLattices() {
    // One state runs through the lattices of 4, 8 and 16 nodes a side, so changing the size or
    // order of one changes the values of those after it.
    uint32_t state = 12345;
    for (int o = 0; o < 3; ++o) {
        const int n = 4 << o;
        values[o].resize(size_t(n) * size_t(n) * size_t(n));
        for (float& v : values[o]) v = nextRandom(state);
    }
}

uint8_t FogNoiseLattices::voxel(int x, int y, int z) const {
    constexpr float kWeights[3] = {0.55f, 0.275f, 0.1375f};
    auto mixf = [](float a, float b, float t) { return a + (b - a) * t; };
    float sum = 0;
    for (int o = 0; o < 3; ++o) {
        const int n = 4 << o;
        const Lattice lattice{n, values[o].data()};
        // Maps 64 voxels onto n cells: for n = 4, x = 20 gives 1.25, which is cell 1 and fraction
        // 0.25. In the last cell ix + 1 equals n, so Lattice::at is asked for that index too.
        const float lx = float(n * x) / 64.0f, ly = float(n * y) / 64.0f, lz = float(n * z) / 64.0f;
        const int ix = int(lx), iy = int(ly), iz = int(lz);
        const float fx = smoothstep01(lx - float(ix)), fy = smoothstep01(ly - float(iy)),
                    fz = smoothstep01(lz - float(iz));
        const float c00 = mixf(lattice.at(ix, iy, iz), lattice.at(ix + 1, iy, iz), fx);
        const float c10 = mixf(lattice.at(ix, iy + 1, iz), lattice.at(ix + 1, iy + 1, iz), fx);
        const float c01 = mixf(lattice.at(ix, iy, iz + 1), lattice.at(ix + 1, iy, iz + 1), fx);
        const float c11 = mixf(lattice.at(ix, iy + 1, iz + 1), lattice.at(ix + 1, iy + 1, iz + 1), fx);
        sum += kWeights[o] * mixf(mixf(c00, c10, fy), mixf(c01, c11, fy), fz);
    }
    // 0.9625 is the sum of the three weights, which brings the result back to 0..1. The cast cuts
    // off the fraction, so 0.5 becomes 127.
    return uint8_t(std::clamp(sum / 0.9625f, 0.0f, 1.0f) * 255.0f);
}

std::vector<uint8_t> fogNoiseVolume() {
    const FogNoiseLattices lattices;
    std::vector<uint8_t> volume(size_t(64) * 64 * 64);
    // x runs fastest, then y, then z, the order in which glTexImage3D reads its data.
    size_t at = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) volume[at++] = lattices.voxel(x, y, z);
    return volume;
}

std::array<Vec3, 16> ssaoKernel() {
    // The standard fixes the output of mt19937 but not that of its distributions, so the floats
    // are made by hand. The top 24 bits divided by 2^24 fit a float exactly and stay below 1.
    std::mt19937 engine(7);
    auto draw = [&engine] { return float(engine() >> 8) * (1.0f / 16777216.0f); };
    std::array<Vec3, 16> k{};
    for (int i = 0; i < 16; ++i) {
        // Separate declarators are evaluated from left to right, which keeps the order of the
        // draws fixed.
        const float u1 = draw(), u2 = draw(), u3 = draw();
        // z is at least 0.15 before normalising, so each direction points into the +z half and the
        // vector never has zero length.
        const Vec3 d = normalize(Vec3{2 * u1 - 1, 2 * u2 - 1, 0.85f * u3 + 0.15f});
        const float s = (float(i) + 0.5f) / 16.0f;
        // The power of 1.5 gathers samples near the centre: the first has length about 0.155 and
        // the last about 0.96.
        k[size_t(i)] = d * (0.15f + 0.85f * s * std::sqrt(s));
    }
    return k;
}

ShadowAtlasSizes shadowAtlasSizes(int shadows) {
    // Anything below 2, negative values included, gets the smaller pair. Both numbers double
    // together, so their ratio stays 16.
    return shadows < 2 ? ShadowAtlasSizes{128, 2048} : ShadowAtlasSizes{256, 4096};
}

void SharedGlObjects::makeNisTexture() {
    const std::vector<float> coef = nisCoefficients();
    nisTexture = makeTexture(GL_TEXTURE_2D);
    // One row per phase. The float format keeps the negative weights, and nearest filtering stops
    // neighbouring entries from being mixed.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 64, 0, GL_RGBA, GL_FLOAT, coef.data());
    filters(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST);
    clampAll(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SharedGlObjects::makeFogNoise() {
    const std::vector<uint8_t> noise = fogNoiseVolume();
    fogNoise = makeTexture(GL_TEXTURE_3D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 64, 64, 64, 0, GL_RED, GL_UNSIGNED_BYTE, noise.data());
    // Back to GL's default, so that later uploads with padded rows are read correctly.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    filters(GL_TEXTURE_3D, GL_LINEAR, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_REPEAT);
    glBindTexture(GL_TEXTURE_3D, 0);
}

void SharedGlObjects::makeFramebufferAndInstanceBuffer() {
    // Only names are made here; attachments and storage are left to the code that uses them.
    glGenFramebuffers(1, &effectFramebuffer);
    glGenBuffers(1, &instanceBuffer);
}

void SharedGlObjects::makeBuffersAndPlaceholders() {
    glGenBuffers(1, &lightBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, lightBuffer);
    // Reserves the size without contents, so data has to be written before a shader reads it.
    glBufferData(GL_UNIFORM_BUFFER, 5120, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    glGenVertexArrays(1, &emptyVertexArray);
    // Generating only reserves the name; the first bind creates the object.
    glBindVertexArray(emptyVertexArray);
    glBindVertexArray(0);

    glGenVertexArrays(1, &spriteVertexArray);
    glGenBuffers(1, &spriteVertexBuffer);
    glGenBuffers(1, &spriteIndexBuffer);
    // Bound before the index buffer because the vertex array records that binding. It is unbound
    // first at the end for the same reason.
    glBindVertexArray(spriteVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, 65536, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 16384, nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is 24 bytes: three position floats at 0, four colour bytes at 12 and two floats at
    // 16. Code that fills the buffer must keep this layout.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(3);
    // GL_BGRA swaps the stored blue and red bytes into RGBA order, and GL accepts it only with
    // normalised values.
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const uint8_t white[4] = {255, 255, 255, 255};
    // A single white texel reads the same at every coordinate and leaves a product unchanged.
    whiteTexture = makeTexture(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    filters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // A bound sampler overrides the filter and wrap settings of the texture on its unit.
    glGenSamplers(1, &nearestSampler);
    glSamplerParameteri(nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const float one = 1.0f;
    // The placeholder is made on unit 3 and stays bound there, since the closing unbind comes
    // after the switch to unit 0.
    glActiveTexture(GL_TEXTURE3);
    placeholderShadowMap = makeTexture(GL_TEXTURE_2D);
    // The stored depth is the far end, 1, so a less-or-equal comparison passes for references up
    // to 1 and nothing is in shadow.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &one);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    filters(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SharedGlObjects::makeProbeTargets(int shadowsSetting) {
    // Taken by reference so that the new name lands in the member array.
    for (GLuint& cube : probeCubes) {
        cube = makeTexture(GL_TEXTURE_CUBE_MAP);
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA16F, 128, 128, 0, GL_RGBA, GL_HALF_FLOAT,
                         nullptr);
        filters(GL_TEXTURE_CUBE_MAP, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        clampAll(GL_TEXTURE_CUBE_MAP);
        // No picture exists yet; this call allocates the smaller levels, without which the
        // mipmapped filter would find the cube incomplete.
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    }
    glGenRenderbuffers(1, &probeDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, probeDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 128, 128);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &probeFramebuffer);

    captureColour = makeTexture(GL_TEXTURE_CUBE_MAP);
    for (int f = 0; f < 6; ++f)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA16F, 128, 128, 0, GL_RGBA, GL_HALF_FLOAT,
                     nullptr);
    filters(GL_TEXTURE_CUBE_MAP, GL_LINEAR, GL_LINEAR);
    clampAll(GL_TEXTURE_CUBE_MAP);
    // Only level 0 exists, and the limit says so to GL.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    captureDepth = makeTexture(GL_TEXTURE_CUBE_MAP);
    for (int f = 0; f < 6; ++f)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_DEPTH_COMPONENT24, 128, 128, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    filters(GL_TEXTURE_CUBE_MAP, GL_NEAREST, GL_NEAREST);
    // With comparison off a shader reads the stored depth itself, not a pass or fail result.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    clampAll(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glGenFramebuffers(1, &captureFramebuffer);

    // The kernel and the atlas sizes are plain CPU values. The setting affects only the sizes, not
    // the targets above.
    kernel = ssaoKernel();
    shadowSizes = shadowAtlasSizes(shadowsSetting);

    glGenBuffers(1, &shadowBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, shadowBuffer);
    glBufferData(GL_UNIFORM_BUFFER, 12000, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Needs the context that owns the objects to be current. Handles never made are 0 and skipped, so
// a partly built set can be released.
void SharedGlObjects::release() {
    GLuint textures[] = {nisTexture,    fogNoise,      whiteTexture,  placeholderShadowMap,
                         probeCubes[0], probeCubes[1], captureColour, captureDepth};
    for (GLuint t : textures)
        if (t) glDeleteTextures(1, &t);
    GLuint buffers[] = {instanceBuffer, lightBuffer, shadowBuffer, spriteVertexBuffer, spriteIndexBuffer};
    for (GLuint b : buffers)
        if (b) glDeleteBuffers(1, &b);
    GLuint arrays[] = {emptyVertexArray, spriteVertexArray};
    for (GLuint a : arrays)
        if (a) glDeleteVertexArrays(1, &a);
    GLuint framebuffers[] = {effectFramebuffer, probeFramebuffer, captureFramebuffer};
    for (GLuint f : framebuffers)
        if (f) glDeleteFramebuffers(1, &f);
    if (probeDepth) glDeleteRenderbuffers(1, &probeDepth);
    if (nearestSampler) glDeleteSamplers(1, &nearestSampler);
    // Zeroing the handles makes a second release do nothing. The kernel and the shadow sizes keep
    // their values.
    nisTexture = fogNoise = effectFramebuffer = instanceBuffer = lightBuffer = shadowBuffer = 0;
    emptyVertexArray = spriteVertexArray = spriteVertexBuffer = spriteIndexBuffer = 0;
    whiteTexture = nearestSampler = placeholderShadowMap = 0;
    probeCubes[0] = probeCubes[1] = probeDepth = probeFramebuffer = 0;
    captureColour = captureDepth = captureFramebuffer = 0;
}

} // namespace vorn::remastered

#pragma once
// The GL objects and small tables that many passes of the modern pipeline share, made once by
// its initialisation: the NIS coefficient texture, the fog noise volume, the effect
// framebuffer and instance buffer, the light and shadow uniform buffers, the empty and the
// sprite vertex arrays, a white texture, a nearest sampler, the placeholder shadow map, the
// reflection-probe targets, the SSAO kernel and the shadow atlas sizes.
#include <array>
#include <cstdint>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::remastered {

// 4 x 64 RGBA32F texels: per phase, the 6-tap scaler padded to 8 in texels 0-1 and the
// sharpening taps in texels 2-3.
std::vector<float> nisCoefficients();
// The three lattices (4^3, 8^3 and 16^3 values drawn in that order from seed 12345) of the
// fog noise, and the value of one voxel of the 64^3 volume (any non-negative coordinates:
// the volume tiles).
struct FogNoiseLattices {
    std::vector<float> values[3];
    FogNoiseLattices();
    uint8_t voxel(int x, int y, int z) const;
};
// The 64^3 tiling value noise, x fastest, then y, then z.
std::vector<uint8_t> fogNoiseVolume();
// Sixteen hemisphere samples about +z, nearer the centre first (Mersenne Twister, seed 7).
std::array<Vec3, 16> ssaoKernel();
// Tile and atlas sizes of the shadow atlas for the "shadows" setting.
struct ShadowAtlasSizes {
    int tile = 128;
    int atlas = 2048;
};
ShadowAtlasSizes shadowAtlasSizes(int shadowsSetting);

struct SharedGlObjects {
    GLuint nisTexture = 0;
    GLuint fogNoise = 0;
    GLuint effectFramebuffer = 0;
    GLuint instanceBuffer = 0;
    GLuint lightBuffer = 0;
    GLuint shadowBuffer = 0;
    GLuint emptyVertexArray = 0;
    GLuint spriteVertexArray = 0, spriteVertexBuffer = 0, spriteIndexBuffer = 0;
    GLuint whiteTexture = 0;
    GLuint nearestSampler = 0;
    GLuint placeholderShadowMap = 0;
    GLuint probeCubes[2] = {0, 0};
    GLuint probeDepth = 0, probeFramebuffer = 0;
    GLuint captureColour = 0, captureDepth = 0, captureFramebuffer = 0;
    std::array<Vec3, 16> kernel{};
    ShadowAtlasSizes shadowSizes;

    SharedGlObjects() = default;
    ~SharedGlObjects() { release(); }
    SharedGlObjects(const SharedGlObjects&) = delete;
    SharedGlObjects& operator=(const SharedGlObjects&) = delete;

    // The initialisation's steps, in its order.
    void makeNisTexture();
    void makeFogNoise();
    void makeFramebufferAndInstanceBuffer();
    // Step 34 up to the placeholder shadow map (left bound on unit 3).
    void makeBuffersAndPlaceholders();
    // Step 34 after the environment maps: probe targets, the kernel, the atlas sizes.
    void makeProbeTargets(int shadowsSetting);
    // Deletes every object made; a name of 0 is skipped.
    void release();
};

} // namespace vorn::remastered

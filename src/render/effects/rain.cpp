/*
 * Draws rain as upright cylinders round the eye, with a flat splash quad at their base. build lays
 * out the unscrolled vertices and two index lists, update copies them and shifts the texture
 * coordinates, and draw sends both meshes from that one vertex array. The cylinders come first in
 * it and the quad's four vertices last, an order update and the indices both depend on.
 */
#include "render/effects/rain.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/core/log.h"
#include "render/effects/effect_geometry.h"

namespace vorn::render {
namespace {

constexpr float kTwoPi = 6.2831853f;

DynamicVertex vertex(float x, float y, float z, float u, float v) {
    DynamicVertex d;
    d.position = {x, y, z};
    d.u = u;
    d.v = v;
    return d;
}

// Also works below zero: -0.25 gives 0.75. Dropping whole units does not show on a repeating
// texture and keeps the coordinates small.
float fraction(float x) { return x - std::floor(x); }

} // namespace

std::unique_ptr<Rain> Rain::create() { return std::make_unique<Rain>(); }

void Rain::build(float base, float height, float radius_, float deltaRadius, int layers_, int subdiv,
                 gl::Texture* rainTexture, gl::Texture* splashTexture) {
    rainMaterial.texture = rainTexture;
    splashTextures = {splashTexture, splashTexture, splashTexture};
    layers = std::max(layers_, 0);
    // At least one segment, because the angles below divide by it. Zero layers are allowed and
    // leave just the splash quad.
    subdiv = std::max(subdiv, 1);
    radius = radius_;
    baseVertices.clear();
    rainIndices.clear();
    splashIndices.clear();
    vertices.clear();
    built = false;

    // 16-bit indices address at most 65536 vertices; counted in 64 bits, as the segments come
    // from a file and may be anything.
    if (subdiv > 65536 || int64_t(layers) * (2 * int64_t(subdiv) + 2) + 4 > 65536) {
        logWarn("rain: {} layers of {} segments are too many vertices; no rain", layers, subdiv);
        layers = 0;
        vertsPerLayer = 0;
        return;
    }
    // Pairs of bottom and top vertices, with one pair more than there are segments: the last
    // repeats the first place with u at 100, so the texture does not run backwards across the
    // seam. 16 segments give 34 vertices.
    vertsPerLayer = 2 * subdiv + 2;

    for (int i = 0; i < layers; ++i) {
        const float r = radius + float(i) * deltaRadius;
        baseVertices.push_back(vertex(r, base, 0, 0, 15));
        baseVertices.push_back(vertex(r, base + height, 0, 0, 0));
        for (int k = 1; k <= subdiv; ++k) {
            const float a = kTwoPi * float(k) / float(subdiv);
            const float u = 100.0f * float(k) / float(subdiv);
            baseVertices.push_back(vertex(r * std::cos(a), base, -r * std::sin(a), u, 15));
            baseVertices.push_back(vertex(r * std::cos(a), base + height, -r * std::sin(a), u, 0));
        }
    }
    const float R = 2.5f * radius;
    baseVertices.push_back(vertex(-R, base, -R, 0, 0));
    baseVertices.push_back(vertex(-R, base, +R, 0, 15));
    baseVertices.push_back(vertex(+R, base, -R, 15, 0));
    baseVertices.push_back(vertex(+R, base, +R, 15, 15));
    vertices = baseVertices;

    std::vector<uint16_t> ids(static_cast<size_t>(vertsPerLayer));
    for (int i = 0; i < layers; ++i) {
        std::iota(ids.begin(), ids.end(), uint16_t(i * vertsPerLayer));
        appendStrip(rainIndices, ids.data(), vertsPerLayer);
    }
    const uint16_t first = uint16_t(layers * vertsPerLayer);
    const uint16_t splash[4] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)};
    appendStrip(splashIndices, splash, 4);
    built = true;
}

void Rain::update(float t, const Vec3& eye) {
    transform = translation({eye.x, 0, eye.z});
    // Lowering v over time moves the pattern towards the base, where v is largest, so the rain
    // falls.
    scroll = -speed * t;
    splashFrame = int(std::fmod(speed * t * 3, 3.0f)) + 1;
    if (radius != 0) {
        // The quad follows the eye, so its texture is shifted to stay put on the ground. It
        // repeats 15 times over a side of 5 x radius: with radius 6, a move of 2 adds 1. These
        // figures must match those in build.
        const float perUnit = 15.0f / (radius * 2 * 2.5f);
        splashU += (eye.x - lastEye.x) * perUnit;
        splashV += (eye.z - lastEye.z) * perUnit;
    }
    lastEye = eye;
    if (!built) return;
    // Starts from the unshifted copy, as the offsets are totals and would pile up if added to the
    // last frame's vertices.
    vertices = baseVertices;
    const size_t cylinder = size_t(layers) * size_t(vertsPerLayer);
    const float dv = fraction(scroll);
    for (size_t i = 0; i < cylinder; ++i) vertices[i].v += dv;
    const float su = fraction(splashU), sv = fraction(splashV);
    for (size_t i = cylinder; i < vertices.size(); ++i) {
        vertices[i].u += su;
        vertices[i].v += sv;
    }
}

void Rain::draw(RenderWorld& world) {
    if (!built || vertices.empty()) return;
    // A negative time can take splashFrame below 1, so it is clamped before it serves as an index.
    splashMaterial.texture = splashTextures[size_t(std::clamp(splashFrame, 1, 3) - 1)];
    auto add = [&](const ClassicMaterial& material, const std::vector<uint16_t>& indices) {
        addEffectMesh(world, material, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()),
                      transform, DrawPass::Effects, EffectKind::Rain);
    };
    if (!rainIndices.empty()) add(rainMaterial, rainIndices);
    add(splashMaterial, splashIndices);
}

} // namespace vorn::render

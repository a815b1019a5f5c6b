#pragma once
// The material record of every drawable: the Direct3D 7 material (four colours and a
// power), one texture and the 2001 render states decoded into plain fields.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "gl/blend.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::render {

struct ClassicMaterial {
    std::string name;
    std::array<float, 4> diffuse{1, 1, 1, 1}; // its alpha is the diffuse alpha
    std::array<float, 4> ambient{1, 1, 1, 1};
    std::array<float, 4> specular{0, 0, 0, 0};
    std::array<float, 4> emissive{0, 0, 0, 0};
    float power = 0;                  // specular power; 0 gives no highlight
    gl::Texture* texture = nullptr;   // shared, not owned
    std::string kind;                 // the 2001 render-state kind ("NERS_...")
    uint32_t textureFactor = 0xFFFFFFFFu; // ARGB; its alpha feeds alpha sources 2 and 3
    bool lighting = true;
    bool fog = true;
    bool specularEnable = false;
    bool twoSided = false;
    bool depthWrite = true;
    gl::BlendMode blend = gl::BlendMode::Opaque;
    uint8_t colorOp = 0;     // 0 texture x diffuse, 1 texture, 2 diffuse
    uint8_t alphaSource = 1; // 0 texture, 1 diffuse, 2 texture factor, 3 texture x factor
    float alphaRef = 8.0f / 255.0f; // greater or equal passes
    bool alphaTest = false;
    bool sphereMap = false;
    bool prelit = false;     // the 2001 vertices carry their lighting (modern pipeline)
    bool ownTexture = false; // modern pipeline
    // Read only by the modern pipeline.
    const ClassicMaterial* copiedFrom = nullptr;
    const void* modernExtra = nullptr;
    float modernFactor = 1.0f;

    // The mesh default: lit and fogged, no name.
    ClassicMaterial() = default;
    // A named material of the effects and the stage: unlit, no fog, no specular.
    explicit ClassicMaterial(std::string materialName)
        : name(std::move(materialName)), lighting(false), fog(false), specularEnable(false) {}
};

using MeshMaterial = ClassicMaterial;

} // namespace vorn::render

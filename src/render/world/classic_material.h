#pragma once
// The material record of every drawable: the Direct3D 7 material, one texture and the
// decoded render states of the 2001 game's render-state kinds.
#include <array>
#include <cstdint>
#include <string>

#include "render/world/blend_mode.h"

namespace vorn::gl {
class Texture;
}

namespace vorn {

namespace render {
// Data the modern pipeline attaches to a material; the classic pipeline never reads it.
struct ModernMaterialData;
} // namespace render

// How a material's colour is made.
enum class ColorOp : uint8_t { Modulate = 0, Texture = 1, Diffuse = 2 }; // texture x diffuse, texture, diffuse
// Where a material's alpha comes from.
enum class AlphaSource : uint8_t { Texture = 0, Diffuse = 1, TextureFactor = 2, TextureTimesFactor = 3 };

struct ClassicMaterial {
    using Colour = std::array<float, 4>;

    // Lighting and fog on: the material of meshes.
    ClassicMaterial() = default;
    // Lighting, fog and specular off: the materials that effects make by name.
    explicit ClassicMaterial(std::string materialName);

    std::string name;
    Colour diffuse{1, 1, 1, 1};
    Colour ambient{1, 1, 1, 1};
    Colour specular{0, 0, 0, 0};
    Colour emissive{0, 0, 0, 0};
    float power = 0;
    gl::Texture* texture = nullptr;       // shared, not owned
    std::string kind;                     // the 2001 render-state kind ("NERS_...")
    uint32_t textureFactor = 0xFFFFFFFFu; // ARGB
    bool lighting = true;
    bool fog = true;
    bool specularEnable = false;
    bool twoSided = false;
    bool depthWrite = true;
    gl::BlendMode blend = gl::BlendMode::Opaque;
    ColorOp colorOp = ColorOp::Modulate;
    AlphaSource alphaSource = AlphaSource::Diffuse;
    float alphaRef = 8.0f / 255.0f;
    bool alphaTest = false;
    bool sphereMap = false;
    bool prelit = false;
    bool ownTexture = false;
    // Read only by the modern pipeline.
    bool upgraded = false; // a remastered character's material (its own maps and colour)
    const ClassicMaterial* copiedFrom = nullptr;
    const render::ModernMaterialData* modernExtra = nullptr;
    float modernFactor = 1.0f;

    // Decodes a render-state kind name into the draw fields.
    void setKind(const std::string& kindName, bool transparentByName);

    // The effect presets.
    static ClassicMaterial boxShadow();
    static ClassicMaterial particlesAdditive();
    static ClassicMaterial rain();
    static ClassicMaterial skydome();
    static ClassicMaterial spriteAdditive();
};

using MeshMaterial = ClassicMaterial;

} // namespace vorn

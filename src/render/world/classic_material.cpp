/*
 * Fills the draw fields of materials by two separate routes. The effect presets pass every state
 * to one helper by hand and store their kind string as a label only, while setKind looks its name
 * up in a table and copies the matching row. An edit to a table row therefore leaves the presets
 * as they are.
 */
#include "render/world/classic_material.h"

namespace vorn {

ClassicMaterial::ClassicMaterial(std::string materialName)
    : name(std::move(materialName)), lighting(false), fog(false), specularEnable(false) {}

namespace {
ClassicMaterial preset(const char* name, const char* kind, bool depthWrite, gl::BlendMode blend, ColorOp colorOp,
                       AlphaSource alphaSource) {
    ClassicMaterial m(name);
    m.kind = kind;
    m.depthWrite = depthWrite;
    m.blend = blend;
    m.colorOp = colorOp;
    m.alphaSource = alphaSource;
    return m;
}
} // namespace

ClassicMaterial ClassicMaterial::boxShadow() {
    return preset("fx.box_shadow", "NERS_1L", true, gl::BlendMode::Opaque, ColorOp::Diffuse, AlphaSource::Diffuse);
}

ClassicMaterial ClassicMaterial::particlesAdditive() {
    return preset("fx.particles_additive", "", false, gl::BlendMode::Add, ColorOp::Modulate, AlphaSource::Diffuse);
}

ClassicMaterial ClassicMaterial::rain() {
    ClassicMaterial m =
        preset("fx.rain", "NERS_1LTAtx", false, gl::BlendMode::Alpha, ColorOp::Modulate, AlphaSource::Texture);
    // The table row of this kind leaves alphaTest false, so rain has to switch it on itself.
    m.alphaTest = true;
    m.alphaRef = 8.0f / 255.0f;
    return m;
}

ClassicMaterial ClassicMaterial::skydome() {
    ClassicMaterial m = preset("fx.skydome", "", false, gl::BlendMode::Opaque, ColorOp::Modulate, AlphaSource::Diffuse);
    // The named constructor turned fog off; the dome is the one preset that takes it back.
    m.fog = true;
    return m;
}

ClassicMaterial ClassicMaterial::spriteAdditive() {
    return preset("fx.sprite_additive", "NERS_1LTSpt", false, gl::BlendMode::Add, ColorOp::Modulate,
                  AlphaSource::Diffuse);
}

// The 2001 render-state kinds, read from the models' materials.
namespace {

// The first four states are copied as they stand. The last three work one way: true changes the
// material, false leaves what it already held.
struct KindRow {
    const char* name;
    bool depthWrite;
    gl::BlendMode blend;
    ColorOp colorOp;
    AlphaSource alphaSource;
    bool alphaTest;
    bool sphereMap;
    bool fogOff;
};

using gl::BlendMode;
// Names are compared whole, so row order is free and one name may begin another. NERS_1LTAlp
// blends with the alphaTest flag on, whereas NERS_1LTAlp2 uses the AlphaTest blend mode with the
// flag off.
constexpr KindRow kKinds[] = {
    {"NERS_1L", true, BlendMode::Opaque, ColorOp::Diffuse, AlphaSource::Diffuse, false, false, false},
    {"NERS_1LAlf", false, BlendMode::Alpha, ColorOp::Diffuse, AlphaSource::TextureFactor, false, false, false},
    {"NERS_1LTSpt", false, BlendMode::Add, ColorOp::Modulate, AlphaSource::Diffuse, false, false, false},
    {"NERS_1LTAld", false, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::Diffuse, false, false, false},
    {"NERS_1LTAtx", false, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::Texture, false, false, false},
    {"NERS_1LTAlp", true, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::Texture, true, false, false},
    {"NERS_1LTAlf", false, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::TextureFactor, false, false, false},
    {"NERS_1LTGen1", true, BlendMode::Opaque, ColorOp::Modulate, AlphaSource::Diffuse, false, true, false},
    {"NERS_1LTGen1Alf", false, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::TextureFactor, false, true, false},
    {"NERS_1LTAtxAlp", false, BlendMode::Alpha, ColorOp::Modulate, AlphaSource::TextureTimesFactor, false, false,
     false},
    {"NERS_LightRay", false, BlendMode::Add, ColorOp::Texture, AlphaSource::Diffuse, false, false, true},
    {"NERS_1LTAlp2", true, BlendMode::AlphaTest, ColorOp::Modulate, AlphaSource::Texture, false, false, false},
};

} // namespace

void ClassicMaterial::setKind(const std::string& kindName, bool transparentByName) {
    kind = kindName;
    // These four values are what an unknown or empty kind ends up with. alphaTest, sphereMap and
    // fog are not reset here, so they keep their earlier values unless a row changes them.
    depthWrite = true;
    blend = gl::BlendMode::Opaque;
    colorOp = ColorOp::Modulate;
    alphaSource = AlphaSource::Diffuse;
    for (const KindRow& row : kKinds) {
        if (kindName != row.name) continue;
        depthWrite = row.depthWrite;
        blend = row.blend;
        colorOp = row.colorOp;
        alphaSource = row.alphaSource;
        if (row.alphaTest) alphaTest = true;
        if (row.sphereMap) sphereMap = true;
        if (row.fogOff) fog = false;
        break;
    }
    // Textures whose names mark them transparent are cut out by their alpha.
    if (transparentByName && blend == gl::BlendMode::Opaque) {
        blend = gl::BlendMode::AlphaTest;
        alphaSource = AlphaSource::Texture;
    }
}

} // namespace vorn

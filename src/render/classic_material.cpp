/*
 * Fills in the render states of the named materials that effects draw with. Each goes through one
 * helper, which starts from the named constructor and so keeps lighting, fog and specular off
 * unless the factory turns them back on.
 */
#include "render/classic_material.h"

namespace vorn {

ClassicMaterial::ClassicMaterial(std::string materialName)
    : name(std::move(materialName)), lighting(false), fog(false), specularEnable(false) {}

namespace {
ClassicMaterial preset(const char* name, const char* kind, bool depthWrite, gl::BlendMode blend, uint8_t colorOp,
                       uint8_t alphaSource) {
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
    // Colour operation 2 and alpha source 1 both read the diffuse alone, so the shadow needs no
    // texture.
    return preset("fx.box_shadow", "NERS_1L", true, gl::BlendMode::Opaque, 2, 1);
}

ClassicMaterial ClassicMaterial::particlesAdditive() {
    return preset("fx.particles_additive", "", false, gl::BlendMode::Add, 0, 1);
}

ClassicMaterial ClassicMaterial::rain() {
    ClassicMaterial m = preset("fx.rain", "NERS_1LTAtx", false, gl::BlendMode::Alpha, 0, 0);
    m.alphaTest = true;
    m.alphaRef = 8.0f / 255.0f;
    return m;
}

ClassicMaterial ClassicMaterial::skydome() {
    ClassicMaterial m = preset("fx.skydome", "", false, gl::BlendMode::Opaque, 0, 1);
    // The named constructor switches fog off, so the sky has to ask for it.
    m.fog = true;
    return m;
}

ClassicMaterial ClassicMaterial::spriteAdditive() {
    return preset("fx.sprite_additive", "NERS_1LTSpt", false, gl::BlendMode::Add, 0, 1);
}

} // namespace vorn

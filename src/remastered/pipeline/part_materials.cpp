/*
 * Turns a detail part and a base instance into the instance to draw. The instance path undoes a
 * faded copy, places the part, then asks for a derived material, which is looked up by everything
 * that shapes it and built on the first request. Building also enters the new material's address
 * in the public sets and tables, so these hold entries just for materials that have been
 * requested. Derived materials are owned here and live as long as this object.
 */
#include "remastered/pipeline/part_materials.h"

#include <cstring>

#include "app/core/log.h"
#include "gl/texture.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/placement.h"

namespace vorn::remastered {
namespace {

enum ClassBit : uint32_t {
    kFoliage = 1,
    kGlass = 2,
    kVeil = 4,
    kCutout = 8,
    kCloth = 16,
    kGlass1 = 32,
    kEmissive = 64,
    kDecal = 128,
    kTwoSided = 256
};

// These bits go into the material key, so a new class flag that changes the look needs a bit here,
// or parts differing in it would share one material.
uint32_t classBits(const DetailPart& p, bool forceTwoSided) {
    uint32_t b = 0;
    if (p.foliage) b |= kFoliage;
    if (p.glass) b |= kGlass;
    if (p.veil) b |= kVeil;
    if (p.cutout) b |= kCutout;
    if (p.cloth) b |= kCloth;
    if (p.glass1) b |= kGlass1;
    if (p.emissive) b |= kEmissive;
    if (p.decal) b |= kDecal;
    if (forceTwoSided) b |= kTwoSided;
    return b;
}

std::string textureName(const gl::Texture* t) { return t ? t->name : std::string("original texture"); }

// How a class draws: its blending, its foliage (alpha-tested leaves) flag, where its alpha
// comes from and its reference, its sides and its depth writes.
void look(MeshMaterial& m, gl::BlendMode blend, bool foliage, AlphaSource source, float ref, bool twoSided,
          bool depthWrite) {
    m.blend = blend;
    m.alphaTest = foliage;
    m.alphaSource = source;
    m.alphaRef = ref;
    m.twoSided = twoSided;
    m.depthWrite = depthWrite;
}

} // namespace

// Both materialFor and instanceFor rely on this to leave the source material alone; a part
// property that affects drawing must be tested here, or it is ignored on otherwise plain parts.
bool plainPart(const DetailPart& p, bool forceTwoSided) {
    return !p.texture && (classBits(p, forceTwoSided) & ~uint32_t(kTwoSided)) == 0 && !forceTwoSided &&
           !p.hasPbrFactors() && p.fog == 1 && p.emit <= 0;
}

// The float arrays are compared by their bytes, which matches how they are hashed.
bool PartMaterials::Key::operator==(const Key& o) const {
    return source == o.source && texture == o.texture && classes == o.classes &&
           std::memcmp(glow, o.glow, sizeof glow) == 0 && std::memcmp(factors, o.factors, sizeof factors) == 0 &&
           fog == o.fog && emit == o.emit;
}

size_t PartMaterials::KeyHash::operator()(const Key& k) const {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    };
    // Fields are mixed one by one rather than as a whole struct, so padding bytes, whose content
    // is not defined, stay out of the hash.
    mix(&k.source, sizeof k.source);
    mix(&k.texture, sizeof k.texture);
    mix(&k.classes, sizeof k.classes);
    mix(k.glow, sizeof k.glow);
    mix(k.factors, sizeof k.factors);
    mix(&k.fog, sizeof k.fog);
    mix(&k.emit, sizeof k.emit);
    return size_t(h);
}

// Steps run in a fixed order and later looks overwrite earlier ones: a part marked both decal and
// foliage ends with the foliage look, yet stands in both sets. The source is keyed by address and
// copied once, so it must stay at that address, and later changes to it do not reach materials
// already derived.
const MeshMaterial* PartMaterials::materialFor(const MeshMaterial& source, const DetailPart& part, bool forceTwoSided) {
    if (plainPart(part, forceTwoSided)) return &source;
    Key key{&source,
            part.texture,
            classBits(part, forceTwoSided),
            {part.glow, float(part.mode), part.period, part.on, part.low},
            {part.bump, part.rough, part.metal, part.spec, part.ao},
            part.fog,
            part.emit};
    auto found = derived_.find(key);
    if (found != derived_.end()) return found->second.get();

    auto owned = std::make_unique<MeshMaterial>(source);
    MeshMaterial& m = *owned;
    // Otherwise instanceFor would take a derived material for a faded copy and swap it back.
    m.copiedFrom = nullptr;
    // The material sits on the heap, so this address stays valid as the map's key when the owner
    // moves into derived_ and when the map grows.
    const MeshMaterial* id = owned.get();
    const bool partAlpha = part.textureHasAlpha();
    // 1-2. Its own texture, lighting, sides.
    if (part.texture) m.texture = part.texture;
    m.lighting = source.lighting || source.prelit;
    m.twoSided = source.twoSided || forceTwoSided;
    // 3. A leaf material on a part whose own texture has no alpha is drawn opaque.
    if (part.texture && !partAlpha && source.alphaTest && !part.foliage && !part.glass) {
        // Alpha testing goes off here, which also keeps the material out of cutoutSet further
        // down, unless a later class turns it on again.
        look(m, gl::BlendMode::Opaque, false, AlphaSource::Diffuse, m.alphaRef, false, true);
        leafOpaqueSet.insert(id);
    }
    // 4. Fog, glow and factors.
    if (part.fog != 1) fog[id] = part.fog;
    // An emissive part uses its glow even when emit is also set; a steady glow gets no entry in
    // the glow table, just the emissive colour.
    const float glowValue = part.emissive ? part.glow : (part.emit > 0 ? part.emit : 0);
    if (part.emissive || part.emit > 0) m.emissive = {glowValue, glowValue, glowValue, 1};
    if (part.emissive && (part.mode == 1 || part.mode == 2)) glow[id] = {part.mode, part.period, part.on, part.low};
    if (part.hasPbrFactors()) factors[id] = {part.bump, part.rough, part.metal, part.spec, part.ao};
    // 5-11. The classes.
    if (part.decal) {
        look(m, gl::BlendMode::Alpha, false, AlphaSource::Texture, m.alphaRef, false, false);
        decalSet.insert(id);
    }
    // Tests the texture in effect after step 1, so a part that inherits this texture from its
    // source is caught too.
    if (m.texture && m.texture->name == "NERS_LightRay") {
        look(m, gl::BlendMode::Opaque, m.alphaTest, AlphaSource::Diffuse, m.alphaRef, m.twoSided, true);
        m.colorOp = ColorOp::Modulate;
        m.lighting = true;
        m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1;
    }
    if (part.glass) {
        // Without alpha in the texture the factor supplies it, 77 / 255 or about 30%; with alpha
        // the factor is 255 and the texture decides. Cabin glass is single-sided, and glass writes
        // no depth, so it does not hide what is drawn behind it later.
        look(m, gl::BlendMode::Alpha, false, partAlpha ? AlphaSource::TextureTimesFactor : AlphaSource::TextureFactor,
             m.alphaRef, !part.glass1, false);
        m.textureFactor = (m.textureFactor & 0x00FFFFFFu) | (uint32_t(partAlpha ? 255 : 77) << 24);
    }
    if (part.veil) look(m, gl::BlendMode::Alpha, false, AlphaSource::Texture, m.alphaRef, true, false);
    if (part.cutout) {
        look(m, gl::BlendMode::AlphaTest, false, AlphaSource::Texture, 0.5f, true, true);
        logInfo("modern: cut-out part ({}): cut by its texture's alpha", textureName(part.texture));
    }
    if (part.cloth) {
        look(m, gl::BlendMode::Alpha, true, AlphaSource::Texture, 0.5f, true, true);
        clothSet.insert(id);
        logInfo("modern: cloth part ({}): cut by its texture's alpha, lit through", textureName(part.texture));
    }
    if (part.foliage) {
        look(m, gl::BlendMode::Alpha, true, AlphaSource::Texture, 0.5f, true, true);
        foliageSet.insert(id);
    }
    // 12-13. The cut-out and cabin-glass sets.
    if (m.alphaTest && part.texture && !part.cloth) cutoutSet.insert(id);
    if (part.glass1) {
        canopySet.insert(id);
        logInfo("modern: cabin glass ({}): clear, front faces only", textureName(part.texture));
    }
    // Stored last; later requests return early from the lookup, so the log lines above appear once
    // per derived material.
    derived_.emplace(key, std::move(owned));
    return id;
}

render::MeshInstance PartMaterials::instanceFor(const DetailPart& part, const render::MeshInstance& base,
                                                const Mat4* transform, bool forceTwoSided) {
    render::MeshInstance inst = base;
    if (inst.material && inst.material->copiedFrom) {
        // Going back to the original gives a part one derived material instead of one per faded
        // copy. The pass is worked out again because the copy's pass may reflect its fade.
        inst.material = inst.material->copiedFrom;
        inst.pass = seeThroughMaterial(*inst.material) ? render::DrawPass::Transparent : render::DrawPass::Opaque;
    }
    inst.part = part.mesh;
    if (transform) inst.world = multiply(*transform, inst.world);
    // The result is multiply(part, multiply(transform, base)); matrix products do not commute, so
    // swapping these steps would place the part elsewhere.
    if (part.hasTransform) inst.world = multiply(part.transform, inst.world);
    if (!inst.material || plainPart(part, forceTwoSided)) return inst;
    inst.material = materialFor(*inst.material, part, forceTwoSided);
    // Parts of other classes, such as cloth and foliage, stay in the pass chosen above.
    if (part.glass || part.decal || part.veil) inst.pass = render::DrawPass::Transparent;
    if (inst.material->texture && inst.material->texture->name == "NERS_LightRay") inst.pass = render::DrawPass::Opaque;
    return inst;
}

// An override wins even when its value is 0, which switches coverage off for a two-sided leaf
// material.
float PartMaterials::coverageLodOf(const MeshMaterial* m) const {
    if (!m) return 0;
    if (auto it = coverageOverride.find(m); it != coverageOverride.end()) return it->second;
    return m->alphaTest && m->twoSided ? 2.0f : 0.0f;
}

} // namespace vorn::remastered

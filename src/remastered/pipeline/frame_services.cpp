/*
 * Supplies what a draw needs beyond its geometry: uniforms, textures, blend and cull state, and
 * its choice of lights. setMaterialUniforms combines the mesh material with the material set found
 * for its texture, while the sway, morph and field methods add wind, pose and the data shared by
 * the scene. Values come from the pipeline's state of the current frame, and the looks from
 * switches read at construction. Further methods pass their question to the pipeline or to a
 * partner that may be absent.
 */
#include "remastered/pipeline/frame_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/blend.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pose_correctives.h"
#include "scene/model.h"

namespace vorn::remastered {

using render::MeshInstance;

namespace {

// Up to n numbers separated by commas; how many were read.
int readNumbers(const char* text, float* out, int n) {
    // Slots that are not read keep what the caller put there, which is how the defaults survive a
    // short list. "1,,3" stops after one number, and "0.5,2x,3" after two, since anything but a
    // comma ends the list.
    int read = 0;
    const char* p = text;
    while (p && read < n) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) break;
        out[read++] = v;
        p = *end == ',' ? end + 1 : nullptr;
    }
    return read;
}

std::vector<std::pair<float, int>>& rankScratch() {
    // One buffer for each thread keeps its capacity from draw to draw. Each caller gets the same
    // vector, so it must be cleared before use and not held across another ranking.
    static thread_local std::vector<std::pair<float, int>> ranked;
    return ranked;
}

void bindUnit(int unit, GLenum target, GLuint texture) {
    // The unit stays active afterwards, so a later plain glBindTexture acts on it. Callers that
    // should end on unit 0 must select it last.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(target, texture);
}

} // namespace

std::array<float, 4> MaterialLooks::parseEyeLook(const char* text) {
    std::array<float, 4> look{1, 0.0012f, 4, 1};
    if (!text) return look;
    if (std::strcmp(text, "old") == 0) {
        // The other three numbers keep their defaults. A partial list does the same: "0.5,0.002"
        // gives 0.5, 0.002, 4, 1.
        look[0] = 0;
        return look;
    }
    readNumbers(text, look.data(), 4);
    return look;
}

void MaterialLooks::parseLeafLook(const char* text, std::array<float, 4>& look, float& fold) {
    look = {1, 1, 1, 1};
    fold = 1;
    if (!text) return;
    float v[5] = {1, 1, 1, 1, 1};
    const int n = readNumbers(text, v, 5);
    // A single number sets all four values and the fold: "0.5" makes them all 0.5. With two or
    // more, the missing ones stay 1, so "0.5,0.2" gives 0.5, 0.2, 1, 1 and a fold of 1.
    if (n == 1) {
        look = {v[0], v[0], v[0], v[0]};
        fold = v[0];
        return;
    }
    look = {v[0], v[1], v[2], v[3]};
    fold = v[4];
}

MaterialLooks MaterialLooks::fromEnvironment() {
    MaterialLooks l;
    l.eye = parseEyeLook(switches::text(Switch::EyeLook));
    parseLeafLook(switches::text(Switch::LeafLook), l.leaf, l.leafFold);
    l.oldEyeOcclusion = switches::textOr(Switch::EyeOcc, "") == "old";
    const std::string_view gem = switches::textOr(Switch::Gem, "");
    // Gems are on unless the text begins with 0, so "0.5" turns them off as well.
    l.gems = gem.empty() || gem[0] != '0';
    return l;
}

float partGlowFactor(int mode, float period, float on, float low, float t) {
    // The floor keeps the divisions and fmod below away from a period of 0.
    const float p = std::max(period, 0.05f);
    if (mode == 1) {
        const float g = std::fmod(t, p);
        const float h = p * on;
        // The edges last a quarter of the shorter of the lit and dark spans, at most 0.04 s, so
        // both fit. With a period of 1 and on at 0.5, the glow rises until 0.04, holds until 0.5
        // and is down to low at 0.54.
        const float ramp = std::clamp(0.25f * std::min(p - h, h), 0.0001f, 0.04f);
        const float l = g < h ? std::min(g / ramp, 1.0f) : std::max(1 - (g - h) / ramp, 0.0f);
        return (1 - low) * l + low;
    }
    if (mode == 2) {
        // Time is cut into slots of an eighth of the period, and the slot number is hashed into r
        // between 0 and 1. No state is kept: the same time gives the same glow, and parts with
        // equal periods share their r. With on at 0.75, about a quarter of the slots are dim.
        const int64_t n = int64_t(std::floor(t / (p * 0.125f)));
        uint32_t u = uint32_t(n) * 0x9E3779B1u;
        u ^= u >> 15;
        u *= 0x85EBCA77u;
        const float r = float((u ^ (u >> 13)) & 0xFFFFu) / 65535.0f;
        return 1 - on > r ? low : 1.0f;
    }
    return 1;
}

Reflectance reflectanceOf(const MeshMaterial& m, bool chromeTitle, bool alphaTested, bool mainViewWithProbe) {
    Reflectance r;
    // A specular colour that is nearly black counts as no highlight, even with the flag set.
    const bool specular = m.specularEnable && m.specular[0] + m.specular[1] + m.specular[2] > 0.01f;
    if (chromeTitle && (m.sphereMap || m.specularEnable)) {
        r = {0.18f, 0, 2, 0.15f};
    } else if (m.sphereMap) {
        r = {0.2f, 1, 0.5f, 1};
    } else {
        r.environment = alphaTested ? 0.0f : 0.12f;
        if (specular && m.power > 0) {
            // The classic specular power becomes a roughness: a power of 6 gives sqrt(2 / 8) =
            // 0.5. Powers of 48 and above stay at 0.2.
            r.roughness = std::clamp(std::sqrt(2 / (m.power + 2)), 0.2f, 0.9f);
            r.metallic = 0;
            r.specular = 1;
            r.environment = 0.5f;
        } else {
            r.roughness = 0.75f;
            r.metallic = 0;
            r.specular = 0.5f;
        }
    }
    // The probe can raise the strength but not lower it. Alpha-tested parts and the chrome title
    // keep the values chosen above.
    if (mainViewWithProbe && !alphaTested && !chromeTitle)
        r.environment = std::max(r.environment, specular || r.metallic > 0 ? 1.0f : 0.45f);
    return r;
}

FrameServices::FrameServices(ModernPipeline& pipeline) : pipeline_(pipeline), looks_(MaterialLooks::fromEnvironment()) {
    // The lookup is a replaceable function, and its users test it before the call, so an empty one
    // means that no draw gets a set. It captures this and is therefore bound to this object's
    // address.
    materialSets = [this](const gl::Texture* t) { return pipeline_.materials().materialFor(t); };
}

// Returns whether the draw uses a material set. Uniforms and GL state outlast a draw, so most
// values are written in both cases, with neutral ones where a feature is off; skipping such a
// write would let the previous draw's value through.
bool FrameServices::setMaterialUniforms(gl::Program& p, const render::RenderWorld&, const MeshMaterial& m,
                                        const scene::GpuMesh* g) {
    const ModernPipeline& pl = pipeline_;
    const ModernSettings& settings = pl.settings();
    const PartMaterials& parts = pl.partMaterials();
    const ShadingFrame& frame = pl.shadingFrame();
    const SceneMode mode = pl.sceneMode();
    const bool chrome = chromeTitle_;

    // The derived flags.
    const bool lit = g && g->hasNormal && (m.lighting || m.prelit) && m.colorOp != ColorOp::Texture;
    // A draw without a mesh counts as having vertex colours and a texture, but it is unlit,
    // because lighting needs a mesh with normals.
    const bool hasColor = !g || g->hasColor;
    const bool leaves = m.alphaTest && foliagePass_ != 0;
    const bool additive = m.blend == gl::BlendMode::Add || m.blend == gl::BlendMode::AddAlpha;
    const bool useTexture = m.texture && (!g || g->textured);
    // A set is looked up for lit, textured draws without a sphere map, so a set that is found also
    // means that lit and useTexture hold.
    const MaterialSet* s =
        settings.materials && lit && useTexture && !m.sphereMap && materialSets ? materialSets(m.texture) : nullptr;
    if (!s && useTexture && settings.materials && switches::set(Switch::OriginalDraws)) tellOriginalDrawn(m, lit, mode);
    const auto& nets = pl.placementMaterials().fineNets();
    // The nets and the part tables are keyed by the address of the material. A copy of m would
    // find none of its entries.
    const auto net = nets.find(&m);
    const bool fineNet = net != nets.end();
    // Being in the map makes the part a fine net, and a value other than 0 also makes it
    // foliage-like. Either way it is alpha-tested, whatever its blend mode.
    const bool foliageLike = m.alphaTest || (fineNet && net->second != 0);
    const bool alphaTested = m.blend == gl::BlendMode::AlphaTest || foliageLike || fineNet;

    // 1-2.
    p.setInt("uShading", lit ? 1 : 0);
    p.setInt("uHasColor", hasColor ? 1 : 0);
    // Vertex alpha counts for prelit or unlit materials; one with live lighting ignores it.
    p.setInt("uVertexAlpha", hasColor && (m.prelit || !m.lighting) ? 1 : 0);
    p.setInt("uSphereMap", m.sphereMap ? 1 : 0);
    p.setInt("uEyeGlint", m.ownTexture && m.specularEnable ? 1 : 0);
    p.setVec4("uEyeLook", looks_.eye);
    p.setInt("uChromeTitle", chrome && (m.sphereMap || m.specularEnable) ? 1 : 0);
    p.setVec4("uMatDiffuse", m.diffuse);
    // 3. A blinking or flickering part's glow.
    float e = 1;
    if (auto glow = parts.glow.find(&m); glow != parts.glow.end())
        e = partGlowFactor(glow->second.mode, glow->second.period, glow->second.on, glow->second.low, frame.time);
    p.setVec3("uMatEmissive", Vec3{m.emissive[0], m.emissive[1], m.emissive[2]} * e);
    // 4-7.
    const auto fog = parts.fog.find(&m);
    // The table's value is turned round: 0.3 gives 0.7, and a part without an entry gives 0.
    p.setFloat("uFogLess", fog != parts.fog.end() ? 1 - fog->second : 0.0f);
    p.setFloat("uCoverageLod", parts.coverageOverride.count(&m) ? parts.coverageOverride.at(&m) : 0.0f);
    p.setInt("uFoliage", foliageLike && m.twoSided && lit ? 1 : 0);
    p.setVec4("uLeafLook", looks_.leaf);
    p.setFloat("uLeafFold", looks_.leafFold);
    p.setInt("uCloth", lit && parts.clothSet.count(&m) ? 1 : 0);
    p.setInt("uCanopy", lit && parts.canopySet.count(&m) ? 1 : 0);
    p.setFloat("uHotBoost", 0);
    p.setFloat("uFrameMix", 0);
    p.setInt("uVertexAO", m.twoSided && !m.prelit && hasColor && lit ? 1 : 0);
    // 8-10. The reflectance model.
    const Reflectance r = reflectanceOf(m, chrome, alphaTested, mode == SceneMode::Main && frame.movingProbeCapture);
    p.setFloat("uRoughness", r.roughness);
    p.setFloat("uMetallic", r.metallic);
    p.setFloat("uSpecular", r.specular);
    p.setFloat("uEnvStrength", r.environment);
    const bool specular = m.specularEnable && m.specular[0] + m.specular[1] + m.specular[2] > 0.01f;
    // This is the weight for a draw without a set. The branch for sets further down writes the
    // same uniform again, so it has to come after this line.
    p.setFloat("uSpecWeight", alphaTested && r.metallic == 0 ? 0.0f : (specular || r.metallic > 0 ? 1.0f : 0.5f));
    p.setFloat("uEmissiveScale", lit ? 2.0f : (additive ? 1.6f : 1.0f));
    // 11-13. The classic colour and alpha rules.
    p.setInt("uColorOp", int(m.colorOp));
    p.setInt("uAlphaSource", int(m.alphaSource));
    // The factor is packed with alpha in the top byte, then red, green and blue: 0x80FF0000
    // becomes 1, 0, 0 with an alpha of 128 / 255.
    const uint32_t f = m.textureFactor;
    p.setVec4("uTextureFactor", float((f >> 16) & 255u) / 255, float((f >> 8) & 255u) / 255, float(f & 255u) / 255,
              float(f >> 24) / 255);
    p.setInt("uAlphaTest", alphaTested ? 1 : 0);
    // The first foliage pass uses a fixed threshold of 0.5. Elsewhere the material's own reference
    // applies, raised to at least 16 / 255.
    p.setFloat("uAlphaRef", leaves && foliagePass_ == 1 ? 0.5f : std::max(m.alphaRef, 0.0627451f));
    p.setFloat("uAlphaScale", alphaScale_);
    // A fog start at or beyond the end means no fog; testing it here also keeps an empty range
    // from being enabled.
    p.setInt("uFogEnable", frame.fogStart < frame.fogEnd && m.fog && !chrome && !fogOff ? 1 : 0);
    p.setInt("uUseTexture", useTexture ? 1 : 0);
    // 15. The material set's looks.
    p.setInt("uHasMaps", s ? 1 : 0);
    p.setInt("uHair", s && s->hair ? 1 : 0);
    if (s) p.setVec4("uHairCentre", s->hairCentre.x, s->hairCentre.y, s->hairCentre.z, s->hair ? 1.0f : 0.0f);
    else p.setVec4("uHairCentre", 0, 0, 0, 0);
    p.setFloat("uEyeCatch", s ? s->eyeCatchLight : 1.0f);
    if (looks_.oldEyeOcclusion) p.setVec2("uEyeOcc", 1, 2);
    else p.setVec2("uEyeOcc", s ? s->eyeOcclusionOpen : 1.0f, 1);
    // 16-18. Dirt, puddles, water, gems.
    const EffectTextures& textures = pl.effectTextures();
    const bool dirtTexture = textures.dirt.id != 0;
    // The factors multiply, so one at 0 removes the dirt. Without a set the material's share is
    // 0.6.
    const float dirt = lit && !chrome && dirtTexture && mode != SceneMode::Title
                           ? frame.lookDirt * settings.dirt * pl.effects().dirt.strength * (s ? s->dirt : 0.6f)
                           : 0.0f;
    p.setFloat("uDirtAmount", dirt);
    p.setFloat("uPuddles", s ? s->puddles : 0.0f);
    p.setFloat("uWater", s && lit ? s->water : 0.0f);
    p.setFloat("uGem", s && lit && !chrome && looks_.gems ? s->gem : 0.0f);
    if (s && lit && s->water > 0)
        p.setVec4("uWaterLook", s->waterLook[0], s->waterLook[1], s->waterLook[2], s->waterLook[3]);
    // 19-20. The set's placement on the surface, its road layer and its maps.
    const RoadLayer& road = pl.effects().road;
    // The strength stays 0 unless the set asks for the road layer, its texture exists, the setting
    // is on and the draw is not the chrome title.
    float roadStrength = 0;
    if (s) {
        p.setVec2("uUvScale", s->uvScale, s->uvScale);
        p.setVec2("uPlanar", s->planar[0], s->planar[1]);
        if (s->roadLayer && textures.road.id && !chrome && settings.roadLayer) roadStrength = road.strength;
    } else {
        p.setVec2("uUvScale", 1, 1);
        p.setVec2("uPlanar", 0, 0);
    }
    p.setVec3("uRoad3", {roadStrength, 1 / std::max(road.metres, 1e-6f), road.angle});
    if (s) {
        const auto factors = parts.factors.find(&m);
        const PartFactors pf = factors != parts.factors.end() ? factors->second : PartFactors{};
        p.setVec4("uPartPbr", pf.rough, pf.metal, pf.spec, pf.ao);
        p.setFloat("uParallaxDepth", parallaxDepthOf(m, g));
        p.setFloat("uBump", settings.bump * s->relief * pf.bump);
        // The test leaves out the global bump setting: a relief of 0.8 with a part bump of 1.5
        // gives 1.2 and turns the relief shadow on at any setting.
        p.setInt("uReliefShadow", s->relief * pf.bump > 1 ? 1 : 0);
        // Replaces the weight written earlier: full for solid surfaces, 0.35 for two-sided foliage
        // and 0 for other cut-out parts.
        p.setFloat("uSpecWeight", !alphaTested ? 1.0f : (foliageLike && m.twoSided ? 0.35f : 0.0f));
        bindUnit(5, GL_TEXTURE_2D, s->normalHeight ? s->normalHeight->id : 0);
        bindUnit(6, GL_TEXTURE_2D, s->orms ? s->orms->id : 0);
    } else {
        // The shader applies the part factors to every lit draw: without a set they are the
        // neutral ones, not those of the program's last draw with a set.
        p.setVec4("uPartPbr", 1, 0, 1, 1);
    }
    // 21. The classes map of debug view 28.
    if (pl.debugLevel() == 28) {
        const bool classes = s && s->hasClasses && s->classes;
        p.setInt("uHasClasses", classes ? 1 : 0);
        if (classes) bindUnit(11, GL_TEXTURE_2D, s->classes->id);
    }
    // 22. Unit 0: an alpha-weighted 2001 texture, the set's albedo, the texture or white.
    const GLuint white = pl.shared().whiteTexture;
    const bool texAlpha = m.alphaSource == AlphaSource::Texture || m.alphaSource == AlphaSource::TextureTimesFactor;
    const bool blendsAlpha = m.blend == gl::BlendMode::AlphaTest || m.blend == gl::BlendMode::Alpha ||
                             m.blend == gl::BlendMode::AddAlpha || m.alphaTest;
    // For cut-out or blended textures that have no mips and no set. As it rules out a set, it
    // cannot displace a set's albedo on unit 0.
    const bool weighted = texAlpha && blendsAlpha && !s && useTexture && !m.texture->hasMips;
    p.setInt("uAlphaWeighted", weighted ? 1 : 0);
    // White stands in when there is no texture. A set without an albedo falls back to the
    // material's own texture.
    GLuint unit0 = white;
    if (weighted) unit0 = m.texture->id;
    else if (s && s->albedo) unit0 = s->albedo->id;
    else if (useTexture) unit0 = m.texture->id;
    // Bound after units 5, 6 and 11 so that unit 0 is the active one on return.
    bindUnit(0, GL_TEXTURE_2D, unit0);
    // 23-24. The blend state and the faces.
    if (leaves) {
        // Foliage is split over passes: the first draws the solid part of the leaves and writes
        // depth, and the other blends without writing depth.
        if (foliagePass_ == 1) gl::setBlend(gl::BlendMode::Opaque, true);
        else gl::setBlend(m.blend, false);
    } else if (s && s->water > 0 && !chrome) {
        // Water from a set is drawn opaque with depth, whatever blend mode the material names.
        gl::setBlend(gl::BlendMode::Opaque, true);
    } else {
        gl::setBlend(m.blend, m.depthWrite);
    }
    if (m.twoSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    return s != nullptr;
}

// m.texture is used without a test, so the caller must pass a textured material; the call in
// setMaterialUniforms checks this through useTexture.
void FrameServices::tellOriginalDrawn(const MeshMaterial& m, bool lit, SceneMode mode) {
    const gl::Texture& t = *m.texture;
    if (!pipeline_.materials().inIndex(t.name)) return;
    const int reason = !lit ? 0 : m.sphereMap ? 1 : 2;
    // The key holds the mode, the reason and the texture id. A texture is therefore logged once
    // for each such combination, not on each draw.
    if (!originalsTold_.insert({int(mode), reason, t.id}).second) return;
    static const char* const kReasons[] = {"unlit", "sphere map", "material not ready"};
    logInfo("original drawn: {} id {} {}x{}, mode {}, {} (frame {})", t.name, t.id, t.width, t.height, int(mode),
            kReasons[reason], pipeline_.frameCounter());
}

float FrameServices::parallaxDepthOf(const MeshMaterial& m, const scene::GpuMesh* g) {
    const ModernSettings& settings = pipeline_.settings();
    // These tests repeat the conditions under which setMaterialUniforms looks up a set, so the
    // depth is 0 wherever that method would find none. A change to one belongs in the other too.
    if (!settings.materials || !settings.parallax) return 0;
    if (!g || !g->hasNormal || !(m.lighting || m.prelit) || m.colorOp == ColorOp::Texture) return 0;
    if (!m.texture || !g->textured || m.sphereMap || !materialSets) return 0;
    const MaterialSet* s = materialSets(m.texture);
    if (!s) return 0;
    const auto& factors = pipeline_.partMaterials().factors;
    const auto f = factors.find(&m);
    // With a bump setting of 1, a depth of 0.04, a relief of 0.5 and a part bump of 2, the result
    // is 0.04.
    return settings.bump * s->parallaxDepth * s->relief * (f != factors.end() ? f->second.bump : 1.0f);
}

void FrameServices::setSwayUniforms(gl::Program& p, const MeshInstance& inst, bool noSway) {
    if (switches::set(Switch::NoSway) || noSway || !pipeline_.swaysInWind(inst)) {
        // The other sway uniforms keep the values of an earlier draw on this path.
        p.setFloat("uSway", 0);
        return;
    }
    const std::array<float, 4> wind = [] {
        std::array<float, 4> w{0.06f, 0.011f, 0.6f, 0.6f};
        // A shorter list in the switch replaces the first defaults and leaves the rest.
        readNumbers(switches::text(Switch::Wind), w.data(), 4);
        return w;
    }();
    const scene::GpuMesh& mesh = *inst.part;
    p.setFloat("uSway", 0.009f);
    p.setInt("uWindData", mesh.windData ? 1 : 0);
    if (mesh.windData) p.setVec4("uWindLook", wind);
    const PlacedInstances& placed = pipeline_.placedInstances();
    const int i = placed.indexOf(&inst);
    // An instance that was not placed has index -1 and sways from the lowest point of its mesh.
    p.setFloat("uSwayBase", i >= 0 ? swayFootHeight(placed, i) : mesh.boundsMin.y);

    // The downwash of the strongest rotor, unless the object is one the rotor leaves still.
    const ShadingFrame& frame = pipeline_.shadingFrame();
    const RotorSway& rotor = pipeline_.rotorSway();
    const float s = std::clamp(frame.rotorStrength, 0.0f, 1.0f);
    // Smooths the strength at both ends: 0.25 becomes about 0.16, while 0, 0.5 and 1 stay as they
    // are.
    float k = (3 - 2 * s) * s * s;
    if (k > 0 && i >= 0 && !rotor.skip.empty()) {
        // The skip list is compared with the source mesh's name, not the name of the mesh drawn in
        // its place. A detail object is listed as the source's name, a slash and its own name.
        const scene::GpuMesh* source = placed.source[size_t(i)] ? placed.source[size_t(i)] : &mesh;
        const DetailObject* object = placed.object[size_t(i)];
        const std::string name = object ? source->name + "/" + object->name : source->name;
        if (std::find(rotor.skip.begin(), rotor.skip.end(), name) != rotor.skip.end()) k = 0;
    }
    // Written even when k is 0, so that the downwash of an earlier draw does not carry over. The
    // two uniforms below are then left alone.
    p.setVec4("uRotorSway", frame.rotorPosition.x, frame.rotorPosition.y, frame.rotorPosition.z, k);
    if (k <= 0) return;
    float footX = (mesh.boundsMin.x + mesh.boundsMax.x) / 2, footZ = (mesh.boundsMin.z + mesh.boundsMax.z) / 2;
    // NaN here selects the foot stored in world space, which the inverse of the instance's matrix
    // brings into mesh space. Otherwise the foot is the middle of the mesh's box in x and z.
    if (i >= 0 && std::isnan(placed.swayFoot[size_t(i)])) {
        const Vec3 foot = transformPoint(inverse(inst.world), placed.swayFootWorld[size_t(i)]);
        footX = foot.x;
        footZ = foot.z;
    }
    p.setVec4("uRotorSway2", rotor.params[0], rotor.params[1], rotor.params[2], rotor.params[3]);
    p.setVec4("uRotorSway3", rotor.params[4], rotor.params[5], footX, footZ);
}

// Without earlier bones, uMorphPrev is left untouched.
void FrameServices::setMorph(gl::Program& p, const MeshInstance& inst) { setMorph(p, inst, nullptr); }

void FrameServices::setMorph(gl::Program& p, const MeshInstance& inst, const Mat4* previous) {
    const bool off = switches::set(Switch::MorphOff);
    const bool trace = switches::set(Switch::TraceMorph);
    const scene::GpuMesh* mesh = inst.part;
    const bool active = !off && mesh && mesh->corrective.driverCount > 0 && isSkinned(inst);
    const std::array<float, 2> w =
        active ? bonePairMorphWeights(*mesh, inst.bones, inst.boneCount) : std::array<float, 2>{0, 0};
    // Zeros are written for a draw without a morph, to clear the weights of the one before.
    p.setVec2("uMorph", w[0], w[1]);
    if (previous) {
        // The earlier pose is read with the current bone count, so previous must hold that many
        // matrices.
        const std::array<float, 2> before =
            active ? bonePairMorphWeights(*mesh, previous, inst.boneCount) : std::array<float, 2>{0, 0};
        p.setVec2("uMorphPrev", before[0], before[1]);
    }
    if (!trace || !active) return;
    auto [slot, fresh] = morphLogged_.try_emplace(mesh, std::array<float, 2>{0, 0});
    std::array<float, 2>& last = slot->second;
    auto changed = [](float now, float then) {
        // A comparison with NaN is false, so a weight that turns into NaN or back needs its own
        // test to be logged.
        if (std::isnan(now) != std::isnan(then)) return true;
        return !std::isnan(now) && std::fabs(now - then) > 0.05f;
    };
    if (changed(w[0], last[0]) || changed(w[1], last[1])) {
        logInfo("morph {} {:.2f} {:.2f}", mesh->name, w[0], w[1]);
        // Updated when a line is logged, not on each draw, so a slow drift adds up: after 0, a
        // weight of 0.03 is silent and 0.06 is logged.
        last = w;
    }
}

void FrameServices::setFieldUniforms(gl::Program& p, bool) {
    const ModernPipeline& pl = pipeline_;
    const ShadingFrame& frame = pl.shadingFrame();
    const bool title = pl.sceneMode() == SceneMode::Title;
    const AoVolume& ao = pl.aoVolume();
    const bool volume = ao.valid() && !title;
    p.setInt("uAoVolume", volume ? 1 : 0);
    float reach = 0, field = 0;
    if (volume) {
        p.setVec3("uAoMin", ao.boxMin);
        p.setVec3("uAoSize", ao.boxSize);
        p.setFloat("uAoVoxel", ao.voxel);
        bindUnit(7, GL_TEXTURE_3D, ao.posTexture());
        bindUnit(8, GL_TEXTURE_3D, ao.negTexture());
        bindUnit(14, GL_TEXTURE_3D, ao.fieldTexture());
        // A valid volume may lack the field texture. Reach and field then stay 0, while the volume
        // itself remains on.
        if (ao.fieldTexture()) {
            p.setVec3("uFieldMin", ao.fieldMin);
            p.setVec3("uFieldSize", ao.fieldSize);
            reach = std::min(0.45f, frame.dirtContactRadius);
            field = 1;
        }
    } else {
        // Unbinds the volume textures so that those of an earlier draw do not stay on these units.
        for (int unit : {7, 8, 14}) bindUnit(unit, GL_TEXTURE_3D, 0);
    }
    const bool dirtScreen = switches::set(Switch::DirtSsao);
    p.setVec4("uFieldReach", reach, 0.5f, field, 0);
    p.setInt("uDirtScreen", dirtScreen ? 1 : 0);
    const EffectTextures& textures = pl.effectTextures();
    const GLuint white = pl.shared().whiteTexture;
    bindUnit(9, GL_TEXTURE_2D, textures.dirt.id ? textures.dirt.id : white);
    bindUnit(10, GL_TEXTURE_2D, textures.road.id ? textures.road.id : white);
    // bindUnit has left unit 10 active.
    glActiveTexture(GL_TEXTURE0);
    const DirtLayer& dirt = pl.effects().dirt;
    p.setVec3("uDirtColor", dirt.colour);
    p.setVec3("uStreakColor", dirt.streakColour);
    p.setFloat("uDirtScale", dirt.scale);
    p.setFloat("uWetness", title ? 0.0f : frame.wetness);
    p.setFloat("uTime", frame.time);
}

int FrameServices::lightsForDraw(const MeshInstance& inst, int* indices, float* scores) {
    return drawLights(pipeline_.frameLights().lights, inst, indices, scores);
}

const LampGlow* FrameServices::bulbLightOf(const MeshInstance& inst) { return pipeline_.lampGlowOf(inst); }

float FrameServices::nearFadeClass(const MeshInstance& inst, bool character) {
    return pipeline_.nearFadeClass(inst, character);
}

const MaterialSet* FrameServices::materialSetOf(const gl::Texture* texture) {
    return texture && materialSets ? materialSets(texture) : nullptr;
}

const GrassField* FrameServices::grassFor(const scene::GpuMesh* part) {
    const PlacementSources& sources = pipeline_.placementSources();
    return part && sources.grassFor ? sources.grassFor(part) : nullptr;
}

const SimplifiedRef* FrameServices::characterLodFor(const scene::GpuMesh& part) {
    return pipeline_.characterLodFor(part);
}

const SimplifiedRef* FrameServices::shadowProxyFor(const scene::GpuMesh& part) {
    return pipeline_.shadowProxyFor(part);
}

void FrameServices::ambientOcclusion(const render::RenderWorld& world, int width, int height) {
    // Without a partner nothing is drawn, the occlusion texture is 0, no panel bar is split and
    // the quad lists stay unchanged.
    if (partner_) partner_->ambientOcclusion(world, width, height);
}

GLuint FrameServices::ambientOcclusionTexture() { return partner_ ? partner_->ambientOcclusionTexture() : 0; }

bool FrameServices::splitPanelBar(const Quad2D& quad, std::vector<Quad2D>& list) {
    return partner_ && partner_->splitPanelBar(quad, list);
}

void FrameServices::restyleMenuText(std::vector<Quad2D>& list) {
    if (partner_) partner_->restyleMenuText(list);
}

void FrameServices::groupQuadRows(std::vector<Quad2D>& list) {
    if (partner_) partner_->groupQuadRows(list);
}

// Ranks the lights that reach the instance and writes the indices of the strongest, best first,
// returning how many. indices needs room for kMaxFrameLights entries, and so does scores unless it
// is null.
int drawLights(const std::vector<FrameLight>& lights, const MeshInstance& inst, int* indices, float* scores) {
    const BoundingSphere sphere = boundingSphere(inst);
    // A negative radius means that there are no bounds; the instance's centre then serves as a
    // point of radius 0.
    const Vec3 c = sphere.radius >= 0 ? sphere.centre : instanceCentre(inst);
    const float radius = std::max(sphere.radius, 0.0f);
    std::vector<std::pair<float, int>>& ranked = rankScratch();
    ranked.clear();
    for (size_t j = 0; j < lights.size(); ++j) {
        const FrameLight& f = lights[j];
        const render::SceneLight& l = f.light;
        float score = 1e9f; // a directional light lights everything first
        if (l.type != render::LightType::Directional) {
            // Reach is measured to the surface of the sphere: at a distance of 12, a radius of 2
            // and a range of 11, the light is kept, since 12 is within 13, and its falloff is
            // taken at 10.
            const float d = length(l.position - c);
            if (!(d <= radius + l.range)) continue; // out of reach, or a light at no real place
            const float brightness = 0.299f * l.diffuse[0] + 0.587f * l.diffuse[1] + 0.114f * l.diffuse[2];
            // The flicker is taken out so that the choice does not flicker with it.
            score = lightFalloff(l, std::max(0.0f, d - radius)) * brightness / std::max(0.001f, f.flicker) + 1e-6f;
        }
        // A NaN score would break the ordering that the sort relies on.
        if (!std::isfinite(score)) continue;
        ranked.push_back({score, int(j)});
    }
    // Equal scores keep the order of the light list, which holds for all directional lights, so
    // ties do not change places between frames while the list keeps its order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int n = int(std::min<size_t>(ranked.size(), kMaxFrameLights));
    for (int i = 0; i < n; ++i) {
        indices[i] = ranked[size_t(i)].second;
        if (scores) scores[i] = ranked[size_t(i)].first;
    }
    return n;
}

} // namespace vorn::remastered

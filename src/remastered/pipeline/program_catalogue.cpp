/*
 * Holds one table of shader programs and the functions that look entries up, list them and build
 * them. The table is made on first use and not changed afterwards; each entry pairs a program's
 * texts with a pointer to a ModernPrograms member, so the same table can fill whichever
 * ModernPrograms object the caller passes. A build by step selects entries by their step number,
 * not by their position. The full listing copies the table's texts and appends those of the
 * sub-builders, without building anything.
 */
#include "remastered/pipeline/program_catalogue.h"

#include <string>

#include "remastered/effects/hit_looks.h"
#include "remastered/lighting/ao_volume.h"
#include "remastered/pipeline/scene_variants.h"
#include "remastered/upscale/temporal_programs.h"
#include "shaders/modern.h"
#include "shaders/surface_normal.h"

namespace vorn::remastered {
namespace {

using P = ModernPrograms;
using namespace shaders;

// Texts shared by several shaders are joined in front of the body here, so an entry holds whole
// strings and needs no assembly at build time. Rows stand in ascending step order; keep a new one
// with its step, since within a step the table order is the build order.
std::vector<CatalogueEntry> makeCatalogue() {
    const std::string fs = kFullscreenVS;
    // The strings are taken by value and moved into the entry. A row that says nothing more gets
    // no defines and counts as required.
    auto e = [](const char* name, std::string vs, std::string frag, gl::Program P::*member, int step,
                std::vector<std::string> defines = {}, bool optional = false) {
        return CatalogueEntry{{name, std::move(vs), std::move(frag), std::move(defines)}, member, step, optional};
    };
    // The effects drawn from a model's or a prop's matrix turn their normals as the scene does.
    const std::string shellVS = std::string(kSurfaceNormal) + kShellVS;
    const std::string arrowGlowVS = std::string(kSurfaceNormal) + kArrowGlowVS;
    const std::string shardVS = std::string(kSurfaceNormal) + kShardVS;
    const std::string pbr = kPbrNeutral;
    const std::string dof = kDofCommon;
    // Rows may share texts and differ only in defines: modern.normal and modern.normal.solid use
    // the same pair, the second with NO_DISCARD, and each has its own member.
    return {
        e("modern.shadow", kShadowVS, kShadowFS, &P::shadow, 4),
        e("modern.normal", kMeshVS, kNormalFS, &P::normal, 4),
        e("modern.normal.solid", kMeshVS, kNormalFS, &P::normalSolid, 4, {"NO_DISCARD"}),
        e("modern.nearLayer", kMeshVS, kNearLayerFS, &P::nearLayer, 4),
        e("modern.velocity", kVelocityVS, kVelocityFS, &P::velocity, 5),
        e("modern.tilemax", fs, kTileMaxFS, &P::tileMax, 5),
        e("modern.neighbormax", fs, kNeighborMaxFS, &P::neighborMax, 5),
        e("modern.motionblur", fs, kMotionBlurFS, &P::motionBlur, 5),
        e("modern.ssaoFlag", fs, kSsaoFlagFS, &P::ssaoFlag, 8),
        e("modern.vrsShow", fs, kVrsShowFS, &P::vrsShow, 8),
        e("modern.ssaoZ", fs, kSsaoZFS, &P::ssaoZ, 8),
        e("modern.ssaoZ.stencil", fs, kSsaoZFS, &P::ssaoZStencil, 8, {"FLAG_STENCIL"}, true),
        e("modern.shadow.layered", kShadowVS, kShadowFS, &P::shadowLayered, 10, {"LAYERED"}, true),
        e("modern.vrsRate", fs, kVrsRateFS, &P::vrsRate, 12, {}, true),
        e("modern.ssao", fs, kSsaoFS, &P::ssao, 13),
        e("modern.ssaoBlur", fs, kSsaoBlurFS, &P::ssaoBlur, 13),
        e("modern.bloomPrefilter", fs, kBloomPrefilterFS, &P::bloomPrefilter, 13),
        e("modern.bloomDown", fs, kBloomDownFS, &P::bloomDown, 13),
        e("modern.bloomUp", fs, kBloomUpFS, &P::bloomUp, 13),
        e("modern.tonemap", fs, pbr + kTonemapFS, &P::tonemap, 13),
        e("modern.haloPre", fs, pbr + kHaloPreFS, &P::haloPre, 13),
        e("modern.haloBlur", fs, kHaloBlurFS, &P::haloBlur, 13),
        e("modern.title", fs, pbr + kTitleFS, &P::title, 15),
        e("modern.titleDof", fs, kTitleDofFS, &P::titleDof, 15),
        e("modern.dofDown", fs, dof + kDofDownFS, &P::dofDown, 15),
        e("modern.dofBlur", fs, kDofBlurFS, &P::dofBlur, 15),
        e("modern.dofComposite", fs, dof + kDofCompositeFS, &P::dofComposite, 15),
        e("modern.dofHistory", fs, dof + kDofHistoryFS, &P::dofHistory, 15),
        e("modern.fxaa", fs, kFxaaFS, &P::fxaa, 18),
        e("modern.easu", fs, kEasuFS, &P::easu, 18),
        e("modern.rcas", fs, kRcasFS, &P::rcas, 18),
        e("modern.ssaaDown", fs, kSsaaDownFS, &P::ssaaDown, 18),
        e("modern.nis", fs, kNisFS, &P::nis, 18),
        e("modern.copy", fs, kCopyFS, &P::copy, 20),
        e("modern.ditherMask", fs, kDitherMaskFS, &P::ditherMask, 20),
        e("modern.probeOct", fs, kProbeOctFS, &P::probeOct, 20),
        e("modern.ssr", fs, kSsrFS, &P::ssr, 21),
        e("modern.ssrComposite", fs, kSsrCompositeFS, &P::ssrComposite, 21),
        e("modern.smoke", kSmokeVS, kSmokeFS, &P::smoke, 21),
        e("modern.steam", kSteamVS, kSteamFS, &P::steam, 21),
        e("modern.rain", kRainVS, kRainFS, &P::rain, 21),
        e("modern.nightSky", kSkyVS, std::string(kSkyHash) + kNightSkyFS, &P::nightSky, 21),
        e("modern.lightCone", kLightConeVS, kLightConeFS, &P::lightCone, 21),
        e("modern.beamLamp", kBeamLampVS, kBeamLampFS, &P::beamLamp, 21),
        e("modern.lensFlare", kLensFlareVS, kLensFlareFS, &P::lensFlare, 21),
        e("modern.fogVolume", fs, kFogVolumeFS, &P::fogVolume, 21),
        e("modern.fogComposite", fs, kFogCompositeFS, &P::fogComposite, 21),
        e("modern.waveSmoke", fs, kWaveSmokeFS, &P::waveSmoke, 21),
        e("modern.flame", kWorldQuadVS, kFlameFS, &P::flame, 21),
        e("modern.marker", kMarkerVS, kMarkerFS, &P::marker, 21),
        e("modern.shard", shardVS, kShardFS, &P::shard, 24),
        e("modern.trail", kTrailVS, kTrailFS, &P::trail, 24),
        e("modern.blood", kBloodVS, kBloodFS, &P::blood, 24),
        e("modern.splat", kSplatVS, kSplatFS, &P::splat, 24),
        e("modern.hit", kWorldQuadVS, kHitFS, &P::hit, 24),
        e("modern.shell", shellVS, kShellFS, &P::shell, 26),
        e("modern.arrowGlow", arrowGlowVS, kArrowGlowFS, &P::arrowGlow, 26),
        e("modern.pickupText", shellVS, kPickupTextFS, &P::pickupText, 26),
        e("modern.groundDepth", kGroundDepthVS, kGroundDepthFS, &P::groundDepth, 26),
        e("modern.shock", kShockVS, kShockFS, &P::shock, 26),
        e("modern.lum", fs, kLumFS, &P::lum, 28),
        e("modern.adapt", fs, kAdaptFS, &P::adapt, 28),
    };
}

} // namespace

const std::vector<CatalogueEntry>& modernProgramCatalogue() {
    // Initialised once, on the first call, and const from then on, so references and entry
    // pointers handed out stay valid until static destruction at exit.
    static const std::vector<CatalogueEntry> catalogue = makeCatalogue();
    return catalogue;
}

// A linear search for the exact name; the result is null when nothing matches, so test it before
// use.
const CatalogueEntry* catalogueEntry(std::string_view name) {
    for (const CatalogueEntry& e : modernProgramCatalogue())
        if (e.text.name == name) return &e;
    return nullptr;
}

std::vector<shaders::ProgramText> everyModernProgram() {
    std::vector<shaders::ProgramText> all;
    // Copies, because the catalogue is shared and const. Optional entries are listed as well,
    // whether or not they were ever built.
    for (const CatalogueEntry& e : modernProgramCatalogue()) all.push_back(e.text);
    SceneVariantFlags flags;
    flags.keep = {"STAGE_KEEP_A"};
    for (auto& [slot, text] : planSceneVariants(flags, {}).variants) all.push_back(std::move(text));
    for (auto& t : AoVolume::programTexts()) all.push_back(std::move(t));
    for (auto& t : upscale::TemporalPrograms::programTexts()) all.push_back(std::move(t));
    all.push_back(HitLooks::programText());
    return all;
}

bool buildCatalogueEntry(ModernPrograms& programs, const CatalogueEntry& entry) {
    // Builds in place in the caller's object. The optional flag is not looked at here, so the
    // caller decides what a false result means.
    return (programs.*entry.member).build(entry.text.name, entry.text.vertex, entry.text.fragment, entry.text.defines);
}

bool buildCatalogueStep(ModernPrograms& programs, int step) {
    // Optional entries are skipped, not tried; each needs a buildCatalogueEntry call of its own.
    // Step 8 thus builds ssaoFlag, vrsShow and ssaoZ but not ssaoZStencil, while step 10 holds
    // only an optional entry, so nothing is built and the result is true. After a failure the
    // earlier programs of the step stay built.
    for (const CatalogueEntry& e : modernProgramCatalogue())
        if (e.step == step && !e.optional && !buildCatalogueEntry(programs, e)) return false;
    return true;
}

} // namespace vorn::remastered

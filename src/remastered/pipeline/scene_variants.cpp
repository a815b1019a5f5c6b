/*
 * Plans, compiles and selects the variants of the scene shader, each held in a fixed slot from 0
 * to 7. Switches and settings become flags, the flags become a list of slots with their defines,
 * and build() compiles that list and swaps it in. Afterwards use() maps the needs of a draw to a
 * slot that exists, falling back to a more general program where an optional one is absent. The
 * slot numbering is shared by the name table, the plan, slotFor() and forEach(), so a change to it
 * has to be made in all of them.
 */
#include "remastered/pipeline/scene_variants.h"

#include <chrono>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "remastered/pipeline/skin_palettes.h"
#include "remastered/settings/modern_settings.h"
#include "shaders/modern.h"

namespace vorn::remastered {
namespace {

// Indexed by slot: 0 to 3 are 2 * solid + lean, 4 and 5 are depth + solid, 6 and 7 are stage +
// lean. The stage pair is always solid.
constexpr const char* kNames[8] = {
    "modern.mesh",       "modern.mesh.lean",        "modern.mesh.solid", "modern.mesh.solid.lean",
    "modern.mesh.depth", "modern.mesh.depth.solid", "modern.mesh.stage", "modern.mesh.stage.lean"};

// Samplers and blocks every variant reads, by unit and binding point.
constexpr std::pair<const char*, int> kSamplers[] = {
    {"uTex0", 0},         {"uEnvMap", 1},     {"uSsao", 2},        {"uShadowAtlas", 3},  {"uShadowRaw", 4},
    {"uNormalHeight", 5}, {"uOrms", 6},       {"uAoPos", 7},       {"uAoNeg", 8},        {"uDirt", 9},
    {"uRoad", 10},        {"uClasses", 11},   {"uEnvMapPrev", 12}, {"uCoronaDepth", 13}, {"uField", 14},
    {"uGridMaps", 15},    {"uGridNodes", 16}, {"uNearLayer", 17}};

// Only the first character counts, so "05" reads as 0. The plan below tests for zero alone, so
// unset (-1) builds the stage programs just as 1 and 2 do.
int readStageProgram() {
    const char* v = switches::text(Switch::StageProgram);
    if (!v) return -1;
    if (v[0] == '0') return 0;
    if (v[0] == '1') return 1;
    return 2;
}

} // namespace

const char* sceneVariantName(int slot) { return kNames[slot]; }

SceneVariantFlags SceneVariantFlags::fromEnvironment(const ModernSettings& settings) {
    SceneVariantFlags f;
    f.parallax = settings.parallax;
    f.sceneFull = switches::set(Switch::SceneFull);
    const char* depth = switches::text(Switch::DepthProgram);
    f.depthWanted = !(depth && depth[0] == '0');
    f.stageProgram = readStageProgram();
    f.keep = stageKeepDefines();
    return f;
}

SceneVariantPlan planSceneVariants(const SceneVariantFlags& flags, const std::vector<std::string>& defines) {
    SceneVariantPlan plan;
    // The full-scene switch keeps the relief march even with parallax off, and also rules out the
    // lean and stage variants. With parallax on and the switch unset, all eight slots can be
    // planned; with both off, slots 1, 3 and 7 drop out, because the base programs already carry
    // NO_PARALLAX.
    const bool relief = flags.parallax || flags.sceneFull;
    plan.parallaxOffForAll = !relief;
    plan.leanBuilt = relief && !flags.sceneFull;
    plan.depthWanted = flags.depthWanted;
    plan.stageWanted = flags.stageProgram != 0 && !flags.sceneFull;

    const std::string vs = shaders::kMeshVS;
    const std::string fs = shaders::kMeshFS;
    auto variant = [&](int slot, std::vector<std::string> own) {
        std::vector<std::string> all = defines;
        all.insert(all.end(), own.begin(), own.end());
        plan.variants.push_back({slot, shaders::ProgramText{kNames[slot], vs, fs, std::move(all)}});
    };
    std::vector<std::string> p0;
    if (plan.parallaxOffForAll) p0.push_back("NO_PARALLAX");
    auto with = [](std::vector<std::string> a, std::initializer_list<const char*> more) {
        for (const char* m : more) a.push_back(m);
        return a;
    };
    // The main variants come first, so in build() a failure among them ends the work before an
    // optional program is compiled.
    variant(0, p0);
    variant(2, with(p0, {"NO_DISCARD"}));
    if (plan.leanBuilt) {
        variant(1, {"NO_PARALLAX"});
        variant(3, {"NO_PARALLAX", "NO_DISCARD"});
    }
    if (plan.depthWanted) {
        variant(4, {"NO_PARALLAX", "DEPTH_ONLY"});
        variant(5, {"NO_PARALLAX", "DEPTH_ONLY", "NO_DISCARD"});
    }
    if (plan.stageWanted) {
        std::vector<std::string> stage = with(p0, {"NO_DISCARD", "STAGE_SURFACE"});
        stage.insert(stage.end(), flags.keep.begin(), flags.keep.end());
        variant(6, stage);
        if (plan.leanBuilt) {
            std::vector<std::string> lean = {"NO_PARALLAX", "NO_DISCARD", "STAGE_SURFACE"};
            lean.insert(lean.end(), flags.keep.begin(), flags.keep.end());
            variant(7, lean);
        }
    }
    return plan;
}

bool SceneVariants::build(const SceneVariantFlags& flags, const std::vector<std::string>& defines) {
    const auto start = std::chrono::steady_clock::now();
    const SceneVariantPlan plan = planSceneVariants(flags, defines);
    // Compiled into a local array, so that a return on failure leaves slots_ and the public flags
    // untouched.
    std::array<gl::Program, 8> built;
    bool depthOk = plan.depthWanted, stageOk = plan.stageWanted;
    for (const auto& [slot, text] : plan.variants) {
        // Once one program of an optional pair has failed, its partner is not attempted.
        if ((slot == 4 || slot == 5) && !depthOk) continue;
        if ((slot == 6 || slot == 7) && !stageOk) continue;
        if (built[size_t(slot)].build(text.name, text.vertex, text.fragment, text.defines)) continue;
        if (slot <= 3) return false; // a main variant: the old programs stay
        if (slot <= 5) {
            logWarn("modern: the depth programs not made: the depth prepass with the scene's programs");
            depthOk = false;
            // Both go, even if slot 4 had compiled: depthBuilt speaks for the pair, and slotFor()
            // relies on it for either slot.
            built[4] = gl::Program{};
            built[5] = gl::Program{};
        } else {
            logWarn("modern: the stage-surface programs not made: the stage drawn by the whole ones");
            stageOk = false;
            built[6] = gl::Program{};
            built[7] = gl::Program{};
        }
    }
    for (size_t i = 0; i < slots_.size(); ++i) slots_[i] = std::move(built[i]);
    parallaxOffForAll = plan.parallaxOffForAll;
    leanBuilt = plan.leanBuilt;
    depthBuilt = depthOk;
    stageBuilt = stageOk;
    // Forgetting the choice makes the next use() count as a change even if it lands on slot 0, so
    // onNonSolid is called again where it applies.
    chosen_ = false;
    currentSlot_ = 0;

    for (gl::Program& p : slots_) {
        if (!p.id) continue;
        bindBonePaletteBlock(p.id);
        gl::bindUniformBlock(p.id, "LightBlock", 0);
        gl::bindUniformBlock(p.id, "ShadowBlock", 1);
        // Uniform values belong to the program object, so these constants are set once per build,
        // with the program current, and survive later switches.
        p.use();
        for (const auto& [name, unit] : kSamplers) p.setInt(name, unit);
        p.setFloat("uTitleSoft", -1.0f);
    }
    glUseProgram(0);

    std::string relief, depth, stage;
    if (parallaxOffForAll) relief = "without the relief march (parallax off) ";
    else if (leanBuilt) relief = "whole and without the relief march (for the draws without relief) ";
    if (depthBuilt) depth = "and its depth programs (the depth prepass: the alpha test only) ";
    else if (!flags.depthWanted) depth = "(the depth prepass with the scene's programs: VORN_DEPTH_PROGRAM=0) ";
    if (stageBuilt && flags.keep.empty()) stage = "and its stage-surface programs (no characters' code) ";
    else if (stageBuilt)
        stage = "and its stage-surface programs (" + std::to_string(flags.keep.size()) + " groups kept) ";
    else if (flags.stageProgram == 0) stage = "(the stage with the whole programs: VORN_STAGE_PROGRAM=0) ";
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    logInfo("modern: scene shader {}{}{}in {:.0f} ms", relief, depth, stage, ms);
    return true;
}

// Depth outranks the other choices and ignores lean; stage counts only for a solid draw. For
// solid, lean and stage with everything built the result is 6 + 1 = 7; without the stage programs
// it is 2 + 1 = 3, and without the lean ones too it is 2.
int SceneVariants::slotFor(bool solid, bool lean, bool depth, bool stage) const {
    const bool d = depth && depthBuilt;
    const bool l = lean && leanBuilt && !d;
    const bool s = stage && stageBuilt && solid && !d;
    if (d) return 4 + (solid ? 1 : 0);
    if (s) return 6 + (l ? 1 : 0);
    return 2 * (solid ? 1 : 0) + (l ? 1 : 0);
}

void SceneVariants::use(bool solid, bool lean, bool depth, bool stage) {
    const int slot = slotFor(solid, lean, depth, stage);
    // The callback depends on a change of slot, but the program is made current on every call.
    // Slots 0, 1 and 4 are the ones that may discard.
    if (!chosen_ || slot != currentSlot_) {
        currentSlot_ = slot;
        chosen_ = true;
        const bool slotSolid = slot == 2 || slot == 3 || slot == 5 || slot >= 6;
        if (!slotSolid && onNonSolid) onNonSolid();
    }
    current().use();
}

// Sets the slot directly instead of going through use(), so onNonSolid is not called here. The
// callable can reach the program being set up through current().
void SceneVariants::forEach(bool solidAllowed, bool leanAllowed, bool depthAllowed,
                            const std::function<void()>& setUp) {
    const int previous = currentSlot_;
    const bool hadChoice = chosen_;
    for (int n = 0; n < 8; ++n) {
        if (!slots_[size_t(n)].id) continue;
        // Decodes the slot number: solid is 2, 3, 5, 6 and 7, lean is 1, 3 and 7. Slot 5 is odd
        // yet not lean, since in the depth pair the low bit means solid.
        const bool solid = n == 5 || (n != 4 && n > 1);
        const bool lean = (n % 2 == 1) && n != 5;
        const bool depth = n == 4 || n == 5;
        const bool stage = n > 5;
        if ((solid && !solidAllowed) || (lean && !leanAllowed) || (depth && !depthAllowed) || (stage && !solidAllowed))
            continue;
        currentSlot_ = n;
        chosen_ = true;
        current().use();
        setUp();
    }
    // chosen_ is restored as well: if nothing had been chosen before, the next use() must still
    // count as the first choice.
    currentSlot_ = previous;
    chosen_ = hadChoice;
    current().use();
}

} // namespace vorn::remastered

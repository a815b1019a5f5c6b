/*
 * Checks how a set of flags becomes a list of scene shader programs, and how the built programs
 * are then picked and bound. The first two tests need only planSceneVariants: they set flags, make
 * a plan and compare its slot order, names and define lists, in order, through slots and variant.
 * The last test needs GL: it builds the programs once and then follows the choice through slotFor,
 * use and forEach. There the current slot and the bound program carry over from one step to the
 * next, so the order of the statements matters.
 */
#include "remastered/pipeline/scene_variants.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

namespace {

std::vector<int> slots(const SceneVariantPlan& p) {
    std::vector<int> out;
    for (const auto& [slot, text] : p.variants) out.push_back(slot);
    return out;
}

const shaders::ProgramText& variant(const SceneVariantPlan& p, int slot) {
    for (const auto& [s, text] : p.variants)
        if (s == slot) return text;
    // Static because the function returns a reference, which must outlive the call. An absent slot
    // reads as an empty name and no defines.
    static shaders::ProgramText none;
    return none;
}

using Defines = std::vector<std::string>;

} // namespace

TEST(SceneVariants, TheWholePlanWithRelief) {
    SceneVariantFlags f;
    const SceneVariantPlan p = planSceneVariants(f, {"PROF_NO_ENV"});
    EXPECT_EQ(slots(p), (std::vector<int>{0, 2, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(variant(p, 0).name, "modern.mesh");
    EXPECT_EQ(variant(p, 0).defines, (Defines{"PROF_NO_ENV"}));
    EXPECT_EQ(variant(p, 3).defines, (Defines{"PROF_NO_ENV", "NO_PARALLAX", "NO_DISCARD"}));
    EXPECT_EQ(variant(p, 5).name, "modern.mesh.depth.solid");
    EXPECT_EQ(variant(p, 5).defines, (Defines{"PROF_NO_ENV", "NO_PARALLAX", "DEPTH_ONLY", "NO_DISCARD"}));
    EXPECT_EQ(variant(p, 6).defines, (Defines{"PROF_NO_ENV", "NO_DISCARD", "STAGE_SURFACE"}));
    EXPECT_EQ(variant(p, 7).defines, (Defines{"PROF_NO_ENV", "NO_PARALLAX", "NO_DISCARD", "STAGE_SURFACE"}));
}

TEST(SceneVariants, ParallaxOffSceneFullDepthAndStageSwitches) {
    SceneVariantFlags off;
    off.parallax = false;
    const SceneVariantPlan a = planSceneVariants(off, {});
    EXPECT_TRUE(a.parallaxOffForAll);
    // Slot 0 now carries NO_PARALLAX itself, so 1, 3 and 7 drop out. Slot 6 takes over the defines
    // that slot 7 has in the plan with relief.
    EXPECT_EQ(slots(a), (std::vector<int>{0, 2, 4, 5, 6}));
    EXPECT_EQ(variant(a, 0).defines, (Defines{"NO_PARALLAX"}));
    EXPECT_EQ(variant(a, 6).defines, (Defines{"NO_PARALLAX", "NO_DISCARD", "STAGE_SURFACE"}));

    SceneVariantFlags full;
    full.sceneFull = true;
    full.parallax = false; // VORN_SCENE_FULL turns the relief on anyway
    const SceneVariantPlan b = planSceneVariants(full, {});
    EXPECT_EQ(slots(b), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_FALSE(b.parallaxOffForAll);
    // An absent slot would give empty defines too; the slot list compared above proves that slot 0
    // is there.
    EXPECT_TRUE(variant(b, 0).defines.empty());

    SceneVariantFlags depth0;
    depth0.depthWanted = false;
    depth0.stageProgram = 0;
    EXPECT_EQ(slots(planSceneVariants(depth0, {})), (std::vector<int>{0, 2, 1, 3}));

    SceneVariantFlags keep;
    keep.keep = {"STAGE_KEEP_A", "STAGE_KEEP_B"};
    keep.stageProgram = 1;
    const SceneVariantPlan c = planSceneVariants(keep, {});
    EXPECT_EQ(variant(c, 7).defines,
              (Defines{"NO_PARALLAX", "NO_DISCARD", "STAGE_SURFACE", "STAGE_KEEP_A", "STAGE_KEEP_B"}));
}

namespace {
class SceneVariantsGl : public vorn::test::GlTest {};
} // namespace

TEST_F(SceneVariantsGl, BuildLogsAndChoosesAVariant) {
    SceneVariants v;
    SceneVariantFlags f;
    f.parallax = false;
    f.keep = {"STAGE_KEEP_A", "STAGE_KEEP_B"};
    LogCapture log;
    ASSERT_TRUE(v.build(f, {}));
    EXPECT_TRUE(log.contains("modern: scene shader without the relief march (parallax off) and its depth programs (the "
                             "depth prepass: the alpha test only) and its stage-surface programs (2 groups kept) in "))
        << log.all();
    EXPECT_FALSE(v.leanBuilt);
    EXPECT_TRUE(v.depthBuilt);
    EXPECT_TRUE(v.stageBuilt);
    EXPECT_EQ(v.slot(1).id, 0u);
    EXPECT_NE(v.slot(6).id, 0u);
    // The rule: depth first, then the stage surface (solid only), then solid and lean.
    EXPECT_EQ(v.slotFor(false, false, true, false), 4);
    // All four arguments are true and depth still wins over the stage surface.
    EXPECT_EQ(v.slotFor(true, true, true, true), 5);
    EXPECT_EQ(v.slotFor(true, true, false, true), 6); // lean not built
    // The stage surface is asked for but the draw is not solid, so it falls back to slot 0.
    EXPECT_EQ(v.slotFor(false, false, false, true), 0);
    EXPECT_EQ(v.slotFor(true, true, false, false), 2);
    int nonSolid = 0;
    v.onNonSolid = [&] { ++nonSolid; };
    v.use(true, false, false, false);
    EXPECT_EQ(v.currentSlot(), 2);
    v.use(false, false, false, false);
    // The count covers both uses above, so a callback fired for the solid choice as well would
    // make it 2.
    EXPECT_EQ(nonSolid, 1);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // currentSlot is only bookkeeping; this asks GL which program is really bound.
    EXPECT_EQ(GLuint(current), v.slot(0).id);
    // Each variant the view may use, then the previous choice again.
    std::vector<int> seen;
    v.forEach(true, true, false, [&] { seen.push_back(v.currentSlot()); });
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 6}));
    EXPECT_EQ(v.currentSlot(), 0);
    seen.clear();
    v.forEach(false, false, false, [&] { seen.push_back(v.currentSlot()); });
    EXPECT_EQ(seen, (std::vector<int>{0}));
    // The samplers are fixed to their units.
    glUseProgram(v.slot(0).id);
    GLint unit = -1;
    glGetUniformiv(v.slot(0).id, glGetUniformLocation(v.slot(0).id, "uNearLayer"), &unit);
    EXPECT_EQ(unit, 17);
    glUseProgram(0);
}

// A stage's step and its frame description run every frame: once warm they allocate nothing
// (the program's operator new counts, tests/support/allocation_count.cpp). The generated
// first stage with its scenery, camera, lights, effects and sounds, from its start through
// its checkpoints to its end. A frame in which something happens that the log tells of (the
// phase changes, a checkpoint is entered) may allocate, and so may the frames in the few
// seconds after it, while the lists of what it started grow (particles live a second or two).
#include <gtest/gtest.h>

#include "stage_gl_fixture.h"
#include "support/allocation_count.h"

using namespace vorn;
using vorn::test::LogCapture;

namespace {

using StageAllocationsGl = vorn::test::SampleStageGl;

TEST_F(StageAllocationsGl, OnceWarmItsStepsAndFramesAllocateNothing) {
    constexpr float kStep = 1.0f / 60;
    constexpr int kWarm = 180;    // frames after the load or an event
    constexpr int kFrames = 1200; // 20 s: the first stage is over by then
    LogCapture log;
    stage = std::make_unique<gameplay::Stage>(ctx, "stage1");
    ASSERT_TRUE(stage->load());

    vorn::test::AllocationCount count;
    size_t lines = log.lines().size();
    int sinceEvent = 0, counted = 0;
    for (int f = 0; f < kFrames && !stage->ended; ++f) {
        count.reset();
        stage->update(kStep, 1);
        world.clear();
        stage->render(world);
        const size_t allocations = count.count();
        count.pause();
        const size_t now = log.lines().size();
        if (now != lines) {
            lines = now;
            sinceEvent = 0;
            continue;
        }
        if (++sinceEvent <= kWarm) continue;
        ++counted;
        ASSERT_EQ(allocations, 0u) << "frame " << f << ", " << sinceEvent << " after the last event:\n"
                                   << count.where();
    }
    EXPECT_TRUE(stage->ended) << "the stage did not come to its end";
    EXPECT_GE(counted, 250) << "too few quiet frames to tell: " << counted;
}

} // namespace

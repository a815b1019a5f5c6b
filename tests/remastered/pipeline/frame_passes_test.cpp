// The frame's pass seam: the passes that the start-up line names as not in this build.
#include <gtest/gtest.h>

#include "remastered/pipeline/frame_passes.h"

using namespace vorn::remastered;

namespace {

// Offers the bloom, the SSAO and the temporal step only.
class SomePasses final : public FramePasses {
public:
    bool run(FramePass pass, const FramePassContext&) override { return offers(pass); }
    bool offers(FramePass pass) const override {
        return pass == FramePass::Bloom || pass == FramePass::Ssao || pass == FramePass::Temporal;
    }
};

} // namespace

TEST(FramePassSeam, TheStartUpLineNamesWhatTheSeamLacksInTheFramesOrder) {
    const std::string none = passesNotOffered(NoFramePasses{});
    EXPECT_EQ(none.rfind("light cones, shadow lamps, shadows, reflection probes, occlusion volume, probe grid, SSAO, ", 0), 0u) << none;
    EXPECT_NE(none.find(", bloom, auto exposure, halation, temporal step"), std::string::npos) << none;
    const std::string some = passesNotOffered(SomePasses{});
    EXPECT_EQ(some.find("SSAO"), std::string::npos) << some;
    EXPECT_EQ(some.find("bloom"), std::string::npos) << some;
    EXPECT_EQ(some.find("temporal step"), std::string::npos) << some;
    EXPECT_NE(some.find("occlusion volume, probe grid, motion vectors, motion blur"), std::string::npos) << some;
    EXPECT_EQ(some.substr(some.size() - 8), "halation");
}

// The modern pipeline's title easing record: its shares and both curves at their edges.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/pipeline/modern_pipeline.h"
#include "render/world/title_easing.h"

using namespace vorn;

TEST(TitleEasing, TheSharesAndTheCurvesEdges) {
    const render::TitleEasing& e = remastered::modernEasingCurves();
    EXPECT_EQ(&e, &remastered::modernEasingCurves()); // one record for the run
    EXPECT_FLOAT_EQ(e.landingShare, 0.2f);
    EXPECT_FLOAT_EQ(e.leavingShare, 0.17f);
    ASSERT_NE(e.landingCurve, nullptr);
    ASSERT_NE(e.leavingCurve, nullptr);
    for (auto curve : {e.landingCurve, e.leavingCurve}) {
        EXPECT_NEAR(curve(0), 0, 1e-6f);
        EXPECT_NEAR(curve(1), 1, 1e-6f);
        float last = curve(0);
        for (int i = 1; i <= 100; ++i) {
            const float v = curve(float(i) / 100);
            EXPECT_GT(v, last);
            last = v;
        }
    }
    // The landing is front-loaded, the leaving back-loaded.
    EXPECT_NEAR(e.landingCurve(0.5f), 0.9526f, 1e-4f);
    EXPECT_NEAR(e.leavingCurve(0.5f), 0.1192f, 1e-4f);
    EXPECT_NEAR(e.landingCurve(0.1f), (1 - std::exp(-0.6f)) / (1 - std::exp(-6.0f)), 1e-6f);
}

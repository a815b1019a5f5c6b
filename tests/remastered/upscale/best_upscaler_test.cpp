#include "remastered/upscale/best_upscaler.h"

#include <gtest/gtest.h>

#include "remastered/upscale/vendor_availability.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::remastered::upscale;

TEST(BestUpscaler, VendorRule) {
    struct Case {
        const char* vendor;
        bool dlss, fsr3, xess;
        UpscalerKind best;
    } cases[] = {
        {"NVIDIA Corporation", true, true, true, UpscalerKind::Dlss},
        {"NVIDIA Corporation", false, true, true, UpscalerKind::Xess},
        {"ATI Technologies Inc.", false, true, true, UpscalerKind::Fsr3},
        {"AMD", false, false, true, UpscalerKind::Xess}, // an AMD GPU without FSR 3
        {"Intel", false, true, false, UpscalerKind::Fsr3},
        {"Mesa", false, false, false, UpscalerKind::Fsr1},
    };
    for (const auto& c : cases) EXPECT_EQ(pickBestUpscaler(c.vendor, c.dlss, c.fsr3, c.xess), c.best) << c.vendor;
}

TEST(BestUpscaler, WithoutTheVendorLibrariesItIsFsr1) {
    EXPECT_EQ(bestUpscaler(), UpscalerKind::Fsr1);
    EXPECT_EQ(bestUpscaler(), UpscalerKind::Fsr1);
}

TEST(UpscalerAvailable, OwnUpscalersAlwaysVendorOnesWithAReason) {
    for (auto k : {UpscalerKind::Off, UpscalerKind::Fsr1, UpscalerKind::Nis, UpscalerKind::Ssaa, UpscalerKind::Taa})
        EXPECT_TRUE(upscalerAvailable(k, nullptr)) << upscalerKey(k);
    std::string why;
    EXPECT_FALSE(upscalerAvailable(UpscalerKind::Xess, &why));
    EXPECT_FALSE(why.empty());
    why.clear();
    EXPECT_FALSE(upscale::fsr3Available(&why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(upscale::dlssAvailable(nullptr));

    setDlssAllowed(false);
    {
        vorn::test::ScopedEnv unset("VORN_UPSCALER", std::nullopt);
        EXPECT_FALSE(upscalerAvailable(UpscalerKind::Dlss, &why));
        EXPECT_EQ(why, "turned off (TheVornRemastered --no-dlss)");
        EXPECT_FALSE(dlssAllowed());
    }
    {
        vorn::test::ScopedEnv forced("VORN_UPSCALER", "dlss:quality");
        EXPECT_TRUE(dlssAllowed());
        EXPECT_FALSE(upscalerAvailable(UpscalerKind::Dlss, &why));
        EXPECT_NE(why, "turned off (TheVornRemastered --no-dlss)");
    }
    {
        vorn::test::ScopedEnv shortName("VORN_UPSCALER", "dls");
        EXPECT_FALSE(dlssAllowed());
    }
    setDlssAllowed(true);
    EXPECT_TRUE(dlssAllowed());
}

/*
 * Checks how an upscaler is chosen and how an unavailable one explains itself. The vendor rule is
 * tested by passing the vendor text and the availability flags straight to the picker. The other
 * choices depend on state the whole process shares: the current GL context, the flag that allows
 * DLSS and the upscaler switch. The steps inside a test are therefore ordered, with questions for
 * "no context" coming before a window exists and the DLSS flag put back at the end.
 */
#include "remastered/upscale/best_upscaler.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "remastered/upscale/vendor_availability.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::remastered::upscale;

// DLSS wins when it is available. Without it, an AMD vendor text puts FSR 3 before XeSS and other
// texts put XeSS first; each falls back to the other, then to FSR 1. With both present, "ATI
// Technologies Inc." gives FSR 3, so it counts as AMD without containing those letters.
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
        // No context: no vendor text, which counts as "not AMD".
        {nullptr, false, true, true, UpscalerKind::Xess},
        {nullptr, false, false, false, UpscalerKind::Fsr1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickBestUpscaler(c.vendor, c.dlss, c.fsr3, c.xess), c.best) << (c.vendor ? c.vendor : "(null)");
}

TEST(BestUpscaler, ANullVendorIsNoVendor) {
    EXPECT_FALSE(isAmdVendor(nullptr));
    EXPECT_FALSE(upscale::isNvidiaVendor(nullptr));
    EXPECT_TRUE(upscale::isNvidiaVendor("NVIDIA Corporation"));
    EXPECT_TRUE(isAmdVendor("Advanced Micro Devices (AMD)"));
}

// Asked first without a context the answer is computed but not kept; asked again with one it
// is decided for the process.
TEST(BestUpscaler, WithoutAContextNothingIsKept) {
    // Has to run before the window below is made, since the window brings the context.
    EXPECT_EQ(bestUpscaler(), UpscalerKind::Fsr1);
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    EXPECT_EQ(bestUpscaler(), UpscalerKind::Fsr1);
    EXPECT_EQ(bestUpscaler(), UpscalerKind::Fsr1);
}

TEST(UpscalerAvailable, OwnUpscalersAlwaysVendorOnesWithAReason) {
    for (auto k : {UpscalerKind::Off, UpscalerKind::Fsr1, UpscalerKind::Nis, UpscalerKind::Ssaa, UpscalerKind::Taa})
        EXPECT_TRUE(upscalerAvailable(k, nullptr)) << upscalerKey(k);
    std::string why;
    EXPECT_FALSE(upscalerAvailable(UpscalerKind::Xess, &why));
    EXPECT_EQ(why, "no GL context (the bridge asks the game's)"); // and nothing kept
    // Cleared because the text left by the XeSS question would satisfy the non-empty check below
    // by itself.
    why.clear();
    EXPECT_FALSE(upscale::fsr3Available(&why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(upscale::dlssAvailable(nullptr));

    setDlssAllowed(false);
    {
        // Unsets the switch for this block, so that a value set outside the test cannot allow DLSS
        // again.
        SwitchOverride unset(Switch::Upscaler, nullptr);
        EXPECT_FALSE(upscalerAvailable(UpscalerKind::Dlss, &why));
        EXPECT_EQ(why, "turned off (TheVornRemastered --no-dlss)");
        EXPECT_FALSE(dlssAllowed());
    }
    {
        // Asking for DLSS by name in the switch outranks the disallowing flag. DLSS is still
        // unavailable, but `why`, which holds the "turned off" text from the block above, must now
        // give another reason.
        SwitchOverride forced(Switch::Upscaler, "dlss:quality");
        EXPECT_TRUE(dlssAllowed());
        EXPECT_FALSE(upscalerAvailable(UpscalerKind::Dlss, &why));
        EXPECT_NE(why, "turned off (TheVornRemastered --no-dlss)");
    }
    {
        // A shortened name is not a request for DLSS, so the flag's refusal stands.
        SwitchOverride shortName(Switch::Upscaler, "dls");
        EXPECT_FALSE(dlssAllowed());
    }
    // The flag outlives this test, so it is set back for whatever runs next in the process.
    setDlssAllowed(true);
    EXPECT_TRUE(dlssAllowed());
}

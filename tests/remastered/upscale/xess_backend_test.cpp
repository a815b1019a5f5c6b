// What the XeSS backend decides by itself around XeSS's records: which results are failures and
// how they are told, the velocity scale a prepare sets (through the project's stand-in for the
// XeSS library) and the description of a prepared context.
#include "remastered/upscale/xess_backend.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shared_library.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using namespace vorn::test;

// Exact values are compared in three independent tests: failure texts, description texts and the
// calls a loaded library records. The first two run tables of inputs through functions that need
// no library. The third names a log file in the environment, opens the library, gets a context
// from it and passes that to setXessVelocityScale. It then reads the log back, so both the
// returned codes and the arguments that reached the library are checked.
TEST(XessBackend, ANegativeResultIsAFailureToldSigned) {
    struct Case {
        const char* call;
        int32_t result;
        // Empty for a success, so zero and positive results must give no text at all.
        const char* text;
    };
    // The lowest int32_t is spelt -2147483647 - 1 because 2147483648 does not fit in an int. It
    // has no positive counterpart, so a text built by negating the result would fail on this row.
    const Case cases[] = {
        {"xessVKInit", 0, ""},
        {"xessVKInit", 1, ""}, // XeSS's warnings are successes
        {"xessVKInit", -1, "xessVKInit failed (-1)"},
        {"xessVKInit", -2147483647 - 1, "xessVKInit failed (-2147483648)"},
        {"xessVKExecute", 2, ""},
        {"xessVKExecute", -13, "xessVKExecute failed (-13)"},
        {"xessVKCreateContext", -3, "xessVKCreateContext failed (-3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(xessFailure(c.call, c.result), c.text) << c.call << " " << c.result;
}

TEST(XessBackend, TheDescriptionNamesEachOfTheSevenSteps) {
    // The sizes stay at half the output in each row while the ratio changes, so the step's name
    // must come from the quality passed in and not from 640 / 1280.
    const std::pair<float, const char*> cases[] = {
        {1.0f, "XeSS ? Native AA (640x360 to 1280x720) on llvmpipe"},
        {0.75f, "XeSS ? Ultra Quality Plus (640x360 to 1280x720) on llvmpipe"},
        {0.65f, "XeSS ? Ultra Quality (640x360 to 1280x720) on llvmpipe"},
        {0.58f, "XeSS ? Quality (640x360 to 1280x720) on llvmpipe"},
        {0.5f, "XeSS ? Balanced (640x360 to 1280x720) on llvmpipe"},
        {0.4f, "XeSS ? Performance (640x360 to 1280x720) on llvmpipe"},
        {0.3f, "XeSS ? Ultra Performance (640x360 to 1280x720) on llvmpipe"},
    };
    for (const auto& [ratio, description] : cases)
        EXPECT_EQ(xessDescription("?", qualityFor(qualitySteps(UpscalerKind::Xess), ratio), {640, 360, 1280, 720},
                                  "llvmpipe"),
                  description)
            << ratio;
    EXPECT_EQ(xessDescription("1.3.1", qualityFor(qualitySteps(UpscalerKind::Xess), 0.5f), {960, 540, 1920, 1080},
                              "Intel(R) Arc(TM) A770 Graphics"),
              "XeSS 1.3.1 Balanced (960x540 to 1920x1080) on Intel(R) Arc(TM) A770 Graphics");
}

// The stand-in tells the context and the two factors it is given; each prepare's own render
// size, never the output size.
TEST(XessBackend, TheVelocityScaleIsTheRenderSize) {
    // Declared before the variable that points into it, so the folder is destroyed after that
    // variable is restored.
    TempDir tmp;
    ScopedEnv calls("FAKE_VENDOR_CALLS", (tmp / "calls.txt").string());
    platform::SharedLibrary library;
    ASSERT_TRUE(library.open(std::string(VORN_BINARY_DIR) + "/bin/libfake_xess.so")) << library.error();
    using CreateContext = int32_t (*)(void*, void*, void*, void** context);
    void* context = nullptr;
    // A positive result is a warning and still passes; a negative one ends the test before the
    // context is used.
    ASSERT_GE(library.function<CreateContext>("xessVKCreateContext")(nullptr, nullptr, nullptr, &context), 0);
    const auto scale = library.function<XessSetVelocityScale>("xessSetVelocityScale");
    ASSERT_TRUE(scale);
    EXPECT_EQ(setXessVelocityScale(scale, context, {640, 360, 1280, 720}), 0);
    EXPECT_EQ(setXessVelocityScale(scale, context, {853, 480, 1280, 720}), 0);
    {
        // The inner block limits the forced failure to one call, whose -4 must come back
        // unchanged.
        ScopedEnv fail("FAKE_FAIL", "xessSetVelocityScale=-4");
        EXPECT_EQ(setXessVelocityScale(scale, context, {1, 1, 2, 2}), -4);
    }
    std::vector<std::string> told;
    std::ifstream in(tmp / "calls.txt");
    // rfind from position 0 matches only at the line's start, so other recorded calls are left
    // out.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("xessSetVelocityScale", 0) == 0) told.push_back(line);
    // The failed call is recorded too, hence three lines. The second shows 853 480, so neither the
    // first call's size nor the output's 1280 720 was used.
    EXPECT_EQ(told, (std::vector<std::string>{"xessSetVelocityScale of its context 640 360",
                                              "xessSetVelocityScale of its context 853 480",
                                              "xessSetVelocityScale of its context 1 1"}));
}

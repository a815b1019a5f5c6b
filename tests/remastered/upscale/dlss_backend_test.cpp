// What the DLSS backend decides by itself around NGX: the preset the switch asks for, which
// NGX codes are failures and how they are told, why DLSS cannot run from NGX's two capability
// values, and the description of a prepared feature.
#include "remastered/upscale/dlss_backend.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"

using namespace vorn;
using namespace vorn::remastered::upscale;

// The preset number is the letter's place in the alphabet, so J is 10 and M is 13, but only for
// those four letters; everything else gives 0, meaning no preset. Only the first character counts:
// "Kx" is 11 like "K", while " K" is 0 because its first character is a space.
TEST(DlssBackend, OnlyAnUpperCaseJToMFirstPicksAPreset) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 0}, {"", 0},   {"J", 10}, {"K", 11}, {"L", 12}, {"M", 13}, {"Kx", 11}, {"M2", 13},
        {"k", 0},     {"m", 0},  {"A", 0},  {"I", 0},  {"N", 0},  {"Z", 0},  {" K", 0},  {"11", 0},
    };
    for (const auto& [text, preset] : cases) EXPECT_EQ(dlssPresetOf(text), preset) << (text ? text : "unset");
}

// The preset reaches the description through the switch: a letter's suffix, or none.
TEST(DlssBackend, ThePresetSwitchNamesItsLetterInTheDescription) {
    // 0.66 selects the Quality step, the name each expected text below carries.
    const QualityStep& quality = qualityFor(qualitySteps(UpscalerKind::Dlss), 0.66f);
    const PrepareSizes sizes{853, 480, 1280, 720};
    const std::pair<const char*, const char*> cases[] = {
        {"K", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070, preset K"},
        {"J", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070, preset J"},
        {"M", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070, preset M"},
        {"k", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070"},
        {"A", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070"},
        {"N", "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070"},
        {nullptr, "DLSS 310.9.16 Quality (853x480 to 1280x720) on NVIDIA GeForce RTX 4070"},
    };
    for (const auto& [text, description] : cases) {
        // Lives for one iteration, so `dlssPreset()` reads this case's text and not the one
        // before; a null text unsets the switch.
        SwitchOverride preset(Switch::DlssPreset, text);
        EXPECT_EQ(dlssDescription(quality, sizes, "NVIDIA GeForce RTX 4070", dlssPreset()), description)
            << (text ? text : "unset");
    }
}

TEST(DlssBackend, TheDescriptionNamesTheStepOfTheRatioAndBothSizes) {
    struct Case {
        float ratio;
        PrepareSizes sizes;
        const char* description;
    };
    const Case cases[] = {
        {1.0f, {1280, 720, 1280, 720}, "DLSS 310.9.16 DLAA (1280x720 to 1280x720) on GPU"},
        {0.95f, {1216, 684, 1280, 720}, "DLSS 310.9.16 Quality (1216x684 to 1280x720) on GPU"},
        {0.58f, {742, 418, 1280, 720}, "DLSS 310.9.16 Balanced (742x418 to 1280x720) on GPU"},
        {0.5f, {960, 540, 1920, 1080}, "DLSS 310.9.16 Performance (960x540 to 1920x1080) on GPU"},
        {0.33f, {634, 356, 1920, 1080}, "DLSS 310.9.16 Ultra Performance (634x356 to 1920x1080) on GPU"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlssDescription(qualityFor(qualitySteps(UpscalerKind::Dlss), c.ratio), c.sizes, "GPU", 0),
                  c.description)
            << c.ratio;
}

// The whole top twelve bits have to match, not the digits BAD somewhere in the code. 0xBADFFFFF
// shifted right by 20 bits is 0xBAD and fails, while 0x0BAD0000 gives 0x0BA and 0xFBAD0000 gives
// 0xFBA, so neither does. Zero is not a failure either.
TEST(DlssBackend, ACodeFailsWhenItsTopTwelveBitsAre0xBAD) {
    const std::pair<uint32_t, bool> cases[] = {
        {0xBAD00000u, true},  {0xBAD00005u, true},  {0xBADFFFFFu, true},  {0x00000001u, false},
        {0x00000000u, false}, {0x0BAD0000u, false}, {0xBAC00000u, false}, {0xBAE00000u, false},
        {0xFBAD0000u, false}, {0xBA000BADu, false},
    };
    for (const auto& [code, failed] : cases) EXPECT_EQ(ngxFailed(code), failed) << std::hex << code;
    // The backend's own failure constant must lie in the failing range too, or a failure reported
    // with it would pass for success.
    EXPECT_TRUE(ngxFailed(kNgxFailure));
}

// The call is free text placed in front of the code, so a phrase such as "the DLSS feature's
// creation" works as well as a function name. The digits come out in lower case: 0xBAD0000F is
// told as 0xbad0000f.
TEST(DlssBackend, AFailingCallIsToldWithItsCodeInHexadecimal) {
    struct Case {
        const char* call;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"NVSDK_NGX_VULKAN_Init_with_ProjectID", 0xBAD00005u, "NVSDK_NGX_VULKAN_Init_with_ProjectID failed (0xbad00005)"},
        {"NVSDK_NGX_VULKAN_GetCapabilityParameters", 0xBAD00010u,
         "NVSDK_NGX_VULKAN_GetCapabilityParameters failed (0xbad00010)"},
        {"the DLSS feature's creation", kNgxFailure, "the DLSS feature's creation failed (0xbad00000)"},
        {"NGX_VULKAN_EVALUATE_DLSS_EXT", 0xBAD0000Fu, "NGX_VULKAN_EVALUATE_DLSS_EXT failed (0xbad0000f)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ngxFailure(c.call, c.code), c.text);
}

// An empty reason means DLSS can run. Availability is looked at first; only when it is 0 does the
// driver flag choose the text, and any non-zero value such as 7 counts as set, not just 1.
TEST(DlssBackend, TheCapabilityValuesTellADriverFromAGpu) {
    struct Case {
        int available, needsUpdatedDriver;
        const char* reason;
    };
    const Case cases[] = {
        {1, 0, ""},
        {1, 1, ""}, // available wins whatever the driver flag says
        {0, 0, "DLSS is not available on this GPU"},
        {0, 1, "DLSS needs a newer NVIDIA driver"},
        {0, 7, "DLSS needs a newer NVIDIA driver"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlssUnavailableReason(c.available, c.needsUpdatedDriver), c.reason)
            << c.available << " " << c.needsUpdatedDriver;
}

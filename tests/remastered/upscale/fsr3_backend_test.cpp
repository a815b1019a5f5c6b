// What the FSR 3 backend decides by itself around FidelityFX: the flags each debug level gives,
// how a failing call and a FidelityFX message are told, the one line of a backend's inputs and
// the description of a prepared context.
#include "remastered/upscale/fsr3_backend.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using namespace vorn::test;

// Level 1 adds 0x280 to the context flags, turning 0x21 into 0x2A1, and level 2 also sets dispatch
// flag 1; higher levels add nothing more. Text that is no number reads as 0. A negative level is
// kept as it is, but gives the same flags as 0.
TEST(Fsr3Backend, TheDebugLevelTurnsOnChecksThenTheDebugView) {
    struct Case {
        const char* value;
        int level;
        uint32_t context, dispatch;
    };
    const Case cases[] = {
        {nullptr, 0, 0x21, 0}, {"0", 0, 0x21, 0},   {"one", 0, 0x21, 0},  {"-1", -1, 0x21, 0},
        {"1", 1, 0x2A1, 0},    {"2", 2, 0x2A1, 1}, {"5", 5, 0x2A1, 1},
    };
    for (const Case& c : cases) {
        SwitchOverride debug(Switch::Fsr3Debug, c.value);
        const char* what = c.value ? c.value : "unset";
        EXPECT_EQ(fsr3DebugLevel(), c.level) << what;
        EXPECT_EQ(fsr3ContextFlags(fsr3DebugLevel()), c.context) << what;
        EXPECT_EQ(fsr3DispatchFlags(fsr3DebugLevel()), c.dispatch) << what;
    }
}

// Success is an empty string, so the text alone tells whether the call failed. Results with the
// top bit set must not come out negative: 0x80000003 is told as 2147483651.
TEST(Fsr3Backend, OnlyANonZeroResultIsAFailureToldUnsigned) {
    struct Case {
        const char* call;
        uint32_t result;
        const char* text;
    };
    const Case cases[] = {
        {"ffxCreateContext (upscale)", 0, ""},
        {"ffxCreateContext (upscale)", 1, "ffxCreateContext (upscale) failed (1)"},
        {"ffxCreateContext (upscale)", 0x80000003u, "ffxCreateContext (upscale) failed (2147483651)"},
        {"ffxDispatch (upscale)", 0, ""},
        {"ffxDispatch (upscale)", 7, "ffxDispatch (upscale) failed (7)"},
        {"ffxDispatch (upscale)", 0xFFFFFFFFu, "ffxDispatch (upscale) failed (4294967295)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ffxFailure(c.call, c.result), c.text) << c.call << " " << c.result;
}

// Each wide unit gives exactly one character, so a surrogate pair becomes two question marks. The
// boundary is exact: 0x7F is kept and 0x80 is replaced. The unit made from -1 matters where
// `wchar_t` is signed, since it would pass a plain "less than 128" comparison.
TEST(Fsr3Backend, AMessageKeepsItsUnitsBelow128AndMarksTheRest) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"resource is not a UAV", "resource is not a UAV"},
        {L"\u00e9tat invalide", "?tat invalide"}, // an accented first letter
        {std::wstring{wchar_t(0x7F), wchar_t(0x80)}, "\x7f?"},
        {L"\u00ff\u0100\u4e2d", "???"},
        {L"\U0001F600!", "?!"}, // one wide unit here, beyond the basic plane
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "??"},
        {std::wstring{L'a', wchar_t(-1), L'b'}, "a?b"},
    };
    for (const auto& [message, text] : cases) EXPECT_EQ(fsr3MessageText(message), text) << text;
}

// Type 0 is named an error and the other types tried a warning, yet both are logged at warning
// level. The text goes through the same replacement of units from 128 up, and a null message is
// logged as an empty one.
TEST(Fsr3Backend, AMessageIsLoggedAsAWarningNamedByItsType) {
    struct Case {
        uint32_t type;
        const wchar_t* message;
        const char* line;
    };
    const Case cases[] = {
        {0, L"no depth \u00e0 lire", "[WARN ] modern: FSR error: no depth ? lire"},
        {1, L"jitter looks large", "[WARN ] modern: FSR warning: jitter looks large"},
        {9, L"x", "[WARN ] modern: FSR warning: x"},
        {0, nullptr, "[WARN ] modern: FSR error: "},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of one line covers this message alone.
        LogCapture log;
        fsr3OnMessage(c.type, c.message);
        // Stops the test here when nothing was logged, as the next check reads the first line.
        ASSERT_EQ(log.lines().size(), 1u) << log.all();
        EXPECT_EQ(log.lines()[0], std::string(c.line) + "\n");
    }
}

// The inputs are told once a backend, from the first frame's own numbers, and only above level 0.
TEST(Fsr3Backend, TheInputsLineIsWrittenOnceABackendWithTheFramesNumbers) {
    // The two frames differ only in near distance and frame time, which is enough to tell from the
    // log which frame a line came from. The numbers are rounded for the line: 16.666 ms reads
    // 16.67 and 4.1667 ms reads 4.17.
    BackendFrame first;
    first.cameraNear = 0.1f;
    first.cameraFar = 250.0f;
    first.fovY = 1.0471976f;
    first.jitterX = 0.25f;
    first.jitterY = -0.125f;
    first.motionScaleX = 640;
    first.motionScaleY = 360;
    first.frameTimeMs = 16.666f;
    BackendFrame second = first;
    second.cameraNear = 0.5f;
    second.frameTimeMs = 4.1667f;
    const char* firstLine = "[info ] modern: FSR given near 0.100 far 250.0 fov 1.0472 jitter (0.250, -0.125) motion "
                            "scale (640, 360) dt 16.67 ms";
    const char* secondLine = "[info ] modern: FSR given near 0.500 far 250.0 fov 1.0472 jitter (0.250, -0.125) motion "
                             "scale (640, 360) dt 4.17 ms";
    LogCapture log;
    Fsr3InputsLine quiet;
    quiet.note(first, 0);
    quiet.note(first, -1);
    EXPECT_EQ(log.count("modern: FSR given"), 0) << log.all();
    // Level 0 wrote nothing, so the same backend still tells its inputs once it is above 0.
    quiet.note(second, 1);
    EXPECT_EQ(log.count(secondLine), 1) << log.all();

    Fsr3InputsLine backend;
    // The first frame's line is written and the two that follow, with other numbers, must stay
    // silent.
    for (int frame = 0; frame < 3; ++frame) backend.note(frame == 0 ? first : second, 2);
    EXPECT_EQ(log.count(firstLine), 1) << log.all();
    // One line from `quiet` and one from `backend`, as both write to the same capture.
    EXPECT_EQ(log.count("modern: FSR given"), 2) << log.all();
    // A new backend tells its own.
    Fsr3InputsLine next;
    next.note(second, 1);
    // The second frame's line now stands twice, once from `quiet` and once from `next`; `backend`
    // never wrote it.
    EXPECT_EQ(log.count(secondLine), 2) << log.all();
}

// A null version and an empty one both show as a question mark. The sizes stay at 640x360 to
// 1280x720 while the ratio changes, so the step's name can only come from the ratio: 0.7 is
// Quality and 0.6 is Balanced, although the sizes printed are a half.
TEST(Fsr3Backend, TheDescriptionNamesTheProvidersVersionOrAQuestionMark) {
    struct Case {
        const char* version;
        float ratio;
        const char* description;
    };
    const Case cases[] = {
        {"3.1.4", 1.0f, "FSR 3.1.4 Native AA (640x360 to 1280x720) on llvmpipe"},
        {"3.1.4", 0.7f, "FSR 3.1.4 Quality (640x360 to 1280x720) on llvmpipe"},
        {"3.1.4", 0.6f, "FSR 3.1.4 Balanced (640x360 to 1280x720) on llvmpipe"},
        {nullptr, 0.5f, "FSR ? Performance (640x360 to 1280x720) on llvmpipe"},
        {"", 0.3f, "FSR ? Ultra Performance (640x360 to 1280x720) on llvmpipe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsr3Description(c.version, qualityFor(qualitySteps(UpscalerKind::Fsr3), c.ratio), {640, 360, 1280, 720},
                                  "llvmpipe"),
                  c.description)
            << c.ratio;
}

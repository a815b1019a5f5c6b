/*
 * Checks how the stored settings, a forced upscaler and a scale override are resolved against a
 * machine's abilities into one UpscalerChoice. The first tests pin the tables that this rests on:
 * labels, keys, scale ranges, steps, and the mapping from a level to a step. The later ones feed
 * chooseUpscaler with settings from with() and facts from Machine, and compare the kind, step,
 * scale and notes that come back. Substitution for DLSS is also tested by itself, because it
 * rewrites the upscaler and quality strings in place.
 */
#include "remastered/upscale/upscaler_choice.h"

#include <cmath>

#include <gtest/gtest.h>

#include "remastered/settings/modern_settings.h"

using namespace vorn::remastered;
using namespace vorn::remastered::upscale;

namespace {

// A machine: its best upscaler, which vendor upscalers it can run, whether DLSS is allowed.
struct Machine {
    UpscalerKind best = UpscalerKind::Fsr1;
    bool dlss = false, fsr3 = false, xess = false;
    bool dlssAllowed = true;
    std::string forced;
    float scale = 0;

    // Each lambda holds its own copy of what it needs, so the facts stay valid after the Machine
    // is gone, and changing the Machine afterwards has no effect on them.
    UpscalerFacts facts() const {
        UpscalerFacts f;
        f.best = [b = best] { return b; };
        f.available = [m = *this](UpscalerKind k, std::string* why) {
            const bool ok = k == UpscalerKind::Dlss   ? m.dlss
                            : k == UpscalerKind::Fsr3 ? m.fsr3
                            : k == UpscalerKind::Xess ? m.xess
                                                      : true;
            // The caller may pass no string, so the pointer is checked first. The text comes back
            // as the choice's note: "no xess here" in the edge list.
            if (!ok && why) *why = std::string("no ") + upscalerKey(k) + " here";
            return ok;
        };
        // Forcing DLSS overrides a refusal. rfind with position 0 matches only at the start, so
        // both "dlss" and "dlss:quality" count, while "xess:performance" does not.
        f.dlssAllowed = [a = dlssAllowed, forced = forced] { return a || forced.rfind("dlss", 0) == 0; };
        f.forced = forced;
        // Zero, the default, means that no override is set.
        f.renderScaleOverride = scale;
        return f;
    }
};

// An empty level means that upscaler and quality decide; any of the four level names takes
// precedence over both.
ModernSettings with(const std::string& upscaler, const std::string& quality, const std::string& level = "",
                    float renderScale = 0.77f) {
    ModernSettings s;
    s.upscaler = upscaler;
    s.upscaleQuality = quality;
    s.upscaleLevel = level;
    s.renderScale = renderScale;
    return s;
}

} // namespace

TEST(UpscalerTables, KindsStepsAndLevels) {
    EXPECT_STREQ(upscalerLabel(UpscalerKind::Fsr3), "FSR 3");
    EXPECT_TRUE(upscalerIsTemporal(UpscalerKind::Taa));
    EXPECT_FALSE(upscalerIsTemporal(UpscalerKind::Ssaa));
    // SSAA renders at the output size or above, so its range starts at 1, where the other kinds
    // shrink the image.
    EXPECT_EQ(upscalerScaleRange(UpscalerKind::Ssaa), std::make_pair(1.0f, 2.0f));
    UpscalerKind k;
    EXPECT_TRUE(parseUpscalerKey("xess", k));
    EXPECT_EQ(k, UpscalerKind::Xess);
    // Keys are case-sensitive, so the menu label "XESS" is not accepted as a key.
    EXPECT_FALSE(parseUpscalerKey("XESS", k));
    EXPECT_FALSE(parseUpscalerKey("", k));
    // Comparing the data pointers shows that the two kinds share one table, not merely equal
    // contents.
    EXPECT_EQ(upscaleQualities(UpscalerKind::Nis).data(), upscaleQualities(UpscalerKind::Fsr1).data());
    // A value outside the enum still gets a table with one entry, so callers can read a first step
    // without checking.
    EXPECT_EQ(upscaleQualities(UpscalerKind(9)).size(), 1u);
    EXPECT_STREQ(defaultUpscaleQuality(UpscalerKind::Xess).key, "quality");
    EXPECT_FLOAT_EQ(defaultUpscaleQuality(UpscalerKind::Xess).ratio, 0.588f);
    EXPECT_STREQ(defaultUpscaleQuality(UpscalerKind::Dlss).label, "QUALITY");
    EXPECT_STREQ(defaultUpscaleQuality(UpscalerKind::Fsr1).key, "ultraQuality");
    for (const char* level : {"off", "performance", "balanced", "quality"}) EXPECT_TRUE(isUpscaleLevel(level));
    EXPECT_FALSE(isUpscaleLevel("Quality"));
}

// Levels map to steps by how much they shrink the image, not by name. XeSS's steps sit one notch
// higher, so "quality" becomes its ultraQuality (0.667), "balanced" its quality (0.588) and
// "performance" its balanced (0.5). "off" gives the kind's default step, and for the shrinking
// kinds an unknown name such as "ultra" falls to the smallest scale listed here.
TEST(UpscalerTables, NormaliseALevel) {
    struct Case {
        UpscalerKind kind;
        const char* level;
        const char* step;
    } cases[] = {
        {UpscalerKind::Off, "quality", "native"},        {UpscalerKind::Taa, "off", "native"},
        {UpscalerKind::Fsr1, "off", "ultraQuality"},     {UpscalerKind::Ssaa, "off", "x1.5"},
        {UpscalerKind::Xess, "quality", "ultraQuality"}, {UpscalerKind::Xess, "balanced", "quality"},
        {UpscalerKind::Xess, "performance", "balanced"}, {UpscalerKind::Fsr1, "quality", "ultraQuality"},
        {UpscalerKind::Nis, "balanced", "balanced"},     {UpscalerKind::Fsr1, "anything", "performance"},
        {UpscalerKind::Ssaa, "quality", "x1.5"},         {UpscalerKind::Dlss, "balanced", "balanced"},
        {UpscalerKind::Fsr3, "ultra", "performance"},    {UpscalerKind::Taa, "quality", "quality"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(normaliseUpscaleQuality(c.kind, c.level).key, c.step) << upscalerKey(c.kind) << " " << c.level;
}

TEST(UpscalerChoice, TheEdgeList) {
    struct Case {
        const char* what;
        ModernSettings settings;
        Machine machine;
        // requested is the kind asked for after any DLSS substitution. It differs from kind only
        // when that request cannot run, as with the forced XeSS below.
        UpscalerKind kind, requested;
        const char* quality;
        float scale;
        const char* note;
        bool substituted;
    };
    Machine plain;
    // The initialisers are positional: best, dlss, fsr3, xess, dlssAllowed, forced, scale.
    // Reordering Machine's members would change these cases without an error.
    Machine xessBest{UpscalerKind::Xess, false, false, true};
    Machine noDlss = plain;
    noDlss.dlssAllowed = false;
    Machine noDlssXess = xessBest;
    noDlssXess.dlssAllowed = false;
    Machine noDlssFsr3{UpscalerKind::Fsr3, false, true, false, false};
    Machine forcedXess = plain;
    // The form is kind, colon, step. XeSS is absent here, so FSR 1 runs instead, but the forced
    // step survives: performance, 0.5.
    forcedXess.forced = "xess:performance";
    // Without a step after the kind, the scale is custom and comes from the settings. The 0.2
    // stored in that case is raised to the limit 0.33.
    Machine forcedDlss{UpscalerKind::Fsr1, true, false, false, false, "dlss"};
    Machine forcedOther = plain;
    // An unknown forced name also discards the stored step: "quality" gives way to custom at 0.77.
    // An unknown name in the settings keeps its step instead, so "fsr2" with "quality" gives
    // 0.667.
    forcedOther.forced = "warp9";
    Machine scaleLow = plain;
    // An override turns the step into "custom" and is then limited to the kind's range, so 0.25
    // becomes 0.33 for TAA and 1.0 for OFF.
    scaleLow.scale = 0.25f;
    const Case cases[] = {
        {"the defaults", with("fsr1", "custom"), plain, UpscalerKind::Fsr1, UpscalerKind::Fsr1, "custom", 0.77f, "",
         false},
        {"level off", with("ssaa", "x2", "off"), plain, UpscalerKind::Off, UpscalerKind::Off, "native", 1.0f, "",
         false},
        {"level quality, best fsr1", with("taa", "native", "quality"), plain, UpscalerKind::Fsr1, UpscalerKind::Fsr1,
         "ultraQuality", 0.77f, "", false},
        {"level quality, best xess", with("taa", "native", "quality"), xessBest, UpscalerKind::Xess, UpscalerKind::Xess,
         "ultraQuality", 0.667f, "", false},
        {"dlss turned off, xess best", with("dlss", "ultraPerformance"), noDlssXess, UpscalerKind::Xess,
         UpscalerKind::Xess, "balanced", 0.5f, "", true},
        {"dlss turned off, fsr3 best", with("dlss", "ultraPerformance"), noDlssFsr3, UpscalerKind::Fsr3,
         UpscalerKind::Fsr3, "performance", 0.5f, "", true},
        {"dlss turned off, fsr1 best", with("dlss", "ultraPerformance"), noDlss, UpscalerKind::Fsr1, UpscalerKind::Fsr1,
         "performance", 0.5f, "", true},
        {"VORN_UPSCALER xess:performance without xess", with("fsr1", "custom"), forcedXess, UpscalerKind::Fsr1,
         UpscalerKind::Xess, "performance", 0.5f, "no xess here", false},
        {"VORN_UPSCALER dlss after --no-dlss", with("fsr1", "custom", "", 0.2f), forcedDlss, UpscalerKind::Dlss,
         UpscalerKind::Dlss, "custom", 0.33f, "", false},
        {"VORN_UPSCALER no key", with("fsr1", "quality"), forcedOther, UpscalerKind::Fsr1, UpscalerKind::Fsr1, "custom",
         0.77f, "unknown upscaler \"warp9\"", false},
        {"ssaa x2", with("ssaa", "x2"), plain, UpscalerKind::Ssaa, UpscalerKind::Ssaa, "x2", 2.0f, "", false},
        {"ssaa custom", with("ssaa", "custom"), plain, UpscalerKind::Ssaa, UpscalerKind::Ssaa, "custom", 1.0f, "",
         false},
        {"VORN_RENDER_SCALE 0.25 with taa", with("taa", "quality"), scaleLow, UpscalerKind::Taa, UpscalerKind::Taa,
         "custom", 0.33f, "", false},
        {"VORN_RENDER_SCALE 0.25 with off", with("off", "native"), scaleLow, UpscalerKind::Off, UpscalerKind::Off,
         "custom", 1.0f, "", false},
        {"an unknown quality", with("taa", "sharp", "", 0.9f), plain, UpscalerKind::Taa, UpscalerKind::Taa, "custom",
         0.9f, "", false},
        {"an unknown upscaler in the settings", with("fsr2", "quality"), plain, UpscalerKind::Fsr1, UpscalerKind::Fsr1,
         "quality", 0.667f, "unknown upscaler \"fsr2\"", false},
    };
    for (const Case& c : cases) {
        const UpscalerChoice choice = chooseUpscaler(c.settings, c.machine.facts());
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        EXPECT_EQ(choice.requested, c.requested) << c.what;
        EXPECT_EQ(choice.quality, c.quality) << c.what;
        EXPECT_FLOAT_EQ(choice.renderScale, c.scale) << c.what;
        EXPECT_EQ(choice.note, c.note) << c.what;
        EXPECT_EQ(choice.dlssSubstituted, c.substituted) << c.what;
    }
}

TEST(UpscalerChoice, AScaleOfZeroOrBelowLeavesTheSettings) {
    // Only a positive override counts, so TAA's balanced ratio 0.58 is expected for both values.
    for (float scale : {0.0f, -0.5f}) {
        Machine m;
        m.scale = scale;
        EXPECT_FLOAT_EQ(chooseUpscaler(with("taa", "balanced"), m.facts()).renderScale, 0.58f) << scale;
    }
}

TEST(UpscalerChoice, SubstituteOnlyADlssRequestThatMayNotRun) {
    Machine allowed;
    // Both strings are passed by reference and are rewritten only when the function returns true.
    std::string up = "dlss", q = "quality";
    // This machine has no DLSS library, yet nothing is substituted: permission decides here, not
    // availability.
    EXPECT_FALSE(substituteForDlss(up, q, allowed.facts()));
    EXPECT_EQ(up, "dlss");
    Machine refused{UpscalerKind::Xess, false, false, true, false};
    up = "taa";
    EXPECT_FALSE(substituteForDlss(up, q, refused.facts()));
    EXPECT_EQ(up, "taa");
    up = "dlss";
    q = "native";
    // "native" becomes XeSS's highest step below full size, while "ultraPerformance" in the edge
    // list becomes its balanced, 0.5.
    EXPECT_TRUE(substituteForDlss(up, q, refused.facts()));
    EXPECT_EQ(up, "xess");
    EXPECT_EQ(q, "ultraQuality");
}

// The real machine: no vendor library, a best of fsr1.
TEST(UpscalerChoice, OnThisMachine) {
    const UpscalerChoice c = chooseUpscaler(ModernSettings{});
    EXPECT_EQ(c.kind, UpscalerKind::Fsr1);
    EXPECT_EQ(c.quality, "custom");
    EXPECT_FLOAT_EQ(c.renderScale, 0.77f);
}

TEST(UpscalerChoice, BadNamesAndScalesAreNormalisedAndSaid) {
    struct Case {
        const char* what;
        ModernSettings settings;
        std::string forced;
        UpscalerKind kind;
        float scale;
        // The two messages are separate: note reports an upscaler name that was not understood,
        // settingsNote a quality or scale that had to be corrected. The forced "warp:ultra" must
        // set both.
        bool note, settingsNote;
    };
    // NaN fails every ordered comparison, so a plain clamp can let it through. The expected result
    // is FSR 1's lower limit, 0.5.
    const float nan = std::nanf("");
    // A bad scale matters only while the quality is custom. The "a step" case stores a million
    // next to "balanced" and still gets 0.58 with no message, since that scale is never used.
    const Case cases[] = {
        {"an unknown upscaler", with("dlss9", "quality"), "", UpscalerKind::Fsr1, 0.667f, true, false},
        {"an unknown forced upscaler", with("taa", "native"), "warp:ultra", UpscalerKind::Fsr1, 0.77f, true, true},
        {"an unknown quality", with("taa", "ultra"), "", UpscalerKind::Taa, 0.77f, false, true},
        {"a scale of 0", with("taa", "custom", "", 0.0f), "", UpscalerKind::Taa, 0.33f, false, true},
        {"a NaN scale", with("fsr1", "custom", "", nan), "", UpscalerKind::Fsr1, 0.5f, false, true},
        {"a scale of a million", with("ssaa", "custom", "", 1e6f), "", UpscalerKind::Ssaa, 2.0f, false, true},
        {"a negative scale", with("nis", "custom", "", -3.0f), "", UpscalerKind::Nis, 0.5f, false, true},
        {"a step", with("taa", "balanced", "", 1e6f), "", UpscalerKind::Taa, 0.58f, false, false},
        {"a custom scale in range", with("taa", "custom", "", 0.8f), "", UpscalerKind::Taa, 0.8f, false, false},
    };
    for (const Case& c : cases) {
        Machine m;
        m.forced = c.forced;
        const UpscalerChoice u = chooseUpscaler(c.settings, m.facts());
        EXPECT_EQ(u.kind, c.kind) << c.what;
        EXPECT_NEAR(u.renderScale, c.scale, 1e-4) << c.what;
        // A scale of zero would leave a render target without pixels, so this must hold for every
        // input.
        EXPECT_GT(u.renderScale, 0.0f) << c.what;
        EXPECT_EQ(!u.note.empty(), c.note) << c.what << ": " << u.note;
        EXPECT_EQ(!u.settingsNote.empty(), c.settingsNote) << c.what << ": " << u.settingsNote;
    }
}

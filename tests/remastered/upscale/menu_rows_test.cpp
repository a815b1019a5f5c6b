/*
 * Checks how the upscaler menu rows turn stored settings into labels and a selected index, and how
 * applying an index writes the settings back. Each test puts a json object under the "modern" key
 * of a Settings, and all but the last pair it with an UpscalerFacts made of lambdas, so the
 * hardware is simulated. What an apply function wrote is judged by reading that json again or by
 * asking the row for its current index. The last test drives the rows through a GameContext
 * instead, so it sticks to entries that do not depend on the machine.
 */
#include "remastered/upscale/menu_rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using nlohmann::json;

namespace {

// A machine: its best upscaler and the vendor upscalers it can run (DLSS allowed when it can).
UpscalerFacts machine(UpscalerKind best, bool dlss = false, bool fsr3 = false, bool xess = false,
                      bool dlssAllowed = true) {
    UpscalerFacts f;
    // Captured by value, because the lambda outlives this function's parameters.
    f.best = [best] { return best; };
    f.available = [=](UpscalerKind k, std::string*) {
        // DLSS needs both flags, so a machine that has it but may not use it reports it as
        // unavailable. Kinds that need no vendor library always report true.
        return k == UpscalerKind::Dlss ? dlss && dlssAllowed : k == UpscalerKind::Fsr3 ? fsr3
                                                           : k == UpscalerKind::Xess   ? xess
                                                                                       : true;
    };
    f.dlssAllowed = [dlssAllowed] { return dlssAllowed; };
    return f;
}

Settings stored(const json& modern) {
    Settings s;
    // Replaces the whole object, so a key the test leaves out is really absent and the code under
    // test has to cope without it.
    s.extra.get()["modern"] = modern;
    return s;
}

// Falls back to an empty object, so contains() and value() work even when no "modern" key was
// stored.
json modernOf(const Settings& s) { return s.extra.get().value("modern", json::object()); }

} // namespace

TEST(UpscalerRows, TheFullRowOffersWhatTheMachineRuns) {
    // The order is part of the contract: the apply functions take an index into this list. Vendor
    // kinds come after the five common ones, so those keep indexes 0 to 4 everywhere.
    EXPECT_EQ(upscalerChoices(machine(UpscalerKind::Fsr1)),
              (std::vector<std::string>{"OFF", "FSR 1", "NIS", "SSAA", "TAA"}));
    // FSR 3 is missing because its flag is false, and the entries after it close up without a gap.
    EXPECT_EQ(upscalerChoices(machine(UpscalerKind::Xess, true, false, true)),
              (std::vector<std::string>{"OFF", "FSR 1", "NIS", "SSAA", "TAA", "DLSS", "XESS"}));
}

TEST(UpscalerRows, TheQualityRowShowsTheStepOrTheCustomScale) {
    struct Case {
        json modern;
        std::vector<std::string> texts;
        int current;
    };
    const std::vector<std::string> fsr1 = {"ULTRA QUALITY", "QUALITY", "BALANCED", "PERFORMANCE"};
    // A custom scale that lands on a step shows that step: 0.77 is FSR 1's ULTRA QUALITY, index 0,
    // and 0.3 is raised to the lower limit 0.5, which is PERFORMANCE, index 3. With a named step
    // the stored scale is ignored, so "balanced" stays at index 2 despite its 0.3.
    const Case cases[] = {
        {{{"upscaler", "fsr1"}, {"upscaleQuality", "custom"}, {"renderScale", 0.77}}, fsr1, 0},
        {{{"upscaler", "fsr1"}, {"upscaleQuality", "custom"}, {"renderScale", 0.3}}, fsr1, 3},
        {{{"upscaler", "fsr1"}, {"upscaleQuality", "balanced"}, {"renderScale", 0.3}}, fsr1, 2},
        {{{"upscaler", "taa"}, {"upscaleQuality", "native"}},
         {"NATIVE", "QUALITY", "BALANCED", "PERFORMANCE"},
         0},
        // A name no kind has, or a kind this machine cannot run: FSR 1's steps.
        {{{"upscaler", "dlss4"}, {"upscaleQuality", "quality"}}, fsr1, 1},
        {{{"upscaler", "xess"}, {"upscaleQuality", "quality"}}, fsr1, 1},
    };
    for (const Case& c : cases) {
        const auto [texts, current] = levelLabels(stored(c.modern), machine(UpscalerKind::Fsr1));
        EXPECT_EQ(texts, c.texts) << c.modern.dump();
        EXPECT_EQ(current, c.current) << c.modern.dump();
    }
    std::vector<std::string> custom = fsr1;
    custom.push_back("CUSTOM 80");
    // 0.8 is within FSR 1's range but equals no step, so a fifth entry with the percentage is
    // appended and selected, at index 4.
    const auto [texts, current] =
        levelLabels(stored({{"upscaler", "fsr1"}, {"upscaleQuality", "custom"}, {"renderScale", 0.8}}),
                    machine(UpscalerKind::Fsr1));
    EXPECT_EQ(texts, custom);
    EXPECT_EQ(current, 4);
}

TEST(UpscalerRows, ALevelShowsItsUpscalerAndStepInBothFlavours) {
    const UpscalerFacts xessMachine = machine(UpscalerKind::Xess, false, false, true);
    // The level outranks the stored "fsr1": it resolves to the machine's best kind, XeSS. The
    // short row still shows the level itself, index 2 in the order off, performance, balanced,
    // quality.
    const Settings s = stored({{"upscaleLevel", "balanced"}, {"upscaler", "fsr1"}});
    EXPECT_EQ(upscalerChoices(xessMachine)[size_t(currentUpscaler(s, xessMachine))], "XESS");
    const auto [texts, current] = levelLabels(s, xessMachine);
    EXPECT_EQ(texts[size_t(current)], "QUALITY"); // XeSS's 0.588
    EXPECT_EQ(currentSimpleChoice(s, xessMachine), 2);
}

TEST(UpscalerRows, ChoosingAnUpscalerWritesItsDefaultStepAndDropsTheLevel) {
    const UpscalerFacts m = machine(UpscalerKind::Fsr1, true);
    struct Case {
        const char* label;
        const char* upscaler;
        const char* quality;
    };
    const Case cases[] = {{"TAA", "taa", "native"}, {"DLSS", "dlss", "quality"}, {"SSAA", "ssaa", "x1.5"}};
    for (const Case& c : cases) {
        // The stored level makes FSR 1, this machine's best, the kind in use. No case picks FSR 1,
        // so each one is a real change, and the level is there to be dropped.
        Settings s = stored({{"upscaleLevel", "quality"}, {"upscaler", "off"}});
        const std::vector<std::string> labels = upscalerChoices(m);
        // A missing label would give labels.size(), an index off the list, which applies nothing,
        // so the checks below would then fail.
        const int index = int(std::find(labels.begin(), labels.end(), c.label) - labels.begin());
        applyUpscaler(s, index, m);
        const json modern = modernOf(s);
        EXPECT_EQ(modern.value("upscaler", ""), c.upscaler);
        EXPECT_EQ(modern.value("upscaleQuality", ""), c.quality);
        EXPECT_FALSE(modern.contains("upscaleLevel")) << c.label;
    }
    // The kind in use, or an index off the list, changes nothing.
    Settings s = stored({{"upscaler", "taa"}, {"upscaleQuality", "balanced"}});
    // Index 4 is TAA, already in use. Writing it again would reset the step to TAA's default
    // "native" and lose the stored "balanced".
    applyUpscaler(s, 4, m);
    applyUpscaler(s, 99, m);
    applyUpscaler(s, -1, m);
    EXPECT_EQ(modernOf(s).value("upscaleQuality", ""), "balanced");
}

TEST(UpscalerRows, AStepChosenUnderALevelKeepsTheLevelsUpscaler) {
    const UpscalerFacts m = machine(UpscalerKind::Taa);
    Settings s = stored({{"upscaleLevel", "performance"}, {"upscaler", "fsr1"}});
    // The level stood for TAA while "fsr1" lay unused beneath it. Dropping the level without also
    // storing "taa" would silently switch the upscaler.
    applyLevel(s, 1, m); // TAA's QUALITY
    json modern = modernOf(s);
    EXPECT_FALSE(modern.contains("upscaleLevel"));
    EXPECT_EQ(modern.value("upscaler", ""), "taa");
    EXPECT_EQ(modern.value("upscaleQuality", ""), "quality");
    // The CUSTOM entry is no step.
    Settings custom = stored({{"upscaler", "fsr1"}, {"upscaleQuality", "custom"}, {"renderScale", 0.8}});
    // FSR 1 has four steps, 0 to 3, so index 4 is the appended CUSTOM entry.
    applyLevel(custom, 4, m);
    EXPECT_EQ(modernOf(custom).value("upscaleQuality", ""), "custom");
}

TEST(UpscalerRows, TheShortRowPicksTheBestUpscalerAtEachLevel) {
    const UpscalerFacts m = machine(UpscalerKind::Taa);
    struct Case {
        int index;
        const char *level, *upscaler, *quality;
    };
    const Case cases[] = {{0, "off", "off", "native"},
                          {1, "performance", "taa", "performance"},
                          {2, "balanced", "taa", "balanced"},
                          {3, "quality", "taa", "quality"}};
    for (const Case& c : cases) {
        Settings s = stored(json::object());
        applySimpleChoice(s, c.index, m);
        const json modern = modernOf(s);
        EXPECT_EQ(modern.value("upscaleLevel", ""), c.level);
        EXPECT_EQ(modern.value("upscaler", ""), c.upscaler);
        EXPECT_EQ(modern.value("upscaleQuality", ""), c.quality);
        // Reading back must give the index just applied, or the menu would jump to another entry
        // after a choice.
        EXPECT_EQ(currentSimpleChoice(s, m), c.index);
    }
    // A choice no level matches shows the chosen upscaler as a fifth entry; it applies nothing.
    Settings s = stored({{"upscaler", "nis"}, {"upscaleQuality", "quality"}});
    // -1 means no level matches, so callers must not use it as an index unchecked.
    EXPECT_EQ(currentSimpleChoice(s, m), -1);
    EXPECT_EQ(simpleChoices(s, m).back(), "NIS");
    applySimpleChoice(s, 4, m);
    EXPECT_FALSE(modernOf(s).contains("upscaleLevel"));
    // Without a level, a stored choice that equals a level's is that level.
    EXPECT_EQ(currentSimpleChoice(stored({{"upscaler", "taa"}, {"upscaleQuality", "balanced"}}), m), 2);
}

TEST(UpscalerRows, ADlssTheRunMayNotUseShowsItsSubstitute) {
    // DLSS is present but not allowed, and TAA is the best kind.
    const UpscalerFacts m = machine(UpscalerKind::Taa, true, false, false, false);
    const Settings s = stored({{"upscaler", "dlss"}, {"upscaleQuality", "balanced"}});
    EXPECT_EQ(upscalerChoices(m)[size_t(currentUpscaler(s, m))], "TAA");
    const auto [texts, current] = levelLabels(s, m);
    EXPECT_EQ(texts[size_t(current)], "BALANCED");
}

TEST(UpscalerRows, BothFlavoursReadAndWriteThroughTheGameContext) {
    Settings settings = stored({{"upscaler", "off"}});
    GameContext context;
    // The context holds a pointer, so what the rows write shows up in the local settings, which
    // must outlive its use.
    context.settings = &settings;
    const std::vector<GraphicsOption> full = menuRows();
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].label, "UPSCALER");
    EXPECT_EQ(full[1].label, "QUALITY");
    const std::vector<std::string> kinds = full[0].values(context);
    EXPECT_EQ(kinds[size_t(full[0].current(context))], "OFF");
    full[0].apply(context, 4); // TAA: the fifth upscaler on every machine
    EXPECT_EQ(modernOf(settings).value("upscaler", ""), "taa");
    // The second row reads what the first just wrote: its list is now TAA's, at the default step.
    EXPECT_EQ(full[1].values(context)[size_t(full[1].current(context))], "NATIVE");
    const std::vector<GraphicsOption> simple = simpleMenuRows();
    ASSERT_EQ(simple.size(), 1u);
    EXPECT_EQ(simple[0].label, "UPSCALER");
    simple[0].apply(context, 0);
    EXPECT_EQ(simple[0].current(context), 0);
    EXPECT_EQ(modernOf(settings).value("upscaler", ""), "off");
}

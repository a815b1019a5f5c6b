/*
 * Checks the detail and HDR menu rows against the settings' "modern" JSON object. Each test puts a
 * value straight into that object and then uses the row's functions: values lists the choices,
 * current turns the stored text into an index, and apply stores the text for an index. A row made
 * once must follow later changes to the JSON, so the tests alter it between calls.
 */
#include "remastered/pipeline/modern_rows.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "remastered/settings/modern_settings.h"

using namespace vorn;
using namespace vorn::remastered;
using nlohmann::json;

namespace {

// ctx points at the settings member of the same object, so a copied Menu would still point at the
// first one's settings.
struct Menu {
    Settings settings;
    GameContext ctx;
    Menu() { ctx.settings = &settings; }
    json& modern() { return settings.extra.get()["modern"]; }
};

} // namespace

TEST(DetailRow, ShowsAndWritesTheDetail) {
    Menu m;
    const GraphicsOption row = detailMenuRow();
    EXPECT_EQ(row.label, "GRAPHIC DETAIL");
    EXPECT_EQ(row.values(m.ctx), (std::vector<std::string>{"MIN", "MEDIUM", "MAX"}));
    EXPECT_EQ(row.current(m.ctx), 2);
    m.modern() = {{"detail", "min"}};
    EXPECT_EQ(row.current(m.ctx), 0);
    m.modern() = {{"detail", "Medium"}}; // corrected to "max" by the reader
    EXPECT_EQ(row.current(m.ctx), 2);

    // MEDIUM writes "medium" and nothing else: the other keys stay and still win over the preset.
    m.modern() = {{"detailAuto", true}, {"ssao", 2}};
    row.apply(m.ctx, 1);
    EXPECT_EQ(m.modern(), (json{{"detailAuto", true}, {"ssao", 2}, {"detail", "medium"}}));
    EXPECT_EQ(row.current(m.ctx), 1);
    EXPECT_EQ(readModernSettings(m.settings).ssao, 2);
    // -1 and 3 lie just outside the three choices, 0 to 2; apply must ignore them and keep
    // "medium".
    for (int bad : {-1, 3}) {
        row.apply(m.ctx, bad);
        EXPECT_EQ(m.modern()["detail"], "medium") << bad;
    }
    // With a string where the object belongs, apply has to replace it by a new object.
    m.modern() = "broken";
    row.apply(m.ctx, 0);
    EXPECT_EQ(m.modern(), (json{{"detail", "min"}}));
}

TEST(HdrRow, OffersOnOnlyWhileItIsSet) {
    Menu m;
    const GraphicsOption row = hdrMenuRow();
    EXPECT_EQ(row.label, "HDR");
    m.modern() = {{"hdr", "on"}};
    EXPECT_EQ(row.values(m.ctx), (std::vector<std::string>{"AUTO", "OFF", "ON"}));
    EXPECT_EQ(row.current(m.ctx), 2);
    row.apply(m.ctx, 2); // choosing ON again stores nothing
    EXPECT_EQ(m.modern()["hdr"], "on");
    row.apply(m.ctx, 1);
    EXPECT_EQ(m.modern()["hdr"], "off");
    EXPECT_EQ(row.current(m.ctx), 1);
    EXPECT_EQ(row.values(m.ctx).size(), 2u);
    row.apply(m.ctx, 0);
    EXPECT_EQ(m.modern()["hdr"], "auto");

    // The match is case-sensitive: "On" counts as AUTO and does not bring back the third choice.
    m.modern() = {{"hdr", "On"}};
    EXPECT_EQ(row.current(m.ctx), 0);
    EXPECT_EQ(row.values(m.ctx).size(), 2u);
}

// A mistyped key does not stop the rows: they show the default.
TEST(DetailRow, AWrongTypeShowsTheDefault) {
    Menu m;
    m.modern() = {{"detail", 3}, {"hdr", {1, 2}}};
    EXPECT_NO_THROW(detailMenuRow().current(m.ctx));
    EXPECT_EQ(detailMenuRow().current(m.ctx), 2);
    EXPECT_EQ(hdrMenuRow().current(m.ctx), 0);
}

/*
 * Builds two option rows whose callbacks turn a stored settings string into a list index, and a
 * picked index back into a string. The index and the value list come from separate reads of the
 * same settings, so the order of entries must agree between them.
 */
#include "remastered/pipeline/modern_rows.h"

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "remastered/settings/modern_settings.h"

namespace vorn::remastered {
namespace {

constexpr const char* kDetails[3] = {"min", "medium", "max"};

int detailIndex(const GameContext& ctx) {
    const std::string detail = readModernSettings(*ctx.settings).detail;
    for (int i = 0; i < 3; ++i)
        if (detail == kDetails[i]) return i;
    // An unknown string counts as the last entry, so it shows as MAX.
    return 2;
}

int hdrIndex(const GameContext& ctx) {
    const std::string hdr = readModernSettings(*ctx.settings).hdr;
    // Index 2 is returned just when the values list also has its third entry.
    return hdr == "off" ? 1 : hdr == "on" ? 2 : 0;
}

} // namespace

GraphicsOption detailMenuRow() {
    GraphicsOption row;
    row.label = "GRAPHIC DETAIL";
    row.values = [](const GameContext&) { return std::vector<std::string>{"MIN", "MEDIUM", "MAX"}; };
    row.current = detailIndex;
    row.apply = [](GameContext& ctx, int index) {
        if (index >= 0 && index <= 2) setModernKey(*ctx.settings, "detail", std::string(kDetails[index]));
    };
    return row;
}

GraphicsOption hdrMenuRow() {
    GraphicsOption row;
    row.label = "HDR";
    row.values = [](const GameContext& ctx) {
        std::vector<std::string> v{"AUTO", "OFF"};
        if (readModernSettings(*ctx.settings).hdr == "on") v.push_back("ON");
        return v;
    };
    row.current = hdrIndex;
    row.apply = [](GameContext& ctx, int index) {
        // Picking index 2 writes nothing, since ON is listed while the setting already is "on".
        if (index == 0) setModernKey(*ctx.settings, "hdr", std::string("auto"));
        else if (index == 1) setModernKey(*ctx.settings, "hdr", std::string("off"));
    };
    return row;
}

} // namespace vorn::remastered

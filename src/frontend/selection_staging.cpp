/*
 * Finds the staging file and turns its parsed JSON into a SelectionStaging. Required values throw
 * when missing or malformed, while optional ones fall back to the struct's defaults and are
 * limited to their ranges. The caller reads and parses the file itself, and catches what is
 * thrown.
 */
#include "frontend/selection_staging.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "frontend/stage_backdrop.h"

namespace vorn::frontend {
namespace {

// A name that is joined to a folder must stay inside it.
std::string safeName(const nlohmann::json& value, const char* key) {
    std::string name = value.get<std::string>();
    if (!name.empty() && !isSafeAssetName(name))
        throw std::runtime_error(std::string("\"") + key + "\" \"" + name +
                                 "\" is absolute or climbs out of its folder");
    return name;
}

} // namespace

Mat4 SelectionStaging::transform() const { return stagingTransform(place, yaw); }

std::filesystem::path selectionStagingFile(const GameContext& ctx) {
    // The switch wins even when there is an override tree, and works without one.
    if (switches::nonEmpty(Switch::SelectionJson)) return switches::text(Switch::SelectionJson);
    if (!ctx.assets || ctx.assets->overrideRoot.empty()) return {};
    return ctx.assets->overrideRoot / "ui" / "selection.json";
}

SelectionStaging readSelectionStaging(const nlohmann::json& doc) {
    SelectionStaging s;
    // at() throws when the key is missing, unlike the value() calls below, which then use their
    // default.
    s.stage = safeName(doc.at("stage"), "stage");
    if (s.stage.empty()) throw std::runtime_error("\"stage\" is empty");
    const nlohmann::json& place = doc.at("place");
    if (!place.is_array() || place.size() != 3 ||
        !std::all_of(place.begin(), place.end(), [](const auto& e) { return e.is_number(); }))
        throw std::runtime_error("\"place\" is not three numbers");
    s.place = {place[0].get<float>(), place[1].get<float>(), place[2].get<float>()};
    s.yaw = doc.value("yaw", 0.0f);
    // Out-of-range levels are limited rather than refused: -0.5 becomes 0, and there is no upper
    // limit.
    s.spot = std::max(0.0f, doc.value("spot", 1.0f));
    s.beam = std::max(0.0f, doc.value("beam", 1.0f));
    // Lenient on purpose of the checks here: a "hide" that is no array is ignored, and entries
    // that are empty or not strings are skipped.
    if (const auto hide = doc.find("hide"); hide != doc.end() && hide->is_array())
        for (const nlohmann::json& name : *hide)
            if (name.is_string() && !name.get<std::string>().empty()) s.hide.push_back(name.get<std::string>());
    if (const auto marker = doc.find("marker"); marker != doc.end() && marker->is_object()) {
        const nlohmann::json& m = *marker;
        // The struct's own value serves as the default, so a marker object may name just some of
        // the fields. A shade of 1.4 becomes 1.
        s.shade = std::clamp(m.value("shade", s.shade), 0.0f, 1.0f);
        s.tint = std::clamp(m.value("tint", s.tint), 0.0f, 1.0f);
        s.drop = m.value("drop", s.drop);
        s.grow = std::max(0.5f, m.value("grow", s.grow));
        if (const auto mask = m.find("mask"); mask != m.end()) s.mask = safeName(*mask, "mask");
        s.maskPad = m.value("maskPad", s.maskPad);
    }
    return s;
}

} // namespace vorn::frontend

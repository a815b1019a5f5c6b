/*
 * Turns a script name into a newly made stage script through one table of makers, and answers an
 * unlisted name with a plain StageScript.
 */
#include "gameplay/scripts/script_kinds.h"

#include "app/core/log.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

const MakerTable<ScriptMaker>& stageScriptKinds() {
    // Filled by the lambda on the first call and shared by all later ones; a new kind needs its
    // line here.
    static const MakerTable<ScriptMaker> kinds = [] {
        MakerTable<ScriptMaker> t;
        t.add("stage1b", [](const std::string&) { return makeHelicopterScript(); });
        t.add("stage2b", [](const std::string&) { return makeDiscoScript(); });
        t.add("stage4b", [](const std::string&) { return makeDemolitionScript(); });
        t.add("stage4c", [](const std::string&) { return makeBulldozerScript(); });
        t.add("stage6b", [](const std::string&) { return makeReinforcementsScript(); });
        t.add("playroom", [](const std::string&) { return makePlayroomScript(); });
        return t;
    }();
    return kinds;
}

std::unique_ptr<StageScript> makeStageScript(const std::string& name) {
    // The maker is called anew each time, so two stages never share a script.
    if (const ScriptMaker* make = stageScriptKinds().maker(name)) return (*make)(name);
    // An empty name gets the plain script without a warning.
    if (!name.empty()) logWarn("stage script '{}' unknown", name);
    return std::make_unique<StageScript>();
}

} // namespace vorn::gameplay

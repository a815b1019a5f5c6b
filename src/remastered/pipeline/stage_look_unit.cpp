/*
 * Lets the Look switch win over the saved setting, with "off" turned into an empty name that skips
 * the load, and fills the grade once at init, which succeeds however the load went.
 */
#include "remastered/pipeline/stage_look_unit.h"

#include <cstring>

#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {

std::string stageLookName(const std::string& setting) {
    if (const char* v = switches::text(Switch::Look)) return std::strcmp(v, "off") == 0 ? std::string() : v;
    return setting;
}

bool StageLookUnit::init(ModernPipeline& pipeline, std::string&) {
    const std::string name = stageLookName(pipeline.settings().look);
    if (!name.empty()) grade_.load(pipeline.assetRoot(), name);
    return true;
}

std::unique_ptr<FramePassUnit> makeStageLookUnit() { return std::make_unique<StageLookUnit>(); }

} // namespace vorn::remastered

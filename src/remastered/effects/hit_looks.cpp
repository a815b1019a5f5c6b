#include "remastered/effects/hit_looks.h"

#include <algorithm>
#include <cstring>

#include "app/core/switches.h"
#include "shaders/modern.h"

namespace vorn::remastered {

HitLook defaultHitLook() {
    const char* v = switches::text(Switch::HitLook);
    return v && std::strcmp(v, "sprite") == 0 ? HitLook::Sprite : HitLook::Remaster;
}

const char* hitLookName(HitLook look) { return look == HitLook::Sprite ? "sprite" : "remaster"; }

float hitLifetime(const HitState& hit, HitLook look, const SheetCounts& sparks, const SheetCounts& finisher) {
    if (look == HitLook::Remaster) {
        const bool strong = hit.strong != 0 || hit.warp >= 2;
        return 0.5f * (strong ? 1.3f : 1.0f) * (hit.blocked ? 0.8f : 1.0f);
    }
    const SheetCounts& sheet = hit.strong == 0 ? sparks : finisher;
    const int n = std::max(0, sheet.frames - 1) / std::max(1, sheet.steps) + 1;
    return hit.lifetime * (float(n) + 0.5f) / float(n) + 0.01f;
}

void dropExpiredHits(std::vector<HitState>& hits, float now, HitLook look, const SheetCounts& sparks,
                     const SheetCounts& finisher) {
    std::erase_if(hits, [&](const HitState& h) { return now - h.birth > hitLifetime(h, look, sparks, finisher); });
}

shaders::ProgramText HitLooks::programText() {
    return {"modern.hit_looks", shaders::kHitLooksVS, shaders::kHitLooksFS, {}};
}

bool HitLooks::buildProgram() {
    if (built_) return true;
    const shaders::ProgramText t = programText();
    built_ = program.build(t.name, t.vertex, t.fragment, t.defines);
    return built_;
}

} // namespace vorn::remastered

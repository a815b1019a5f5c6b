#include "remastered/effects/hit_looks.h"

#include <algorithm>
#include <cmath>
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

Vec3 hitFlashLight(const HitState& hit, float age, const Vec3& eye, Vec3& position) {
    const Vec3 toEye = eye - hit.position;
    const float d = length(toEye);
    position = hit.position + (d > 0 ? toEye * (0.35f / d) : Vec3{});
    const bool strong = hit.strong != 0 || hit.warp > 1;
    const float peak = (strong ? 9.6f : 6.0f) * (hit.blocked ? 0.7f : 1.0f);
    const float decay = strong ? 0.098f : 0.07f;
    const float level = std::exp(-age / decay) * std::clamp(age / 0.008f + 0.3f, 0.0f, 1.0f);
    if (level < 0.01f) return {};
    const Vec3 tint = hit.blocked ? Vec3{0.45f, 0.65f, 1.0f} : Vec3{1.0f, 0.7f, 0.4f};
    return tint * (level * peak);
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

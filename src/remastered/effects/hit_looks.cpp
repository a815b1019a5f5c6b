#include "remastered/effects/hit_looks.h"

#include <cstring>

#include "app/core/switches.h"
#include "shaders/modern.h"

namespace vorn::remastered {

HitLook defaultHitLook() {
    const char* v = switches::text(Switch::HitLook);
    return v && std::strcmp(v, "sprite") == 0 ? HitLook::Sprite : HitLook::Remaster;
}

const char* hitLookName(HitLook look) { return look == HitLook::Sprite ? "sprite" : "remaster"; }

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

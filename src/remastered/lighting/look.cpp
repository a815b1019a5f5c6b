#include "remastered/lighting/look.h"

#include "remastered/settings/modern_settings.h"

namespace vorn::remastered {

Look Look::fromSettings(const ModernSettings& s) {
    Look l;
    l.exposure = s.exposure;
    l.exposureKey = s.exposureKey;
    l.exposureStrength = s.exposureStrength;
    l.exposureMin = s.exposureMin;
    l.exposureMax = s.exposureMax;
    l.vignette = s.vignette;
    l.grain = s.grain;
    l.dofStart = s.dofStart;
    l.dofMinStart = s.dofMinStart;
    l.dofBlur = s.dofBlur;
    return l;
}

LookExtras LookExtras::fromSettings(const ModernSettings& s) {
    LookExtras e;
    e.ssao = s.aoStrength;
    e.ssaoDirect = s.aoDirect;
    e.nearPlane = s.nearPlane;
    e.nearFade = s.nearFade;
    return e;
}

} // namespace vorn::remastered

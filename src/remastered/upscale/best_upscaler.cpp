#include "remastered/upscale/best_upscaler.h"

#include <GL/glew.h>

#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {

bool upscalerAvailable(UpscalerKind kind, std::string* why) {
    switch (kind) {
    case UpscalerKind::Off:
    case UpscalerKind::Fsr1:
    case UpscalerKind::Nis:
    case UpscalerKind::Ssaa:
    case UpscalerKind::Taa: return true;
    case UpscalerKind::Dlss:
        if (!dlssAllowed()) {
            if (why) *why = "turned off (TheVornRemastered --no-dlss)";
            return false;
        }
        return upscale::dlssAvailable(why);
    case UpscalerKind::Fsr3: return upscale::fsr3Available(why);
    case UpscalerKind::Xess: return upscale::xessAvailable(why);
    }
    if (why) *why = "not in this build yet";
    return false;
}

UpscalerKind pickBestUpscaler(const std::string& vendor, bool dlss, bool fsr3, bool xess) {
    const bool amd = vendor.find("ATI") != std::string::npos || vendor.find("AMD") != std::string::npos;
    if (dlss) return UpscalerKind::Dlss;
    if (!amd && xess) return UpscalerKind::Xess;
    if (fsr3) return UpscalerKind::Fsr3;
    if (xess) return UpscalerKind::Xess;
    return UpscalerKind::Fsr1;
}

UpscalerKind bestUpscaler() {
    static const UpscalerKind best = [] {
        const GLubyte* v = glGetString(GL_VENDOR);
        std::string vendor = v ? reinterpret_cast<const char*>(v) : "";
        return pickBestUpscaler(vendor, dlssAllowed() && upscale::dlssAvailable(nullptr),
                                upscale::fsr3Available(nullptr), upscale::xessAvailable(nullptr));
    }();
    return best;
}

} // namespace vorn::remastered::upscale

#include "remastered/upscale/upscaler_kind.h"

#include <atomic>
#include <cstring>

#include "app/core/switches.h"
#include "platform/paths.h"

namespace vorn::remastered::upscale {
namespace {
std::atomic<bool> g_dlssAllowed{false};
}

const char* upscalerKey(UpscalerKind kind) {
    switch (kind) {
    case UpscalerKind::Off: return "off";
    case UpscalerKind::Fsr1: return "fsr1";
    case UpscalerKind::Nis: return "nis";
    case UpscalerKind::Ssaa: return "ssaa";
    case UpscalerKind::Taa: return "taa";
    case UpscalerKind::Dlss: return "dlss";
    case UpscalerKind::Fsr3: return "fsr3";
    case UpscalerKind::Xess: return "xess";
    }
    return "off";
}

void setDlssAllowed(bool allowed) { g_dlssAllowed = allowed; }
// VORN_UPSCALER naming DLSS allows it for that run even after "--no-dlss".
bool dlssAllowed() {
    const char* forced = switches::text(Switch::Upscaler);
    if (forced && std::strlen(forced) >= 4 && std::strncmp(forced, "dlss", 4) == 0) return true;
    return g_dlssAllowed;
}

} // namespace vorn::remastered::upscale

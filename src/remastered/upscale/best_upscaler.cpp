/*
 * Tells whether a given upscaler can run here and picks the default one. The pick passes the
 * vendor libraries' availability answers and the GL vendor text to a rule without state of its
 * own. Its result is cached in an atomic, which later calls read without taking the mutex.
 */
#include "remastered/upscale/best_upscaler.h"

#include <GL/glew.h>

#include <atomic>
#include <cstring>
#include <mutex>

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

bool isAmdVendor(const char* v) { return v && (std::strstr(v, "ATI") != nullptr || std::strstr(v, "AMD") != nullptr); }

UpscalerKind pickBestUpscaler(const char* vendor, bool dlss, bool fsr3, bool xess) {
    const bool amd = isAmdVendor(vendor);
    if (dlss) return UpscalerKind::Dlss;
    // xess is tested twice so that an AMD text only lowers its rank: with fsr3 and xess both true,
    // AMD gets Fsr3 and others Xess, while xess alone wins on either.
    if (!amd && xess) return UpscalerKind::Xess;
    if (fsr3) return UpscalerKind::Fsr3;
    if (xess) return UpscalerKind::Xess;
    return UpscalerKind::Fsr1;
}

UpscalerKind bestUpscaler() {
    static std::mutex mutex;
    static std::atomic<int> decided{-1};
    const int known = decided.load(std::memory_order_acquire);
    if (known >= 0) return UpscalerKind(known);
    std::lock_guard lock(mutex);
    // A thread that waited for the lock may find the choice already made. The store happens under
    // the same mutex, so a relaxed read is enough here.
    if (decided.load(std::memory_order_relaxed) >= 0) return UpscalerKind(decided.load(std::memory_order_relaxed));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const UpscalerKind best = pickBestUpscaler(vendor, dlssAllowed() && upscale::dlssAvailable(nullptr),
                                               upscale::fsr3Available(nullptr), upscale::xessAvailable(nullptr));
    if (vendor) decided.store(int(best), std::memory_order_release);
    return best;
}

} // namespace vorn::remastered::upscale

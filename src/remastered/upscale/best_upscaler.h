#pragma once
// Which upscalers this machine can run, and the default vendor choice.
#include <string>

#include "remastered/upscale/upscaler_kind.h"

namespace vorn::remastered::upscale {

// Kinds off to taa always; dlss when allowed and its library can run (else the reason
// "turned off (TheVornRemastered --no-dlss)"); fsr3 and xess by their tests. why (may be
// null) receives the reason of a false answer.
bool upscalerAvailable(UpscalerKind kind, std::string* why);

// DLSS when allowed and available, else XeSS unless the GPU is AMD's, else FSR 3, else
// XeSS, else FSR 1. Decided at the first call made with an OpenGL context current and kept
// for the process; a call without a context (no vendor text) answers for "not AMD" and
// keeps nothing, so the next call with a context decides for good.
UpscalerKind bestUpscaler();

// The rule itself, for a vendor text (null or empty: no vendor) and the three answers.
UpscalerKind pickBestUpscaler(const char* glVendor, bool dlss, bool fsr3, bool xess);
bool isAmdVendor(const char* glVendor);

} // namespace vorn::remastered::upscale

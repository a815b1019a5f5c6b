#pragma once
// Which upscalers this machine can run, and the default vendor choice.
#include <string>

#include "remastered/upscale/upscaler_kind.h"

namespace vorn::remastered::upscale {

// Kinds off to taa always; dlss when allowed and its library can run; fsr3 and xess by
// their tests. why (may be null) receives the reason of a false answer.
bool upscalerAvailable(UpscalerKind kind, std::string* why);

// Decided at the first call (it reads the OpenGL vendor, so a context should be current) and
// kept: DLSS when allowed and available, else XeSS unless the GPU is AMD's, else FSR 3, else
// XeSS, else FSR 1.
UpscalerKind bestUpscaler();

// The rule itself, for a vendor text and the three answers.
UpscalerKind pickBestUpscaler(const std::string& glVendor, bool dlss, bool fsr3, bool xess);

} // namespace vorn::remastered::upscale

#pragma once
// The vocabulary of the upscaler choice.
#include <string>

namespace vorn::remastered::upscale {

enum class UpscalerKind : int { Off = 0, Fsr1 = 1, Nis = 2, Ssaa = 3, Taa = 4, Dlss = 5, Fsr3 = 6, Xess = 7 };

// "off", "fsr1", "nis", "ssaa", "taa", "dlss", "fsr3", "xess".
const char* upscalerKey(UpscalerKind kind);

// Whether DLSS may be offered: set once by the program entry ("--dlss", "--no-dlss");
// VORN_UPSCALER beginning with "dlss" allows it too.
void setDlssAllowed(bool allowed);
bool dlssAllowed();

} // namespace vorn::remastered::upscale

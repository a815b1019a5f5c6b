#pragma once
// What the FSR 3 backend decides by itself around FidelityFX's description records: the debug
// level and the flags it gives, the texts of FidelityFX's failures and messages, the one line
// of a backend's inputs and the description of a prepared context. The backend itself is made
// by makeFsr3.
#include <cstdint>
#include <string>
#include <string_view>

#include "remastered/upscale/bridged_backend.h"

namespace vorn::remastered::upscale {

// The run's FidelityFX debug level (VORN_FSR3_DEBUG, read once; 0 when unset or no number).
int fsr3DebugLevel();
// The upscale context's flags: high-dynamic-range input and automatic exposure (0x21); above
// debug level 0 also input checking and debug visualisation (0x280).
uint32_t fsr3ContextFlags(int debugLevel);
// The dispatch's flags: FidelityFX's debug view drawn into the output (1) above debug level 1.
uint32_t fsr3DispatchFlags(int debugLevel);

// "{call} failed ({result})" for a FidelityFX result other than 0, the result unsigned; empty
// for 0 (success).
std::string ffxFailure(std::string_view call, uint32_t result);

// A FidelityFX message as log text: every unit of the wide text below 128 kept, every other
// one written "?".
std::string fsr3MessageText(std::wstring_view message);
// The message callback given to FidelityFX with a debug level above 0: logs the message at
// warning level as "modern: FSR error: ..." (type 0) or "modern: FSR warning: ..." (any other).
void fsr3OnMessage(uint32_t type, const wchar_t* message);

// The line of what a backend hands FidelityFX, written once per backend at a debug level
// above 0: "modern: FSR given near ... far ... fov ... jitter (...) motion scale (...) dt ... ms".
class Fsr3InputsLine {
public:
    void note(const BackendFrame& frame, int debugLevel);

private:
    bool written_ = false;
};

// "FSR {version} {quality} ({w}x{h} to {W}x{H}) on {device}", the version "?" when the
// provider's query gave no name (null or empty).
std::string fsr3Description(const char* versionName, const QualityStep& step, const PrepareSizes& sizes,
                            std::string_view device);

} // namespace vorn::remastered::upscale

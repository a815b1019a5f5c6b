#pragma once
// What the XeSS backend decides by itself around XeSS's parameter records: the texts of XeSS's
// failures, the velocity scale it sets for a prepare and the description of a prepared
// context. The backend itself is made by makeXess.
#include <cstdint>
#include <string>
#include <string_view>

#include "remastered/upscale/bridged_backend.h"

namespace vorn::remastered::upscale {

// "{call} failed ({result})" for a negative XeSS result, the result signed; empty for 0 and
// above (XeSS's successes).
std::string xessFailure(std::string_view call, int32_t result);

// xessSetVelocityScale as the backend calls it: the context, then the factors on the motion
// image's two channels.
using XessSetVelocityScale = int32_t (*)(void* context, float x, float y);
// The prepare's velocity scale: the render width and height, so that motion kept in fractions
// of the render target reaches XeSS in render pixels. XeSS's result.
int32_t setXessVelocityScale(XessSetVelocityScale call, void* context, const PrepareSizes& sizes);

// "XeSS {version} {quality} ({w}x{h} to {W}x{H}) on {device}".
std::string xessDescription(std::string_view version, const QualityStep& step, const PrepareSizes& sizes,
                            std::string_view device);

} // namespace vorn::remastered::upscale

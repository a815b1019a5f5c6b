#pragma once
// HDR output and the monitor it goes to. This platform has no HDR swapchain, so no
// HdrOutput is ever made and every frame goes out in SDR; the record of the window's
// monitor is what the HDR decision would read.
namespace vorn::remastered {

struct MonitorInfo {
    float sdrWhite = 80.0f; // nits
    float peak = 0.0f;      // nits; 0: unknown
    bool hdrCapable = false;
};

class HdrOutput;

} // namespace vorn::remastered

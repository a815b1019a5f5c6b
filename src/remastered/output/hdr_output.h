#pragma once
// HDR output: the frame encoded for an HDR display (scRGB: linear 16-bit floats with 1.0 at
// 80 nits; HDR10: SMPTE ST 2084 over BT.2020 primaries in 10 bits) with the paper white the
// pipeline passes, into a texture a composition swapchain would show, and that frame written
// to a floating-point picture file (PFM) for inspection.
//
// An HDR frame reaches the screen only through a composition swapchain that takes one; the
// X server composes every window in 8-bit SDR, so opening the output is refused with its
// reason and the frame goes out in SDR through GL.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::remastered {

enum class HdrSpace { ScRgb, Hdr10 };

// The composition swapchain looked for on the window of the current GL context: false, with
// the reason, when there is none.
bool findHdrSwapchain(std::string& error);

class HdrEncoder {
public:
    HdrEncoder() = default;
    HdrEncoder(const HdrEncoder&) = delete;
    HdrEncoder& operator=(const HdrEncoder&) = delete;
    ~HdrEncoder();

    // "modern.hdrEncode"; false when it does not build.
    bool build();
    // Encodes the display-encoded texture (1.0 = paper white) of width x height into the
    // encoder's target, rows from the top as a swapchain's run. False with the reason.
    bool encode(GLuint texture, int width, int height, float paperNits, HdrSpace space, std::string& error);
    // Writes the target's frame as PFM; false with the reason.
    bool captureFrame(const std::string& path, std::string& error) const;
    const gl::Framebuffer& target() const { return target_; }

private:
    gl::Program program_;
    gl::Framebuffer target_;
    GLuint vao_ = 0;
    HdrSpace space_ = HdrSpace::ScRgb;
    bool encoded_ = false;
};

// VORN_HDR_DUMP (a file path) with VORN_HDR_DUMP_AT (a frame number; unset: the first frame
// presented in HDR): one frame that the HDR output presented, as its encoder holds it,
// written as PFM once a run; a due frame that no HDR output presented is told once instead.
class HdrFrameDump {
public:
    HdrFrameDump() = default;
    HdrFrameDump(std::string path, int atFrame) : path_(std::move(path)), at_(atFrame) {}
    static HdrFrameDump fromSwitches();
    bool pending() const { return !path_.empty() && !done_; }
    // After the output presented frame number `frame`: the capture and its line when due.
    void presented(const HdrEncoder& encoder, uint32_t frame, float paperWhite, float peakRatio);
    // A frame that went out without an HDR output: when due, the dump fails with the reason.
    void notPresented(uint32_t frame, const std::string& reason);

private:
    bool due(uint32_t frame) const { return pending() && (at_ < 0 || int64_t(frame) >= int64_t(at_)); }
    std::string path_;
    int at_ = -1;
    bool done_ = false;
};

// The PFM text of a picture: "PF\n<w> <h>\n-1.0\n" and little-endian float triples, the
// picture's bottom row first; rgb holds width x height triples, rows from the top.
std::string pfmOf(int width, int height, const std::vector<float>& rgb);

} // namespace vorn::remastered

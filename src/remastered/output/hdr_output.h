#pragma once
// HDR output: the frame encoded for an HDR display (scRGB: linear 16-bit floats with 1.0 at
// 80 nits; HDR10: SMPTE ST 2084 over BT.2020 primaries in 10 bits) with the paper white the
// pipeline passes, into a texture a composition swapchain would show, and that frame written
// to a floating-point picture file (PFM) for inspection.
//
// An HDR frame reaches the screen only through a composition swapchain that takes one; the
// X server composes every window in 8-bit SDR, so opening the output is refused with its
// reason and the frame goes out in SDR through GL.
#include <string>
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

// The PFM text of a picture: "PF\n<w> <h>\n-1.0\n" and little-endian float triples, the
// picture's bottom row first; rgb holds width x height triples, rows from the top.
std::string pfmOf(int width, int height, const std::vector<float>& rgb);

} // namespace vorn::remastered

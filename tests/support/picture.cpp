/*
 * Moves RGBA8 images between PNG files, the framebuffer and memory, and measures how far two of
 * them are apart. Files and framebuffer reads both end as four bytes per pixel with the top row
 * first, so a capture can be compared with a stored picture byte by byte. picturesMatch turns the
 * counts of comparePictures into a verdict and, when asked, a sentence for the failure message.
 */
#include "support/picture.h"

#include <GL/glew.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorn::test {

bool readPicture(const std::filesystem::path& file, Picture& out) {
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image add an opaque alpha where the file has none; n gets
    // the file's own channel count. On failure out keeps what it held.
    unsigned char* px = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!px) return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return true;
}

bool writePicture(const std::filesystem::path& file, const Picture& p) {
    std::error_code ec;
    // An error here is dropped because the write below then fails and returns false.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return stbi_write_png(file.string().c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4) != 0;
}

Picture readFramebuffer(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    p.rgba.resize(rows.size());
    const size_t stride = size_t(width) * 4;
    // OpenGL hands over the bottom row first, so rows swap ends: with a height of 480, row 0 takes
    // row 479.
    for (int y = 0; y < height; ++y)
        std::memcpy(&p.rgba[size_t(y) * stride], &rows[size_t(height - 1 - y) * stride], stride);
    return p;
}

PictureDifference comparePictures(const Picture& a, const Picture& b, int channelTolerance) {
    PictureDifference d;
    d.sameSize = a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size();
    if (!d.sameSize) return d;
    // Counts pixels, not channels: with a tolerance of 2, differences of 1, 0, 3 and 0 add one to
    // differing and make largest at least 3.
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        d.largest = std::max(d.largest, worst);
        if (worst > channelTolerance) ++d.differing;
    }
    return d;
}

bool picturesMatch(const Picture& a, const Picture& b, int channelTolerance, double maxShare, std::string* why) {
    const PictureDifference d = comparePictures(a, b, channelTolerance);
    const size_t pixels = size_t(a.width) * size_t(a.height);
    // The limit is inclusive: 640 x 480 is 307200 pixels, so a share of 0.001 lets 307 differ but
    // not 308.
    const bool ok = d.sameSize && double(d.differing) <= maxShare * double(pixels);
    if (why) {
        if (!d.sameSize)
            *why = "sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
                   std::to_string(b.width) + "x" + std::to_string(b.height);
        else
            *why = std::to_string(d.differing) + " of " + std::to_string(pixels) + " pixels differ by more than " +
                   std::to_string(channelTolerance) + " (largest difference " + std::to_string(d.largest) + ")";
    }
    return ok;
}

// x1 and y1 lie just outside the rectangle, which is clipped to the picture; alpha does not count.
size_t litPixels(const Picture& p, int x0, int y0, int x1, int y1, int threshold) {
    size_t n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            const uint8_t* c = p.at(x, y);
            if (std::max({c[0], c[1], c[2]}) > threshold) ++n;
        }
    return n;
}

} // namespace vorn::test

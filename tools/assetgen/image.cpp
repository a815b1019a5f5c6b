/*
 * Draws into RGBA byte images and encodes them in memory. Rectangles and letters all end in
 * Image::set, which drops pixels outside, so shapes may hang over an edge. Reading through
 * Image::at clamps to the border instead, which upscale2x needs. Letters are stb_easy_font quads
 * filled as rectangles.
 */
#include "assetgen/image.h"

#include <algorithm>
#include <cmath>

#include <stb/stb_image_write.h>

// Public-domain quad font of the stb collection; only some of its functions are used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace vorn::assetgen {

Image::Image(int w, int h, Rgba fill) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

// The image needs at least one pixel, as clamping to an empty range is undefined.
Rgba Image::at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Replaces the pixel with its alpha; nothing is blended.
void Image::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Image::fillRect(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

// The frame lies inside the rectangle: the last row is y + h - 1 and the last column x + w - 1.
void Image::frameRect(int x, int y, int w, int h, Rgba c) {
    fillRect(x, y, w, 1, c);
    fillRect(x, y + h - 1, w, 1, c);
    fillRect(x, y, 1, h, c);
    fillRect(x + w - 1, y, 1, h, c);
}

Rgba shade(Rgba c, int delta) {
    // The sum is made in int and clamped before narrowing, so 250 + 10 gives 255 instead of
    // wrapping to 4.
    auto ch = [delta](uint8_t v) { return uint8_t(std::clamp(int(v) + delta, 0, 255)); };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

namespace {

struct Quad {
    float x0, y0, x1, y1;
};

std::vector<Quad> letterQuads(char c) {
    // Characters outside printable ASCII have no quads, so they draw nothing and have no ink.
    if (c < 32 || c > 126) return {};
    char text[2] = {c, 0};
    float buffer[4 * 4 * 200]; // 200 quads of four 16-byte vertices: far above any letter
    const int quads = stb_easy_font_print(0, 0, text, nullptr, buffer, int(sizeof buffer));
    std::vector<Quad> out;
    for (int q = 0; q < quads; ++q) {
        // A vertex is x, y, z and a packed colour, four floats wide, so a quad takes 16 floats and
        // corner 2 starts at v[8].
        const float* v = &buffer[size_t(q) * 16];
        out.push_back({v[0], v[1], v[8], v[9]}); // corners 0 and 2
    }
    return out;
}

} // namespace

int letterAdvance(char c) {
    char text[2] = {c, 0};
    return stb_easy_font_width(text);
}

// Measured from the pen position, so a gap left of the ink counts too.
int letterInkWidth(char c) {
    float right = 0;
    for (const Quad& q : letterQuads(c)) right = std::max(right, q.x1);
    return int(std::ceil(right));
}

// Offsets and sizes are scaled alike: a quad from 1 to 4 at scale 2 starts at x + 2 and is 6 wide.
void drawLetter(Image& image, int x, int y, char c, int scale, Rgba colour) {
    for (const Quad& q : letterQuads(c))
        image.fillRect(x + int(q.x0) * scale, y + int(q.y0) * scale, int(q.x1 - q.x0) * scale, int(q.y1 - q.y0) * scale,
                       colour);
}

// The text stays on one line, since only x moves.
void drawText(Image& image, int x, int y, std::string_view text, int scale, Rgba colour) {
    for (char c : text) {
        drawLetter(image, x, y, c, scale, colour);
        x += letterAdvance(c) * scale;
    }
}

Image upscale2x(const Image& src) {
    Image dst(src.width * 2, src.height * 2);
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            // Sample centres of the small image at (x + 0.5) / 2 - 0.5.
            const float fx = (float(x) + 0.5f) / 2 - 0.5f, fy = (float(y) + 0.5f) / 2 - 0.5f;
            // Floor, not a plain cast: x = 0 gives fx = -0.25, so x0 = -1 and ax = 0.75, and at()
            // clamps column -1 to 0. For x = 1 the mix is three quarters of column 0 and one
            // quarter of column 1.
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            const float ax = fx - float(x0), ay = fy - float(y0);
            const Rgba p00 = src.at(x0, y0), p10 = src.at(x0 + 1, y0), p01 = src.at(x0, y0 + 1),
                       p11 = src.at(x0 + 1, y0 + 1);
            auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
                const float top = float(a) + (float(b) - float(a)) * ax;
                const float bottom = float(c) + (float(d) - float(c)) * ax;
                return uint8_t(std::lround(top + (bottom - top) * ay));
            };
            dst.set(x, y,
                    {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                     mix(p00.a, p10.a, p01.a, p11.a)});
        }
    return dst;
}

namespace {
// Appends rather than assigns, because stb may deliver a file in several pieces.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}
} // namespace

std::string pngBytes(const Image& image) {
    std::string out;
    // The last argument is the row stride in bytes; rows are packed without padding.
    stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    return out;
}

std::string tgaBytes(const Image& image) {
    std::string out;
    stbi_write_tga_to_func(append, &out, image.width, image.height, 4, image.pixels.data());
    return out;
}

std::string bmpBytes(const Image& image) {
    std::string out;
    stbi_write_bmp_to_func(append, &out, image.width, image.height, 4, image.pixels.data());
    return out;
}

} // namespace vorn::assetgen

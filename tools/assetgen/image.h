#pragma once
// RGBA images drawn in code and written through stb_image_write.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::assetgen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Image {
    Image(int width, int height, Rgba fill = {0, 0, 0, 0});
    int width;
    int height;
    std::vector<uint8_t> pixels; // RGBA rows, top row first

    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba c); // ignored outside the image
    void fillRect(int x, int y, int w, int h, Rgba c);
    void frameRect(int x, int y, int w, int h, Rgba c);
};

// A small deterministic pseudo-random sequence (the classic 214013 / 2531011 step).
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    int next() { // 0 .. 32767
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }
    int range(int lo, int hi) { return lo + next() % (hi - lo + 1); }

private:
    uint32_t state_;
};

Rgba shade(Rgba c, int delta); // brighter (delta > 0) or darker, alpha kept

// The pen advance of a letter of the built-in bitmap letters, in pixels at scale 1.
int letterAdvance(char c);
// The width of the letter's inked pixels at scale 1 (0 for a blank).
int letterInkWidth(char c);
// Draws a letter with its top-left at (x, y), each of its pixels scale x scale.
void drawLetter(Image& image, int x, int y, char c, int scale, Rgba colour);
void drawText(Image& image, int x, int y, std::string_view text, int scale, Rgba colour);

// Twice the size, bilinear (the "upscaled" copies of the originals).
Image upscale2x(const Image& image);

std::string pngBytes(const Image& image);
std::string tgaBytes(const Image& image);
std::string bmpBytes(const Image& image);

} // namespace vorn::assetgen

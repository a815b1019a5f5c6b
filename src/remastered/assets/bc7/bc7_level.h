#pragma once
// Whole images through the block codec: a level's texels into BC7 blocks on a few
// encoder threads, blocks back into texels, and the loss between the two.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "remastered/assets/bc7/bc7_encoder.h"

namespace vorn::remastered {

// The encoder threads one level may use: a quarter of the hardware threads, at least 1
// (two images are compressed at a time).
int bc7LevelWorkers();

// BC7 blocks in rows, ceil(width / 4) x ceil(height / 4) x 16 bytes, of RGBA8 texels in
// rows. Blocks that reach past the image repeat its last column and row. The level is
// shared by min(max(1, block rows / 8), max(1, workers)) threads that take 8 block rows at
// a time; with one, the calling thread encodes it. Empty for a side below 1.
std::vector<uint8_t> encodeBc7Level(const uint8_t* texels, int width, int height, const Bc7Params& params, int workers);
// The threads encodeBc7Level uses for a level of that height.
int bc7LevelThreads(int height, int workers);

// RGBA8 texels of a width x height level from its blocks (the texels inside the image).
std::vector<uint8_t> decodeBc7Level(const uint8_t* blocks, int width, int height);

// PSNR (dB) of the colour and of the alpha bytes of a decoded image against its source;
// 99 where nothing was lost.
struct Bc7Loss {
    double psnrRgb = 99;
    double psnrAlpha = 99;
};
Bc7Loss measureBc7Loss(const uint8_t* source, const uint8_t* decoded, size_t texels);

} // namespace vorn::remastered

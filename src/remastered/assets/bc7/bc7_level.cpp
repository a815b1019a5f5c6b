/*
 * Encodes a whole RGBA image into rows of 16-byte BC7 blocks, decodes such blocks back to texels
 * and measures the loss between two images. For encoding, one LevelJob is shared by all workers,
 * which claim chunks of block rows from its atomic counter. Each chunk goes to one worker and
 * covers its own stretch of the output, so the writes need no lock. The tables are built before
 * the first block, and the workers are joined before the job and its buffer leave scope.
 */
#include "remastered/assets/bc7/bc7_level.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "platform/system.h"
#include "platform/threads.h"
#include "remastered/assets/bc7/bc7_decoder.h"

namespace vorn::remastered {
namespace {

constexpr int kRowsPerChunk = 8;

struct LevelJob {
    const uint8_t* texels;
    int width, height, blocksWide;
    const Bc7Params* params;
    uint8_t* out;
    std::atomic<int> nextRow{0};
    int blockRows;
};

// Coordinates past the right or bottom edge are clamped, so partial blocks repeat the last column
// or row: at width 6 the second block reads columns 4, 5, 5, 5.
void encodeRows(const LevelJob& job, int first, int end) {
    uint8_t block[64];
    for (int by = first; by < end; ++by)
        for (int bx = 0; bx < job.blocksWide; ++bx) {
            for (int j = 0; j < 4; ++j) {
                const int y = std::min(job.height - 1, 4 * by + j);
                for (int i = 0; i < 4; ++i) {
                    const int x = std::min(job.width - 1, 4 * bx + i);
                    const uint8_t* src = job.texels + (size_t(y) * size_t(job.width) + size_t(x)) * 4;
                    std::copy(src, src + 4, block + 4 * (4 * j + i));
                }
            }
            encodeBc7Block(job.out + (size_t(by) * size_t(job.blocksWide) + size_t(bx)) * 16, block, *job.params);
        }
}

void encoderThread(LevelJob& job) {
    // Below the game's main thread and the loader while a stage loads.
    const platform::BelowNormalPriority below;
    for (;;) {
        // With 20 block rows the claims are 0..7, 8..15 and 16..19; later claims start past the
        // end and stop the thread.
        const int r = job.nextRow.fetch_add(kRowsPerChunk);
        if (r >= job.blockRows) break;
        encodeRows(job, r, std::min(r + kRowsPerChunk, job.blockRows));
    }
}

double psnr(double squaredError, double samples) {
    // Identical images would divide by zero, so they report 99 instead of infinity.
    if (squaredError <= 0) return 99.0;
    // 65025 is 255 squared, the largest squared difference; a mean squared error of 1 gives about
    // 48.1 dB.
    return 10.0 * std::log10(65025.0 / (squaredError / samples));
}

} // namespace

int bc7LevelWorkers() {
    // A quarter of the hardware threads, worked out once: 16 give 4, and 2 give 0, which is raised
    // to 1.
    static const int workers = std::max(1, platform::hardwareThreads() / 4);
    return workers;
}

int bc7LevelThreads(int height, int workers) {
    const int blockRows = (height + 3) / 4;
    // Each thread needs a full chunk of rows: height 256 is 64 block rows and allows 8 threads,
    // height 40 is 10 and allows one.
    return std::min(std::max(1, blockRows / kRowsPerChunk), std::max(1, workers));
}

std::vector<uint8_t> encodeBc7Level(const uint8_t* texels, int width, int height, const Bc7Params& params,
                                    int workers) {
    if (width < 1 || height < 1 || !texels) return {};
    initBc7Tables();
    LevelJob job;
    job.texels = texels;
    job.width = width;
    job.height = height;
    job.blocksWide = (width + 3) / 4;
    job.blockRows = (height + 3) / 4;
    job.params = &params;
    // Sized in full beforehand, as workers write through a raw pointer and the vector must not
    // reallocate. A 6 x 6 image takes 2 * 2 * 16 = 64 bytes.
    std::vector<uint8_t> out(size_t(job.blocksWide) * size_t(job.blockRows) * 16);
    job.out = out.data();
    const int threads = bc7LevelThreads(height, workers);
    // A single worker runs on the calling thread, at that thread's own priority.
    if (threads == 1) {
        encodeRows(job, 0, job.blockRows);
        return out;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) pool.push_back(platform::startThread([&job] { encoderThread(job); }));
    for (std::thread& t : pool) t.join();
    return out;
}

// Expects the block order encodeBc7Level writes, and as many blocks as the rounded-up size needs.
std::vector<uint8_t> decodeBc7Level(const uint8_t* blocks, int width, int height) {
    if (width < 1 || height < 1 || !blocks) return {};
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, 0);
    const int blocksWide = (width + 3) / 4, blockRows = (height + 3) / 4;
    uint8_t texels[64];
    for (int by = 0; by < blockRows; ++by)
        for (int bx = 0; bx < blocksWide; ++bx) {
            decodeBc7Block(blocks + (size_t(by) * size_t(blocksWide) + size_t(bx)) * 16, texels);
            // Texels beyond the image edge exist only as block padding and are dropped.
            for (int j = 0; j < 4 && 4 * by + j < height; ++j)
                for (int i = 0; i < 4 && 4 * bx + i < width; ++i)
                    std::copy(texels + 4 * (4 * j + i), texels + 4 * (4 * j + i) + 4,
                              out.data() + ((size_t(4 * by + j) * size_t(width)) + size_t(4 * bx + i)) * 4);
        }
    return out;
}

Bc7Loss measureBc7Loss(const uint8_t* source, const uint8_t* decoded, size_t texels) {
    double rgb = 0, alpha = 0;
    for (size_t i = 0; i < texels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = double(source[4 * i + c]) - double(decoded[4 * i + c]);
            rgb += d * d;
        }
        const double d = double(source[4 * i + 3]) - double(decoded[4 * i + 3]);
        alpha += d * d;
    }
    const double n = double(std::max<size_t>(texels, 1));
    // Colour has three samples per texel and alpha one, so each mean is taken over its own count.
    return {psnr(rgb, 3 * n), psnr(alpha, n)};
}

} // namespace vorn::remastered

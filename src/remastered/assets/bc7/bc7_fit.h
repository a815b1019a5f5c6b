#pragma once
// The numeric core of the BC7 encoder: for the pixels of one subset of a block and one
// mode shape, two endpoints, their p-bits and one index per pixel with the lowest weighted
// error. The only shared data are lookup tables that initBc7Tables builds once; afterwards
// any number of threads may fit cells at once.
#include <cstdint>

#include "remastered/assets/bc7/bc7_format.h"

namespace vorn::remastered {

enum class Bc7PBits : uint8_t { PerEndpoint, Shared, None };

// The shape of a mode as the fitter sees it (modes 1, 5, 6 and 7).
struct Bc7Shape {
    int mode = 0;
    const uint8_t* weights = nullptr; // the standard interpolation weights
    int count = 0;                    // N: 4, 8 or 16
    float leastSquares[16][4] = {};   // per weight, w = weight / 64: w², (1 - w) w, (1 - w)², w
    int bits = 0;                     // component bits without the p-bit
    Bc7PBits pbits = Bc7PBits::None;
};

// The shape of mode 1, 5 (its colour part), 6 or 7; valid after initBc7Tables.
const Bc7Shape& bc7Shape(int mode);

// One fitting job.
struct Bc7Cell {
    uint8_t pixels[16][4] = {}; // RGBA, the subset's pixels in block order
    int count = 0;              // 1 to 16
    const Bc7Shape* shape = nullptr;
    bool alpha = false; // fitted on four channels, else on red, green and blue
    bool perceptual = false;
    uint32_t weights[4] = {1, 1, 1, 1}; // the block's effective channel weights w0..w3
};

// The best solution seen by a fit.
struct Bc7CellResult {
    uint64_t error = UINT64_MAX;
    uint8_t first[4] = {}, second[4] = {}; // endpoint codes without their p-bits
    uint32_t pbits[2] = {};                // equal when shared
    uint8_t selectors[16] = {};            // one per pixel of the cell
};

struct Bc7SingleColor {
    uint8_t lo = 0, hi = 0;
    uint16_t error = 0;
};

// Built once by initBc7Tables, read-only afterwards.
extern float bc7Mode1Midpoints[64][2];
extern float bc7Mode7Midpoints[32][2];
extern float bc7Mode5Midpoints[128];
extern Bc7SingleColor bc7Mode1SingleColor[256][2];
extern Bc7SingleColor bc7Mode7SingleColor[256][4]; // entry 2 p(hi) + p(lo)

// Builds the tables; does nothing once they are built (safe to call from several threads).
void initBc7Tables();

// The colour part of the error metric: with the perceptual metric, weighted differences
// of luma and of the red and blue differences from it (arithmetic shifts of signed
// values); otherwise weighted channel differences. Inline: it is the encoder's inner loop.
inline uint32_t bc7ColorDistance(const uint8_t a[4], const uint8_t b[4], bool perceptual, const uint32_t weights[4]) {
    const int dr = int(a[0]) - int(b[0]), dg = int(a[1]) - int(b[1]), db = int(a[2]) - int(b[2]);
    if (perceptual) {
        const int dy = 109 * dr + 366 * dg + 37 * db;
        const int y = dy >> 8;
        const int cr = (512 * dr - dy) >> 8;
        const int cb = (512 * db - dy) >> 8;
        return weights[0] * uint32_t(y * y) + weights[1] * uint32_t(cr * cr) + weights[2] * uint32_t(cb * cb);
    }
    return weights[0] * uint32_t(dr * dr) + weights[1] * uint32_t(dg * dg) + weights[2] * uint32_t(db * db);
}

// A colour as the metric sees it, so that a pixel's side of the metric is worked out once
// for all the palette entries it is held against: perceptual, luma Y = 109 R + 366 G + 37 B
// and 512 R - Y, 512 B - Y (the differences of two points, shifted right by 8, are exactly
// the metric's dY, dCr and dCb); otherwise R, G and B.
struct Bc7MetricPoint {
    int m[3];
    int a;
};

inline Bc7MetricPoint bc7MetricPoint(const uint8_t c[4], bool perceptual) {
    if (!perceptual) return {{c[0], c[1], c[2]}, c[3]};
    const int y = 109 * c[0] + 366 * c[1] + 37 * c[2];
    return {{y, 512 * c[0] - y, 512 * c[2] - y}, c[3]};
}

// bc7ColorDistance of the two colours, from their metric points.
template <bool Perceptual>
inline uint32_t bc7MetricDistance(const Bc7MetricPoint& p, const Bc7MetricPoint& q, const uint32_t weights[4]) {
    constexpr int shift = Perceptual ? 8 : 0;
    const int d0 = (p.m[0] - q.m[0]) >> shift, d1 = (p.m[1] - q.m[1]) >> shift, d2 = (p.m[2] - q.m[2]) >> shift;
    return weights[0] * uint32_t(d0 * d0) + weights[1] * uint32_t(d1 * d1) + weights[2] * uint32_t(d2 * d2);
}

// The whole metric of a pixel against a palette entry: the colour distance, plus w3 dA²
// in alpha cells.
inline uint32_t bc7PixelError(const Bc7Cell& cell, const uint8_t pixel[4], const uint8_t entry[4]) {
    uint32_t e = bc7ColorDistance(pixel, entry, cell.perceptual, cell.weights);
    if (cell.alpha) {
        const int da = int(pixel[3]) - int(entry[3]);
        e += cell.weights[3] * uint32_t(da * da);
    }
    return e;
}

// The whole fit; the result holds the best solution and its error is returned.
uint64_t fitBc7Cell(int mode, const Bc7Cell& cell, Bc7CellResult& result);
// Quantises two endpoints (channels in 0..1), picks p-bits and evaluates unless the result
// already holds the same codes.
uint64_t quantizeBc7Endpoints(int mode, const float first[4], const float second[4], const Bc7Cell& cell,
                              Bc7CellResult& result);
// Chooses each pixel's index and sums the error; replaces the result when strictly better.
// Returns the result's error.
uint64_t evaluateBc7Solution(const uint8_t first[4], const uint8_t second[4], const uint32_t pbits[2],
                             const Bc7Cell& cell, Bc7CellResult& result);
// The endpoints (0..255) of index 0 and of the last index that fit the selectors best.
void fitBc7LeastSquares(const Bc7Cell& cell, const uint8_t selectors[16], float first[4], float last[4]);
// The same for one channel of any pixels.
void bc7LeastSquaresChannel(const Bc7Shape& shape, const uint8_t (*pixels)[4], int count, int channel,
                            const uint8_t selectors[16], float& first, float& last);
// The single-colour solutions of modes 1 and 7; they overwrite the result.
uint64_t packBc7SingleColor1(int r, int g, int b, const Bc7Cell& cell, Bc7CellResult& result);
uint64_t packBc7SingleColor7(int r, int g, int b, int a, const Bc7Cell& cell, Bc7CellResult& result);

} // namespace vorn::remastered

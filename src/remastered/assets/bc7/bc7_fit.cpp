/*
 * Finds, for one group of up to 16 pixels, quantised endpoints, p-bits and indices with a small
 * error. The tables and mode shapes are built once and must be in place before a fit, because
 * rounding, palettes and flat colours all read them. fitBc7Cell estimates floating endpoints,
 * quantizeBc7Endpoints rounds them to codes, and evaluateBc7Solution turns the codes into a
 * palette, gives each pixel an index and sums the error. One Bc7CellResult is handed down this
 * chain and gives way only to a strictly better candidate, except in the single-colour packers,
 * which overwrite it.
 */
#include "remastered/assets/bc7/bc7_fit.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn::remastered {

float bc7Mode1Midpoints[64][2];
float bc7Mode7Midpoints[32][2];
float bc7Mode5Midpoints[128];
Bc7SingleColor bc7Mode1SingleColor[256][2];
Bc7SingleColor bc7Mode7SingleColor[256][4];

namespace {

// Indexed by mode number; entries 0, 2, 3 and 4 are never built and keep null weights and a count
// of 0.
Bc7Shape gShapes[8];

// The top bits are repeated in the freed low bits, so that 0 stays 0 and the largest code reaches
// 255: expand6(63) = 252 | 3 = 255, while expand6(62) = 248 | 3 = 251.
inline int expand6(int v) { return (v << 2) | (v >> 4); }
inline int expand7(int v) { return (v << 1) | (v >> 6); }

void makeShape(int mode, int indexBits, int bits, Bc7PBits pbits) {
    Bc7Shape& s = gShapes[mode];
    s.mode = mode;
    s.weights = bc7Weights(indexBits);
    s.count = 1 << indexBits;
    s.bits = bits;
    s.pbits = pbits;
    for (int i = 0; i < s.count; ++i) {
        // w is the share of the second endpoint. Weight 0 gives the row 0, 0, 1, 0 and weight 64
        // the row 1, 0, 0, 1; with the products stored, a refit only has to add up one row per
        // pixel.
        const float w = float(s.weights[i]) / 64.0f;
        s.leastSquares[i][0] = w * w;
        s.leastSquares[i][1] = (1.0f - w) * w;
        s.leastSquares[i][2] = (1.0f - w) * (1.0f - w);
        s.leastSquares[i][3] = w;
    }
}

// The endpoint pair (lo in the outer loop, hi in the inner, the first best kept) whose
// colour comes closest to the value c.
template <class Colour>
Bc7SingleColor bestPair(int c, int codes, Colour colour) {
    int best = INT32_MAX;
    Bc7SingleColor entry;
    for (int lo = 0; lo < codes; ++lo)
        for (int hi = 0; hi < codes; ++hi) {
            const int v = colour(lo, hi);
            const int e = (v - c) * (v - c);
            // An error is at most 255 * 255 = 65025, so it fits the 16 bits of the entry.
            if (e < best) best = e, entry = {uint8_t(lo), uint8_t(hi), uint16_t(e)};
        }
    return entry;
}

void buildTables() {
    // Index bits, component bits and p-bit kind per mode. Mode 6 has 7 bits plus a p-bit, which
    // make a full 8-bit value that needs no widening.
    makeShape(1, 3, 6, Bc7PBits::Shared);
    makeShape(5, 2, 7, Bc7PBits::None);
    makeShape(6, 4, 7, Bc7PBits::PerEndpoint);
    makeShape(7, 2, 5, Bc7PBits::PerEndpoint);
    // With the p-bit fixed, neighbouring codes are 2q + p and 2(q + 1) + p, and the entry is the
    // value halfway between them: q = 0, p = 0 widens to 0 and 4 and stores 2/255. The last entry
    // is 1, which no clamped input exceeds, so q cannot step past 63.
    for (int q = 0; q < 64; ++q)
        for (int p = 0; p < 2; ++p)
            bc7Mode1Midpoints[q][p] =
                q == 63 ? 1.0f : (float(expand7(2 * q + p)) / 255.0f + float(expand7(2 * (q + 1) + p)) / 255.0f) * 0.5f;
    // The same for 5-bit codes: q = 0 lies between 0 and 8 with p-bit 0 (4/255), and between 4 and
    // 12 with p-bit 1 (8/255).
    for (int q = 0; q < 32; ++q)
        for (int p = 0; p < 2; ++p)
            bc7Mode7Midpoints[q][p] =
                q == 31 ? 1.0f : (float(expand6(2 * q + p)) / 255.0f + float(expand6(2 * (q + 1) + p)) / 255.0f) * 0.5f;
    // Without a p-bit neighbouring codes are one apart: 0 and 1 widen to 0 and 2, so the first
    // midpoint is 1/255.
    for (int q = 0; q < 128; ++q)
        bc7Mode5Midpoints[q] = q == 127 ? 1.0f : (float(expand7(q)) / 255.0f + float(expand7(q + 1)) / 255.0f) * 0.5f;
    // Flat subsets: the endpoint pair whose colour at the single-colour index (2 of the
    // 3-bit weights, 1 of the 2-bit weights) comes closest to each 8-bit value.
    for (int c = 0; c < 256; ++c) {
        // Each entry scans 64 * 64 = 4096 pairs, over two million for this table, which is why the
        // work is done once and not per cell.
        for (int p = 0; p < 2; ++p)
            bc7Mode1SingleColor[c][p] = bestPair(
                c, 64, [p](int lo, int hi) { return (expand7(2 * lo + p) * 46 + expand7(2 * hi + p) * 18 + 32) >> 6; });
        // The low bit of i is the p-bit of lo and the high bit that of hi; packBc7SingleColor7
        // takes its choice apart in the same way.
        for (int i = 0; i < 4; ++i)
            bc7Mode7SingleColor[c][i] = bestPair(c, 32, [plo = i & 1, phi = i >> 1](int lo, int hi) {
                return (expand6(2 * lo + plo) * 43 + expand6(2 * hi + phi) * 21 + 32) >> 6;
            });
    }
}

std::once_flag gTablesOnce;

// The 8-bit endpoint of a code and its p-bit in the cell's shape.
inline int endpointValue(const Bc7Shape& s, int code, uint32_t pbit) {
    // The p-bit argument is ignored in this case.
    if (s.pbits == Bc7PBits::None) return bc7Expand(code, s.bits);
    // The p-bit becomes the lowest bit before widening. In mode 1, code 40 with p-bit 1 is 81 in 7
    // bits, which widens to 162 | 1 = 163.
    return bc7Expand((code << 1) | int(pbit), s.bits + 1);
}

// Marks a result as holding no solution, so that no quantisation is taken for its own.
inline void resetResult(Bc7CellResult& r) {
    // The largest error lets the first evaluated candidate in, and p-bits that are neither 0 nor 1
    // keep holds from matching the stale codes.
    r.error = UINT64_MAX;
    r.pbits[0] = r.pbits[1] = UINT32_MAX;
}

// The p-bits are compared too, since the same codes with other p-bits widen to other endpoints.
inline bool holds(const Bc7CellResult& r, const uint8_t first[4], const uint8_t second[4], const uint32_t pbits[2]) {
    return r.pbits[0] == pbits[0] && r.pbits[1] == pbits[1] && std::equal(first, first + 4, r.first) &&
           std::equal(second, second + 4, r.second);
}

// Every palette entry for every pixel under the perceptual metric; each pixel takes the
// first entry of the smallest error. The errors of all entries are worked out before the
// smallest is looked for, which lets the vectoriser take the entries eight at a time where
// the processor has AVX2.
__attribute__((target_clones("avx2", "default"))) uint64_t selectPerceptual(const Bc7MetricPoint* entries, int n,
                                                                            const Bc7MetricPoint* points, int count,
                                                                            const uint32_t weights[4],
                                                                            uint32_t alphaWeight, uint8_t* selectors) {
    int m0[16], m1[16], m2[16], ma[16];
    // Slots past n repeat entry 0, so that the error loop can run over a fixed 16 entries without
    // reading unset ones.
    for (int i = 0; i < 16; ++i) {
        const Bc7MetricPoint& e = entries[i < n ? i : 0];
        m0[i] = e.m[0], m1[i] = e.m[1], m2[i] = e.m[2], ma[i] = e.a;
    }
    const uint32_t w0 = weights[0], w1 = weights[1], w2 = weights[2];
    uint64_t total = 0;
    for (int p = 0; p < count; ++p) {
        const Bc7MetricPoint& px = points[p];
        uint32_t e[16];
        for (int i = 0; i < 16; ++i) {
            // The shift comes after the subtraction and rounds towards minus infinity (-1 >> 8 is
            // -1, but 1 >> 8 is 0). Pixel minus entry must therefore keep this order to agree with
            // bc7ColorDistance.
            const int d0 = (px.m[0] - m0[i]) >> 8, d1 = (px.m[1] - m1[i]) >> 8, d2 = (px.m[2] - m2[i]) >> 8;
            const int da = px.a - ma[i];
            e[i] = w0 * uint32_t(d0 * d0) + w1 * uint32_t(d1 * d1) + w2 * uint32_t(d2 * d2) +
                   alphaWeight * uint32_t(da * da);
        }
        uint32_t best = e[0];
        int chosen = 0;
        // Only the first n errors compete, so a padding slot can never become a selector.
        for (int i = 1; i < n; ++i)
            if (e[i] < best) best = e[i], chosen = i;
        selectors[p] = uint8_t(chosen);
        total += best;
    }
    return total;
}

} // namespace

// The reference points into static storage, so a cell may keep its address; mode must lie in 0..7.
const Bc7Shape& bc7Shape(int mode) { return gShapes[mode]; }

// A thread that arrives while another is building waits here until the tables are complete.
void initBc7Tables() { std::call_once(gTablesOnce, buildTables); }

uint64_t evaluateBc7Solution(const uint8_t first[4], const uint8_t second[4], const uint32_t pbits[2],
                             const Bc7Cell& cell, Bc7CellResult& result) {
    const Bc7Shape& s = *cell.shape;
    const int n = s.count;
    int e0[4], e1[4];
    for (int c = 0; c < 4; ++c) {
        // All four channels are widened even for a cell without alpha; the error then leaves the
        // fourth out, so its value does not matter.
        e0[c] = endpointValue(s, first[c], pbits[0]);
        e1[c] = endpointValue(s, second[c], pbits[1]);
    }
    uint8_t palette[16][4];
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) palette[i][c] = uint8_t(bc7Interpolate(e0[c], e1[c], s.weights[i]));

    uint8_t selectors[16];
    uint64_t total = 0;
    if (cell.perceptual) {
        Bc7MetricPoint entries[16], points[16];
        for (int i = 0; i < n; ++i) entries[i] = bc7MetricPoint(palette[i], true);
        for (int p = 0; p < cell.count; ++p) points[p] = bc7MetricPoint(cell.pixels[p], true);
        total =
            selectPerceptual(entries, n, points, cell.count, cell.weights, cell.alpha ? cell.weights[3] : 0, selectors);
    } else {
        // The palette entries lie along a line, so each pixel is projected on the line from the
        // first entry to the last and only the two entries around that spot are measured.
        const int channels = cell.alpha ? 4 : 3;
        int d[4] = {};
        int dd = 0;
        for (int c = 0; c < channels; ++c) {
            d[c] = int(palette[n - 1][c]) - int(palette[0][c]);
            dd += d[c] * d[c];
        }
        // The small constant keeps the division finite when both ends are equal. Then t is 0 as
        // well, and the pixel compares entries 0 and 1, which are the same.
        const float f = float(n) / (float(dd) + 1.25e-6f);
        for (int p = 0; p < cell.count; ++p) {
            int t = 0;
            for (int c = 0; c < channels; ++c) t += (int(cell.pixels[p][c]) - int(palette[0][c])) * d[c];
            // With n = 4 and a pixel 0.4 of the way along, 1.6 + 0.5 truncates to 2, so entries 2
            // and 1 are compared. The lower bound of 1 keeps s1 - 1 inside the palette.
            const int s1 = std::clamp(int(float(t) * f + 0.5f), 1, n - 1);
            const uint32_t at = bc7PixelError(cell, cell.pixels[p], palette[s1]);
            const uint32_t below = bc7PixelError(cell, cell.pixels[p], palette[s1 - 1]);
            // A tie goes to the higher index.
            if (below < at) {
                selectors[p] = uint8_t(s1 - 1);
                total += below;
            } else {
                selectors[p] = uint8_t(s1);
                total += at;
            }
        }
    }
    // The return value is the best error so far, which is not this candidate's when it loses.
    if (total < result.error) {
        result.error = total;
        std::copy(first, first + 4, result.first);
        std::copy(second, second + 4, result.second);
        result.pbits[0] = pbits[0];
        result.pbits[1] = pbits[1];
        // Selectors past cell.count are left as they were.
        std::copy(selectors, selectors + cell.count, result.selectors);
    }
    return result.error;
}

uint64_t quantizeBc7Endpoints(int mode, const float firstIn[4], const float secondIn[4], const Bc7Cell& cell,
                              Bc7CellResult& result) {
    // Clamped to 0..1; a value that is not a number (a degenerate refit) counts as 0, so
    // that it can never index past the midpoint tables.
    const auto unit = [](float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; };
    float e[2][4];
    for (int c = 0; c < 4; ++c) {
        e[0][c] = unit(firstIn[c]);
        e[1][c] = unit(secondIn[c]);
    }
    uint8_t codes[2][4] = {};
    uint32_t pbits[2] = {0, 0};
    const int channels = cell.alpha ? 4 : 3;
    if (mode == 6 || mode == 7) {
        // Each endpoint has its own p-bit here, so the two are settled independently: both p-bits
        // are tried, and the one whose rounded channels lie closer to the target wins, 0 on a tie.
        for (int j = 0; j < 2; ++j) {
            float bestError = 0;
            for (uint32_t p = 0; p < 2; ++p) {
                const int pi = int(p);
                int code[4];
                float error = 0;
                for (int c = 0; c < 4; ++c) {
                    const float x = e[j][c];
                    int expanded;
                    if (mode == 7) {
                        int q = int(x * 31.0f);
                        // Truncation may land one code too low, and the midpoint corrects it. For
                        // x = 0.5 and p-bit 0, q is 15; the midpoint between 121 and 130 is
                        // 125.5/255, about 0.492, so q becomes 16.
                        if (x > bc7Mode7Midpoints[q][p]) ++q;
                        code[c] = std::clamp(2 * q + pi, pi, 62 + pi);
                        expanded = expand6(code[c]);
                    } else {
                        // The nearest 8-bit value whose lowest bit is the p-bit. A target of 100.4
                        // gives 100 with p-bit 0 and 101 with p-bit 1; a target of 255 with p-bit
                        // 0 gives 256, which the clamp brings down to 254.
                        code[c] = std::clamp(pi + 2 * int((x * 255.0f - float(pi)) * 0.5f + 0.5f), pi, 254 + pi);
                        expanded = code[c];
                    }
                    // Alpha gets a code in any case, but it influences the p-bit only when the
                    // cell is fitted on it.
                    if (c < channels) {
                        const float d = float(expanded) - 255.0f * x;
                        error += d * d;
                    }
                }
                if (p == 0 || error < bestError) {
                    bestError = error;
                    pbits[j] = p;
                    // The lowest bit is the p-bit, stored on its own, so the shift leaves the bare
                    // code.
                    for (int c = 0; c < 4; ++c) codes[j][c] = uint8_t(code[c] >> 1);
                }
            }
        }
    } else if (mode == 1) {
        float bestError = 0;
        // Both endpoints share one p-bit, so the error is summed over all six components before
        // the p-bits are compared. The alpha codes stay 0.
        for (uint32_t p = 0; p < 2; ++p) {
            const int pi = int(p);
            int code[2][3];
            float error = 0;
            for (int j = 0; j < 2; ++j)
                for (int c = 0; c < 3; ++c) {
                    const float x = e[j][c];
                    int q = int(x * 63.0f);
                    if (x > bc7Mode1Midpoints[q][p]) ++q;
                    code[j][c] = std::clamp(2 * q + pi, pi, 126 + pi);
                    const float d = float(expand7(code[j][c])) / 255.0f - x;
                    error += d * d;
                }
            if (p == 0 || error < bestError) {
                bestError = error;
                pbits[0] = pbits[1] = p;
                for (int j = 0; j < 2; ++j)
                    for (int c = 0; c < 3; ++c) codes[j][c] = uint8_t(code[j][c] >> 1);
            }
        }
        // Two different values that quantise to one code are pulled one step apart.
        for (int c = 0; c < 3; ++c) {
            // Equal inputs may keep equal codes; otherwise equal codes under the shared p-bit
            // would give this channel one value across the whole palette.
            if (codes[0][c] != codes[1][c] || e[0][c] == e[1][c]) continue;
            // Both codes are equal at this point, so 40/40 becomes 39/40 and 20/20 becomes 20/21.
            if (codes[0][c] > 31) --codes[0][c];
            else if (codes[1][c] < 63) ++codes[1][c];
            else if (codes[0][c] > 0) --codes[0][c];
        }
    } else {
        // No p-bits to choose: they stay 0, and each colour component is rounded by itself.
        for (int j = 0; j < 2; ++j)
            for (int c = 0; c < 3; ++c) {
                const float x = e[j][c];
                int q = int(x * 127.0f);
                if (x > bc7Mode5Midpoints[q]) ++q;
                codes[j][c] = uint8_t(std::clamp(q, 0, 127));
            }
    }
    // The same codes would give the same error, so evaluating them again is spared. Only the best
    // solution is remembered, not earlier losers.
    if (holds(result, codes[0], codes[1], pbits)) return result.error;
    return evaluateBc7Solution(codes[0], codes[1], pbits, cell, result);
}

// Solves the 2 x 2 normal equations for the two ends a and b that minimise the sum of ((1 - w) a +
// w b - x)² over the pixels, w being the weight of each pixel's selector.
void bc7LeastSquaresChannel(const Bc7Shape& shape, const uint8_t (*pixels)[4], int count, int channel,
                            const uint8_t selectors[16], float& first, float& last) {
    float s00 = 0, s01 = 0, s11 = 0, sx = 0, swx = 0;
    bool same = true;
    for (int p = 0; p < count; ++p) {
        const float* row = shape.leastSquares[selectors[p]];
        const float x = float(pixels[p][channel]);
        s00 += row[2];
        s01 += row[1];
        s11 += row[0];
        sx += x;
        swx += row[3] * x;
        same = same && pixels[p][channel] == pixels[0][channel];
    }
    // t0 is the sum of (1 - w) x and t1 that of w x. Pixels 10 and 200 on the first and last index
    // give t0 = 10, t1 = 200 and a determinant of 1, hence exactly 10 and 200.
    const float t0 = sx - swx, t1 = swx;
    const float det = s00 * s11 - s01 * s01;
    // When all pixels sit on index 0 the determinant is 0 and both ends come out as 0; such a
    // candidate replaces the held solution only if it evaluates better.
    const float f = det != 0.0f ? 1.0f / det : 0.0f;
    first = f * (s11 * t0 - s01 * t1);
    last = f * (s00 * t1 - s01 * t0);
    // A channel with one value throughout falls back to that value here. Other results outside
    // 0..255 are left for quantizeBc7Endpoints to clamp.
    if ((last < 0.0f || first > 255.0f) && same) first = last = float(pixels[0][channel]);
}

void fitBc7LeastSquares(const Bc7Cell& cell, const uint8_t selectors[16], float first[4], float last[4]) {
    const int channels = cell.alpha ? 4 : 3;
    for (int c = 0; c < channels; ++c)
        bc7LeastSquaresChannel(*cell.shape, cell.pixels, cell.count, c, selectors, first[c], last[c]);
    // Fills the fourth channel, because fitBc7Cell scales and passes on all four.
    if (!cell.alpha) first[3] = last[3] = 255.0f;
}

// The components index the tables and must lie in 0..255. The cell's pixels need not equal the
// colour: the error is measured against each of them.
uint64_t packBc7SingleColor1(int r, int g, int b, const Bc7Cell& cell, Bc7CellResult& result) {
    const int rgb[3] = {r, g, b};
    uint32_t p = 0;
    uint32_t totals[2] = {0, 0};
    for (int q = 0; q < 2; ++q)
        for (int c = 0; c < 3; ++c) totals[q] += bc7Mode1SingleColor[rgb[c]][q].error;
    // A tie keeps p-bit 0. White cannot get past 253 with p-bit 0, an error of 4 per channel, so
    // the totals are 12 and 0 and p-bit 1 is taken.
    if (totals[0] != 0 && (totals[1] == 0 || totals[1] < totals[0])) p = 1;
    uint8_t colour[4] = {0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
        const Bc7SingleColor& t = bc7Mode1SingleColor[rgb[c]][p];
        result.first[c] = t.lo;
        result.second[c] = t.hi;
        colour[c] = uint8_t((expand7(2 * t.lo + int(p)) * 46 + expand7(2 * t.hi + int(p)) * 18 + 32) >> 6);
    }
    result.first[3] = result.second[3] = 0;
    result.pbits[0] = result.pbits[1] = p;
    uint64_t error = 0;
    for (int i = 0; i < cell.count; ++i) {
        // The tables were built for this index, so every pixel must use it for the colour above to
        // hold.
        result.selectors[i] = 2;
        error += bc7ColorDistance(cell.pixels[i], colour, cell.perceptual, cell.weights);
    }
    result.error = error;
    return error;
}

// Tries the four p-bit combinations with one pair of codes per channel. For opaque white the
// totals are 64, 4, 36 and 0, so combination 3, both p-bits set, is chosen.
uint64_t packBc7SingleColor7(int r, int g, int b, int a, const Bc7Cell& cell, Bc7CellResult& result) {
    const int rgba[4] = {r, g, b, a};
    int chosen = 0;
    uint32_t best = UINT32_MAX;
    for (int i = 0; i < 4; ++i) {
        uint32_t total = 0;
        for (int c = 0; c < 4; ++c) total += bc7Mode7SingleColor[rgba[c]][i].error;
        if (total < best) best = total, chosen = i;
        // Nothing can beat an exact match.
        if (total == 0) break;
    }
    const int plo = chosen & 1, phi = chosen >> 1;
    uint8_t colour[4];
    for (int c = 0; c < 4; ++c) {
        const Bc7SingleColor& t = bc7Mode7SingleColor[rgba[c]][chosen];
        result.first[c] = t.lo;
        result.second[c] = t.hi;
        colour[c] = uint8_t((expand6(2 * t.lo + plo) * 43 + expand6(2 * t.hi + phi) * 21 + 32) >> 6);
    }
    result.pbits[0] = uint32_t(plo);
    result.pbits[1] = uint32_t(phi);
    uint64_t error = 0;
    for (int i = 0; i < cell.count; ++i) {
        result.selectors[i] = 1;
        // Alpha is counted without asking cell.alpha, so this error compares with that of
        // evaluateBc7Solution only for cells that have alpha set.
        const int da = int(cell.pixels[i][3]) - int(colour[3]);
        error += bc7ColorDistance(cell.pixels[i], colour, cell.perceptual, cell.weights) +
                 uint64_t(cell.weights[3]) * uint64_t(da * da);
    }
    result.error = error;
    return error;
}

// Starts from an empty result and offers it up to three candidates: the extent along the principal
// axis, a refit, and the mean colour. The cell needs at least one pixel and a shape that matches
// mode.
uint64_t fitBc7Cell(int mode, const Bc7Cell& cell, Bc7CellResult& result) {
    resetResult(result);
    const int n = cell.count;
    const auto& px = cell.pixels;

    // 1. A flat subset of modes 1 and 7 has an exact table answer.
    if (mode == 1 || mode == 7) {
        // A single pixel counts as flat. Mode 1 ignores differences in alpha, which it does not
        // fit.
        bool flat = true;
        const int channels = mode == 1 ? 3 : 4;
        for (int i = 1; i < n && flat; ++i)
            for (int c = 0; c < channels; ++c) flat = flat && px[i][c] == px[0][c];
        if (flat)
            return mode == 1 ? packBc7SingleColor1(px[0][0], px[0][1], px[0][2], cell, result)
                             : packBc7SingleColor7(px[0][0], px[0][1], px[0][2], px[0][3], cell, result);
    }

    // 2. The mean.
    float mean[4] = {}, m[4];
    for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += px[i][c];
        mean[c] = float(sum) / float(n);
        m[c] = std::clamp(mean[c] / 255.0f, 0.0f, 1.0f);
    }

    // 3 and 4. The principal axis.
    float axis[4] = {};
    if (cell.alpha) {
        float v[4] = {};
        for (int i = 0; i < n; ++i) {
            float d[4], dir[4];
            for (int c = 0; c < 4; ++c) d[c] = float(px[i][c]) - mean[c];
            // v is still zero at the first pixel, so that pixel's own offset serves as the
            // direction; a zero direction would make every k zero.
            for (int c = 0; c < 4; ++c) dir[c] = i == 0 ? d[c] : v[c];
            const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2] + dir[3] * dir[3]);
            if (len != 0.0f)
                for (float& x : dir) x /= len;
            const float k = d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2] + d[3] * dir[3];
            // Pixels on opposite sides of the mean reinforce each other: for -d the factor k
            // changes sign too, and the product stays the same.
            for (int c = 0; c < 4; ++c) v[c] += d[c] * k;
        }
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        for (int c = 0; c < 4; ++c) axis[c] = len != 0.0f ? v[c] / len : v[c];
    } else {
        float rr = 0, rg = 0, rb = 0, gg = 0, gb = 0, bb = 0;
        for (int i = 0; i < n; ++i) {
            const float r = float(px[i][0]) - mean[0], g = float(px[i][1]) - mean[1], b = float(px[i][2]) - mean[2];
            rr += r * r;
            rg += r * g;
            rb += r * b;
            gg += g * g;
            gb += g * b;
            bb += b * b;
        }
        // Three rounds of power iteration on the covariance sums turn this start towards the
        // direction of greatest spread.
        float v[3] = {0.9f, 1.0f, 0.7f};
        for (int k = 0; k < 3; ++k) {
            const float x = rr * v[0] + rg * v[1] + rb * v[2];
            const float y = rg * v[0] + gg * v[1] + gb * v[2];
            const float z = rb * v[0] + gb * v[1] + bb * v[2];
            v[0] = x, v[1] = y, v[2] = z;
            const float largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
            // Scaling by the largest component keeps the values from growing with each round; a
            // vector near zero is left alone, as there is nothing to divide by.
            if (largest > 1e-10f)
                for (float& c : v) c /= largest;
        }
        const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // Below this the axis stays zero, which step 5 picks up.
        if (len2 >= 1e-10f) {
            const float len = std::sqrt(len2);
            for (int c = 0; c < 3; ++c) axis[c] = v[c] / len;
        }
    }

    // 5. No spread along any direction: a fixed axis.
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3] < 0.5f) {
        if (cell.perceptual) {
            axis[0] = 0.213f, axis[1] = 0.715f, axis[2] = 0.072f, axis[3] = cell.alpha ? 0.715f : 0.0f;
        } else {
            axis[0] = axis[1] = axis[2] = 1.0f, axis[3] = cell.alpha ? 1.0f : 0.0f;
        }
        const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3]);
        for (float& c : axis) c /= len;
    }

    // 6. The pixels' extent along the axis.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < n; ++i) {
        float t = 0;
        // Without alpha axis[3] is 0, so alpha does not affect the extent.
        for (int c = 0; c < 4; ++c) t += (float(px[i][c]) - mean[c]) * axis[c];
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    float low[4], high[4];
    for (int c = 0; c < 4; ++c) {
        // lo and hi are in 0..255 units, hence the division. Grey pixels 50 and 150 have mean 100,
        // axis 0.577 per channel and extents of -86.6 and 86.6, which gives the ends 50/255 and
        // 150/255.
        low[c] = std::clamp(m[c] + axis[c] * lo / 255.0f, 0.0f, 1.0f);
        high[c] = std::clamp(m[c] + axis[c] * hi / 255.0f, 0.0f, 1.0f);
    }

    // 7. The darker end first.
    const float lowSum = low[0] + low[1] + low[2] + low[3], highSum = high[0] + high[1] + high[2] + high[3];
    const bool swap = highSum < lowSum;
    // This call always stores a solution, since the result was reset, so the refit below has valid
    // selectors to work from. An error of 0 cannot be improved.
    if (quantizeBc7Endpoints(mode, swap ? high : low, swap ? low : high, cell, result) == 0) return 0;

    // 8. A least-squares refit on the chosen indices.
    float e0[4], e1[4];
    fitBc7LeastSquares(cell, result.selectors, e0, e1);
    for (int c = 0; c < 4; ++c) {
        e0[c] /= 255.0f;
        e1[c] /= 255.0f;
    }
    // The ends go in reversed, the last index's end first. Indices are chosen afresh for the new
    // codes, so the stored selectors still belong to the stored endpoints.
    if (quantizeBc7Endpoints(mode, e1, e0, cell, result) == 0) return 0;

    // 9. The mean colour through the single-colour tables.
    if (mode == 1 || mode == 7) {
        int mc[4];
        for (int c = 0; c < 4; ++c) mc[c] = int(m[c] * 255.0f + 0.5f);
        // The packers overwrite what they are given, so they write to a scratch result that is
        // copied only when it is better.
        Bc7CellResult scratch;
        const uint64_t e = mode == 1 ? packBc7SingleColor1(mc[0], mc[1], mc[2], cell, scratch)
                                     : packBc7SingleColor7(mc[0], mc[1], mc[2], mc[3], cell, scratch);
        if (e < result.error) result = scratch;
    }
    return result.error;
}

} // namespace vorn::remastered

/*
 * Compresses a block by trying several modes and keeping the one with the smallest error.
 * encodeBc7Block picks the opaque or the alpha path; each path fits mode 6 first, and the modes
 * tried after it must beat the best error so far, so an exact fit ends the search early. For the
 * two-subset modes a cheap estimate chooses one partition, and only that one goes through the full
 * fit of fitBc7Cell. Solutions stay in unpacked form, with selectors in the order of each subset's
 * pixels, until packBc7Block normalises the anchors and writes the bits. The lookup tables built
 * here are constant once made, so calls share no changing state.
 */
#include "remastered/assets/bc7/bc7_encoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "remastered/assets/bc7/bc7_bits.h"
#include "remastered/assets/bc7/bc7_format.h"

namespace vorn::remastered {
namespace {

// The order in which partitions are estimated: the likeliest first.
constexpr uint8_t kPartitionOrder[64] = {
    0,  13, 1,  2,  15, 14, 10, 16, 3,  23, 26, 6,  7,  21, 19, 29, 8,  4,  9,  20, 5,  31,
    22, 17, 18, 11, 12, 30, 24, 25, 28, 27, 32, 33, 34, 45, 46, 51, 49, 50, 48, 38, 39, 37,
    53, 52, 54, 36, 57, 58, 55, 41, 40, 42, 43, 59, 44, 56, 47, 35, 60, 63, 62, 61,
};
constexpr int kKeyCandidates = 14; // the best of the first 14 is the key
constexpr int kLastKeyed = 34;     // positions 14..34 may depend on the key

// Partitions estimated only when the key is one of these (a bit per key partition).
struct KeyRule {
    uint8_t partition;
    uint64_t keys;
};
// Builds the key set as a bit mask: bits({0, 1, 7}) is 1 + 2 + 128 = 131. Members must lie in
// 0..63.
constexpr uint64_t bits(std::initializer_list<int> list) {
    uint64_t m = 0;
    for (int k : list) m |= uint64_t(1) << k;
    return m;
}
// A partition without an entry here is estimated whatever the key is. The keys listed are all
// among the first 14 entries of kPartitionOrder, because no other partition can become the key.
constexpr KeyRule kKeyRules[] = {
    {5, bits({0, 1, 7})},
    {9, bits({1, 7, 15})},
    {12, bits({7, 13, 15})},
    {18, bits({13, 14})},
    {19, bits({13, 15, 21})},
    {20, bits({13, 16, 23})},
    {25, bits({0, 1, 14, 16, 23})},
    {30, bits({13, 14, 15, 16})},
    {33, bits({0, 1, 2, 3, 23, 26})},
    {34, bits({10, 13, 14, 15, 16, 26})},
};

// Null means that the partition has no restriction.
const KeyRule* ruleFor(int partition) {
    for (const KeyRule& r : kKeyRules)
        if (r.partition == partition) return &r;
    return nullptr;
}

// The pixels of each subset of a two-subset partition, in block order.
struct Split {
    uint8_t pixel[2][16];
    int count[2] = {0, 0};
};

struct Splits {
    Split of[64];
};

// Pixels are visited in ascending order, so each list is ascending too. packBc7Block depends on
// this when it takes a subset's selectors one after the other while walking the block.
Splits makeSplits() {
    Splits all;
    for (int p = 0; p < 64; ++p) {
        Split& s = all.of[p];
        for (int i = 0; i < 16; ++i) {
            const int k = kBc7Partitions2[p][i];
            s.pixel[k][s.count[k]++] = uint8_t(i);
        }
    }
    return all;
}

const Splits kSplits = makeSplits();

const Split& splitPixels(int partition) { return kSplits.of[partition]; }

// Gathers the pixels of one subset into a cell for the fitter. A null pixel list stands for the
// block in its own order and is meant for count = 16. Entry i of the cell is pixel pixels[i] of
// the block, so results per cell entry have to be mapped back through the same list.
Bc7Cell makeCell(int mode, const uint8_t rgba[64], const uint8_t* pixels, int count, bool alpha,
                 const Bc7Params& params, const uint32_t weights[4]) {
    Bc7Cell cell;
    cell.shape = &bc7Shape(mode);
    cell.count = count;
    cell.alpha = alpha;
    cell.perceptual = params.perceptual;
    for (int c = 0; c < 4; ++c) cell.weights[c] = weights[c];
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) cell.pixels[i][c] = rgba[4 * (pixels ? pixels[i] : i) + c];
    return cell;
}

// The per-channel smallest and largest value of a subset's pixels.
struct Box {
    int lo[4], hi[4];
};

#if defined(__SSE2__)
// Byte masks of each subset of each partition: 0xFF on the bytes of its pixels.
struct SubsetMasks {
    // Aligned to 16 bytes because box() reads the masks with the aligned load, which faults on
    // other addresses.
    alignas(16) uint8_t of[64][2][64];
};

SubsetMasks makeSubsetMasks() {
    SubsetMasks m{};
    for (int p = 0; p < 64; ++p)
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 4; ++c) m.of[p][kBc7Partitions2[p][i]][4 * i + c] = 0xFF;
    return m;
}

const SubsetMasks kSubsetMasks = makeSubsetMasks();

// All four channels at once over the block's 16 pixels, the other subset's masked out.
struct BlockPixels {
    // Four pixels per register. The caller's pixels may have any alignment, hence the unaligned
    // load.
    __m128i v[4];
    explicit BlockPixels(const uint8_t rgba[64]) {
        for (int q = 0; q < 4; ++q) v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * q));
    }
    Box box(int partition, int subset) const {
        const uint8_t* mask = kSubsetMasks.of[partition][subset];
        const __m128i ones = _mm_set1_epi8(-1);
        __m128i mn = ones, mx = _mm_setzero_si128();
        for (int q = 0; q < 4; ++q) {
            const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(mask + 16 * q));
            const __m128i in = _mm_and_si128(v[q], m);
            // Bytes of the other subset become 255 for the minimum and 0 for the maximum, so they
            // can never decide either result.
            mn = _mm_min_epu8(mn, _mm_or_si128(in, _mm_andnot_si128(m, ones)));
            mx = _mm_max_epu8(mx, in);
        }
        // Folds four pixels into one: the first shuffle swaps the 64-bit halves, the second the
        // neighbouring pixels. Moving whole 32-bit pixels keeps the channels apart, and the lowest
        // 32 bits end with one extreme per channel.
        mn = _mm_min_epu8(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(1, 0, 3, 2)));
        mn = _mm_min_epu8(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(2, 3, 0, 1)));
        mx = _mm_max_epu8(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(1, 0, 3, 2)));
        mx = _mm_max_epu8(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(2, 3, 0, 1)));
        const uint32_t lo = uint32_t(_mm_cvtsi128_si32(mn)), hi = uint32_t(_mm_cvtsi128_si32(mx));
        Box b;
        for (int c = 0; c < 4; ++c) {
            b.lo[c] = int((lo >> (8 * c)) & 0xFF);
            b.hi[c] = int((hi >> (8 * c)) & 0xFF);
        }
        return b;
    }
};
#else
// The portable counterpart, with the same constructor and box() so that estimatePartition works
// with either. Both must return the same boxes, or the chosen partition would depend on the build.
struct BlockPixels {
    const uint8_t* rgba;
    explicit BlockPixels(const uint8_t* p) : rgba(p) {}
    Box box(int partition, int subset) const {
        Box b = {{255, 255, 255, 255}, {0, 0, 0, 0}};
        for (int i = 0; i < 16; ++i) {
            if (kBc7Partitions2[partition][i] != subset) continue;
            for (int c = 0; c < 4; ++c) {
                b.lo[c] = std::min<int>(b.lo[c], rgba[4 * i + c]);
                b.hi[c] = std::max<int>(b.hi[c], rgba[4 * i + c]);
            }
        }
        return b;
    }
};
#endif

// The estimate of one subset: its per-channel box as endpoints, unquantised. Stops
// growing once it exceeds the budget. A template on the mode and the metric, so that the
// loops over channels and palette entries unroll: it runs for up to 35 partitions a block.
template <int Mode, bool Perceptual>
uint64_t estimateSubset(const uint8_t rgba[64], const Bc7MetricPoint metric[16], const Box& box, const uint8_t* pixels,
                        int count, const uint32_t weights[4], uint64_t budget) {
    // Mode 7 has alpha in its endpoints and 2-bit indices, so 4 channels and 4 entries; mode 1 has
    // 3 channels and 8 entries.
    constexpr int channels = Mode == 7 ? 4 : 3;
    constexpr int n = Mode == 7 ? 4 : 8;
    const uint8_t* w = Mode == 7 ? kBc7Weights2 : kBc7Weights3;
    const int* lo = box.lo;
    const int* hi = box.hi;
    Bc7MetricPoint entry[n];
    int dot[n];
    int d[4] = {};
    // The box diagonal is the axis on which pixels are projected. No component is negative as hi
    // >= lo, and alpha stays 0 in mode 1.
    for (int c = 0; c < channels; ++c) d[c] = hi[c] - lo[c];
#if defined(__SSE2__)
    // Two entries at a time in 16-bit lanes: lo (64 - w) + hi w + 32 stays below 2^15, and
    // the projections and luma come from pairwise multiply-adds into 32 bits.
    const int la = channels == 4 ? lo[3] : 0, ha = channels == 4 ? hi[3] : 0;
    const __m128i lov = _mm_setr_epi16(short(lo[0]), short(lo[1]), short(lo[2]), short(la), short(lo[0]), short(lo[1]),
                                       short(lo[2]), short(la));
    const __m128i hiv = _mm_setr_epi16(short(hi[0]), short(hi[1]), short(hi[2]), short(ha), short(hi[0]), short(hi[1]),
                                       short(hi[2]), short(ha));
    const __m128i dv = _mm_setr_epi16(short(d[0]), short(d[1]), short(d[2]), short(d[3]), short(d[0]), short(d[1]),
                                      short(d[2]), short(d[3]));
    // The luma factors add up to 512, so luma is in units of 1/512: a grey of 100 gives y = 51200.
    const __m128i luma = _mm_setr_epi16(109, 366, 37, 0, 109, 366, 37, 0);
    for (int k = 0; k < n; k += 2) {
        const __m128i wv = _mm_setr_epi16(short(w[k]), short(w[k]), short(w[k]), short(w[k]), short(w[k + 1]),
                                          short(w[k + 1]), short(w[k + 1]), short(w[k + 1]));
        const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(64), wv);
        const __m128i e = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(lov, iw), _mm_mullo_epi16(hiv, wv)), _mm_set1_epi16(32)), 6);
        alignas(16) int16_t ev[8];
        alignas(16) int32_t dots[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ev), e);
        _mm_store_si128(reinterpret_cast<__m128i*>(dots), _mm_madd_epi16(e, dv));
        if constexpr (Perceptual) _mm_store_si128(reinterpret_cast<__m128i*>(ys), _mm_madd_epi16(e, luma));
        // Each multiply-add leaves two partial sums per entry, R with G and B with A; adding the
        // pair completes the dot product.
        for (int h = 0; h < 2; ++h) {
            const int16_t* c = ev + 4 * h;
            dot[k + h] = dots[2 * h] + dots[2 * h + 1];
            if constexpr (Perceptual) {
                const int y = ys[2 * h] + ys[2 * h + 1];
                // Luma, then red and blue each minus luma, all scaled by 512. For a grey entry
                // both differences are 0. This has to agree with what bc7MetricPoint yields for
                // the pixels, since the two are compared directly.
                entry[k + h] = {{y, 512 * c[0] - y, 512 * c[2] - y}, c[3]};
            } else {
                entry[k + h] = {{c[0], c[1], c[2]}, c[3]};
            }
        }
    }
#else
    for (int k = 0; k < n; ++k) {
        uint8_t e[4] = {0, 0, 0, 0};
        dot[k] = 0;
        for (int c = 0; c < channels; ++c) {
            e[c] = uint8_t(bc7Interpolate(lo[c], hi[c], w[k]));
            dot[k] += e[c] * d[c];
        }
        entry[k] = bc7MetricPoint(e, Perceptual);
    }
#endif
    // The entries' projections rise with k, so a pixel's index (the number of thresholds
    // not above its projection) is found by halving.
    int threshold[8];
    // Thresholds are midpoints between neighbouring projections, rounded up: 10 and 15 give 13, so
    // a pixel at 13 already takes the higher entry.
    for (int k = 0; k + 1 < n; ++k) threshold[k] = (dot[k] + dot[k + 1] + 1) >> 1;
    threshold[n - 1] = INT32_MAX;
    uint64_t error = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = rgba + 4 * pixels[i];
        int t = 0;
        for (int c = 0; c < channels; ++c) t += p[c] * d[c];
        // With eight entries, a pixel that passes thresholds 0 to 4 goes 4, stays at 4 because
        // threshold 5 fails, then reaches 5. In a flat box all projections and thresholds are 0
        // and the last index comes out, which does no harm because the entries are equal.
        int index = 0;
        if constexpr (n == 8) index = threshold[3] <= t ? 4 : 0;
        index += threshold[index + 1] <= t ? 2 : 0;
        index += threshold[index] <= t ? 1 : 0;
        const Bc7MetricPoint& px = metric[pixels[i]];
        error += bc7MetricDistance<Perceptual>(px, entry[index], weights);
        // The alpha error is added apart from the colour distance, with its own weight, and only
        // for the mode whose endpoints carry alpha.
        if (Mode == 7) {
            const int da = px.a - entry[index].a;
            error += uint64_t(weights[3]) * uint64_t(da * da);
        }
        // Errors only add up, so the partial sum is enough to reject the subset. A result above
        // the budget is therefore not the full estimate.
        if (error > budget) return error;
    }
    return error;
}

template <int Mode, bool Perceptual>
int estimatePartition(const uint8_t rgba[64], const uint32_t weights[4]) {
    // Converted once per block, because each partition tried compares against the same 16 pixels.
    Bc7MetricPoint metric[16];
    for (int i = 0; i < 16; ++i) metric[i] = bc7MetricPoint(rgba + 4 * i, Perceptual);
    const BlockPixels block(rgba);
    uint64_t best = UINT64_MAX;
    int bestPartition = kPartitionOrder[0];
    int key = -1;
    // An estimate of 0 cannot be improved, so the search ends there.
    for (int pos = 0; pos < 64 && best != 0; ++pos) {
        const int partition = kPartitionOrder[pos];
        // The key is the winner of positions 0 to 13 and is then fixed, even if a later partition
        // takes the lead. It is set before its first use at position 14, so the shift below never
        // sees -1.
        if (pos == kKeyCandidates) key = bestPartition;
        if (pos >= kKeyCandidates && pos <= kLastKeyed) {
            const KeyRule* rule = ruleFor(partition);
            if (rule && !((rule->keys >> key) & 1)) {
                // Position 34 holds partition 34, and the positions after it are worth a try only
                // if that partition wins. Skipping it therefore ends the search instead of moving
                // on.
                if (pos == kLastKeyed) break;
                continue;
            }
        }
        const Split& split = splitPixels(partition);
        uint64_t estimate = estimateSubset<Mode, Perceptual>(rgba, metric, block.box(partition, 0), split.pixel[0],
                                                             split.count[0], weights, best);
        // The second subset gets only what the first left of the budget. The test also keeps best
        // - estimate from wrapping around, as the first result may exceed best.
        if (estimate < best)
            estimate += estimateSubset<Mode, Perceptual>(rgba, metric, block.box(partition, 1), split.pixel[1],
                                                         split.count[1], weights, best - estimate);
        // Strictly less, so on a tie the partition that comes earlier in kPartitionOrder stays.
        if (estimate < best) {
            best = estimate;
            bestPartition = partition;
        }
        if (partition == 34 && bestPartition != 34) break;
    }
    return bestPartition;
}

// Fits both subsets of a two-subset mode; gives up (false) once the running total cannot
// beat the best mode error so far.
bool fitTwoSubsets(int mode, const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4],
                   uint64_t bestModeError, Bc7BlockSolution& out) {
    // The estimate ranks partitions only; the error reported comes from the real fits below. When
    // this returns false, out is partly filled and its error is not set, so callers must look at
    // the result first.
    out.mode = mode;
    out.partition = estimateBc7Partition(rgba, params, weights, mode);
    const Split& split = splitPixels(out.partition);
    uint64_t total = 0;
    for (int k = 0; k < 2; ++k) {
        const Bc7Cell cell = makeCell(mode, rgba, split.pixel[k], split.count[k], mode == 7, params, weights);
        total += fitBc7Cell(mode, cell, out.subsets[k]);
        // An equal error passes here, which is why the callers still ask for a strictly smaller
        // one.
        if (bc7ModeError(total) > bestModeError) return false;
    }
    out.error = total;
    return true;
}

// The null pixel list keeps the cell in block order, so selector i belongs to pixel i when the
// block is packed.
Bc7BlockSolution fitMode6(const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4], bool alpha) {
    Bc7BlockSolution s;
    s.mode = 6;
    const Bc7Cell cell = makeCell(6, rgba, nullptr, 16, alpha, params, weights);
    s.error = fitBc7Cell(6, cell, s.subsets[0]);
    return s;
}

// Inverts a subset's indices and swaps its endpoints when its anchor's top index bit is
// set, so that the anchor's index fits in one bit less.
void fixAnchor(uint8_t* selectors, int count, int anchorPosition, int indexCount, uint8_t* first, uint8_t* second,
               int channels, uint32_t* pfirst, uint32_t* psecond) {
    // The palette is symmetric, so reversing both the indices and the endpoints leaves each
    // decoded colour as it was. With 16 entries, an anchor index of 9 has bit 3 set and becomes 6,
    // and a neighbour's 15 becomes 0.
    if (!(selectors[anchorPosition] & (indexCount >> 1))) return;
    for (int i = 0; i < count; ++i) selectors[i] = uint8_t(indexCount - 1 - selectors[i]);
    for (int c = 0; c < channels; ++c) std::swap(first[c], second[c]);
    // The p-bits belong to the endpoints and must move with them. Mode 1 writes only the first of
    // the two, so its pair has to be equal for this swap to be harmless.
    if (pfirst) std::swap(*pfirst, *psecond);
}

} // namespace

// The perceptual weights line up with the metric point: luma, red difference, blue difference,
// then alpha. Products are cut to whole numbers: a second weight of 64 gives 64 * 4 * 0.40322658 =
// 103.2, stored as 103.
void bc7EffectiveWeights(const Bc7Params& params, uint32_t out[4]) {
    if (!params.perceptual) {
        for (int c = 0; c < 4; ++c) out[c] = params.weights[c];
        return;
    }
    out[0] = uint32_t(float(params.weights[0]) * 4.0f);
    out[1] = uint32_t(float(params.weights[1]) * 4.0f * 0.40322658f);
    out[2] = uint32_t(float(params.weights[2]) * 4.0f * 0.29042318f);
    out[3] = params.weights[3] * 4;
}

// Turns the run-time mode and metric into template arguments. Any mode other than 7 is estimated
// as mode 1.
int estimateBc7Partition(const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4], int mode) {
    if (mode == 7)
        return params.perceptual ? estimatePartition<7, true>(rgba, weights)
                                 : estimatePartition<7, false>(rgba, weights);
    return params.perceptual ? estimatePartition<1, true>(rgba, weights) : estimatePartition<1, false>(rgba, weights);
}

// Fits colour and alpha independently, which works because mode 5 stores separate endpoints and
// indices for them. The two alpha limits must be the smallest and largest alpha of the block:
// equal limits are taken as proof of a constant alpha without looking at the pixels.
Bc7BlockSolution encodeBc7Mode5(const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4],
                                int lowestAlpha, int highestAlpha) {
    Bc7BlockSolution s;
    s.mode = 5;
    const Bc7Cell cell = makeCell(5, rgba, nullptr, 16, false, params, weights);
    const uint64_t colourError = fitBc7Cell(5, cell, s.subsets[0]);

    uint64_t alphaError = 0;
    // With both endpoints equal to the one alpha value, index 0 reproduces it exactly and the
    // alpha error stays 0.
    if (lowestAlpha == highestAlpha) {
        s.alphaLo = s.alphaHi = uint8_t(lowestAlpha);
        std::fill(s.alphaSelectors, s.alphaSelectors + 16, uint8_t(0));
    } else {
        alphaError = UINT64_MAX;
        int lo = lowestAlpha, hi = highestAlpha;
        uint8_t selectors[16];
        // The first pass uses the alpha range itself as endpoints; the second tries endpoints
        // refitted to the indices the first pass chose.
        for (int pass = 0; pass < 2; ++pass) {
            // For lo = 0 and hi = 255 the palette is 0, 84, 171, 255, so an alpha of 100 takes
            // index 1 with a squared error of 256.
            const int palette[4] = {lo, bc7Interpolate(lo, hi, 21), bc7Interpolate(lo, hi, 43), hi};
            uint64_t error = 0;
            for (int i = 0; i < 16; ++i) {
                const int a = rgba[4 * i + 3];
                int chosen = 0, nearest = INT32_MAX;
                for (int k = 0; k < 4; ++k) {
                    const int d = (palette[k] - a) * (palette[k] - a);
                    if (d < nearest) nearest = d, chosen = k;
                }
                selectors[i] = uint8_t(chosen);
                error += uint64_t(weights[3]) * uint64_t(nearest);
            }
            // The refit can turn out worse after rounding, so the second pass replaces the first
            // only when its error is smaller.
            if (error < alphaError) {
                alphaError = error;
                s.alphaLo = uint8_t(lo);
                s.alphaHi = uint8_t(hi);
                std::copy(selectors, selectors + 16, s.alphaSelectors);
            }
            if (pass == 1) break;
            float e0 = 0, e1 = 0;
            bc7LeastSquaresChannel(bc7Shape(5), reinterpret_cast<const uint8_t(*)[4]>(rgba), 16, 3, selectors, e0, e1);
            // Rounds to the nearest integer and clamps, since a least-squares line may leave the
            // 8-bit range.
            int nlo = std::clamp(int(std::floor(e0 + 0.5f)), 0, 255);
            int nhi = std::clamp(int(std::floor(e1 + 0.5f)), 0, 255);
            // No index needs to be reversed after this swap, because the next pass chooses all of
            // them afresh.
            if (nlo > nhi) std::swap(nlo, nhi);
            // Unchanged endpoints would only repeat the same palette and error.
            if (nlo == lo && nhi == hi) break;
            lo = nlo;
            hi = nhi;
        }
    }
    s.error = colourError + alphaError;
    return s;
}

// Tries mode 6 and, unless that is exact, mode 1 with its two subsets. Errors are compared after
// bc7ModeError, so totals that round to the same float count as a tie, and mode 6 keeps a tie.
void encodeBc7Opaque(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4]) {
    const Bc7BlockSolution mode6 = fitMode6(rgba, params, weights, false);
    const uint64_t error6 = bc7ModeError(mode6.error);
    if (error6 != 0) {
        Bc7BlockSolution mode1;
        if (fitTwoSubsets(1, rgba, params, weights, error6, mode1) && bc7ModeError(mode1.error) < error6) {
            packBc7Block(out, mode1);
            return;
        }
    }
    packBc7Block(out, mode6);
}

// Tries modes 6, 5 and 7 in this order. The best error so far is handed on, which lets the mode 7
// fit give up after its first subset.
void encodeBc7Alpha(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params, const uint32_t weights[4]) {
    Bc7BlockSolution best = fitMode6(rgba, params, weights, true);
    uint64_t bestError = bc7ModeError(best.error);
    if (bestError == 0) return packBc7Block(out, best);

    int lowest = 255, highest = 0;
    for (int i = 0; i < 16; ++i) {
        lowest = std::min<int>(lowest, rgba[4 * i + 3]);
        highest = std::max<int>(highest, rgba[4 * i + 3]);
    }
    const Bc7BlockSolution mode5 = encodeBc7Mode5(rgba, params, weights, lowest, highest);
    const uint64_t error5 = bc7ModeError(mode5.error);
    if (error5 < bestError) {
        best = mode5;
        bestError = error5;
        if (error5 == 0) return packBc7Block(out, best);
    }

    Bc7BlockSolution mode7;
    if (fitTwoSubsets(7, rgba, params, weights, bestError, mode7) && bc7ModeError(mode7.error) < bestError)
        return packBc7Block(out, mode7);
    packBc7Block(out, best);
}

// A single alpha below 255 sends the whole block down the alpha path. The weights are worked out
// once here, and both paths and the partition estimate expect these rather than the raw ones in
// params.
bool encodeBc7Block(uint8_t out[16], const uint8_t rgba[64], const Bc7Params& params) {
    uint32_t weights[4];
    bc7EffectiveWeights(params, weights);
    bool opaque = true;
    for (int i = 0; i < 16 && opaque; ++i) opaque = rgba[4 * i + 3] == 255;
    if (opaque) {
        encodeBc7Opaque(out, rgba, params, weights);
        return false;
    }
    encodeBc7Alpha(out, rgba, params, weights);
    return true;
}

void packBc7Block(uint8_t out[16], const Bc7BlockSolution& solution) {
    // Works on a copy, because fixing the anchors reverses selectors and swaps endpoints in place.
    Bc7BlockSolution s = solution;
    Bc7BitWriter w(out);
    const int mode = s.mode;
    // Writes the mode as zeros followed by a one: mode 6 is the value 64 in 7 bits, which the
    // decoder finds again as the lowest set bit of byte 0.
    w.write(1u << mode, mode + 1);
    if (mode == 6) {
        Bc7CellResult& r = s.subsets[0];
        // The anchors must be fixed before any endpoint is written, as the swap changes which
        // endpoint comes first. The fields then fill the block exactly: 7 mode bits, 56 endpoint
        // bits, 2 p-bits and 63 index bits make 128.
        fixAnchor(r.selectors, 16, 0, 16, r.first, r.second, 4, &r.pbits[0], &r.pbits[1]);
        for (int c = 0; c < 4; ++c) {
            w.write(r.first[c], 7);
            w.write(r.second[c], 7);
        }
        w.write(r.pbits[0], 1);
        w.write(r.pbits[1], 1);
        for (int i = 0; i < 16; ++i) w.write(r.selectors[i], i == 0 ? 3 : 4);
    } else if (mode == 5) {
        Bc7CellResult& r = s.subsets[0];
        fixAnchor(r.selectors, 16, 0, 4, r.first, r.second, 3, nullptr, nullptr);
        // Alpha has its own indices, so it may need reversing when colour does not, and the other
        // way round.
        fixAnchor(s.alphaSelectors, 16, 0, 4, &s.alphaLo, &s.alphaHi, 1, nullptr, nullptr);
        w.write(0, 2); // no channel rotation
        for (int c = 0; c < 3; ++c) {
            w.write(r.first[c], 7);
            w.write(r.second[c], 7);
        }
        w.write(s.alphaLo, 8);
        w.write(s.alphaHi, 8);
        for (int i = 0; i < 16; ++i) w.write(r.selectors[i], i == 0 ? 1 : 2);
        for (int i = 0; i < 16; ++i) w.write(s.alphaSelectors[i], i == 0 ? 1 : 2);
    } else {
        // Modes 1 and 7: two subsets.
        const Split& split = splitPixels(s.partition);
        const int indexBits = mode == 1 ? 3 : 2;
        const int bitsPerCode = mode == 1 ? 6 : 5;
        const int channels = mode == 1 ? 3 : 4;
        // Subset 0 has its anchor at pixel 0; that of subset 1 depends on the partition.
        const int anchor[2] = {0, kBc7Anchor2[s.partition]};
        for (int k = 0; k < 2; ++k) {
            Bc7CellResult& r = s.subsets[k];
            // Selectors are stored by place within the subset, so the anchor's pixel number has to
            // be turned into such a place. If subset 1 held pixels 2, 3, 6 and so on with anchor
            // 6, the position would be 2.
            const int position =
                int(std::find(split.pixel[k], split.pixel[k] + split.count[k], anchor[k]) - split.pixel[k]);
            fixAnchor(r.selectors, split.count[k], position, 1 << indexBits, r.first, r.second, channels, &r.pbits[0],
                      &r.pbits[1]);
        }
        w.write(uint32_t(s.partition), 6);
        // Channel, then subset, then endpoint: the same nesting as the reads in the decoder, and
        // it has to stay so.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < 2; ++k) {
                w.write(s.subsets[k].first[c], bitsPerCode);
                w.write(s.subsets[k].second[c], bitsPerCode);
            }
        for (int k = 0; k < 2; ++k) {
            // Mode 1 shares one p-bit between the endpoints of a subset, while mode 7 stores one
            // for each.
            w.write(s.subsets[k].pbits[0], 1);
            if (mode == 7) w.write(s.subsets[k].pbits[1], 1);
        }
        // Indices go out in block order although selectors are kept per subset, so each subset has
        // its own running position. Both anchors save a bit, which gives 46 index bits in mode 1
        // and 30 in mode 7.
        int next[2] = {0, 0};
        for (int i = 0; i < 16; ++i) {
            const int k = kBc7Partitions2[s.partition][i];
            const int bitsHere = indexBits - (i == anchor[k] ? 1 : 0);
            w.write(s.subsets[k].selectors[next[k]++], bitsHere);
        }
    }
}

} // namespace vorn::remastered

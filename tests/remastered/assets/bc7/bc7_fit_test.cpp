#include <gtest/gtest.h>

#include <algorithm>

#include "remastered/assets/bc7/bc7_encoder.h"
#include "remastered/assets/bc7/bc7_fit.h"

using namespace vorn::remastered;

namespace {

class Bc7Fit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initBc7Tables(); }

    static Bc7Cell cell(int mode, std::initializer_list<std::array<uint8_t, 4>> pixels, bool alpha,
                        const Bc7Params& params = Bc7Params::linearPreset()) {
        Bc7Cell c;
        c.shape = &bc7Shape(mode);
        c.alpha = alpha;
        c.perceptual = params.perceptual;
        bc7EffectiveWeights(params, c.weights);
        for (const auto& p : pixels) std::copy(p.begin(), p.end(), c.pixels[c.count++]);
        return c;
    }
};

int expand6(int v) { return (v << 2) | (v >> 4); }
int expand7(int v) { return (v << 1) | (v >> 6); }

TEST_F(Bc7Fit, MidpointsLieBetweenNeighbouringCodesAndEndAtOne) {
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(bc7Mode1Midpoints[63][p], 1.0f);
        EXPECT_EQ(bc7Mode7Midpoints[31][p], 1.0f);
        for (int q = 0; q < 63; ++q) {
            EXPECT_GT(bc7Mode1Midpoints[q][p], expand7(2 * q + p) / 255.0f);
            EXPECT_LT(bc7Mode1Midpoints[q][p], expand7(2 * q + 2 + p) / 255.0f);
        }
        for (int q = 0; q < 31; ++q) {
            EXPECT_GT(bc7Mode7Midpoints[q][p], expand6(2 * q + p) / 255.0f);
            EXPECT_LT(bc7Mode7Midpoints[q][p], expand6(2 * q + 2 + p) / 255.0f);
        }
    }
    EXPECT_EQ(bc7Mode5Midpoints[127], 1.0f);
    EXPECT_FLOAT_EQ(bc7Mode5Midpoints[0], (0.0f + 2.0f / 255.0f) * 0.5f);
}

TEST_F(Bc7Fit, SingleColourTablesHoldTheErrorOfTheirOwnPair) {
    for (int c = 0; c < 256; ++c) {
        for (int p = 0; p < 2; ++p) {
            const Bc7SingleColor& t = bc7Mode1SingleColor[c][p];
            const int v = (expand7(2 * t.lo + p) * 46 + expand7(2 * t.hi + p) * 18 + 32) >> 6;
            ASSERT_EQ(t.error, (v - c) * (v - c)) << c;
        }
        // With the better of the two p-bits every value is reached within 1.
        ASSERT_LE(std::min(bc7Mode1SingleColor[c][0].error, bc7Mode1SingleColor[c][1].error), 1) << c;
        for (int i = 0; i < 4; ++i) {
            const Bc7SingleColor& t = bc7Mode7SingleColor[c][i];
            const int v = (expand6(2 * t.lo + (i & 1)) * 43 + expand6(2 * t.hi + (i >> 1)) * 21 + 32) >> 6;
            ASSERT_EQ(t.error, (v - c) * (v - c)) << c;
        }
    }
    // The mode-1 table searches lo before hi and keeps the first best pair.
    EXPECT_EQ(bc7Mode1SingleColor[0][0].lo, 0);
    EXPECT_EQ(bc7Mode1SingleColor[0][0].hi, 0);
}

TEST_F(Bc7Fit, PerceptualWeightsOfThePreset) {
    uint32_t w[4];
    bc7EffectiveWeights(Bc7Params::perceptualPreset(), w);
    EXPECT_EQ(w[0], 512u);
    EXPECT_EQ(w[1], 103u);
    EXPECT_EQ(w[2], 18u);
    EXPECT_EQ(w[3], 128u);
    bc7EffectiveWeights(Bc7Params::linearPreset(), w);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 4u);
}

TEST_F(Bc7Fit, ColourDistanceInBothMetrics) {
    const uint32_t ones[4] = {1, 1, 1, 1};
    const uint8_t a[4] = {10, 20, 30, 0}, b[4] = {13, 16, 30, 0};
    EXPECT_EQ(bc7ColorDistance(a, b, false, ones), 9u + 16u);
    // Perceptual: dY = (109 * -3 + 366 * 4) >> 8 = 4, dCr = (512 * -3 - 1137) >> 8 = -11,
    // dCb = (0 - 1137) >> 8 = -5 (arithmetic shifts).
    EXPECT_EQ(bc7ColorDistance(a, b, true, ones), 16u + 121u + 25u);
    EXPECT_EQ(bc7ColorDistance(a, a, true, ones), 0u);
}

TEST_F(Bc7Fit, AFlatWhiteMode1SubsetIsExactWithEverySelectorTwo) {
    Bc7Cell c = cell(1, {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}, false,
                     Bc7Params::perceptualPreset());
    Bc7CellResult r;
    EXPECT_EQ(fitBc7Cell(1, c, r), 0u);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(r.selectors[i], 2);
}

TEST_F(Bc7Fit, AOnePixelMode7SubsetTakesTheSingleColourTable) {
    Bc7Cell c = cell(7, {{77, 140, 3, 201}}, true);
    Bc7CellResult r;
    const uint64_t e = fitBc7Cell(7, c, r);
    EXPECT_EQ(r.selectors[0], 1);
    // Within the table's own error in each channel.
    const int i = int(r.pbits[1]) * 2 + int(r.pbits[0]);
    uint64_t tableError = 0;
    for (int ch = 0; ch < 4; ++ch) tableError += bc7Mode7SingleColor[c.pixels[0][ch]][i].error;
    EXPECT_EQ(e, tableError);
}

TEST_F(Bc7Fit, TwoEvenColoursInMode6AreExact) {
    Bc7Cell c = cell(6, {{10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}}, false);
    Bc7CellResult r;
    EXPECT_EQ(fitBc7Cell(6, c, r), 0u);
    // The darker colour is the first endpoint; both are 8-bit codes with p-bit 0.
    EXPECT_EQ(r.pbits[0], 0u);
    EXPECT_EQ(int(r.first[0]) * 2, 10);
    EXPECT_EQ(int(r.second[0]) * 2, 200);
}

TEST_F(Bc7Fit, AFlatGreySubsetFallsBackToTheFixedAxisAndKeepsSingleColourQuality) {
    for (bool perceptual : {false, true}) {
        const Bc7Params params = perceptual ? Bc7Params::perceptualPreset() : Bc7Params::linearPreset();
        // Mode 6: no single-colour table, so the zero-length axis is replaced by the fixed one.
        Bc7Cell grey6 = cell(6, {{91, 91, 91, 255}, {91, 91, 91, 255}, {91, 91, 91, 255}}, false, params);
        Bc7CellResult r6;
        EXPECT_EQ(fitBc7Cell(6, grey6, r6), 0u); // 91 is odd: p-bit 1 reaches it
        // Mode 7 with alpha varying along a grey: the fit still reaches what the mean colour's
        // single-colour solution gives.
        Bc7Cell grey7 = cell(7, {{91, 91, 91, 250}, {91, 91, 91, 252}}, true, params);
        Bc7CellResult r7, single;
        const uint64_t e = fitBc7Cell(7, grey7, r7);
        EXPECT_LE(e, packBc7SingleColor7(91, 91, 91, 251, grey7, single));
    }
}

TEST_F(Bc7Fit, LeastSquaresOnOneIndexGivesZeroEndpointsAndTheEarlierSolutionSurvives) {
    Bc7Cell c = cell(6, {{10, 40, 90, 255}, {30, 50, 70, 255}, {20, 60, 80, 255}}, false);
    const uint8_t same[16] = {5, 5, 5};
    float first[4], last[4];
    fitBc7LeastSquares(c, same, first, last);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(first[ch], 0.0f);
        EXPECT_EQ(last[ch], 0.0f);
    }
    EXPECT_EQ(first[3], 255.0f); // a colour cell keeps alpha opaque
    // Quantising black into a result that holds a better solution leaves it alone.
    Bc7CellResult r;
    const uint64_t before = fitBc7Cell(6, c, r);
    const Bc7CellResult kept = r;
    EXPECT_EQ(quantizeBc7Endpoints(6, last, first, c, r), before);
    EXPECT_TRUE(std::equal(kept.first, kept.first + 4, r.first));
    EXPECT_TRUE(std::equal(kept.selectors, kept.selectors + 3, r.selectors));
}

TEST_F(Bc7Fit, LeastSquaresKeepsAFlatChannelFlatAndLetsOthersOvershoot) {
    // Red is flat at 255 while the selectors spread: both endpoints take the flat value.
    // Green is not flat, and its refit may leave 0..255 (quantisation clamps it later).
    Bc7Cell c = cell(6, {{255, 0, 0, 255}, {255, 128, 0, 255}, {255, 255, 0, 255}}, false);
    const uint8_t spread[16] = {0, 7, 15};
    float first[4], last[4];
    fitBc7LeastSquares(c, spread, first, last);
    EXPECT_EQ(first[0], 255.0f);
    EXPECT_EQ(last[0], 255.0f);
    EXPECT_GT(last[1], 255.0f);
    EXPECT_LT(first[1], 10.0f);
}

TEST_F(Bc7Fit, AlphaOnlyZeroAnd255StaysExactInMode6) {
    Bc7Cell c = cell(6, {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}}, true);
    Bc7CellResult r;
    EXPECT_EQ(fitBc7Cell(6, c, r), 0u);
}

TEST_F(Bc7Fit, Mode1SplitsTwoValuesThatShareACode) {
    // Two reds one 8-bit step apart quantise to one 6-bit code; the split moves one of them.
    Bc7Cell c = cell(1, {{100, 0, 0, 255}, {101, 0, 0, 255}}, false);
    Bc7CellResult r;
    const float first[4] = {100 / 255.0f, 0, 0, 1}, second[4] = {101 / 255.0f, 0, 0, 1};
    quantizeBc7Endpoints(1, first, second, c, r);
    EXPECT_NE(r.first[0], r.second[0]);
    EXPECT_EQ(r.first[1], r.second[1]); // equal values are left alone
}

} // namespace

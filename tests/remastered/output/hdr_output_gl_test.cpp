// The HDR encoding of a display-encoded frame and its PFM capture, on a GL context.
#include "remastered/output/hdr_output.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

// The ST 2084 encoding of a luminance in nits.
double pq(double nits) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

std::vector<float> readPfm(const std::string& path, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, scale;
    in >> magic >> w >> h >> scale;
    in.get();
    EXPECT_EQ(magic, "PF");
    EXPECT_EQ(scale, "-1.0");
    std::vector<float> v(size_t(w * h * 3));
    in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    EXPECT_TRUE(in);
    return v;
}

class HdrOutputTest : public GlTest {};

} // namespace

TEST(HdrPfm, TheHeaderThenFloatTriplesBottomRowFirst) {
    // 2 x 2, rows from the top: (1,2,3) (4,5,6) / (7,8,9) (10,11,12).
    const std::vector<float> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string pfm = pfmOf(2, 2, rgb);
    const std::string header = "PF\n2 2\n-1.0\n";
    ASSERT_EQ(pfm.size(), header.size() + 12 * sizeof(float));
    EXPECT_EQ(pfm.substr(0, header.size()), header);
    float first[3];
    std::memcpy(first, pfm.data() + header.size(), sizeof(first));
    EXPECT_EQ(first[0], 7); // the bottom row's first pixel
    EXPECT_EQ(first[2], 9);
    // 1920 x 1080: the header and 24,883,200 bytes of floats.
    EXPECT_EQ(pfmOf(1920, 1080, std::vector<float>(1920 * 1080 * 3)).size(), std::string("PF\n1920 1080\n-1.0\n").size() + 24883200u);
}

TEST_F(HdrOutputTest, ScRgbAndHdr10EncodeThePaperWhite) {
    // A 2 x 2 display-encoded frame: the bottom row white (1.0), the top row half grey.
    const float pixels[] = {1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1};
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 2, 2, 0, GL_RGBA, GL_FLOAT, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    HdrEncoder encoder;
    ASSERT_TRUE(encoder.build());
    const std::string path = std::string(VORN_BINARY_DIR) + "/hdr_encode_test.pfm";
    struct Case {
        HdrSpace space;
        float paper;
        double white, grey; // expected values in the PFM
        double tolerance;
    };
    const double greyLinear = std::pow(0.5, 2.2);
    const Case cases[] = {
        {HdrSpace::ScRgb, 80, 1.0, greyLinear, 2e-3},            // 80 nits: the linear values unchanged
        {HdrSpace::ScRgb, 200, 2.5, greyLinear * 2.5, 5e-3},     // 1.0 = 80 nits
        {HdrSpace::Hdr10, 10000, 1.0, pq(greyLinear * 10000), 1.5 / 1023}, // white at the PQ maximum
        {HdrSpace::Hdr10, 100, pq(100), pq(greyLinear * 100), 1.5 / 1023},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(encoder.encode(source, 2, 2, c.paper, c.space, error)) << error;
        ASSERT_TRUE(encoder.captureFrame(path, error)) << error;
        int w = 0, h = 0;
        const std::vector<float> v = readPfm(path, w, h);
        ASSERT_EQ(w, 2);
        ASSERT_EQ(h, 2);
        // The PFM's first row is the picture's bottom: the white one.
        EXPECT_NEAR(v[0], c.white, c.tolerance) << c.paper;
        EXPECT_NEAR(v[6 + 1], c.grey, c.tolerance) << c.paper;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &source);
}

TEST_F(HdrOutputTest, NoFrameNoSwapchainAndAnUnwritablePath) {
    HdrEncoder encoder;
    ASSERT_TRUE(encoder.build());
    std::string error;
    EXPECT_FALSE(encoder.captureFrame("x.pfm", error));
    EXPECT_EQ(error, "no frame");
    EXPECT_TRUE(encoder.encode(0, 0, 5, 200, HdrSpace::ScRgb, error)); // a zero-sized frame: nothing to do
    EXPECT_FALSE(findHdrSwapchain(error));
    EXPECT_EQ(error, "no HDR composition swapchain: the X server composes its windows in 8-bit SDR");
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, 1, 1);
    ASSERT_TRUE(encoder.encode(source, 1, 1, 200, HdrSpace::ScRgb, error));
    EXPECT_FALSE(encoder.captureFrame("/nonexistent/dir/x.pfm", error));
    EXPECT_EQ(error, "cannot write /nonexistent/dir/x.pfm");
    glDeleteTextures(1, &source);
}

// The HDR encoding of a display-encoded frame and its PFM capture, on a GL context.
#include "remastered/output/hdr_output.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/gl_test_support.h"
#include "support/test_support.h"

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
    // A pipe at the path (read here, so a writer that opened it would be seen writing into it).
    TempDir dir;
    const std::filesystem::path pipe = dir / "x.pfm";
    PipeReader reader(pipe);
    EXPECT_FALSE(encoder.captureFrame(pipe.string(), error));
    EXPECT_EQ(error, "cannot write " + pipe.string());
    EXPECT_EQ(reader.taken(), 0u);
    glDeleteTextures(1, &source);
}

// VORN_HDR_DUMP's one frame: the frame asked for (or the first presented) written from the
// encoder's target and told with its paper white and peak; a frame that went out without an
// HDR output, or an unwritable path, tells why once. Nothing before the frame asked for.
TEST_F(HdrOutputTest, TheDumpWritesTheFrameAskedForOnce) {
    const float white[] = {1, 1, 1, 1};
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 1, 1, 0, GL_RGBA, GL_FLOAT, white);
    HdrEncoder encoder;
    ASSERT_TRUE(encoder.build());
    std::string error;
    ASSERT_TRUE(encoder.encode(source, 1, 1, 160, HdrSpace::ScRgb, error)) << error;
    const std::string path = std::string(VORN_BINARY_DIR) + "/hdr_dump_test.pfm";
    struct Case {
        int at;        // VORN_HDR_DUMP_AT, -1 unset
        bool hdr;      // the frames go out through the HDR output
        const char* path;
        uint32_t written; // the frame dumped, 0 none
        const char* line;
    };
    const Case cases[] = {
        {-1, true, path.c_str(), 3, "modern: HDR frame 3 dumped to "},
        {5, true, path.c_str(), 5, "modern: HDR frame 5 dumped to "},
        {4, false, path.c_str(), 0, "modern: HDR dump failed (the frame went out in SDR: no HDR here)"},
        {-1, true, "/nonexistent/dir/x.pfm", 0, "modern: HDR dump failed (cannot write /nonexistent/dir/x.pfm)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        HdrFrameDump dump(c.path, c.at);
        LogCapture log;
        for (uint32_t frame = 3; frame <= 7; ++frame) {
            if (c.hdr) dump.presented(encoder, frame, 160, 6.25f);
            else dump.notPresented(frame, "the frame went out in SDR: no HDR here");
            if (frame < 5 && c.at == 5) {
                EXPECT_FALSE(std::filesystem::exists(path)) << "before the frame asked for";
            }
        }
        EXPECT_FALSE(dump.pending());
        EXPECT_EQ(log.count(c.line), 1) << log.all();
        EXPECT_EQ(log.count("modern: HDR"), 1) << log.all();
        if (c.written) {
            EXPECT_EQ(log.count(std::string(" (paper white 160 nits, peak 6.25 x)")), 1) << log.all();
            int w = 0, h = 0;
            const std::vector<float> v = readPfm(path, w, h);
            ASSERT_EQ(w, 1);
            EXPECT_NEAR(v[0], 2.0, 5e-3) << "160 nits over scRGB's 80";
        } else if (c.hdr || c.at >= 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    // No path: nothing is asked for.
    EXPECT_FALSE(HdrFrameDump().pending());
    glDeleteTextures(1, &source);
}

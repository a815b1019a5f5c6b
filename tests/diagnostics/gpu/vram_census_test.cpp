// The video-memory census over objects the test makes on a real context, and its list.
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "diagnostics/gpu/vram_census.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

namespace {

using namespace vorn::diagnostics;

// Checks the video-memory census from its small helpers up to a full run on a GL context. The
// helpers are the frame list parser, the table of bytes per format and the log table with its row
// limit. The full run takes a census, creates textures, buffers and a renderbuffer of known sizes,
// takes another and compares the differences, since the context may already hold objects of its
// own. The log is captured while those objects still exist, and a last census after deleting them
// must return to the first counts.
TEST(VramCensusList, NumbersKeepTheirOrderAndOnlyPositiveOnesCount) {
    // Digits are read up to the first other character, so "12x" gives 12. Empty, zero, negative
    // and wordy items are dropped, duplicates stay, and a number too large for an int is held at
    // 2147483647.
    struct Case {
        const char* text;
        std::vector<int> frames;
    } cases[] = {
        {nullptr, {}},      {"", {}},         {"300,100", {300, 100}},       {"0,-5,abc", {}},
        {"12x,7", {12, 7}}, {"4,,4", {4, 4}}, {"99999999999", {2147483647}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseVramCensusFrames(c.text), c.frames) << (c.text ? c.text : "(unset)");
}

TEST(VramCensusList, FormatsCountTheBytesTheyAreStoredIn) {
    // Three-channel formats are counted with a fourth, padding channel: RGB8 takes 4 bytes instead
    // of 3, RGB16F 8 instead of 6 and RGB32F 16 instead of 12.
    EXPECT_EQ(glFormatInfo(GL_RGB8).bytes, 4);
    EXPECT_EQ(glFormatInfo(GL_DEPTH_COMPONENT24).bytes, 4);
    EXPECT_EQ(glFormatInfo(GL_RGB16F).bytes, 8);
    EXPECT_EQ(glFormatInfo(GL_RGB32F).bytes, 16);
    EXPECT_STREQ(glFormatInfo(GL_R11F_G11F_B10F).name, "R11G11B10F");
    // A format outside the table has a null name, which callers must check before printing, and is
    // counted at 4 bytes a texel.
    EXPECT_EQ(glFormatInfo(GL_RGB565).name, nullptr);
    EXPECT_EQ(glFormatInfo(GL_RGB565).bytes, 4);
}

class VramCensusGl : public vorn::test::GlTest {
protected:
    // The census's entries of the objects made here: the window's own objects are left out
    // by comparing with a census taken before.
    static CensusEntry added(const CensusMap& after, const CensusMap& before, const std::string& key) {
        // A copy, so that the subtraction leaves both maps untouched. A key missing from the later
        // census starts from an empty entry, and so comes out negative if the earlier one had it.
        CensusEntry a = after.count(key) ? after.at(key) : CensusEntry{};
        if (before.count(key)) {
            a.count -= before.at(key).count;
            a.bytes -= before.at(key).bytes;
        }
        return a;
    }
};

TEST_F(VramCensusGl, CountsEveryKindOfObjectByItsStoredSize) {
    const VramCensus before = takeVramCensus();
    ASSERT_TRUE(before.ran) << "llvmpipe offers GL 4.5's direct-access queries";
    GLuint tex[4] = {};
    glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &tex[0]);
    // Nine levels are the full chain of a 256 texel face, from 256 down to 1.
    glTextureStorage2D(tex[0], 9, GL_R11F_G11F_B10F, 256, 256);
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &tex[1]);
    glTextureStorage3D(tex[1], 1, GL_RGBA16F, 512, 512, 6);
    glCreateTextures(GL_TEXTURE_2D, 1, &tex[2]);
    glTextureStorage2D(tex[2], 1, GL_RGBA8, 64, 32);
    glObjectLabel(GL_TEXTURE, tex[2], -1, "materials:rock");
    glCreateTextures(GL_TEXTURE_2D, 1, &tex[3]);
    glTextureStorage2D(tex[3], 1, GL_R8, 16, 16);
    // The second ':' ends the owner, so this texture shares the owner "materials:rock" with the
    // one above and only the size in the key keeps the two apart.
    glObjectLabel(GL_TEXTURE, tex[3], -1, "materials:rock:albedo");
    GLuint buffers[2] = {};
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], 100000, nullptr, GL_STATIC_DRAW);
    glNamedBufferData(buffers[1], 5 * 1048576, nullptr, GL_STATIC_DRAW);
    GLuint rb = 0;
    glCreateRenderbuffers(1, &rb);
    glNamedRenderbufferStorageMultisample(rb, 4, GL_DEPTH24_STENCIL8, 128, 64);
    GLint samples = 0;
    // GL may allocate more samples than the 4 asked for, so the expected key and bytes are built
    // from the count it reports.
    glGetNamedRenderbufferParameteriv(rb, GL_RENDERBUFFER_SAMPLES, &samples);
    // A failed allocation is caught here, before it could show up as a wrong census.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const VramCensus c = takeVramCensus();
    double cube = 0;
    // The levels add up to 87381 texels a face; with 4 bytes and 6 faces that is 2097144 bytes.
    for (int level = 0, s = 256; level < 9; ++level, s /= 2) cube += double(s) * s * 4 * 6;
    const CensusEntry cubeKind = added(c.byKind, before.byKind, "cube 256x256 R11G11B10F +mips");
    EXPECT_EQ(cubeKind.count, 1);
    EXPECT_DOUBLE_EQ(cubeKind.bytes, cube);
    const CensusEntry array = added(c.byKind, before.byKind, "2D array 512x512x6 RGBA16F");
    EXPECT_EQ(array.count, 1);
    EXPECT_DOUBLE_EQ(array.bytes, 512.0 * 512 * 6 * 8);
    // One ':': the group is what comes before it, the owner the whole label with the size.
    EXPECT_EQ(added(c.byOwner, before.byOwner, "materials:rock  (64x32)").count, 1);
    EXPECT_EQ(added(c.byOwner, before.byOwner, "materials:rock  (16x16)").count, 1);
    const CensusEntry group = added(c.byLabelGroup, before.byLabelGroup, "materials");
    EXPECT_EQ(group.count, 2);
    // 64 x 32 x 4 = 8192 bytes for the RGBA8 texture and 16 x 16 = 256 for the R8 one, 8448
    // together.
    EXPECT_DOUBLE_EQ(group.bytes, 64.0 * 32 * 4 + 16 * 16);
    // The cube and the array were never labelled, so they are gathered under this key.
    EXPECT_EQ(added(c.byLabelGroup, before.byLabelGroup, "(no label)").count, 2);
    // 100000 bytes are about 98 KB, and the other buffer's 5 MB fall in the 4-16 MB class.
    EXPECT_EQ(added(c.buffersBySize, before.buffersBySize, "64 KB-1 MB").count, 1);
    EXPECT_EQ(added(c.buffersBySize, before.buffersBySize, "4-16 MB").count, 1);
    const std::string rbKey = "128x64 D24S8" + (samples >= 2 ? " x" + std::to_string(samples) + " samples" : "");
    const CensusEntry depth = added(c.renderbuffersByKind, before.renderbuffersByKind, rbKey);
    EXPECT_EQ(depth.count, 1) << rbKey;
    // Each sample stores its own texel: 128 x 64 x 4 = 32768 bytes, times 4 samples = 131072. A
    // count of 0 means no multisampling and is taken as 1.
    EXPECT_DOUBLE_EQ(depth.bytes, 128.0 * 64 * 4 * std::max(samples, 1));
    // The totals grow by what was made, to the byte.
    const double made = cube + 512.0 * 512 * 6 * 8 + 64 * 32 * 4 + 16 * 16;
    EXPECT_DOUBLE_EQ(c.textures.bytes - before.textures.bytes, made);
    EXPECT_DOUBLE_EQ(c.buffers.bytes - before.buffers.bytes, 100000.0 + 5 * 1048576);
    EXPECT_EQ(c.cardTotalMb, 0) << "Mesa has no GL_NVX_gpu_memory_info";

    vorn::test::LogCapture log;
    vramCensus(7, 320, 240);
    EXPECT_TRUE(log.contains("vram census frame 7 (the window 320x240): ")) << log.all();
    EXPECT_TRUE(log.contains("vram census: textures by kind (")) << log.all();
    EXPECT_TRUE(log.contains("x 2D array 512x512x6 RGBA16F")) << log.all();
    // Textures are also logged one by one under their GL name, so this line must be looked for
    // before the deletion below.
    EXPECT_TRUE(log.contains("MB  #" + std::to_string(tex[0]) + " cube 256x256 R11G11B10F +mips")) << log.all();
    EXPECT_TRUE(log.contains("the card 0 of 0 MB free")) << log.all();

    glDeleteTextures(4, tex);
    glDeleteBuffers(2, buffers);
    glDeleteRenderbuffers(1, &rb);
    const VramCensus after = takeVramCensus();
    EXPECT_EQ(after.textures.count, before.textures.count);
    EXPECT_EQ(after.buffers.count, before.buffers.count);
}

TEST(VramCensusTable, MoreRowsThanShownEndWithTheRest) {
    CensusMap map;
    // Kind i holds one object of i + 1 MB, so the sizes run from 1 to 50 MB and the largest is
    // kind 49.
    for (int i = 0; i < 50; ++i) map["kind " + std::to_string(i)] = {1, double(i + 1) * 1048576};
    vorn::test::LogCapture log;
    logCensusGroups("textures by kind", map, 45);
    EXPECT_TRUE(log.contains("vram census: textures by kind (50 kinds):"));
    EXPECT_TRUE(log.contains("vram census:       50.0 MB     1 x kind 49"));
    // The five smallest (1 to 5 MB) are summed.
    EXPECT_TRUE(log.contains("vram census:       15.0 MB     5 x (the rest)")) << log.all();
    // 45 kinds plus the row for the rest make 46. The heading has a single space after the colon,
    // so the three spaces searched for leave it out.
    EXPECT_EQ(log.count("vram census:   "), 46);
}

} // namespace

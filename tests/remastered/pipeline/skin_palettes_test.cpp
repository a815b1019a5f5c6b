/*
 * Follows bone matrices on their way to the shader: how they are built, packed into 64-byte
 * records, placed in a uniform buffer with one palette per skin, and applied to test vertices. The
 * buffer tests call setup first, then upload, and read the bytes back to see which palette a skin
 * landed in. A palette is found again by the address of the skin's bones until beginFrame starts
 * the count over.
 */
#include "remastered/pipeline/skin_palettes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "remastered/pipeline/skin_self_test.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

TEST(Mat4Constructors, QuaternionTranslationAndTurnAboutY) {
    const float h = 0.5f * 1.5707964f; // a quarter turn about z
    // Quat takes w first, and the half angle, so h is an eighth of a circle. Matrices are stored
    // by columns: x turns to +y (m[1] = 1), y to -x (m[4] = -1), and the translation sits at 12 to
    // 14.
    const Mat4 q = Mat4::fromQuatTranslation(Quat{std::cos(h), 0, 0, std::sin(h)}, {1, 2, 3});
    EXPECT_NEAR(q.m[0], 0, 1e-6f);
    EXPECT_NEAR(q.m[1], 1, 1e-6f);
    EXPECT_NEAR(q.m[4], -1, 1e-6f);
    EXPECT_EQ(q.m[12], 1);
    EXPECT_EQ(q.m[14], 3);
    EXPECT_EQ(q.m[15], 1);
    // Not normalised: a quaternion of length 2 scales by 4 off the axes.
    EXPECT_FLOAT_EQ(Mat4::fromQuat(Quat{2, 0, 0, 0}).m[0], 1.0f);
    // The diagonal term is 1 - 2(x² + z²) = 1 - 2 x 4 = -7; a normalised quaternion would give -1.
    EXPECT_FLOAT_EQ(Mat4::fromQuat(Quat{0, 2, 0, 0}).m[5], -7.0f);
    const Mat4 y = Mat4::rotationY(0.5f);
    EXPECT_FLOAT_EQ(y.m[0], std::cos(0.5f));
    EXPECT_FLOAT_EQ(y.m[2], -std::sin(0.5f));
    EXPECT_FLOAT_EQ(y.m[8], std::sin(0.5f));
    EXPECT_FLOAT_EQ(y.m[10], std::cos(0.5f));
    EXPECT_EQ(y.m[5], 1.0f);
}

TEST(SkinPalettes, StridesForTheOffsetAlignments) {
    struct Case {
        int alignment, stride;
    } cases[] = {{256, 10240}, {64, 10240}, {1024, 10240}, {768, 10752}, {1, 10240}, {16, 10240}, {4096, 12288}};
    // A palette is 160 bones of 64 bytes, 10240 in all, rounded up to a multiple of the alignment
    // because GL accepts only such offsets for a bound range. For 768 that is 14 x 768 = 10752.
    for (const Case& c : cases) EXPECT_EQ(paletteStride(c.alignment), c.stride) << c.alignment;
}

TEST(SkinPalettes, ABoneKeepsItsScaleAndItsRotationIsNormalised) {
    const float h = 0.3f;
    // multiply applies its left argument first: the scale comes before the move, so the
    // translation stays 5, 6, 7.
    Mat4 m = multiply(scaling({2, 3, 4}), Mat4::fromQuatTranslation(Quat{std::cos(h), 0, std::sin(h), 0}, {5, 6, 7}));
    const std::array<float, 16> r = boneRecord(m);
    EXPECT_FLOAT_EQ(r[0], m.m[0]);
    // The record holds the matrix by rows, so m[4] comes second and the translation ends each row
    // at 3, 7 and 11. The quaternion follows as x, y, z, w.
    EXPECT_FLOAT_EQ(r[1], m.m[4]);
    EXPECT_FLOAT_EQ(r[3], 5.0f);
    EXPECT_FLOAT_EQ(r[7], 6.0f);
    EXPECT_FLOAT_EQ(r[11], 7.0f);
    EXPECT_NEAR(r[12], 0, 1e-6f);
    // Signs are dropped because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(r[13]), std::sin(h), 1e-5f);
    EXPECT_NEAR(r[14], 0, 1e-6f);
    EXPECT_NEAR(std::fabs(r[15]), std::cos(h), 1e-5f);
    // A half turn (trace -1) takes one of the other branches.
    const std::array<float, 16> half = boneRecord(Mat4::rotationY(3.14159265f));
    // Here w is close to 0, so it can't serve as a divisor; y carries the whole turn.
    EXPECT_NEAR(std::fabs(half[13]), 1.0f, 1e-5f);
}

TEST(SkinPalettes, WithoutABufferNothingHappens) {
    // setup is not called, so upload has no buffer to write to and must not count a palette.
    SkinPalettes p(2);
    Mat4 bones[2];
    p.beginFrame();
    p.upload(bones, 2);
    EXPECT_EQ(p.used(), 0);
    EXPECT_EQ(p.buffer(), 0u);
}

namespace {
class SkinPalettesGl : public vorn::test::GlTest {};
} // namespace

TEST_F(SkinPalettesGl, OnePalettePerSkinAFrameAndGrowingKeepsThem) {
    SkinPalettes p(2);
    p.setup();
    ASSERT_NE(p.buffer(), 0u);
    EXPECT_EQ(p.capacity(), 16);
    // One skin more than the 16 palettes setup makes room for, so the last upload forces the
    // growth.
    std::vector<std::vector<Mat4>> skins(17, std::vector<Mat4>(3));
    for (size_t i = 0; i < skins.size(); ++i) skins[i][1] = translation({float(i), 0, 0});
    p.upload(skins[0].data(), 3);
    // The same bones again in one frame reuse their palette, so used stays at 1.
    p.upload(skins[0].data(), 3);
    EXPECT_EQ(p.used(), 1);
    for (size_t i = 1; i < skins.size(); ++i) p.upload(skins[i].data(), 3);
    EXPECT_EQ(p.used(), 17);
    EXPECT_EQ(p.capacity(), 32);
    // Palette 15 (written before the growth) still holds its bone 1's translation.
    glBindBuffer(GL_UNIFORM_BUFFER, p.buffer());
    float record[16];
    // Bone 1 starts 64 bytes into the palette, and its x translation is the skin's number.
    glGetBufferSubData(GL_UNIFORM_BUFFER, 15 * p.stride() + 64, sizeof record, record);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_FLOAT_EQ(record[3], 15.0f);
    // The range bound is that of the last palette.
    GLint64 start = -1;
    // Index 2 is the binding point given to the constructor.
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 2, &start);
    EXPECT_EQ(start, 16 * p.stride());
    p.beginFrame();
    EXPECT_EQ(p.used(), 0);
    p.upload(skins[5].data(), 3);
    // Numbers are handed out in upload order, so skin 5 now gets palette 0.
    EXPECT_EQ(p.paletteOf(skins[5].data()), 0);
}

TEST_F(SkinPalettesGl, ASkinOfTooManyBonesIsCutWithOneWarning) {
    SkinPalettes p(3);
    p.setup();
    LogCapture log;
    std::vector<Mat4> big(200), other(200);
    p.upload(big.data(), 200);
    p.upload(other.data(), 200);
    EXPECT_EQ(log.count("modern: a skin has 200 bones, the palette holds 160"), 1);
    EXPECT_EQ(p.used(), 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SkinPalettesGl, TheCutSkinStaysInItsOwnPaletteAndTheWarningNamesTheMesh) {
    SkinPalettes p(2);
    p.setup();
    LogCapture log;
    std::vector<Mat4> big(200), next(3);
    for (int b = 0; b < 200; ++b) big[size_t(b)] = translation({float(b), 0, 0});
    p.upload(big.data(), 200, "stage/huge:body");
    p.upload(big.data(), 200, "stage/huge:body");
    p.upload(next.data(), 3, "stage/small:body");
    // Another address makes this a new skin, but its mesh has already been named in a warning, so
    // the count stays at 1.
    std::vector<Mat4> again(200);
    p.upload(again.data(), 200, "stage/huge:body");
    EXPECT_EQ(log.count("modern: a skin has 200 bones, the palette holds 160 (mesh stage/huge:body)"), 1);
    // Palette 1 holds the next skin's identity bones, not bone 160 of the cut one.
    std::vector<float> second(16);
    glBindBuffer(GL_UNIFORM_BUFFER, p.buffer());
    glGetBufferSubData(GL_UNIFORM_BUFFER, GLintptr(p.stride()), 64, second.data());
    std::vector<float> lastKept(16);
    glGetBufferSubData(GL_UNIFORM_BUFFER, GLintptr(159 * 64), 64, lastKept.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_EQ(second[3], 0.0f); // row 0's translation: identity
    EXPECT_EQ(second[0], 1.0f);
    EXPECT_EQ(lastKept[3], 159.0f); // the 160th bone of the cut skin
}

TEST(SkinSelfTest, TheTestVerticesAndTheirReference) {
    const std::vector<SkinTestVertex> v = skinTestVertices();
    ASSERT_EQ(v.size(), 30u);
    for (const SkinTestVertex& x : v) EXPECT_EQ(x.weights[0] + x.weights[1] + x.weights[2] + x.weights[3], 255);
    // Set 9 (weights 2 and 1, not normalised) is quantised to two thirds and one third.
    EXPECT_EQ(v[27].joints[0], 1);
    // 255 x 2/3 = 170 and 255 x 1/3 = 85, which keeps the sum at exactly 255.
    EXPECT_EQ(v[27].weights[0], 170);
    EXPECT_EQ(v[27].weights[1], 85);
    EXPECT_EQ(v[0].position, (Vec3{-0.4f, 0.0f, 0.2f}));
    EXPECT_NEAR(v[29].position.x, 0.5f, 1e-6f);
    EXPECT_NEAR(v[29].position.y, 1.05f, 1e-6f);
    EXPECT_NEAR(v[29].position.z, 0.0f, 1e-6f);
    // A rigid vertex of bone 3 (a translation) moves by it.
    const std::array<Mat4, 4> bones = skinTestBones();
    // The sets have three vertices each, so v[9] opens set 3 as v[27] opens set 9.
    const Vec3 moved = skinReference(v[9], bones);
    EXPECT_NEAR(moved.x, v[9].position.x + 3.0f, 1e-6f);
    EXPECT_NEAR(moved.z, v[9].position.z - 2.0f, 1e-6f);
    // The decoy palette would land a point ten times as far out.
    const Vec3 decoyed = skinReference(v[9], skinTestDecoy());
    EXPECT_NEAR(decoyed.x, 10.0f * v[9].position.x, 1e-5f);
}

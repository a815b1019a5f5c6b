#include "gl/image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/core/shared_files.h"
#include "image_files.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

gl::Image imageOf(int w, int h, const std::vector<unsigned char>& px) {
    gl::Image img;
    img.width = w;
    img.height = h;
    auto* data = static_cast<unsigned char*>(std::malloc(px.size()));
    std::memcpy(data, px.data(), px.size());
    img.pixels = gl::Image::Pixels(data, gl::PixelRelease{&std::free});
    return img;
}

} // namespace

TEST(ImageMips, LevelsHalveDownToOneByOne) {
    gl::Image img = imageOf(64, 16, std::vector<unsigned char>(64 * 16 * 4, 7));
    img.buildMips();
    const std::vector<std::pair<int, int>> sizes{{32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(img.mips.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(img.mips[i].size(), size_t(sizes[i].first * sizes[i].second * 4)) << i;
    EXPECT_EQ(img.mips.back(), (std::vector<unsigned char>{7, 7, 7, 7}));
}

TEST(ImageMips, NoneForSizesThatAreNotPowersOfTwo) {
    for (auto [w, h] : {std::pair{48, 48}, std::pair{64, 24}, std::pair{0, 16}}) {
        gl::Image img = imageOf(std::max(w, 1), h, std::vector<unsigned char>(size_t(std::max(w, 1) * h * 4), 1));
        img.width = w;
        img.mips.push_back({1});
        img.buildMips();
        EXPECT_TRUE(img.mips.empty()) << w << "x" << h;
    }
    gl::Image empty;
    empty.width = empty.height = 4;
    empty.buildMips();
    EXPECT_TRUE(empty.mips.empty());
}

TEST(ImageMips, EachTexelIsTheRoundedMeanOfFour) {
    // 2 x 2 -> 1 x 1: (a + b + c + d + 2) / 4 per channel, alpha included.
    gl::Image img = imageOf(2, 2, {0, 10, 255, 1, /**/ 1, 10, 255, 2, /**/ 1, 11, 255, 2, /**/ 1, 11, 254, 2});
    img.buildMips();
    ASSERT_EQ(img.mips.size(), 1u);
    EXPECT_EQ(img.mips[0], (std::vector<unsigned char>{1, 11, 255, 2}));
    // A one-texel-high level repeats its row: 4 x 1 -> 2 x 1 takes rows min(2y+1, 0).
    const auto half =
        gl::halveLevel(std::vector<unsigned char>{10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 41, 0, 0, 0}.data(), 4, 1);
    EXPECT_EQ(half, (std::vector<unsigned char>{15, 0, 0, 0, 36, 0, 0, 0}));
}

TEST(ImageLoad, DecodesThroughTheSharedCopyAndKeepsTheAskedPath) {
    TempDir dir;
    vorn::test::writeImage(dir / "kept" / "a.png", vorn::test::ImageKind::Png, 3, 2, {9, 8, 7, 255});
    dir.write("SHARED.txt", "dropped/a.png\tkept/a.png\n");
    loadSharedFiles(dir.path());
    gl::Image img;
    const auto asked = dir / "dropped" / "a.png";
    EXPECT_TRUE(img.load(asked));
    loadSharedFiles(dir / "none");
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_TRUE(img.hasAlpha);
    EXPECT_EQ(img.path, asked);
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.pixels.get()[0], 9);
    EXPECT_EQ(img.pixels.get()[3], 255);
}

TEST(ImageLoad, AFailureLeavesTheImageAsItWas) {
    TempDir dir;
    gl::Image img;
    ASSERT_TRUE(img.load(vorn::test::writeImage(dir / "b.bmp", vorn::test::ImageKind::Bmp, 2, 2, {1, 2, 3, 4})));
    EXPECT_FALSE(img.hasAlpha); // three channels in the file; four in memory
    EXPECT_EQ(img.pixels.get()[3], 255);
    LogCapture log;
    EXPECT_FALSE(img.load(dir / "missing.png"));
    EXPECT_TRUE(log.contains("texture load failed: " + (dir / "missing.png").string() + " ("));
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.path, dir / "b.bmp");
    EXPECT_NE(img.pixels, nullptr);
}

#include "gl/image.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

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

namespace {

// The bytes of a small PNG as the writer makes it.
std::string pngBytes(const TempDir& dir) {
    return vorn::test::readFile(
        vorn::test::writeImage(dir / "source.png", vorn::test::ImageKind::Png, 4, 4, {9, 8, 7, 255}));
}

// Offset of a chunk's length field, found by its type.
size_t chunkAt(const std::string& png, const char* type) {
    const size_t at = png.find(type);
    return at == std::string::npos ? at : at - 4;
}

} // namespace

// Only a regular file is read: a pipe with nobody writing to it is refused at once (a loader
// worker waiting on it would keep its stage from ever finishing its load), as are a folder
// and a device.
TEST(ImageFile, APipeAFolderOrADeviceIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    std::filesystem::create_directories(dir / "folder.png");
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& [path, why] :
         {std::pair{dir / "pipe.png", "not a regular file"}, std::pair{dir / "folder.png", "a folder, not a file"},
          std::pair{std::filesystem::path("/dev/zero"), "not a regular file"}}) {
        gl::DecodedImage decoded;
        std::string reason;
        EXPECT_FALSE(gl::decodeImageFile(path, gl::PixelBits::Eight, decoded, reason)) << path;
        EXPECT_EQ(reason, why) << path;
        LogCapture log;
        gl::Image img;
        EXPECT_FALSE(img.load(path));
        EXPECT_TRUE(log.contains("[WARN ] texture load failed: " + path.string() + " (" + why + ")")) << log.all();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}

// A broken picture's reason is its own format's: the decoder of a format the file is not
// (JPEG's "no SOI" for a PNG) never speaks for it.
TEST(ImageFile, ABrokenPicturesReasonNamesItsOwnFormat) {
    TempDir dir;
    const std::string png = pngBytes(dir);
    const size_t idat = chunkAt(png, "IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string noData = png;
    noData[idat + 3] = '\0'; // the image data chunk says it holds nothing
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty-data.png", noData, "PNG: "},
        {"cut.png", png.substr(0, png.size() / 2), "PNG: "},
        {"header.png", png.substr(0, 20), "PNG: "},
        {"cut.bmp",
         vorn::test::readFile(vorn::test::writeImage(dir / "s.bmp", vorn::test::ImageKind::Bmp, 4, 4, {1, 2, 3, 4}))
             .substr(0, 30),
         "BMP: "},
        {"text.png", "these are words, not a picture", "not a PNG, BMP or TGA picture"},
        {"empty.png", "", "not a PNG, BMP or TGA picture"},
    };
    // A good picture first, on this same thread: no reason is left over from it.
    gl::DecodedImage good;
    std::string unused;
    ASSERT_TRUE(gl::decodeImageFile(dir / "source.png", gl::PixelBits::Eight, good, unused));
    for (const auto& c : cases) {
        const auto path = dir.write(c.name, c.bytes);
        gl::DecodedImage decoded;
        std::string why;
        EXPECT_FALSE(gl::decodeImageFile(path, gl::PixelBits::Eight, decoded, why)) << c.name;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
        EXPECT_EQ(why.find("SOI"), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(decoded.pixels, nullptr);
    }
}

TEST(ImageFile, DecodesToEightOrSixteenBitsAndTellsTheFilesOwnDepth) {
    TempDir dir;
    const auto path = vorn::test::writeImage(dir / "a.tga", vorn::test::ImageKind::Tga, 3, 2, {200, 100, 50, 255});
    gl::DecodedImage eight, sixteen;
    std::string why;
    ASSERT_TRUE(gl::decodeImageFile(path, gl::PixelBits::Eight, eight, why)) << why;
    ASSERT_TRUE(gl::decodeImageFile(path, gl::PixelBits::Sixteen, sixteen, why)) << why;
    EXPECT_EQ(eight.width, 3);
    EXPECT_EQ(eight.height, 2);
    EXPECT_EQ(eight.fileChannels, 4);
    EXPECT_FALSE(eight.fileSixteen);
    EXPECT_EQ(eight.pixels.get()[0], 200);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(sixteen.pixels.get())[0], 200 * 257);
}

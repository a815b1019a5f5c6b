// Whole images through the codec: the third-party photographs and textures and the
// generated sample textures, encoded as the material cache would and decoded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "remastered/assets/bc7/bc7_level.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
namespace fs = std::filesystem;

namespace {

// Below this BC7 loses too much and the material cache keeps a map uncompressed.
constexpr double kPsnrFloor = 30.0;

std::vector<fs::path> pngsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Encodes with the preset a map of that kind takes and prints the loss.
Bc7Loss roundTrip(const fs::path& file, const Bc7Params& params, const char* preset) {
    test::Picture picture;
    EXPECT_TRUE(test::readPicture(file, picture)) << file;
    const std::vector<uint8_t> blocks =
        encodeBc7Level(picture.rgba.data(), picture.width, picture.height, params, bc7LevelWorkers());
    const std::vector<uint8_t> decoded = decodeBc7Level(blocks.data(), picture.width, picture.height);
    const Bc7Loss loss = measureBc7Loss(picture.rgba.data(), decoded.data(), size_t(picture.width) * picture.height);
    std::printf("%-40s %4dx%-4d %-10s PSNR rgb %6.2f dB, alpha %6.2f dB\n", file.filename().c_str(), picture.width,
                picture.height, preset, loss.psnrRgb, loss.psnrAlpha);
    return loss;
}

// Normal maps and other linear data take the linear preset, colour images the perceptual.
bool isLinearData(const fs::path& file) { return file.filename().string().rfind("normal_", 0) == 0; }

TEST(Bc7Images, EveryTestTextureRoundTripsAboveTheFloor) {
    const fs::path folder = test::sharedDataDir() / "textures";
    if (test::sharedDataDir().empty() || !fs::is_directory(folder)) GTEST_SKIP() << "no shared test textures";
    const std::vector<fs::path> files = pngsIn(folder);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const bool linear = isLinearData(file);
        const Bc7Loss loss = roundTrip(file, linear ? Bc7Params::linearPreset() : Bc7Params::perceptualPreset(),
                                       linear ? "linear" : "perceptual");
        EXPECT_GE(std::min(loss.psnrRgb, loss.psnrAlpha), kPsnrFloor) << file;
    }
}

TEST(Bc7Images, EveryGeneratedTextureRoundTripsAboveTheFloor) {
    const fs::path root = test::sampleData() / "TheVorn" / "assets" / "textures";
    std::vector<fs::path> files = pngsIn(root / "original");
    const std::vector<fs::path> hires = pngsIn(root / "hires");
    files.insert(files.end(), hires.begin(), hires.end());
    ASSERT_FALSE(files.empty()) << "no generated textures under " << root;
    for (const fs::path& file : files) {
        const Bc7Loss loss = roundTrip(file, Bc7Params::perceptualPreset(), "perceptual");
        EXPECT_GE(std::min(loss.psnrRgb, loss.psnrAlpha), kPsnrFloor) << file;
    }
}

} // namespace

// The object-id capture's counting and files: ids decoded from exact colours (over more than
// one byte), keys that merge several instances, the 30-pixel limit of the list, ids beyond
// the table, the picture's colours and the files written or refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "diagnostics/object_ids.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::diagnostics;
using nlohmann::json;

namespace {

constexpr int kW = 40, kH = 20;

// An RGBA float frame as GL reads it back: rows from the bottom.
struct IdFrame {
    std::vector<float> rgba = std::vector<float>(size_t(kW) * kH * 4, 0.0f);
    // Paints the id over x0..x1, y0..y1 (inclusive, rows counted from the top).
    void paint(int x0, int y0, int x1, int y1, uint32_t id) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float* p = &rgba[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
                p[0] = float(id & 255) / 255.0f;
                p[1] = float((id >> 8) & 255) / 255.0f;
                p[2] = float((id >> 16) & 255) / 255.0f;
                p[3] = 1;
            }
    }
};

std::vector<ObjectIdEntry> table() {
    std::vector<ObjectIdEntry> t(260, ObjectIdEntry{"filler", "filler_m", 0, ""});
    t[0] = {"crate", "crate_lod0", 0, ""};
    t[1] = {"crate", "crate_lod1", 1, ""}; // the same object at a coarser level
    t[2] = {"", "", 0, ""};                // no name, no part: "?"
    t[3] = {"lamp", "lamp_m", 0, "glass"};
    t[256] = {"far", "far_m", 2, ""}; // id 257: red 1, green 1
    return t;
}

IdFrame frame() {
    IdFrame f;
    f.paint(0, 0, 9, 4, 1);     // crate, 50 pixels
    f.paint(20, 10, 24, 13, 2); // crate again, 20 pixels
    f.paint(30, 0, 39, 2, 3);   // "?", 30 pixels: listed
    f.paint(0, 19, 28, 19, 4);  // lamp/glass, 29 pixels: not listed
    f.paint(30, 15, 35, 19, 257);
    f.paint(12, 6, 15, 7, 300); // beyond the table
    return f;
}

} // namespace

TEST(ObjectIds, KeysAndTheirColours) {
    EXPECT_EQ(objectIdColour("abc"), (std::array<uint8_t, 3>{71, 83, 61}));
    EXPECT_EQ(objectIdKey({"crate", "m", 0, ""}), "crate");
    EXPECT_EQ(objectIdKey({"", "m", 0, ""}), "?");
    EXPECT_EQ(objectIdKey({"lamp", "m", 0, "glass"}), "lamp/glass");
    EXPECT_EQ(objectIdKey({"", "", 0, "glass"}), "?/glass");
    for (const char* key : {"", "?", "crate", "a much longer key/with a part"})
        for (uint8_t c : objectIdColour(key)) {
            EXPECT_GE(c, 60) << key;
            EXPECT_LE(c, 251) << key;
        }
    EXPECT_EQ(objectIdOf(1 / 255.0f, 1 / 255.0f, 0), 257u);
    EXPECT_EQ(objectIdOf(1, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(objectIdOf(0.0019f, 0, 0), 0u); // under half a step: no object
}

TEST(ObjectIds, TheJsonListsEachKeyOfThirtyPixelsOrMore) {
    const IdFrame f = frame();
    const ObjectIdCapture c = countObjectIds(f.rgba.data(), kW, kH, table());
    const json j = json::parse(objectIdJson(c, "stage1", {1.5f, 2, -3}));
    EXPECT_EQ(j["stage"], "stage1");
    EXPECT_EQ(j["eye"], json({1.5, 2.0, -3.0}));
    EXPECT_EQ(j["size"], json({kW, kH}));
    ASSERT_EQ(j["objects"].size(), 3u);
    const json& unnamed = j["objects"][0];
    EXPECT_EQ(unnamed["object"], "?");
    EXPECT_EQ(unnamed["pixels"], 30);
    EXPECT_EQ(unnamed["box"], json({30, 0, 39, 2}));
    EXPECT_EQ(unnamed["drawn"], json::array());
    const json& crate = j["objects"][1];
    EXPECT_EQ(crate["object"], "crate");
    EXPECT_EQ(crate["pixels"], 70);
    EXPECT_EQ(crate["box"], json({0, 0, 24, 13}));
    EXPECT_EQ(crate["drawn"], json({"crate_lod0", "crate_lod1"}));
    EXPECT_EQ(crate["lods"], json({0, 1}));
    const json& far = j["objects"][2];
    EXPECT_EQ(far["object"], "far");
    EXPECT_EQ(far["pixels"], 30);
    EXPECT_EQ(far["box"], json({30, 15, 35, 19}));
    EXPECT_EQ(far["lods"], json({2}));
    // Counted, though left out of the list.
    ASSERT_EQ(c.objects.count("lamp/glass"), 1u);
    EXPECT_EQ(c.objects.at("lamp/glass").box.pixels, 29);
    EXPECT_EQ(c.objects.count("filler"), 0u);
    // One space of indent, keys in order, a line feed at the end.
    const std::string text = objectIdJson(c, "stage1", {});
    EXPECT_EQ(text.substr(0, 4), "{\n \"");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.find("\"eye\""), text.find("\"objects\""));
    EXPECT_LT(text.find("\"size\""), text.find("\"stage\""));
}

TEST(ObjectIds, ThePictureColoursEveryCountedObjectByItsKey) {
    const IdFrame f = frame();
    const ObjectIdCapture c = countObjectIds(f.rgba.data(), kW, kH, table());
    ASSERT_EQ(c.picture.size(), size_t(kW) * kH * 3);
    auto at = [&](int x, int y) {
        const uint8_t* p = &c.picture[(size_t(y) * kW + size_t(x)) * 3];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), objectIdColour("crate"));
    EXPECT_EQ(at(24, 13), objectIdColour("crate")); // the second instance shares the colour
    EXPECT_EQ(at(28, 19), objectIdColour("lamp/glass"));
    EXPECT_EQ(at(30, 0), objectIdColour("?"));
    EXPECT_EQ(at(35, 15), objectIdColour("far"));
    const std::array<uint8_t, 3> black{0, 0, 0};
    EXPECT_EQ(at(13, 6), black);  // an id beyond the table
    EXPECT_EQ(at(19, 10), black); // nothing drawn
}

TEST(ObjectIds, TheFilesAreWrittenBesideEachOtherOrNotAtAll) {
    EXPECT_EQ(objectIdPicturePath("out/stop000.json"), "out/stop000_v29.png");
    EXPECT_EQ(objectIdPicturePath("C:/shots/ids.json"), "C:/shots/ids_v29.png");
    EXPECT_EQ(objectIdPicturePath("ids"), "ids_v29.png");
    EXPECT_EQ(objectIdPicturePath(".json"), "_v29.png");

    const IdFrame f = frame();
    const ObjectIdCapture c = countObjectIds(f.rgba.data(), kW, kH, table());
    vorn::test::TempDir dir;
    const std::string path = (dir / "ids.json").string();
    ASSERT_TRUE(writeObjectIdFiles(c, path, "stage1", {0, 1, 2}));
    EXPECT_EQ(json::parse(vorn::test::readFile(path))["objects"].size(), 3u);
    vorn::test::Picture picture;
    ASSERT_TRUE(vorn::test::readPicture(dir / "ids_v29.png", picture));
    ASSERT_EQ(picture.width, kW);
    ASSERT_EQ(picture.height, kH);
    const auto lamp = objectIdColour("lamp/glass");
    EXPECT_EQ(picture.at(0, 19)[0], lamp[0]);
    EXPECT_EQ(picture.at(0, 19)[1], lamp[1]);
    EXPECT_EQ(picture.at(0, 19)[2], lamp[2]);

    // A folder that is not there: neither file, and the answer says so.
    const std::string missing = (dir / "none" / "ids.json").string();
    EXPECT_FALSE(writeObjectIdFiles(c, missing, "stage1", {}));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

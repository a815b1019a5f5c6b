// The hero selection's staging file: its values with their ranges, the names it may carry
// and what a malformed file gives.
#include "frontend/selection_staging.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::frontend;

TEST(SelectionStaging, ReadsItsValuesWithinTheirRanges) {
    const SelectionStaging s = readSelectionStaging(nlohmann::json::parse(R"({
        "stage": "stage1", "place": [1, 2, 3], "yaw": 90, "spot": -2, "beam": 0.5,
        "hide": ["crate01", 4, "", "beam01"],
        "marker": {"shade": 2, "tint": 3, "drop": 12, "grow": 0.1, "mask": "ui/mask.png", "maskPad": 2}})"));
    EXPECT_EQ(s.stage, "stage1");
    EXPECT_FLOAT_EQ(s.spot, 0) << "below 0 becomes 0";
    EXPECT_FLOAT_EQ(s.beam, 0.5f);
    EXPECT_EQ(s.hide, (std::vector<std::string>{"crate01", "beam01"})) << "no texts and empty ones are skipped";
    EXPECT_FLOAT_EQ(s.shade, 1);
    EXPECT_FLOAT_EQ(s.tint, 1);
    EXPECT_FLOAT_EQ(s.drop, 12);
    EXPECT_FLOAT_EQ(s.grow, 0.5f);
    EXPECT_EQ(s.mask, "ui/mask.png");
    EXPECT_FLOAT_EQ(s.maskPad, 2);
    // A yaw of 90 turns the selection's +x into the stage's -z.
    const Mat4 m = s.transform();
    const Vec3 o = transformPoint(m, {0, 0, 0}), x = transformPoint(m, {1, 0, 0});
    EXPECT_NEAR(o.x, 1, 1e-5f);
    EXPECT_NEAR(o.y, 2, 1e-5f);
    EXPECT_NEAR(o.z, 3, 1e-5f);
    EXPECT_NEAR(x.x - o.x, 0, 1e-5f);
    EXPECT_NEAR(x.z - o.z, -1, 1e-5f);
}

TEST(SelectionStaging, KeepsItsDefaultsForWhatTheFileLeavesOut) {
    const SelectionStaging s = readSelectionStaging(nlohmann::json::parse(R"({"stage": "a", "place": [0, 0, 0]})"));
    EXPECT_FLOAT_EQ(s.yaw, 0);
    EXPECT_FLOAT_EQ(s.spot, 1);
    EXPECT_FLOAT_EQ(s.beam, 1);
    EXPECT_TRUE(s.hide.empty());
    EXPECT_FLOAT_EQ(s.shade, 0);
    EXPECT_FLOAT_EQ(s.tint, 143.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.grow, 1);
    EXPECT_TRUE(s.mask.empty());
}

TEST(SelectionStaging, RefusesMalformedFilesAndNamesThatLeaveTheirFolder) {
    const char* bad[] = {
        R"({"place": [0, 0, 0]})",                                    // no stage
        R"({"stage": "stage1"})",                                     // no place
        R"({"stage": "stage1", "place": [0, 0]})",                    // two numbers
        R"({"stage": "stage1", "place": [0, "0", 0]})",               // a text among them
        R"({"stage": 7, "place": [0, 0, 0]})",                        // a stage that is no text
        R"({"stage": "", "place": [0, 0, 0]})",                       // an empty stage
        R"({"stage": "stage1", "place": [0, 0, 0], "yaw": "north"})", // a yaw that is no number
        R"({"stage": "../../stage1", "place": [0, 0, 0]})",           // climbs out of the stages
        R"({"stage": "/tmp/stage1", "place": [0, 0, 0]})",            // absolute
        R"({"stage": "a/../../b", "place": [0, 0, 0]})",              // climbs out after normalising
        R"({"stage": "a", "place": [0, 0, 0], "marker": {"mask": "../m.png"}})",
        R"({"stage": "a", "place": [0, 0, 0], "marker": {"mask": "\\\\server\\m.png"}})",
        R"({"stage": "a", "place": [0, 0, 0], "marker": {"tint": "grey"}})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readSelectionStaging(nlohmann::json::parse(text)), std::exception);
    }
    // A name with a folder that stays inside is fine.
    EXPECT_NO_THROW(readSelectionStaging(
        nlohmann::json::parse(R"({"stage": "a/b", "place": [0, 0, 0], "marker": {"mask": "ui/m.png"}})")));
}

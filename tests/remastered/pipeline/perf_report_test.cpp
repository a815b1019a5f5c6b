// The VORN_PERF lines from known sums: means per frame over the period, the heaviest meshes
// in their order, and the level-of-detail line.
#include <gtest/gtest.h>

#include "remastered/pipeline/perf_report.h"

using namespace vorn::remastered;

TEST(PerfReport, ThePerFrameLineGivesMeansOverThePeriod) {
    PerfPeriod p;
    // The braces zero all five passes. Only main (0) and shadows (2) are filled, so the other
    // three must still be printed, with zeros.
    std::array<DrawCounters, 5> frame{};
    frame[0] = {12, 30, 600000, 0};
    frame[2] = {4, 4, 40000, 20000};
    // The counters are equal in each frame, so their means equal one frame's figures. Grass is
    // drawn in half of the frames: 150 x 1000 / 300 = 500 blades.
    for (int i = 0; i < 300; ++i) p.addFrame(frame, i < 150 ? 1000 : 0);
    // Sums over the period, divided by 300 frames: 60 gives 0.2, 240 gives 0.8, 15 gives 0.05,
    // printed as 0.1, and 3e6 gives 0.01M.
    p.shadows = {60, 240, 15, 3e6};
    EXPECT_EQ(p.frames, 300);
    EXPECT_EQ(perFrameLine(p, "main 25 of 30"),
              "modern: per frame (300): main 12 draws 30 inst 0.60M tris, normals 0 draws 0 inst 0.00M tris, shadows 4 "
              "draws 4 inst 0.04M tris (0.02M characters), probe 0 draws 0 inst 0.00M tris, other 0 draws 0 inst 0.00M "
              "tris; grass 500 blades; culled main 25 of 30; shadow tiles drawn 0.2, kept 0.8, 0.1 moving casters not "
              "skinned, 0.01M moving triangles");
}

TEST(PerfReport, TheHeaviestMeshesComeLargestFirstAndAtMostFifteen) {
    EXPECT_EQ(heaviestMeshesLine({}, false, 300), "") << "an empty table gives no line";
    MeshTallyTable t;
    // 300000 triangles over 300 frames print as 1.0k, and 600 copies over 300 as x2.0.
    t["b"] = {300000, 600, 300};
    t["a"] = {300000, 300, 300}; // as many triangles as b: by name
    t["c"] = {900000, 300, 300};
    EXPECT_EQ(
        heaviestMeshesLine(t, false, 300),
        "modern: main pass's heaviest meshes (300 frames, triangles and copies a frame): c 3.0k x1.0, a 1.0k x1.0, "
        "b 1.0k x2.0");
    // These join a, b and c, making 23 entries, so eight must drop out.
    for (int i = 0; i < 20; ++i) t["m" + std::to_string(i)] = {int64_t(1000 + i), 1, 1};
    const std::string line = heaviestMeshesLine(t, true, 300);
    EXPECT_EQ(line.rfind("modern: the shadow maps' heaviest meshes", 0), 0u) << line;
    // Each entry has one " x" before its copies and the heading has none, so counting it counts
    // the meshes.
    int shown = 0;
    for (size_t at = line.find(" x"); at != std::string::npos; at = line.find(" x", at + 1)) ++shown;
    EXPECT_EQ(shown, 15);
    EXPECT_NE(line.find("m19 "), std::string::npos) << "the heaviest of the small ones is in";
    EXPECT_EQ(line.find("m0 "), std::string::npos) << "the lightest are left out";
}

TEST(PerfReport, OverdrawIsToldOnlyWhenMeasured) {
    EXPECT_EQ(overdrawLine({0, 0}, 300), "");
    // Both figures are sums over the frames: 450 / 300 = 1.50 and 30 / 300 = 0.10.
    EXPECT_EQ(overdrawLine({450, 30}, 300),
              "modern: overdraw (300): opaque 1.50, grass 0.10 fragments shaded per pixel");
}

TEST(PerfReport, TheLevelOfDetailLineCountsEachForm) {
    LodFigures f;
    f.draws = 40;
    f.instances = 90;
    f.sceneInstances = 120;
    // Printed as given: the forms below add up to 10, so the line does not derive this figure from
    // them.
    f.states = 7;
    f.counts.levels = {3, 2, 1};
    f.counts.original = 4;
    EXPECT_EQ(lodLine(f), "modern: 40 mesh draws for 90 instances (120 in the scene), 7 level-of-detail states: 3 "
                          "detailed, 2 level 1, 1 level 2, 4 original (far)");
}

// The lines a stage change tells: which placed parts count as plants and how tall they stand
// over their sway foot, and how many of the stage's bound lamps, copies and spot moves have a
// frame light where they put it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "remastered/pipeline/stage_reports.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// As a local foot height this means there is none, and the survey measures from the world foot
// point instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A leafy material: blended, alpha-tested, lit.
MeshMaterial leaves() {
    MeshMaterial m;
    m.blend = gl::BlendMode::Alpha;
    m.alphaTest = true;
    m.lighting = true;
    return m;
}

// Only the height varies here; it is given in the part's own space, before the instance's matrix.
// Without normals a part is no plant, whatever its material.
scene::GpuMesh part(const char* name, float bottom, float top, bool normals = true) {
    scene::GpuMesh p;
    p.name = name;
    p.hasNormal = normals;
    p.boundsMin = {-1, bottom, -1};
    p.boundsMax = {1, top, 1};
    return p;
}

// Adds one entry to each of three lists that belong together by index; a push to one alone would
// give later parts a wrong foot. The instance stores the addresses of p and m, so both must
// outlive placed and must not move in memory.
void place(PlacedInstances& placed, const scene::GpuMesh& p, const MeshMaterial& m, const Mat4& world,
           float foot = kNaN, const Vec3& footWorld = {}) {
    render::MeshInstance i;
    i.part = &p;
    i.material = &m;
    i.world = world;
    placed.instances.push_back(i);
    placed.swayFoot.push_back(foot);
    placed.swayFootWorld.push_back(footWorld);
}

FrameLight lightAt(const Vec3& at) {
    FrameLight f;
    f.light.position = at;
    return f;
}

} // namespace

TEST(StageReports, PlantsAreLitAlphaTestedBlendedPartsAtLeastThirtyCentimetresTall) {
    const MeshMaterial leaf = leaves();
    MeshMaterial opaque = leaf;
    opaque.blend = gl::BlendMode::Opaque;
    MeshMaterial untested = leaf;
    untested.alphaTest = false;
    MeshMaterial unlit = leaf;
    unlit.lighting = false;
    // Copied from unlit, so its lighting flag stays false: the prelit flag makes up for it, and
    // the tree still counts as a plant.
    MeshMaterial prelit = unlit;
    prelit.prelit = true;
    const scene::GpuMesh tree = part("stages/s:tree", 0, 2);
    const scene::GpuMesh flat = part("stages/s:flat", 0, 0.29f);
    const scene::GpuMesh bare = part("stages/s:bare", 0, 2, false);
    struct Case {
        const scene::GpuMesh* mesh;
        const MeshMaterial* material;
        bool plant;
    } cases[] = {{&tree, &leaf, true},   {&tree, &opaque, false}, {&tree, &untested, false}, {&tree, &unlit, false},
                 {&tree, &prelit, true}, {&flat, &leaf, false},   {&bare, &leaf, false}};
    for (const Case& c : cases) {
        PlacedInstances placed;
        place(placed, *c.mesh, *c.material, Mat4{}, 0.0f);
        EXPECT_EQ(surveyPlants(placed).any(), c.plant) << c.mesh->name << " " << int(c.material->blend);
    }
}

TEST(StageReports, APlantsTopIsMeasuredFromItsFootAndScaledByItsMatrix) {
    const MeshMaterial leaf = leaves();
    const scene::GpuMesh tree = part("stages/s:tree", -1, 3);   // 4 m tall part, top at 3
    const scene::GpuMesh bush = part("stages/s:bush", 0, 0.5f); // 0.5 m tall
    PlacedInstances placed;
    place(placed, tree, leaf, Mat4{}, 1.0f);                // foot at 1: top 2 m above it
    // Both top and foot pass through the scaling: 3 * 2 - (-1 * 2) = 8, where scaling the top
    // alone would give 7.
    place(placed, tree, leaf, scaling({1, 2, 1}), -1.0f);   // foot at the bottom, twice as tall: 8 m
    // The world top 5 + 0.5 = 5.5 less the foot's 5.3 leaves 0.2 m. The part's full 0.5 m would
    // pass the 0.3 m limit, so this case fails if the world foot is ignored.
    place(placed, bush, leaf, translation({0, 5, 0}), kNaN, // the foot from a world point 0.3 m up
          {0, 5.3f, 0});
    place(placed, bush, leaf, scaling({1, 0.5f, 1}), 0.0f); // 0.25 m after scaling: still
    const PlantSurvey s = surveyPlants(placed);
    EXPECT_EQ(s.swaying, 2);
    // The range covers the swaying plants; with the still ones in it the lowest top would be 0.2.
    EXPECT_FLOAT_EQ(s.lowestTop, 2.0f);
    EXPECT_FLOAT_EQ(s.highestTop, 8.0f);
    EXPECT_EQ(s.still, 2) << "0.2 m above its world foot and 0.25 m after scaling";
    ASSERT_EQ(s.stillNames.size(), 2u);
    EXPECT_EQ(s.stillNames[0], "stages/s:bush");
}

TEST(StageReports, ThePlantLineNamesTheFirstFourStillOnes) {
    const MeshMaterial leaf = leaves();
    const scene::GpuMesh tree = part("stages/s:tree", 0, 2);
    // Filled before any is placed: the instances point at these elements, and a further push_back
    // could move them.
    std::vector<scene::GpuMesh> bushes;
    for (int i = 0; i < 5; ++i) bushes.push_back(part("", 0, 0.4f));
    for (int i = 0; i < 5; ++i) bushes[size_t(i)].name = "b" + std::to_string(i);
    PlacedInstances placed;
    place(placed, tree, leaf, Mat4{}, 0.0f);
    // A top at 0.4 over a foot at 0.2 leaves 0.2 m, so these five stand still although each part
    // is 0.4 m tall.
    for (const auto& b : bushes) place(placed, b, leaf, Mat4{}, 0.2f);
    StageReportInputs in;
    in.stage = "s";
    in.placed = &placed;
    const std::vector<std::string> lines = stageReportLines(in);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "modern: stage s: 1 plants sway, tops 2.0-2.0 m above their foot, 5 still b0 b1 b2 b3");
    EXPECT_EQ(lines[1], "modern: stage s: night sky off, 0 light beams, 0 at point lights, fog clouds off");
}

TEST(StageReports, BoundLampsCountWhereTheirPartStandsThisFrame) {
    scene::GpuMesh car = part("stages/s:car", 0, 1);
    render::RenderWorld world;
    render::MeshInstance i;
    i.part = &car;
    i.world = translation({10, 0, 0});
    world.instances.push_back(i);
    ExtraLamp onCar, onTruck, free;
    onCar.behaviour.follow = "stages/s:car";
    // Place and direction are in the car's own space: its matrix takes (0, 1, 2) to (10, 1, 2),
    // and the direction of length 3 comes back with length 1.
    onCar.behaviour.followPos = {0, 1, 2};
    onCar.behaviour.followDir = {0, 0, 3};
    onTruck.behaviour.follow = "stages/s:truck";
    const std::vector<ExtraLamp> lamps = {onCar, onTruck, free};
    const auto at = boundLampPlace(world, onCar.behaviour);
    ASSERT_TRUE(at.has_value());
    EXPECT_FLOAT_EQ(at->position.x, 10.0f);
    EXPECT_FLOAT_EQ(at->position.z, 2.0f);
    EXPECT_FLOAT_EQ(at->direction.z, 1.0f) << "normalised";
    EXPECT_FALSE(boundLampPlace(world, onTruck.behaviour).has_value()) << "its part is not drawn";

    // 5 mm off the computed place still counts; the tolerance lies between this and the 2 cm tried
    // below.
    std::vector<FrameLight> lights = {lightAt({10, 1, 2.005f})};
    // The truck's lamp is an entry though its part is not drawn, so the gap between entries and
    // placed shows lamps that found no light.
    LightsPlaced b = boundLightsPlaced(world, lamps, lights);
    EXPECT_EQ(b.entries, 2) << "the lamp that follows nothing is no bound lamp";
    EXPECT_EQ(b.placed, 1);
    lights[0].light.position = {10, 1, 2.02f}; // 2 cm off: not where it put it
    EXPECT_EQ(boundLightsPlaced(world, lamps, lights).placed, 0);
}

TEST(StageReports, CopiesCountTheirLightsAtTheTargetAndTheHalosTheyMove) {
    render::RenderWorld world;
    render::DynamicMesh sprite, other;
    sprite.kind = render::EffectKind::LightSprite;
    sprite.position = {1, 2, 3};
    other.kind = render::EffectKind::GfxSprite; // not a light sprite
    other.position = {1, 2, 3};
    world.dynamicMeshes = {sprite, other};
    LightPlacement withSprite, plain;
    withSprite.from = {0, 0, 0};
    withSprite.to = {5, 0, 0};
    withSprite.sprite = true;
    // The sprite is looked up near its old place: the one at (1, 2, 3) is 5 mm away and matches,
    // while the other mesh at the same point is passed over for its kind.
    withSprite.spriteFrom = {1, 2, 3.005f};
    withSprite.spriteTo = {6, 2, 3};
    plain.from = {0, 0, 0};
    plain.to = {7, 0, 0};
    const std::vector<LightPlacement> copies = {withSprite, plain};
    const std::vector<FrameLight> lights = {lightAt({0, 0, 0}), lightAt({5, 0, 0})};
    const CopiesPlaced c = copiesPlaced(world, copies, lights);
    EXPECT_EQ(c.lights.entries, 2);
    EXPECT_EQ(c.lights.placed, 1) << "the copy at 7 was not added";
    EXPECT_EQ(c.halos, 1);

    StageReportInputs in;
    in.stage = "s";
    in.world = &world;
    in.lights = lights;
    in.copies = copies;
    // A light stands at (5, 0, 0) but none at (9, 9, 9), so one of the two moves is met.
    const std::vector<LampOverride> moves = {{{0, 0, 0}, {5, 0, 0}, {0, -1, 0}}, {{1, 1, 1}, {9, 9, 9}, {0, -1, 0}}};
    in.moves = moves;
    in.nightSky = true;
    in.fogClouds = true;
    const std::vector<std::string> lines = stageReportLines(in);
    ASSERT_EQ(lines.size(), 3u) << "no plants and no bound lamps: no lines for them";
    EXPECT_EQ(lines[0], "modern: stage s: 1 of 2 copies' lights added, 1 halos");
    EXPECT_EQ(lines[1], "modern: stage s: 1 spot lights on their lamps (2 moves)");
    EXPECT_EQ(lines[2], "modern: stage s: night sky on, 0 light beams, 0 at point lights, fog clouds on");
}

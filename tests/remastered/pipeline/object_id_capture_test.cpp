// The object-id capture on llvmpipe: a frame of the object-id view with two cubes and a
// panel, read back and written as its JSON and picture, checked against the instances the
// frame placed (their names, where their centres fall, the shared key of the two cubes).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "diagnostics/object_ids.h"
#include "remastered/pipeline/view_geometry.h"
#include "scene_harness.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::test;
using nlohmann::json;

namespace {

class ObjectIdCaptureGl : public SceneHarnessTest {};

struct Pixel {
    int x, y; // from the top
};

Pixel project(const render::RenderWorld& world, const render::MeshInstance& instance) {
    const Mat4 viewProj = multiply(world.camera.view, world.camera.projection);
    const Vec3 ndc = transformPoint(viewProj, remastered::instanceCentre(instance));
    return {int((ndc.x * 0.5f + 0.5f) * SceneHarness::kWidth), int((0.5f - ndc.y * 0.5f) * SceneHarness::kHeight)};
}

} // namespace

TEST_F(ObjectIdCaptureGl, TheFilesListTheObjectsTheFramePlaced) {
    auto cube = makeCube();
    auto panel = makeQuad("test/panel:panel");
    MeshMaterial grey, blue;
    grey.diffuse = {0.8f, 0.8f, 0.8f, 1};
    blue.diffuse = {0.2f, 0.3f, 0.9f, 1};
    blue.twoSided = true;
    world().instances.push_back(meshInstance(*cube, grey, translation({-1.2f, 0, 0})));
    world().instances.push_back(meshInstance(*cube, grey, translation({1.2f, 0, 0})));
    world().instances.push_back(
        meshInstance(*panel, blue, multiply(scaling({0.5f, 0.5f, 0.5f}), translation({0, 0.9f, 1}))));
    world().camera.eye = {0, 1, -4};
    harness_->lookFrom({0, 1, -4}, {0, 0.3f, 0});
    pipeline().setDebugView(29);
    harness_->place();
    harness_->draw();

    TempDir dir;
    const std::string path = (dir / "ids.json").string();
    pipeline().setIdCapturePath(path);
    ASSERT_TRUE(pipeline().captureObjectIds(world(), SceneHarness::kWidth, SceneHarness::kHeight));
    const json j = json::parse(readFile(path));
    EXPECT_EQ(j["size"], json({SceneHarness::kWidth, SceneHarness::kHeight}));
    EXPECT_EQ(j["eye"], json({0.0, 1.0, -4.0}));

    // One entry per object the frame placed: the two cubes share their name.
    std::map<std::string, json> objects;
    for (const json& o : j["objects"]) objects[o["object"]] = o;
    ASSERT_EQ(objects.size(), 2u) << j.dump(1);
    const std::string cubeKey = pipeline().objectIds().at(0).source;
    ASSERT_TRUE(objects.count(cubeKey)) << j.dump(1);
    ASSERT_TRUE(objects.count("test/panel:panel")) << j.dump(1);
    EXPECT_EQ(objects[cubeKey]["drawn"], json({cube->part.name}));
    EXPECT_EQ(objects["test/panel:panel"]["drawn"], json({"test/panel:panel"}));

    vorn::test::Picture picture;
    ASSERT_TRUE(readPicture(dir / "ids_v29.png", picture));
    ASSERT_EQ(picture.width, SceneHarness::kWidth);
    const std::pair<size_t, std::string> placedKeys[] = {{0, cubeKey}, {1, cubeKey}, {2, "test/panel:panel"}};
    for (const auto& [index, key] : placedKeys) {
        const Pixel c = project(world(), world().instances[index]);
        const json& box = objects[key]["box"];
        EXPECT_LE(box[0].get<int>(), c.x) << key;
        EXPECT_LE(box[1].get<int>(), c.y) << key;
        EXPECT_GE(box[2].get<int>(), c.x) << key;
        EXPECT_GE(box[3].get<int>(), c.y) << key;
        const auto colour = diagnostics::objectIdColour(key);
        const uint8_t* p = picture.at(c.x, c.y);
        EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), colour) << key << " at " << c.x << "," << c.y;
    }
    // The cubes' box spans both; the corner of the frame shows nothing.
    const json& cubes = objects[cubeKey]["box"];
    EXPECT_LT(cubes[0].get<int>(), project(world(), world().instances[0]).x);
    EXPECT_GT(cubes[2].get<int>(), project(world(), world().instances[1]).x);
    EXPECT_EQ(picture.at(0, 0)[0], 0);
    // Pixels add up to no more than the frame.
    const int total = objects[cubeKey]["pixels"].get<int>() + objects["test/panel:panel"]["pixels"].get<int>();
    EXPECT_GT(total, 1000);
    EXPECT_LT(total, SceneHarness::kWidth * SceneHarness::kHeight);
}

TEST_F(ObjectIdCaptureGl, AFolderThatIsNotThereWritesNothing) {
    auto cube = makeCube();
    MeshMaterial grey;
    world().instances.push_back(meshInstance(*cube, grey));
    harness_->lookFrom({0, 1, -4}, {0, 0, 0});
    pipeline().setDebugView(29);
    harness_->place();
    harness_->draw();
    TempDir dir;
    pipeline().setIdCapturePath((dir / "none" / "ids.json").string());
    EXPECT_FALSE(pipeline().captureObjectIds(world(), SceneHarness::kWidth, SceneHarness::kHeight));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

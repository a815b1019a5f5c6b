#pragma once
// In-memory stages for the stage tests: a game context without devices, fighters that stand
// where the test puts them, and the makers that hand them to the stage.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_makers.h"
#include "glb/glb_writer.h"
#include "support/test_support.h"

namespace vorn::test {

struct FakeHero : gameplay::StageHero {
    explicit FakeHero(gameplay::StageWorld& w) : StageHero(&w) {}
    void update() override { ++updates; }
    int32_t receiveBlow(const gameplay::Blow&) override {
        ++blowsTaken;
        return 1;
    }
    void draw(render::RenderWorld&) override {}
    void updateStartPhase() override { ++startUpdates; }
    void forgetEnemy(gameplay::StageEnemy* e) override { forgotten.push_back(e); }
    std::string statusName() const override { return "standing"; }
    Vec3 bonePosition(int32_t) const override { return position + Vec3{0, 1.4f, 0}; }
    // Puts the hero at a place, its pelvis 1 above it.
    void standAt(const Vec3& p) {
        position = p;
        bodyPoint = p + Vec3{0, 1, 0};
    }
    int updates = 0, startUpdates = 0, blowsTaken = 0;
    std::vector<gameplay::StageEnemy*> forgotten;
};

struct FakeEnemy : gameplay::StageEnemy {
    explicit FakeEnemy(gameplay::StageWorld& w) : StageEnemy(&w) {}
    void update() override { ++updates; }
    int32_t receiveBlow(const gameplay::Blow& b) override {
        life -= b.power;
        return life <= 0 ? 100 : 1;
    }
    void draw(render::RenderWorld&) override {}
    void forgetHero(gameplay::StageHero*) override {}
    std::string statusName() const override { return "guard"; }
    int updates = 0;
};

// A stage model of one meshed node, the least a stage loads with.
inline void writeStageModel(const std::filesystem::path& file) {
    glb::Document doc;
    const int positions = doc.addVec3({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, true);
    const int indices = doc.addIndices({0, 1, 2});
    const int mesh = doc.add(
        "meshes",
        {{"name", "floor"},
         {"primitives", nlohmann::json::array({{{"attributes", {{"POSITION", positions}}}, {"indices", indices}}})}});
    doc.addRoot(doc.add("nodes", {{"name", "floor"}, {"mesh", mesh}}));
    std::string error;
    ASSERT_TRUE(doc.write(file, error)) << error;
}

// A stage test with its own makers of heroes and enemies.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        makers.heroes.add("",
                          [this](gameplay::StageWorld& w, const std::shared_ptr<gameplay::CharacterAssets>&,
                                 gl::Texture*, int player, const Vec3& pos,
                                 float heading) -> std::unique_ptr<gameplay::StageHero> {
                              if (!makeHeroes) return nullptr;
                              auto h = std::make_unique<FakeHero>(w);
                              h->playerIndex = player;
                              h->standAt(pos);
                              h->heading = heading;
                              heroes.push_back(h.get());
                              return h;
                          });
        makers.enemies.add("",
                           [this](gameplay::StageWorld& w, const std::shared_ptr<gameplay::CharacterAssets>& c,
                                  gl::Texture*,
                                  const gameplay::CheckpointEnemy& spawn) -> std::unique_ptr<gameplay::StageEnemy> {
                               auto e = std::make_unique<FakeEnemy>(w);
                               e->characterName = c->def->id;
                               e->position = spawn.pos;
                               e->bodyPoint = spawn.pos + Vec3{0, 1, 0};
                               e->life = e->fullLife = spawn.life;
                               enemies.push_back(e.get());
                               return e;
                           });
        ctx.stageMakers = &makers;
        ctx.settings = &settings;
        locator.root = assets.path();
        ctx.assets = &locator;
        ctx.slots[0].hero = "max";
        ctx.slots[0].active = true;
    }

    // A stage made from the document, loaded without files; false when the load failed.
    bool makeStage(const nlohmann::json& document, const std::string& id = "t1") {
        if (!std::filesystem::exists(assets / ("models/stages/" + id + ".glb")))
            writeStageModel(assets / ("models/stages/" + id + ".glb"));
        stage = std::make_unique<gameplay::Stage>(ctx, id);
        addCharacters(document);
        std::shared_ptr<gameplay::StageDef> def;
        try {
            def = gameplay::readStageDef(document);
        } catch (const std::exception&) {
            return false;
        }
        return stage->load(def, id + ".json");
    }

    // Loads the stage with a short start and runs it into the game phase.
    void play(nlohmann::json document) {
        document["timing"] = {{"startStage", 2.5}};
        ASSERT_TRUE(makeStage(document));
        runUntil([&] { return stage->phase == gameplay::StagePhase::Game; }, 100);
        ASSERT_EQ(stage->phase, gameplay::StagePhase::Game);
    }

    // The stage's hero characters and enemy kinds come from the library; the tests put
    // definitions there by name instead of files.
    void addCharacters(const nlohmann::json& document) {
        std::vector<std::string> names = {"max", "alfred", "bruce", "lisa"};
        if (document.contains("enemies"))
            for (const auto& n : document["enemies"]) names.push_back(n.get<std::string>());
        for (const std::string& name : names) {
            auto def = std::make_shared<gameplay::CharacterDef>();
            def->id = name;
            def->model = name + ".x";
            auto assets = std::make_shared<gameplay::CharacterAssets>();
            assets->def = def;
            stage->library.entries.push_back(assets);
        }
    }

    // Runs steps of dt until the predicate holds or the steps are spent; the steps run.
    template <class Done>
    int runUntil(Done done, int maxSteps, float dt = 0.0125f) {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return i;
            stage->update(dt, dt / 0.0125f);
        }
        return maxSteps;
    }

    TempDir assets;
    AssetLocator locator;
    Settings settings;
    GameContext ctx;
    std::unique_ptr<gameplay::Stage> stage;
    std::vector<FakeHero*> heroes;
    std::vector<FakeEnemy*> enemies;
    bool makeHeroes = true;
    gameplay::StageMakers makers;
};

// The least stage that plays: one floor, one camera key, checkpoints given by the test.
inline nlohmann::json basicStage(nlohmann::json checkpoints) {
    return {{"id", "t1"},
            {"enemies", nlohmann::json::array()},
            {"meshes", {{"x", nullptr}}},
            {"render", {{"clearColor", {0.1, 0.2, 0.3}}}},
            {"ambientColor", {0.3, 0.3, 0.3}},
            {"fog", {{"color", {0, 0, 0}}}},
            {"players", {{"spawn", {{"x", 0}, {"y", 0.1}, {"z", 0}}}}},
            {"camera",
             {{"keys", nlohmann::json::array({{{"start", {0, 3, -6}}, {"end", {0, 3, 4}}},
                                              {{"start", {0, 3, 4}}, {"end", {0, 3, 14}}},
                                              {{"start", {0, 3, 14}}, {"end", {0, 3, 24}}}})}}},
            {"checkpoints", std::move(checkpoints)}};
}

// A checkpoint along z from z0 to z0 + 10 with a floor, a view box and the given exit.
inline nlohmann::json checkpointAt(float z0, nlohmann::json exit = nlohmann::json::object()) {
    nlohmann::json quad = nlohmann::json::array({{-6, z0 - 6}, {6, z0 - 6}, {6, z0 + 16}, {-6, z0 + 16}});
    return {{"start", {0, 0, z0}},
            {"end", {0, 0, z0 + 10}},
            {"lengthSq", 100},
            {"camDist", {5, 8}},
            {"view", {{"minX", -5}, {"maxX", 5}, {"minZ", z0 - 4}, {"maxZ", z0 + 12}, {"minY", 1}}},
            {"hplanes", nlohmann::json::array({{{"quad", quad}, {"y", 0}}})},
            {"exit", std::move(exit)}};
}

} // namespace vorn::test

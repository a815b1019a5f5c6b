// The whole pose pipeline of a stage's fighters against sampling their clips alone: 24
// fighters of the sample hero (4 heroes and 20 enemies) on the sample stage's floor and step,
// each frame their clips sampled and blended, the facing applied, the sprung chains stepped,
// the ground fitting run and Character::draw. Prints the time per character per frame of
// both and their ratio (the pipeline's overhead).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/world/stage_world.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/ratio.h"

using namespace vorn;
using namespace vorn::gameplay;

namespace {

constexpr int kHeroes = 4, kEnemies = 20, kFighters = kHeroes + kEnemies;

// The least that makes Character concrete: update and receiveBlow do nothing, so the poses are
// moved on by the calls that sample and pipeline make.
struct Fighter : Character {
    Fighter(StageWorld& w, std::shared_ptr<CharacterAssets> a) : Character(w, std::move(a), nullptr) {}
    void update() override {}
    int32_t receiveBlow(const Blow&) override { return 0; }
    bool isHero() const override { return false; }
};

// Everything both benchmarks work on. The context points at settings and the world at the context,
// all members of the same object, so a Scene must stay where it was built. The fighters are
// declared after the world they are given, and so are destroyed before it.
struct Scene {
    Settings settings;
    GameContext context;
    StageWorld world;
    render::RenderWorld frame;
    std::vector<std::unique_ptr<Fighter>> fighters;
    std::vector<int32_t> clips;
    // Stays false when the constructor returns early for want of the model or its definition. The
    // fighters list is then empty, so a benchmark has to check this before it touches fighters[0].
    bool ok = false;

    Scene() {
        context.settings = &settings;
        world.context = &context;
        world.step = 0.0125f;
        const std::filesystem::path data = VORN_SAMPLE_DATA;
        auto model = loadModelFile(data / "TheVornRemastered/assets/models/characters/max.glb", nullptr);
        auto sample = loadCharacterDef("max", data / "TheVorn/assets/gamedata/characters/max.json");
        if (!model || !sample) {
            std::fprintf(stderr, "pose bench: the sample hero is missing under %s\n", data.string().c_str());
            return;
        }
        // The sample hero's bones, with the clips its model has.
        nlohmann::json def = {{"id", "max"}, {"bones", sample->bones}, {"anims", nlohmann::json::object()}};
        for (const auto& a : model->animations) def["anims"][a.name] = {{"end", a.duration}};
        auto assets = std::make_shared<CharacterAssets>();
        assets->def = readCharacterDef(def);
        assets->model = std::move(model);
        FloorRect floor, step;
        floor.set(-1, -20, -20, 20, -20, 20, 20, -20, 20, 0);
        // The step covers x from -3 to -1 and z from 1 to 4, 0.2 above the floor. Its middle, (-2,
        // 2.5), is the centre of the fighters' ring.
        step.set(-1, -3, 1, -1, 1, -1, 4, -3, 4, 0.2f);
        world.planes.addFloor(floor);
        world.planes.addFloor(step);
        for (int i = 0; i < kFighters; ++i) {
            auto f = std::make_unique<Fighter>(world, assets);
            // In a ring around the step, some of them with a foot over it.
            const float a = float(i) * 6.2832f / kFighters;
            // With a radius of 1.4, fighter 0 stands at (-0.6, 2.5), 0.4 beyond the step's edge,
            // while fighter 6, a quarter turn on, stands at about (-2, 3.9), just inside it.
            f->position = {-2 + 1.4f * std::cos(a), 0, 2.5f + 1.4f * std::sin(a)};
            f->heading = a;
            // Enemies 5, 10, 15 and 20 are lying, the other sixteen are not; the heroes keep the
            // value they were built with.
            if (i >= kHeroes) f->lieTime = i % 5 == 0 ? 0.5f : Character::kNotLying;
            clips.push_back(i % int(f->clips.size()));
            fighters.push_back(std::move(f));
        }
        ok = true;
    }

    // Poses each fighter for a frame number alone, at 0.0125 s a frame, the same step as the
    // world's.
    void sample(int frame) {
        const float t = 0.0125f * float(frame);
        for (size_t i = 0; i < fighters.size(); ++i) {
            Fighter& f = *fighters[i];
            const CharacterClip& c = f.clips[size_t(clips[i])];
            // The 0.1 s between neighbours keeps fighters on the same clip out of phase. At frame
            // 100 fighter 3 is at 1.25 + 0.3 = 1.55 s, which in a clip of 1 s wraps to 0.55. The
            // lower bound of 0.1 keeps a clip of no length from making fmod return NaN.
            f.poseAt(clips[i], std::fmod(t + float(i) * 0.1f, std::max(0.1f, c.end)));
            // The second clip is the next in the list, the last one wrapping to the first, looped
            // over its first half second.
            f.blendClip((clips[i] + 1) % int(f.clips.size()), std::fmod(t, 0.5f), 0.25f);
        }
    }

    // Starts with the same sample call that SampleClips times, so what this takes beyond that
    // benchmark is the cost of the later stages. The frame is cleared first, or the draws of
    // earlier frames would pile up in it.
    void pipeline(int frame) {
        frame_ = frame;
        frameClear();
        sample(frame);
        for (auto& p : fighters) {
            Fighter& f = *p;
            f.applyFacing(f.heading);
            f.springs.pushTurn(f.facing);
            f.springs.simulate(f.facing);
            f.modelOrigin = f.position + f.rootAnchor;
            f.bodyPoint = f.bonePosition(f.pelvisBone);
            f.liftFeet(true, 0, true);
            // The parameter hides the member of the same name, hence this->.
            f.draw(this->frame);
        }
    }

    void frameClear() { frame.clear(); }
    int frame_ = 0;
};

// Built on the first call and shared by both benchmarks; they call it ahead of their timed loops,
// so loading is not measured.
Scene& scene() {
    static Scene s;
    return s;
}

void SampleClips(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no sample hero");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        s.sample(frame++);
        benchmark::DoNotOptimize(s.fighters[0]->pose.rotations.data());
    }
    // Inverting the rate of 24 characters an iteration gives time per character: a frame of 240 us
    // shows as 10 us.
    state.counters["per_character"] = benchmark::Counter(
        double(kFighters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SampleClips)->Unit(benchmark::kMicrosecond);

void PosePipeline(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no sample hero");
        return;
    }
    int frame = 0;
    // The counter runs on into the timed loop, which therefore starts at frame 30 with no jump in
    // the clips' time.
    for (int i = 0; i < 30; ++i) s.pipeline(frame++); // warm: the lifts settle, every buffer grows once
    for (auto _ : state) {
        s.pipeline(frame++);
        benchmark::DoNotOptimize(s.frame.instances.data());
    }
    state.counters["per_character"] = benchmark::Counter(
        double(kFighters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PosePipeline)->Unit(benchmark::kMicrosecond);

} // namespace

// The names are plain strings, so a benchmark renamed above has to be renamed here as well.
int main(int argc, char** argv) { return vorn::bench::runWithRatios(argc, argv, {{"PosePipeline", "SampleClips"}}); }

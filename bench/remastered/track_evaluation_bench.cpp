// The frame's look from a lighting track of 1,000 keys spread over 20 checkpoints, in every
// group and easing, with the route at its start, half-way and at its end.
#include <benchmark/benchmark.h>

#include "remastered/lighting/lighting_tracks.h"
#include "render/world/render_world.h"

namespace vorn::remastered {
namespace {

constexpr int kCheckpoints = 20;

LightingTrack bigTrack() {
    LightingTrack track;
    const LightingTrack::Ease eases[] = {LightingTrack::Ease::Smooth, LightingTrack::Ease::Linear,
                                         LightingTrack::Ease::Hold};
    for (int i = 0; i < 1000; ++i) {
        LightingTrack::Key k;
        k.checkpoint = i % kCheckpoints;
        // 37 shares no factor with 100, so the positions jump about instead of rising: 0, 0.37,
        // 0.74, 0.11 and so on. Checkpoint 0 gets keys 0, 20, 40, 60, 80, which land on 0, 0.4,
        // 0.8, 0.2, 0.6 and then repeat, so its 50 keys arrive unsorted with ten on each position.
        k.at = float((i * 37) % 100) / 100;
        k.ease = eases[i % 3];
        // One group bit per key, from bit 0 to bit 7. As 3 and 8 share no factor, any 24 keys in a
        // row pair every easing with every group.
        k.groups = 1u << (i % 8);
        k.look.ambient = float(i % 13) / 4;
        k.look.exposure = 0.5f + float(i % 5) / 5;
        track.keys.push_back(k);
    }
    return track;
}

render::StageData routeAt(int current, float progress) {
    render::StageData d;
    d.lengths.assign(kCheckpoints, 12.0f);
    // A single chain without branches: 0 leads to 1, 18 to 19, and 19 has -1 for no successor.
    for (int i = 0; i < kCheckpoints; ++i) d.links.push_back({i + 1 < kCheckpoints ? i + 1 : -1, -1});
    for (int i = 0; i <= current; ++i) d.route.push_back(i);
    d.progress = progress;
    return d;
}

void BM_TrackEvaluation(benchmark::State& state) {
    const LightingTrack track = bigTrack();
    const render::StageData d = routeAt(int(state.range(0)), 0.4f);
    // Kept outside the loop so that all iterations share one scratch.
    LightingTrack::Scratch scratch;
    const Look base;
    for (auto _ : state) {
        Look look = track.evaluate(d, base, scratch);
        benchmark::DoNotOptimize(look);
    }
}
// The arguments are the current checkpoint, 0, 10 and 19; each must stay below kCheckpoints, as
// the route lists indices up to and including it.
BENCHMARK(BM_TrackEvaluation)->Arg(0)->Arg(kCheckpoints / 2)->Arg(kCheckpoints - 1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vorn::remastered

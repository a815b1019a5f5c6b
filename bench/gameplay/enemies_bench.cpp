// One step of the enemies on a flat stage: twenty enemies fighting one hero beside the same
// step with no enemy, the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gameplay/enemies/enemy_fixture.h"
#include "support/ratio.h"

namespace {

using vorn::test::EnemyWorld;

void stepWith(benchmark::State& state, int enemies) {
    EnemyWorld w(99);
    auto kind = w.kind();
    w.hero({0, 0, 0}).blows.reserve(1 << 20);
    for (int i = 0; i < enemies; ++i) {
        const float a = float(i) * 0.314f;
        w.spawn(kind, {4 * std::sin(a), 0, 4 * std::cos(a)}, a, 1 + i % 2);
    }
    w.steps(400); // into the fight
    for (auto _ : state) w.step();
}

void TwentyEnemiesAndAHero(benchmark::State& state) { stepWith(state, 20); }
void NoEnemy(benchmark::State& state) { stepWith(state, 0); }

BENCHMARK(TwentyEnemiesAndAHero);
BENCHMARK(NoEnemy);

} // namespace

int main(int argc, char** argv) {
    return vorn::bench::runWithRatios(argc, argv, {{"TwentyEnemiesAndAHero", "NoEnemy"}});
}

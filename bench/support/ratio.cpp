/*
 * Runs the registered benchmarks through a console reporter that also stores each one's time by
 * name, then looks up both names of every ratio and divides the times. The ratios can only be
 * printed after the run, when the reporter has seen all the results.
 */
#include "support/ratio.h"

#include <cstdio>
#include <map>

#include <benchmark/benchmark.h>

namespace vorn::bench {
namespace {

// The console output as usual, keeping each run's time per iteration by name.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanos;

    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregate rows such as mean and median are passed over. With repetitions the last one
        // overwrites those before it. The adjusted time comes in the run's own unit, so 2.5 in
        // microseconds is stored as 2500.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                nanos[r.benchmark_name()] = r.GetAdjustedRealTime() * timeUnitFactor(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double timeUnitFactor(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
};

} // namespace

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Ratio& r : ratios) {
        auto m = reporter.nanos.find(r.measured), ref = reporter.nanos.find(r.reference);
        // A filter on the command line can leave either name without a result; that ratio is then
        // skipped, as is a zero reference.
        if (m == reporter.nanos.end() || ref == reporter.nanos.end() || ref->second <= 0) continue;
        std::printf("ratio %s / %s: %.3f\n", r.measured.c_str(), r.reference.c_str(), m->second / ref->second);
    }
    return 0;
}

} // namespace vorn::bench

#pragma once
// Runs the registered benchmarks, then prints every measured figure as a ratio to its
// reference (both real times per iteration, from the same run).
#include <string>
#include <vector>

namespace vorn::bench {

struct Ratio {
    std::string measured;  // benchmark name
    std::string reference; // benchmark name
};

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

} // namespace vorn::bench

#pragma once
// Small helpers of the benchmarks that run programs and read their figures: the median and
// least of a list, and a named command-line argument.
#include <algorithm>
#include <cstring>
#include <vector>

namespace vorn::bench {

inline double minOf(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value after "name" on the command line, else the fallback.
inline const char* textArgument(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

} // namespace vorn::bench

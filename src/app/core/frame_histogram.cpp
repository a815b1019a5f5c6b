/*
 * Counts frame times into fixed bins and answers percentiles by walking the bins upward until
 * enough frames are covered.
 */
#include "app/core/frame_histogram.h"

#include <algorithm>
#include <cmath>

namespace vorn {

void FrameHistogram::add(double ms) {
    const int bin = std::clamp(int(ms * 10.0), 0, kBins - 1);
    ++bins_[size_t(bin)];
    ++count_;
    total_ += ms;
    longest_ = std::max(longest_, ms);
}

double FrameHistogram::percentile(double p) const {
    if (count_ == 0) return 0;
    // For 3 frames and p 0.5, ceil(1.5) makes the target the second shortest.
    const uint64_t target = std::max<uint64_t>(1, uint64_t(std::ceil(double(count_) * p)));
    uint64_t sum = 0;
    for (int i = 0; i < kBins; ++i) {
        sum += bins_[size_t(i)];
        if (sum >= target) return i == kBins - 1 ? longest_ : std::min(longest_, (i + 1) * kBinMs);
    }
    return longest_;
}

} // namespace vorn

#pragma once
// Frame times in a fixed histogram of 2000 bins of 0.1 ms (the last one holds everything
// from 199.9 ms on), with their count, sum and longest: percentiles without keeping the
// samples and without allocating per frame.
#include <array>
#include <cstdint>

namespace vorn {

class FrameHistogram {
public:
    static constexpr int kBins = 2000;
    static constexpr double kBinMs = 0.1;

    void add(double ms);

    uint64_t count() const { return count_; }
    double total() const { return total_; }
    double longest() const { return longest_; }
    double mean() const { return count_ ? total_ / double(count_) : 0.0; }
    // The time under which the share p (0 to 1) of the frames stayed: the upper edge of the
    // first bin where the running count reaches max(1, ceil(count x p)), never above the
    // longest (which the last bin gives); 0 when empty.
    double percentile(double p) const;

private:
    std::array<uint32_t, kBins> bins_{};
    uint64_t count_ = 0;
    double total_ = 0, longest_ = 0;
};

} // namespace vorn

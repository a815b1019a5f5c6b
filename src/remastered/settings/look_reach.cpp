/*
 * Accepts a look's number only if it is finite, fits a float and lies within the given reach,
 * bounds included, and words the refusal otherwise.
 */
#include "remastered/settings/look_reach.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace vorn::remastered {
namespace {

bool asFloat(double v) { return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()); }

} // namespace

bool lookValueWithin(double value, double reach) { return asFloat(value) && std::fabs(value) <= reach; }

std::string lookValueRefusal(std::string_view key, double value, double reach) {
    // Tested first, so NaN and infinity get this wording too.
    if (!asFloat(value)) return fmt::format("\"{}\" {} is beyond the range of a float", key, value);
    return fmt::format("\"{}\" {} is beyond {} either way", key, value, reach);
}

} // namespace vorn::remastered

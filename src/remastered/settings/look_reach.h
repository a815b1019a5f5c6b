#pragma once
// How far from 0 a value of a look may lie to be taken at all, shared by the readers of the
// lighting looks and of the stage look's file: past a float's range nothing is taken, and a
// field without a range of its own takes a factor, a strength or a colour only within 1000
// either way, a distance (eye depth) only within 1e6. Beyond that a look only blackens or
// whitens the frame.
#include <string>
#include <string_view>

namespace vorn::remastered {

inline constexpr double kLookFactorReach = 1000;
inline constexpr double kLookDistanceReach = 1e6;

// Whether a number read (wide) from a look's file is a float within reach of 0; a field that a
// range of its own holds passes the largest float as its reach.
bool lookValueWithin(double value, double reach);

// Why such a value is not taken, naming its key: "\"grain\" 3e+38 is beyond 1000 either way",
// or "\"grain\" 1e+39 is beyond the range of a float".
std::string lookValueRefusal(std::string_view key, double value, double reach);

} // namespace vorn::remastered

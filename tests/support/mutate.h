#pragma once
// Hostile copies of a file's text for the readers' bad-input tests, the same for the same
// seed: damaged bytes (flips, cuts, repeated and inserted runs, bytes that are not UTF-8,
// lines that escape or grow) and, when the text is JSON, values replaced by what a reader
// must survive (extreme numbers, wrong types, names that escape, long texts, deep nests,
// lists grown a thousandfold, members dropped).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vorn::test {

class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    // One mutated copy of text; JSON-aware when the text parses as JSON.
    std::string next(const std::string& text);
    std::string damageBytes(std::string text);
    std::string damageLines(std::string text);
    std::string damageJson(nlohmann::json doc);

private:
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    nlohmann::json hostileValue(const nlohmann::json& near);
    std::mt19937 random_;
};

struct FuzzBounds {
    int cases = 400;
    double seconds = 3;               // for one copy
    size_t bytes = size_t(256) << 20; // live on the reading thread at once
};

// Feeds `cases` mutated copies of seedText to read. A copy must come back within the time
// and allocation bounds; an exception derived from std::exception is a clean error (a
// reader that must not throw checks that itself), anything else fails. A failing copy is
// kept under the build folder's "fuzz-failures" as "{name}-{case}" for a rerun.
void fuzzReader(const std::string& name, const std::string& seedText, uint32_t seed, const FuzzBounds& bounds,
                const std::function<void(const std::string& text)>& read);

} // namespace vorn::test

#pragma once
// The draw state a driver that compiles shader variants at draw time (Mesa's llvmpipe) keys
// its variants on: per texture unit the program samples, the bound texture's format, target,
// swizzle, power-of-two sizes and mip use, and the sampler's wrap, filters, comparison and
// anisotropy; per draw buffer its format, blend and colour mask; the depth and stencil
// states and formats. Two draws of one program with equal keys share one compile; each new
// key is a compile of its own, so counting the keys per program says what a cold frame costs.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>

namespace vorn::gl {

// One draw's key: named fields in a fixed order ("unit 0 format", "target 1 blend", ...).
struct DrawStateKey {
    std::vector<std::pair<std::string, long>> fields;
    void add(std::string name, long value) { fields.emplace_back(std::move(name), value); }
    std::string text() const;
};

// The key of the next draw with the given program, read from the current GL state. Reads
// many values: a diagnostic's price, not one for every frame.
DrawStateKey currentDrawStateKey(GLuint program);

// The distinct keys of each program's draws.
class DrawStateKeys {
public:
    // True when the key is new for the program.
    bool add(const std::string& program, const DrawStateKey& key);
    size_t distinct(const std::string& program) const;
    size_t distinct() const;
    size_t draws() const { return draws_; }
    // The fields whose values differ between the program's keys, with how many values each
    // takes: "unit 5 format 3, target 0 blend 2".
    std::string varying(const std::string& program) const;
    // The program's keys from the given one on, in the order first drawn, each by the values
    // of its varying fields and its draws: "unit 0 format=32856 target 0 blend=0 (12 draws)".
    std::vector<std::string> keyValues(const std::string& program, size_t from = 0) const;
    // The programs drawn so far.
    std::vector<std::string> programs() const;
    // "modern.mesh 4 keys in 91 draws (varying: unit 0 format 2), ...", programs by name.
    std::string summary() const;
    void clear();

private:
    struct Program {
        std::map<std::string, size_t> keys; // key text -> its place in list
        std::vector<DrawStateKey> list;
        std::vector<size_t> keyDraws;
        std::map<std::string, std::set<long>> values;
        std::vector<std::string> order; // field names in their first order
        size_t draws = 0;
    };
    std::map<std::string, Program> programs_;
    size_t draws_ = 0;
};

} // namespace vorn::gl

#pragma once
// The stage look: a named colour grade for the whole game, a 3D lookup table in the ".cube"
// text format applied to the display-encoded colour by the tone map, with a vignette, an extra
// film grain and a halation described by a small JSON file beside it. One look is loaded when
// the modern pipeline starts; a failed load leaves the earlier one (at start: none).
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <GL/glew.h>

#include "app/core/json_util.h"

namespace vorn::remastered {

// The look file's values, each held to its range.
struct StageGradeValues {
    float vignette = 0; // 0..1000
    float grain = 0;    // 0..1000, added on top of the lighting look's
    float haloThreshold = 0.7f; // 0..0.99, the tone-mapped luminance where the halation starts
    float haloSigma = 0;        // 0..0.05 of the frame's height; 0: no halation
    float haloAmount = 0;       // 0..1000; 0: no halation
    std::array<float, 3> haloTint = {1, 1, 1}; // each within 1000 either way
};

// Every key optional; a value of the wrong type keeps its default. A number no look can use
// (past a float's range, or for the vignette, grain, amount and tint beyond 1000 either way)
// keeps its default too, and one outside its key's range is held at the range's end: each
// such key is told in told ("\"grain\" 3e+38 is beyond 1000 either way: the default kept"),
// when given, and the load logs it as a warning.
StageGradeValues readStageGradeValues(const Json& document, std::vector<std::string>* told = nullptr);

// The triples of a ".cube" text, red fastest, and the size its LUT_3D_SIZE line gave (0 when
// none). values holds what the data rows gave (three a row), counted in full but kept only up
// to the largest table so that a huge file cannot take the memory.
struct CubeTable {
    int size = 0;
    std::vector<float> values;
    size_t valueCount = 0;
    bool complete() const { return size >= 2 && size <= 128 && valueCount == size_t(size) * size * size * 3; }
    // Whether every value kept is a finite number.
    bool finite() const;
};
CubeTable readCubeTable(std::string_view text);

class StageGrade {
public:
    StageGrade() = default;
    ~StageGrade();
    StageGrade(const StageGrade&) = delete;
    StageGrade& operator=(const StageGrade&) = delete;

    // Loads the look of that name: a plain name from the "look" folder of the asset root,
    // a name with a folder part from that folder. True when the look was replaced; every
    // failure is a warning and keeps the earlier look. Needs a current GL context.
    bool load(const std::filesystem::path& assetRoot, const std::string& name);

    bool loaded() const { return lut_ != 0; }
    const std::string& name() const { return name_; }
    const StageGradeValues& values() const { return values_; }
    int lutSize() const { return size_; }
    GLuint lut() const { return lut_; }
    // Whether the look asks for a halation: a sigma and an amount above 0.
    bool hasHalation() const { return loaded() && values_.haloSigma > 0 && values_.haloAmount > 0; }

    // The frame's film grain: the lighting look's own plus, with a look loaded and shown
    // (lookValue above 0), lookValue times the look's (not limited to 1).
    float grainStrength(float lookGrain, float lookValue) const;

    // What the tone map applies this frame: nothing without a look, with the lighting look's
    // "look" value at 0 or below, or when it writes alpha for an overlay.
    struct Tonemap {
        bool on = false;
        float lutSize = 0;
        float strength = 0; // min(1, the look value)
        float vignette = 0; // strength times the look's vignette
        GLuint lut = 0;
    };
    Tonemap tonemap(float lookValue, bool alphaOut) const;

private:
    std::string name_;
    StageGradeValues values_;
    int size_ = 0;
    GLuint lut_ = 0;
};

} // namespace vorn::remastered

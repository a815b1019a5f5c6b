#pragma once
// The stage look: the game's colour grade, a 3D lookup table in the ".cube" text format that
// the tone map applies to the display-encoded colour, with the look's own vignette, film grain
// and halation read from a JSON file of the same name beside it. One look is loaded when the
// modern pipeline starts; a failed load logs a warning and leaves the earlier look in place.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn::remastered {

// The table of a ".cube" file: the size line's N (0 when none) and the values of the data
// rows that held three numbers, in file order (red varying fastest).
struct CubeLut {
    int size = 0;
    std::vector<float> values;
    // Exactly N x N x N triples for an N within 2..128.
    bool complete() const;
    // Whether every value is a finite number.
    bool finite() const;
};

// Reads the text line by line (a line ends at a line feed): "LUT_3D_SIZE" lines, data rows of
// three numbers and every other line ignored.
CubeLut parseCubeLut(std::string_view text);

// What the look's JSON file sets (every key optional, the table's defaults otherwise).
struct StageLookFile {
    float vignette = 0;
    float grain = 0;
    float haloThreshold = 0.7f;
    float haloSigma = 0;
    float haloAmount = 0;
    std::array<float, 3> haloTint{1, 1, 1};
};

// The record of a parsed JSON value; wrong-typed members keep their defaults.
StageLookFile readStageLookFile(const nlohmann::json& value);

// Where a look's files lie: a bare name in the folder "look" under the asset root, a name
// with a folder part in that folder (its last component being the look's name).
struct StageLookPaths {
    std::string name;
    std::filesystem::path json, cube;
};
StageLookPaths stageLookPaths(const std::filesystem::path& assetRoot, std::string_view name);

class StageGrade {
public:
    StageGrade() = default;
    ~StageGrade() { release(); }
    StageGrade(const StageGrade&) = delete;
    StageGrade& operator=(const StageGrade&) = delete;

    // Loads the named look (its warnings in the log); true when it replaced the loaded one.
    bool load(const std::filesystem::path& assetRoot, std::string_view name);
    void release();

    bool loaded() const { return lut_ != 0; }
    uint32_t lutTexture() const { return lut_; }
    int lutSize() const { return size_; }
    const std::string& name() const { return name_; }
    const StageLookFile& look() const { return file_; }
    // Whether the halation belongs to this look: a LUT, a sigma and an amount.
    bool hasHalation() const { return loaded() && file_.haloSigma > 0 && file_.haloAmount > 0; }

private:
    uint32_t lut_ = 0;
    int size_ = 0;
    std::string name_;
    StageLookFile file_;
};

// The frame's film grain: the lighting look's own plus, while the lighting look's "look" value
// is above 0, that value times the loaded stage look's grain (0 without a stage look); not
// limited to 1.
float frameGrain(float lookGrain, float lookValue, float stageGrain);

} // namespace vorn::remastered

#include "remastered/output/stage_grade.h"

#include <GL/glew.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"

namespace vorn::remastered {
namespace {

constexpr int kMinLutSize = 2;
constexpr int kMaxLutSize = 128;
constexpr std::string_view kSizeKey = "LUT_3D_SIZE";

// The decimal integer after the size key: leading blanks and a sign allowed, anything after
// the digits ignored, no digits 0. Held to the int range, so that a huge size stays huge.
int sizeAfterKey(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    int64_t n = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (rest[i] - '0'), std::numeric_limits<int>::max());
    return int(negative ? -n : n);
}

// One number after spaces or tabs; false when none parses there.
bool nextNumber(std::string_view line, size_t& at, float& value) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const char* first = line.data() + at;
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
    if (error != std::errc() && error != std::errc::result_out_of_range) return false;
    if (error == std::errc::result_out_of_range) value = *first == '-' ? -HUGE_VALF : HUGE_VALF;
    at = size_t(end - line.data());
    return true;
}

bool isDataStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

float nonNegative(float v) { return std::max(v, 0.0f); }

// The whole file as text; false when it cannot be opened as a file.
bool readText(const std::filesystem::path& path, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

bool CubeLut::complete() const {
    if (size < kMinLutSize || size > kMaxLutSize) return false;
    return values.size() == size_t(size) * size_t(size) * size_t(size) * 3;
}

bool CubeLut::finite() const {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

CubeLut parseCubeLut(std::string_view text) {
    CubeLut lut;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > kSizeKey.size() - 1 && line.substr(0, kSizeKey.size()) == kSizeKey) {
            lut.size = sizeAfterKey(line.substr(kSizeKey.size()));
            if (lut.size >= kMinLutSize && lut.size <= kMaxLutSize)
                lut.values.reserve(size_t(lut.size) * size_t(lut.size) * size_t(lut.size) * 3);
            continue;
        }
        if (line.empty() || !isDataStart(line[0])) continue;
        std::array<float, 3> rgb{};
        size_t at = 0;
        if (nextNumber(line, at, rgb[0]) && nextNumber(line, at, rgb[1]) && nextNumber(line, at, rgb[2]))
            lut.values.insert(lut.values.end(), rgb.begin(), rgb.end());
    }
    return lut;
}

StageLookFile readStageLookFile(const nlohmann::json& value) {
    StageLookFile f;
    f.vignette = nonNegative(jsonNumberOr(value, "vignette", f.vignette));
    f.grain = nonNegative(jsonNumberOr(value, "grain", f.grain));
    const auto halo = value.is_object() ? value.find("halation") : value.end();
    if (value.is_object() && halo != value.end() && halo->is_object()) {
        f.haloThreshold = std::clamp(jsonNumberOr(*halo, "threshold", f.haloThreshold), 0.0f, 0.99f);
        f.haloSigma = std::clamp(jsonNumberOr(*halo, "sigma", f.haloSigma), 0.0f, 0.05f);
        f.haloAmount = nonNegative(jsonNumberOr(*halo, "amount", f.haloAmount));
        const auto tint = halo->find("tint");
        if (tint != halo->end() && tint->is_array() && tint->size() == 3 &&
            std::all_of(tint->begin(), tint->end(), [](const nlohmann::json& v) { return v.is_number(); }))
            for (size_t i = 0; i < 3; ++i) f.haloTint[i] = (*tint)[i].get<float>();
    }
    return f;
}

StageLookPaths stageLookPaths(const std::filesystem::path& assetRoot, std::string_view name) {
    const std::filesystem::path given{std::string(name)};
    StageLookPaths p;
    p.name = given.filename().string();
    const std::filesystem::path folder = given.has_parent_path() ? given.parent_path() : assetRoot / "look";
    p.json = folder / (p.name + ".json");
    p.cube = folder / (p.name + ".cube");
    return p;
}

bool StageGrade::load(const std::filesystem::path& assetRoot, std::string_view name) {
    const StageLookPaths paths = stageLookPaths(assetRoot, name);
    const std::string& look = paths.name;
    nlohmann::json json;
    std::string error;
    if (!readJsonFile(paths.json, json, error)) {
        if (error == "cannot open") logWarn("modern: look {}: no {}", look, paths.json.string());
        else logWarn("modern: look {}: {}", look, error);
        return false;
    }
    if (!json.is_object()) {
        logWarn("modern: look {}: {} holds no JSON object", look, paths.json.string());
        return false;
    }
    const StageLookFile file = readStageLookFile(json);

    std::string text;
    if (!readText(paths.cube, text)) {
        logWarn("modern: look {}: no {}.cube (python tools/look/lutgen.py {})", look, look, look);
        return false;
    }
    const CubeLut lut = parseCubeLut(text);
    if (!lut.complete()) {
        logWarn("modern: look {}: {}.cube is not a 3D LUT (size {}, {} values)", look, look, lut.size,
                lut.values.size());
        return false;
    }
    // A NaN or infinite entry would turn every colour that samples near it into garbage.
    if (!lut.finite()) {
        logWarn("modern: look {}: {}.cube holds values that are not finite numbers", look, look);
        return false;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB16F, lut.size, lut.size, lut.size, 0, GL_RGB, GL_FLOAT, lut.values.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_3D, 0);

    release();
    lut_ = texture;
    size_ = lut.size;
    name_ = look;
    file_ = file;
    logInfo("modern: look {} (LUT {}^3, vignette {:.2f}, grain {:.3f}, halation {:.2f} above {:.2f}, sigma {:.4f} of "
            "the height)",
            look, size_, file_.vignette, file_.grain, file_.haloAmount, file_.haloThreshold, file_.haloSigma);
    return true;
}

void StageGrade::release() {
    if (lut_) {
        GLuint t = lut_;
        glDeleteTextures(1, &t);
    }
    lut_ = 0;
}

float frameGrain(float lookGrain, float lookValue, float stageGrain) {
    return lookValue > 0 ? lookGrain + lookValue * stageGrain : lookGrain;
}

} // namespace vorn::remastered

#include "remastered/output/stage_grade.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/log.h"
#include "remastered/settings/look_reach.h"

namespace vorn::remastered {
namespace {

constexpr int kLargestSize = 128;
constexpr size_t kMostValues = size_t(kLargestSize) * kLargestSize * kLargestSize * 3;
// A ".cube" of the largest size is some 60 MB of text; a file beyond this is no look.
constexpr size_t kLargestCubeFile = 256u << 20;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The decimal integer after leading blanks and a sign, its digits only (none: 0).
int sizeAfter(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min(n * 10 + (text[i] - '0'), 1L << 30);
    return int(negative ? -n : n);
}

// Three numbers, each after spaces or tabs, in plain or exponent notation ("inf" and "nan"
// too, no plus sign); what follows the third is ignored.
bool dataRow(std::string_view line, float out[3]) {
    const char* p = line.data();
    const char* end = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
        while (p < end && blank(*p)) ++p;
        const std::from_chars_result r = std::from_chars(p, end, out[k], std::chars_format::general);
        if (r.ec == std::errc::invalid_argument) return false;
        // Out of a float's range: the value is infinite, as the C library would read it.
        if (r.ec == std::errc::result_out_of_range) out[k] = *p == '-' ? -HUGE_VALF : HUGE_VALF;
        p = r.ptr;
    }
    return true;
}

} // namespace

namespace {

// One number of the look file, read as the lighting looks' values are: a value past a float's
// range, or beyond a factor's reach for a key without a range of its own, is not taken (the
// default stays); one outside its key's range is held at the range's end. Either is told.
struct GradeKey {
    const char* name;
    float lo, hi; // hi: no bound above when it is the largest float
};

constexpr float kNoBound = std::numeric_limits<float>::max();

void readGradeNumber(const Json& object, const char* key, const GradeKey& k, float& out,
                     std::vector<std::string>* told) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return;
    const double v = it->get<double>();
    const bool ranged = k.hi < kNoBound;
    const double reach = ranged ? double(kNoBound) : kLookFactorReach;
    if (!lookValueWithin(v, reach)) {
        if (told) told->push_back(lookValueRefusal(k.name, v, reach) + ": the default kept");
        return;
    }
    const float f = float(v);
    out = std::clamp(f, k.lo, k.hi);
    if (out == f || !told) return;
    told->push_back(ranged ? fmt::format("\"{}\" {} is outside {}..{}: held at {}", k.name, v, k.lo, k.hi, out)
                           : fmt::format("\"{}\" {} is below {}: held at {}", k.name, v, k.lo, out));
}

} // namespace

StageGradeValues readStageGradeValues(const Json& document, std::vector<std::string>* told) {
    StageGradeValues v;
    if (!document.is_object()) return v;
    readGradeNumber(document, "vignette", {"vignette", 0, kNoBound}, v.vignette, told);
    readGradeNumber(document, "grain", {"grain", 0, kNoBound}, v.grain, told);
    const auto halo = document.find("halation");
    if (halo == document.end() || !halo->is_object()) return v;
    readGradeNumber(*halo, "threshold", {"halation.threshold", 0, 0.99f}, v.haloThreshold, told);
    readGradeNumber(*halo, "sigma", {"halation.sigma", 0, 0.05f}, v.haloSigma, told);
    readGradeNumber(*halo, "amount", {"halation.amount", 0, kNoBound}, v.haloAmount, told);
    // A colour, taken whole or not at all, each part within a factor's reach either way.
    const auto tint = halo->find("tint");
    if (tint == halo->end() || !tint->is_array() || tint->size() != 3 ||
        !std::all_of(tint->begin(), tint->end(), [](const Json& e) { return e.is_number(); }))
        return v;
    for (const Json& e : *tint) {
        if (lookValueWithin(e.get<double>(), kLookFactorReach)) continue;
        if (told)
            told->push_back(lookValueRefusal("halation.tint", e.get<double>(), kLookFactorReach) + ": the default kept");
        return v;
    }
    for (size_t i = 0; i < 3; ++i) v.haloTint[i] = (*tint)[i].get<float>();
    return v;
}

bool CubeTable::finite() const {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

CubeTable readCubeTable(std::string_view text) {
    CubeTable t;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > 10 && line.starts_with("LUT_3D_SIZE")) {
            t.size = sizeAfter(line.substr(11));
            if (t.size >= 2 && t.size <= kLargestSize) t.values.reserve(size_t(t.size) * t.size * t.size * 3);
            continue;
        }
        if (line.empty() || !((line[0] >= '0' && line[0] <= '9') || line[0] == '-' || line[0] == '.')) continue;
        float rgb[3];
        if (!dataRow(line, rgb)) continue;
        t.valueCount += 3;
        if (t.values.size() < kMostValues) t.values.insert(t.values.end(), rgb, rgb + 3);
    }
    return t;
}

StageGrade::~StageGrade() {
    if (lut_) glDeleteTextures(1, &lut_);
}

bool StageGrade::load(const std::filesystem::path& assetRoot, const std::string& text) {
    const std::filesystem::path given(text);
    const std::filesystem::path folder = given.has_parent_path() ? given.parent_path() : assetRoot / "look";
    const std::string name = given.filename().string();
    const std::filesystem::path jsonFile = folder / (name + ".json");
    Json document;
    std::string error;
    if (!readJsonFile(jsonFile, document, error)) {
        if (error == "cannot open") logWarn("modern: look {}: no {}", name, jsonFile.string());
        else logWarn("modern: look {}: {}", name, error);
        return false;
    }
    if (!document.is_object()) {
        logWarn("modern: look {}: {} holds no JSON object", name, jsonFile.string());
        return false;
    }
    std::vector<std::string> told;
    const StageGradeValues values = readStageGradeValues(document, &told);
    for (const std::string& t : told) logWarn("modern: look {}: {}", name, t);
    std::string cube, why;
    switch (readRegularFile(folder / (name + ".cube"), cube, why, kLargestCubeFile)) {
    case FileRead::Read: break;
    case FileRead::Missing:
        logWarn("modern: look {}: no {}.cube (python tools/look/lutgen.py {})", name, name, name);
        return false;
    case FileRead::Unreadable: logWarn("modern: look {}: {}.cube cannot be read ({})", name, name, why); return false;
    }
    const CubeTable table = readCubeTable(cube);
    if (!table.complete()) {
        logWarn("modern: look {}: {}.cube is not a 3D LUT (size {}, {} values)", name, name, table.size,
                table.valueCount);
        return false;
    }
    // A NaN or infinite entry would turn every colour that samples near it into garbage.
    if (!table.finite()) {
        logWarn("modern: look {}: {}.cube holds values that are not finite numbers", name, name);
        return false;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB16F, table.size, table.size, table.size, 0, GL_RGB, GL_FLOAT,
                 table.values.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (lut_) glDeleteTextures(1, &lut_);
    lut_ = texture;
    size_ = table.size;
    values_ = values;
    name_ = name;
    logInfo("modern: look {} (LUT {}^3, vignette {:.2f}, grain {:.3f}, halation {:.2f} above {:.2f}, sigma {:.4f} of "
            "the height)",
            name, size_, values_.vignette, values_.grain, values_.haloAmount, values_.haloThreshold, values_.haloSigma);
    return true;
}

float StageGrade::grainStrength(float lookGrain, float lookValue) const {
    return lookGrain + (loaded() && lookValue > 0 ? lookValue * values_.grain : 0.0f);
}

StageGrade::Tonemap StageGrade::tonemap(float lookValue, bool alphaOut) const {
    Tonemap t;
    if (!loaded() || lookValue <= 0 || alphaOut) return t;
    t.on = true;
    t.lutSize = float(size_);
    t.strength = std::min(1.0f, lookValue);
    t.vignette = t.strength * values_.vignette;
    t.lut = lut_;
    return t;
}

} // namespace vorn::remastered

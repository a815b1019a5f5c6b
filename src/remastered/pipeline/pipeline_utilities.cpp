/*
 * Small helpers for the pipeline: parsing of debug and look switches, a random sequence, a
 * smoothing curve, a JSON vector reader and a texture allocator. Several switches have a pure
 * parser taking text and a thin wrapper that fetches the switch, so parsing can be used without
 * the switch state. Text that is absent leaves defaults in place.
 */
#include "remastered/pipeline/pipeline_utilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/framebuffer.h"

namespace vorn::remastered {
namespace {

// Splits at commas without trimming spaces: ",a,,b" gives "a" and "b", and null gives an empty
// list.
std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string_view rest(text);
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // Empty pieces must go: containsAny would find an empty text in every name.
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// A decimal read as far as it is valid; 0 when nothing is.
float leadingNumber(const char* text) { return text ? std::strtof(text, nullptr) : 0.0f; }

} // namespace

std::vector<std::string> hideDebugObjects() { return splitList(switches::text(Switch::ModernHide)); }

bool containsAny(const std::vector<std::string>& texts, std::string_view name) {
    for (const std::string& t : texts)
        if (name.find(t) != std::string_view::npos) return true;
    return false;
}

bool heroCameraRequested() {
    const std::string_view v = switches::textOr(Switch::HeroCameraOn, "");
    return v == "eyes" || v == "face";
}

// Takes single capital letters A to H except F and skips other characters, so "AF,C" gives
// STAGE_KEEP_A and STAGE_KEEP_C.
std::vector<std::string> stageKeepDefines(std::string_view value) {
    std::vector<std::string> out;
    for (char c : value)
        if (c >= 'A' && c <= 'H' && c != 'F') out.push_back(std::string("STAGE_KEEP_") + c);
    return out;
}

std::vector<std::string> stageKeepDefines() { return stageKeepDefines(switches::textOr(Switch::StageKeep, "")); }

// Reads "name:number" or "name:blend" with an optional number. "leaf:0.3" sets value to 0.3,
// "leaf:blend0.4" sets blend and blendValue 0.4, and "leaf" alone keeps the default figures.
CutoutTrial parseCutoutTrial(const char* text) {
    CutoutTrial t;
    if (!text) return t;
    const std::string_view all(text);
    const size_t colon = all.find(':');
    t.name = std::string(all.substr(0, colon));
    const std::string spec = colon == std::string_view::npos ? std::string() : std::string(all.substr(colon + 1));
    if (spec.size() >= 5 && spec.compare(0, 5, "blend") == 0) {
        t.blend = true;
        if (spec.size() > 5) t.blendValue = leadingNumber(spec.c_str() + 5);
    } else if (!spec.empty()) {
        t.value = leadingNumber(spec.c_str());
    }
    return t;
}

CutoutTrial cutoutTrial() { return parseCutoutTrial(switches::text(Switch::CutoutTrial)); }

bool applyRotorSway(RotorSway& sway, const char* values, const char* skip) {
    if (values) {
        // Each number that parses replaces its parameter; reading stops at the first that does not.
        const char* p = values;
        for (int i = 0; i < 6; ++i) {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end == p) break;
            sway.params[i] = v;
            p = end;
            // A comma must follow directly: "1,2" replaces the first two parameters, "1 ,2" just
            // the first.
            if (*p != ',') break;
            ++p;
        }
    }
    // Replaces the whole skip list rather than adding to it.
    if (skip) sway.skip = splitList(skip);
    return true;
}

bool applyRotorSway(RotorSway& sway) {
    return applyRotorSway(sway, switches::text(Switch::RotorSway), switches::text(Switch::RotorSwaySkip));
}

// Steps the caller's state, with unsigned wraparound, and returns its top 24 bits over 2^24. A
// float holds 24 bits exactly, so the result stays below 1; state 0 gives about 0.236.
float nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.0f / 16777216.0f);
}

// Returns how many values were read and leaves the rest untouched, so callers fill in defaults
// first. Spaces before a comma are allowed: "1 , 2" reads two, "1;2" one.
int parseNumberList(const char* text, float* values, int count) {
    if (!text) return 0;
    int read = 0;
    const char* p = text;
    while (read < count) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) break;
        values[read++] = v;
        while (*end == ' ') ++end;
        if (*end != ',') break;
        p = end + 1;
    }
    return read;
}

void readLookSwitch(Switch s, float* values, int count) {
    const char* text = switches::text(s);
    if (!text) return;
    if (parseNumberList(text, values, count) == 0)
        logWarn("modern: {} \"{}\" holds no numbers: the default look", switchSpec(s).name, text);
}

// Does not clamp, so x must already lie in 0 to 1: 0.5 gives 0.5, but 2 gives -4.
float smoothstep01(float x) { return (3.0f - 2.0f * x) * x * x; }

// Throws when the key is missing, the array has fewer than three entries or an entry is not a
// number; further entries are ignored.
Vec3 jsonVec3Field(const nlohmann::json& object, const char* key) {
    const nlohmann::json& v = object.at(key);
    return {v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>()};
}

void makeRgba16fTexture(GLuint& texture, int width, int height, GLenum internalFormat, GLenum filter) {
    gl::allocateTargetTexture(texture, internalFormat, width, height, GL_RGBA, GL_HALF_FLOAT, filter);
}

} // namespace vorn::remastered

/*
 * Works out the values a modern frame is set up with: stage names, render size, time steps, fades,
 * near plane, sharpness, HDR verdict and weather override. The functions take their inputs as
 * arguments and keep no state between calls, except readWeatherOverride, which reads its switch
 * once and remembers the result.
 */
#include "remastered/pipeline/frame_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/frame_clock.h"
#include "app/core/switches.h"
#include "scene/model.h"

namespace vorn::remastered {

std::string stageNameOf(const render::RenderWorld& world) {
    for (const render::MeshInstance& i : world.instances) {
        if (!i.part) continue;
        const std::string& name = i.part->name;
        const size_t slash = name.find('/');
        if (slash == std::string::npos) continue;
        // The colon is sought after the slash: "stages/harbour:road" has them at 6 and 14, which
        // gives the 7 letters of "harbour".
        const size_t colon = name.find(':', slash);
        if (colon == std::string::npos) continue;
        const std::string_view head(name.data(), slash);
        if (head != "stages" && head != "x") continue;
        return name.substr(slash + 1, colon - slash - 1);
    }
    return {};
}

std::string stageKeyOf(const std::string& name, const render::RenderWorld& world) {
    return world.menuWorld && !name.empty() ? name + "@menu" : name;
}

Vec3 linearFromGamma(const Vec3& c) {
    // A negative base with a fractional exponent would give NaN, hence the floor at 0.
    auto f = [](float v) { return std::pow(std::max(v, 0.0f), 2.2f); };
    return {f(c.x), f(c.y), f(c.z)};
}

RenderSize renderSizeFor(int width, int height, upscale::UpscalerKind kind, float scale) {
    const int w = std::max(1, width), h = std::max(1, height);
    RenderSize r;
    r.width = w;
    r.height = h;
    // A scale above 1 counts for SSAA alone; with another upscaler it leaves the output size. A
    // scale below 0.999 shrinks the render for each kind: 1920 x 1080 at 0.5 gives 960 x 540.
    const bool ssaa = kind == upscale::UpscalerKind::Ssaa && scale > 1.001f;
    if (ssaa || scale < 0.999f) {
        r.scaled = true;
        r.supersampled = ssaa;
        r.width = std::max(1, int(std::lround(double(w) * scale)));
        r.height = std::max(1, int(std::lround(double(h) * scale)));
    }
    return r;
}

float mipBiasFor(const RenderSize& size, int outputWidth, bool temporal, bool sameOff) {
    // A render 960 wide for an output of 1920 gives log2(0.5) = -1, one mip level sharper.
    const bool spatial = size.scaled && !size.supersampled && !temporal && !sameOff;
    if ((temporal || spatial) && size.width < outputWidth)
        return float(std::log2(double(size.width) / double(outputWidth)));
    return 0.0f;
}

float frameStep(double lastSeconds, double nowSeconds, double fixedStep) {
    if (fixedStep > 0) return float(fixedStep);
    if (lastSeconds < 0) return 0.0f;
    // A clock that steps back gives 0, and a long stall counts as 0.1 s.
    return float(std::min(0.1, std::max(0.0, nowSeconds - lastSeconds)));
}

FixedStep fixedStepOf(const char* text) {
    if (!text || !*text) return {};
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // strtod also returns 0 when it reads no number, so the end pointer tells a written zero from
    // text that is refused below.
    if (end != text && value == 0) return {};
    // Converted first: a double too large for a float becomes inf, which is no step.
    if (end == text || !isFrameStep(float(value))) return {0, true};
    return {float(value), false};
}

float stepWetness(float wetness, float target, float step) {
    if (step == 0) return target;
    // A step of 0.1 closes 5% of the gap. The cap at 1 keeps a step above 2 s from overshooting
    // the target.
    return wetness + std::min(step * 0.5f, 1.0f) * (target - wetness);
}

float stepRainFade(float fade, float target, float step, bool sameMenuFlag) {
    if (step == 0 || !sameMenuFlag) return target;
    // Towards the target and no further: a fade at its target stays there.
    return std::clamp(fade + std::clamp(target - fade, -step / 1.5f, step / 1.5f), 0.0f, 1.0f);
}

float worldFrameStep(float worldSeconds, float pipelineStep) { return worldSeconds > 0 ? worldSeconds : pipelineStep; }

float stepRotorSway(float strength, float target, float step) {
    return std::clamp(strength + std::clamp(target - strength, -step / 2, step / 2), 0.0f, 1.0f);
}

bool pullNearPlane(Mat4& p, float nearPlane) {
    // A left-handed perspective projection: [2][3] is 1 and [2][2] + 1 is above 0.
    if (p[11] != 1.0f || !(p[10] + 1.0f > 1e-6f) || !(nearPlane > 0)) return false;
    // With near n and far f, p[10] is (f + n) / (f - n) and p[14] is -2fn / (f - n). So c is 2f /
    // (f - n), -p[14] / c gives n back, and d / (d - 1) is f / n. For n = 1 and f = 100, d is
    // 100/99 and the far plane comes out as 100.
    const float c = p[10] + 1.0f;
    const float d = c / 2.0f;
    if (!(d > 1.0f)) return false;
    const float n = -p[14] / c;
    const float f = n * d / (d - 1.0f);
    if (!(n > nearPlane)) return false;
    p[10] = (f + nearPlane) / (f - nearPlane);
    p[14] = -2.0f * f * nearPlane / (f - nearPlane);
    return true;
}

// 0 stops give 0.6 and 1 stop gives 0.3; negative stops count as 0.
float nisSharpness(float stops) { return std::clamp(0.6f * std::exp2(-std::max(stops, 0.0f)), 0.0f, 1.0f); }

float rcasSharpness(float stops) { return std::exp2(-std::max(0.0f, stops)); }

HdrVerdict decideHdr(const HdrInputs& in) {
    HdrVerdict v;
    v.off = in.mode == "0" || in.mode == "off";
    v.forced = in.mode == "1" || in.mode == "on";
    // The first case that applies gives the reason. A forced mode skips the monitor checks below
    // it, but not an earlier failure, a missing window or an empty frame.
    if (v.off) {
        v.reason = in.modeFromSwitch ? "VORN_HDR=" + in.mode : "settings hdr \"" + in.mode + "\"";
    } else if (in.failedBefore) {
        v.reason = "it failed";
    } else if (!in.windowHandle) {
        v.reason = "no window handle";
    } else if (in.width < 1 || in.height < 1) {
        v.reason = "no frame";
    } else if (v.forced) {
        v.on = true;
    } else if (!in.monitorValid) {
        v.reason = "the window on no monitor";
    } else if (in.monitorHdr) {
        v.on = true;
    } else {
        v.reason = in.monitorSdrReason.empty() ? "the monitor is shown in SDR" : in.monitorSdrReason;
    }
    float paper = 200;
    if (in.paperSwitch > 0) paper = in.paperSwitch;
    else if (in.paperSetting > 0) paper = in.paperSetting;
    else if (in.monitorValid) paper = in.monitorSdrWhite;
    v.paperWhite = std::max(1.0f, paper);
    float peak = 1000;
    if (in.peakSwitch > 0) peak = in.peakSwitch;
    else if (in.peakSetting > 0) peak = in.peakSetting;
    else if (in.monitorPeak > 0) peak = in.monitorPeak;
    // The peak is passed on relative to paper white: 1000 over 200 gives 5. A peak below paper
    // white is raised to 1.
    v.peakRatio = std::clamp(peak / v.paperWhite, 1.0f, 16.0f);
    return v;
}

// From 1 to 2 or from 3 to 0 is a change; from 0 to 1 or from 2 to 3 is not.
bool shadowAtlasChanges(int before, int after) { return (before > 1) != (after > 1); }

namespace {
int parseWeather(const char* v, float values[3], int& count) {
    count = 0;
    if (!v || !*v) return -1;
    if (std::strcmp(v, "0") == 0) return 0;
    if (std::strcmp(v, "1") == 0) return 1;
    float read[3] = {values[0], values[1], values[2]};
    // sscanf returns a negative count when the text ends before a number is read, so it is raised
    // to 0. "0.5,2" gives a count of 2 and leaves the third value alone.
    count = std::max(0, std::sscanf(v, "%f,%f,%f", &read[0], &read[1], &read[2]));
    for (int i = 0; i < count; ++i) values[i] = read[i];
    return 2;
}
} // namespace

int parseWeatherOverride(const char* text, float values[3]) {
    int count = 0;
    return parseWeather(text, values, count);
}

int readWeatherOverride(float values[3]) {
    struct Read {
        int mode = -1, count = 0;
        float values[3] = {0, 0, 0};
    };
    static const Read once = [] {
        Read r;
        r.mode = parseWeather(switches::text(Switch::Weather), r.values, r.count);
        return r;
    }();
    // Just the numbers that were read are copied, so the caller's own values stay in the other
    // places on each call.
    for (int i = 0; i < once.count; ++i) values[i] = once.values[i];
    return once.mode;
}

std::array<float, 2> nearFadeUniform(const Mat4& p, float end, bool off) {
    if (off || end <= 0 || p.m[11] == 0 || p.m[10] + 1 <= 1e-6f) return {0, 0};
    // The near plane is recovered from the matrix as in pullNearPlane.
    const float near = -p.m[14] / (p.m[10] + 1);
    if (near > 0 && end > near) return {near, end};
    return {0, 0};
}

} // namespace vorn::remastered

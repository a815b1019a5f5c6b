/*
 * Finds NVIDIA's NVML at run time, picks the device the GL renderer runs on and reads its sensors
 * on request. load resolves the calls, starts the library and sets device_; read depends on that
 * and gives up while device_ is null. unload takes everything back, and load runs it first, so
 * loading again starts from nothing. When load fails, reason_ says why.
 */
#include "diagnostics/gpu/nvml.h"

#include <fmt/core.h>

namespace vorn {
namespace {

constexpr int kSuccess = 0;
constexpr int kTemperatureGpu = 0;
constexpr int kClockGraphics = 0;

} // namespace

// Follows the table's order, not the bits' values: 0x24 gives "heat, power cap" though 0x4 is the
// lower bit. Bits outside the table add no word, so a mask other than 0 can still give an empty
// text.
std::string throttleReasonsText(uint64_t mask) {
    static const struct {
        uint64_t bit;
        const char* word;
    } kWords[] = {
        {0x20, "heat"}, {0x4, "power cap"}, {0x40, "hardware heat"}, {0x8, "hardware slowdown"}, {0x80, "power brake"}};
    std::string text;
    for (const auto& w : kWords) {
        if (!(mask & w.bit)) continue;
        if (!text.empty()) text += ", ";
        text += w.word;
    }
    return text;
}

Nvml::Nvml(std::string library, PerfCounter counter) : file_(std::move(library)), counter_(std::move(counter)) {}

bool Nvml::load(const char* glRenderer) {
    unload();
    // NVML comes with NVIDIA's driver, among the system's libraries; without that driver it
    // is not there.
    if (!library_.open(file_)) {
        reason_ = fmt::format("no {} (not among the system's libraries: another GPU's driver)", file_);
        return false;
    }
    suffix_.clear();
    Calls c;
    c.init = library_.function<decltype(c.init)>("nvmlInit_v2");
    c.count = library_.function<decltype(c.count)>("nvmlDeviceGetCount_v2");
    c.handle = library_.function<decltype(c.handle)>("nvmlDeviceGetHandleByIndex_v2");
    c.name = library_.function<decltype(c.name)>("nvmlDeviceGetName");
    c.temperature = library_.function<decltype(c.temperature)>("nvmlDeviceGetTemperature");
    c.power = library_.function<decltype(c.power)>("nvmlDeviceGetPowerUsage");
    c.clock = library_.function<decltype(c.clock)>("nvmlDeviceGetClockInfo");
    c.utilisation = library_.function<decltype(c.utilisation)>("nvmlDeviceGetUtilizationRates");
    c.reasons = library_.function<decltype(c.reasons)>("nvmlDeviceGetCurrentClocksEventReasons");
    // Drivers differ in which of the two names they export; the signature is the same.
    if (!c.reasons) c.reasons = library_.function<decltype(c.reasons)>("nvmlDeviceGetCurrentClocksThrottleReasons");
    c.shutdown = library_.function<decltype(c.shutdown)>("nvmlShutdown");
    if (!c.init || !c.count || !c.handle || !c.name || !c.temperature || !c.power || !c.clock || !c.utilisation ||
        !c.reasons || !c.shutdown) {
        reason_ = fmt::format("{} without the calls needed", file_);
        library_.close();
        return false;
    }
    if (c.init() != kSuccess) {
        reason_ = "NVML did not start";
        library_.close();
        return false;
    }
    // Stored only once every pointer is there and NVML has started, so read calls them without
    // testing each, and unload shuts down only what was started.
    calls_ = c;
    started_ = true;

    unsigned count = 0;
    if (calls_.count(&count) != kSuccess) count = 0;
    const std::string renderer = glRenderer ? glRenderer : "";
    Device fallback = nullptr;
    std::string fallbackName;
    for (unsigned i = 0; i < count && !device_; ++i) {
        Device d = nullptr;
        if (calls_.handle(i, &d) != kSuccess || !d) continue;
        char name[96] = {};
        if (calls_.name(d, name, sizeof name) != kSuccess) name[0] = '\0';
        name[sizeof name - 1] = '\0';
        // A prefix match, because the GL renderer's text can go on after the device's name:
        // "X/PCIe/SSE2" matches a device named "X".
        if (name[0] && renderer.rfind(name, 0) == 0) {
            device_ = d;
            name_ = name;
        } else if (count == 1) {
            // A lone device is kept even if its name does not match; with two or more, a guess
            // could read the wrong card.
            fallback = d;
            fallbackName = name;
        }
    }
    if (!device_ && fallback) {
        device_ = fallback;
        name_ = fallbackName;
    }
    if (!device_) {
        reason_ = fmt::format("no NVML device named as the GL renderer ({}, {} device(s))",
                              renderer.empty() ? std::string("?") : renderer, count);
        unload();
        return false;
    }
    return true;
}

bool Nvml::read(SensorReading& r) {
    if (!device_) return false;
    r = SensorReading{};
    const uint64_t t0 = counter_.now();
    unsigned value = 0;
    if (calls_.temperature(device_, kTemperatureGpu, &value) == kSuccess) r.temperature = int(value);
    // NVML gives milliwatts: 215000 becomes 215.0 W.
    if (calls_.power(device_, &value) == kSuccess) r.power = value / 1000.0;
    if (calls_.clock(device_, kClockGraphics, &value) == kSuccess) r.clock = int(value);
    Utilisation u{};
    if (calls_.utilisation(device_, &u) == kSuccess) r.utilisation = int(u.gpu);
    unsigned long long reasons = 0;
    if (calls_.reasons(device_, &reasons) == kSuccess) r.heldBack = reasons;
    r.readMs = msBetween(counter_, t0, counter_.now());
    // The other sensors may fail and keep their defaults; the temperature alone decides the
    // result.
    return r.temperature >= 0;
}

void Nvml::unload() {
    // The shutdown call lives in the library, so it has to come before the close, and the pointers
    // are cleared so that none outlives it.
    if (started_ && calls_.shutdown) calls_.shutdown();
    started_ = false;
    calls_ = Calls{};
    device_ = nullptr;
    name_.clear();
    library_.close();
}

} // namespace vorn

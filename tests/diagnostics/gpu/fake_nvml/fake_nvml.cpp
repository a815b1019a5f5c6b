// A stand-in for NVIDIA's NVML library with the calls the frame pacing makes, for its tests:
// devices, readings and failures are set through fakeNvmlSetup. Built three times: complete,
// without the newer event-reasons call (FAKE_NVML_OLD), and without the power call
// (FAKE_NVML_PARTIAL).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One global state stands behind every call: fakeNvmlSetup replaces it whole, the NVML-named
// functions answer from it, and fakeNvmlCalls reports how often init and shutdown ran. C linkage
// keeps the names unmangled, so they can be looked up by name in the built library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct State {
    std::vector<std::string> names;
    int initResult = 0, countResult = 0, temperatureResult = 0;
    unsigned temperature = 0, milliwatts = 0, clock = 0, utilisation = 0;
    unsigned long long reasons = 0;
    int inits = 0, shutdowns = 0;
};
State g;
} // namespace

FAKE_EXPORT void fakeNvmlSetup(const char* const* names, int count, int initResult, int temperatureResult,
                               unsigned temperature, unsigned milliwatts, unsigned clock, unsigned utilisation,
                               unsigned long long reasons) {
    // Starting afresh drops the earlier devices and sets both call counts back to 0. countResult
    // has no parameter, so it is 0 after every setup.
    g = State{};
    for (int i = 0; i < count; ++i) g.names.emplace_back(names[i]);
    g.initResult = initResult;
    g.temperatureResult = temperatureResult;
    g.temperature = temperature;
    g.milliwatts = milliwatts;
    g.clock = clock;
    g.utilisation = utilisation;
    g.reasons = reasons;
}

FAKE_EXPORT void fakeNvmlCalls(int* inits, int* shutdowns) {
    *inits = g.inits;
    *shutdowns = g.shutdowns;
}

FAKE_EXPORT int nvmlInit_v2() {
    // Counted before the result is known, so a failing init counts too.
    ++g.inits;
    return g.initResult;
}
FAKE_EXPORT int nvmlShutdown() {
    ++g.shutdowns;
    return 0;
}
FAKE_EXPORT int nvmlDeviceGetCount_v2(unsigned* count) {
    *count = unsigned(g.names.size());
    return g.countResult;
}
FAKE_EXPORT int nvmlDeviceGetHandleByIndex_v2(unsigned i, void** device) {
    // Handles are the index plus one, so device 0 does not get a null handle. With two names,
    // indices 0 and 1 give handles 1 and 2; index 2 fails and leaves *device untouched.
    if (i >= g.names.size()) return 2;
    *device = reinterpret_cast<void*>(uintptr_t(i + 1));
    return 0;
}
FAKE_EXPORT int nvmlDeviceGetName(void* device, char* name, unsigned length) {
    const std::string& n = g.names.at(size_t(uintptr_t(device) - 1));
    std::strncpy(name, n.c_str(), length);
    return 0;
}
FAKE_EXPORT int nvmlDeviceGetTemperature(void*, int sensor, unsigned* t) {
    // Any non-zero temperatureResult comes back as 3, not as the value set.
    if (sensor != 0 || g.temperatureResult != 0) return 3;
    *t = g.temperature;
    return 0;
}
#ifndef FAKE_NVML_PARTIAL
FAKE_EXPORT int nvmlDeviceGetPowerUsage(void*, unsigned* mw) {
    *mw = g.milliwatts;
    return 0;
}
#endif
FAKE_EXPORT int nvmlDeviceGetClockInfo(void*, int type, unsigned* mhz) {
    if (type != 0) return 3;
    *mhz = g.clock;
    return 0;
}
// Filled through the caller's pointer, so the field order and sizes must match the caller's
// struct.
struct Utilisation {
    unsigned gpu, memory;
};
FAKE_EXPORT int nvmlDeviceGetUtilizationRates(void*, Utilisation* u) {
    u->gpu = g.utilisation;
    u->memory = 0;
    return 0;
}
#ifdef FAKE_NVML_OLD
FAKE_EXPORT int nvmlDeviceGetCurrentClocksThrottleReasons(void*, unsigned long long* r) {
    *r = g.reasons;
    return 0;
}
#else
FAKE_EXPORT int nvmlDeviceGetCurrentClocksEventReasons(void*, unsigned long long* r) {
    *r = g.reasons;
    return 0;
}
#endif

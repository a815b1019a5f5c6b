#pragma once
// What a vendor library's stand-in gets, one line each, appended to the file that the
// environment variable FAKE_VENDOR_CALLS names (nothing when it is unset): its loading and
// unloading, and each call with what it was given. Its answers come from FAKE_* variables
// read at each call, so that a test can change them between calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

inline void fakeCall(const std::string& line) {
    const char* path = std::getenv("FAKE_VENDOR_CALLS");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// The value FAKE_<name> gives, or the fallback when it is unset.
inline std::string fakeSetting(const char* name, const char* fallback = "") {
    const char* v = std::getenv((std::string("FAKE_") + name).c_str());
    return v ? v : fallback;
}

// The result FAKE_FAIL gives this call: "call=code" for the call named, else 0.
inline int fakeResult(const char* call) {
    const std::string fail = fakeSetting("FAIL");
    const size_t eq = fail.find('=');
    if (eq == std::string::npos || fail.compare(0, eq, call) != 0) return 0;
    return std::atoi(fail.c_str() + eq + 1);
}

// The library's loading and unloading, as the dynamic linker runs them.
#define FAKE_LIBRARY(name)                                                                                        \
    __attribute__((constructor)) static void fakeLoaded() { fakeCall(std::string(name) + " loaded"); }          \
    __attribute__((destructor)) static void fakeUnloaded() { fakeCall(std::string(name) + " unloaded"); }

// The NVML loader against stand-in libraries: the device named as the GL renderer, the
// fallback, each failure's reason and the readings' units.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "diagnostics/gpu/nvml.h"

namespace {

const std::string kBin = std::string(VORN_BINARY_DIR) + "/bin/";
const std::string kFull = kBin + "libfake_nvml.so";

using Setup = void (*)(const char* const*, int, int, int, unsigned, unsigned, unsigned, unsigned, unsigned long long);
using Calls = void (*)(int*, int*);

// The stand-in's own controls, reached through the same loaded copy as the loader's.
struct FakeLibrary {
    void* handle;
    // dlopen on a path that is already open gives back the same copy with a higher reference
    // count, so holding this handle keeps the call counters alive even if the loader closes its
    // own.
    explicit FakeLibrary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW)) {}
    ~FakeLibrary() {
        if (handle) dlclose(handle);
    }
    // init and temperature are the codes returned by those two calls, 0 meaning success, not
    // readings. The readings are fixed below: temperature 71, power 152500, clock 1710 and
    // utilisation 97.
    void setup(std::vector<const char*> names, int init = 0, int temperature = 0, unsigned long long reasons = 0) {
        reinterpret_cast<Setup>(dlsym(handle, "fakeNvmlSetup"))(names.data(), int(names.size()), init, temperature, 71,
                                                                152500, 1710, 97, reasons);
    }
    std::pair<int, int> calls() {
        int inits = 0, shutdowns = 0;
        reinterpret_cast<Calls>(dlsym(handle, "fakeNvmlCalls"))(&inits, &shutdowns);
        return {inits, shutdowns};
    }
};

TEST(Nvml, IsAbsentWithoutNvidiasDriver) {
    // Where the real library opens, load could get past the failure expected here, so the test is
    // skipped.
    if (void* real = dlopen("libnvidia-ml.so.1", RTLD_NOW)) {
        dlclose(real);
        GTEST_SKIP() << "this machine has NVIDIA's library";
    }
    vorn::Nvml nvml;
    EXPECT_FALSE(nvml.load("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(nvml.reason(), "no libnvidia-ml.so.1 (not among the system's libraries: another GPU's driver)");
    EXPECT_FALSE(nvml.deviceChosen());
    vorn::SensorReading r;
    EXPECT_FALSE(nvml.read(r));
}

TEST(Nvml, ChoosesTheDeviceNamedAsTheRendererAndReadsIt) {
    FakeLibrary fake(kFull);
    ASSERT_TRUE(fake.handle) << dlerror();
    fake.setup({"NVIDIA GeForce RTX 3060", "NVIDIA GeForce RTX 4090"}, 0, 0, 0x24);
    vorn::Nvml nvml(kFull);
    // The renderer string carries "/PCIe/SSE2" after the device name, so plain equality would not
    // match. The wanted device is second in the list, so simply taking the first would fail too.
    ASSERT_TRUE(nvml.load("NVIDIA GeForce RTX 4090/PCIe/SSE2")) << nvml.reason();
    EXPECT_EQ(nvml.deviceName(), "NVIDIA GeForce RTX 4090");
    EXPECT_EQ(nvml.locationSuffix(), "");
    vorn::SensorReading r;
    ASSERT_TRUE(nvml.read(r));
    EXPECT_EQ(r.temperature, 71);
    // NVML gives power in milliwatts and the reading is in watts: 152500 / 1000 = 152.5.
    EXPECT_DOUBLE_EQ(r.power, 152.5);
    EXPECT_EQ(r.clock, 1710);
    EXPECT_EQ(r.utilisation, 97);
    EXPECT_EQ(r.heldBack, 0x24u);
    EXPECT_GE(r.readMs, 0.0);
    nvml.unload();
    EXPECT_EQ(fake.calls(), std::make_pair(1, 1));
    EXPECT_FALSE(nvml.read(r));
}

TEST(Nvml, ASingleDeviceIsTheFallbackButNotOneOfTwo) {
    FakeLibrary fake(kFull);
    ASSERT_TRUE(fake.handle);
    fake.setup({"Tesla T4"});
    vorn::Nvml one(kFull);
    ASSERT_TRUE(one.load("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(one.deviceName(), "Tesla T4");
    one.unload();

    fake.setup({"Tesla T4", "Tesla V100"});
    vorn::Nvml two(kFull);
    EXPECT_FALSE(two.load("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(two.reason(), "no NVML device named as the GL renderer (llvmpipe (LLVM 15.0.6, 256 bits), 2 device(s))");
    // The pair covers only the second loader: setup starts the counts again, or the first loader's
    // start and shutdown would make it 2 and 2.
    EXPECT_EQ(fake.calls(), std::make_pair(1, 1)) << "started and shut down again";
    EXPECT_FALSE(two.load(nullptr));
    EXPECT_EQ(two.reason(), "no NVML device named as the GL renderer (?, 2 device(s))");
}

TEST(Nvml, FailuresNameTheirReason) {
    {
        FakeLibrary fake(kFull);
        fake.setup({"Tesla T4"}, 9);
        vorn::Nvml nvml(kFull);
        EXPECT_FALSE(nvml.load("Tesla T4"));
        EXPECT_EQ(nvml.reason(), "NVML did not start");
        // A start that failed is counted but must not be followed by a shutdown, hence 1 and 0.
        EXPECT_EQ(fake.calls(), std::make_pair(1, 0));
    }
    const std::string partial = kBin + "libfake_nvml_partial.so";
    vorn::Nvml nvml(partial);
    EXPECT_FALSE(nvml.load("Tesla T4"));
    EXPECT_EQ(nvml.reason(), partial + " without the calls needed");
}

TEST(Nvml, AnOlderDriverGivesTheReasonsThroughItsOlderCall) {
    const std::string old = kBin + "libfake_nvml_old.so";
    FakeLibrary fake(old);
    ASSERT_TRUE(fake.handle);
    fake.setup({"Quadro P4000"}, 0, 0, 0x20);
    vorn::Nvml nvml(old);
    ASSERT_TRUE(nvml.load("Quadro P4000/PCIe/SSE2")) << nvml.reason();
    vorn::SensorReading r;
    ASSERT_TRUE(nvml.read(r));
    EXPECT_EQ(r.heldBack, 0x20u);
}

TEST(Nvml, AReadWithoutATemperatureIsNoReading) {
    FakeLibrary fake(kFull);
    // Code 3 makes only the temperature call fail, so its field stays at -1 and read returns
    // false, although the clock is filled in.
    fake.setup({"Tesla T4"}, 0, 3);
    vorn::Nvml nvml(kFull);
    ASSERT_TRUE(nvml.load("Tesla T4"));
    vorn::SensorReading r;
    EXPECT_FALSE(nvml.read(r));
    EXPECT_EQ(r.temperature, -1);
    EXPECT_EQ(r.clock, 1710) << "the other sensors are still read";
}

TEST(Nvml, ReasonWords) {
    EXPECT_EQ(vorn::throttleReasonsText(0), "");
    EXPECT_EQ(vorn::throttleReasonsText(0x20), "heat");
    // 0xEC is 0x80 + 0x40 + 0x20 + 0x8 + 0x4, five reasons. The words do not follow the bit order:
    // heat, 0x20, comes before power cap, 0x4.
    EXPECT_EQ(vorn::throttleReasonsText(0xEC), "heat, power cap, hardware heat, hardware slowdown, power brake");
    EXPECT_EQ(vorn::throttleReasonsText(0x1 | 0x8), "hardware slowdown");
}

} // namespace

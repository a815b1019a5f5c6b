#pragma once
// The GPU's sensors as NVIDIA's NVML library reports them: temperature, power draw,
// graphics clock, load and the reasons the driver holds the clock back. The library is
// looked for at run time; on a machine without NVIDIA's driver it is absent and says so.
#include <cstdint>
#include <string>

#include "app/core/frame_clock.h"
#include "platform/shared_library.h"

namespace vorn {

// One reading; -1 (0 for the reasons) where a sensor gave nothing.
struct SensorReading {
    int temperature = -1;  // degrees C
    double power = -1;     // W
    int clock = -1;        // graphics clock, MHz
    int utilisation = -1;  // % busy
    uint64_t heldBack = 0; // the clocks' event reasons (bits below)
    double readMs = 0;     // how long the reading took
};

// The reasons that count, and their words in this order: 0x20 "heat", 0x4 "power cap",
// 0x40 "hardware heat", 0x8 "hardware slowdown", 0x80 "power brake".
constexpr uint64_t kHeldBackReasons = 0xEC;
std::string throttleReasonsText(uint64_t mask);

// What the frame pacing reads the sensors through (tests hand in their own).
class GpuSensorLibrary {
public:
    virtual ~GpuSensorLibrary() = default;
    // Loads the library and chooses the device named as the GL renderer; false with reason().
    virtual bool load(const char* glRenderer) = 0;
    // False when no device is chosen; otherwise whether a temperature was read.
    virtual bool read(SensorReading& reading) = 0;
    virtual void unload() = 0;
    virtual bool deviceChosen() const = 0;
    virtual const std::string& reason() const = 0;
    virtual const std::string& deviceName() const = 0;
    // Where the library was found, as a suffix of "NVML" in the log (empty here).
    virtual const std::string& locationSuffix() const = 0;
};

class Nvml final : public GpuSensorLibrary {
public:
    // The library's file name; the system's is "libnvidia-ml.so.1".
    explicit Nvml(std::string library = "libnvidia-ml.so.1", PerfCounter counter = PerfCounter::monotonic());
    ~Nvml() override { unload(); }

    bool load(const char* glRenderer) override;
    bool read(SensorReading& reading) override;
    void unload() override;
    bool deviceChosen() const override { return device_ != nullptr; }
    const std::string& reason() const override { return reason_; }
    const std::string& deviceName() const override { return name_; }
    const std::string& locationSuffix() const override { return suffix_; }

private:
    using Device = void*;
    struct Utilisation {
        unsigned gpu, memory;
    };
    struct Calls {
        int (*init)() = nullptr;
        int (*count)(unsigned*) = nullptr;
        int (*handle)(unsigned, Device*) = nullptr;
        int (*name)(Device, char*, unsigned) = nullptr;
        int (*temperature)(Device, int, unsigned*) = nullptr;
        int (*power)(Device, unsigned*) = nullptr;
        int (*clock)(Device, int, unsigned*) = nullptr;
        int (*utilisation)(Device, Utilisation*) = nullptr;
        int (*reasons)(Device, unsigned long long*) = nullptr;
        int (*shutdown)() = nullptr;
    };

    std::string file_;
    PerfCounter counter_;
    platform::SharedLibrary library_;
    Calls calls_;
    bool started_ = false;
    Device device_ = nullptr;
    std::string name_, reason_, suffix_;
};

} // namespace vorn

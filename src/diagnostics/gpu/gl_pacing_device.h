#pragma once
// The frame pacing's device in the game: OpenGL timestamp queries and memory information
// on the current context, and the refresh rate from whoever knows the display.
#include <functional>

#include "diagnostics/gpu/frame_pacing.h"

namespace vorn {

class GlPacingDevice final : public PacingDevice {
public:
    // refreshRate: of the display that shows the current GL window, 0 when unknown.
    explicit GlPacingDevice(std::function<int()> refreshRate) : refreshRate_(std::move(refreshRate)) {}

    void makeQueries(uint32_t* ids, int count) override;
    void deleteQueries(const uint32_t* ids, int count) override;
    void timestamp(uint32_t id) override;
    void finishWork() override;
    void flushWork() override;
    bool resultReady(uint32_t id) override;
    uint64_t resultNs(uint32_t id) override;
    int refreshRate() override { return refreshRate_ ? refreshRate_() : 0; }
    int64_t freeVideoMemoryKb() override;
    int64_t evictionCount() override;
    std::string renderer() override;

private:
    std::function<int()> refreshRate_;
};

} // namespace vorn

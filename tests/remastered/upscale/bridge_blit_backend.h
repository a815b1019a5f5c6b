#pragma once
// A temporal backend of the tests' own on the game's shared backend skeleton and a real Vulkan
// bridge: its "library" is a linear blit of the colour input onto the output, run by Vulkan on
// the images it shares with GL. The bridge orders the two APIs by CPU waits, as the drivers
// here share images but no semaphores.
#include <memory>
#include <span>
#include <string>

#include "remastered/upscale/bridged_backend.h"

namespace vorn::test {

class BridgeBlitBackend final : public remastered::upscale::BridgedBackend {
public:
    // Nothing, with the bridge's reason in why, when it cannot be made. The quality steps are
    // one step unless given.
    static std::unique_ptr<BridgeBlitBackend> make(std::string* why,
                                                   std::span<const remastered::upscale::QualityStep> steps = {});
    BridgeBlitBackend(std::span<const remastered::upscale::QualityStep> steps);

    int evaluations = 0;
    int made = 0;          // the "library object" made by prepares
    int failRecording = 0; // a code above 0 the blit's recording keeps as its failure

protected:
    bool upscalerMade() const override { return object_; }
    void dropUpscaler() override { object_ = false; }
    bool makeUpscaler(const remastered::upscale::PrepareSizes& sizes, const remastered::upscale::QualityStep& step,
                      std::string& description, std::string& error) override;
    bool dispatch(const remastered::upscale::BackendFrame& frame, Dispatch& out, std::string& error) override;

private:
    bool object_ = false;
    int kept_ = 0;
};

} // namespace vorn::test

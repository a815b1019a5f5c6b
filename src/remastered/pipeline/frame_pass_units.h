#pragma once
// The passes of the lighting, effects and post-processing subsystems that the modern pipeline
// owns. Each is a unit made once when the pipeline initialises (from the table of
// frame_pass_table.cpp), holding its GL objects and its state across frames; the frame runs
// it at the places of the passes it serves and lets it add its draws to the scene pass's
// stages. A unit whose set-up fails is logged and left out: the frame then draws without its
// passes and says so once, as for a pass no unit serves.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "remastered/pipeline/frame_passes.h"

namespace vorn::remastered {

class ModernPipeline;
struct SceneStages;

// What the post passes of this frame hand the tone map and the passes after it (GL texture
// names, 0 for none).
struct ToneMapInputs {
    uint32_t adaptation = 0; // the 1 x 1 adapted luminance, red the fast value
    uint32_t bloom = 0;      // the composed bloom of this frame
    uint32_t halation = 0;   // the blurred halation of this frame
};

class FramePassUnit {
public:
    virtual ~FramePassUnit() = default;
    // The frame passes it runs (none when it only adds scene stages).
    virtual std::span<const FramePass> passes() const = 0;
    // Makes its resources when the pipeline initialises; false, with the reason in why, leaves
    // the unit out.
    virtual bool init(ModernPipeline& pipeline, std::string& why) = 0;
    // Runs one of its passes; false when it drew and changed nothing.
    virtual bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) = 0;
    // Adds its draws to the scene pass's stages of this frame (before the scene pass), in the
    // slots still empty: stages given from outside win.
    virtual void addSceneStages(ModernPipeline&, SceneStages&) {}
    // Hands the tone map what it made this frame.
    virtual void addToneMapInputs(const ModernPipeline&, ToneMapInputs&) const {}
    // The frame has moved to another stage (key as stageKeyOf gives it).
    virtual void stageChanged(ModernPipeline&, const std::string& /*key*/) {}
    // The pipeline is about to be destroyed for a switch to another one.
    virtual void releaseForSwitch() {}
};

// One row of the table: the unit's name in the log and its maker.
struct FramePassMaker {
    const char* name;
    std::unique_ptr<FramePassUnit> (*make)();
};

// The units of this build, in the order they are made (frame_pass_table.cpp).
std::span<const FramePassMaker> framePassMakers();

class FramePassUnits final : public FramePasses {
public:
    // Makes and initialises the units of the table; a unit whose init fails is logged with its
    // reason and dropped. A pass claimed by two units goes to the first.
    void init(ModernPipeline& pipeline, std::span<const FramePassMaker> makers);
    bool run(FramePass pass, const FramePassContext& context) override;
    bool offers(FramePass pass) const override { return pass < FramePass::Count && byPass_[size_t(pass)]; }
    void addSceneStages(SceneStages& stages);
    ToneMapInputs toneMapInputs() const;
    void stageChanged(const std::string& key);
    void releaseForSwitch();

    // The unit of that type, or none.
    template <class T>
    T* find() const {
        for (const auto& u : units_)
            if (auto* t = dynamic_cast<T*>(u.get())) return t;
        return nullptr;
    }
    // The unit that serves the pass, or none.
    FramePassUnit* unitOf(FramePass pass) const { return byPass_[size_t(pass)]; }
    size_t size() const { return units_.size(); }

private:
    ModernPipeline* pipeline_ = nullptr;
    std::vector<std::unique_ptr<FramePassUnit>> units_;
    std::array<FramePassUnit*, size_t(FramePass::Count)> byPass_{};
};

} // namespace vorn::remastered

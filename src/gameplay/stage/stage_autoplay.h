#pragma once
// The bots that play a stage by themselves (VORN_AUTOPLAY), as the stage drives them. They
// are built above the stage and handed to it by the autoplay maker of its hooks.
namespace vorn::gameplay {

class Stage;

class StageAutoplay {
public:
    virtual ~StageAutoplay() = default;
    // One step of the bots, early in every stage step and before the replay is fed: they
    // write the heroes' input for the step.
    virtual void step(Stage& stage) = 0;
};

} // namespace vorn::gameplay

#pragma once
// How a pipeline eases the stage's 3D title animation: the share of the title's time given
// to its landing and to its leaving, and the two curves (each maps 0 to 0 and 1 to 1).
// A pipeline that eases titles hands out one static record; the stage reads it from the
// render world.
namespace vorn::render {

struct TitleEasing {
    float landingShare = 0;
    float leavingShare = 0;
    float (*landingCurve)(float) = nullptr;
    float (*leavingCurve)(float) = nullptr;
};

} // namespace vorn::render

#pragma once
// GLSL texts of the 2D cards drawn over the finished modern frame: the stage title card in
// its two styles and the GAME OVER screen's grading passes. Like the other texts they hold
// no "#version" line. Card programs address pixels with y pointing down and work in canvas
// pixels (the pixel space of the card's textures).
#include <string>

namespace vorn::shaders {

// Every card program's vertex text is kBareTriangleVS (shaders/modern.h).
extern const std::string kHitsTitleFS;  // "modern.stageTitle"
extern const std::string kSwipeTitleFS; // "modern.stageTitleSwipe"

extern const char* const kGameOverDownFS;  // four diagonal bilinear taps into a quarter target
extern const char* const kGameOverBlurFS;  // one separable Gaussian pass
extern const char* const kGameOverGradeFS; // blur, zoom, red ramp, vignette and scrim

} // namespace vorn::shaders

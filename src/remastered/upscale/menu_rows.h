#pragma once
// The upscaler rows of the graphics menu.
#include <vector>

#include "app/game/graphics_option.h"

namespace vorn::remastered::upscale {

// The full rows (an upscaler-kind row and a quality row), for "--upscaler-options".
std::vector<GraphicsOption> menuRows();
// The one short row (OFF, PERFORMANCE, BALANCED, QUALITY).
std::vector<GraphicsOption> simpleMenuRows();

} // namespace vorn::remastered::upscale

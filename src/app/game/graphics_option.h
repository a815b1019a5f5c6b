#pragma once
// One row of the graphics menu, and a display mode.
#include <functional>
#include <string>
#include <vector>

#include "app/core/display_mode.h"

namespace vorn {

struct GameContext;

struct GraphicsOption {
    std::string label;
    std::function<std::vector<std::string>(const GameContext&)> values;
    std::function<int(const GameContext&)> current;
    std::function<void(GameContext&, int)> apply;
};

} // namespace vorn

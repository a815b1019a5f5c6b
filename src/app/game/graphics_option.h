#pragma once
// One row of the graphics menu, and a display mode.
#include <functional>
#include <string>
#include <vector>

namespace vorn {

struct GameContext;

struct GraphicsOption {
    std::string label;
    std::function<std::vector<std::string>(const GameContext&)> values;
    std::function<int(const GameContext&)> current;
    std::function<void(GameContext&, int)> apply;
};

struct DisplayMode {
    int width = 0; // 0 x 0 stands for the desktop's own size where a mode is stored
    int height = 0;
    bool operator==(const DisplayMode&) const = default;
};

} // namespace vorn

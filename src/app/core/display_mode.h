#pragma once
// One display mode in pixels.
namespace vorn {

struct DisplayMode {
    int width = 0; // 0 x 0 stands for the desktop's own size where a mode is stored
    int height = 0;
    bool operator==(const DisplayMode&) const = default;
};

} // namespace vorn

#pragma once
// A scripted walk through the menu for unattended runs: a comma-separated list of actions,
// one taken in each frame the menu takes input ("enter", "esc", "up", "down", "any",
// "wait:N", "up0" .. "pp3"; input steps such as "key:Return:2" go to the input layer).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::frontend {

struct MenuKeys;

class FrontendScript {
public:
    // Reads the list from VORN_FRONTEND_SCRIPT (empty when it is not set).
    void load();
    // The same from a text; none is no script. Logs the number of actions when there is one.
    void loadText(std::optional<std::string_view> text);

    // This frame's action; empty for none (nothing left, or a pause runs).
    std::string next();
    bool empty() const { return actions_.empty(); }

    // Sets the menu-key flags an action stands for; never clears one. Other texts do nothing.
    static void apply(MenuKeys& keys, std::string_view action);

private:
    std::vector<std::string> actions_;
    size_t index_ = 0;
    int wait_ = 0; // frames still to skip
};

} // namespace vorn::frontend

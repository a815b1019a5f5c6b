/*
 * Turns a comma-separated text into a list of actions and hands them out one call at a time. load
 * fetches the text and passes it to loadText, which resets the list, the position and any running
 * pause; next then moves through the list, and apply turns one action into key flags. next steps
 * on with each call, so it belongs once in a frame.
 */
#include "frontend/frontend_script.h"

#include <cstdlib>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "frontend/menu_keys.h"

namespace vorn::frontend {

void FrontendScript::load() {
    const char* text = switches::text(Switch::FrontendScript);
    loadText(text ? std::optional<std::string_view>(text) : std::nullopt);
}

void FrontendScript::loadText(std::optional<std::string_view> text) {
    actions_.clear();
    index_ = 0;
    wait_ = 0;
    if (!text) return;
    std::string_view rest = *text;
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        // Empty pieces are dropped: "enter,,up" gives two actions.
        if (!piece.empty()) actions_.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    logInfo("frontend: script with {} actions", actions_.size());
}

std::string FrontendScript::next() {
    if (wait_ > 0) {
        --wait_;
        return {};
    }
    while (index_ < actions_.size()) {
        const std::string& action = actions_[index_++];
        if (action.size() >= 5 && action.rfind("wait:", 0) == 0) {
            const int n = std::atoi(action.c_str() + 5);
            if (n <= 0) continue; // no pause: the next action is this frame's
            // This frame is the first of the pause: "wait:3" leaves 2 here, and the two calls
            // after it return nothing.
            wait_ = n - 1;
            return {};
        }
        return action;
    }
    return {};
}

void FrontendScript::apply(MenuKeys& keys, std::string_view action) {
    if (action == "enter" || action == "any") keys.confirm = 1;
    else if (action == "esc") keys.back = keys.escape = 1;
    else if (action == "up") keys.up = 1;
    else if (action == "down") keys.down = 1;
    else if (action.size() == 3 && action[2] >= '0' && action[2] <= '3') {
        // "dp2" gives p = 2 and sets downPressed[2].
        const size_t p = size_t(action[2] - '0');
        const std::string_view what = action.substr(0, 2);
        if (what == "up") keys.upPressed[p] = 1;
        else if (what == "dp") keys.downPressed[p] = 1;
        else if (what == "rp") keys.rightPressed[p] = 1;
        else if (what == "lp") keys.leftPressed[p] = 1;
        else if (what == "pp") keys.punchHeld[p] = 1;
    }
}

} // namespace vorn::frontend

#pragma once
// Comma-separated lists as the environment switches and hints write them.
#include <string_view>

namespace vorn {

// Calls f with each item of a comma-separated list (empty items included, except after a
// final comma).
template <class F>
void forEachListItem(std::string_view list, F f) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        f(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
}

} // namespace vorn

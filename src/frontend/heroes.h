#pragma once
// The four heroes as the front end lists them, in the order of the selection page.
#include <array>
#include <string_view>

namespace vorn::frontend {

struct HeroRow {
    const char* name;        // as the game names the hero ("max")
    const char* displayName; // as its data files name it ("Max")
    float figureLift;        // added to the height the hero's figure stands at on the selection page
};

inline constexpr int kHeroCount = 4;

const std::array<HeroRow, kHeroCount>& heroTable();

// 0..3 for a name of the table (case matters), -1 for any other text.
int heroIndexByName(std::string_view name);

} // namespace vorn::frontend

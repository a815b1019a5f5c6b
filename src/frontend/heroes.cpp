/*
 * Holds the constant hero table and finds a hero by comparing names row by row; the row number is
 * the index that stands for the hero elsewhere.
 */
#include "frontend/heroes.h"

namespace vorn::frontend {

const std::array<HeroRow, kHeroCount>& heroTable() {
    static constexpr std::array<HeroRow, kHeroCount> table{{
        {"max", "Max", 0.12f},
        {"alfred", "Alfred", 0.13f},
        {"bruce", "Bruce", 0.1f},
        {"lisa", "Lisa", 0.1f},
    }};
    return table;
}

int heroIndexByName(std::string_view name) {
    for (int i = 0; i < kHeroCount; ++i)
        if (name == heroTable()[size_t(i)].name) return i;
    return -1;
}

} // namespace vorn::frontend

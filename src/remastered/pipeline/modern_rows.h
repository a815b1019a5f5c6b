#pragma once
// The graphics-menu rows that the modern pipeline owns.
#include "app/game/graphics_option.h"

namespace vorn::remastered {

// "GRAPHIC DETAIL"; a row with an empty label when the modern pipeline is not available.
GraphicsOption detailMenuRow();
// The HDR output row; a row with an empty label when the modern pipeline is not available.
GraphicsOption hdrMenuRow();

} // namespace vorn::remastered

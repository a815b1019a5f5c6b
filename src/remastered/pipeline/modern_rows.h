#pragma once
// The graphics-menu rows that the modern settings block owns: "GRAPHIC DETAIL" (MIN, MEDIUM,
// MAX) and "HDR" (AUTO, OFF, and ON while the setting is "on"). They keep no state: each
// callable reads the block afresh and writes one key of it.
#include "app/game/graphics_option.h"

namespace vorn::remastered {

GraphicsOption detailMenuRow();
GraphicsOption hdrMenuRow();

} // namespace vorn::remastered

#include "remastered/pipeline/modern_rows.h"

namespace vorn::remastered {

// Without the modern pipeline there is no detail preset and no HDR output to choose, so
// both rows stay empty and the menus leave them out.
GraphicsOption detailMenuRow() { return {}; }
GraphicsOption hdrMenuRow() { return {}; }

} // namespace vorn::remastered

#include "remastered/upscale/menu_rows.h"

namespace vorn::remastered::upscale {

// The upscaler rows steer the modern pipeline's render scale; a build without that pipeline
// offers none.
std::vector<GraphicsOption> menuRows() { return {}; }
std::vector<GraphicsOption> simpleMenuRows() { return {}; }

} // namespace vorn::remastered::upscale

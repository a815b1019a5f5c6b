#include "app/core/pass_label.h"

namespace vorn {

const char* glDebugLabel = nullptr;

} // namespace vorn

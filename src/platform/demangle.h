#pragma once
// A demangler for crash reports: turns an Itanium C++ symbol name into its qualified function
// name ("vorn::(anonymous namespace)::loadStage"), without the parameter list and with
// template arguments shown as "<...>". It writes into the caller's buffer and never
// allocates, so a signal handler may call it. Names it does not understand are left to the
// caller (the mangled text is then the best there is).
#include <cstddef>

namespace vorn::platform {

// True when `mangled` was understood; `out` then holds the name (cut to `size` - 1
// characters). False leaves `out` unspecified.
bool demangleFunctionName(const char* mangled, char* out, size_t size);

} // namespace vorn::platform

#pragma once
// The names of keyboard keys on the controls pages.
#include <string>

namespace vorn::frontend {

// The controls page's name of a scancode: the 2001 game's names for the keys it named
// ("LSHIFT", "KB UP" ...), else the platform's name in capitals with every character other
// than a letter, a digit, "." and "'" made a blank; "NONE" for none.
std::string keyDisplayName(int scancode);

} // namespace vorn::frontend

#pragma once
// A program as the catalogue names it: its name (unique in the whole system), its two
// assembled texts and its defines, ready for gl::Program::build.
#include <string>
#include <vector>

namespace vorn::shaders {

struct ProgramText {
    std::string name;
    std::string vertex;
    std::string fragment;
    std::vector<std::string> defines;
};

} // namespace vorn::shaders

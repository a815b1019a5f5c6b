// Prints the switch table as the README lists it; with a README path, writes the list between
// the file's switch markers instead.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/core/switches.h"

int main(int argc, char** argv) {
    const std::string table = vorn::switchTableMarkdown();
    if (argc < 2) {
        std::cout << table;
        return 0;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "switch_list: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    const std::string begin = "<!-- switches -->\n", end = "<!-- /switches -->";
    const size_t b = text.find(begin), e = text.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) {
        std::cerr << "switch_list: no switch markers in " << argv[1] << "\n";
        return 1;
    }
    text.replace(b + begin.size(), e - b - begin.size(), table);
    std::ofstream out(argv[1], std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}

/*
 * Checks the demangler that turns a mangled C++ symbol into a short qualified name, written into a
 * buffer the caller supplies. Known symbols are compared with a table and with the C++ runtime's
 * own demangler, then come inputs that must be refused and a name too long for its buffer.
 */
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <string>

#include "platform/demangle.h"

namespace {

// Turns a refusal into a text that matches no expected name, so a failure prints readably.
std::string shortName(const char* mangled) {
    char out[512];
    return vorn::platform::demangleFunctionName(mangled, out, sizeof out) ? std::string(out)
                                                                          : std::string("(not understood)");
}

TEST(Demangle, QualifiedNamesWithoutTheirParameters) {
    struct Case {
        const char* mangled;
        const char* name;
    };
    // Lengths run into names: in "12_GLOBAL__N_110frameLines" the 12 covers "_GLOBAL__N_1", and
    // the 10 after it belongs to "frameLines".
    const Case cases[] = {
        {"_Z4mainv", "main"},
        {"_ZN4vorn7runGameEiPKPKcRKNS_9AppConfigE", "vorn::runGame"},
        {"_ZN4vorn12_GLOBAL__N_110frameLinesERNS0_6OutputEm", "vorn::(anonymous namespace)::frameLines"},
        {"_ZN4vorn5StageC2Ev", "vorn::Stage::Stage"},
        {"_ZN4vorn5StageD1Ev", "vorn::Stage::~Stage"},
        {"_ZNK4vorn8gameplay4Hero4nameEv", "vorn::gameplay::Hero::name"},
        {"_ZNSt6vectorIiSaIiEE9push_backERKi", "std::vector<...>::push_back"},
        {"_ZN4vorn6detail4readIN4vorn4Vec3EEEbRKT_", "vorn::detail::read<...>"},
        {"_ZN4vorn5TableIiLi4EE3getEv", "vorn::Table<...>::get"},
        {"_ZNK4vorn3MateqERKS0_", "vorn::Mat::operator=="},
        {"_ZN4vorn8FunctionclEv", "vorn::Function::operator()"},
        {"_ZL12staticHelperi", "staticHelper"},
        {"_ZSt9terminatev", "std::terminate"},
        {"_ZN4vorn3fooB5cxx11Ev", "vorn::foo"},
        {"_ZN4vorn5BlockIFviEPKcE4callEv", "vorn::Block<...>::call"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortName(c.mangled), c.name) << c.mangled;
        // The library's demangler agrees on the part that is shown.
        int status = 0;
        char* full = abi::__cxa_demangle(c.mangled, nullptr, nullptr, &status);
        ASSERT_EQ(status, 0) << c.mangled;
        const std::string s = full;
        // __cxa_demangle allocates its result with malloc, so it is copied first and then released
        // with free.
        std::free(full);
        const std::string name = c.name;
        const size_t templ = name.find("<...>");
        // The library spells out template arguments, so only the part up to the bracket can be
        // compared: "std::vector<...>::push_back" is searched for as "std::vector<".
        const std::string shown = templ == std::string::npos ? name : name.substr(0, templ) + "<";
        EXPECT_NE(s.find(shown), std::string::npos) << s;
    }
}

TEST(Demangle, WhatItDoesNotUnderstandIsRefused) {
    char out[64];
    for (const char* text : {"main", "", "_Z", "_ZZN4vorn3fooEvENKUlvE_clEv", "_ZN4vorn3foo", "_ZN12345E",
                             "_ZN4vorn3fooIXadL_Z3barvEEEEvv"})
        EXPECT_FALSE(vorn::platform::demangleFunctionName(text, out, sizeof out)) << text;
}

TEST(Demangle, ALongNameIsCutToTheBuffer) {
    char out[8];
    ASSERT_TRUE(vorn::platform::demangleFunctionName("_ZN4vorn7runGameEv", out, sizeof out));
    // Seven characters and the terminator fill the 8 bytes; a cut name still counts as success.
    EXPECT_STREQ(out, "vorn::r");
}

} // namespace

// The switch table and its reads: values from the environment, read once or each time, and
// overrides that tests set and that go away again.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/switches.h"

using namespace vorn;

namespace {

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
    std::string name;
    std::optional<std::string> old;
    EnvVar(const char* n, const char* value) : name(n) {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid once the environment changes.
        if (const char* v = std::getenv(n)) old = v;
        // A null value unsets the variable for the guard's lifetime.
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvVar() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

} // namespace

TEST(Switches, TheTableHasOneEntryPerNameAndEveryNameIsAVornName) {
    std::set<std::string_view> names;
    for (const SwitchSpec& s : switchTable()) {
        EXPECT_TRUE(s.name.starts_with("VORN_")) << s.name;
        EXPECT_TRUE(names.insert(s.name).second) << "twice: " << s.name;
        EXPECT_FALSE(s.meaning.empty()) << s.name;
        // A '|' inside a meaning would end the cell early in a Markdown table.
        EXPECT_EQ(s.meaning.find('|'), std::string_view::npos) << s.name;
        EXPECT_EQ(switchNamed(s.name), s.id);
        // Comparing addresses demands that both calls refer to the same stored entry, not to equal
        // copies.
        EXPECT_EQ(&switchSpec(s.id), &s);
    }
    EXPECT_FALSE(switchNamed("VORN_NO_SUCH_SWITCH").has_value());
}

TEST(Switches, AnEachTimeSwitchFollowsTheEnvironment) {
    ASSERT_EQ(switchSpec(Switch::Seed).read, SwitchRead::EachTime);
    {
        EnvVar v("VORN_SEED", "17");
        EXPECT_EQ(switches::integer(Switch::Seed, -1), 17);
    }
    // The guard has ended with its block, so the variable is back to its former state. This
    // expects VORN_SEED to be unset where the tests run.
    EXPECT_FALSE(switches::set(Switch::Seed));
    EXPECT_EQ(switches::integer(Switch::Seed, -1), -1);
}

TEST(Switches, AOnceSwitchKeepsItsFirstValue) {
    ASSERT_EQ(switchSpec(Switch::CamLog).read, SwitchRead::Once);
    EnvVar v("VORN_CAMLOG", "1");
    // The value is compared with itself later and not with "1", because an earlier read in the
    // same process may already have fixed it.
    const bool first = switches::set(Switch::CamLog);
    // Guards end in reverse order: w puts back "1" first, then v restores what was there before
    // the test.
    EnvVar w("VORN_CAMLOG", nullptr);
    EXPECT_EQ(switches::set(Switch::CamLog), first);
}

TEST(Switches, AnOverrideWinsAndGoesAwayForBothKinds) {
    for (Switch s : {Switch::Seed, Switch::PerfStall}) {
        // data() is used as a C string here, so the names in the table must end in a null
        // character.
        EnvVar v(switchSpec(s).name.data(), "5");
        // The value is recorded rather than taken to be 5, since a switch that is read once may
        // have been read before the variable was set.
        const double before = switches::number(s, -1);
        {
            SwitchOverride o(s, "2.5");
            EXPECT_DOUBLE_EQ(switches::number(s, -1), 2.5) << switchSpec(s).name;
            {
                // A null override hides both the outer override and the environment, so the switch
                // counts as unset. When it ends, the outer 2.5 applies again: overrides nest.
                SwitchOverride unset(s, nullptr);
                EXPECT_FALSE(switches::set(s));
                EXPECT_DOUBLE_EQ(switches::number(s, -1), -1);
            }
            EXPECT_STREQ(switches::text(s), "2.5");
        }
        EXPECT_DOUBLE_EQ(switches::number(s, -1), before) << switchSpec(s).name;
    }
}

// The reads differ at the edges. An empty value is set but not nonEmpty, "0" is nonEmpty but not
// on, and "abc" is on although it is no number. Text that is no number gives the fallback, here
// -7, and integer cuts 12.75 to 12.
TEST(Switches, ValuesAreReadAsTheirKindsAsk) {
    struct Case {
        const char* value;
        bool set, nonEmpty, on;
        int integer;
        double number;
    };
    const Case cases[] = {
        {nullptr, false, false, false, -7, -7}, {"", true, false, false, -7, -7},
        {"0", true, true, false, 0, 0},         {"1", true, true, true, 1, 1},
        {"abc", true, true, true, -7, -7},      {"12.75", true, true, true, 12, 12.75},
        {"-3", true, true, true, -3, -3},
    };
    for (const Case& c : cases) {
        SwitchOverride o(Switch::Seed, c.value);
        const std::string what = c.value ? c.value : "(unset)";
        EXPECT_EQ(switches::set(Switch::Seed), c.set) << what;
        EXPECT_EQ(switches::nonEmpty(Switch::Seed), c.nonEmpty) << what;
        EXPECT_EQ(switches::on(Switch::Seed), c.on) << what;
        EXPECT_EQ(switches::integer(Switch::Seed, -7), c.integer) << what;
        EXPECT_DOUBLE_EQ(switches::number(Switch::Seed, -7), c.number) << what;
        EXPECT_EQ(switches::textOr(Switch::Seed, "none"), c.value ? c.value : "none");
    }
}

// The README lists the switches; the list must be the table's.
TEST(Switches, TheReadmeListsExactlyTheTable) {
    std::ifstream in(std::string(VORN_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md not found";
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string begin = "<!-- switches -->\n", end = "<!-- /switches -->";
    const size_t b = text.find(begin), e = text.find(end);
    ASSERT_NE(b, std::string::npos) << "no " << begin << " marker in README.md";
    ASSERT_NE(e, std::string::npos) << "no " << end << " marker in README.md";
    // The begin marker is 18 characters with its line break, so the compared text starts at b + 18
    // and is e - b - 18 long. The line break before the end marker is part of it and must be in
    // the generated list too.
    EXPECT_TRUE(text.substr(b + begin.size(), e - b - begin.size()) == switchTableMarkdown())
        << "README.md's list of switches differs from the switch table (build/tools/switch_list README.md "
           "writes it); the table's list is:\n"
        << switchTableMarkdown();
}

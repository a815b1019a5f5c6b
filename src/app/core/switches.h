#pragma once
// The VORN_* switches: test, tuning and diagnostic settings read from environment variables.
// Every switch is declared once in switch_table.h (name, kind, default, when it is read, its
// meaning) and read through the functions here. A "Once" switch is read at its first use and
// kept for the run; an "EachTime" switch is read again at every use. Reads never allocate.
// A test changes a switch for its own duration with SwitchOverride.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

enum class Switch : uint16_t {
#define VORN_SWITCH(id, name, kind, fallback, when, meaning) id,
#include "app/core/switch_table.h"
#undef VORN_SWITCH
};

enum class SwitchKind : uint8_t { Flag, Integer, Number, Text, List };
enum class SwitchRead : uint8_t { Once, EachTime };

struct SwitchSpec {
    Switch id;
    std::string_view name; // "VORN_..."
    SwitchKind kind;
    std::string_view fallback; // what an unset switch means, as text
    SwitchRead read;
    std::string_view meaning;
};

// Every switch, in the table's order.
std::span<const SwitchSpec> switchTable();
const SwitchSpec& switchSpec(Switch s);
// The switch of that name ("VORN_SEED"), or none.
std::optional<Switch> switchNamed(std::string_view name);

namespace switches {

// The switch's text; null when it is unset.
const char* text(Switch s);
// Set at all (an empty value counts).
inline bool set(Switch s) { return text(s) != nullptr; }
// Set and not empty.
bool nonEmpty(Switch s);
// Set, not empty and not starting with '0'.
bool on(Switch s);
// The value as a number; the fallback when unset or not a number.
int integer(Switch s, int fallback);
double number(Switch s, double fallback);
// The text, or the fallback when unset.
std::string_view textOr(Switch s, std::string_view fallback);

} // namespace switches

// Sets (or, with null, unsets) a switch for the life of the object, whatever the environment
// says and whether it is read once or each time; the previous state comes back afterwards.
class SwitchOverride {
public:
    SwitchOverride(Switch s, const char* value);
    ~SwitchOverride();
    SwitchOverride(const SwitchOverride&) = delete;
    SwitchOverride& operator=(const SwitchOverride&) = delete;

private:
    Switch switch_;
    struct Saved;
    Saved* saved_;
};

// The README's list of switches: a Markdown table of the switch table.
std::string switchTableMarkdown();

} // namespace vorn

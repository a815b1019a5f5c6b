/*
 * Builds the switch table from switch_table.h and answers reads from environment variables or from
 * one slot per switch. text() decides where a value comes from; the other readers interpret the
 * string it returns. SwitchOverride writes into the same slot and puts the earlier contents back
 * when destroyed. Slot writes happen under one mutex, while readers check atomic flags first and
 * lock just for the first read of a Once switch.
 */
#include "app/core/switches.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

namespace vorn {
namespace {

constexpr SwitchSpec kTable[] = {
#define VORN_SWITCH(id, name, kind, fallback, when, meaning)                                                           \
    {Switch::id, name, SwitchKind::kind, fallback, SwitchRead::when, meaning},
#include "app/core/switch_table.h"
#undef VORN_SWITCH
};
constexpr size_t kCount = std::size(kTable);

constexpr bool tableInOrder() {
    for (size_t i = 0; i < kCount; ++i)
        if (size_t(kTable[i].id) != i) return false;
    return true;
}
static_assert(tableInOrder(), "the switch table is indexed by its ids");

// The value a switch has for the run (Once) or under a test's override (both kinds).
struct Slot {
    std::atomic<bool> ready{false}; // value/isSet hold the switch's value
    // While true, text() answers from the slot and looks at neither ready nor the environment,
    // even for an EachTime switch.
    std::atomic<bool> overridden{false};
    // Tells unset from set but empty, since value is "" in both cases.
    bool isSet = false;
    std::string value;
};

std::array<Slot, kCount>& slots() {
    static std::array<Slot, kCount> s;
    return s;
}

std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}

// Call with slotMutex() held. The text is copied, so the slot doesn't depend on the caller's or
// getenv's buffer.
void fill(Slot& slot, const char* v) {
    slot.isSet = v != nullptr;
    slot.value = v ? v : "";
}

} // namespace

struct SwitchOverride::Saved {
    bool ready, overridden, isSet;
    std::string value;
};

std::span<const SwitchSpec> switchTable() { return kTable; }

const SwitchSpec& switchSpec(Switch s) { return kTable[size_t(s)]; }

std::optional<Switch> switchNamed(std::string_view name) {
    for (const SwitchSpec& spec : kTable)
        if (spec.name == name) return spec.id;
    return std::nullopt;
}

namespace switches {

const char* text(Switch s) {
    Slot& slot = slots()[size_t(s)];
    const SwitchSpec& spec = kTable[size_t(s)];
    if (!slot.overridden.load(std::memory_order_acquire)) {
        if (spec.read == SwitchRead::EachTime) return std::getenv(spec.name.data());
        if (!slot.ready.load(std::memory_order_acquire)) {
            std::lock_guard lock(slotMutex());
            // Another thread may have filled the slot while this one waited for the lock; filling
            // again would rewrite a string whose pointer was already handed out.
            if (!slot.ready.load(std::memory_order_relaxed)) {
                fill(slot, std::getenv(spec.name.data()));
                slot.ready.store(true, std::memory_order_release);
            }
        }
    }
    return slot.isSet ? slot.value.c_str() : nullptr;
}

bool nonEmpty(Switch s) {
    const char* v = text(s);
    return v && *v;
}

// Looks at the first character alone: "0" and "0.5" are off, "1" and "false" are on.
bool on(Switch s) {
    const char* v = text(s);
    return v && *v && *v != '0';
}

// Parsing stops at the first character that doesn't fit: "12ms" gives 12, "ms" gives the fallback.
int integer(Switch s, int fallback) {
    const char* v = text(s);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end == v ? fallback : int(n);
}

double number(Switch s, double fallback) {
    const char* v = text(s);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const double n = std::strtod(v, &end);
    return end == v ? fallback : n;
}

// A switch set to an empty value gives an empty view, not the fallback.
std::string_view textOr(Switch s, std::string_view fallback) {
    const char* v = text(s);
    return v ? std::string_view(v) : fallback;
}

} // namespace switches

// A null value still overrides: isSet becomes false, so text() returns null even if the
// environment has the variable.
SwitchOverride::SwitchOverride(Switch s, const char* value) : switch_(s) {
    Slot& slot = slots()[size_t(s)];
    std::lock_guard lock(slotMutex());
    saved_ = new Saved{slot.ready.load(), slot.overridden.load(), slot.isSet, slot.value};
    fill(slot, value);
    slot.overridden.store(true, std::memory_order_release);
}

// Overrides of one switch must end in reverse order of their creation, since each puts back what
// it found. If a Once switch hadn't been read before, ready returns to false and the next read
// goes to the environment.
SwitchOverride::~SwitchOverride() {
    Slot& slot = slots()[size_t(switch_)];
    std::lock_guard lock(slotMutex());
    slot.isSet = saved_->isSet;
    slot.value = saved_->value;
    slot.ready.store(saved_->ready, std::memory_order_release);
    slot.overridden.store(saved_->overridden, std::memory_order_release);
    delete saved_;
}

std::string switchTableMarkdown() {
    // Indexed by SwitchKind, so the order must match that enum.
    static constexpr const char* kKinds[] = {"flag", "integer", "number", "text", "list"};
    std::string out = "| switch | kind | default | read | meaning |\n|---|---|---|---|---|\n";
    for (const SwitchSpec& s : kTable) {
        const std::string fallback = s.fallback.empty() ? std::string() : fmt::format("`{}`", s.fallback);
        out += fmt::format("| `{}` | {} | {} | {} | {} |\n", s.name, kKinds[int(s.kind)], fallback,
                           s.read == SwitchRead::Once ? "once" : "each time", s.meaning);
    }
    return out;
}

} // namespace vorn

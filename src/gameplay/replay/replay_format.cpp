/*
 * Turns a step's input into words and back, keeps the words in run-length lists, and hashes the
 * stage for the checks. In a recording, inputWord and stickWord feed appendRunValue; in a
 * playback, nextRunValue feeds applyInputWord and applyStickWord. The two directions must agree
 * bit for bit, and the hash must visit the same fields in the same order, or existing recordings
 * no longer play. The remaining functions shape the file's text and name and read its numbers
 * strictly.
 */
#include "gameplay/replay/replay_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "app/device/input.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

using Json = nlohmann::json;

// Both constants are part of what the stored checks mean: with either changed, older recordings
// diverge at their first check.
constexpr uint64_t kChecksumStart = 0x14650fb0739d0383ull;
constexpr uint64_t kChecksumPrime = 0x100000001b3ull;

void mixByte(uint64_t& h, uint8_t byte) {
    // The xor comes before the multiplication; swapping them gives other sums.
    h ^= byte;
    h *= kChecksumPrime;
}

// The eight bytes of a value, low byte first.
void checksumMix64(uint64_t& h, uint64_t value) {
    // Shifting the bytes out, rather than reading memory, gives the same sum on machines of either
    // byte order.
    for (int i = 0; i < 8; ++i) mixByte(h, uint8_t(value >> (8 * i)));
}

// The sign is extended to 64 bits first, so -1 goes in as eight 0xff bytes.
void mixSigned(uint64_t& h, int32_t value) { checksumMix64(h, uint64_t(int64_t(value))); }

// The four bytes of the single-precision bit pattern, low byte first.
void mixFloat(uint64_t& h, float value) {
    uint32_t bits;
    // The bits are compared, not the number: 0.0 and -0.0 give different sums, and there is no
    // tolerance for rounding.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) mixByte(h, uint8_t(bits >> (8 * i)));
}

void mixPoint(uint64_t& h, const Vec3& p) {
    mixFloat(h, p.x);
    mixFloat(h, p.y);
    mixFloat(h, p.z);
}

// A copy through memcpy lets the controls be reached by index, which relies on the ten control
// bytes standing first in PlayerInput.
std::array<uint8_t, sizeof(PlayerInput)> bytesOf(const PlayerInput& in) {
    std::array<uint8_t, sizeof(PlayerInput)> bytes;
    std::memcpy(bytes.data(), &in, sizeof in);
    return bytes;
}

// Compact JSON, with text that is not UTF-8 kept readable rather than refused.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The switches whose values a recording keeps beside its input.
constexpr Switch kRecordedSwitches[] = {Switch::God,          Switch::NoGameplayChanges, Switch::Players,
                                        Switch::AutoplayWarp, Switch::GameOverAt,        Switch::LayItems,
                                        Switch::BreakProp};

} // namespace

// The values 5, 5, 7 become the runs {2, 5} and {1, 7}.
void appendRunValue(std::vector<ReplayRun>& runs, uint64_t value) {
    if (!runs.empty() && runs.back().value == value) {
        ++runs.back().count;
        return;
    }
    runs.push_back({1, value});
}

bool nextRunValue(const std::vector<ReplayRun>& runs, RunCursor& cursor, uint64_t& value) {
    // The test is >= so that runs with a count of 0 or below are passed by too. A finished run is
    // left only on the next call, so a cursor may rest at its end.
    while (cursor.run < runs.size() && cursor.used >= runs[cursor.run].count) {
        ++cursor.run;
        cursor.used = 0;
    }
    if (cursor.run >= runs.size()) return false;
    value = runs[cursor.run].value;
    ++cursor.used;
    return true;
}

uint64_t inputWord(const PlayerInput* inputs, bool pause) {
    uint64_t word = 0;
    for (int p = 0; p < 4; ++p) {
        const auto bytes = bytesOf(inputs[p]);
        // Byte 3 of player 2 sets bit 23. The highest control, byte 9 of player 3, sets bit 39,
        // just below the pause bit.
        for (int i = 0; i < kControlBytes; ++i)
            if (bytes[size_t(i)] != 0) word |= uint64_t(1) << (10 * p + i);
    }
    if (pause) word |= uint64_t(1) << kPauseBit;
    return word;
}

uint64_t stickWord(const PlayerInput* inputs) {
    uint64_t word = 0;
    for (int p = 0; p < 4; ++p) {
        // The cast to uint8_t comes first: a stick at -1 gives 0xff, where a sign-extended value
        // would fill the other players' bits as well.
        word |= uint64_t(uint8_t(inputs[p].stickX)) << (16 * p);
        word |= uint64_t(uint8_t(inputs[p].stickY)) << (16 * p + 8);
    }
    return word;
}

void applyInputWord(uint64_t word, PlayerInput* inputs, bool& pause) {
    for (int p = 0; p < 4; ++p) {
        // Starts from the present record so that the bytes after the controls, the sticks among
        // them, survive the copy back.
        auto bytes = bytesOf(inputs[p]);
        for (int i = 0; i < kControlBytes; ++i) bytes[size_t(i)] = uint8_t((word >> (10 * p + i)) & 1u);
        std::memcpy(&inputs[p], bytes.data(), sizeof(PlayerInput));
    }
    pause = ((word >> kPauseBit) & 1u) != 0;
}

void applyStickWord(uint64_t word, PlayerInput* inputs) {
    for (int p = 0; p < 4; ++p) {
        inputs[p].stickX = int8_t(uint8_t(word >> (16 * p)));
        inputs[p].stickY = int8_t(uint8_t(word >> (16 * p + 8)));
    }
}

std::string formatStepTime(int32_t steps, float step) {
    const float seconds = float(steps) * step;
    // Held to the int range first, so that a step from a file cannot overflow the conversion.
    const double clamped = std::isfinite(seconds) ? std::clamp(double(seconds), -2147483648.0, 2147483647.0) : 0.0;
    const int s = int(clamped);
    return fmt::format("{}:{:02d}", s / 60, s % 60);
}

Json replayEnvironment() {
    Json env = Json::object();
    for (Switch s : kRecordedSwitches)
        if (const char* value = switches::text(s)) env[std::string(switchSpec(s).name)] = value;
    return env;
}

// The sizes are mixed in ahead of the heroes and enemies, so a change in either count alters the
// sum even before the members do. The pointers in both lists must not be null.
uint64_t stageChecksum(const StageWorld& world) {
    uint64_t h = kChecksumStart;
    checksumMix64(h, uint64_t(world.rngState));
    mixSigned(h, world.numPlayers);
    checksumMix64(h, uint64_t(world.heroes.size()));
    for (const StageHero* hero : world.heroes) {
        mixSigned(h, hero->playerIndex);
        mixPoint(h, hero->bodyPoint);
        mixSigned(h, hero->life);
    }
    checksumMix64(h, uint64_t(world.enemies.size()));
    for (const StageEnemy* enemy : world.enemies) {
        mixPoint(h, enemy->bodyPoint);
        mixSigned(h, enemy->life);
    }
    for (const StagePlayerSlot& slot : world.slots) {
        mixSigned(h, slot.points);
        mixSigned(h, slot.lives);
        mixSigned(h, slot.credits);
    }
    return h;
}

std::string recordingText(const Json& document) {
    std::string text = "{\n";
    bool first = true;
    // The library's default object keeps its keys sorted, which gives the byte order whatever
    // order they were added in.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!first) text += ",\n";
        first = false;
        text += "  " + compact(Json(it.key())) + ": ";
        const Json& value = it.value();
        // An empty array takes the compact branch and stays "[]" on its key's line.
        if (value.is_array() && !value.empty()) {
            text += "[\n";
            for (size_t i = 0; i < value.size(); ++i) {
                text += "    " + compact(value[i]);
                text += i + 1 < value.size() ? ",\n" : "\n";
            }
            text += "  ]";
        } else {
            text += compact(value);
        }
    }
    text += first ? "}\n" : "\n}\n";
    return text;
}

std::string fileNamePart(std::string_view text) {
    std::string out(text);
    // Works byte by byte, so a character of two bytes in UTF-8 becomes two underscores.
    for (char& c : out) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    return out;
}

std::string recordingHeroes(const Json& players) {
    std::string heroes;
    // The contains test has to come first: operator[] on a const object requires the key to exist.
    const Json* slots = players.is_object() && players.contains("slots") ? &players["slots"] : nullptr;
    if (slots && slots->is_array()) {
        for (const Json& slot : *slots) {
            if (!slot.is_object()) continue;
            const auto active = slot.find("active");
            // Only a JSON true counts, not a 1. With "max" and "lisa" active and "alfred" not, the
            // result is "max-lisa".
            if (active == slot.end() || !active->is_boolean() || !active->get<bool>()) continue;
            const auto hero = slot.find("hero");
            if (!heroes.empty()) heroes += "-";
            heroes += fileNamePart(hero != slot.end() && hero->is_string() ? hero->get<std::string>() : "x");
        }
    }
    return heroes.empty() ? "nobody" : heroes;
}

uint64_t jsonWord(const Json& value) {
    // is_number_integer is true for unsigned numbers as well, so those are taken first.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) return uint64_t(value.get<int64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Converting a double outside the target's range is undefined, so the limits are tested
        // before each cast. NaN fails this comparison and ends up with the lowest value. A -2.7 is
        // cut to -2 and then wraps.
        if (!(d >= -9.2233720368547758e18)) return uint64_t(std::numeric_limits<int64_t>::min());
        if (d < 0) return uint64_t(int64_t(d));
        if (!(d < 1.8446744073709552e19)) return std::numeric_limits<uint64_t>::max();
        return uint64_t(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // The library's own type error, as any other strict read gives it.
    return value.get<uint64_t>();
}

uint64_t parseCheckHex(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // from_chars takes no "0x" prefix and stops at the first character that is no digit: "ff"
    // gives 255, while "0x1f" stops at the x and throws.
    if (text.empty() || text.size() > 16 || error != std::errc() || stop != end)
        throw std::invalid_argument("check \"" + text + "\" is not a hexadecimal 64-bit number");
    return value;
}

} // namespace vorn::gameplay

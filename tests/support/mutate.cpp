/*
 * Runs a reader on damaged copies of a seed text and reports the copies it handles badly. For each
 * round fuzzReader() takes a copy from Mutator::next(), which parses the seed and hands it to
 * damageJson(), damageLines() or damageBytes(). Every copy starts from the seed text again, so
 * damage does not pile up between rounds. A std::exception from the reader is an accepted answer
 * to bad input; a refused allocation, any other exception, a read that takes too long or a failed
 * check is a fault.
 */
#include "support/mutate.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/alloc_limit.h"

namespace vorn::test {
namespace {

using nlohmann::json;

// The places a mutation may hit: the nodes down to a depth, the first ones of long lists
// (a pointer per node of a deep nest would take the square of its depth).
void collectPointers(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
    // The node goes in before its children, so the root is the first entry and the list is never
    // empty when damageJson() draws from it.
    out.push_back(at);
    const std::string text = at.to_string();
    // A node at the limit is itself kept; only its children are left out.
    if (text.size() > 256 || std::count(text.begin(), text.end(), '/') >= 24) return;
    size_t i = 0;
    // A scalar's iterator yields the scalar itself, so without is_structured() the walk would
    // descend from a number into the same number.
    for (auto it = value.begin(); value.is_structured() && it != value.end() && i < 64; ++it, ++i)
        collectPointers(*it, value.is_object() ? at / it.key() : at / i, out);
}

// The literal is split because a hex escape takes in all hex digits after it, and "dee" would be
// read as part of it.
const char* const kDeepArrays = "\x01"
                                "deep arrays";
const char* const kDeepObjects = "\x01"
                                 "deep objects";

// The text of a value nested levels deep.
std::string deepText(size_t levels, bool arrays) {
    std::string text;
    // An object level takes five characters to open and one to close; an array level takes two in
    // all. Two object levels give {"a":{"a":1}}.
    text.reserve(levels * 6 + 1);
    for (size_t i = 0; i < levels; ++i) text += arrays ? "[" : "{\"a\":";
    text += "1";
    text.append(levels, arrays ? ']' : '}');
    return text;
}

// Puts the deep nests in place of their markers in the written text.
void expandDeepMarkers(std::string& text, size_t levels) {
    for (bool arrays : {true, false}) {
        // Dumped with the same settings as the document, so that the quotes and the escaped
        // control character match what the text holds, and the nest replaces the quotes too.
        const std::string marker =
            json(arrays ? kDeepArrays : kDeepObjects).dump(-1, ' ', false, json::error_handler_t::replace);
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            text.replace(at, marker.size(), deepText(levels, arrays));
    }
}

// A scalar has depth 0, an empty list 1 and [[1]] 2.
int depthOf(const json& value) {
    int deepest = 0;
    if (value.is_structured())
        for (const json& child : value) deepest = std::max(deepest, depthOf(child));
    return value.is_structured() ? deepest + 1 : 0;
}

json deepNest(int levels, bool arrays) {
    json v = 1;
    for (int i = 0; i < levels; ++i) {
        json outer = arrays ? json::array() : json::object();
        if (arrays) outer.push_back(std::move(v));
        else outer["a"] = std::move(v);
        // Moved at each step, so that wrapping a level does not copy the nest inside it.
        v = std::move(outer);
    }
    return v;
}

// Copies of a value to make a long list with, held to a few megabytes of text.
size_t copiesWithin(const json& value, size_t wanted) {
    // The extra byte stands for the comma between copies. A value of 1 MiB of text gives 4194304 /
    // 1048577, so 3 copies; one beyond 4 MiB still gets 1.
    const size_t size = value.dump(-1, ' ', false, json::error_handler_t::replace).size() + 1;
    return std::max<size_t>(1, std::min(wanted, (size_t(4) << 20) / size));
}

// The last entry has length 0 as a C string; damageBytes() inserts it as one NUL byte.
const char* const kTokens[] = {"1e999", "-",    "\"\\u0000\"", "99999999999999999999",
                               "[",     "{",    "}",           "]",
                               ",",     ":",    "\xc3\x28",    "\xff\xfe",
                               "\t",    "\r\n", "\"",          "\\",
                               "null",  "-1",   "/etc/passwd", "../../..",
                               "\x00"};

const char* const kLines[] = {"a.txt\t/etc/passwd",
                              "b.txt\t../../../../etc/passwd",
                              "c.txt\tsub/../../up.txt",
                              "K\xff\xfe.txt\tkept\xff.txt",
                              "\t\t\t",
                              "d.txt\t",
                              "\td.txt",
                              "C:\\x\tC:\\y",
                              "e.txt\t\\\\server\\share",
                              "#\t/etc/passwd"};

} // namespace

json Mutator::hostileValue(const json& near) {
    // Mostly a value of the same kind, which strict readers take past their type checks;
    // sometimes anything at all.
    int kind = int(below(4));
    // Unless this draw is 0, the kind follows near. A null fits none of the branches and keeps the
    // first draw.
    if (below(4) == 0) kind = int(below(4));
    else if (near.is_string()) kind = 1;
    else if (near.is_array() || near.is_object()) kind = 2;
    else if (near.is_number() || near.is_boolean()) kind = 0;
    switch (kind) {
    case 0: {
        // The lowest int is written as a subtraction because its magnitude does not fit in an int
        // literal.
        static const json numbers[] = {
            0,          -1,    2147483647, -2147483647 - 1,         2147483648LL, 4294967296LL,
            1000000000, 1e300, -1e300,     18446744073709551615ULL, 0.5,          -0.5};
        return numbers[below(std::size(numbers))];
    }
    case 1:
        switch (below(6)) {
        case 0: return "";
        case 1: return "/etc/passwd";
        case 2: return "../../../../../../etc/passwd";
        case 3: return "sub/../../../x";
        case 4: return "..\\..\\..\\x";
        default: return std::string(5000 + below(100000), 'a');
        }
    case 2:
        switch (below(6)) {
        case 0: return near.is_object() ? json::object() : json::array();
        case 1:
            // A shallow nest as a value; a deep one (tens of thousands of levels) as a marker
            // that the text takes in its place, so that nothing here has to copy or write it.
            if (below(2) == 0) return deepNest(int(10 + below(200)), below(2) == 0);
            return below(2) == 0 ? kDeepArrays : kDeepObjects;
        case 2: return json(std::vector<int>(1000 + below(100000), 7));
        case 3: {
            // A copy of the value grown into a long list of itself.
            json list = json::array();
            const size_t n = copiesWithin(near, 1000 + below(20000));
            for (size_t i = 0; i < n; ++i) list.push_back(near);
            return list;
        }
        case 4: {
            json grown = near.is_object() ? near : json::object();
            // A braced list of pairs that each begin with a string becomes an object, not an
            // array.
            grown["x" + std::to_string(below(1000))] = json{{"frame", 1e9}, {"sfx", "../x.wav"}, {"count", -1}};
            return grown;
        }
        default: return json{{"x", 1}, {"frame", 1e9}, {"sfx", "../x.wav"}};
        }
    default:
        switch (below(3)) {
        case 0: return nullptr;
        case 1: return below(2) == 0;
        default: return json::array();
        }
    }
}

std::string Mutator::damageJson(json doc) {
    const int ops = 1 + int(below(3));
    for (int op = 0; op < ops; ++op) {
        // Gathered afresh for each operation, since the one before may have dropped or replaced
        // nodes that old pointers name.
        std::vector<json::json_pointer> pointers;
        collectPointers(doc, json::json_pointer(), pointers);
        const json::json_pointer at = pointers[below(pointers.size())];
        json& target = doc[at];
        switch (below(6)) {
        case 0:
        case 1:
        // The new value is complete before it is assigned, so target can be both its model and its
        // destination.
        case 2: target = hostileValue(target); break;
        // An element of an array turns into null instead of being erased, so the ones after it
        // keep their index.
        case 3:
            // The member dropped (the root is emptied instead).
            if (at.empty()) target = json::object();
            else if (doc[at.parent_pointer()].is_object()) doc[at.parent_pointer()].erase(at.back());
            else target = nullptr;
            // After an erase, target refers to a value that is gone, so nothing may use it from
            // here on.
            break;
        case 4:
            // A list grows by copies of its own elements: loads that are quadratic show here.
            if (target.is_array() && !target.empty()) {
                const size_t n = target.size();
                // With 3 elements and a draw of 3000 this asks for 3000 / 3 + 1 = 1001 copies, a
                // list of 3003 unless copiesWithin() allows fewer. A list longer than the draw
                // stays as it is.
                const size_t want = n * copiesWithin(target, (2000 + below(20000)) / n + 1);
                // The element is copied before the call because push_back may move the array's
                // storage while it grows.
                for (size_t i = 0; target.size() < want; ++i) target.push_back(json(target[i % n]));
            } else {
                target = hostileValue(target);
            }
            break;
        default:
            if (target.is_object()) target["extra" + std::to_string(below(100))] = hostileValue(target);
            else target = hostileValue(target);
            break;
        }
    }
    // Indented only when shallow: the indentation of a deep nest grows with its depth squared.
    const bool shallow = below(2) == 0 && depthOf(doc) < 32;
    std::string text = doc.dump(shallow ? 2 : -1, ' ', false, json::error_handler_t::replace);
    // Comes after the dump, so the document itself never holds the deep nests and neither copying
    // nor dumping it recurses through them.
    expandDeepMarkers(text, 20000 + below(80000));
    if (below(8) == 0) text = damageBytes(std::move(text));
    return text;
}

std::string Mutator::damageBytes(std::string text) {
    const int ops = 1 + int(below(4));
    for (int op = 0; op < ops; ++op) {
        // The position may be the end of the text: insert, erase and resize accept it, while the
        // cases that change a byte in place test for it.
        const size_t at = below(text.size() + 1);
        switch (below(7)) {
        case 0:
            if (at < text.size()) text[at] = char(text[at] ^ char(1 << below(8)));
            break;
        case 1:
            // Indexed as an array, so the NUL at the front can be drawn as well.
            if (at < text.size()) text[at] = "\x00\xff\x80\"{[,:\\"[below(9)];
            break;
        case 2: text.erase(at, below(64)); break;
        case 3: {
            // At the end of the text the run is empty and nothing is added. Otherwise one
            // operation adds at most 256 * 64 bytes, 16 KiB.
            const size_t n = std::min(below(256) + 1, text.size() - at);
            const std::string run = text.substr(at, n);
            const size_t times = 1 + below(64);
            for (size_t i = 0; i < times; ++i) text.insert(at, run);
            break;
        }
        case 4: {
            const char* token = kTokens[below(std::size(kTokens))];
            text.insert(at, token, token[0] ? std::char_traits<char>::length(token) : 1);
            break;
        }
        case 5: text.resize(at); break;
        default: text.insert(at, std::string(1 + below(4), char(below(256)))); break;
        }
    }
    return text;
}

std::string Mutator::damageLines(std::string text) {
    const int ops = 1 + int(below(3));
    for (int op = 0; op < ops; ++op) {
        size_t at = below(text.size() + 1);
        // Moves back to the start of a line, so that whole lines go in between existing ones. In
        // "a\tb\nc\td\n" position 5 finds the newline at 3 and gives 4; with no newline before it
        // the text's start is taken.
        at = text.rfind('\n', at);
        at = at == std::string::npos ? 0 : at + 1;
        switch (below(4)) {
        case 0: text.insert(at, std::string(kLines[below(std::size(kLines))]) + "\n"); break;
        case 1: text.insert(at, std::string(1000 + below(200000), 'x') + "\tt.txt\n"); break;
        case 2: {
            std::string many;
            for (size_t i = 0, n = 1000 + below(20000); i < n; ++i) many += "k" + std::to_string(i) + "\tv.txt\n";
            text.insert(at, many);
            break;
        }
        default: text = damageBytes(std::move(text)); break;
        }
    }
    return text;
}

std::string Mutator::next(const std::string& text) {
    // Parsing without exceptions gives a discarded value for text that is not JSON, and this tells
    // the two sorts of seed apart.
    json doc = json::parse(text, nullptr, false);
    // JSON that is not taken here falls through to damageBytes(), since the next test wants a
    // discarded document.
    if (!doc.is_discarded() && below(4) != 0) return damageJson(std::move(doc));
    if (doc.is_discarded() && below(2) == 0) return damageLines(text);
    return damageBytes(text);
}

// Must run inside a test, as it reads the current test's result. Three faulty copies end the run,
// so that a broken reader does not flood the log.
void fuzzReader(const std::string& name, const std::string& seedText, uint32_t seed, const FuzzBounds& bounds,
                const std::function<void(const std::string& text)>& read) {
    Mutator mutator(seed);
    int failures = 0;
    for (int n = 0; n < bounds.cases && failures < 3; ++n) {
        const std::string text = mutator.next(seedText);
        std::string fault;
        const auto failedParts = [] {
            return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        };
        // A failed EXPECT inside read() normally throws nothing, so it is noticed by comparing the
        // result's part count before and after.
        const int partsBefore = failedParts();
        const auto start = std::chrono::steady_clock::now();
        {
            // The block ends the limit before the report, so writing the file and the message is
            // not held to the bound.
            AllocationLimit limit(bounds.bytes);
            try {
                read(text);
            } catch (const std::exception& e) {
                if (limit.exceeded()) fault = std::string("allocation refused (") + e.what() + ")";
            } catch (...) {
                fault = "an exception that is no std::exception";
            }
            // Reached when the reader caught the refusal itself, or got null from a nothrow form,
            // and then returned normally.
            if (limit.exceeded() && fault.empty()) fault = "an allocation beyond the bound was refused and hidden";
            if (limit.exceeded())
                fault += ": " + std::to_string(limit.refused()) + " bytes asked, bound " + std::to_string(bounds.bytes);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > bounds.seconds) fault += (fault.empty() ? "" : "; ") + std::to_string(seconds) + " s";
        if (failedParts() > partsBefore) fault += (fault.empty() ? "" : "; ") + std::string("a check above failed");
        if (fault.empty()) continue;
        ++failures;
        const std::filesystem::path keep =
            std::filesystem::path(VORN_BINARY_DIR) / "fuzz-failures" / (name + "-" + std::to_string(n));
        std::filesystem::create_directories(keep.parent_path());
        // Written in binary so that the kept file has exactly the bytes that the reader was given.
        std::ofstream(keep, std::ios::binary) << text;
        ADD_FAILURE() << name << " copy " << n << ": " << fault << " (kept as " << keep.string() << ")";
    }
}

} // namespace vorn::test

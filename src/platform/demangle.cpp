/*
 * Reads a mangled name once from left to right and writes the readable name as it goes, without
 * building a tree or keeping a table of substitutions. demangleFunctionName checks the "_Z" prefix
 * and hands the rest to name, which calls component for each part of the qualified name. The skip
 * functions only move the read position past template arguments, so their text never reaches the
 * output. All steps share the position p and the output count n. A step that returns false may
 * leave both partly advanced; nothing backtracks, so the failure ends the whole parse.
 */
#include "platform/demangle.h"

#include <cstring>

namespace vorn::platform {
namespace {

// One pass over a mangled name. Every parser step returns false on anything outside the
// subset handled here; nothing is ever written past the output's end.
struct Parser {
    const char* p;
    char* out;
    size_t size;
    // Characters written so far. It stays at most size - 1, which leaves room for the terminator
    // that demangleFunctionName adds.
    size_t n = 0;
    // The last plain name of the prefix, for constructors and destructors.
    const char* lastName = nullptr;
    size_t lastLength = 0;

    bool peek(char c) const { return *p == c; }
    bool eat(char c) {
        if (*p != c) return false;
        ++p;
        return true;
    }
    void put(const char* s, size_t len) {
        // Text that does not fit is dropped without an error, so a long name is still parsed to
        // its end and comes out cut. The sum n + 1 keeps the last byte free; size must not be 0.
        for (size_t i = 0; i < len && n + 1 < size; ++i) out[n++] = s[i];
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(size_t& value) {
        if (!digit(*p)) return false;
        value = 0;
        while (digit(*p)) {
            value = value * 10 + size_t(*p - '0');
            // The limit keeps the value from overflowing on a long run of digits. On this failure
            // p stays inside the number.
            if (value > 4096) return false;
            ++p;
        }
        return true;
    }

    // <source-name> ::= <length> <identifier>
    bool sourceName(bool emit) {
        size_t len = 0;
        if (!number(len) || len == 0) return false;
        // The length comes from the input, so the characters are checked one by one before p
        // moves; a name cut short must not carry p past its terminator.
        for (size_t i = 0; i < len; ++i)
            if (p[i] == '\0') return false;
        if (emit) {
            if (len >= 11 && std::strncmp(p, "_GLOBAL__N_", 11) == 0) put("(anonymous namespace)");
            else put(p, len);
            // Only emitted names are remembered. Names inside template arguments are read with
            // emit false, so in "3FooI3BarEC1" the constructor still takes Foo, not Bar.
            lastName = p;
            lastLength = len;
        }
        p += len;
        return true;
    }

    // <seq-id> "_" or "_": a substitution's reference.
    bool substitutionTail() {
        while ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z')) ++p;
        return eat('_');
    }

    bool templateParam() { // "T_" or "T<n>_", the 'T' already taken
        return substitutionTail();
    }

    // Skips one <type>; false on anything not handled.
    bool skipType(int depth) {
        // Limits the recursion, since a crash handler has only a fixed signal stack and a damaged
        // name could nest without end.
        if (depth > 64) return false;
        const char c = *p;
        if (c == '\0') return false;
        if (std::strchr("vwbcahstijlmxynofdegz", c)) {
            ++p;
            return true;
        }
        if (std::strchr("PROCGrVK", c)) {
            ++p;
            return skipType(depth + 1);
        }
        if (digit(c)) {
            if (!sourceName(false)) return false;
            return peek('I') ? skipArgs(depth + 1) : true;
        }
        switch (c) {
        case 'u': ++p; return sourceName(false);
        case 'N': ++p; return skipNested(depth + 1);
        case 'S':
            ++p;
            // strchr also matches the terminator, so the end of the input has to be ruled out
            // first. "St" is followed by a name in std; the other letters stand for a complete
            // library type.
            if (*p && std::strchr("tabsiod", *p)) {
                const bool std = *p == 't';
                ++p;
                if (std && !sourceName(false)) return false;
            } else if (!substitutionTail()) {
                return false;
            }
            return peek('I') ? skipArgs(depth + 1) : true;
        case 'T':
            ++p;
            if (!templateParam()) return false;
            return peek('I') ? skipArgs(depth + 1) : true;
        case 'D':
            ++p;
            if (*p && std::strchr("nacisufdeh", *p)) {
                ++p;
                return true;
            }
            if (eat('p')) return skipType(depth + 1);
            return false;
        case 'F': // function type: return type, parameters, "E"
            ++p;
            eat('Y');
            while (!peek('E')) {
                // R or O directly before the closing E qualifies the function itself. Anywhere
                // else it begins a reference type and goes to skipType.
                if (peek('R') && p[1] == 'E') ++p; // ref-qualifier
                else if (peek('O') && p[1] == 'E') ++p;
                else if (!skipType(depth + 1)) return false;
            }
            return eat('E');
        case 'A': { // array: "A" [<number>] "_" <type>
            ++p;
            size_t dim = 0;
            // The result may be ignored: an array without a dimension has no digits here, and
            // after a number that is too large p still stands on a digit, so the check for "_"
            // fails.
            number(dim);
            if (!eat('_')) return false;
            return skipType(depth + 1);
        }
        case 'M': // pointer to member: class type, member type
            ++p;
            return skipType(depth + 1) && skipType(depth + 1);
        default: return false;
        }
    }

    // The components of a nested name up to its "E", skipped.
    bool skipNested(int depth) {
        while (*p && (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O')) ++p;
        while (!peek('E')) {
            if (*p == '\0') return false;
            if (digit(*p)) {
                if (!sourceName(false)) return false;
            } else if (eat('S')) {
                if (*p && std::strchr("tabsiod", *p)) ++p;
                else if (!substitutionTail()) return false;
            } else if (eat('T')) {
                if (!templateParam()) return false;
            } else if (peek('I')) {
                if (!skipArgs(depth + 1)) return false;
            } else {
                return false;
            }
        }
        return eat('E');
    }

    // "I" <template-arg>+ "E", skipped.
    bool skipArgs(int depth) {
        if (!eat('I')) return false;
        while (!peek('E')) {
            // The end of the input needs no test of its own in this loop, because skipArg ends in
            // skipType, which refuses the terminator.
            if (!skipArg(depth + 1)) return false;
        }
        return eat('E');
    }

    bool skipArg(int depth) {
        if (depth > 64) return false;
        if (eat('L')) { // a literal: <type> <value> "E"
            // "L_Z" begins a reference to another mangled symbol, which is not parsed. An ordinary
            // literal such as "Li4E" passes: i is the type, 4 is skipped, and E closes it.
            if (peek('_')) return false;
            if (!skipType(depth + 1)) return false;
            while (*p && *p != 'E') ++p;
            return eat('E');
        }
        if (eat('J')) { // an argument pack
            while (!peek('E'))
                if (!skipArg(depth + 1)) return false;
            return eat('E');
        }
        return skipType(depth);
    }

    bool operatorName() {
        struct Op {
            const char code[3];
            const char* text;
        };
        static const Op ops[] = {
            {"nw", "new"}, {"na", "new[]"}, {"dl", "delete"}, {"da", "delete[]"}, {"ps", "+"},   {"ng", "-"},
            {"ad", "&"},   {"de", "*"},     {"co", "~"},      {"pl", "+"},        {"mi", "-"},   {"ml", "*"},
            {"dv", "/"},   {"rm", "%"},     {"an", "&"},      {"or", "|"},        {"eo", "^"},   {"aS", "="},
            {"pL", "+="},  {"mI", "-="},    {"mL", "*="},     {"dV", "/="},       {"rM", "%="},  {"aN", "&="},
            {"oR", "|="},  {"eO", "^="},    {"ls", "<<"},     {"rs", ">>"},       {"lS", "<<="}, {"rS", ">>="},
            {"eq", "=="},  {"ne", "!="},    {"lt", "<"},      {"gt", ">"},        {"le", "<="},  {"ge", ">="},
            {"ss", "<=>"}, {"nt", "!"},     {"aa", "&&"},     {"oo", "||"},       {"pp", "++"},  {"mm", "--"},
            {"cm", ","},   {"pm", "->*"},   {"pt", "->"},     {"cl", "()"},       {"ix", "[]"},
        };
        for (const Op& op : ops) {
            // p[1] is read only when p[0] matched a letter, so the comparison cannot pass the
            // terminator. A code absent from the table, such as "cv" for a conversion, makes the
            // whole name fail.
            if (p[0] == op.code[0] && p[1] == op.code[1]) {
                p += 2;
                put("operator");
                put(op.text);
                return true;
            }
        }
        return false;
    }

    // One component of the function's own name: a plain name, a constructor or destructor,
    // or an operator; then its template arguments, if any, as "<...>".
    bool component() {
        if (digit(*p)) {
            if (!sourceName(true)) return false;
        } else if (peek('C') && p[1] >= '1' && p[1] <= '5') {
            // Constructors and destructors carry no name of their own and repeat the class's:
            // "N3FooC2E" gives "Foo::Foo". With no name before them there is nothing to repeat.
            if (!lastName) return false;
            p += 2;
            put(lastName, lastLength);
        } else if (peek('D') && p[1] >= '0' && p[1] <= '5') {
            if (!lastName) return false;
            p += 2;
            put("~");
            put(lastName, lastLength);
        } else if (*p >= 'a' && *p <= 'z') {
            if (!operatorName()) return false;
        } else {
            return false;
        }
        // This must come before the test for I, because the tags stand between a name and its
        // template arguments.
        while (eat('B')) { // ABI tags are left out
            if (!sourceName(false)) return false;
        }
        if (peek('I')) {
            if (!skipArgs(0)) return false;
            put("<...>");
        }
        return true;
    }

    bool name() {
        // The qualifiers skipped next belong to a member function, as K does in "NK3Foo3barE",
        // which gives "Foo::bar".
        if (eat('N')) {
            while (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O') ++p;
            bool first = true;
            // Only "St" is understood as a leading substitution. Others, such as "Ss", reach
            // component and are refused there, so the caller keeps the mangled text.
            if (peek('S') && p[1] == 't') {
                p += 2;
                put("std");
                first = false;
            }
            while (!peek('E')) {
                if (*p == '\0') return false;
                if (!first) put("::");
                first = false;
                if (eat('L')) { // a static member's internal linkage mark
                }
                if (!component()) return false;
            }
            return eat('E');
        }
        if (peek('S') && p[1] == 't') {
            p += 2;
            put("std::");
        }
        eat('L'); // a function with internal linkage
        // What follows the name, normally the parameter types, is neither read nor checked.
        return component();
    }
};

} // namespace

bool demangleFunctionName(const char* mangled, char* out, size_t size) {
    if (!mangled || !out || size == 0) return false;
    if (mangled[0] != '_' || mangled[1] != 'Z') return false;
    // Example: after "_Z", "N4vorn12_GLOBAL__N_19loadStageEv" yields vorn, then the 12 characters
    // "_GLOBAL__N_1" as "(anonymous namespace)", then loadStage. The E ends the name and v is left
    // unread.
    Parser parser{mangled + 2, out, size};
    const bool ok = parser.name();
    // Terminated on failure too, when the buffer may hold the parts read before the parser gave
    // up.
    out[parser.n] = '\0';
    // With size 1 nothing but the terminator fits, so n is 0 and the call reports failure.
    return ok && parser.n > 0;
}

} // namespace vorn::platform

#include "scene/glb_chunk.h"

namespace vorn::scene {
namespace {

// A forward scan over JSON text that knows strings, brackets and the members of the
// objects it is asked into, and nothing of what the values mean. Anything it does not
// expect makes it give up: the document then goes to the parser as it stands.
class Scan {
public:
    explicit Scan(std::string_view text) : t_(text) {}

    void space() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    bool atEnd() {
        space();
        return p_ == t_.size();
    }
    bool eat(char c) {
        space();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // A string; what lies between its quotes, escapes as written.
    bool string(std::string_view& out) {
        space();
        if (p_ >= t_.size() || t_[p_] != '"') return false;
        const size_t start = ++p_;
        while (p_ < t_.size()) {
            const char c = t_[p_];
            if (c == '"') {
                out = t_.substr(start, p_ - start);
                ++p_;
                return true;
            }
            if (c == '\\') ++p_; // the escaped character cannot end the string
            ++p_;
        }
        return false;
    }

    // A number or literal as written: up to the next delimiter.
    bool token(std::string_view& out) {
        space();
        const size_t start = p_;
        while (p_ < t_.size()) {
            const char c = t_[p_];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
            if (c == '"' || c == '{' || c == '[' || c == ':') return false;
            ++p_;
        }
        out = t_.substr(start, p_ - start);
        return p_ > start;
    }

    // Any value, its brackets matched outside its strings.
    bool skip() {
        space();
        if (p_ >= t_.size()) return false;
        std::string_view ignored;
        const char c = t_[p_];
        if (c == '"') return string(ignored);
        if (c != '{' && c != '[') return token(ignored);
        size_t depth = 0;
        while (p_ < t_.size()) {
            const char d = t_[p_];
            if (d == '"') {
                if (!string(ignored)) return false;
                continue;
            }
            if (d == '{' || d == '[') {
                ++depth;
            } else if (d == '}' || d == ']') {
                if (--depth == 0) {
                    ++p_;
                    return true;
                }
            }
            ++p_;
        }
        return false;
    }

    // Each member of an object: member(key) reads the value that follows the key and
    // answers whether to go on. Keys with escapes are refused, as a parser reads them as
    // other text than they show.
    template <class Member>
    bool object(Member member) {
        if (!eat('{')) return false;
        if (eat('}')) return true;
        do {
            std::string_view key;
            if (!string(key) || key.find('\\') != std::string_view::npos || !eat(':')) return false;
            if (!member(key)) return false;
        } while (eat(','));
        return eat('}');
    }

    // Each element of an array: element(index) reads it and answers whether to go on.
    template <class Element>
    bool array(Element element) {
        if (!eat('[')) return false;
        if (eat(']')) return true;
        size_t index = 0;
        do {
            if (!element(index++)) return false;
        } while (eat(','));
        return eat(']');
    }

    size_t position() {
        space();
        return p_;
    }

private:
    std::string_view t_;
    size_t p_ = 0;
};

// A positive integer in plain digits, as a parser reads it exactly.
bool plainLength(std::string_view digits, uint64_t& value) {
    if (digits.empty() || digits.size() > 18 || digits[0] == '0') return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

} // namespace

std::optional<ChunkLength> binChunkLength(std::string_view json) {
    Scan s(json);
    std::optional<ChunkLength> found;
    bool buffers = false, images = false;
    auto buffer = [&](size_t index) {
        bool uri = false, namedUri = false, length = false;
        ChunkLength at;
        const bool read = s.object([&](std::string_view key) {
            if (key == "uri") {
                if (uri) return false;
                uri = true;
                std::string_view text;
                if (!s.string(text)) return false;
                namedUri = !text.empty();
                return true;
            }
            if (key == "byteLength") {
                if (length) return false;
                length = true;
                at.at = s.position();
                std::string_view digits;
                if (!s.token(digits) || !plainLength(digits, at.value)) return false;
                at.digits = digits.size();
                return true;
            }
            return s.skip();
        });
        if (!read) return false;
        // Buffer 0 is the chunk; any other buffer without a uri would be given the chunk too.
        if (index == 0) {
            if (uri || !length) return false;
            found = at;
            return true;
        }
        return namedUri;
    };
    auto image = [&](size_t) {
        return s.object([&](std::string_view key) { return key != "bufferView" && s.skip(); });
    };
    const bool read = s.object([&](std::string_view key) {
        if (key == "buffers") {
            if (buffers) return false;
            buffers = true;
            return s.array(buffer);
        }
        if (key == "images") {
            if (images) return false;
            images = true;
            return s.array(image);
        }
        return s.skip();
    });
    if (!read || !s.atEnd()) return std::nullopt;
    return found;
}

} // namespace vorn::scene

#include "remastered/lighting/editor_requests.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "remastered/lighting/editor_camera.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// A number as a finite 32-bit float; a value of another type throws the JSON library's type
// error.
float finiteNumber(const json& value, const char* key) {
    if (!value.is_number()) throw std::invalid_argument(fmt::format("\"{}\" is not a number", key));
    const double d = value.get<double>();
    const float f = float(d);
    if (!std::isfinite(f)) throw std::domain_error(fmt::format("\"{}\" is beyond the range of a float", key));
    return f;
}

const json* member(const json& message, const char* key) {
    const auto at = message.find(key);
    return at == message.end() ? nullptr : &*at;
}

std::optional<float> numberMember(const json& message, const char* key) {
    const json* v = member(message, key);
    if (!v) return std::nullopt;
    return finiteNumber(*v, key);
}

// The code point that starts at text[at] and its length in bytes; -1 (one byte) for a byte
// that starts no well-formed UTF-8 sequence.
int32_t codePointAt(const std::string& text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return i < text.size() ? (unsigned char)text[i] : 0u; };
    const unsigned b0 = byte(at);
    length = 1;
    if (b0 < 0x80) return int32_t(b0);
    const size_t n = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 < 0xF0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (n == 0) return -1;
    uint32_t cp = b0 & (0x7Fu >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return -1;
        cp = cp << 6 | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    length = n;
    return int32_t(cp);
}

// A character that a listing or a log line would not show as itself: a control character
// (C0, DEL and C1: a line feed, an escape, a next line), a line or paragraph separator that
// breaks the line (U+2028, U+2029), a direction mark, override or isolate that turns the text
// around it (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), a character of no width
// that makes one name look like another (U+200B..U+200D, U+2060, U+FEFF), or a byte that is
// no character at all.
bool unshown(int32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || cp == 0x2060 || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// The text as a log line may show it: every control byte written as \xNN, every other
// character that would not show as itself as \uNNNN.
std::string printable(const std::string& text) {
    std::string out;
    for (size_t at = 0, length = 1; at < text.size(); at += length) {
        const int32_t cp = codePointAt(text, at, length);
        if (cp < 0 || cp < 0x20 || cp == 0x7F) out += fmt::format("\\x{:02x}", (unsigned char)text[at]);
        else if (unshown(cp)) out += fmt::format("\\u{:04x}", cp);
        else out.append(text, at, length);
    }
    return out;
}

// Only a plain file name, in the working folder, always a PNG: a side window must not make
// the game write elsewhere, nor under a name that a listing or a log line would show other
// than it is (a line feed, an escape, any other control character, a line separator, a
// direction mark or override, a character of no width).
std::string shotName(const std::string& text) {
    const std::filesystem::path p(text);
    bool hidden = false;
    for (size_t at = 0, length = 1; at < text.size() && !hidden; at += length)
        hidden = unshown(codePointAt(text, at, length));
    if (text.empty() || text == "." || text == ".." || p.has_parent_path() || p.filename().string() != text ||
        text.find('\\') != std::string::npos || hidden)
        throw std::invalid_argument(
            fmt::format("a screenshot is written only under a plain file name (not '{}')", printable(text)));
    return p.extension() == ".png" ? text : text + ".png";
}

// A camera offset of a message, within what the editor can show: a value past these only
// puts the camera where nothing is drawn, or nowhere at all (an eye past a float's range).
std::optional<float> offsetMember(const json& message, const char* key, float lo, float hi) {
    const std::optional<float> v = numberMember(message, key);
    if (v && !(*v >= lo && *v <= hi))
        throw std::domain_error(fmt::format("\"{}\" {} is outside {}..{}", key, *v, lo, hi));
    return v;
}

EditorRequest::Op opOf(const std::string& text) {
    using Op = EditorRequest::Op;
    if (text == "track") return Op::Track;
    if (text == "goto") return Op::Goto;
    if (text == "camera") return Op::Camera;
    if (text == "explode") return Op::Explode;
    if (text == "shot") return Op::Shot;
    if (text == "quit") return Op::Quit;
    return Op::Unknown;
}

} // namespace

EditorRequest readEditorRequest(const json& message) {
    if (!message.is_object()) throw std::invalid_argument("a message is an object");
    EditorRequest r;
    if (const json* op = member(message, "op")) {
        if (!op->is_string()) throw std::invalid_argument("\"op\" is not a text");
        r.opText = op->get<std::string>();
    }
    r.op = opOf(r.opText);
    switch (r.op) {
    case EditorRequest::Op::Track: {
        static const json empty = json::object();
        const json* t = member(message, "track");
        if (t && !t->is_object()) throw std::invalid_argument("\"track\" is not an object");
        r.track = t ? t : &empty;
        break;
    }
    case EditorRequest::Op::Goto:
        if (const json* v = member(message, "route")) {
            if (!v->is_number()) throw std::invalid_argument("\"route\" is not a number");
            r.route = jsonInt(*v);
        }
        r.distance = numberMember(message, "s");
        break;
    case EditorRequest::Op::Camera:
        if (const json* v = member(message, "reset")) {
            if (!v->is_boolean()) throw std::invalid_argument("\"reset\" is not true or false");
            r.reset = v->get<bool>();
        }
        r.yaw = offsetMember(message, "yaw", -kEditorLargestYaw, kEditorLargestYaw);
        r.pitch = offsetMember(message, "pitch", -kEditorLargestPitch, kEditorLargestPitch);
        r.zoom = offsetMember(message, "zoom", kEditorLeastZoom, kEditorLargestZoom);
        if (const json* v = member(message, "pan")) {
            if (!v->is_array() || v->size() != 3) throw std::invalid_argument("\"pan\" is not an array of three numbers");
            const Vec3 pan{finiteNumber((*v)[0], "pan"), finiteNumber((*v)[1], "pan"), finiteNumber((*v)[2], "pan")};
            for (const float c : {pan.x, pan.y, pan.z})
                if (std::fabs(c) > kEditorLargestPan)
                    throw std::domain_error(
                        fmt::format("\"pan\" {} is outside {}..{}", c, -kEditorLargestPan, kEditorLargestPan));
            r.pan = pan;
        }
        break;
    case EditorRequest::Op::Shot: {
        const json* f = member(message, "file");
        if (f && !f->is_string()) throw std::invalid_argument("\"file\" is not a text");
        r.file = shotName(f ? f->get<std::string>() : std::string("lighting.png"));
        break;
    }
    case EditorRequest::Op::Explode:
    case EditorRequest::Op::Quit:
    case EditorRequest::Op::Unknown:
        break;
    }
    return r;
}

} // namespace vorn::remastered

#include "remastered/lighting/editor_requests.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"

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

// Only a plain file name, in the working folder, always a PNG: a side window must not make
// the game write elsewhere.
std::string shotName(const std::string& text) {
    const std::filesystem::path p(text);
    if (text.empty() || text == "." || text == ".." || p.has_parent_path() || p.filename().string() != text ||
        text.find('\\') != std::string::npos || text.find('\0') != std::string::npos)
        throw std::invalid_argument(
            fmt::format("a screenshot is written only under a plain file name (not '{}')", text));
    return p.extension() == ".png" ? text : text + ".png";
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
        r.yaw = numberMember(message, "yaw");
        r.pitch = numberMember(message, "pitch");
        r.zoom = numberMember(message, "zoom");
        if (const json* v = member(message, "pan")) {
            if (!v->is_array() || v->size() != 3) throw std::invalid_argument("\"pan\" is not an array of three numbers");
            r.pan = Vec3{finiteNumber((*v)[0], "pan"), finiteNumber((*v)[1], "pan"), finiteNumber((*v)[2], "pan")};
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

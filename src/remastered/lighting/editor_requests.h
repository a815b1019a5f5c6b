#pragma once
// What a side window asks of the lighting editor, read from one of its messages with every
// member's type checked, so that the state acts only on well-formed requests and a bad one is
// refused whole with a reason.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn::remastered {

struct EditorRequest {
    enum class Op { Track, Goto, Camera, Explode, Shot, Quit, Unknown };
    Op op = Op::Unknown;
    std::string opText; // "op" as sent, empty when missing
    // track: the track document inside the message (an empty object when missing); it lives
    // as long as the message read.
    const nlohmann::json* track = nullptr;
    // goto: the members given; the missing ones keep the current position.
    std::optional<int32_t> route;
    std::optional<float> distance;
    // camera: neutral offsets first when reset, then the members given.
    bool reset = false;
    std::optional<float> yaw, pitch, zoom;
    std::optional<Vec3> pan;
    // shot: a plain file name in the working folder, always ending in ".png".
    std::string file;
};

// Reads one message. Throws an exception with a short reason for a message that is not an
// object, a member of the wrong type, a number beyond a float's range, a camera offset
// outside the ranges above, a "pan" that is not three numbers and a screenshot name that is
// not a plain file name (a folder, a control character, a direction override).
EditorRequest readEditorRequest(const nlohmann::json& message);

} // namespace vorn::remastered

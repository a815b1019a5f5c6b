#pragma once
// The object-id capture: a frame drawn in the object-id view holds, in every pixel, the id of
// the mesh instance drawn there (its red, green and blue bytes, lowest first; 0 for none).
// The capture counts each object's pixels, boxes and drawn parts, and writes them as a JSON
// file with a false-colour picture beside it in which every object has a colour of its own.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn::diagnostics {

// One drawn instance of the view, in drawing order: the entry at index i stands for id i + 1.
struct ObjectIdEntry {
    std::string name; // the object's name (empty: none)
    std::string mesh; // the mesh part drawn (empty: none)
    int lod = 0;      // the level of detail drawn
    std::string part; // the object's part (empty: none)
};

// The name, "?" when there is none, followed by "/" and the part when there is one.
std::string objectIdKey(const ObjectIdEntry& entry);
// The key's own colour: three bytes of its 64-bit FNV-1a hash, each between 60 and 251.
std::array<uint8_t, 3> objectIdColour(const std::string& key);
// The id a read-back colour (each channel 0..1) stands for.
uint32_t objectIdOf(float red, float green, float blue);

// What one captured frame shows.
struct ObjectIdCapture {
    struct Box {
        int pixels = 0;
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
        void add(const Box& other);
    };
    struct Object {
        Box box;
        std::set<std::string> drawn;
        std::set<int> lods;
    };
    int width = 0, height = 0;
    std::map<std::string, Object> objects; // every key seen, also those under 30 pixels
    std::vector<uint8_t> picture;          // width x height RGB, rows from the top
};

// Counts a read-back RGBA float image (rows from the bottom, as GL reads them) against the
// view's id table. Ids of 0 or beyond the table are not counted and stay black.
ObjectIdCapture countObjectIds(const float* rgba, int width, int height, const std::vector<ObjectIdEntry>& table);

// The JSON text: "eye", "objects" (the keys of 30 pixels or more, in key order), "size" and
// "stage", indented by one space, with a line feed at the end.
std::string objectIdJson(const ObjectIdCapture& capture, const std::string& stage, const Vec3& eye);

// The picture's name beside the JSON file: its ".json" replaced by "_v29.png" (appended to a
// name without that ending).
std::string objectIdPicturePath(const std::string& jsonPath);

// Writes the JSON file (replacing it) and the picture; false when either could not be
// written (nothing is logged: the frame goes on).
bool writeObjectIdFiles(const ObjectIdCapture& capture, const std::string& jsonPath, const std::string& stage,
                        const Vec3& eye);

// An 8-bit RGB picture, rows from the top, as a PNG file; false when it could not be written.
bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace vorn::diagnostics

/*
 * Turns a frame whose pixels hold object ids as colours into a list of the objects seen and a
 * picture with one colour per object. countObjectIds decodes each pixel with objectIdOf and uses
 * the id as a place in the table, counted from 1; entries with the same objectIdKey are then
 * merged into one object. writeObjectIdFiles writes the result as JSON and as a PNG beside it.
 */
#include "diagnostics/object_ids.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/file_write.h"
#include "app/core/fnv.h"
#include "app/core/log.h"

namespace vorn::diagnostics {
namespace {

constexpr int kListedPixels = 30; // smaller objects are left out of the list (not the picture)

// Rounds instead of truncating, so that a byte stored as n/255 comes back as n despite float
// error.
uint32_t channel(float c) { return uint32_t(std::clamp(std::lround(double(c) * 255.0), 0L, 255L)); }

} // namespace

std::string objectIdKey(const ObjectIdEntry& entry) {
    std::string key = entry.name.empty() ? std::string("?") : entry.name;
    if (!entry.part.empty()) key += "/" + entry.part;
    return key;
}

std::array<uint8_t, 3> objectIdColour(const std::string& key) {
    const uint64_t h = fnv1a64(key);
    // The mask leaves at most 191 and the offset lifts that to 60 to 251. It fits a byte and is
    // never black, which the picture keeps for pixels without an object. The same key gives the
    // same colour in every run.
    return {uint8_t((h & 0xBF) + 60), uint8_t(((h >> 8) & 0xBF) + 60), uint8_t(((h >> 16) & 0xBF) + 60)};
}

uint32_t objectIdOf(float red, float green, float blue) {
    // Red is the lowest byte: red 2/255 and green 1/255 give 2 + 256 = 258.
    return channel(red) | channel(green) << 8 | channel(blue) << 16;
}

void ObjectIdCapture::Box::add(const Box& o) {
    // The box covers both parts and whatever lies between them, while the pixels are a plain sum,
    // so they can be far fewer than the box's area.
    pixels += o.pixels;
    minX = std::min(minX, o.minX);
    minY = std::min(minY, o.minY);
    maxX = std::max(maxX, o.maxX);
    maxY = std::max(maxY, o.maxY);
}

ObjectIdCapture countObjectIds(const float* rgba, int width, int height, const std::vector<ObjectIdEntry>& table) {
    ObjectIdCapture out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    const size_t pixelCount = size_t(out.width) * size_t(out.height);
    std::vector<uint32_t> ids(pixelCount, 0); // rows from the top
    std::vector<ObjectIdCapture::Box> boxes(table.size());
    std::vector<bool> seen(table.size(), false);
    for (int r = 0; r < out.height; ++r) {
        // The input's first row is the bottom of the image; ids, boxes and picture count from the
        // top. At height 100, row 0 lands at y 99.
        const int y = out.height - 1 - r;
        for (int x = 0; x < out.width; ++x) {
            const float* p = rgba + (size_t(r) * size_t(out.width) + size_t(x)) * 4;
            const uint32_t id = objectIdOf(p[0], p[1], p[2]);
            // 0 stands for no object, and an id past the table has no entry. Both stay 0 in ids,
            // so the lookups by id - 1 here and below remain in range.
            if (id == 0 || id > table.size()) continue;
            ids[size_t(y) * size_t(out.width) + size_t(x)] = id;
            ObjectIdCapture::Box& b = boxes[id - 1];
            seen[id - 1] = true;
            b.pixels += 1;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            b.maxY = std::max(b.maxY, y);
        }
    }
    std::vector<std::array<uint8_t, 3>> colours(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        // Entries without a pixel make no object. Their colour stays unset, which is harmless
        // because no pixel in ids refers to them.
        if (!seen[i]) continue;
        const ObjectIdEntry& e = table[i];
        const std::string key = objectIdKey(e);
        ObjectIdCapture::Object& o = out.objects[key];
        o.box.add(boxes[i]);
        if (!e.mesh.empty()) o.drawn.insert(e.mesh);
        o.lods.insert(e.lod);
        colours[i] = objectIdColour(key);
    }
    out.picture.assign(pixelCount * 3, 0);
    for (size_t i = 0; i < pixelCount; ++i) {
        if (ids[i] == 0) continue;
        const auto& c = colours[ids[i] - 1];
        std::copy(c.begin(), c.end(), out.picture.begin() + std::ptrdiff_t(i * 3));
    }
    return out;
}

std::string objectIdJson(const ObjectIdCapture& capture, const std::string& stage, const Vec3& eye) {
    nlohmann::json objects = nlohmann::json::array();
    for (const auto& [key, o] : capture.objects) {
        // Left out of the JSON only; the object keeps its colour in the picture.
        if (o.box.pixels < kListedPixels) continue;
        objects.push_back({{"object", key},
                           {"pixels", o.box.pixels},
                           {"box", {o.box.minX, o.box.minY, o.box.maxX, o.box.maxY}},
                           {"drawn", o.drawn},
                           {"lods", o.lods}});
    }
    const nlohmann::json root = {{"stage", stage},
                                 {"eye", {eye.x, eye.y, eye.z}},
                                 {"size", {capture.width, capture.height}},
                                 {"objects", std::move(objects)}};
    return root.dump(1) + "\n";
}

std::string objectIdPicturePath(const std::string& jsonPath) {
    const std::string ending = ".json";
    // "a.json" gives "a_v29.png"; a path with another ending keeps it, so "a.txt" gives
    // "a.txt_v29.png".
    if (jsonPath.size() >= ending.size() &&
        jsonPath.compare(jsonPath.size() - ending.size(), ending.size(), ending) == 0)
        return jsonPath.substr(0, jsonPath.size() - ending.size()) + "_v29.png";
    return jsonPath + "_v29.png";
}

bool writeObjectIdFiles(const ObjectIdCapture& capture, const std::string& jsonPath, const std::string& stage,
                        const Vec3& eye) {
    std::string why;
    const bool ok = writeRegularFile(jsonPath, objectIdJson(capture, stage, eye), platform::Links::Follow, why) ==
                    FileWrite::Written;
    if (!ok) logWarn("review: {} not written ({})", jsonPath, why);
    // Tried even when the JSON failed, so one bad path does not cost both files; the result is
    // true only if both were written.
    const bool pictureOk = writeRgbPng(objectIdPicturePath(jsonPath), capture.width, capture.height, capture.picture);
    return ok && pictureOk;
}

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // The writer gets a bare pointer, so the buffer must hold width * height * 3 bytes. An empty
    // capture ends here, false and without a log line.
    if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) return false;
    std::string why;
    if (writePngFile(path, width, height, 3, rgb.data(), width * 3, false, platform::Links::Follow, why) ==
        FileWrite::Written)
        return true;
    logWarn("review: {} not written ({})", path, why);
    return false;
}

} // namespace vorn::diagnostics

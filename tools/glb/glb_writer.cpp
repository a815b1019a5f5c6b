/*
 * Builds a glTF document in two halves that grow together: a JSON tree and one byte buffer. The
 * typed helpers flatten their values and pass them to addView, which appends the bytes, and to
 * addAccessor, which describes them; both register their JSON through add, whose index callers use
 * to link objects. The buffer's own JSON entry is left out until output, when bytes or text puts
 * it into a copy, so a document can be written and then extended further.
 */
#include "glb/glb_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace vorn::glb {
namespace {

// Shifting fixes the byte order whatever the host's is: 2 becomes 02 00 00 00.
void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// An unknown type gives 0, which addFloats checks before it divides.
int componentCount(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

} // namespace

Document::Document() {
    auto& d = *doc_;
    d = nlohmann::json::object();
    d["asset"] = {{"version", "2.0"}, {"generator", "vorn glb writer"}};
    d["scene"] = 0;
    // addRoot appends to this scene's node list, so scene 0 and its array must stay in place.
    d["scenes"] = nlohmann::json::array({{{"nodes", nlohmann::json::array()}}});
}

// The padding goes in before the new data and belongs to no view: after a 6-byte view the next one
// starts at offset 8, while the first keeps byteLength 6. A target or stride of 0 leaves its key
// out.
int Document::addView(const void* data, size_t bytes, int target, int stride) {
    while (bin_.size() % 4) bin_.push_back(0);
    const size_t offset = bin_.size();
    const auto* p = static_cast<const uint8_t*>(data);
    bin_.insert(bin_.end(), p, p + bytes);
    nlohmann::json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (target) view["target"] = target;
    if (stride) view["byteStride"] = stride;
    return add("bufferViews", view);
}

// A negative view makes an accessor without a bufferView, which glTF reads as all zeros.
int Document::addAccessor(int view, size_t byteOffset, int componentType, size_t count, const std::string& type,
                          bool normalized) {
    nlohmann::json a = {{"componentType", componentType}, {"count", count}, {"type", type}};
    if (view >= 0) a["bufferView"] = view;
    if (byteOffset) a["byteOffset"] = byteOffset;
    if (normalized) a["normalized"] = true;
    return add("accessors", a);
}

int Document::addFloats(const std::vector<float>& values, const std::string& type, int target, bool minMax) {
    const int n = componentCount(type);
    // Whole elements are counted, not floats: 12 floats as VEC3 give 4.
    const size_t count = n ? values.size() / size_t(n) : 0;
    const int view = addView(values.data(), values.size() * sizeof(float), target);
    const int acc = addAccessor(view, 0, kFloat, count, type);
    if (minMax && count > 0) {
        // Both bounds start from the first element, hence the check for a count above 0.
        std::vector<float> lo(values.begin(), values.begin() + n), hi = lo;
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < n; ++k) {
                lo[size_t(k)] = std::min(lo[size_t(k)], values[i * size_t(n) + size_t(k)]);
                hi[size_t(k)] = std::max(hi[size_t(k)], values[i * size_t(n) + size_t(k)]);
            }
        auto& a = (*doc_)["accessors"][size_t(acc)];
        a["min"] = lo;
        a["max"] = hi;
    }
    return acc;
}

int Document::addVec2(const std::vector<std::array<float, 2>>& values, int target) {
    std::vector<float> f;
    f.reserve(values.size() * 2);
    for (const auto& v : values) f.insert(f.end(), v.begin(), v.end());
    return addFloats(f, "VEC2", target);
}

// Values are stored as given, with no mirroring; the caller applies fileFromGame first where the
// file's frame is wanted.
int Document::addVec3(const std::vector<Vec3>& values, bool minMax, int target) {
    std::vector<float> f;
    f.reserve(values.size() * 3);
    for (const auto& v : values) f.insert(f.end(), {v.x, v.y, v.z});
    return addFloats(f, "VEC3", target, minMax);
}

int Document::addVec4(const std::vector<std::array<float, 4>>& values, int target) {
    std::vector<float> f;
    f.reserve(values.size() * 4);
    for (const auto& v : values) f.insert(f.end(), v.begin(), v.end());
    return addFloats(f, "VEC4", target);
}

int Document::addScalars(const std::vector<float>& values) { return addFloats(values, "SCALAR", kNoTarget, true); }

int Document::addMat4(const std::vector<Mat4>& values) {
    std::vector<float> f;
    f.reserve(values.size() * 16);
    for (const auto& m : values) f.insert(f.end(), m.m, m.m + 16);
    return addFloats(f, "MAT4", kNoTarget);
}

int Document::addJoints(const std::vector<std::array<uint8_t, 4>>& values) {
    const int view = addView(values.data(), values.size() * 4, kArrayBuffer);
    return addAccessor(view, 0, kUnsignedByte, values.size(), "VEC4");
}

// The largest index picks the width for the whole list: a single 70000 makes every index 4 bytes
// wide. An empty list takes the short form.
int Document::addIndices(const std::vector<uint32_t>& values) {
    const uint32_t top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    if (top <= std::numeric_limits<uint16_t>::max()) {
        std::vector<uint16_t> shorts(values.begin(), values.end());
        const int view = addView(shorts.data(), shorts.size() * 2, kElementArrayBuffer);
        return addAccessor(view, 0, kUnsignedShort, values.size(), "SCALAR");
    }
    const int view = addView(values.data(), values.size() * 4, kElementArrayBuffer);
    return addAccessor(view, 0, kUnsignedInt, values.size(), "SCALAR");
}

int Document::add(const std::string& array, const nlohmann::json& object) {
    auto& a = (*doc_)[array];
    // The first use of a name yields null, which becomes an array here; glTF arrays that stay
    // unused are therefore never written.
    if (!a.is_array()) a = nlohmann::json::array();
    a.push_back(object);
    return int(a.size() - 1);
}

void Document::addRoot(int node) { (*doc_)["scenes"][0]["nodes"].push_back(node); }

std::string Document::bytes() const {
    nlohmann::json d = *doc_;
    std::vector<uint8_t> bin = bin_;
    while (bin.size() % 4) bin.push_back(0);
    // The length is that of the unpadded data; the chunk may be up to 3 bytes longer, as GLB
    // permits.
    if (!bin_.empty()) d["buffers"] = nlohmann::json::array({{{"byteLength", bin_.size()}}});
    std::string text = d.dump();
    while (text.size() % 4) text.push_back(' ');
    std::string out;
    // Header, then 8 bytes of length and type before each chunk. With 12 bytes of padded JSON and
    // 8 of padded data: 12 + 8 + 12 + 8 + 8 = 48.
    const size_t total = 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size());
    out.reserve(total);
    out += "glTF";
    putLe32(out, 2);
    putLe32(out, uint32_t(total));
    putLe32(out, uint32_t(text.size()));
    putLe32(out, 0x4E4F534Au); // "JSON"
    out += text;
    if (!bin.empty()) {
        putLe32(out, uint32_t(bin.size()));
        putLe32(out, 0x004E4942u); // "BIN\0"
        out.append(reinterpret_cast<const char*>(bin.data()), bin.size());
    }
    return out;
}

std::string Document::text(const std::string& bufferUri) const {
    nlohmann::json d = *doc_;
    if (!bin_.empty()) d["buffers"] = nlohmann::json::array({{{"byteLength", bin_.size()}, {"uri", bufferUri}}});
    return d.dump(1);
}

bool Document::write(const std::filesystem::path& path, std::string& error) const {
    std::error_code ec;
    // An error here is not reported by itself; it shows when the file fails to open.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot open " + path.string();
        return false;
    }
    const std::string b = bytes();
    out.write(b.data(), std::streamsize(b.size()));
    // Closing flushes the stream, so the test below also catches a write that fails only at that
    // point.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Mirroring across Z keeps turns about Z and reverses those about X and Y, so x and y change sign
// while z and w stay.
std::array<float, 4> fileQuat(const Quat& q) { return {-q.x, -q.y, q.z, q.w}; }

} // namespace vorn::glb

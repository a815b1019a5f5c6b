#pragma once
// A small writer of binary glTF 2.0 files (.glb): one buffer in the BIN chunk, 4-aligned
// buffer views, the JSON chunk padded with blanks. The document is edited as JSON; the
// helpers append data and answer the index of what they made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/json_box.h"
#include "app/core/math.h"

namespace vorn::glb {

enum ComponentType : int {
    kByte = 5120,
    kUnsignedByte = 5121,
    kShort = 5122,
    kUnsignedShort = 5123,
    kUnsignedInt = 5125,
    kFloat = 5126,
};

enum Target : int { kNoTarget = 0, kArrayBuffer = 34962, kElementArrayBuffer = 34963 };

class Document {
public:
    Document(); // asset version 2.0 and one scene
    nlohmann::json& json() { return *doc_; }
    const nlohmann::json& json() const { return *doc_; }

    // Raw bytes appended to the buffer (4-aligned) under a new buffer view.
    int addView(const void* data, size_t bytes, int target = kNoTarget, int stride = 0);
    // An accessor over a view; type is "SCALAR", "VEC2" ... "MAT4".
    int addAccessor(int view, size_t byteOffset, int componentType, size_t count, const std::string& type,
                    bool normalized = false);
    // Tightly packed floats under their own view; min and max per component when asked.
    int addFloats(const std::vector<float>& values, const std::string& type, int target = kArrayBuffer,
                  bool minMax = false);
    int addVec2(const std::vector<std::array<float, 2>>& values, int target = kArrayBuffer);
    int addVec3(const std::vector<Vec3>& values, bool minMax = false, int target = kArrayBuffer);
    int addVec4(const std::vector<std::array<float, 4>>& values, int target = kArrayBuffer);
    int addScalars(const std::vector<float>& values); // animation key times, with min and max
    int addMat4(const std::vector<Mat4>& values);
    // Four joints per vertex as unsigned bytes.
    int addJoints(const std::vector<std::array<uint8_t, 4>>& values);
    // Indices as unsigned shorts when they fit, else unsigned ints.
    int addIndices(const std::vector<uint32_t>& values);

    // Appends an object to the named top-level array ("nodes", "meshes", ...) and returns its index.
    int add(const std::string& array, const nlohmann::json& object);
    // Lists a node as a root of the scene.
    void addRoot(int node);

    // The .glb bytes.
    std::string bytes() const;
    // The document as text glTF whose buffer is the file bufferUri (the caller writes binary() there).
    std::string text(const std::string& bufferUri) const;
    const std::vector<uint8_t>& binary() const { return bin_; }
    // Writes the .glb, making its folder. False with a reason on failure.
    bool write(const std::filesystem::path& path, std::string& error) const;

private:
    JsonBox doc_;
    std::vector<uint8_t> bin_;
};

// The reader mirrors glTF's right-handed frame across Z into the game's left-handed one;
// these give the file-frame values of game-frame ones.
constexpr Vec3 fileFromGame(const Vec3& v) { return {v.x, v.y, -v.z}; }
// A game quaternion (w, x, y, z) as the file's [x, y, z, w].
std::array<float, 4> fileQuat(const Quat& q);

} // namespace vorn::glb

#pragma once
// Our reader of glTF accessors over a parsed document: byte strides, normalised integers,
// matrix column padding and sparse substitution, with every offset, count and index
// checked against the buffers it reads. Nothing is read outside the document's buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace vorn::scene {

class AccessorReader {
public:
    explicit AccessorReader(const tinygltf::Model& document) : doc_(document) {}

    // Whether the accessor index exists.
    bool exists(int accessor) const;
    // Its element count and components per element (1 SCALAR .. 16 MAT4); 0 when it does not exist.
    size_t count(int accessor) const;
    int components(int accessor) const;

    // Every element's components as floats, components() per element. Normalised integers map
    // to 0..1 (or -1..1); other integers keep their value. False, with error() set, when the
    // accessor or its data does not fit the document.
    bool readFloats(int accessor, std::vector<float>& out);
    // The same as unsigned integers (negative values become 0, floats are truncated).
    bool readUints(int accessor, std::vector<uint32_t>& out);

    const std::string& error() const { return error_; }

private:
    template <class Out>
    bool read(int accessor, std::vector<Out>& out);

    const tinygltf::Model& doc_;
    std::string error_;
};

} // namespace vorn::scene

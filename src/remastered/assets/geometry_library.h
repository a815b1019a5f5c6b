#pragma once
// The geometry library (detail meshes, levels of detail, parts and grass per model). Not
// part of this build yet: it holds no entries, so every mesh draws as the model has it.
#include <filesystem>

namespace vorn::remastered {

class GeometryLibrary {
public:
    explicit GeometryLibrary(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }
    // The number of detail meshes it knows (none in this build).
    int entries() const { return 0; }

private:
    std::filesystem::path folder_;
};

} // namespace vorn::remastered

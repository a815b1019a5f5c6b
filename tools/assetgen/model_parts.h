#pragma once
// The small pieces every model writer shares: saving a document, the material extras of the
// converted 2001 models and a meshed root node.
#include <array>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/math.h"
#include "assetgen/assetgen.h"
#include "glb/glb_writer.h"

namespace vorn::assetgen {

// Writes the document; a failure is counted in the output.
void save(Output& out, const glb::Document& doc, const std::filesystem::path& path);
// The material extras of the converted 2001 models.
nlohmann::json material(const std::string& name, const std::string& texture, const std::string& kind,
                        const std::array<float, 4>& diffuse = {1, 1, 1, 1});
// A root node of that name carrying the mesh, placed at the point; answers its index.
int addMeshNode(glb::Document& doc, const std::string& name, const nlohmann::json& mesh, const Vec3& at);

} // namespace vorn::assetgen

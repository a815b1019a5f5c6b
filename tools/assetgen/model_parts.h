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

// One pane of the sample car's windows in the car's own space: its centre, the half extents
// along its two in-plane axes and its outward normal.
struct CarWindow {
    Vec3 centre, u, v, normal;
};
// The four windows of the cabin on the car of stage1 (the windscreen, the rear window and the
// two sides), just outside the cabin's faces.
std::array<CarWindow, 4> carWindows();

} // namespace vorn::assetgen

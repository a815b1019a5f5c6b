#pragma once
// Small stage scenes written as .glb files for the scenery tests: named nodes, each with a
// triangle of its own material (or no mesh, or a mesh without texture coordinates), and a
// first animation of translation tracks.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/math.h"
#include "glb/glb_writer.h"

namespace vorn::test {

struct ScenePart {
    std::string name;
    Vec3 at;
    bool mesh = true;
    bool uvs = true;
    bool transparent = false; // the mesh is drawn with the blended parts
    std::array<float, 4> diffuse{1, 1, 1, 1};
    int parent = -1; // index in the list; the parent must come first
};

// Translation keys of a node (game frame), in seconds.
struct SceneTrack {
    std::string node;
    std::vector<float> times;
    std::vector<Vec3> values;
};

inline void writeScene(const std::filesystem::path& file, const std::vector<ScenePart>& parts,
                       const std::vector<SceneTrack>& tracks = {}) {
    glb::Document doc;
    std::vector<int> nodes;
    for (const ScenePart& p : parts) {
        const Vec3 t = glb::fileFromGame(p.at);
        nlohmann::json n = {{"name", p.name}, {"translation", {t.x, t.y, t.z}}};
        if (p.mesh) {
            const int material = doc.add(
                "materials",
                {{"name", p.name},
                 {"extras", {{"d3dMaterial", {{"diffuse", p.diffuse}, {"power", 3}}}, {"renderState", "NERS_1LT"}}}});
            nlohmann::json attributes = {{"POSITION", doc.addVec3({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, true)}};
            if (p.uvs) attributes["TEXCOORD_0"] = doc.addVec2({{0, 0}, {1, 0}, {0, 1}});
            nlohmann::json mesh = {{"name", p.name},
                                   {"primitives", nlohmann::json::array({{{"attributes", attributes},
                                                                          {"indices", doc.addIndices({0, 1, 2})},
                                                                          {"material", material}}})}};
            if (p.transparent) mesh["extras"] = {{"legacy", {{"opaque", false}}}};
            n["mesh"] = doc.add("meshes", mesh);
        }
        const int index = doc.add("nodes", n);
        nodes.push_back(index);
        if (p.parent < 0) doc.addRoot(index);
        else doc.json()["nodes"][size_t(nodes[size_t(p.parent)])]["children"].push_back(index);
    }
    if (!tracks.empty()) {
        nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
        for (const SceneTrack& t : tracks) {
            int target = -1;
            for (size_t i = 0; i < parts.size(); ++i)
                if (parts[i].name == t.node) target = nodes[i];
            std::vector<Vec3> values;
            for (const Vec3& v : t.values) values.push_back(glb::fileFromGame(v));
            channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", target}, {"path", "translation"}}}});
            samplers.push_back({{"input", doc.addScalars(t.times)},
                                {"output", doc.addVec3(values, false, glb::kNoTarget)},
                                {"interpolation", "LINEAR"}});
        }
        doc.add("animations", {{"name", "MotionSet"}, {"samplers", samplers}, {"channels", channels}});
    }
    std::string error;
    ASSERT_TRUE(doc.write(file, error)) << error;
}

} // namespace vorn::test

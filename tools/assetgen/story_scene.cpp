// The story's map screen: the city seen from above (models/x/map.glb) with its six districts
// (houses, trees, streets, pavements, the fourth one's concrete, the extras of the first and
// fourth, the arrows that point into each), the river's nine water pieces and the four floor
// pieces under it all, and the thirteen frames of the water's texture.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/geometry.h"
#include "assetgen/model_parts.h"

namespace vorn::assetgen {
namespace {

// Where the districts lie in the game frame: each chapter's camera starts over its own.
const Vec3 kDistricts[6] = {{333, 0, 715}, {677, 0, 591},   {530, 0, -100},
                            {91, 0, -54},  {-164, 0, -234}, {-526, 0, -658}};

std::string numbered(const char* stem, int n) { return stem + std::string(n < 10 ? "0" : "") + std::to_string(n); }

// A flat rectangle facing up at height y.
void flat(MeshData& m, float x0, float z0, float x1, float z1, float y, const UvRect& uv = {}) {
    m.quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, uv);
}

nlohmann::json meshOf(glb::Document& doc, const std::string& name, const MeshData& mesh, int material) {
    return {{"name", name}, {"primitives", {primitive(doc, mesh, material)}}};
}

} // namespace

void writeStoryScene(Output& out) {
    glb::Document doc;
    const int houseMat = doc.add("materials", material("map_house", "", "NERS_1L", {0.72f, 0.66f, 0.58f, 1}));
    const int treeMat = doc.add("materials", material("map_tree", "", "NERS_1L", {0.22f, 0.5f, 0.2f, 1}));
    const int streetMat = doc.add("materials", material("map_street", "", "NERS_1L", {0.32f, 0.32f, 0.35f, 1}));
    const int pavementMat = doc.add("materials", material("map_pavement", "", "NERS_1L", {0.6f, 0.6f, 0.62f, 1}));
    const int concreteMat = doc.add("materials", material("map_concrete", "", "NERS_1L", {0.5f, 0.48f, 0.45f, 1}));
    const int extraMat = doc.add("materials", material("map_extra", "", "NERS_1L", {0.7f, 0.3f, 0.15f, 1}));
    const int arrowMat = doc.add("materials", material("map_arrow", "", "NERS_1L", {0.3f, 0, 0, 1}));
    const int waterMat = doc.add("materials", material("map_water", "water01.tga", "NERS_1LT"));
    const int floorMat = doc.add("materials", material("map_floor", "", "NERS_1LTAlp", {0.35f, 0.4f, 0.3f, 0.7f}));

    for (int d = 1; d <= 6; ++d) {
        const Vec3 at = kDistricts[d - 1];
        // Houses on a 3 x 3 grid with the streets between them, each of its own height.
        MeshData houses, trees, streets, pavements;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const float x = -80 + 80 * float(i), z = -80 + 80 * float(j);
                const float h = 20 + float((i * 7 + j * 5 + d * 3) % 6) * 8;
                houses.box({x - 22, 0, z - 22}, {x + 22, h, z + 22}, {});
                flat(pavements, x - 30, z - 30, x + 30, z + 30, 0.5f);
                if (d != 3 && d != 4) trees.box({x + 24, 0, z + 24}, {x + 29, 14, z + 29}, {});
            }
        for (int k = 0; k < 2; ++k) {
            const float c = -40 + 80 * float(k);
            flat(streets, c - 10, -120, c + 10, 120, 0.3f);
            flat(streets, -120, c - 10, 120, c + 10, 0.3f);
        }
        addMeshNode(doc, numbered("case", d), meshOf(doc, numbered("case", d), houses, houseMat), at);
        if (d != 3 && d != 4)
            addMeshNode(doc, numbered("veget", d), meshOf(doc, numbered("veget", d), trees, treeMat), at);
        addMeshNode(doc, numbered("strade", d), meshOf(doc, numbered("strade", d), streets, streetMat), at);
        addMeshNode(doc, numbered("marciap", d), meshOf(doc, numbered("marciap", d), pavements, pavementMat), at);
        if (d == 4) {
            MeshData concrete;
            flat(concrete, -130, -130, 130, -122, 0.4f);
            flat(concrete, -130, 122, 130, 130, 0.4f);
            addMeshNode(doc, "cemento04", meshOf(doc, "cemento04", concrete, concreteMat), at);
        }
        if (d == 1 || d == 4) {
            MeshData extras;
            extras.box({-6, 0, -6}, {6, 60, 6}, {}); // a tower in the middle of the district
            addMeshNode(doc, numbered("varie", d), meshOf(doc, numbered("varie", d), extras, extraMat), at);
        }
        // Three arrows hovering over the district, pointing into it.
        MeshData arrows;
        for (int k = 0; k < 3; ++k) {
            const float a = 2.0944f * float(k);
            const float cx = 140 * std::cos(a), cz = 140 * std::sin(a);
            const float ux = -std::cos(a), uz = -std::sin(a); // towards the centre
            const float px = -uz, pz = ux;
            const float y = 70;
            const Vec3 tip{cx + ux * 30, y, cz + uz * 30};
            const Vec3 left{cx + px * 18, y, cz + pz * 18}, right{cx - px * 18, y, cz - pz * 18};
            const Vec3 back{cx - ux * 25, y, cz - uz * 25};
            arrows.quad(back, left, tip, right, {});
            arrows.quad(back, right, tip, left, {}); // seen from below too
        }
        addMeshNode(doc, numbered("frecce", d), meshOf(doc, numbered("frecce", d), arrows, arrowMat), at);
    }

    // The river: nine pieces along a diagonal from the north-east to the south-west.
    for (int k = 1; k <= 9; ++k) {
        const float t = float(k - 1) / 8;
        const Vec3 at{900 - 1700 * t, 0, 100 - 300 * t + 120 * std::sin(t * 6)};
        MeshData water;
        flat(water, -110, -45, 110, 45, 0.2f, {0, 0, 4, 2});
        addMeshNode(doc, numbered("Tacqua", k), meshOf(doc, numbered("Tacqua", k), water, waterMat), at);
    }
    // The ground in four quarters.
    for (int k = 1; k <= 4; ++k) {
        const float x = k % 2 ? -1000 : 0, z = k <= 2 ? -1000 : 0;
        MeshData ground;
        flat(ground, x, z, x + 1000, z + 1000, -0.5f);
        addMeshNode(doc, numbered("piano", k), meshOf(doc, numbered("piano", k), ground, floorMat), {});
    }
    save(out, doc, out.classic / "models" / "x" / "map.glb");
}

} // namespace vorn::assetgen

// The geometry folder of the remaster's tree: the first stage's detail meshes and their
// textures, the geometry index ("index.json") with each of its kinds of entry, the versions
// file that overrides one of them, and the grass field on the stage's kerb (its surface file
// and mask).
//
// What the index gives stage1:
// - crate01: replaced by a crate of planks with metal bands (a "material:" texture);
// - glass01: replaced by a shop window (frame, outer "glass:" pane, inner "glass1:" pane);
// - pillars: kept, with a lamp post beside them at three places (a place and two extras),
//   with two levels of detail (a fine post with a glowing lamp, a plain one far away);
// - walls: kept, with a sign on the left wall: a "decal:" board and three "emissive:" lamps,
//   one steady, one blinking, one flickering;
// - floor: kept, with plants ("foliage:"), a fence ("cutout:"), a banner ("cloth:") and a
//   haze of light under the lamp ("veil:");
// - lamp: kept, and copied once more along the right wall;
// - beam01: hidden in the index, replaced by a detail beam in the versions file;
// - kerb: grass, thinned by a mask into patches;
// and stage1b: plants on its floor by the landing pad, and a tree in its planter (oggetti02).
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/geometry.h"
#include "assetgen/image.h"
#include "assetgen/model_parts.h"
#include "glb/glb_writer.h"

namespace vorn::assetgen {
namespace {

using nlohmann::json;

constexpr float kPi = 3.14159265f;
constexpr const char* kFile = "stage1_details.glb";

// A translation in the game's frame as the index writes it (the file's frame: z mirrored),
// and one with a scale.
json at(float x, float y, float z) { return json{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, -z, 1}; }
json scaledAt(float s, float x, float y, float z) { return json{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, y, -z, 1}; }

json part(const std::string& mesh, const std::vector<std::string>& textures, const json& fx = nullptr) {
    json p = {{"file", kFile}, {"mesh", mesh}, {"textures", textures}};
    if (!fx.is_null()) p["partFx"] = fx;
    return p;
}

// A quad a, b, c, d turned to face the outward direction (its winding counter-clockwise seen
// from that side).
void facing(MeshData& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& outward,
            const UvRect& uv = {}) {
    if (dot(cross(b - a, c - a), outward) >= 0) m.quad(a, b, c, d, uv);
    else m.quad(b, a, d, c, uv);
}

// A triangle facing the outward direction.
void triangle(MeshData& m, Vec3 a, Vec3 b, Vec3 c, const Vec3& outward) {
    if (dot(cross(b - a, c - a), outward) < 0) std::swap(b, c);
    const uint32_t base = uint32_t(m.positions.size());
    const Vec3 n = normalize(cross(b - a, c - a));
    for (const Vec3& p : {a, b, c}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.uvs.push_back({0.5f, 0.5f});
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// An upright prism of radius r from y0 to y1 around (x, z).
void prism(MeshData& m, float x, float z, float r, float y0, float y1, int sides) {
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        const Vec3 p0{x + r * std::cos(a0), y0, z + r * std::sin(a0)},
            p1{x + r * std::cos(a1), y0, z + r * std::sin(a1)};
        const Vec3 mid{(p0.x + p1.x) / 2 - x, 0, (p0.z + p1.z) / 2 - z};
        facing(m, p0, p1, {p1.x, y1, p1.z}, {p0.x, y1, p0.z}, mid, {0, 0, 1, 1});
    }
}

// A flat quad facing +x (on the left wall), its centre at c, w wide along z, h high.
void wallQuad(MeshData& m, const Vec3& c, float w, float h) {
    // Seen from +x, +z is on the right: the texture's u runs that way.
    m.quad({c.x, c.y - h / 2, c.z + w / 2}, {c.x, c.y - h / 2, c.z - w / 2}, {c.x, c.y + h / 2, c.z - w / 2},
           {c.x, c.y + h / 2, c.z + w / 2}, {1, 0, 0, 1});
}

// An upright quad in the x-y plane at z, centred at x, facing -z (towards the start of the
// stage) or +z.
void standingQuad(MeshData& m, float x, float z, float w, float y0, float y1, const UvRect& uv, float faces = -1) {
    facing(m, {x - w / 2, y0, z}, {x + w / 2, y0, z}, {x + w / 2, y1, z}, {x - w / 2, y1, z}, {0, 0, faces}, uv);
}

json meshOf(glb::Document& doc, const std::string& name, const std::vector<MeshData>& primitives,
            const std::vector<int>& materials) {
    json prims = json::array();
    for (size_t i = 0; i < primitives.size(); ++i) prims.push_back(primitive(doc, primitives[i], materials[i]));
    return {{"name", name}, {"primitives", prims}};
}

void writeModel(Output& out, const std::filesystem::path& folder) {
    glb::Document doc;
    const int plain = doc.add("materials", material("detail", "", "NERS_1LT"));
    auto add = [&](const std::string& name, const std::vector<MeshData>& prims) {
        addMeshNode(doc, name, meshOf(doc, name, prims, std::vector<int>(prims.size(), plain)), {});
    };

    // The crate (its own space: 0.8 a side, standing on y = 0): six plank panels, then the
    // bands along its edges.
    MeshData planks, bands;
    planks.box({-0.37f, 0.03f, -0.37f}, {0.37f, 0.77f, 0.37f}, {0, 0, 1, 1});
    for (float y : {0.0f, 0.74f})
        for (float s : {-1.0f, 1.0f}) {
            bands.box({-0.4f, y, s * 0.4f - 0.03f}, {0.4f, y + 0.06f, s * 0.4f + 0.03f}, {});
            bands.box({s * 0.4f - 0.03f, y, -0.4f}, {s * 0.4f + 0.03f, y + 0.06f, 0.4f}, {});
        }
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            bands.box({sx * 0.4f - 0.03f, 0, sz * 0.4f - 0.03f}, {sx * 0.4f + 0.03f, 0.8f, sz * 0.4f + 0.03f}, {});
    add("crate_hi", {planks, bands});

    // The shop window (stage space, the 2001 pane at x 2.6..5.4, z 12..12.06).
    MeshData frame, outer, inner;
    frame.box({2.55f, 0, 11.95f}, {5.45f, 0.12f, 12.11f}, {});
    frame.box({2.55f, 2.32f, 11.95f}, {5.45f, 2.44f, 12.11f}, {});
    for (float x : {2.55f, 3.97f, 5.33f}) frame.box({x, 0.12f, 11.95f}, {x + 0.12f, 2.32f, 12.11f}, {});
    standingQuad(outer, 4.0f, 11.96f, 2.8f, 0.12f, 2.32f, {0, 0, 2, 1});
    standingQuad(inner, 4.0f, 12.1f, 2.8f, 0.12f, 2.32f, {0, 0, 1, 1});
    add("window_hi", {frame, outer, inner});

    // The lamp post: fine (an octagonal pole, an arm and a glowing lamp) and plain (boxes).
    MeshData pole, lamp, plainPole;
    prism(pole, 0, 0, 0.07f, 0, 2.9f, 12);
    pole.box({-0.05f, 2.8f, -0.05f}, {0.55f, 2.9f, 0.05f}, {});
    prism(lamp, 0.5f, 0, 0.12f, 2.62f, 2.8f, 12);
    add("post_hi", {pole, lamp});
    plainPole.box({-0.07f, 0, -0.07f}, {0.07f, 2.9f, 0.07f}, {});
    plainPole.box({-0.05f, 2.8f, -0.05f}, {0.62f, 2.92f, 0.07f}, {});
    add("post_lo", {plainPole});

    // The sign on the left wall (its own space: the wall at x = 0, facing +x): a board and
    // three round lamps.
    MeshData board, red, green, blue;
    wallQuad(board, {0.01f, 0, 0}, 1.6f, 0.7f);
    auto disc = [](MeshData& m, float z) {
        const Vec3 c{0.03f, 0.05f, z};
        for (int i = 0; i < 12; ++i) {
            const float a0 = 2 * kPi * float(i) / 12, a1 = 2 * kPi * float(i + 1) / 12;
            triangle(m, c, {0.03f, 0.05f + 0.15f * std::sin(a0), z + 0.15f * std::cos(a0)},
                     {0.03f, 0.05f + 0.15f * std::sin(a1), z + 0.15f * std::cos(a1)}, {1, 0, 0});
        }
    };
    disc(red, 0.5f);
    disc(green, 0);
    disc(blue, -0.5f);
    add("sign", {board, red, green, blue});

    // The floor's things: a potted plant, a fence, a banner and a haze of light.
    MeshData pot, leaves, fence, banner, haze;
    pot.box({-0.2f, 0, -0.2f}, {0.2f, 0.35f, 0.2f}, {});
    for (int k = 0; k < 3; ++k) {
        const float a = kPi * float(k) / 3;
        const float cx = 0.45f * std::cos(a), cz = 0.45f * std::sin(a);
        facing(leaves, {-cx, 0.3f, -cz}, {cx, 0.3f, cz}, {cx, 1.3f, cz}, {-cx, 1.3f, -cz}, {-cz, 0, cx}, {0, 0, 1, 1});
    }
    add("plant", {pot, leaves});
    standingQuad(fence, 0, 0, 3.0f, 0, 1.2f, {0, 0, 3, 1});
    add("fence", {fence});
    standingQuad(banner, 0, 0, 0.8f, 0.9f, 2.6f, {0, 0, 1, 1});
    add("banner", {banner});
    standingQuad(haze, 0, 0, 1.6f, 0, 2.4f, {0, 0, 1, 1});
    add("haze", {haze});

    // The beam the versions file gives beam01 (its own space, 1 x 0.25 x 0.6): a steel girder.
    MeshData girder;
    girder.box({-0.5f, 0, -0.3f}, {0.5f, 0.05f, 0.3f}, {});
    girder.box({-0.5f, 0.2f, -0.3f}, {0.5f, 0.25f, 0.3f}, {});
    girder.box({-0.5f, 0.05f, -0.04f}, {0.5f, 0.2f, 0.04f}, {});
    add("beam_hi", {girder});

    save(out, doc, folder / kFile);
}

void writePng(Output& out, const std::filesystem::path& path, const Image& image) {
    writeFile(out, path, pngBytes(image));
}

void writeTextures(Output& out, const std::filesystem::path& folder) {
    Image planks(64, 64, {150, 104, 60, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (y % 16 == 0 || (x + (y / 16) * 23) % 48 == 0) planks.set(x, y, {90, 60, 34, 255});
    writePng(out, folder / "crate_planks.png", planks);

    Image pane(32, 32, {150, 200, 230, 90});
    for (int i = 0; i < 32; ++i) pane.set(i, i, {230, 245, 255, 140});
    writePng(out, folder / "window_pane.png", pane);
    writePng(out, folder / "window_inner.png", Image(16, 16, {200, 220, 200, 60}));

    writePng(out, folder / "lamp_glow.png", Image(8, 8, {255, 236, 180, 255}));
    writePng(out, folder / "neon_red.png", Image(8, 8, {255, 40, 30, 255}));
    writePng(out, folder / "neon_green.png", Image(8, 8, {40, 255, 60, 255}));
    writePng(out, folder / "neon_blue.png", Image(8, 8, {50, 90, 255, 255}));

    Image board(64, 32, {20, 20, 30, 230});
    board.frameRect(0, 0, 64, 32, {220, 200, 60, 255});
    drawText(board, 6, 11, "VORN", 2, {240, 240, 240, 255});
    writePng(out, folder / "sign_board.png", board);

    Image leaves(32, 32, {0, 0, 0, 0});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int cx = (x % 16) - 8, cy = (y % 12) - 6;
            if (cx * cx + 3 * cy * cy < 40) leaves.set(x, y, {50, uint8_t(130 + (x * 3 % 60)), 40, 255});
        }
    writePng(out, folder / "leaves.png", leaves);

    Image fence(32, 32, {0, 0, 0, 0});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x + y) % 16) < 2 || ((x - y + 32) % 16) < 2 || y < 2 || y > 29) fence.set(x, y, {170, 170, 160, 255});
    writePng(out, folder / "fence.png", fence);

    Image banner(32, 64, {0, 0, 0, 0});
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 32; ++x) banner.set(x, y, (y / 10) % 2 ? Rgba{200, 30, 40, 255} : Rgba{240, 220, 200, 255});
    for (int x = 0; x < 32; ++x)
        for (int y = 60; y < 64; ++y)
            if ((x / 4) % 2 == 0) banner.set(x, y, {200, 30, 40, 255});
    writePng(out, folder / "banner.png", banner);

    Image haze(16, 32, {0, 0, 0, 0});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const float across = 1 - std::abs(float(x) - 7.5f) / 8.0f;
            haze.set(x, y, {255, 240, 200, uint8_t(90 * across * float(y) / 31.0f)});
        }
    writePng(out, folder / "haze.png", haze);
}

// The kerb along the left wall (x -6 .. -5.45, 0.12 high, z -14 .. 24): its top as two
// triangles, written in the file's frame (z mirrored) as 15 floats each: three corners, then
// their uv (u across, v along).
void writeGrass(Output& out, const std::filesystem::path& folder) {
    const float y = 0.12f, x0 = -5.98f, x1 = -5.47f, z0 = -14, z1 = 24;
    const float corners[4][5] = {{x0, y, z0, 0, 0}, {x1, y, z0, 1, 0}, {x1, y, z1, 1, 1}, {x0, y, z1, 0, 1}};
    std::vector<float> floats;
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        for (int k = 0; k < 3; ++k)
            floats.insert(floats.end(), {corners[t[k]][0], corners[t[k]][1], -corners[t[k]][2]});
        for (int k = 0; k < 3; ++k) floats.insert(floats.end(), {corners[t[k]][3], corners[t[k]][4]});
    }
    std::string bytes(floats.size() * 4, '\0');
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    writeFile(out, folder / "kerb.grass.bin", bytes);

    // Patches along the kerb: grass where the mask is light (v along the rows).
    Image mask(8, 64, {0, 0, 0, 255});
    Random random(41);
    for (int row = 0; row < 64; ++row) {
        const bool patch = (row / 6) % 3 != 2;
        for (int x = 0; x < 8; ++x) {
            const int v = patch ? 200 + random.range(0, 55) : random.range(0, 100);
            mask.set(x, row, {uint8_t(v), uint8_t(v), uint8_t(v), 255});
        }
    }
    writePng(out, folder / "kerb_mask.png", mask);
}

} // namespace

void writeDetailGeometry(Output& out) {
    const std::filesystem::path g = out.remaster / "geometry";
    // The caches of the remaster (its simplified meshes) lie in "build" beside its asset
    // folder, and are kept only where that folder exists.
    std::error_code ec;
    std::filesystem::create_directories(out.remaster.parent_path() / "build", ec);
    if (ec) reportFailure(out, "cannot make " + (out.remaster.parent_path() / "build").string());
    writeModel(out, g);
    writeTextures(out, g);
    writeGrass(out, g);

    const json steady = json::object();
    json meshes = {
        {"stages/stage1:crate01",
         {{"file", kFile}, {"mesh", "crate_hi"}, {"textures", {"crate_planks.png", "material:metal"}}}},
        {"stages/stage1:glass01",
         {{"parts", {part("window_hi", {"material:metal", "glass:window_pane.png", "glass1:window_inner.png"})}}}},
        {"stages/stage1:pillars",
         {{"objects",
           {{{"name", "post"},
             {"place", at(-4.2f, 0, -1)},
             {"extras", {at(-4.2f, 0, 9), at(4.2f, 0, 3)}},
             {"lods",
              {{{"switch", 0.35},
                {"parts", {part("post_hi", {"material:metal", "emissive:lamp_glow.png"}, {steady, {{"glow", 2.5}}})}}},
               {{"switch", 0.012}, {"parts", {part("post_lo", {"material:metal"})}}}}}}}}}},
        {"stages/stage1:walls",
         {{"objects",
           {{{"name", "sign"},
             {"place", at(-5.99f, 1.7f, 3)},
             {"lods",
              {{{"parts",
                 {part("sign",
                       {"decal:sign_board.png", "emissive:neon_red.png", "emissive:neon_green.png",
                        "emissive:neon_blue.png"},
                       {steady,
                        {{"glow", 2}},
                        {{"mode", "blink"}, {"period", 1.0}, {"on", 0.5}, {"glow", 3}, {"low", 0}},
                        {{"mode", "flicker"}, {"period", 0.4}, {"glow", 2.5}, {"low", 0.3}}})}}}}}}}}}},
        {"stages/stage1:floor",
         {{"objects",
           {{{"name", "plant"},
             {"place", at(-4.3f, 0, 5)},
             {"extras", {at(4.3f, 0, -3)}},
             {"lods", {{{"parts", {part("plant", {"material:wall", "foliage:leaves.png"})}}}}}},
            {{"name", "fence"},
             {"place", at(0, 0, 23.5f)},
             {"lods", {{{"parts", {part("fence", {"cutout:fence.png"})}}}}}},
            {{"name", "banner"},
             {"place", at(5.7f, 0, 10)},
             {"lods", {{{"parts", {part("banner", {"cloth:banner.png"})}}}}}},
            {{"name", "haze"},
             {"place", at(4.6f, 0, 8)},
             {"lods", {{{"parts", {part("haze", {"veil:haze.png"})}}}}}}}}}},
        // The wall lamp copied 3 m further along the wall; lights.json copies its light and
        // its sprite.
        {"stages/stage1:lamp", {{"extras", {at(0, 0, 3)}}}},
        // By stage 1b's landing pad: potted trees as tall as the downwash reaches (5 m) along
        // both walls, which the helicopter's downwash sways (the one far up the way is out of
        // its reach), and the big tree in the planter on the left, which it leaves still.
        {"stages/stage1b:floor",
         {{"objects",
           {{{"name", "plant"},
             {"place", scaledAt(4, -6.5f, 0, -42)},
             {"extras", {scaledAt(4, 6.5f, 0, -40), scaledAt(4, -6.5f, 0, -47), scaledAt(4, 6.5f, 0, -46),
                         scaledAt(4, 6.5f, 0, -30)}},
             {"lods", {{{"parts", {part("plant", {"material:wall", "foliage:leaves.png"})}}}}}}}}}},
        {"stages/stage1b:oggetti02",
         {{"objects",
           {{{"name", "tree_01"},
             {"place", scaledAt(5, -5, 0.3f, -39)},
             {"lods", {{{"parts", {part("plant", {"material:wall", "foliage:leaves.png"})}}}}}}}}}},
        {"stages/stage1:beam01", {{"hidden", true}}},
    };
    json grass = {{"stages/stage1:kerb",
                   {{"surface", "kerb.grass.bin"},
                    {"mask", "kerb_mask.png"},
                    {"triangles", 2},
                    {"seed", 5},
                    {"density", 450},
                    {"height", 0.16},
                    {"width", 0.012},
                    {"tone", 0.9},
                    {"lush", 0.4}}}};
    writeJson(out, g / "index.json", {{"meshes", meshes}, {"grass", grass}});
    // The versions file replaces the whole entry of beam01: no longer hidden, a detail girder.
    writeJson(out, g / "index_versions.json",
              {{"meshes",
                {{"stages/stage1:beam01", {{"file", kFile}, {"mesh", "beam_hi"}, {"textures", {"material:metal"}}}}}}});
}

} // namespace vorn::assetgen

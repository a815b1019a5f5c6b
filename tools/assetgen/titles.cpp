// The stage's overlays and HUD pictures: the first stage's 3D title and the GAME OVER model
// (block letters, one meshed node each, flying in along their first animation), the
// remaster's player portraits, and the positional sound table.
#include <algorithm>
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

// 5 x 7 block letters, top row first.
const char* glyphRows(char c) {
    switch (c) {
    case 'S':
        return ".####"
               "#...."
               "#...."
               ".###."
               "....#"
               "....#"
               "####.";
    case 'T':
        return "#####"
               "..#.."
               "..#.."
               "..#.."
               "..#.."
               "..#.."
               "..#..";
    case 'A':
        return ".###."
               "#...#"
               "#...#"
               "#####"
               "#...#"
               "#...#"
               "#...#";
    case 'G':
        return ".###."
               "#...#"
               "#...."
               "#.###"
               "#...#"
               "#...#"
               ".###.";
    case 'E':
        return "#####"
               "#...."
               "#...."
               "####."
               "#...."
               "#...."
               "#####";
    case 'M':
        return "#...#"
               "##.##"
               "#.#.#"
               "#.#.#"
               "#...#"
               "#...#"
               "#...#";
    case 'O':
        return ".###."
               "#...#"
               "#...#"
               "#...#"
               "#...#"
               "#...#"
               ".###.";
    case 'V':
        return "#...#"
               "#...#"
               "#...#"
               "#...#"
               "#...#"
               ".#.#."
               "..#..";
    case 'R':
        return "####."
               "#...#"
               "#...#"
               "####."
               "#.#.."
               "#..#."
               "#...#";
    case '1':
        return "..#.."
               ".##.."
               "..#.."
               "..#.."
               "..#.."
               "..#.."
               ".###.";
    default: return nullptr;
    }
}

// One letter as cubes of side `cell`, its lower left corner at the origin, facing -z.
MeshData letterMesh(char c, float cell) {
    MeshData mesh;
    const char* rows = glyphRows(c);
    if (!rows) return mesh;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
            if (rows[row * 5 + col] != '#') continue;
            const float x = float(col) * cell, y = float(6 - row) * cell;
            mesh.box({x, y, 0}, {x + cell, y + cell, cell}, {});
        }
    return mesh;
}

struct TitleLine {
    const char* text;
    float y;  // the line's bottom
    int from; // its letters' first number in the fly-in order
};

// Letters in lines, centred on x = 0; each letter flies in from `from` to its place over
// `fly` seconds, one after another by `stagger`, and away again from `leaveAt` on (never when
// it is below 0).
void writeTitleModel(Output& out, const std::string& file, const std::vector<TitleLine>& lines, float cell,
                     const std::array<float, 4>& colour, const Vec3& from, float fly, float stagger, float leaveAt) {
    glb::Document doc;
    const int mat = doc.add("materials", material("title", "", "NERS_1L", colour));
    nlohmann::json samplers = nlohmann::json::array(), channels = nlohmann::json::array();
    const float advance = cell * 6;
    for (const TitleLine& line : lines) {
        const int count = int(std::strlen(line.text));
        const float width = float(count) * advance - cell;
        for (int k = 0; k < count; ++k) {
            const char c = line.text[k];
            MeshData mesh = letterMesh(c, cell);
            if (mesh.positions.empty()) continue;
            const Vec3 at{-width / 2 + float(k) * advance, line.y, 0};
            const std::string name = std::string("letter") + std::to_string(line.from + k);
            const int node = addMeshNode(doc, name, {{"name", name}, {"primitives", {primitive(doc, mesh, mat)}}}, at);
            const float start = float(line.from + k) * stagger;
            std::vector<float> times = {0, start, start + fly};
            std::vector<Vec3> places = {at + from, at + from, at};
            if (leaveAt >= 0) {
                times.push_back(leaveAt + start * 0.3f);
                places.push_back(at);
                times.push_back(leaveAt + start * 0.3f + fly);
                places.push_back(at + Vec3{0, 6, 0});
            }
            if (start == 0) {
                times.erase(times.begin());
                places.erase(places.begin());
            }
            std::vector<Vec3> file;
            for (const Vec3& p : places) file.push_back(glb::fileFromGame(p));
            channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", "translation"}}}});
            samplers.push_back({{"input", doc.addScalars(times)},
                                {"output", doc.addVec3(file, false, glb::kNoTarget)},
                                {"interpolation", "LINEAR"}});
        }
    }
    doc.add("animations", {{"name", "MotionSet"}, {"samplers", samplers}, {"channels", channels}});
    save(out, doc, out.classic / "models" / "x" / file);
}

// A round portrait in the hero's colours on a transparent ground: hair, face, eyes, mouth.
// The HUD draws it over a square that reaches above the screen's top edge and over the
// first letter of the name beside it; the disc keeps to the 2001 face's place inside it
// (its centre a little below the square's, a margin all round), and its edge is smoothed
// over a texel for the filtered texture.
Image portrait(Rgba shirt, Rgba hair, Rgba skin) {
    constexpr int kSize = 128;
    constexpr float cx = 64, cy = 70, kRadius = 50, kRim = 4;
    Image img(kSize, kSize);
    auto distance = [](float x, float y, float ox, float oy) { return std::hypot(x - ox, y - oy); };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = distance(px, py, cx, cy);
            const float cover = std::clamp(kRadius - d + 0.5f, 0.0f, 1.0f);
            if (cover <= 0) continue;
            Rgba c = shirt;
            if (distance(px, py, cx, cy - 7) <= 0.6f * kRadius) c = py < cy - 22 ? hair : skin;
            if (d > kRadius - kRim) c = {255, 255, 255, 255}; // the rim
            c.a = uint8_t(std::lround(255 * cover));
            img.set(x, y, c);
        }
    const Rgba eye{20, 20, 30, 255};
    img.fillRect(48, 58, 8, 8, eye);
    img.fillRect(72, 58, 8, 8, eye);
    img.fillRect(54, 78, 20, 4, {120, 30, 30, 255});
    return img;
}

} // namespace

void writeTitles(Output& out) {
    // The first stage's title ("intro"."titleFile" stage1text.x): seen from (0, 0, -3) as the
    // camera flies back; it lands in the first 1.6 s and leaves from 4.2 s on (the overlay
    // runs 160 / 30 s of its animation).
    writeTitleModel(out, "stage1text.glb", {{"STAGE 1", -0.3f, 0}}, 0.09f, {1.0f, 0.78f, 0.2f, 1}, {0, 0, 25}, 0.6f,
                    0.15f, 4.2f);
    // GAME OVER, seen from (0, 0, -6) on: its letters drop in from above and stay.
    writeTitleModel(out, "gameover.glb", {{"GAME", 0.2f, 0}, {"OVER", -1.0f, 4}}, 0.14f, {0.85f, 0.1f, 0.08f, 1},
                    {0, 5, 0}, 0.5f, 0.18f, -1);

    struct Portrait {
        const char* hero;
        Rgba shirt, hair, skin;
    } portraits[] = {
        {"max", {40, 90, 170, 255}, {70, 45, 25, 255}, {230, 190, 160, 255}},
        {"alfred", {90, 90, 90, 255}, {200, 200, 200, 255}, {225, 185, 155, 255}},
        {"bruce", {200, 200, 200, 255}, {20, 20, 20, 255}, {150, 100, 70, 255}},
        {"lisa", {200, 60, 150, 255}, {230, 180, 60, 255}, {240, 200, 175, 255}},
    };
    for (const Portrait& p : portraits)
        writeFile(out, out.remaster / "textures" / (std::string("portrait_") + p.hero + ".png"),
                  pngBytes(portrait(p.shirt, p.hair, p.skin)));

    writeJson(out, out.remaster / "positional_sound.json",
              {{"on", true}, {"edgePanDb", 10.0}, {"maxScreenX", 1.5}, {"offScreenDb", 6.0}, {"offScreenMaxDb", 9.0}});
}

} // namespace vorn::assetgen

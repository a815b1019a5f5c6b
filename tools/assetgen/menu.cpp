// The main menu's set. Authored in the game's frame: the camera stands at (0, 1.5, -4.5)
// looking towards +z; the doors close the view at z -0.3 (the side doors just behind them),
// the title hangs in front of them, the page bars turn at z -1.6 and the heroes' street
// lies behind the doors.
#include "assetgen/menu.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "assetgen/geometry.h"
#include "glb/glb_writer.h"

namespace vorn::assetgen {
namespace {

constexpr float kPi = 3.14159265f;

// ---- The bars: a prism per page, one entry on each side.

struct BarSpec {
    const char* node;
    const char* file; // the model that holds it
    std::vector<const char*> labels;
};

const std::vector<BarSpec>& barSpecs() {
    static const std::vector<BarSpec> bars = {
        {"barra01", "options", {"PLAY", "QUIT", "OPTIONS"}},
        {"barra02", "options", {"GAME", "NETWORK GAME", "BACK"}},
        {"barra03", "options", {"1 PLAYER", "2 PLAYERS", "3 PLAYERS", "4 PLAYERS", "BACK"}},
        {"barra04", "options", {"GAME OPTIONS", "VIDEO OPTIONS", "MUSIC VOLUME", "CONTROLS", "BACK"}},
        {"barra05", "options", {"PLAYER 1", "PLAYER 2", "PLAYER 3", "PLAYER 4", "BACK"}},
        {"barra06", "options_players2", {"1 PLAYER", "2 PLAYERS", "BACK"}},
        {"barra07", "options_controls2", {"PLAYER 1", "PLAYER 2", "BACK"}},
    };
    return bars;
}

constexpr float kBarHalfLength = 1.3f;
constexpr float kBarApothem = 0.2f;
constexpr int kAtlasWidth = 256;
constexpr int kCapRows = 16; // a plain strip at the atlas's top for the bars' ends
const Vec3 kBarAt{0, 1.05f, -1.6f};

float faceWidth(int sides) { return 2 * kBarApothem * std::tan(kPi / float(sides)); }
// The height of a label's cell: the face's aspect at the atlas's width.
int cellHeight(int sides) { return int(std::lround(float(kAtlasWidth) * faceWidth(sides) / (2 * kBarHalfLength))); }

struct Cell {
    int y = 0, height = 0;
};

// The label cells in the atlas, bar by bar, side by side.
std::vector<std::vector<Cell>> labelCells(int& atlasHeight) {
    std::vector<std::vector<Cell>> cells;
    int y = kCapRows;
    for (const BarSpec& b : barSpecs()) {
        std::vector<Cell> row;
        const int h = cellHeight(int(b.labels.size()));
        for (size_t i = 0; i < b.labels.size(); ++i) {
            row.push_back({y, h});
            y += h;
        }
        cells.push_back(row);
    }
    atlasHeight = (y + 15) / 16 * 16;
    return cells;
}

const Rgba kBarFace{46, 34, 30, 255};
const Rgba kBarEdge{120, 84, 40, 255};
const Rgba kGold{255, 206, 100, 255};

Image barAtlas() {
    int height = 0;
    const auto cells = labelCells(height);
    Image img(kAtlasWidth, height, kBarEdge);
    const auto& bars = barSpecs();
    for (size_t b = 0; b < bars.size(); ++b)
        for (size_t i = 0; i < bars[b].labels.size(); ++i) {
            const Cell& c = cells[b][i];
            img.fillRect(0, c.y, kAtlasWidth, c.height, kBarFace);
            img.fillRect(0, c.y, kAtlasWidth, 2, kBarEdge);
            img.fillRect(0, c.y + c.height - 2, kAtlasWidth, 2, kBarEdge);
            const std::string text = bars[b].labels[i];
            const int scale = std::max(1, std::min(3, (c.height - 6) / 8));
            int width = 0;
            for (char ch : text) width += letterAdvance(ch) * scale;
            const int x = (kAtlasWidth - width) / 2, y = c.y + (c.height - 7 * scale) / 2;
            drawText(img, x + 1, y + 1, text, scale, {20, 10, 5, 255});
            drawText(img, x, y, text, scale, kGold);
        }
    return img;
}

UvRect uvOf(int x, int y, int w, int h, int atlasW, int atlasH) {
    return {float(x) / float(atlasW), float(y) / float(atlasH), float(x + w) / float(atlasW),
            float(y + h) / float(atlasH)};
}

// A flat four-corner face, its triangles wound so that it faces outward; uv's v0 is the top.
void face(MeshData& m, const Vec3& centre, const Vec3& right, const Vec3& up, const Vec3& outward, const UvRect& uv) {
    const uint32_t base = uint32_t(m.positions.size());
    const Vec3 corners[4] = {centre - right - up, centre + right - up, centre + right + up, centre - right + up};
    const std::array<float, 2> uvs[4] = {{uv.u0, uv.v1}, {uv.u1, uv.v1}, {uv.u1, uv.v0}, {uv.u0, uv.v0}};
    const Vec3 n = normalize(outward);
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(corners[i]);
        m.normals.push_back(n);
        m.uvs.push_back(uvs[i]);
    }
    const bool outwards = dot(cross(corners[1] - corners[0], corners[2] - corners[0]), n) >= 0;
    if (outwards) m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// The same face cut into nx by ny cells: the 2001 pipeline lights per vertex, so a wide floor
// under a narrow spot needs vertices inside the cone.
void gridFace(MeshData& m, const Vec3& centre, const Vec3& right, const Vec3& up, const Vec3& outward, const UvRect& uv,
              int nx, int ny) {
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const float x0 = float(i) / float(nx), x1 = float(i + 1) / float(nx);
            const float y0 = float(j) / float(ny), y1 = float(j + 1) / float(ny);
            const Vec3 c = centre + right * ((x0 + x1) - 1) + up * ((y0 + y1) - 1);
            const UvRect cell{uv.u0 + (uv.u1 - uv.u0) * x0, uv.v0 + (uv.v1 - uv.v0) * (1 - y1),
                              uv.u0 + (uv.u1 - uv.u0) * x1, uv.v0 + (uv.v1 - uv.v0) * (1 - y0)};
            face(m, c, right / float(nx), up / float(ny), outward, cell);
        }
}

// A flat polygon (a fan from its centre) facing outward.
void polygon(MeshData& m, const Vec3& centre, const std::vector<Vec3>& ring, const Vec3& outward,
             const std::vector<std::array<float, 2>>& ringUv, std::array<float, 2> centreUv) {
    const uint32_t c = uint32_t(m.positions.size());
    const Vec3 n = normalize(outward);
    m.positions.push_back(centre);
    m.normals.push_back(n);
    m.uvs.push_back(centreUv);
    for (size_t i = 0; i < ring.size(); ++i) {
        m.positions.push_back(ring[i]);
        m.normals.push_back(n);
        m.uvs.push_back(ringUv[i]);
    }
    for (uint32_t i = 0; i < uint32_t(ring.size()); ++i) {
        const uint32_t a = c + 1 + i, b = c + 1 + (i + 1) % uint32_t(ring.size());
        const bool out = dot(cross(m.positions[a] - centre, m.positions[b] - centre), n) >= 0;
        if (out) m.indices.insert(m.indices.end(), {c, a, b});
        else m.indices.insert(m.indices.end(), {c, b, a});
    }
}

// The bar at rest stands upright (its length along y); the menu turns it by a quarter about
// z, which lays -y along +x, and steps it about x from entry to entry, each step down taking
// its top away from the camera. Entry k faces the camera after k steps down: entry k + 1
// lies under it on the bar and the last one (BACK) above the first. The labels run along -y.
MeshData barMesh(int b) {
    int atlasH = 0;
    const auto cells = labelCells(atlasH);
    const BarSpec& spec = barSpecs()[size_t(b)];
    const int n = int(spec.labels.size());
    const float half = faceWidth(n) / 2;
    MeshData m;
    for (int k = 0; k < n; ++k) {
        const float a = 2 * kPi * float(k) / float(n);
        const Vec3 normal{-std::sin(a), 0, -std::cos(a)};
        const Vec3 up{-std::cos(a), 0, std::sin(a)};
        const Cell& c = cells[size_t(b)][size_t(k)];
        face(m, normal * kBarApothem, Vec3{0, -kBarHalfLength, 0}, up * -half, normal,
             uvOf(0, c.y, kAtlasWidth, c.height, kAtlasWidth, atlasH));
    }
    // The two ends.
    const float rim = kBarApothem / std::cos(kPi / float(n));
    for (float end : {-kBarHalfLength, kBarHalfLength}) {
        std::vector<Vec3> ring;
        std::vector<std::array<float, 2>> uv;
        for (int k = 0; k < n; ++k) {
            const float a = 2 * kPi * (float(k) + 0.5f) / float(n);
            ring.push_back({-std::sin(a) * rim, end, -std::cos(a) * rim});
            uv.push_back({0.5f, 4.0f / float(atlasH)});
        }
        polygon(m, {0, end, 0}, ring, {0, end, 0}, uv, {0.5f, 8.0f / float(atlasH)});
    }
    return m;
}

// ---- Materials and nodes.

nlohmann::json material(const std::string& name, const std::string& texture) {
    nlohmann::json d3d = {{"diffuse", {1, 1, 1, 1}},
                          {"ambient", {1, 1, 1, 1}},
                          {"specular", {0, 0, 0, 0}},
                          {"emissive", {0, 0, 0, 0}},
                          {"power", 0}};
    return {{"name", name},
            {"extras",
             {{"d3dMaterial", d3d},
              {"lighting", true},
              {"fog", true},
              {"renderState", "NERS_1LT"},
              {"textures", {texture}}}}};
}

void meshNode(glb::Document& doc, const std::string& name, const MeshData& mesh, int mat, const Vec3& at) {
    const int m = doc.add("meshes", {{"name", name}, {"primitives", {primitive(doc, mesh, mat)}}});
    nlohmann::json n = node(name, at);
    n["mesh"] = m;
    doc.addRoot(doc.add("nodes", n));
}

void save(Output& out, const glb::Document& doc, const std::string& stem) {
    std::string error;
    if (!doc.write(out.classic / "models" / "x" / (stem + ".glb"), error)) reportFailure(out, error);
}

// A door panel in the plane z = 0 of its node, facing the camera.
MeshData doorPanel(float x0, float y0, float x1, float y1, const UvRect& uv) {
    MeshData m;
    face(m, {(x0 + x1) / 2, (y0 + y1) / 2, 0}, {(x1 - x0) / 2, 0, 0}, {0, (y1 - y0) / 2, 0}, {0, 0, -1}, uv);
    // A thin rim along the edges, so that the door shows its thickness when it moves.
    m.box({x0, y0, 0}, {x1, y0 + 0.03f, 0.06f}, {0, 0.95f, 1, 1});
    m.box({x0, y1 - 0.03f, 0}, {x1, y1, 0.06f}, {0, 0.95f, 1, 1});
    return m;
}

// A disc in the plane z = 0 facing -z, with uv from its square.
MeshData disc(float radius, int segments, float z = 0) {
    MeshData m;
    std::vector<Vec3> ring;
    std::vector<std::array<float, 2>> uv;
    for (int k = 0; k < segments; ++k) {
        const float a = 2 * kPi * float(k) / float(segments);
        ring.push_back({radius * std::cos(a), radius * std::sin(a), z});
        uv.push_back({0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a)});
    }
    polygon(m, {0, 0, z}, ring, {0, 0, -1}, uv, {0.5f, 0.5f});
    return m;
}

void writeOptions(Output& out) {
    glb::Document doc;
    const int doors = doc.add("materials", material("menu_doors", "menu_doors.bmp"));
    const int title = doc.add("materials", material("menu_title", "menu_title.tga"));
    const int bars = doc.add("materials", material("menu_bars", "menu_bars.tga"));
    const int street = doc.add("materials", material("menu_street", "menu_street.bmp"));
    const int knobs = doc.add("materials", material("menu_knob", "menu_knob.tga"));

    // The doors: the upper and lower halves in front, the two side doors behind them.
    meshNode(doc, "porta01", doorPanel(-3.4f, 0, 3.4f, 2.25f, {0, 0, 1, 0.5f}), doors, {0, 1.15f, -0.3f});
    meshNode(doc, "porta02", doorPanel(-3.4f, -2.25f, 3.4f, 0, {0, 0.5f, 1, 1}), doors, {0, 1.15f, -0.3f});
    meshNode(doc, "porta03", doorPanel(0, -2.25f, 3.4f, 2.25f, {0.5f, 0, 1, 0.94f}), doors, {0, 1.15f, -0.25f});
    meshNode(doc, "porta04", doorPanel(-3.4f, -2.25f, 0, 2.25f, {0, 0, 0.5f, 0.94f}), doors, {0, 1.15f, -0.25f});
    // The title hangs from its node, which it swings about.
    MeshData plate;
    face(plate, {0, -0.3f, 0}, {0.95f, 0, 0}, {0, 0.235f, 0}, {0, 0, -1}, {0, 0, 1, 1});
    meshNode(doc, "titolo", plate, title, {0, 2.6f, -0.8f});
    for (size_t b = 0; b < barSpecs().size(); ++b)
        if (std::string(barSpecs()[b].file) == "options")
            meshNode(doc, barSpecs()[b].node, barMesh(int(b)), bars, kBarAt);

    // The street behind the doors: a house, the road and the pavement.
    MeshData house;
    gridFace(house, {0, 1.6f, 5}, {5, 0, 0}, {0, 1.6f, 0}, {0, 0, -1}, {0, 0, 1, 0.5f}, 10, 4);
    meshNode(doc, "casa01", house, street, {});
    MeshData road;
    gridFace(road, {0, 0, 3.0f}, {6, 0, 0}, {0, 0, 2.5f}, {0, 1, 0}, {0, 0.5f, 1, 0.75f}, 12, 5);
    meshNode(doc, "strada01", road, street, {});
    MeshData pavement;
    gridFace(pavement, {0, 0.02f, 0.0f}, {6, 0, 0}, {0, 0, 0.5f}, {0, 1, 0}, {0, 0.75f, 1, 1}, 12, 1);
    meshNode(doc, "marciapied", pavement, street, {});

    // The knob panel: a base plate and a knob with a pointer, both about their node.
    MeshData base;
    base.box({-0.17f, -0.15f, 0.01f}, {0.17f, 0.15f, 0.05f}, {0.5f, 0, 1, 1});
    meshNode(doc, "basebotton", base, knobs, {});
    MeshData knob = disc(0.11f, 16, -0.04f);
    for (auto& uv : knob.uvs) uv[0] *= 0.5f; // the knob's face is the atlas's left half
    meshNode(doc, "bottone01", knob, knobs, {});
    save(out, doc, "options");
}

// A model with one three-sided bar (the two-player build's players and controls pages).
void writeSmallBar(Output& out, size_t b) {
    glb::Document doc;
    const int bars = doc.add("materials", material("menu_bars", "menu_bars.tga"));
    meshNode(doc, barSpecs()[b].node, barMesh(int(b)), bars, kBarAt);
    save(out, doc, barSpecs()[b].file);
}

void writeGauge(Output& out) {
    glb::Document doc;
    const int mat = doc.add("materials", material("menu_gauge", "menu_gauge.tga"));
    MeshData body = disc(0.1f, 24, 0.012f);
    for (auto& uv : body.uvs) uv = {0.75f + (uv[0] - 0.5f) * 0.4f, 0.75f + (uv[1] - 0.5f) * 0.4f};
    meshNode(doc, "body", body, mat, {});
    MeshData dial = disc(0.088f, 24, 0);
    for (auto& uv : dial.uvs) uv = {uv[0] * 0.5f, uv[1] * 0.5f};
    meshNode(doc, "dial", dial, mat, {});
    // The needle points down to the right at 0 and turns anticlockwise over three quarters
    // (the menu turns it by the needle's value backwards about z).
    MeshData needle;
    const Vec3 tip = Vec3{0.7071f, -0.7071f, 0} * 0.078f, across = Vec3{0.7071f, 0.7071f, 0} * 0.006f;
    face(needle, tip * 0.45f + Vec3{0, 0, -0.008f}, tip * 0.55f, across, {0, 0, -1}, {0.5f, 0.5f, 0.55f, 0.55f});
    meshNode(doc, "needle", needle, mat, {});
    save(out, doc, "menu_gauge");
}

// ---- Textures.

Image doorsTexture() {
    Image img(256, 256, {58, 62, 72, 255});
    Random rnd(31);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.set(x, y, shade(img.at(x, y), rnd.range(-6, 6) + (y % 32 < 2 ? -20 : 0)));
    for (int x = 0; x < 256; x += 32) img.fillRect(x, 0, 1, 256, {40, 42, 50, 255});
    // Rivets along the bands; the door's edge strip at the bottom rows.
    for (int y = 8; y < 240; y += 32)
        for (int x = 16; x < 256; x += 32) img.fillRect(x - 1, y - 1, 3, 3, {150, 150, 160, 255});
    img.fillRect(0, 243, 256, 13, {110, 84, 40, 255});
    return img;
}

Image titleTexture() {
    Image img(512, 128, {30, 16, 12, 255});
    img.frameRect(0, 0, 512, 128, {180, 120, 50, 255});
    img.frameRect(4, 4, 504, 120, {120, 70, 30, 255});
    const std::string text = "THE VORN";
    int width = 0;
    for (char c : text) width += letterAdvance(c) * 9;
    drawText(img, (512 - width) / 2 + 4, 36, text, 9, {60, 10, 0, 255});
    drawText(img, (512 - width) / 2, 32, text, 9, {240, 110, 30, 255});
    return img;
}

Image streetTexture() {
    Image img(128, 256, {120, 60, 46, 255}); // top half: the house's bricks
    for (int row = 0; row < 16; ++row)
        for (int col = -1; col < 8; ++col) {
            const int x = col * 16 + (row % 2 ? 8 : 0), y = row * 8;
            img.fillRect(x + 1, y + 1, 15, 7, {uint8_t(150 + (row * 7 + col * 13) % 30), 70, 52, 255});
        }
    img.fillRect(0, 128, 128, 64, {52, 52, 56, 255}); // the road
    for (int x = 8; x < 128; x += 32) img.fillRect(x, 158, 16, 4, {220, 220, 200, 255});
    img.fillRect(0, 192, 128, 64, {150, 148, 140, 255}); // the pavement
    for (int x = 0; x < 128; x += 32) img.fillRect(x, 192, 1, 64, {110, 108, 100, 255});
    return img;
}

Image knobTexture() {
    Image img(128, 64, {0, 0, 0, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 31.5f;
            const uint8_t v = uint8_t(std::clamp(190 - int(90 * d), 0, 255));
            img.set(x, y, {v, uint8_t(v / 3), uint8_t(v / 4), 255});
        }
    img.fillRect(30, 4, 4, 24, {250, 240, 220, 255}); // the pointer, up at angle 0
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x) img.set(x, y, {70, 72, 80, 255});
    img.frameRect(64, 0, 64, 64, {40, 40, 46, 255});
    return img;
}

Image gaugeTexture() {
    Image img(128, 128, {30, 30, 34, 255});
    // The dial in the top-left quarter: a cream face with a scale from -45 degrees (down to
    // the right) anticlockwise over 270 degrees, red towards its end.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) - 31.5f, dy = 31.5f - float(y);
            const float d = std::hypot(dx, dy) / 31.5f;
            if (d > 1) continue;
            Rgba c{232, 226, 206, 255};
            float a = std::atan2(dy, dx) * 180 / kPi; // anticlockwise from +x
            float along = a + 45;                     // anticlockwise from the scale's start
            while (along < 0) along += 360;
            if (d > 0.72f && d < 0.9f && along <= 270 && std::fmod(along, 27.0f) < 4) c = {40, 40, 40, 255};
            if (d > 0.8f && d < 0.92f && along >= 216 && along <= 270) c = {200, 40, 30, 255};
            img.set(x, y, c);
        }
    img.fillRect(64, 64, 8, 8, {220, 40, 30, 255});  // the needle's colour
    img.fillRect(70, 70, 52, 52, {24, 24, 28, 255}); // the body
    img.frameRect(70, 70, 52, 52, {120, 100, 60, 255});
    return img;
}

// The dark panel's frame: a 64 x 64 rounded frame at the right of a 256 x 128 texture whose
// alpha the menu's panels take (their colour is black).
// The shade under the players' 3D markers on the staged selection: one soft round spot per
// player, side by side (player p uses the p-th quarter).
Image markerMask() {
    Image img(256, 64, {0, 0, 0, 0});
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float dx = (float(x) + 0.5f - 32) / 28, dy = (float(y) + 0.5f - 32) / 28;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = std::clamp(1.2f * (1 - d), 0.0f, 1.0f);
                img.set(64 * p + x, y, {0, 0, 0, uint8_t(std::lround(a * 255))});
            }
    return img;
}

Image panelTexture() {
    Image img(256, 128, {255, 255, 255, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float ex = std::max(0.0f, std::max(24.0f - float(x), float(x) - 39.0f));
            const float ey = std::max(0.0f, std::max(24.0f - float(y), float(y) - 39.0f));
            const float d = std::hypot(ex, ey) / 24.0f; // 0 inside, 1 at the outer edge
            const float a = d >= 1 ? 0.0f : d < 0.6f ? 1.0f : 1.0f - (d - 0.6f) / 0.4f;
            img.set(192 + x, y, {255, 255, 255, uint8_t(std::lround(235 * a))});
        }
    return img;
}

Image copyrightPicture() {
    const std::string text = "(C) 2001 HARNOX - REMASTER";
    int width = 0;
    for (char c : text) width += letterAdvance(c) * 2;
    Image img(width + 8, 20, {0, 0, 0, 0});
    drawText(img, 4, 3, text, 2, {230, 230, 230, 255});
    return img;
}

} // namespace

void addLightBeam(Image& omisc) {
    // A cone from the region's top-right corner towards its lower left, widening as it goes.
    for (int y = 91; y <= 168; ++y)
        for (int x = 0; x < 80; ++x) {
            const float s = float(x) / 79.0f, t = float(y - 91) / 77.0f;
            const float along = ((1 - s) + t) / 2;             // 0 at the source, 1 at the far corner
            const float off = std::fabs((1 - s) - t) / 1.414f; // distance from the axis
            const float width = 0.05f + 0.3f * along;
            // Dark at the region's left and bottom edges, so that the quad's own edges never show,
            // and faded in from the source corner: the menu places that corner inside the screen,
            // where a shaft at full strength would end in a hard cut.
            const float edge = std::clamp(std::min(s, 1 - t) / 0.25f, 0.0f, 1.0f);
            const float in = std::clamp(along / 0.22f, 0.0f, 1.0f);
            const float a =
                std::clamp(1 - off / width, 0.0f, 1.0f) * (1 - 0.6f * along) * edge * in * in * (3 - 2 * in);
            const uint8_t v = uint8_t(std::lround(110 * a * a));
            omisc.set(x, y, {v, uint8_t(v * 0.92f), uint8_t(v * 0.75f), 255});
        }
}

std::vector<ClassicTexture> menuTextures() {
    std::vector<ClassicTexture> t;
    t.push_back({"menu_bars.tga", barAtlas(), false});
    t.push_back({"menu_doors.bmp", doorsTexture(), true});
    t.push_back({"menu_title.tga", titleTexture(), false});
    t.push_back({"menu_street.bmp", streetTexture(), true});
    t.push_back({"menu_knob.tga", knobTexture(), false});
    t.push_back({"menu_gauge.tga", gaugeTexture(), false});
    t.push_back({"menu_ui.png", panelTexture(), false});
    return t;
}

nlohmann::json menuStrings(bool it) {
    struct Text {
        const char* key;
        const char* en;
        const char* it;
    };
    static const Text texts[] = {
        {"menu.press_any_key_to_start", "PRESS ANY KEY TO START", "PREMI UN TASTO PER INIZIARE"},
        {"menu.loading", "LOADING", "CARICAMENTO"},
        {"menu.press_a_key", "PRESS A KEY", "PREMI UN TASTO"},
        {"menu.back", "BACK", "INDIETRO"},
        {"menu.network_title", "NETWORK GAME", "GIOCO IN RETE"},
        {"menu.server", "SERVER", "SERVER"},
        {"menu.client", "CLIENT", "CLIENT"},
        {"menu.network_unavailable", "THE NETWORK GAME IS NOT AVAILABLE", "IL GIOCO IN RETE NON E' DISPONIBILE"},
        {"menu.not_in_demo", "NOT IN THE DEMO", "NON NELLA DEMO"},
        {"menu.press_punch_to_select", "PRESS PUNCH TO SELECT", "PREMI PUGNO PER SCEGLIERE"},
        {"menu.power", "POWER", "FORZA"},
        {"menu.speed", "SPEED", "VELOCITA'"},
        {"menu.technique", "TECHNIQUE", "TECNICA"},
        {"menu.not_available", "NOT AVAILABLE", "NON DISPONIBILE"},
        {"menu.in_demo", "IN THE DEMO", "NELLA DEMO"},
        {"menu.difficulty", "DIFFICULTY", "DIFFICOLTA'"},
        {"menu.lives", "LIVES", "VITE"},
        {"menu.credits", "CREDITS", "CREDITI"},
        {"menu.violence", "VIOLENCE", "VIOLENZA"},
        {"menu.language", "LANGUAGE", "LINGUA"},
        {"menu.language_name", "ENGLISH", "ITALIANO"},
        {"menu.check_updates", "CHECK FOR UPDATES", "CERCA AGGIORNAMENTI"},
        {"menu.send_stats", "SEND STATISTICS", "INVIA STATISTICHE"},
        {"menu.difficulty_easy", "EASY", "FACILE"},
        {"menu.difficulty_normal", "NORMAL", "NORMALE"},
        {"menu.difficulty_hard", "HARD", "DIFFICILE"},
        {"menu.on", "ON", "SI"},
        {"menu.off", "OFF", "NO"},
        {"menu.level_minimum", "MINIMUM", "MINIMO"},
        {"menu.level_low", "LOW", "BASSO"},
        {"menu.level_medium", "MEDIUM", "MEDIO"},
        {"menu.level_high", "HIGH", "ALTO"},
        {"menu.level_maximum", "MAXIMUM", "MASSIMO"},
        {"menu.video_mode", "VIDEO MODE", "MODO VIDEO"},
        {"menu.video_mode_hint", "UP AND DOWN CHOOSE, ENTER TAKES", "SU E GIU' SCELGONO, INVIO CONFERMA"},
        {"menu.fullscreen", "FULL SCREEN", "SCHERMO INTERO"},
        {"menu.windowed", "WINDOW", "FINESTRA"},
        {"menu.widescreen", "WIDESCREEN", "SCHERMO LARGO"},
        {"menu.texture_detail", "TEXTURE DETAIL", "DETTAGLIO TEXTURE"},
        {"menu.atmosphere_detail", "ATMOSPHERE", "ATMOSFERA"},
        {"menu.lights_detail", "LIGHTS", "LUCI"},
        {"menu.shadows_detail", "SHADOWS", "OMBRE"},
        {"menu.brightness", "BRIGHTNESS", "LUMINOSITA'"},
        {"menu.contrast", "CONTRAST", "CONTRASTO"},
        {"menu.music_volume", "MUSIC VOLUME", "VOLUME MUSICA"},
        {"menu.controls_title_1", "PLAYER 1 CONTROLS", "COMANDI GIOCATORE 1"},
        {"menu.controls_title_2", "PLAYER 2 CONTROLS", "COMANDI GIOCATORE 2"},
        {"menu.controls_title_3", "PLAYER 3 CONTROLS", "COMANDI GIOCATORE 3"},
        {"menu.controls_title_4", "PLAYER 4 CONTROLS", "COMANDI GIOCATORE 4"},
        {"menu.keyboard", "KEYBOARD", "TASTIERA"},
        {"menu.joypad", "JOYPAD", "JOYPAD"},
        {"menu.up", "UP", "SU"},
        {"menu.down", "DOWN", "GIU'"},
        {"menu.right", "RIGHT", "DESTRA"},
        {"menu.left", "LEFT", "SINISTRA"},
        {"menu.superblow", "SUPER BLOW", "SUPER COLPO"},
        {"menu.punch", "PUNCH", "PUGNO"},
        {"menu.kick", "KICK", "CALCIO"},
        {"menu.jump", "JUMP", "SALTO"},
        {"menu.backjump", "BACK JUMP", "SALTO INDIETRO"},
        {"menu.run", "RUN", "CORSA"},
        {"menu.pause", "PAUSE", "PAUSA"},
        {"menu.joy_up", "STICK UP", "LEVA SU"},
        {"menu.joy_down", "STICK DOWN", "LEVA GIU'"},
        {"menu.joy_right", "STICK RIGHT", "LEVA DESTRA"},
        {"menu.joy_left", "STICK LEFT", "LEVA SINISTRA"},
        {"menu.press_any_key_to_continue", "PRESS ANY KEY TO CONTINUE", "PREMI UN TASTO PER CONTINUARE"},
        {"exitmenu.title", "WHAT DO YOU WANT TO DO?", "COSA VUOI FARE?"},
        {"exitmenu.continue", "- CONTINUE TO PLAY", "- CONTINUA A GIOCARE"},
        {"exitmenu.options", "- EXIT TO OPTIONS MENU", "- ESCI AL MENU DELLE OPZIONI"},
        {"exitmenu.windows", "- EXIT TO THE DESKTOP", "- ESCI AL DESKTOP"},
        {"update.installed", "UPDATE {v} INSTALLED", "AGGIORNAMENTO {v} INSTALLATO"},
        {"update.install_failed", "THE UPDATE COULD NOT BE INSTALLED", "L'AGGIORNAMENTO NON E' STATO INSTALLATO"},
        {"update.downloading", "DOWNLOADING {v}: {a} OF {b} MB", "SCARICAMENTO {v}: {a} DI {b} MB"},
        {"update.ready_line", "UPDATE {v} READY: IT INSTALLS AT THE NEXT START",
         "AGGIORNAMENTO {v} PRONTO: SI INSTALLA AL PROSSIMO AVVIO"},
        {"update.download_failed", "THE DOWNLOAD OF {v} FAILED", "LO SCARICAMENTO DI {v} NON E' RIUSCITO"},
        {"update.available", "UPDATE {v} AVAILABLE", "AGGIORNAMENTO {v} DISPONIBILE"},
        {"update.ready", "UPDATE {v} READY", "AGGIORNAMENTO {v} PRONTO"},
        {"update.size", "{a} MB TO DOWNLOAD", "{a} MB DA SCARICARE"},
        {"update.ready_info", "THE GAME STARTS AGAIN TO INSTALL IT", "IL GIOCO RIPARTE PER INSTALLARLO"},
        {"update.download", "DOWNLOAD", "SCARICA"},
        {"update.restart", "RESTART NOW", "RIAVVIA ORA"},
        {"update.later", "LATER", "PIU' TARDI"},
    };
    nlohmann::json out = nlohmann::json::object();
    for (const Text& t : texts) out[t.key] = it ? t.it : t.en;
    return out;
}

void writeMenu(Output& out) {
    writeOptions(out);
    writeSmallBar(out, 5);
    writeSmallBar(out, 6);
    writeGauge(out);
    writeFile(out, out.remaster / "textures" / "title_copyright.png", pngBytes(copyrightPicture()));
    // The hero selection staged in the first stage, on its second checkpoint's ground with
    // the car and the gate behind the heroes, in a lighting of its own (the modern pipeline
    // lays it over the stage's look).
    writeFile(out, out.remaster / "textures" / "marker_mask.png", pngBytes(markerMask()));
    writeJson(out, out.remaster / "ui" / "selection.json",
              {{"stage", "stage1"},
               {"place", {0, 0, 14}},
               {"yaw", 0},
               {"spot", 0.8},
               {"beam", 0.5},
               {"hide", nlohmann::json::array({"crate01"})},
               {"marker", {{"shade", 0.5}, {"mask", "marker_mask.png"}, {"maskPad", 2}}},
               {"lighting", {{"exposure", 1.15}, {"ambient", 1.1}, {"vignette", 0.3}, {"ssao", 1.4}}}});
    // The heroes' traits and their selection clips (gamedata names keep their capitals).
    struct Traits {
        const char* file;
        const char* name;
        int power, speed, technique;
    };
    const Traits heroes[4] = {
        {"Max", "MAX", 2, 3, 3}, {"Alfred", "ALFRED", 4, 1, 3}, {"Bruce", "BRUCE", 3, 3, 2}, {"Lisa", "LISA", 1, 4, 3}};
    for (const Traits& h : heroes) {
        const nlohmann::json doc = {
            {"traits", {{"name", h.name}, {"power", h.power}, {"speed", h.speed}, {"technique", h.technique}}},
            {"anims",
             {{{"index", 0}, {"start", 0}, {"end", 0.833}, {"hitTime", 0.7}},
              {{"index", 38}, {"start", 0}, {"end", 1.5}}}}};
        writeJson(out, out.classic / "gamedata" / "raw" / "characters" / (std::string(h.file) + ".raw.json"), doc);
    }
}

} // namespace vorn::assetgen

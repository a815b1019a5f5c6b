// The reader over mutated copies of a good .glb: truncations, flipped bytes and changed
// numbers in the document. Every read must end in a result or a reported error, never
// read outside the file, and a model that loads must hold only indices that fit it.
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/animation.h"
#include "scene/gltf_fixtures.h"
#include "support/test_support.h"

using namespace vorn;
using nlohmann::json;

namespace {

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string glbFrom(std::string text, const std::string& bin) {
    while (text.size() % 4) text.push_back(' ');
    std::string out = "glTF";
    putLe32(out, 2);
    putLe32(out, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    putLe32(out, uint32_t(text.size()));
    putLe32(out, 0x4E4F534Au);
    out += text;
    putLe32(out, uint32_t(bin.size()));
    putLe32(out, 0x004E4942u);
    out += bin;
    return out;
}

struct Outcome {
    int loaded = 0, refused = 0, thrown = 0;
};

// Reads one file and checks what a loaded model promises its users.
void readAndCheck(const std::filesystem::path& path, Outcome& o, const std::string& what) {
    scene::Model m;
    scene::ModelBuffers b;
    bool ok = false;
    try {
        ok = m.readGltf(path, b);
    } catch (const std::exception&) {
        ++o.thrown; // a mistyped extras value: the caller's error
        EXPECT_TRUE(m.nodes.empty() && b.parts.empty()) << what;
        return;
    }
    if (!ok) {
        ++o.refused;
        EXPECT_TRUE(m.nodes.empty() && m.meshes.empty() && b.parts.empty()) << what;
        return;
    }
    ++o.loaded;
    for (const auto& p : b.parts) {
        ASSERT_LT(size_t(p.mesh), m.meshes.size()) << what;
        for (uint32_t i : p.indices) ASSERT_LT(i, p.vertices.size()) << what;
        ASSERT_TRUE(p.cor.empty() || p.cor.size() == p.vertices.size()) << what;
        ASSERT_TRUE(p.morph.empty() || p.morph.size() == p.vertices.size()) << what;
    }
    for (const auto& n : m.nodes) {
        ASSERT_LT(n.mesh, int(m.meshes.size())) << what;
        ASSERT_LT(n.skin, int(m.skins.size())) << what;
        for (int c : n.children) ASSERT_LT(size_t(c), m.nodes.size()) << what;
    }
    for (const auto& s : m.skins) {
        ASSERT_EQ(s.joints.size(), s.inverseBinds.size()) << what;
        for (int j : s.joints) ASSERT_LT(size_t(j), m.nodes.size()) << what;
    }
    for (const auto& mesh : m.meshes)
        for (const auto& part : mesh.parts) ASSERT_LT(part.material, int(m.materials.size())) << what;
    // The model must also be safe to pose.
    scene::Pose pose = m.restPose();
    for (const auto& a : m.animations) {
        for (const auto& c : a.channels) ASSERT_LT(size_t(c.node), m.nodes.size()) << what;
        for (float t : {-1.0f, 0.3f, 0.5f, 100.0f}) {
            scene::sampleAnimation(m, a, t, pose);
            scene::blendAnimation(m, a, t, 0.5f, pose);
        }
    }
    m.computeMatrices(pose, Mat4());
}

// Every number in the document, by its JSON pointer.
void numberPaths(const json& v, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
    if (v.is_number()) out.push_back(at);
    if (v.is_object())
        for (auto it = v.begin(); it != v.end(); ++it) numberPaths(*it, at / it.key(), out);
    if (v.is_array())
        for (size_t i = 0; i < v.size(); ++i) numberPaths(v[i], at / i, out);
}

} // namespace

TEST(GltfFuzz, MutatedFilesNeverReadOutOfBounds) {
    const std::string good = test::featureDocument().bytes();
    const size_t jsonLength = le32(good, 12);
    const std::string text = good.substr(20, jsonLength);
    const std::string bin = good.substr(20 + jsonLength + 8);
    test::TempDir dir;
    const auto path = dir / "models" / "fuzz.glb";
    std::filesystem::create_directories(path.parent_path());
    test::LogCapture quiet; // thousands of refusals
    Outcome o;
    auto run = [&](const std::string& bytes, const std::string& what) {
        dir.write("models/fuzz.glb", bytes);
        readAndCheck(path, o, what);
    };

    run(good, "the good file");
    ASSERT_EQ(o.loaded, 1);

    // Truncations: through the header, the JSON and the buffer.
    for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 37)) run(good.substr(0, n), "cut at " + std::to_string(n));

    // Flipped bytes anywhere, from a fixed seed.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < 600; ++i) {
        std::string bytes = good;
        const size_t at = next() % bytes.size();
        bytes[at] = char(uint8_t(bytes[at]) ^ uint8_t(1u << (next() % 8)));
        run(bytes, "flipped byte " + std::to_string(at));
    }

    // Every number of the document set to values that point elsewhere.
    const json doc = json::parse(text);
    std::vector<json::json_pointer> paths;
    numberPaths(doc, json::json_pointer(), paths);
    ASSERT_GT(paths.size(), 100u);
    const json values[] = {-1, 0, 1, 2, 5, 255, 65535, 2147483647, 4294967295u, 1e12, 0.5, "x"};
    for (const auto& p : paths)
        for (const json& v : values) {
            json d = doc;
            d[p] = v;
            run(glbFrom(d.dump(), bin), p.to_string() + " = " + v.dump());
        }
    // Buffer bytes changed under a valid document: indices and joints out of range.
    for (size_t at = 0; at + 4 <= bin.size(); at += 4) {
        std::string b = bin;
        b[at] = char(0xFF);
        b[at + 1] = char(0xFF);
        run(glbFrom(text, b), "buffer word " + std::to_string(at));
    }
    EXPECT_GT(o.loaded, 100);
    EXPECT_GT(o.refused, 100);
    std::cout << "fuzz: " << o.loaded << " loaded, " << o.refused << " refused, " << o.thrown << " raised\n";
}

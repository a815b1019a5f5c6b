// The reader's results on whole files against a plain walk over the same parsed documents:
// every vertex, index, bound, joint box, stream and the skin sample (groups, radii, kept
// points) must come out exactly as a straightforward reading of the file makes them. The
// files: the generated sample hero, a many-box character with blended weights and a real
// rigged figure from the shared data.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "glb/glb_writer.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using scene::Model;
namespace fs = std::filesystem;

namespace {

// Component k of element i as a float: floats as they are, integers normalised or not.
float readFloat(const tinygltf::Model& doc, int accessor, size_t i, int k) {
    const tinygltf::Accessor& a = doc.accessors[size_t(accessor)];
    const tinygltf::BufferView& v = doc.bufferViews[size_t(a.bufferView)];
    const int size = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    const int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    // A byteStride of 0 means the elements are tightly packed, so the step is the element's own
    // size: 12 bytes for three floats.
    const size_t stride = v.byteStride ? v.byteStride : size_t(size * comps);
    // The view's offset and the accessor's offset add up. For tightly packed groups of four
    // unsigned shorts, component 1 of element 2 lies 2 * 8 + 1 * 2 = 18 bytes past their sum.
    const unsigned char* p =
        doc.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset + i * stride + size_t(k * size);
    // The division is done in double and rounded to float once, so a normalised byte of 255 gives
    // exactly 1.
    auto norm = [&](double value, double top) { return a.normalized ? float(value / top) : float(value); };
    switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // The bytes are copied out because p may not be aligned for a float; the integer cases
        // below do the same.
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return norm(p[0], 255.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return norm(s, 65535.0);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        // A float holds whole numbers exactly up to 16777216, and readUint passes through here, so
        // indices and joints must stay within that.
        return float(u);
    }
    // Signed component types end here: the test is marked as failed and the walk goes on with 0.
    default: ADD_FAILURE() << "component type " << a.componentType; return 0;
    }
}

uint32_t readUint(const tinygltf::Model& doc, int accessor, size_t i, int k) {
    return uint32_t(readFloat(doc, accessor, i, k)); // the files' integers are unsigned and not normalised
}

// Answers the accessor's index, or -1 when the primitive lacks the attribute; accessor 0 is valid,
// so callers test for >= 0.
int attributeOf(const tinygltf::Primitive& p, const char* name) {
    auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
}

Vec3 vec3At(const tinygltf::Model& doc, int accessor, size_t i) {
    return {readFloat(doc, accessor, i, 0), readFloat(doc, accessor, i, 1), readFloat(doc, accessor, i, 2)};
}

// Clamps first, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, 1.2 gives 255 and
// -0.1 gives 0. Without the clamp the cast could leave a byte's range.
uint8_t colourByte(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

void grow(Vec3& lo, Vec3& hi, const Vec3& p) {
    // The order of the arguments matters: std::min and std::max answer their first one when the
    // comparison is false, so a coordinate that is not a number leaves the box as it was. An
    // infinite one does widen it.
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// What one part must hold.
struct Part {
    std::vector<scene::ModelVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<std::array<float, 4>> cor;
    // The box starts inside out, low at the top and high at the bottom, so that the first point
    // sets both ends.
    Vec3 lo{scene::kBoundsStart, scene::kBoundsStart, scene::kBoundsStart};
    Vec3 hi{-scene::kBoundsStart, -scene::kBoundsStart, -scene::kBoundsStart};
    // Stays -1 for a part without joints, since only skinned vertices are counted towards it.
    int mainJoint = -1;
    bool skinned = false;
};

struct Expected {
    std::vector<Part> parts;
    std::vector<Vec3> meshLo, meshHi;
    std::vector<scene::SkinPoint> points; // every skinned vertex, parts in order
};

Expected plainReading(const tinygltf::Model& doc) {
    Expected e;
    for (const tinygltf::Mesh& mesh : doc.meshes) {
        // A mesh none of whose primitives can be used keeps lo above hi; expectPlainResults
        // recognises it by that and leaves it out of the model's bounds.
        Vec3 lo{scene::kBoundsStart, scene::kBoundsStart, scene::kBoundsStart}, hi = lo * -1.0f;
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            const int pos = attributeOf(prim, "POSITION");
            // A skipped primitive makes no part at all. The parts are later paired with the
            // reader's by position, so both must leave out the same ones.
            if (pos < 0 || prim.indices < 0) continue;
            const int nrm = attributeOf(prim, "NORMAL"), uv = attributeOf(prim, "TEXCOORD_0"),
                      col = attributeOf(prim, "COLOR_0"), jnt = attributeOf(prim, "JOINTS_0"),
                      wts = attributeOf(prim, "WEIGHTS_0"), cor = attributeOf(prim, "_COR");
            Part part;
            // JOINTS_0 alone makes a part skinned. Without WEIGHTS_0 each vertex hangs wholly on
            // its first joint, through the starting weights 1, 0, 0, 0 below.
            part.skinned = jnt >= 0;
            const size_t n = doc.accessors[size_t(pos)].count;
            std::map<int, int> mainCounts;
            for (size_t i = 0; i < n; ++i) {
                scene::ModelVertex v;
                // The flip comes before grow, so the bounds and the skin points are in the same
                // mirrored space as the stored vertices.
                v.position = scene::flipZ(vec3At(doc, pos, i));
                grow(part.lo, part.hi, v.position);
                if (nrm >= 0) v.normal = scene::flipZ(vec3At(doc, nrm, i));
                if (uv >= 0)
                    for (int k = 0; k < 2; ++k) v.uv[k] = readFloat(doc, uv, i, k);
                if (col >= 0) {
                    const int comps = tinygltf::GetNumComponentsInType(uint32_t(doc.accessors[size_t(col)].type));
                    // A colour of three components gets an alpha of 255.
                    for (int k = 0; k < 4; ++k) v.colour[k] = k < comps ? colourByte(readFloat(doc, col, i, k)) : 255;
                }
                if (part.skinned) {
                    std::array<int, 4> joints;
                    std::array<float, 4> weights{1, 0, 0, 0};
                    for (int k = 0; k < 4; ++k) {
                        joints[size_t(k)] = int(readUint(doc, jnt, i, k));
                        if (wts >= 0) weights[size_t(k)] = readFloat(doc, wts, i, k);
                    }
                    // The quantiser is the scene code's own, as is flipZ, so these tests take both
                    // as given and check what is fed to them and where the results end up.
                    const scene::QuantizedWeights q = scene::quantizeSkinWeights(joints, weights);
                    v.mainJoint = uint32_t(q.mainJoint);
                    std::memcpy(v.joints, q.joints.data(), 4);
                    std::memcpy(v.weights, q.weights.data(), 4);
                    ++mainCounts[q.mainJoint];
                    scene::SkinPoint sp;
                    sp.position = v.position;
                    for (int k = 0; k < 4; ++k) {
                        // The skin point takes the weight back from its byte, not from the file's
                        // float. Grouping therefore sees rounded weights, and weights that differ
                        // in the file may be equal here.
                        sp.weights[size_t(k)] = float(q.weights[size_t(k)]) / 255.0f;
                        sp.joints[size_t(k)] = q.joints[size_t(k)];
                    }
                    e.points.push_back(sp);
                }
                part.vertices.push_back(v);
            }
            int best = 0; // the lowest of equally common main joints
            // The map goes through the joints in increasing order and only a greater count
            // replaces the best one: with joints 3 and 7 at ten vertices each, 3 stays.
            for (const auto& [joint, count] : mainCounts)
                if (count > best) {
                    best = count;
                    part.mainJoint = joint;
                }
            const size_t count = doc.accessors[size_t(prim.indices)].count;
            for (size_t t = 0; t < count; ++t) part.indices.push_back(readUint(doc, prim.indices, t, 0));
            // Mirroring z turns every triangle's winding round, and swapping its last two corners
            // turns it back. Only whole triangles are touched: of 7 indices, 1 and 2 change
            // places, then 4 and 5, and the last stays where it is.
            for (size_t t = 0; t + 3 <= count; t += 3) std::swap(part.indices[t + 1], part.indices[t + 2]);
            // The _COR values belong to the vertices one for one, so an accessor of another length
            // is left out as a whole. The fourth component is not a coordinate of the flip and is
            // kept as read.
            if (cor >= 0 && doc.accessors[size_t(cor)].count == n)
                for (size_t i = 0; i < n; ++i) {
                    const Vec3 c = scene::flipZ(vec3At(doc, cor, i));
                    part.cor.push_back({c.x, c.y, c.z, readFloat(doc, cor, i, 3)});
                }
            grow(lo, hi, part.lo);
            grow(lo, hi, part.hi);
            e.parts.push_back(std::move(part));
        }
        // Pushed for every mesh, even one without parts, so that a node's mesh index also finds
        // its box here.
        e.meshLo.push_back(lo);
        e.meshHi.push_back(hi);
    }
    return e;
}

struct Group {
    // second is -1 when no other joint weighs enough, and node is -1 when the joint lies beyond
    // the skin's list.
    int joint, second, node;
    float radius;
    std::vector<size_t> kept; // point indices, increasing
};

// The sample as its definition reads, point by point and direction by direction.
std::vector<Group> plainSample(const Model& m, const std::vector<scene::SkinPoint>& points,
                               std::vector<int>& groupOfPoint) {
    // The 27 combinations of -1, 0 and 1 without the zero vector leave 26 directions: 6 along the
    // axes, 12 towards edges and 8 towards corners. Their order does not matter, as the kept
    // points are sorted afterwards.
    std::vector<Vec3> dirs;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c)
                if (a || b || c) dirs.push_back(normalize(Vec3{float(a), float(b), float(c)}));
    // Only the first skin is used, and the caller must have made sure that there is one.
    const Model::Skin& skin = m.skins[0];
    // Maps a pair of main and second joint to its group's index. Groups are numbered in the order
    // their first point appears, not in the order of the keys, and the reader's groups are
    // compared in that order.
    std::map<std::pair<int, int>, int> keys;
    std::vector<Group> groups;
    std::vector<std::vector<size_t>> members;
    for (size_t p = 0; p < points.size(); ++p) {
        const auto& w = points[p].weights;
        // Only a greater weight takes over, so equal ones leave the lowest slot in place: weight
        // bytes 85, 85, 85 give slot 0, whatever the vertex's own mainJoint says.
        int main = 0;
        for (int i = 1; i < 4; ++i)
            if (w[size_t(i)] > w[size_t(main)]) main = i;
        // The second joint needs at least 0.2 of the weight. Byte 51 is 51 / 255 = 0.2 and counts;
        // byte 50 is about 0.196 and does not. Here too the lower slot wins a tie.
        int second = -1;
        for (int i = 0; i < 4; ++i)
            if (i != main && w[size_t(i)] >= 0.2f && (second < 0 || w[size_t(i)] > w[size_t(second)])) second = i;
        const std::pair<int, int> key{points[p].joints[size_t(main)],
                                      second < 0 ? -1 : int(points[p].joints[size_t(second)])};
        auto [it, fresh] = keys.emplace(key, int(groups.size()));
        if (fresh) {
            const int node = size_t(key.first) < skin.joints.size() ? skin.joints[size_t(key.first)] : -1;
            groups.push_back({key.first, key.second, node, 0.0f, {}});
            members.emplace_back();
        }
        // Points are added in rising order, so members[g] is sorted, and a tie in the search below
        // goes to the earliest point.
        members[size_t(it->second)].push_back(p);
        groupOfPoint.push_back(it->second);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const Vec3& d : dirs) {
            // A projection that is not a number, or not above -1e30, is never greater than best,
            // so such a point is not chosen in that direction. If that holds for all members,
            // chosen stays -1 and the direction keeps nothing.
            float best = -1e30f;
            long chosen = -1;
            for (size_t p : members[g])
                if (dot(d, points[p].position) > best) {
                    best = dot(d, points[p].position);
                    chosen = long(p);
                }
            if (chosen >= 0) groups[g].kept.push_back(size_t(chosen));
        }
        // One point is often the farthest in several directions. std::unique removes only
        // neighbours that are equal, so the sort must come first; at most 26 points remain in a
        // group.
        std::sort(groups[g].kept.begin(), groups[g].kept.end());
        groups[g].kept.erase(std::unique(groups[g].kept.begin(), groups[g].kept.end()), groups[g].kept.end());
        // The radius covers all members, not just the kept ones, measured from the joint's origin
        // after its inverse bind matrix. It stays 0 for a joint without such a matrix, and a
        // length that is not a number leaves it unchanged.
        if (size_t(groups[g].joint) < skin.inverseBinds.size())
            for (size_t p : members[g])
                groups[g].radius =
                    std::max(groups[g].radius,
                             length(transformPoint(skin.inverseBinds[size_t(groups[g].joint)], points[p].position)));
    }
    return groups;
}

void expectVec(const Vec3& got, const Vec3& want, const std::string& what) {
    // The comparison is exact, with no tolerance; a NaN would fail even against itself.
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
}

// The first vertex that differs in any byte, with what differs.
void expectVertices(const std::vector<scene::ModelVertex>& got, const std::vector<scene::ModelVertex>& want,
                    const std::string& what) {
    // ASSERT_EQ leaves only this function, and only a function returning void may use it;
    // expectPlainResults returns a size and so uses EXPECT with returns of its own.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // Comparing bytes lets a vertex pass when both sides hold the same NaN, which the
        // comparison by field below would reject.
        if (std::memcmp(&got[i], &want[i], sizeof(scene::ModelVertex)) == 0) continue;
        const std::string at = what + " vertex " + std::to_string(i);
        expectVec(got[i].position, want[i].position, at + " position");
        expectVec(got[i].normal, want[i].normal, at + " normal");
        EXPECT_EQ(got[i].uv[0], want[i].uv[0]) << at;
        EXPECT_EQ(got[i].uv[1], want[i].uv[1]) << at;
        EXPECT_EQ(got[i].mainJoint, want[i].mainJoint) << at;
        EXPECT_EQ(std::memcmp(got[i].colour, want[i].colour, 4), 0) << at << " colour";
        EXPECT_EQ(std::memcmp(got[i].joints, want[i].joints, 4), 0) << at << " joints";
        EXPECT_EQ(std::memcmp(got[i].weights, want[i].weights, 4), 0) << at << " weights";
        return;
    }
}

// Reads the file both ways and compares everything; answers the skin sample's size. With
// trace every skinned model gets its sample and the list of all its points; without, only
// one whose root bone asks for it.
size_t expectPlainResults(const fs::path& path, bool trace, bool asks) {
    SCOPED_TRACE(path.string() + (trace ? " with the trace" : ""));
    // Must be in place before readGltf runs below, since the trace decides which sample and point
    // list the model gets.
    test::ScopedEnv env("VORN_TRACE_BODYLOW", trace ? std::optional<std::string>("1") : std::nullopt);
    tinygltf::TinyGLTF loader;
    tinygltf::Model doc;
    std::string err, warn;
    EXPECT_TRUE(loader.LoadBinaryFromFile(&doc, &err, &warn, path.string())) << err;
    for (const tinygltf::Accessor& a : doc.accessors)
        EXPECT_FALSE(a.sparse.isSparse) << "the plain walk reads no sparse accessor";
    const Expected e = plainReading(doc);

    Model m;
    scene::ModelBuffers b;
    EXPECT_TRUE(m.readGltf(path, b));
    EXPECT_EQ(b.parts.size(), e.parts.size());
    // The parts are paired by index from here on, so differing counts would only compare unrelated
    // parts or run past the end. The 0 also fails the callers that ask for a minimum.
    if (b.parts.size() != e.parts.size()) return 0;
    for (size_t p = 0; p < e.parts.size(); ++p) {
        const std::string what = "part " + std::to_string(p);
        const scene::MeshBuffers& got = b.parts[p];
        // got.mesh and got.part lead from the buffers to the mesh's entry in the model, so a wrong
        // link shows up as wrong bounds or counts, or as an exception from at().
        const scene::GpuMesh& gpu = m.meshes.at(size_t(got.mesh)).parts.at(size_t(got.part));
        expectVertices(got.vertices, e.parts[p].vertices, what);
        EXPECT_EQ(got.indices, e.parts[p].indices) << what;
        EXPECT_EQ(got.cor, e.parts[p].cor) << what;
        EXPECT_EQ(gpu.indexCount, e.parts[p].indices.size()) << what;
        expectVec(gpu.boundsMin, e.parts[p].lo, what + " min");
        expectVec(gpu.boundsMax, e.parts[p].hi, what + " max");
        EXPECT_EQ(gpu.skinned, e.parts[p].skinned) << what;
        EXPECT_EQ(gpu.mainJoint, e.parts[p].mainJoint) << what;
    }
    EXPECT_EQ(m.meshes.size(), e.meshLo.size());
    for (size_t i = 0; i < m.meshes.size() && i < e.meshLo.size(); ++i) {
        expectVec(m.meshes[i].boundsMin, e.meshLo[i], "mesh " + std::to_string(i) + " min");
        expectVec(m.meshes[i].boundsMax, e.meshHi[i], "mesh " + std::to_string(i) + " max");
    }

    // The model's bounds: skinned meshes in bind space, the others placed by the rest pose.
    scene::Pose rest = m.restPose();
    // Fills rest.world, which places the corners of the unskinned meshes below.
    m.computeMatrices(rest, Mat4());
    Vec3 lo{scene::kBoundsStart, scene::kBoundsStart, scene::kBoundsStart}, hi = lo * -1.0f;
    for (size_t n = 0; n < m.nodes.size(); ++n) {
        const int mi = m.nodes[n].mesh;
        // Leaves out nodes without a mesh and meshes whose box never grew, where lo is still above
        // hi.
        if (mi < 0 || !(e.meshLo[size_t(mi)].x <= e.meshHi[size_t(mi)].x)) continue;
        const bool bind = !m.meshes[size_t(mi)].parts.empty() && m.meshes[size_t(mi)].parts[0].skinned;
        // The bits of c pick the low or high end on x, y and z: c = 5 takes high x, low y and high
        // z. All eight corners are needed because a rotated node can make any of them the
        // outermost.
        for (int c = 0; c < 8; ++c) {
            Vec3 corner{(c & 1 ? e.meshHi : e.meshLo)[size_t(mi)].x, (c & 2 ? e.meshHi : e.meshLo)[size_t(mi)].y,
                        (c & 4 ? e.meshHi : e.meshLo)[size_t(mi)].z};
            grow(lo, hi, bind ? corner : transformPoint(rest.world[n], corner));
        }
    }
    expectVec(m.boundsMin, lo, "model min");
    expectVec(m.boundsMax, hi, "model max");

    if (m.skins.empty()) {
        EXPECT_TRUE(m.jointBoxes.empty());
        return 0;
    }
    // Joint boxes: each skin joint that is the main joint of a vertex, in joint order.
    const Model::Skin& skin = m.skins[0];
    // The map is ordered by joint, which gives the order in which the boxes are compared with the
    // reader's.
    std::map<size_t, std::pair<Vec3, Vec3>> boxes;
    for (const Part& part : e.parts)
        if (part.skinned)
            for (const scene::ModelVertex& v : part.vertices) {
                // A main joint beyond the skin's list has neither a node nor an inverse bind to
                // use, so it gets no box.
                if (v.mainJoint >= skin.joints.size()) continue;
                auto [it, fresh] = boxes.try_emplace(v.mainJoint);
                if (fresh) it->second = {Vec3{1e30f, 1e30f, 1e30f}, Vec3{-1e30f, -1e30f, -1e30f}};
                // The box is in the joint's own space: the inverse bind matrix takes the vertex
                // there from bind space.
                grow(it->second.first, it->second.second, transformPoint(skin.inverseBinds[v.mainJoint], v.position));
            }
    EXPECT_EQ(m.jointBoxes.size(), boxes.size());
    size_t k = 0;
    for (const auto& [joint, box] : boxes) {
        if (k >= m.jointBoxes.size()) break;
        const scene::JointBox& got = m.jointBoxes[k++];
        EXPECT_EQ(got.joint, int(joint));
        EXPECT_EQ(got.node, skin.joints[joint]);
        expectVec(got.boxMin, box.first, "joint box " + std::to_string(joint) + " min");
        expectVec(got.boxMax, box.second, "joint box " + std::to_string(joint) + " max");
    }

    // The skin sample, group by group, and every point's group in the trace's list.
    if (!trace && !asks) {
        EXPECT_TRUE(m.skinGroups.empty());
        EXPECT_TRUE(m.skinSample.empty());
        EXPECT_TRUE(m.skinPoints.empty());
        return 0;
    }
    std::vector<int> groupOf;
    const std::vector<Group> groups = plainSample(m, e.points, groupOf);
    EXPECT_EQ(m.skinGroups.size(), groups.size());
    // The groups' kept points lie back to back in skinSample, and first is where the current one
    // begins: groups of 5 and 8 points start at 0 and 5, and the whole sample is 13 long.
    size_t first = 0;
    for (size_t g = 0; g < groups.size() && g < m.skinGroups.size(); ++g) {
        const scene::SkinGroup& got = m.skinGroups[g];
        const std::string what = "group " + std::to_string(g);
        EXPECT_EQ(got.joint, groups[g].joint) << what;
        EXPECT_EQ(got.secondJoint, groups[g].second) << what;
        EXPECT_EQ(got.node, groups[g].node) << what;
        // The radius may differ by a few units in the last place, while the positions below must
        // match exactly.
        EXPECT_FLOAT_EQ(got.radius, groups[g].radius) << what;
        EXPECT_EQ(got.first, int(first)) << what;
        EXPECT_EQ(got.count, int(groups[g].kept.size())) << what;
        // The second condition keeps a sample that is too short from being read past its end; the
        // size check after the loop reports it.
        for (size_t i = 0; i < groups[g].kept.size() && first + i < m.skinSample.size(); ++i) {
            const scene::SkinPoint& s = m.skinSample[first + i];
            const scene::SkinPoint& want = e.points[groups[g].kept[i]];
            expectVec(s.position, want.position, what + " point " + std::to_string(i));
            EXPECT_EQ(s.weights, want.weights) << what;
            EXPECT_EQ(s.joints, want.joints) << what;
            EXPECT_EQ(s.group, int(g)) << what;
        }
        first += groups[g].kept.size();
    }
    EXPECT_EQ(m.skinSample.size(), first);
    // The list of all points exists only under the trace; a model that merely asks gets the groups
    // and the sample.
    EXPECT_EQ(m.skinPoints.size(), trace ? e.points.size() : 0u);
    for (size_t p = 0; p < m.skinPoints.size() && p < e.points.size(); ++p)
        if (m.skinPoints[p].group != groupOf[p]) {
            ADD_FAILURE() << "point " << p << " is in group " << m.skinPoints[p].group << ", not " << groupOf[p];
            break;
        }
    // The size lets callers demand a minimum, so that a file yielding hardly any sample cannot
    // pass unnoticed.
    return m.skinSample.size();
}

// A character of boxes on a chain of joints, each box's corners blended between two or
// three joints in proportions that vary from box to box, in two primitives, and a rigid
// prop placed by two nodes.
// With odd, a few corners lie at infinity, are not numbers or are huge. With ties, every
// third box is blended in thirds whose weight bytes come out equal, so that the joint with
// the largest weight as read (the vertex's main joint) is not its group's joint.
// shortJoints: the first half's joints are (a, 0, b, 0) as bytes and the second half's
// (a, b, 0, 0) as unsigned shorts, with its weights, so that each holds the very bytes of one
// of the first half's.
fs::path writeBoxes(const test::TempDir& dir, int boxes, bool odd = false, bool ties = false,
                    bool shortJoints = false) {
    glb::Document doc;
    const int jointCount = 12;
    nlohmann::json prims = nlohmann::json::array();
    // Half 0 takes the even boxes and half 1 the odd ones, each as a primitive with its own
    // accessors, and so as a part of its own.
    for (int half = 0; half < 2; ++half) {
        std::vector<Vec3> pos, nrm;
        std::vector<std::array<float, 2>> uv;
        std::vector<std::array<uint8_t, 4>> joints;
        std::vector<std::array<uint16_t, 4>> shortJointList;
        std::vector<std::array<float, 4>> weights;
        std::vector<uint32_t> idx;
        for (int b = half; b < boxes; b += 2) {
            const float x = float(b % 7) * 0.13f - 0.4f, y = float(b / 7) * 0.11f, z = float(b % 5) * -0.07f;
            // With shortJoints, box 7 uses box 6's values. Box 6 stores the bytes 6, 0, 11, 0, and
            // box 7 the shorts 6, 11, 0, 0, which in little-endian order begin with the same four
            // bytes. Joints told apart by raw bytes alone would be mixed up, though the 0.7 share
            // goes to joint 0 in one and joint 11 in the other.
            const int partner = shortJoints ? b - half : b; // the box whose joints and weights it takes
            // Runs from 0 to 1 in eighths. Partner 4 gives 0.5 and leaves 0.35 and 0.15, so the
            // third joint falls below the 0.2 limit; partner 8 gives 1 and leaves a single joint.
            const float w = float(partner % 9) / 8.0f;
            for (int c = 0; c < 8; ++c) {
                const uint32_t base = uint32_t(pos.size());
                pos.push_back({x + float(c & 1) * 0.05f, y + float((c >> 1) & 1) * 0.06f, z + float(c >> 2) * 0.04f});
                // Hits corner 5 of boxes 3, 40, 77, 114 and so on. Box 3 gets infinity on x, box
                // 40 minus infinity on y, box 77 a NaN on z, box 114 3e38 on x and box 151 -3e38
                // on y.
                if (odd && c == 5 && b % 37 == 3) {
                    const float inf = std::numeric_limits<float>::infinity();
                    const float values[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f};
                    Vec3& q = pos.back();
                    float* axes[] = {&q.x, &q.y, &q.z};
                    *axes[b % 3] = values[size_t(b / 37) % 5];
                }
                nrm.push_back(normalize(Vec3{float(c & 1) - 0.5f, float((c >> 1) & 1) - 0.5f, float(c >> 2) - 0.5f}));
                uv.push_back({float(c & 1), float(b % 3) * 0.5f});
                if (!shortJoints)
                    joints.push_back(
                        {uint8_t(b % jointCount), uint8_t((b + 1) % jointCount), uint8_t((b + 5) % jointCount), 0});
                else if (half == 0) joints.push_back({uint8_t(b % jointCount), 0, uint8_t((b + 5) % jointCount), 0});
                else
                    shortJointList.push_back(
                        {uint16_t(partner % jointCount), uint16_t((partner + 5) % jointCount), 0, 0});
                if (ties && b % 3 == 0) weights.push_back({0.333f, 0.334f, 0.333f, 0});
                else weights.push_back({w, (1 - w) * 0.7f, (1 - w) * 0.3f, 0});
                // Each corner from the third on makes a triangle with the two before it, six for a
                // box. The test on c keeps base - 2 within the same box.
                if (c >= 2) idx.insert(idx.end(), {base - 2, base - 1, base});
            }
        }
        idx.push_back(0); // a trailing incomplete triangle
        prims.push_back({{"attributes",
                          {{"POSITION", doc.addVec3(pos, true)},
                           {"NORMAL", doc.addVec3(nrm)},
                           {"TEXCOORD_0", doc.addVec2(uv)},
                           {"JOINTS_0", shortJointList.empty()
                                            ? doc.addJoints(joints)
                                            : doc.addAccessor(doc.addView(shortJointList.data(),
                                                                          shortJointList.size() * 8, glb::kArrayBuffer),
                                                              0, glb::kUnsignedShort, shortJointList.size(), "VEC4")},
                           {"WEIGHTS_0", doc.addVec4(weights)}}},
                         {"indices", doc.addIndices(idx)}});
    }
    const int body = doc.add("meshes", {{"name", "body"}, {"primitives", prims}});
    nlohmann::json jointList = nlohmann::json::array();
    std::vector<Mat4> ibm;
    // The joints are the first nodes added, so node j is joint j; the children, the joint list and
    // addRoot(0) rely on that.
    for (int j = 0; j < jointCount; ++j) {
        nlohmann::json n = {{"name", j == 0 ? "BIP01" : "joint" + std::to_string(j)}, {"translation", {0, 0.1, 0.02}}};
        if (j + 1 < jointCount) n["children"] = {j + 1};
        if (j == 0) n["extras"] = {{"heightFromClip", true}};
        doc.add("nodes", n);
        jointList.push_back(j);
        // Undoes the chain's summed translations, 0.1 in y and 0.02 in z per joint, but adds 0.01
        // * j in x. Joint 3 gets (0.03, -0.4, -0.08), so the matrices are not exact inverses of
        // the rest pose.
        ibm.push_back(translation({0.01f * float(j), -0.1f * float(j + 1), -0.02f * float(j + 1)}));
    }
    doc.addRoot(0);
    // Names skin 0 before the next line adds it; that skin must be the first one in the document.
    doc.addRoot(doc.add("nodes", {{"name", "body"}, {"mesh", body}, {"skin", 0}}));
    doc.add("skins", {{"joints", jointList}, {"inverseBindMatrices", doc.addMat4(ibm)}});
    const std::vector<Vec3> propPos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}};
    // Holds values outside 0 to 1, so the clamp is exercised: the first colour reads as the bytes
    // 255, 0, 128, 255.
    const std::vector<std::array<float, 4>> propColour = {{1.2f, -0.1f, 0.5f, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}};
    const int prop = doc.add(
        "meshes", {{"name", "prop"},
                   {"primitives",
                    {{{"attributes", {{"POSITION", doc.addVec3(propPos, true)}, {"COLOR_0", doc.addVec4(propColour)}}},
                      {"indices", doc.addIndices({0, 1, 2})}}}}});
    // Two nodes share the one mesh, one moved and one turned a quarter about y, so the model's
    // bounds must count each placement by its own matrix.
    doc.addRoot(doc.add("nodes", {{"name", "propA"}, {"mesh", prop}, {"translation", {2, 0, -1}}}));
    doc.addRoot(doc.add("nodes", {{"name", "propB"}, {"mesh", prop}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}));
    const fs::path path = dir / "characters" / "boxes.glb";
    std::string error;
    EXPECT_TRUE(doc.write(path, error)) << error;
    return path;
}

class ModelResults : public ::testing::Test {
protected:
    test::QuietConsole quiet_;
};

} // namespace

TEST_F(ModelResults, TheSampleHeroReadsAsAPlainWalkOverItsFile) {
    const fs::path hero =
        fs::path(VORN_BINARY_DIR) / "bin" / "data" / "TheVorn" / "assets" / "models" / "characters" / "max.glb";
    // The hero must already have been generated into the build folder; its absence fails the test
    // instead of skipping it.
    ASSERT_TRUE(fs::exists(hero)) << hero;
    for (bool trace : {false, true}) EXPECT_GT(expectPlainResults(hero, trace, true), 20u);
}

TEST_F(ModelResults, AManyBoxCharacterReadsAsAPlainWalkOverItsFile) {
    test::TempDir dir;
    const fs::path boxes = writeBoxes(dir, 700);
    for (bool trace : {false, true}) EXPECT_GT(expectPlainResults(boxes, trace, true), 100u);
}

TEST_F(ModelResults, CornersAtInfinityOrNotNumbersReadAsAPlainWalk) {
    test::TempDir dir;
    const fs::path boxes = writeBoxes(dir, 400, true);
    for (bool trace : {false, true}) EXPECT_GT(expectPlainResults(boxes, trace, true), 100u);
}

TEST_F(ModelResults, AMainJointBesideItsGroupsJointReadsAsAPlainWalk) {
    test::TempDir dir;
    // Here 100 of the 300 boxes have the tied weights, where slot 1 is largest as read but slot 0
    // names the group.
    const fs::path boxes = writeBoxes(dir, 300, false, true);
    for (bool trace : {false, true}) EXPECT_GT(expectPlainResults(boxes, trace, true), 100u);
}

TEST_F(ModelResults, ShortJointsHoldingTheBytesOfByteJointsReadAsAPlainWalk) {
    test::TempDir dir;
    const fs::path boxes = writeBoxes(dir, 200, false, false, true);
    for (bool trace : {false, true}) EXPECT_GT(expectPlainResults(boxes, trace, true), 50u);
}

TEST_F(ModelResults, RealSkinnedFilesReadAsAPlainWalkOverThem) {
    const fs::path samples = test::sharedDataDir() / "gltf-samples";
    if (!fs::is_directory(samples)) GTEST_SKIP() << "the shared glTF sample folder is absent: " << samples;
    // The sizes are not checked here: without the trace these files must give no sample at all,
    // and a file without a skin answers 0 either way.
    for (const char* file : {"RiggedFigure.glb", "RiggedSimple.glb", "BoxVertexColors.glb"})
        for (bool trace : {false, true}) expectPlainResults(samples / file, trace, false);
}

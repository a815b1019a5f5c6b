// Reading a glTF 2.0 file (.glb or .gltf) with the 2001 extras into a Model and the CPU
// streams of its parts. tinygltf parses the document; every accessor goes through our own
// bounds-checked reader, and every index the document holds is checked before it is used.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include <emmintrin.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "app/core/file_read.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/mapped_file.h"
#include "scene/glb_chunk.h"
#include "scene/gltf_accessor.h"
#include "scene/gltf_extras.h"
#include "scene/model.h"
#include "scene/skin_sample.h"

namespace vorn::scene {
namespace fs = std::filesystem;
namespace {

// ---- File access for tinygltf: external buffers and images stay inside the model's folder.

struct FolderJail {
    fs::path base; // lexically normal
};

bool insideJail(const std::string& path, void* user) {
    const auto* jail = static_cast<const FolderJail*>(user);
    if (!jail || path.empty()) return false;
    const fs::path rel = fs::path(path).lexically_normal().lexically_relative(jail->base);
    if (rel.empty() || rel.is_absolute()) return false;
    for (const auto& e : rel)
        if (e == "..") return false;
    return true;
}

bool jailFileExists(const std::string& path, void* user) {
    std::error_code ec;
    return insideJail(path, user) && fs::is_regular_file(path, ec);
}

// A file name from a data file is used as it stands: never expanded ("~", variables).
std::string keepPath(const std::string& path, void*) { return path; }

// The whole file; false with a reason when it cannot be read (a pipe or a device is refused
// at once) or is above 4 GiB (the parser's limit).
bool readWholeFile(const fs::path& path, std::vector<unsigned char>& bytes, std::string& error) {
    std::string text, why;
    switch (readRegularFile(path, text, why, std::numeric_limits<uint32_t>::max())) {
    case FileRead::Read: break;
    case FileRead::Missing: error = "cannot open " + path.string(); return false;
    case FileRead::Unreadable: error = "cannot read " + path.string() + " (" + why + ")"; return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

bool jailReadFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!insideJail(path, user)) {
        if (err) *err += "refused: " + path + " lies outside the model's folder\n";
        return false;
    }
    std::string error;
    if (readWholeFile(path, *out, error)) return true;
    if (err) *err += error + "\n";
    return false;
}

bool refuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Textures come through the texture cache by the names in the extras; embedded images are
// neither decoded nor kept.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

uint32_t readLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The binary container's header and chunk table, checked before the parser sees it: the
// stated length within the file, the JSON chunk and any BIN chunk within that length.
// Answers the byte count to parse.
bool checkGlbContainer(const unsigned char* bytes, size_t size, uint32_t& length, std::string& error) {
    if (size < 20) {
        error = "the binary header is truncated";
        return false;
    }
    const uint32_t version = readLe32(&bytes[4]);
    length = readLe32(&bytes[8]);
    if (version != 2) {
        error = "binary glTF version " + std::to_string(version) + " is not 2";
        return false;
    }
    if (length > size || length < 20) {
        error = "the file is shorter than its stated length";
        return false;
    }
    const uint64_t jsonEnd = 20ull + readLe32(&bytes[12]);
    if (readLe32(&bytes[16]) != 0x4E4F534Au || jsonEnd > length) {
        error = "the JSON chunk is missing or truncated";
        return false;
    }
    if (jsonEnd < length) {
        if (jsonEnd + 8 > length || jsonEnd + 8 + readLe32(&bytes[size_t(jsonEnd)]) > length) {
            error = "the BIN chunk is truncated";
            return false;
        }
    }
    return true;
}

typedef float Float4 __attribute__((vector_size(16)));

constexpr Vec3 kLow{kBoundsStart, kBoundsStart, kBoundsStart};
constexpr Vec3 kHigh{-kBoundsStart, -kBoundsStart, -kBoundsStart};

[[gnu::always_inline]] inline void grow(Vec3& lo, Vec3& hi, const Vec3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

uint8_t colourByte(float c) {
    const float v = std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
    return uint8_t(v >= 0 ? v : 0); // NaN gives 0
}

int attribute(const tinygltf::Primitive& p, const char* name) {
    auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
}

int targetAttribute(const std::map<std::string, int>& target, const char* name) {
    auto it = target.find(name);
    return it == target.end() ? -1 : it->second;
}

class Reader {
public:
    Reader(Model& model, ModelBuffers& buffers, const fs::path& path, const tinygltf::Model& doc,
           const unsigned char* chunk, size_t chunkSize)
        : model_(model), buffers_(buffers), path_(path), doc_(doc), acc_(doc, chunk, chunkSize) {}

    bool run() {
        model_.name = path_.stem().string();
        folder_ = path_.parent_path().filename().string();
        if (!materials()) return false;
        // The nodes and skins are read before the meshes: the joint boxes and the skin
        // sample are made as the vertices are, while each run of them is still in the cache.
        // A fault found there counts only after the meshes, whose faults and errors come
        // first, as the order of the file's parts has it.
        const bool skeleton = nodes() && skins() && skinned();
        const std::string skeletonError = error_;
        if (!meshes()) return false;
        if (!skeleton) return fail(skeletonError);
        return jointBoxes() && skinSample() && animations() && bounds();
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }
    bool accessorFailed() { return fail(acc_.error()); }

    // The float view of an accessor that must hold count elements of the given component counts.
    bool floats(int accessor, std::initializer_list<int> comps, size_t count, const char* what, AccessorView& out) {
        const int c = acc_.components(accessor);
        if (std::find(comps.begin(), comps.end(), c) == comps.end())
            return fail(std::string(what) + ": accessor " + std::to_string(accessor) + " has the wrong element type");
        if (acc_.count(accessor) != count)
            return fail(std::string(what) + ": accessor " + std::to_string(accessor) + " has " +
                        std::to_string(acc_.count(accessor)) + " elements, not " + std::to_string(count));
        return acc_.floatView(accessor, out) || accessorFailed();
    }

    bool materials() {
        for (const tinygltf::Material& gm : doc_.materials) {
            auto m = std::make_unique<MeshMaterial>();
            m->name = gm.name;
            const nlohmann::json x = parseExtras(gm.extras_json_string);
            const nlohmann::json noObject = nlohmann::json::object();
            auto dIt = x.find("d3dMaterial");
            const nlohmann::json& d = dIt != x.end() && dIt->is_object() ? *dIt : noObject;
            auto colour = [&](const char* key, const ClassicMaterial::Colour& def) {
                auto it = d.find(key);
                return it == d.end() ? def : jsonVec4Or(*it, def);
            };
            m->diffuse = colour("diffuse", {1, 1, 1, 1});
            m->ambient = colour("ambient", m->diffuse);
            m->specular = colour("specular", {0, 0, 0, 0});
            m->emissive = colour("emissive", {0, 0, 0, 0});
            m->power = d.value("power", 0.0f);
            m->lighting = x.value("lighting", true);
            m->fog = x.value("fog", true);
            m->prelit = x.value("prelit", false);
            m->ownTexture = x.value("ownTexture", false);
            auto tf = x.find("textureFactor");
            m->textureFactor = tf == x.end() ? 0xFFFFFFFFu : readColourValue(*tf, 0xFFFFFFFFu);
            auto rs = x.find("renderState");
            std::string kind = "NERS_1LT";
            if (rs != x.end() && rs->is_string() && !rs->get<std::string>().empty()) kind = rs->get<std::string>();
            m->setKind(kind, x.value("transparentByName", false));
            if (d.value("specularEnable", false)) m->specularEnable = true;
            std::string texture;
            auto tx = x.find("textures");
            if (tx != x.end() && tx->is_array() && !tx->empty() && (*tx)[0].is_string())
                texture = (*tx)[0].get<std::string>();
            buffers_.textureNames.push_back(std::move(texture));
            model_.materials.push_back(std::move(m));
        }
        return true;
    }

    bool meshes() {
        size_t primitives = 0;
        for (const tinygltf::Mesh& gm : doc_.meshes) primitives += gm.primitives.size();
        buffers_.parts.reserve(buffers_.parts.size() + primitives);
        model_.meshes.reserve(doc_.meshes.size());
        for (size_t mi = 0; mi < doc_.meshes.size(); ++mi) {
            const tinygltf::Mesh& gm = doc_.meshes[mi];
            Model::Mesh mesh;
            mesh.name = gm.name;
            mesh.parts.reserve(gm.primitives.size());
            if (!gm.extras_json_string.empty()) {
                const nlohmann::json mx = parseExtras(gm.extras_json_string);
                if (auto legacy = mx.find("legacy"); legacy != mx.end() && legacy->is_object()) {
                    const bool opaque = legacy->value("opaque", true);
                    const bool byName = opaque ? legacy->value("transparentByName", false) : false;
                    mesh.legacyTransparent = !opaque || byName;
                }
            }
            for (size_t k = 0; k < gm.primitives.size(); ++k)
                if (!primitive(int(mi), gm.primitives[k], k, mesh)) return false;
            model_.meshes.push_back(std::move(mesh));
        }
        return true;
    }

    bool primitive(int meshIndex, const tinygltf::Primitive& prim, size_t k, Model::Mesh& mesh) {
        const int posAcc = attribute(prim, "POSITION");
        if (posAcc < 0 || prim.indices < 0) return true; // not drawable: no part
        auto where = [&] { return "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(k); };
        if (!acc_.exists(posAcc)) return fail(where() + ": its POSITION accessor does not exist");
        const size_t n = acc_.count(posAcc);
        if (n > size_t(std::numeric_limits<uint32_t>::max())) return fail(where() + ": too many vertices");

        // Every stream is read where it lies in the document's buffer, straight into the
        // vertices.
        AccessorView pos, nrm, uv, col, jnt, wts, cor, wind, idx;
        if (!floats(posAcc, {3}, n, "POSITION", pos)) return false;
        const int nrmAcc = attribute(prim, "NORMAL"), uvAcc = attribute(prim, "TEXCOORD_0"),
                  colAcc = attribute(prim, "COLOR_0"), jntAcc = attribute(prim, "JOINTS_0"),
                  wtsAcc = attribute(prim, "WEIGHTS_0"), corAcc = attribute(prim, "_COR"),
                  windAcc = attribute(prim, "_WIND");
        if (nrmAcc >= 0 && !floats(nrmAcc, {3}, n, "NORMAL", nrm)) return false;
        if (uvAcc >= 0 && !floats(uvAcc, {2}, n, "TEXCOORD_0", uv)) return false;
        if (colAcc >= 0 && !floats(colAcc, {3, 4}, n, "COLOR_0", col)) return false;
        const bool hasWeights = jntAcc >= 0 && wtsAcc >= 0;
        if (jntAcc >= 0) {
            if (acc_.components(jntAcc) != 4 || acc_.count(jntAcc) != n)
                return fail(where() + ": JOINTS_0 does not hold four joints per vertex");
            if (!acc_.uintView(jntAcc, jnt)) return accessorFailed();
            if (hasWeights && !floats(wtsAcc, {4}, n, "WEIGHTS_0", wts)) return false;
        }
        // The custom streams count only when they hold one 4-vector per vertex; one that
        // does but cannot be read fails the model.
        auto custom = [&](int a, AccessorView& out, bool& present) {
            present = false;
            if (a < 0 || acc_.components(a) != 4 || acc_.count(a) != n) return true;
            if (!acc_.floatView(a, out)) return accessorFailed();
            present = n > 0;
            return true;
        };
        bool hasCor = false, hasWind = false;
        if (!custom(corAcc, cor, hasCor) || !custom(windAcc, wind, hasWind)) return false;

        if (!acc_.exists(prim.indices) || acc_.components(prim.indices) != 1)
            return fail(where() + ": its index accessor is missing or not scalar");
        if (!acc_.uintView(prim.indices, idx)) return accessorFailed();

        MeshBuffers mb;
        mb.mesh = meshIndex;
        mb.part = int(mesh.parts.size());
        // Indices as a triangle list, each complete triangle's winding reversed for the mirror.
        const size_t indexCount = idx.count();
        mb.indices.reserve(indexCount);
        // Straight reads of packed shorts or ints, by the first byte and step held in locals;
        // side by side, as they mostly lie, each block's largest found many at a time.
        bool inside;
        const unsigned char* const indexBytes = idx.element(0);
        const size_t indexStep = size_t(idx.element(1) - indexBytes);
        auto straight = [&]<class T>(T) {
            if (indexStep == sizeof(T))
                return triangleList(
                    indexCount, n, mb.indices,
                    [indexBytes](size_t t) { return uint32_t(loadUnaligned<T>(indexBytes + t * sizeof(T))); },
                    [indexBytes](size_t first, size_t size) {
                        return largestOf<T>(indexBytes + first * sizeof(T), size);
                    },
                    [indexBytes](size_t first, size_t whole, uint32_t* to) {
                        return fourTriangles<T>(indexBytes, first, whole, to);
                    });
            return triangleList(indexCount, n, mb.indices, [indexBytes, indexStep](size_t t) {
                return uint32_t(loadUnaligned<T>(indexBytes + t * indexStep));
            });
        };
        if (idx.packed() && idx.componentType() == kGltfUnsignedShort) inside = straight(uint16_t());
        else if (idx.packed() && idx.componentType() == kGltfUnsignedInt) inside = straight(uint32_t());
        else inside = triangleList(indexCount, n, mb.indices, [&](size_t t) { return idx.uintAt(t, 0); });
        if (!inside) return fail(where() + ": an index lies beyond its " + std::to_string(n) + " vertices");
        if (prim.material < -1 || prim.material >= int(model_.materials.size()))
            return fail(where() + ": its material does not exist");

        GpuMesh part;
        part.name = folder_ + "/" + model_.name + ":" + mesh.name + (k > 0 ? "#" + std::to_string(k) : "");
        part.hasNormal = nrmAcc >= 0;
        part.hasColor = colAcc >= 0;
        part.textured = uvAcc >= 0;
        part.skinned = jntAcc >= 0;
        part.material = prim.material;

        Streams streams{pos,
                        part.hasNormal ? &nrm : nullptr,
                        part.textured ? &uv : nullptr,
                        part.hasColor ? &col : nullptr,
                        part.skinned ? &jnt : nullptr,
                        hasWeights ? &wts : nullptr};
        // Straight reads when every float stream is packed floats and the joints packed
        // bytes or shorts (any type when there are none): the type of the joints, else 0.
        int direct = part.skinned ? jnt.componentType() : kGltfUnsignedByte;
        if (part.skinned && !jnt.packed()) direct = 0;
        for (const AccessorView* a :
             {static_cast<const AccessorView*>(&pos), streams.nrm, streams.uv, streams.col, streams.wts})
            if (a && (a->componentType() != kGltfFloat || !a->packed())) direct = 0;
        RunState run;
        if (!quantizedOpen_) {
            for (Quantized& slot : quantized_) slot.jointBytes = 0;
            quantizedOpen_ = true;
        }
        run.quantized = quantized_.data();
        run.lo = part.boundsMin;
        run.hi = part.boundsMax;
        mb.vertices.reserve(n);
        for (size_t first = 0; first < n; first += kRun) {
            const size_t count = std::min(kRun, n - first);
            if (direct == kGltfUnsignedByte) makeRun<uint8_t>(streams, first, count, mb.vertices, run);
            else if (direct == kGltfUnsignedShort) makeRun<uint16_t>(streams, first, count, mb.vertices, run);
            else makeRun<void>(streams, first, count, mb.vertices, run);
            if (part.skinned) skinRun(mb.vertices.data() + first, count, run.ends.data());
        }
        part.boundsMin = run.lo;
        part.boundsMax = run.hi;
        mesh.boundsMin = {std::min(mesh.boundsMin.x, run.lo.x), std::min(mesh.boundsMin.y, run.lo.y),
                          std::min(mesh.boundsMin.z, run.lo.z)};
        mesh.boundsMax = {std::max(mesh.boundsMax.x, run.hi.x), std::max(mesh.boundsMax.y, run.hi.y),
                          std::max(mesh.boundsMax.z, run.hi.z)};
        std::vector<int>& mainCounts = run.mainCounts;
        std::map<int, int>& farCounts = run.farCounts;
        if (part.skinned) {
            int best = 0;
            for (size_t j = 0; j < mainCounts.size(); ++j)
                if (mainCounts[j] > best) {
                    best = mainCounts[j];
                    part.mainJoint = int(j);
                }
            for (const auto& [joint, count] : farCounts)
                if (count > best) {
                    best = count;
                    part.mainJoint = joint;
                }
            skinnedParts_.push_back(buffers_.parts.size());
            skinnedVertices_ += n;
        }
        part.indexCount = uint32_t(std::min<size_t>(mb.indices.size(), std::numeric_limits<uint32_t>::max()));

        if (hasCor) {
            mb.cor.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const Vec3 c = flipZ({cor.floatAt(i, 0), cor.floatAt(i, 1), cor.floatAt(i, 2)});
                mb.cor.push_back({c.x, c.y, c.z, cor.floatAt(i, 3)});
            }
        } else if (hasWind) {
            mb.cor.reserve(n);
            for (size_t i = 0; i < n; ++i)
                mb.cor.push_back({wind.floatAt(i, 0), wind.floatAt(i, 1), wind.floatAt(i, 2), wind.floatAt(i, 3)});
        }
        part.windData = corAcc < 0 && hasWind;

        if (!prim.targets.empty() && !corrective(prim, n, part, mb)) return false;

        buffers_.parts.push_back(std::move(mb));
        mesh.parts.push_back(std::move(part));
        return true;
    }

    // Indices 0 .. count - 1 (index(t) reads one) appended to out (its store reserved) as a
    // triangle list, each complete triangle's winding reversed for the mirror; false when
    // one lies beyond the n vertices. The list grows a block of whole triangles at a time,
    // whose zeros are written while the block is in the cache, and is filled in place; the
    // block's largest index is checked once, found as the block is read or, with largest
    // (largest(first, size): the largest of indices first .. first + size - 1), before.
    // With fill (fill(first, whole, to): indices first .. first + whole - 1, whole triangles,
    // written to to as the list has them, answering how many from the start it wrote, whole
    // triangles), each block begins with what fill writes.
    // Flattened: the reads are inlined.
    template <class Index, class Largest = std::nullptr_t, class Fill = std::nullptr_t>
    [[gnu::flatten]] static bool triangleList(size_t count, size_t n, std::vector<uint32_t>& out, const Index& index,
                                              const Largest& largest = nullptr, const Fill& fill = nullptr) {
        constexpr bool apart = std::is_same_v<Largest, std::nullptr_t>;
        // Indices: just under 2 KiB, so that each block's zeros are written by the vector
        // stores of a small fill rather than the string instructions of a large one.
        constexpr size_t kBlock = 3 * 170;
        for (size_t first = 0; first < count; first += kBlock) {
            const size_t size = std::min(kBlock, count - first);
            uint32_t top = 0;
            if constexpr (!apart) {
                top = largest(first, size);
                if (top >= n) return false;
            }
            const size_t at = out.size();
            out.resize(at + size);
            uint32_t* to = out.data() + at;
            const size_t whole = size - size % 3; // only the last block can end in a part of one
            size_t done = 0;
            if constexpr (!std::is_same_v<Fill, std::nullptr_t>) done = fill(first, whole, to);
            for (size_t t = done; t < whole; t += 3) {
                const uint32_t a = index(first + t), b = index(first + t + 1), c = index(first + t + 2);
                if constexpr (apart) top = std::max(top, std::max(a, std::max(b, c)));
                to[t] = a;
                to[t + 1] = c;
                to[t + 2] = b;
            }
            for (size_t t = whole; t < size; ++t) {
                const uint32_t a = index(first + t);
                if constexpr (apart) top = std::max(top, a);
                to[t] = a;
            }
            if (top >= n) return false;
        }
        return true;
    }

    // fill for triangleList over packed indices of type T (unsigned shorts or ints) from
    // bytes: four triangles at a time, their twelve indices in three 16-byte lanes whose
    // values are put in the list's order by shuffles.
    template <class T>
    static size_t fourTriangles(const unsigned char* bytes, size_t first, size_t whole, uint32_t* to) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4);
        const unsigned char* from = bytes + first * sizeof(T);
        size_t t = 0;
        for (; t + 12 <= whole; t += 12, from += 12 * sizeof(T)) {
            // From i0 .. i11: i0 i2 i1 | i3 i5 i4 | i6 i8 i7 | i9 i11 i10.
            __m128i out0, out1, out2;
            if constexpr (sizeof(T) == 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(from));      // i0 .. i7
                const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(from + 16)); // i8 .. i11
                const __m128i zero = _mm_setzero_si128();
                out0 = _mm_unpacklo_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 1, 2, 0)), zero);
                out1 = _mm_unpackhi_epi16(
                    _mm_insert_epi16(_mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 2, 0, 1)), _mm_extract_epi16(b, 0), 7),
                    zero);
                out2 = _mm_unpacklo_epi16(
                    _mm_insert_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(2, 3, 1, 0)), _mm_extract_epi16(a, 7), 0),
                    zero);
            } else {
                auto lanes = [from](int k) {
                    return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(from + 16 * k)));
                };
                const __m128 a = lanes(0), b = lanes(1), c = lanes(2);                  // i0 .. i3, i4 .. i7, i8 .. i11
                const __m128 sixEight = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 0, 2, 2));  // i6 i6 i8 i8
                const __m128 sevenNine = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 3, 3)); // i7 i7 i9 i9
                out0 = _mm_castps_si128(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 2, 0)));
                out1 = _mm_castps_si128(_mm_shuffle_ps(b, sixEight, _MM_SHUFFLE(2, 0, 0, 1)));
                out2 = _mm_castps_si128(_mm_shuffle_ps(sevenNine, c, _MM_SHUFFLE(2, 3, 2, 0)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i_u*>(to + t), out0);
            _mm_storeu_si128(reinterpret_cast<__m128i_u*>(to + t + 4), out1);
            _mm_storeu_si128(reinterpret_cast<__m128i_u*>(to + t + 8), out2);
        }
        return t;
    }

    // The largest of count packed unsigned integers of type T from p, many lanes at a time.
    template <class T>
    static uint32_t largestOf(const unsigned char* p, size_t count) {
        typedef T Lanes __attribute__((vector_size(16)));
        constexpr size_t lanes = sizeof(Lanes) / sizeof(T);
        Lanes top{};
        size_t i = 0;
        for (; i + lanes <= count; i += lanes) {
            Lanes v;
            std::memcpy(&v, p + i * sizeof(T), sizeof v);
            top = v > top ? v : top;
        }
        uint32_t most = 0;
        for (size_t l = 0; l < lanes; ++l) most = std::max(most, uint32_t(top[l]));
        for (; i < count; ++i) most = std::max(most, uint32_t(loadUnaligned<T>(p + i * sizeof(T))));
        return most;
    }

    // One primitive's vertex streams; null where the primitive lacks one.
    struct Streams {
        const AccessorView& pos;
        const AccessorView* nrm;
        const AccessorView* uv;
        const AccessorView* col;
        const AccessorView* jnt;
        const AccessorView* wts;
    };
    // A vertex's joint bytes (four bytes or shorts) and weight bytes (16, zeros without
    // weights), and the weights they give. A slot of the table starts with jointBytes 0
    // alone: no key matches it, and its other fields are read only once it holds one.
    struct Quantized {
        uint64_t joints;
        unsigned char weights[16];
        uint8_t jointBytes; // of each joint number: 1 or 2; 0 for none yet
        QuantizedWeights q;
        bool sameBytes(const Quantized& o) const {
            return jointBytes == o.jointBytes && joints == o.joints &&
                   std::memcmp(weights, o.weights, sizeof weights) == 0;
        }
        size_t slot() const {
            uint64_t w0, w1;
            std::memcpy(&w0, weights, 8);
            std::memcpy(&w1, weights + 8, 8);
            return size_t(((joints ^ w0 * 0x9E3779B97F4A7C15ull ^ w1) * 0xBF58476D1CE4E5B9ull) >> 56);
        }
    };
    // What the vertices of one primitive carry from run to run.
    struct RunState {
        Vec3 lo, hi;                  // the part's bounds
        std::vector<int> mainCounts;  // vertices per main joint
        std::map<int, int> farCounts; // the same for joint numbers beyond any real skeleton
        QuantizedWeights q;           // the last vertex's weight bytes
        // The last run's stretches of equal joint and weight bytes: stretch k ends before
        // vertex ends[k] of the run.
        std::array<uint16_t, SkinSampler::kRun> ends;
        // Joint and weight bytes read straight and met lately in the file, by a hash of
        // them, with their weights (kQuantized of them).
        Quantized* quantized = nullptr;
    };
    static constexpr size_t kQuantized = 256;
    static constexpr size_t kRun = SkinSampler::kRun; // vertices: 12 KiB

    // Vertices first .. first + count - 1 appended to out (its store reserved). Flattened:
    // the element reads are inlined into the loop.
    // Joints: every float stream packed floats and the joints packed bytes (Joints uint8_t)
    // or shorts (uint16_t), read straight from the views; any other (void) through the
    // views' conversions.
    template <class Joints>
    [[gnu::flatten]] static void makeRun(const Streams& s, size_t first, size_t count, std::vector<ModelVertex>& out,
                                         RunState& run) {
        constexpr bool direct = !std::is_void_v<Joints>;
        // Each stream's view, and in locals its first byte and step: the vertices' byte
        // stores could otherwise alias the views' fields.
        struct Raw {
            const AccessorView* view = nullptr;
            const unsigned char* data = nullptr;
            size_t stride = 0;
            const unsigned char* at(size_t i) const { return data + i * stride; }
        };
        auto raw = [](const AccessorView* a) {
            return a ? Raw{a, a->element(0), size_t(a->element(1) - a->element(0))} : Raw{};
        };
        const Raw pos = raw(&s.pos), nrm = raw(s.nrm), uv = raw(s.uv), jnt = raw(s.jnt), wts = raw(s.wts);
        // Through the view's conversions (the straight reads below step by pointer).
        auto vec3 = [](const Raw& r, size_t i) -> Vec3 {
            float f[3];
            r.view->floatsAt(i, f, 3);
            return {f[0], f[1], f[2]};
        };
        // First the geometry, then the colours and the skin bytes over the made vertices:
        // each loop holds few values, all of them in registers. The run is sized at once
        // (its defaults written while its 12 KiB are in the cache) and filled in place.
        out.resize(first + count);
        ModelVertex* made = out.data() + first;
        if constexpr (direct) {
            // One loop for each mix of streams, with no test of them per vertex.
            const bool normals = nrm.view, uvs = uv.view;
            if (normals && uvs) straightGeometry<true, true>(pos, nrm, uv, first, count, made, run);
            else if (normals) straightGeometry<true, false>(pos, nrm, uv, first, count, made, run);
            else if (uvs) straightGeometry<false, true>(pos, nrm, uv, first, count, made, run);
            else straightGeometry<false, false>(pos, nrm, uv, first, count, made, run);
        } else {
            Float4 lo = {run.lo.x, run.lo.y, run.lo.z, 0}, hi = {run.hi.x, run.hi.y, run.hi.z, 0};
            for (size_t i = 0; i < count; ++i) {
                ModelVertex& v = made[i];
                const Vec3 position = flipZ(vec3(pos, first + i));
                v.position = position;
                // As grow() does, four lanes at once: a coordinate that is not a number
                // leaves the bounds alone.
                const Float4 p = {position.x, position.y, position.z, 0};
                lo = __builtin_ia32_minps(p, lo); // p < lo ? p : lo
                hi = __builtin_ia32_maxps(p, hi); // p > hi ? p : hi
                if (nrm.view) v.normal = flipZ(vec3(nrm, first + i));
                if (uv.view) uv.view->floatsAt(first + i, v.uv, 2);
            }
            run.lo = {lo[0], lo[1], lo[2]};
            run.hi = {hi[0], hi[1], hi[2]};
        }
        if (s.col) {
            const int comps = s.col->components();
            for (size_t i = 0; i < count; ++i) {
                float f[4];
                s.col->floatsAt(first + i, f, comps);
                for (int ch = 0; ch < 3; ++ch) made[i].colour[ch] = colourByte(f[ch]);
                made[i].colour[3] = comps == 4 ? colourByte(f[3]) : 255; // a colour without alpha is opaque
            }
        }
        if (!jnt.view) return;
        // Neighbouring vertices mostly carry the same joints and weights: a stretch of
        // vertices whose bytes of both equal their predecessor's has the bytes of its first.
        auto same = [&](size_t i) {
            if constexpr (direct)
                return std::memcmp(jnt.at(i), jnt.at(i - 1), 4 * sizeof(Joints)) == 0 &&
                       (!wts.view || std::memcmp(wts.at(i), wts.at(i - 1), 16) == 0);
            else return jnt.view->sameBytes(i, i - 1) && (!wts.view || wts.view->sameBytes(i, i - 1));
        };
        size_t stretch = 0;
        for (size_t i = first, end; i < first + count; i = end) {
            if (i == 0 || !same(i)) {
                auto quantize = [&] {
                    std::array<int, 4> joints;
                    std::array<float, 4> weights{1, 0, 0, 0};
                    uint32_t jn[4];
                    jnt.view->uintsAt(i, jn, 4);
                    if (wts.view) wts.view->floatsAt(i, weights.data(), 4);
                    for (int j = 0; j < 4; ++j)
                        joints[j] = jn[j] > uint32_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                      : int(jn[j]);
                    return quantizeSkinWeights(joints, weights);
                };
                if constexpr (direct) {
                    // Read straight, the bytes give the values: bytes met lately give their
                    // weights again.
                    Quantized key{}; // zeros where the bytes read do not reach
                    key.jointBytes = uint8_t(sizeof(Joints));
                    std::memcpy(&key.joints, jnt.at(i), 4 * sizeof(Joints));
                    if (wts.view) std::memcpy(key.weights, wts.at(i), sizeof key.weights);
                    Quantized& known = run.quantized[key.slot()];
                    if (!known.sameBytes(key)) {
                        known = key;
                        known.q = quantize();
                    }
                    run.q = known.q;
                } else {
                    run.q = quantize();
                }
            }
            const QuantizedWeights& q = run.q;
            uint32_t bytes[3];
            bytes[0] = uint32_t(q.mainJoint);
            std::memcpy(&bytes[1], q.joints.data(), 4);
            std::memcpy(&bytes[2], q.weights.data(), 4);
            static_assert(offsetof(ModelVertex, joints) == offsetof(ModelVertex, mainJoint) + 4 &&
                          offsetof(ModelVertex, weights) == offsetof(ModelVertex, mainJoint) + 8);
            if constexpr (direct) {
                // Without colours the vertices' colour stands at its default, given again
                // with the skin bytes in one 16-byte store.
                end = s.col ? stretchEnd<Joints, false>(jnt, wts, i, first + count, made + (i - first), bytes)
                            : stretchEnd<Joints, true>(jnt, wts, i, first + count, made + (i - first), bytes);
            } else {
                for (end = i + 1; end < first + count && same(end);) ++end;
                for (size_t k = i; k < end; ++k) std::memcpy(&made[k - first].mainJoint, bytes, sizeof bytes);
            }
            run.ends[stretch++] = uint16_t(end - first);
            countMain(run, q.mainJoint, end - i);
        }
    }

    // The geometry of vertices first .. first + count - 1, read straight from packed floats
    // (raw: a stream's first byte and step) into made, with the part's bounds in run.
    // The bounds are grown by the coordinates as the file has them: for z, whose sign the
    // mirror turns, the file's largest is minus the mirrored smallest, a NaN leaving both
    // alone and each tie keeping the same point, so the bounds come out as growing them by
    // the mirrored points would make them, to the bit. Two vertices a step, the bounds
    // grown in order.
    template <bool Normals, bool Uvs, class Raw>
    [[gnu::always_inline]] static void straightGeometry(const Raw& pos, const Raw& nrm, const Raw& uv, size_t first,
                                                        size_t count, ModelVertex* made, RunState& run) {
        Float4 lo = {run.lo.x, run.lo.y, -run.hi.z, 0}, hi = {run.hi.x, run.hi.y, -run.lo.z, 0};
        const unsigned char *pp = pos.at(first), *np = nrm.at(first), *up = uv.at(first);
        // Wide: the point's lanes are read as 16 bytes, whose last four (the next element's
        // or the next stream's) no bound takes; only the accessor's last element may lie at
        // the end of its buffer. Else x and y as one 8-byte lane pair and z.
        auto one = [&]<bool Wide>(ModelVertex& v) {
            const uint32_t z = loadUnaligned<uint32_t>(pp + 8), mirrored = z ^ 0x80000000u; // the mirror turns its sign
            Float4 p;
            if constexpr (Wide) {
                p = loadUnaligned<Float4>(pp);
            } else {
                const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(pp)));
                p = _mm_movelh_ps(xy, _mm_castsi128_ps(_mm_cvtsi32_si128(int(z))));
            }
            _mm_storel_pi(reinterpret_cast<__m64*>(&v.position.x), p);
            std::memcpy(&v.position.z, &mirrored, sizeof mirrored);
            lo = __builtin_ia32_minps(p, lo); // p < lo ? p : lo: a NaN keeps lo
            hi = __builtin_ia32_maxps(p, hi); // p > hi ? p : hi
            if constexpr (Normals) {
                const uint64_t nxy = loadUnaligned<uint64_t>(np);
                const uint32_t nz = loadUnaligned<uint32_t>(np + 8) ^ 0x80000000u;
                std::memcpy(&v.normal.x, &nxy, sizeof nxy);
                std::memcpy(&v.normal.z, &nz, sizeof nz);
            }
            if constexpr (Uvs) std::memcpy(v.uv, up, sizeof v.uv);
            pp += pos.stride;
            if constexpr (Normals) np += nrm.stride;
            if constexpr (Uvs) up += uv.stride;
        };
        const size_t wide = std::min(count, pos.view->count() - 1 - first); // every one but the accessor's last
        size_t i = 0;
        for (; i + 2 <= wide; i += 2) {
            one.template operator()<true>(made[i]);
            one.template operator()<true>(made[i + 1]);
        }
        for (; i < count; ++i) one.template operator()<false>(made[i]);
        run.lo = {lo[0], lo[1], -hi[2]};
        run.hi = {hi[0], hi[1], -lo[2]};
    }

    // Where the stretch of vertices that starts at i ends (at limit at most): before the
    // first vertex whose joint bytes (four of Joints) or weight bytes differ from vertex
    // i's. The bytes of i are held in registers and the reads step by pointer. Each vertex
    // of the stretch, from to on, is given the stretch's skin bytes (its main joint, joints
    // and weights) as it is passed; with Opaque, after the default colour, in one store.
    template <class Joints, bool Opaque, class Raw>
    [[gnu::always_inline]] static size_t stretchEnd(const Raw& jnt, const Raw& wts, size_t i, size_t limit,
                                                    ModelVertex* to, const uint32_t (&bytes)[3]) {
        using JointBytes = std::conditional_t<sizeof(Joints) == 1, uint32_t, uint64_t>;
        static_assert(sizeof(JointBytes) == 4 * sizeof(Joints));
        static_assert(offsetof(ModelVertex, mainJoint) == offsetof(ModelVertex, colour) + 4 &&
                      offsetof(ModelVertex, weights) + 4 == sizeof(ModelVertex));
        uint64_t head;
        std::memcpy(&head, bytes, sizeof head);
        const uint32_t tail = bytes[2];
        uint32_t colour;
        std::memcpy(&colour, ModelVertex().colour, sizeof colour);
        const __m128i whole = _mm_set_epi32(int(tail), int(bytes[1]), int(bytes[0]), int(colour));
        auto give = [&] {
            if constexpr (Opaque) {
                _mm_storeu_si128(reinterpret_cast<__m128i_u*>(to->colour), whole);
            } else {
                unsigned char* at = reinterpret_cast<unsigned char*>(&to->mainJoint);
                std::memcpy(at, &head, sizeof head);
                std::memcpy(at + sizeof head, &tail, sizeof tail);
            }
            ++to;
        };
        // Vertex i, which matches itself, is passed as the others are: a stretch of a
        // multiple of four vertices, as quads make, then ends at a block's end.
        const unsigned char* jp = jnt.at(i);
        const JointBytes joints = loadUnaligned<JointBytes>(jp);
        size_t end = i;
        if (!wts.view) {
            for (; end < limit && loadUnaligned<JointBytes>(jp) == joints; ++end, jp += jnt.stride) give();
            return end;
        }
        const unsigned char* wp = wts.at(i);
        const uint64_t w0 = loadUnaligned<uint64_t>(wp), w1 = loadUnaligned<uint64_t>(wp + 8);
        if (jnt.stride == sizeof(JointBytes) && wts.stride == 16) {
            // Side by side, as they mostly lie: four vertices' bytes at a time, in 16-byte
            // lanes, while all four match.
            typedef uint64_t Lanes __attribute__((vector_size(16)));
            const uint64_t both = sizeof(JointBytes) == 4 ? uint64_t(joints) | uint64_t(joints) << 32 : joints;
            const Lanes jointLanes = {both, both}, weightLanes = {w0, w1};
            auto lanes = [](const unsigned char* p) { return loadUnaligned<Lanes>(p); };
            for (; end + 4 <= limit; end += 4, jp += 4 * sizeof(JointBytes), wp += 64) {
                Lanes differ = (lanes(wp) ^ weightLanes) | (lanes(wp + 16) ^ weightLanes) |
                               (lanes(wp + 32) ^ weightLanes) | (lanes(wp + 48) ^ weightLanes) |
                               (lanes(jp) ^ jointLanes);
                if constexpr (sizeof(JointBytes) == 8) differ |= lanes(jp + 16) ^ jointLanes;
                if (differ[0] | differ[1]) break;
                give();
                give();
                give();
                give();
            }
        }
        for (; end < limit; ++end, jp += jnt.stride, wp += wts.stride) {
            if ((loadUnaligned<JointBytes>(jp) ^ joints) | (loadUnaligned<uint64_t>(wp) ^ w0) |
                (loadUnaligned<uint64_t>(wp + 8) ^ w1))
                break;
            give();
        }
        return end;
    }

    // n more vertices whose main joint is joint.
    static void countMain(RunState& run, int joint, size_t n) {
        if (joint < 4096) {
            if (size_t(joint) >= run.mainCounts.size()) run.mainCounts.resize(size_t(joint) + 1);
            run.mainCounts[size_t(joint)] += int(n);
        } else {
            run.farCounts[joint] += int(n);
        }
    }

    // A run of skinned vertices to the joint boxes and the skin sample: each vertex whose
    // main joint lies within the first skin grows that joint's box by its position in the
    // joint's bind space.
    // ends: its stretches of equal weights (RunState::ends), each of one main joint: one
    // matrix, one box, held in registers for the stretch.
    // The skin sample goes first: the stretches it takes whole in its joint's bind space grow
    // their boxes there.
    void skinRun(const ModelVertex* run, size_t count, const uint16_t* ends) {
        if (!skin_) return;
        std::array<bool, SkinSampler::kRun> boxed;
        if (sampler_) sampler_->add(run, count, ends, &boxes_, boxed.data());
        const size_t jc = skin_->joints.size();
        for (size_t i = 0, end, s = 0; i < count; i = end) {
            end = ends[s];
            const bool done = sampler_ && boxed[s];
            ++s;
            if (done) continue;
            const size_t joint = run[i].mainJoint;
            if (joint >= jc) continue;
            JointBox& b = boxes_[joint];
            b.joint = int(joint); // grown from now on
            // transformPoint() lane by lane: the same products summed in the same order.
            const float* e = skin_->inverseBinds[joint].m;
            const Float4 c0 = {e[0], e[1], e[2], e[3]}, c1 = {e[4], e[5], e[6], e[7]}, c2 = {e[8], e[9], e[10], e[11]},
                         c3 = {e[12], e[13], e[14], e[15]};
            Float4 lo = {b.boxMin.x, b.boxMin.y, b.boxMin.z, 0}, hi = {b.boxMax.x, b.boxMax.y, b.boxMax.z, 0};
            for (size_t k = i; k < end; ++k) {
                const Vec3& p = run[k].position;
                Float4 t = c0 * p.x + c1 * p.y + c2 * p.z + c3;
                const float w = t[3];
                if (w != 1.0f && w != 0.0f) t /= w;
                lo = __builtin_ia32_minps(t, lo); // as grow(): t < lo ? t : lo
                hi = __builtin_ia32_maxps(t, hi); // t > hi ? t : hi
            }
            b.boxMin = {lo[0], lo[1], lo[2]};
            b.boxMax = {hi[0], hi[1], hi[2]};
        }
    }

    bool corrective(const tinygltf::Primitive& prim, size_t n, GpuMesh& part, MeshBuffers& mb) {
        const nlohmann::json px = parseExtras(prim.extras_json_string);
        auto rc = px.find("rh_corrective");
        if (rc == px.end() || !rc->is_object()) return true;
        part.corrective.pair = rc->value("pair", false);
        std::vector<float> d[2], nd[2];
        for (size_t t = 0; t < 2 && t < prim.targets.size(); ++t) {
            auto delta = [&](const char* name, std::vector<float>& out) {
                const int a = targetAttribute(prim.targets[t], name);
                if (a < 0 || acc_.components(a) != 3 || acc_.count(a) != n) return true;
                return acc_.readFloats(a, out) || accessorFailed();
            };
            if (!delta("POSITION", d[t]) || !delta("NORMAL", nd[t])) return false;
        }
        if (d[0].empty()) return true; // no corrective without the first target's positions
        mb.morph.resize(n);
        for (size_t i = 0; i < n; ++i) {
            auto at = [i](const std::vector<float>& v) {
                return v.empty() ? Vec3{} : flipZ({v[3 * i], v[3 * i + 1], v[3 * i + 2]});
            };
            const Vec3 d0 = at(d[0]), d1 = at(d[1]);
            const Vec3 nn = at(nd[0]) + at(nd[1]);
            const float l0 = length(d0), l1 = length(d1);
            const float share = l0 + l1 > 1e-9f ? l0 / (l0 + l1) : 1.0f;
            const Vec3 sum = d0 + d1;
            mb.morph[i] = {sum.x, sum.y, sum.z, share, nn.x, nn.y, nn.z, 0.0f};
        }
        auto drivers = rc->find("drivers");
        if (drivers != rc->end() && drivers->is_array()) {
            int count = 0;
            for (const nlohmann::json& dj : *drivers) {
                if (count == 2 || !dj.is_object()) break;
                CorrectiveDriver& drv = part.corrective.drivers[size_t(count)];
                drv.joint = jsonInteger(dj, "joint", -1);
                drv.parent = jsonInteger(dj, "parent", -1);
                drv.dir = readJsonVec3(dj, "dir");
                drv.out = readJsonVec3(dj, "out");
                if (auto deg = dj.find("deg"); deg != dj.end() && deg->is_array() && deg->size() == 2)
                    drv.deg = {(*deg)[0].get<float>(), (*deg)[1].get<float>()};
                ++count;
            }
            part.corrective.driverCount = count;
        }
        return true;
    }

    bool nodes() {
        const size_t count = doc_.nodes.size();
        model_.nodes.assign(count, Model::Node());
        for (size_t i = 0; i < count; ++i) {
            const tinygltf::Node& g = doc_.nodes[i];
            Model::Node& nd = model_.nodes[i];
            auto where = [i] { return "node " + std::to_string(i); };
            nd.name = g.name;
            nd.children.reserve(g.children.size());
            for (int c : g.children) {
                if (c < 0 || size_t(c) >= count) return fail(where() + ": a child does not exist");
                if (model_.nodes[size_t(c)].parent >= 0 || size_t(c) == i)
                    return fail(where() + ": node " + std::to_string(c) + " has more than one parent");
                model_.nodes[size_t(c)].parent = int(i);
                nd.children.push_back(c);
            }
            if (!g.matrix.empty() && g.matrix.size() != 16)
                return fail(where() + ": its matrix does not have 16 numbers");
            if (!g.translation.empty() && g.translation.size() != 3)
                return fail(where() + ": its translation does not have 3 numbers");
            if (!g.rotation.empty() && g.rotation.size() != 4)
                return fail(where() + ": its rotation does not have 4 numbers");
            if (!g.scale.empty() && g.scale.size() != 3) return fail(where() + ": its scale does not have 3 numbers");
            if (g.mesh < -1 || g.mesh >= int(doc_.meshes.size())) return fail(where() + ": its mesh does not exist");
            if (g.skin < -1 || g.skin >= int(doc_.skins.size())) return fail(where() + ": its skin does not exist");
            nd.mesh = g.mesh;
            nd.skin = g.skin;
            transform(i, g, nd);
            // Kept as the compact text the parser wrote back; an empty object counts as none.
            if (g.extras_json_string.empty() || g.extras_json_string == "{}") continue;
            nd.extras = g.extras_json_string;
            if (nodeExtras_.empty()) nodeExtras_.resize(count);
            const nlohmann::json& x = nodeExtras_[i] = parseExtras(g.extras_json_string);
            auto hold = x.find("holdOffset");
            if (hold != x.end() && hold->is_array() && hold->size() == 16 &&
                std::all_of(hold->begin(), hold->end(), [](const nlohmann::json& e) { return e.is_number(); })) {
                Mat4 m;
                for (int e = 0; e < 16; ++e) m.m[e] = (*hold)[size_t(e)].get<float>();
                nd.holdOffset = flipZMatrix(m);
                nd.hasHoldOffset = true;
            }
        }
        // A node listed as a child before its parent was seen is also caught above; a loop of
        // nodes that all have parents is unreachable from the roots and so harmless.
        for (size_t i = 0; i < count; ++i)
            if (model_.nodes[i].parent < 0) model_.roots.push_back(int(i));
        return true;
    }

    // What a node's local transform may hold, the same in either form: a linear part (a
    // matrix's upper 3 x 3; a scale, and a rotation) of finite numbers, within kLargestScale;
    // a translation within kLargestOffset; and in a matrix a last row of 0 0 0 1, since a node
    // places its mesh by an affine map and nothing divides by w. A linear part that flattens
    // an axis or shrinks it to nothing is kept as the file has it (a decal, a shadow plane, a
    // node that its animation grows from nothing): whatever inverts such a matrix takes care
    // of it.
    static constexpr double kLargestOffset = 1e5, kLargestScale = 1e5, kAffineSlack = 1e-5;

    void warnNode(size_t i, const tinygltf::Node& g, const std::string& what) {
        logWarn("model {}: node {} \"{}\": {}", model_.name, i, g.name, what);
    }

    // The node's transform from the file, made sound where the file's is not: a rotation of
    // no length (or of one no number holds) becomes the identity, one far from unit length is
    // made unit; a translation past kLargestOffset is clamped to it, a matrix's as a
    // translation's; a node whose linear part is absurd or not finite, in either form, or
    // whose matrix is no affine map, is left out (its own mesh not drawn, what hangs below it
    // folded to a point) rather than filling the model's bounds and matrices with infinities
    // and NaNs. Each with a warning naming the node.
    void transform(size_t i, const tinygltf::Node& g, Model::Node& nd) {
        auto leaveOut = [&](const std::string& why) {
            warnNode(i, g, why + ": left out");
            nd.hasMatrix = false;
            nd.matrix = Mat4();
            nd.translation = {};
            nd.rotation = {1, 0, 0, 0};
            nd.scale = {0, 0, 0};
            // A skinned mesh is placed by its joints, not by the node that holds it.
            if (nd.skin < 0) nd.mesh = -1;
        };
        auto list = [](const std::vector<double>& v, size_t from, size_t count, size_t step = 1) {
            std::string text;
            for (size_t k = 0; k < count; ++k) text += fmt::format("{}{}", k ? ", " : "", v[from + k * step]);
            return text;
        };
        // Clamped to kLargestOffset in place, with the warning; false for one that is not a number.
        auto translationInRange = [&](double* t, const std::string& what, const std::string& text) {
            bool clamped = false;
            for (size_t c = 0; c < 3; ++c) {
                if (std::isnan(t[c])) return false;
                const double held = std::clamp(t[c], -kLargestOffset, kLargestOffset);
                clamped = clamped || held != t[c];
                t[c] = held;
            }
            if (clamped) warnNode(i, g, fmt::format("{} ({}) is beyond {}: clamped", what, text, kLargestOffset));
            return true;
        };
        auto linearInRange = [](double e) { return std::isfinite(e) && std::fabs(e) <= kLargestScale; };
        if (!g.matrix.empty()) {
            const std::vector<double>& e = g.matrix;
            // Column-major: the last row is elements 3, 7, 11 and 15, the translation 12 to 14.
            const bool affine = std::fabs(e[3]) <= kAffineSlack && std::fabs(e[7]) <= kAffineSlack &&
                                std::fabs(e[11]) <= kAffineSlack && std::fabs(e[15] - 1) <= kAffineSlack;
            if (!affine) return leaveOut("its matrix's last row (" + list(e, 3, 4, 4) + ") is not 0, 0, 0, 1");
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    if (!linearInRange(e[size_t(4 * c + r)]))
                        return leaveOut(fmt::format("its matrix's column {} ({}) is beyond {}", c,
                                                    list(e, size_t(4 * c), 3), kLargestScale));
            double t[3] = {e[12], e[13], e[14]};
            if (!translationInRange(t, "its matrix's translation", list(e, 12, 3)))
                return leaveOut("its matrix's translation (" + list(e, 12, 3) + ") is no number");
            Mat4 m;
            for (int k = 0; k < 16; ++k) m.m[k] = float(e[size_t(k)]);
            for (int c = 0; c < 3; ++c) m.m[12 + c] = float(t[c]);
            m.m[3] = m.m[7] = m.m[11] = 0;
            m.m[15] = 1;
            nd.hasMatrix = true;
            nd.matrix = flipZMatrix(m);
        }
        if (!g.scale.empty()) {
            if (!std::all_of(g.scale.begin(), g.scale.end(), linearInRange))
                return leaveOut(fmt::format("its scale ({}) is beyond {}", list(g.scale, 0, 3), kLargestScale));
            nd.scale = {float(g.scale[0]), float(g.scale[1]), float(g.scale[2])};
        }
        if (!g.translation.empty()) {
            double t[3] = {g.translation[0], g.translation[1], g.translation[2]};
            if (!translationInRange(t, "its translation", list(g.translation, 0, 3)))
                return leaveOut("its translation (" + list(g.translation, 0, 3) + ") is no number");
            nd.translation = flipZ({float(t[0]), float(t[1]), float(t[2])});
        }
        if (!g.rotation.empty()) {
            const double length = std::sqrt(g.rotation[0] * g.rotation[0] + g.rotation[1] * g.rotation[1] +
                                            g.rotation[2] * g.rotation[2] + g.rotation[3] * g.rotation[3]);
            const std::string text = "(" + list(g.rotation, 0, 4) + ")";
            if (!std::all_of(g.rotation.begin(), g.rotation.end(), [](double c) { return std::isfinite(c); }))
                return leaveOut("its rotation " + text + " is not finite");
            if (!std::isfinite(length) || length < 1e-6) {
                warnNode(i, g, "its rotation " + text + " has no direction: the identity");
                return;
            }
            // A rotation is a unit quaternion; one far from that length would scale the node too.
            const double f = std::fabs(length - 1) > 1e-3 ? 1 / length : 1;
            if (f != 1) warnNode(i, g, fmt::format("its rotation {} is of length {}: made unit", text, length));
            nd.rotation = flipZQuat(float(g.rotation[0] * f), float(g.rotation[1] * f), float(g.rotation[2] * f),
                                    float(g.rotation[3] * f));
        }
    }

    bool skins() {
        for (size_t s = 0; s < doc_.skins.size(); ++s) {
            const tinygltf::Skin& gs = doc_.skins[s];
            Model::Skin skin;
            skin.joints.reserve(gs.joints.size());
            for (int j : gs.joints) {
                if (j < 0 || size_t(j) >= model_.nodes.size())
                    return fail("skin " + std::to_string(s) + ": a joint names no node");
                skin.joints.push_back(j);
            }
            const size_t jc = skin.joints.size();
            if (gs.inverseBindMatrices >= 0) {
                const int a = gs.inverseBindMatrices;
                if (acc_.components(a) != 16 || acc_.count(a) < jc)
                    return fail("skin " + std::to_string(s) + ": its inverse bind matrices do not cover its joints");
                AccessorView m;
                if (!acc_.floatView(a, m)) return accessorFailed();
                skin.inverseBinds.reserve(jc);
                for (size_t j = 0; j < jc; ++j) {
                    Mat4 ib;
                    for (int e = 0; e < 16; ++e) ib.m[e] = m.floatAt(j, e);
                    skin.inverseBinds.push_back(flipZMatrix(ib));
                }
            } else {
                skin.inverseBinds.assign(jc, Mat4());
            }
            model_.skins.push_back(std::move(skin));
        }
        return true;
    }

    // Before the meshes: the first skin's joint boxes and, when the model asks for it, its
    // skin sample are made as its skinned vertices are.
    bool skinned() {
        if (model_.skins.empty()) return true;
        skin_ = &model_.skins[0];
        // Each joint's box stands open with its node; its joint is set once a point grows it.
        boxes_.resize(skin_->joints.size());
        for (size_t j = 0; j < boxes_.size(); ++j) boxes_[j] = {-1, skin_->joints[j], kLow, kHigh};
        trace_ = switches::set(Switch::TraceBodyLow);
        bool wanted = trace_;
        if (!wanted) {
            // A mistyped flag raises its error where the sample would be made, as it would
            // without the early start: after every part was read.
            try {
                const int root = rootBoneIndex(model_);
                if (root >= 0 && !model_.nodes[size_t(root)].extras.empty())
                    wanted = nodeExtras_[size_t(root)].value("heightFromClip", false);
            } catch (...) {
                wantedError_ = std::current_exception();
            }
        }
        if (wanted) sampler_ = std::make_unique<SkinSampler>(model_, trace_);
        return true;
    }

    bool jointBoxes() {
        for (const JointBox& b : boxes_)
            if (b.joint >= 0) model_.jointBoxes.push_back(b);
        return true;
    }

    bool skinSample() {
        if (skinnedVertices_ == 0) return true;
        if (wantedError_) std::rethrow_exception(wantedError_);
        if (sampler_) sampler_->finish(buffers_.parts, skinnedParts_);
        return true;
    }

    bool animations() {
        // Clips mostly carry the same extras text: the last one parsed gives its rate again.
        const std::string* rateText = nullptr;
        float rate = 0;
        for (size_t ai = 0; ai < doc_.animations.size(); ++ai) {
            const tinygltf::Animation& ga = doc_.animations[ai];
            Model::Animation anim;
            anim.name = ga.name;
            if (!ga.extras_json_string.empty()) {
                if (!rateText || *rateText != ga.extras_json_string) {
                    rate = parseExtras(ga.extras_json_string).value("keyFramesPerSecond", 0.0f);
                    rateText = &ga.extras_json_string;
                }
                anim.keyFramesPerSecond = rate;
            }
            auto where = [ai] { return "animation " + std::to_string(ai); };
            anim.channels.reserve(ga.channels.size());
            int lastInput = -1; // the key times' accessor of anim's last channel
            for (const tinygltf::AnimationChannel& gc : ga.channels) {
                if (gc.target_node < 0) continue;
                int kind;
                if (gc.target_path == "translation") kind = 0;
                else if (gc.target_path == "rotation") kind = 1;
                else if (gc.target_path == "scale") kind = 2;
                else continue; // morph weights are not animated here
                if (size_t(gc.target_node) >= model_.nodes.size()) return fail(where() + ": a channel targets no node");
                if (gc.sampler < 0 || size_t(gc.sampler) >= ga.samplers.size())
                    return fail(where() + ": a channel names no sampler");
                const tinygltf::AnimationSampler& gs = ga.samplers[size_t(gc.sampler)];
                Model::Channel ch;
                ch.node = gc.target_node;
                ch.kind = kind;
                const int outComps = kind == 1 ? 4 : 3;
                AccessorView out;
                if (acc_.components(gs.input) != 1) return fail(where() + ": its key times are not scalar");
                // Channels mostly share their animation's key times: the last channel's are
                // taken again when it read the same accessor.
                if (gs.input >= 0 && gs.input == lastInput) ch.times = anim.channels.back().times;
                else if (!acc_.readFloats(gs.input, ch.times)) return accessorFailed();
                if (acc_.components(gs.output) != outComps || acc_.count(gs.output) < ch.times.size())
                    return fail(where() + ": its key values do not match its key times");
                if (!acc_.floatView(gs.output, out)) return accessorFailed();
                const size_t keys = ch.times.size();
                if (kind == 1) {
                    ch.rotations.reserve(keys);
                    for (size_t k = 0; k < keys; ++k) {
                        float f[4];
                        out.floatsAt(k, f, 4);
                        ch.rotations.push_back(flipZQuat(f[0], f[1], f[2], f[3]));
                    }
                } else {
                    ch.values.reserve(keys);
                    for (size_t k = 0; k < keys; ++k) {
                        float f[3];
                        out.floatsAt(k, f, 3);
                        const Vec3 v{f[0], f[1], f[2]};
                        ch.values.push_back(kind == 0 ? flipZ(v) : v);
                    }
                }
                if (keys > 0) anim.duration = std::max(anim.duration, ch.times.back());
                lastInput = gs.input;
                anim.channels.push_back(std::move(ch));
            }
            model_.animations.push_back(std::move(anim));
        }
        return true;
    }

    bool bounds() {
        // A skinned mesh's bounds stand in bind space as they are: the rest pose's world
        // matrices are made only when a mesh that is not needs them.
        auto bounded = [this](const Model::Node& node) {
            if (node.mesh < 0) return false;
            const Model::Mesh& mesh = model_.meshes[size_t(node.mesh)];
            return mesh.boundsMin.x <= mesh.boundsMax.x;
        };
        auto inBindSpace = [this](const Model::Node& node) {
            const Model::Mesh& mesh = model_.meshes[size_t(node.mesh)];
            return !mesh.parts.empty() && mesh.parts[0].skinned;
        };
        Pose rest;
        if (std::any_of(model_.nodes.begin(), model_.nodes.end(),
                        [&](const Model::Node& node) { return bounded(node) && !inBindSpace(node); })) {
            rest = model_.restPose();
            model_.computeMatrices(rest, Mat4());
        }
        for (size_t i = 0; i < model_.nodes.size(); ++i) {
            if (!bounded(model_.nodes[i])) continue;
            const Model::Mesh& mesh = model_.meshes[size_t(model_.nodes[i].mesh)];
            const bool bindSpace = inBindSpace(model_.nodes[i]);
            for (int c = 0; c < 8; ++c) {
                Vec3 corner{c & 1 ? mesh.boundsMax.x : mesh.boundsMin.x, c & 2 ? mesh.boundsMax.y : mesh.boundsMin.y,
                            c & 4 ? mesh.boundsMax.z : mesh.boundsMin.z};
                if (!bindSpace) corner = transformPoint(rest.world[i], corner);
                grow(model_.boundsMin, model_.boundsMax, corner);
            }
        }
        return true;
    }

    Model& model_;
    ModelBuffers& buffers_;
    const fs::path& path_;
    const tinygltf::Model& doc_;
    AccessorReader acc_;
    std::string folder_;
    std::string error_;
    std::vector<size_t> skinnedParts_;            // the skinned parts' indices in buffers_.parts
    size_t skinnedVertices_ = 0;                  // their vertices
    const Model::Skin* skin_ = nullptr;           // the first skin
    std::vector<JointBox> boxes_;                 // by joint of the first skin; joint -1 until a vertex grows it
    std::array<Quantized, kQuantized> quantized_; // RunState::quantized; its slots open once a part needs them
    bool quantizedOpen_ = false;
    bool trace_ = false;
    std::unique_ptr<SkinSampler> sampler_;   // while the skin sample is being made
    std::exception_ptr wantedError_;         // reading the root bone's flag failed
    std::vector<nlohmann::json> nodeExtras_; // each node's extras as nodes() parsed them; empty when none has any
};

// A binary file's JSON as the parser is to see it when the BIN chunk is read where it lies:
// buffer 0's length written as 1, the chunk four bytes. Empty when the chunk cannot be
// read so (see binChunkLength), or when the parser would refuse the chunk as the file has
// it: then the file goes to the parser as it stands, and any fault is told as it tells it.
std::string withoutChunk(const unsigned char* bytes, uint32_t length, const unsigned char*& chunk, size_t& chunkSize) {
    const uint32_t jsonLength = readLe32(&bytes[12]);
    const size_t jsonEnd = 20 + size_t(jsonLength);
    if (jsonEnd + 12 > length) return {};
    const uint32_t binLength = readLe32(&bytes[jsonEnd]);
    if (readLe32(&bytes[jsonEnd + 4]) != 0x004E4942u || binLength < 4 || binLength % 4 != 0) return {};
    const std::string_view json(reinterpret_cast<const char*>(bytes + 20), jsonLength);
    const std::optional<ChunkLength> stated = binChunkLength(json);
    if (!stated || stated->value > binLength) return {};

    std::string glb;
    glb.reserve(jsonEnd + 12);
    glb.append(reinterpret_cast<const char*>(bytes), jsonEnd);
    char* number = glb.data() + 20 + stated->at;
    number[0] = '1';
    std::fill(number + 1, number + stated->digits, ' ');
    const unsigned char binHeader[12] = {4, 0, 0, 0, 'B', 'I', 'N', 0, 0, 0, 0, 0};
    glb.append(reinterpret_cast<const char*>(binHeader), sizeof binHeader);
    const uint32_t total = uint32_t(glb.size());
    for (int i = 0; i < 4; ++i) glb[8 + size_t(i)] = char((total >> (8 * i)) & 0xFF);
    chunk = bytes + jsonEnd + 8;
    chunkSize = size_t(stated->value);
    return glb;
}

// The file's document. tinygltf copies a binary file's BIN chunk into a buffer of its own
// that it zeroes first: for a large model that is half of the parse, and the model's bytes
// twice over in memory while it is read. So where it can, the parser is given the JSON
// alone (withoutChunk), and chunk is set to the chunk's bytes in the file, which must then
// stay mapped while the document is read.
bool parseDocument(const fs::path& path, const platform::MappedFile& file, tinygltf::Model& doc,
                   const unsigned char*& chunk, size_t& chunkSize, std::string& error) {
    chunk = nullptr;
    chunkSize = 0;
    if (uint64_t(file.size()) > std::numeric_limits<uint32_t>::max()) {
        error = path.string() + " is larger than 4 GiB";
        return false;
    }
    const unsigned char* bytes = file.data();
    const size_t size = file.size();
    FolderJail jail;
    fs::path base = path.parent_path();
    if (base.empty()) base = ".";
    jail.base = base.lexically_normal();
    tinygltf::TinyGLTF loader;
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    loader.SetImageLoader(skipImage, nullptr);
    loader.SetFsCallbacks({jailFileExists, keepPath, jailReadFile, refuseWrite, &jail});
    std::string err, warn;
    bool ok = false;
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    try {
        if (binary) {
            uint32_t length = 0;
            if (!checkGlbContainer(bytes, size, length, error)) return false;
            const std::string glb = withoutChunk(bytes, length, chunk, chunkSize);
            if (!glb.empty()) {
                ok = loader.LoadBinaryFromMemory(&doc, &err, &warn, reinterpret_cast<const unsigned char*>(glb.data()),
                                                 unsigned(glb.size()), base.string());
                if (!ok) {
                    doc = tinygltf::Model();
                    err.clear();
                    chunk = nullptr;
                    chunkSize = 0;
                }
            }
            if (!ok) ok = loader.LoadBinaryFromMemory(&doc, &err, &warn, bytes, length, base.string());
        } else {
            ok = loader.LoadASCIIFromString(&doc, &err, &warn, reinterpret_cast<const char*>(bytes), unsigned(size),
                                            base.string());
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (!ok) {
        error = err.empty() ? "the parser refused it" : err;
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
        return false;
    }
    return true;
}

} // namespace

void logModelRefused(const fs::path& path, std::string_view reason) {
    logError("cannot load model {} ({})", path.string(), reason);
}

bool Model::readGltf(const fs::path& path, ModelBuffers& buffers) {
    // Mapped rather than read: the parser copies what it keeps, and a binary file's BIN
    // chunk is read where it lies, so the file's bytes need no buffer of their own.
    platform::MappedFile file;
    tinygltf::Model doc;
    std::string error;
    const unsigned char* chunk = nullptr;
    size_t chunkSize = 0;
    std::string why;
    bool ok = file.open(path, &why);
    if (!ok) error = "cannot open it: " + why;
    else ok = parseDocument(path, file, doc, chunk, chunkSize, error);
    if (ok) {
        Reader reader(*this, buffers, path, doc, chunk, chunkSize);
        try {
            ok = reader.run();
        } catch (...) {
            // A typed read of an extras value failed: the caller gets the error and an empty model.
            *this = Model();
            buffers = ModelBuffers();
            throw;
        }
        if (!ok) error = reader.error();
    }
    if (!ok) {
        logModelRefused(path, error);
        *this = Model();
        buffers = ModelBuffers();
        return false;
    }
    logInfo("model {}: {} nodes, {} meshes, {} skins, {} animations", name, nodes.size(), meshes.size(), skins.size(),
            animations.size());
    return true;
}

} // namespace vorn::scene

/*
 * Builds small meshes, textures and grass fields on the GPU, draws them through the modern
 * pipeline and compares the result with stored pictures. The harness owns the pipeline, the world
 * and a services object that the pipeline asks for material uniforms, field uniforms and lights;
 * its answers are plain and mostly fixed, so pictures can be repeated. A test fills the world,
 * calls place() to hand over and cull the instances, then draw(), and reads the target through
 * picture() or colourAt(). After a change of instances or camera, place() must run again, because
 * draw() uses the placed lists as they stand. The code needs a current GL context throughout.
 */
#include "scene_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "gl/blend.h"
#include "support/test_support.h"

namespace vorn::test {

using remastered::ModernPipeline;
using remastered::SceneMode;

// Uploads the vertices and 32-bit indices and describes them in a GpuMesh. The part points at the
// vertex array inside the same TestMesh, so the returned object has to outlive each instance that
// uses it.
std::unique_ptr<TestMesh> makeMesh(const std::string& name, const std::vector<scene::ModelVertex>& vertices,
                                   const std::vector<uint32_t>& indices, bool skinned) {
    auto mesh = std::make_unique<TestMesh>();
    // The vertex array is bound first because it records the attribute layout and the index buffer
    // that are set while it is bound.
    mesh->vertexArray.bind();
    mesh->vertices.upload(GL_ARRAY_BUFFER, vertices.data(), GLsizeiptr(vertices.size() * sizeof(scene::ModelVertex)),
                          GL_STATIC_DRAW);
    constexpr GLsizei kStride = sizeof(scene::ModelVertex);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, kStride, offsetof(scene::ModelVertex, position));
    gl::vertexAttrib(1, 3, GL_FLOAT, false, kStride, offsetof(scene::ModelVertex, normal));
    gl::vertexAttrib(2, 2, GL_FLOAT, false, kStride, offsetof(scene::ModelVertex, uv));
    gl::vertexAttrib(3, 4, GL_UNSIGNED_BYTE, true, kStride, offsetof(scene::ModelVertex, colour));
    // Joints are indices and go to the shader as integers; weights are normalised, so the byte 255
    // arrives as 1.0.
    gl::vertexAttribInt(11, 4, GL_UNSIGNED_BYTE, kStride, offsetof(scene::ModelVertex, joints));
    gl::vertexAttrib(12, 4, GL_UNSIGNED_BYTE, true, kStride, offsetof(scene::ModelVertex, weights));
    mesh->indices.upload(GL_ELEMENT_ARRAY_BUFFER, indices.data(), GLsizeiptr(indices.size() * 4), GL_STATIC_DRAW);
    // The vertex array goes first: unbinding the index buffer while it is bound would take the
    // indices out of it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    scene::GpuMesh& p = mesh->part;
    p.name = name;
    p.vertexArray = &mesh->vertexArray;
    p.indexCount = uint32_t(indices.size());
    p.indices32 = true;
    p.hasNormal = true;
    p.textured = true;
    p.skinned = skinned;
    // The bounds come from the vertices as given, which for a skinned mesh is the pose before its
    // bones move it.
    for (const scene::ModelVertex& v : vertices) {
        p.boundsMin = {std::min(p.boundsMin.x, v.position.x), std::min(p.boundsMin.y, v.position.y),
                       std::min(p.boundsMin.z, v.position.z)};
        p.boundsMax = {std::max(p.boundsMax.x, v.position.x), std::max(p.boundsMax.y, v.position.y),
                       std::max(p.boundsMax.z, v.position.z)};
    }
    return mesh;
}

namespace {

// Two triangles of a quad with corners a, b, c, d in order; front faces are clockwise on the
// screen, that is (b - a) x (c - a) points along the outward normal.
void addQuad(std::vector<scene::ModelVertex>& v, std::vector<uint32_t>& idx, const Vec3& a, const Vec3& b,
             const Vec3& c, const Vec3& d, const Vec3& n) {
    // Indices count from the vertices already in the list, so several quads can be put into one
    // mesh.
    const uint32_t base = uint32_t(v.size());
    const Vec3 corners[4] = {a, b, c, d};
    const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        scene::ModelVertex mv;
        mv.position = corners[i];
        mv.normal = n;
        mv.uv[0] = uvs[i][0];
        mv.uv[1] = uvs[i][1];
        mv.weights[0] = 255;
        v.push_back(mv);
    }
    // Chooses the winding from the given normal, so callers may list the corners either way round.
    // In makeQuad (b - a) x (c - a) is (0, 0, -4), which agrees with the normal (0, 0, -1), and
    // the order a, b, c stays; otherwise the last two corners of each triangle are swapped.
    if (dot(cross(b - a, c - a), n) > 0) idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Gives each face its own four vertices, 24 in all with 36 indices, because a shared corner could
// hold only one normal and the edges would be shaded as if round.
void addBox(std::vector<scene::ModelVertex>& v, std::vector<uint32_t>& idx, const Vec3& lo, const Vec3& hi) {
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    addQuad(v, idx, p[0], p[3], p[2], p[1], {0, 0, -1});
    addQuad(v, idx, p[5], p[6], p[7], p[4], {0, 0, 1});
    addQuad(v, idx, p[4], p[7], p[3], p[0], {-1, 0, 0});
    addQuad(v, idx, p[1], p[2], p[6], p[5], {1, 0, 0});
    addQuad(v, idx, p[3], p[7], p[6], p[2], {0, 1, 0});
    addQuad(v, idx, p[4], p[0], p[1], p[5], {0, -1, 0});
}

} // namespace

std::unique_ptr<TestMesh> makeCube() {
    std::vector<scene::ModelVertex> v;
    std::vector<uint32_t> idx;
    addBox(v, idx, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    return makeMesh("test/cube:cube", v, idx);
}

// A bar from x = -1 to 1 for two bones, cut into 16 boxes so that there are vertices along its
// length to bend.
std::unique_ptr<TestMesh> makeSkinnedBar() {
    std::vector<scene::ModelVertex> v;
    std::vector<uint32_t> idx;
    const int segments = 16;
    for (int s = 0; s < segments; ++s) {
        const float x0 = -1 + 2.0f * float(s) / segments, x1 = -1 + 2.0f * float(s + 1) / segments;
        addBox(v, idx, {x0, -0.15f, -0.15f}, {x1, 0.15f, 0.15f});
    }
    for (scene::ModelVertex& mv : v) {
        // Left of x = -0.2 bone 0 has the full weight and right of 0.2 bone 1 has it, with a
        // linear change between. At x = 0, t is 0.5 and 127.5 rounds to 128, leaving 127 for bone
        // 0; taking the rest from 255 keeps the sum exact, so the bend does not shrink.
        const float t = std::clamp((mv.position.x + 0.2f) / 0.4f, 0.0f, 1.0f);
        const int w1 = int(std::lround(255 * t));
        mv.joints[0] = 0;
        mv.joints[1] = 1;
        mv.weights[0] = uint8_t(255 - w1);
        mv.weights[1] = uint8_t(w1);
    }
    return makeMesh("test/bar:bar", v, idx, true);
}

// A square of side 2 whose front faces -z, towards the harness's first camera position at z = -4.
// Seen from the other side it is culled unless its material is two-sided.
std::unique_ptr<TestMesh> makeQuad(const std::string& name) {
    std::vector<scene::ModelVertex> v;
    std::vector<uint32_t> idx;
    addQuad(v, idx, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, -1});
    return makeMesh(name, v, idx);
}

std::unique_ptr<TestMesh> makeGround(float half) {
    std::vector<scene::ModelVertex> v;
    std::vector<uint32_t> idx;
    addQuad(v, idx, {-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}, {0, 1, 0});
    for (scene::ModelVertex& mv : v) {
        // Replaces the quad's own coordinates with ones running from 0 at -half to 2 at +half, so
        // a repeating texture shows twice along each side whatever the ground's size.
        mv.uv[0] = (mv.position.x + half) / (2 * half) * 2;
        mv.uv[1] = (mv.position.z + half) / (2 * half) * 2;
    }
    return makeMesh("test/ground:ground", v, idx);
}

std::unique_ptr<gl::Texture> makeTexture(const std::string& name, int size,
                                         const std::function<std::array<uint8_t, 4>(float, float)>& texel) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    bool alpha = false;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The callback gets the centre of each texel, in 0 to 1: with a size of 4 the first
            // one is at 0.125 and the last at 0.875. Row 0 holds the smallest v.
            const auto c = texel((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size));
            std::copy(c.begin(), c.end(), pixels.begin() + (ptrdiff_t(y) * size + x) * 4);
            // A single texel below 255 is enough to mark the texture as having alpha.
            alpha = alpha || c[3] < 255;
        }
    auto t = std::make_unique<gl::Texture>();
    t->create(size, size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), gl::TextureDesc{true, false, true});
    t->name = name;
    t->hasAlpha = alpha;
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The names are freed only if they were made, so an object that makeGrass never filled can be
// destroyed too. The GL context must still be current.
TestGrass::~TestGrass() {
    if (buffer) glDeleteBuffers(1, &buffer);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
}

// Fills a square with cells of blades, eight floats each: position, rotation, two field
// coordinates from 0 to 1, height and a random value. The seed is fixed, so each call with the
// same arguments gives the same field and the pictures stay comparable.
std::unique_ptr<TestGrass> makeGrass(float half, float cellSize, int bladesPerCell, float height) {
    auto grass = std::make_unique<TestGrass>();
    std::vector<float> blades;
    uint32_t random = 777;
    // The number of cells is rounded and at least one, so the field need not end exactly at half:
    // a half of 2 with cells of 1.5 gives 3 cells, from -2 to 2.5.
    const int cells = std::max(1, int(std::lround(2 * half / cellSize)));
    for (int cz = 0; cz < cells; ++cz)
        for (int cx = 0; cx < cells; ++cx) {
            remastered::GrassCell cell;
            // Counted in blades, not floats, and taken before this cell's blades are appended, so
            // it names the first of them.
            cell.first = int32_t(blades.size() / 8);
            cell.count = bladesPerCell;
            const float x0 = -half + float(cx) * cellSize, z0 = -half + float(cz) * cellSize;
            cell.min = {x0, 0, z0};
            cell.max = {x0 + cellSize, height * 1.2f, z0 + cellSize};
            std::vector<std::array<float, 8>> cellBlades;
            for (int b = 0; b < bladesPerCell; ++b) {
                // These calls all advance one random state. Adding, removing or reordering one
                // changes the blades that follow, and with them any picture that shows grass.
                const float rx = remastered::nextRandom(random), rz = remastered::nextRandom(random);
                const float rot = remastered::nextRandom(random) * 6.2831853f;
                const float rnd = remastered::nextRandom(random);
                const float x = x0 + rx * cellSize, z = z0 + rz * cellSize;
                cellBlades.push_back({x, 0, z, rot, (x + half) / (2 * half), (z + half) / (2 * half),
                                      height * (0.7f + 0.6f * remastered::nextRandom(random)), rnd});
            }
            // Sorted by their random value, so the first n are the ones a lower density keeps.
            std::sort(cellBlades.begin(), cellBlades.end(), [](const auto& a, const auto& b) { return a[7] < b[7]; });
            // Entry i counts the blades whose value is below i / 16, which after the sort is the
            // length of a prefix. Values of 0.1, 0.3 and 0.7 give 2 at entry 8, so half density
            // draws the first two.
            for (int i = 0; i <= 16; ++i)
                cell.counts[i] = int32_t(std::count_if(cellBlades.begin(), cellBlades.end(),
                                                       [&](const auto& b) { return b[7] < float(i) / 16.0f; }));
            // Full density has to keep the whole cell, even a blade whose value is not below 1.
            cell.counts[16] = bladesPerCell;
            for (const auto& b : cellBlades) blades.insert(blades.end(), b.begin(), b.end());
            grass->field.cells.push_back(cell);
        }
    glGenVertexArrays(1, &grass->vertexArray);
    glGenBuffers(1, &grass->buffer);
    glBindVertexArray(grass->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, grass->buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(blades.size() * sizeof(float)), blades.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    grass->field.vertexArray = grass->vertexArray;
    grass->field.vertexBuffer = grass->buffer;
    grass->field.bladeCount = int32_t(blades.size() / 8);
    grass->field.width = 0.012f;
    return grass;
}

// Sets up the program, texture, blending and culling for one material. Features the tests do not
// use are written as off rather than skipped, because a program keeps its uniforms from the draw
// before. The part may be null; it then counts as unlit, textured and coloured.
bool HarnessServices::setMaterialUniforms(gl::Program& p, const render::RenderWorld& world, const MeshMaterial& m,
                                          const scene::GpuMesh* part) {
    ++materialCalls;
    // Lighting needs normals, a lit or prelit material and a colour operation that is not the bare
    // texture; if one is absent, the shader is told not to shade.
    const bool lit = part && part->hasNormal && (m.lighting || m.prelit) && m.colorOp != ColorOp::Texture;
    const bool useTexture = m.texture && (!part || part->textured);
    const bool tested = m.blend == gl::BlendMode::AlphaTest || m.alphaTest;
    const bool hasColor = !part || part->hasColor;
    p.setInt("uShading", lit ? 1 : 0);
    p.setInt("uHasColor", hasColor ? 1 : 0);
    // Vertex alpha is left out for a material that is lit but not prelit, even when the mesh has
    // vertex colours.
    p.setInt("uVertexAlpha", hasColor && (m.prelit || !m.lighting) ? 1 : 0);
    p.setInt("uSphereMap", m.sphereMap ? 1 : 0);
    p.setInt("uEyeGlint", 0);
    p.setVec4("uEyeLook", 0, 0, 0, 0);
    p.setInt("uChromeTitle", 0);
    p.setVec4("uMatDiffuse", m.diffuse);
    p.setVec3("uMatEmissive", {m.emissive[0], m.emissive[1], m.emissive[2]});
    p.setFloat("uFogLess", 0);
    p.setFloat("uCoverageLod", pipeline_.coverageLodOf(&m));
    // There is no foliage flag on the material, so it is inferred: cut out by alpha, two-sided and
    // lit.
    p.setInt("uFoliage", m.alphaTest && m.twoSided && lit ? 1 : 0);
    p.setVec4("uLeafLook", 1, 1, 1, 1);
    p.setFloat("uLeafFold", 0);
    p.setInt("uCloth", 0);
    p.setInt("uCanopy", 0);
    p.setFloat("uHotBoost", 0);
    p.setFloat("uFrameMix", 0);
    p.setInt("uVertexAO", 0);
    p.setFloat("uRoughness", 0.6f);
    p.setFloat("uMetallic", 0);
    p.setFloat("uSpecular", 0.5f);
    // Alpha-tested materials get neither environment reflection nor specular weight.
    p.setFloat("uEnvStrength", tested ? 0.0f : 0.12f);
    p.setFloat("uSpecWeight", tested ? 0.0f : 0.5f);
    p.setFloat("uEmissiveScale", lit ? 2.0f : 1.0f);
    p.setInt("uColorOp", int(m.colorOp));
    p.setInt("uAlphaSource", int(m.alphaSource));
    const uint32_t f = m.textureFactor;
    // The factor is packed with alpha in the top byte, then red, green and blue: 0x80FF0000
    // becomes (1, 0, 0, 0.502).
    p.setVec4("uTextureFactor", float((f >> 16) & 255) / 255, float((f >> 8) & 255) / 255, float(f & 255) / 255,
              float(f >> 24) / 255);
    p.setInt("uAlphaTest", tested ? 1 : 0);
    // The material's alphaTest flag forces 0.5. One tested only through its blend mode keeps its
    // own reference, but never below 0.0627451, so a reference of 0 still discards fully
    // transparent texels.
    p.setFloat("uAlphaRef", m.alphaTest ? 0.5f : std::max(m.alphaRef, 0.0627451f));
    p.setFloat("uAlphaScale", 1);
    p.setInt("uFogEnable", world.fogEnabled && m.fog ? 1 : 0);
    p.setInt("uUseTexture", useTexture ? 1 : 0);
    p.setInt("uHasMaps", 0);
    p.setInt("uHair", 0);
    p.setVec4("uHairCentre", 0, 0, 0, 0);
    p.setFloat("uEyeCatch", 1);
    p.setVec2("uEyeOcc", 1, 1);
    p.setFloat("uDirtAmount", 0);
    p.setFloat("uPuddles", 0);
    p.setFloat("uWater", 0);
    p.setFloat("uGem", 0);
    p.setVec2("uUvScale", 1, 1);
    p.setVec2("uPlanar", 0, 0);
    p.setVec3("uRoad3", {0, 1, 0});
    p.setVec4("uPartPbr", 1, 0, 1, 1);
    p.setFloat("uParallaxDepth", 0);
    p.setFloat("uBump", 1);
    p.setInt("uReliefShadow", 0);
    p.setInt("uAlphaWeighted", 0);
    glActiveTexture(GL_TEXTURE0);
    // Something is bound in either case, so an untextured draw does not sample what the last one
    // left on unit 0.
    glBindTexture(GL_TEXTURE_2D, useTexture ? m.texture->id : pipeline_.shared().whiteTexture);
    gl::setBlend(m.blend, m.depthWrite);
    // Both branches set the state, since culling turned off for one two-sided material would
    // otherwise last into the next draw.
    if (m.twoSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    return false;
}

void HarnessServices::setFieldUniforms(gl::Program& p, bool) {
    p.setInt("uAoVolume", 0);
    // The volume textures are unbound and the switch above is 0, so nothing from an earlier pass
    // stays on these units.
    for (int unit : {7, 8, 14}) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(GL_TEXTURE9);
    glBindTexture(GL_TEXTURE_2D, dirtTexture ? dirtTexture : pipeline_.shared().whiteTexture);
    glActiveTexture(GL_TEXTURE10);
    glBindTexture(GL_TEXTURE_2D, pipeline_.shared().whiteTexture);
    // Unit 0 is made active again so that a later bind which chooses no unit does not land on unit
    // 10.
    glActiveTexture(GL_TEXTURE0);
    p.setVec4("uFieldReach", 0, 0.5f, 0, 0);
    p.setInt("uDirtScreen", 0);
    p.setVec3("uDirtColor", {0.22f, 0.19f, 0.15f});
    p.setVec3("uStreakColor", {0.16f, 0.15f, 0.13f});
    p.setFloat("uDirtScale", 0.25f);
    p.setFloat("uWetness", 0);
}

// Ranks the frame's lights for one instance, best first, and writes at most 64 indices into the
// frame's light list. The caller's arrays must have room for that many; scores may be null. Colour
// and brightness play no part.
int HarnessServices::lightsForDraw(const render::MeshInstance& instance, int* indices, float* scores) {
    const auto& lights = pipeline_.frameLights().lights;
    const Vec3 c = remastered::instanceCentre(instance);
    std::vector<std::pair<float, int>> ranked;
    for (size_t j = 0; j < lights.size(); ++j) {
        const render::SceneLight& l = lights[j].light;
        // A directional light has no distance, so it gets a score no other can reach. The rest lie
        // between 0 and 1 by nearness to the instance's centre: a light 3 away scores 1 / (1 + 3)
        // = 0.25.
        const float score = l.type == render::LightType::Directional ? 1e9f : 1.0f / (1.0f + length(l.position - c));
        ranked.push_back({score, int(j)});
    }
    // The sort is stable so that equal scores, such as two directional lights, keep their order
    // from frame to frame.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int n = std::min<int>(int(ranked.size()), 64);
    for (int i = 0; i < n; ++i) {
        indices[i] = ranked[size_t(i)].second;
        if (scores) scores[i] = ranked[size_t(i)].first;
    }
    return n;
}

// The order matters: the pipeline gets the temporary directory's path and the services refer to
// the pipeline. The pipeline is handed a bare pointer to the services, so they must live as long
// as it uses them. A failed init() does not stop the constructor; its result is kept in ok_.
SceneHarness::SceneHarness() {
    root_ = std::make_unique<TempDir>();
    pipeline_ = std::make_unique<ModernPipeline>(remastered::ModernSettings{}, root_->path());
    ok_ = pipeline_->init();
    services_ = std::make_unique<HarnessServices>(*pipeline_);
    pipeline_->setServices(services_.get());
    // Fixed ambient colours take the place of those a stage would supply, so unlit sides look the
    // same in each run.
    remastered::ShadingFrame& f = pipeline_->shadingFrame();
    f.ambient = {0.03f, 0.03f, 0.035f};
    f.skyAmbient = {0.05f, 0.06f, 0.08f};
    f.groundAmbient = {0.03f, 0.025f, 0.02f};
    f.stageId = "test";
    world_.clearColor = {0.1f, 0.12f, 0.16f, 1};
    lookFrom({0, 0, -4}, {0, 0, 0});
}

// Points the camera with +y as up and a field of view of 60 degrees, given in radians. It changes
// only the world; the culling follows at the next place().
void SceneHarness::lookFrom(const Vec3& eye, const Vec3& target) {
    world_.camera.eye = eye;
    world_.camera.view = lookAt(eye, target, {0, 1, 0});
    world_.camera.projection = perspective(60.0f * 3.14159265f / 180.0f, float(kHeight) / float(kWidth), 0.1f, 100.0f);
}

// Hands the world's instances to the pipeline afresh. The detail instances and cached centres are
// emptied too, since they belong to the instances placed before.
void SceneHarness::place() {
    remastered::PlacedInstances& placed = pipeline_->placedInstances();
    placed.clear();
    pipeline_->detailInstances().clear();
    pipeline_->instanceCentres().clear();
    remastered::PlacementCursor cursor;
    for (const render::MeshInstance& i : world_.instances) {
        // The number goes up before each placement, so no two instances of a frame get the same
        // one.
        cursor.number += 1;
        remastered::placeInstance(placed, cursor, i, i.dither, 1, i.part ? i.part->boundsMin.y : 0.0f, {});
    }
    // Sized only after the loop, when the length of the placed list is final, so each entry has a
    // fade of its own.
    placed.nearFade.assign(placed.size(), 0);
    // Culling comes last because its flags go by position in the finished list.
    pipeline_->cull(world_);
}

// Draws one frame into the scene target and leaves it there to be read. Light list, palettes and
// GL state are set up anew, so a second call does not depend on what the first left behind. If the
// target cannot be made, the assertion returns from here and the test itself goes on.
void SceneHarness::draw(bool grass) {
    ModernPipeline& p = *pipeline_;
    p.clearFrameLights();
    for (const render::SceneLight& l : world_.lights) p.addLight(l, true);
    p.uploadFrameLights({});
    p.palettes().beginFrame();
    remastered::SceneTargets& t = p.sceneTargets();
    ASSERT_TRUE(t.resize(kWidth, kHeight));
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    remastered::drawToFirstTarget();
    // Clearing obeys the write masks, and a see-through draw may have left depth writes off;
    // without these two lines old depth could survive the clear.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The target holds linear light, so the clear colour is converted first: 0.5 becomes 0.218.
    // Negative values are raised to 0 because the power is not defined for them.
    auto lin = [](float c) { return std::pow(std::max(c, 0.0f), 2.2f); };
    glClearColor(lin(world_.clearColor[0]), lin(world_.clearColor[1]), lin(world_.clearColor[2]), 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The clear above reached only the first target. The others are enabled now and cleared by
    // their own call.
    remastered::drawToAllTargets();
    remastered::clearAuxTargets();

    const bool plain = p.debugLevel() != 0;
    remastered::ViewPermissions perms;
    // A debug level turns the special program variants off. Otherwise a variant is allowed only if
    // it was built, and the stage variant also needs the solid one to be allowed.
    perms.solid = !plain && !switches::set(Switch::SolidOff);
    perms.lean = !plain && p.sceneVariants().leanBuilt;
    perms.depth = !plain && p.sceneVariants().depthBuilt;
    perms.stage = perms.solid && p.sceneVariants().stageBuilt;
    p.setViewPermissions(perms);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Clockwise fronts match the winding that addQuad produces; the other setting would show the
    // boxes from inside.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    // Uniforms belong to a program, so each variant needs its own copy before any of them draws.
    // The general program is then selected and set up again as the starting point for the passes.
    p.forEachSceneVariant([&] {
        p.setShadingUniforms(SceneMode::Main, world_.camera, kWidth, kHeight, false, false, false);
        p.sceneProgram().setInt("uInstanced", 1);
    });
    p.useScene(false, false, false, false);
    p.setShadingUniforms(SceneMode::Main, world_.camera, kWidth, kHeight, false, false, false);
    const auto& placed = p.placedInstances().instances;
    p.opaqueScenePass(world_, placed, SceneMode::Main, kWidth, kHeight);
    if (grass) {
        // The opaque pass may have narrowed the set of targets, so it is widened again. Grass
        // follows that pass in order to be hidden by the depth already written.
        remastered::drawToAllTargets();
        p.drawGrass(world_);
    }
    p.drawInstances(world_, placed, true, SceneMode::Main, remastered::ListPass::All);
    gl::setBlend(gl::BlendMode::Opaque, true);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the drawn frame and turns it into an 8-bit picture with the top row first. It needs an
// earlier draw(), which makes the target.
Picture SceneHarness::picture() {
    remastered::SceneTargets& t = pipeline_->sceneTargets();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    std::vector<float> rgba(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Picture out;
    out.width = kWidth;
    out.height = kHeight;
    out.rgba.resize(rgba.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // GL's row 0 is the bottom one, so the rows are turned over on the way.
                const float v = rgba[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4 + size_t(c)];
                // Colour is compressed by v / (1 + v) and then gamma encoded, so bright light does
                // not clip: 1 becomes 0.5, then 0.73, stored as 186. Alpha is only clamped.
                const float mapped =
                    c == 3 ? std::clamp(v, 0.0f, 1.0f) : std::pow(v / (1 + std::max(v, 0.0f)), 1 / 2.2f);
                out.rgba[(size_t(y) * kWidth + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(std::lround(std::clamp(mapped, 0.0f, 1.0f) * 255));
            }
    return out;
}

// Returns the raw linear value of one pixel, which may lie above 1, for checks that the 8-bit
// picture is too coarse for. As in picture(), y counts from the top.
std::array<float, 4> SceneHarness::colourAt(int x, int y) {
    remastered::SceneTargets& t = pipeline_->sceneTargets();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    std::array<float, 4> c{};
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, c.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return c;
}

// Compares a picture with the stored one of the same name. A failed assertion or a skip returns
// only from this function, so it is best called as the last step of a test.
void expectMatchesReference(const Picture& picture, const std::string& name) {
    const std::filesystem::path shots = std::filesystem::path(VORN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    // Written before any comparison, so a failing test leaves its picture to look at.
    writePicture(shots / (name + ".png"), picture);
    const std::filesystem::path reference =
        std::filesystem::path(VORN_SOURCE_DIR) / "tests" / "remastered" / "pipeline" / "reference" / (name + ".png");
    if (switches::set(Switch::UpdateReference)) {
        std::filesystem::create_directories(reference.parent_path());
        ASSERT_TRUE(writePicture(reference, picture));
        // A run that writes the reference has compared nothing, so it is reported as skipped and
        // not as passed.
        GTEST_SKIP() << "wrote " << reference;
    }
    Picture want;
    ASSERT_TRUE(readPicture(reference, want))
        << "no reference picture " << reference << " (VORN_UPDATE_REFERENCE writes it)";
    std::string why;
    EXPECT_TRUE(picturesMatch(picture, want, 6, 0.002, &why)) << name << ": " << why;
}

// The instance keeps addresses and copies neither mesh nor material, so both must outlive the
// drawing; a temporary material would leave it dangling.
render::MeshInstance meshInstance(const TestMesh& mesh, const MeshMaterial& material, const Mat4& world) {
    render::MeshInstance i;
    i.part = &mesh.part;
    i.material = &material;
    i.world = world;
    return i;
}

// The spans are not copied either: vertices, indices and material have to stay in place until the
// mesh has been drawn. Indices are 16 bits wide, so they reach at most 65536 vertices.
render::DynamicMesh dynamicMesh(const MeshMaterial& material, std::span<const render::DynamicVertex> vertices,
                                std::span<const uint16_t> indices, render::EffectKind kind, render::DrawPass pass,
                                const Vec3& position) {
    render::DynamicMesh d;
    d.material = &material;
    d.vertices = vertices.data();
    d.vertexCount = int32_t(vertices.size());
    d.indices = indices.data();
    d.indexCount = int32_t(indices.size());
    d.kind = kind;
    d.pass = pass;
    d.position = position;
    return d;
}

} // namespace vorn::test

// The classic pipeline drawing mesh instances: vertex arrays in the models' 48-byte vertex
// layout, lit, sphere-mapped, skinned, in passes and in the top layer.
#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "classic_frame.h"
#include "gl/buffer.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::render;
using vorn::test::near;
using vorn::test::Rgba;

namespace {

struct TestPart {
    gl::VertexArray vao;
    gl::Buffer vertices;
    gl::Buffer indices;
    scene::GpuMesh part;
};

// A quad at depth z facing the camera (clockwise on the screen), every corner with the
// same normal, colour, texture coordinates and joint.
struct QuadSpec {
    float x0 = -1, y0 = -1, x1 = 1, y1 = 1, z = 0.5f;
    Vec3 normal{0, 0, -1};
    uint32_t rgba = 0xFFFFFFFFu;
    float u = 0, v = 0;
    uint32_t joint = 0;
};

class ClassicMeshes : public vorn::test::ClassicFrame {
protected:
    // One part over the quads, with the attribute flags given.
    const scene::GpuMesh* part(std::initializer_list<QuadSpec> quads, bool hasNormal = true, bool hasColor = true,
                               bool textured = true, bool skinned = false) {
        std::vector<scene::ModelVertex> v;
        std::vector<uint32_t> idx;
        for (const QuadSpec& q : quads) {
            const uint32_t base = uint32_t(v.size());
            const Vec3 corners[4] = {{q.x0, q.y1, q.z}, {q.x0, q.y0, q.z}, {q.x1, q.y0, q.z}, {q.x1, q.y1, q.z}};
            for (const Vec3& c : corners) {
                scene::ModelVertex mv;
                mv.position = c;
                mv.normal = q.normal;
                mv.uv[0] = q.u;
                mv.uv[1] = q.v;
                mv.colour[0] = uint8_t(q.rgba >> 24);
                mv.colour[1] = uint8_t(q.rgba >> 16);
                mv.colour[2] = uint8_t(q.rgba >> 8);
                mv.colour[3] = uint8_t(q.rgba);
                mv.mainJoint = q.joint;
                mv.joints[0] = uint8_t(q.joint);
                mv.weights[0] = 255;
                v.push_back(mv);
            }
            for (uint16_t i : vorn::test::kQuadIndices) idx.push_back(base + i);
        }
        TestPart& p = parts_.emplace_back();
        p.vao.bind();
        p.vertices.upload(GL_ARRAY_BUFFER, v.data(), GLsizeiptr(v.size() * sizeof(scene::ModelVertex)), GL_STATIC_DRAW);
        const GLsizei s = sizeof(scene::ModelVertex);
        gl::vertexAttrib(0, 3, GL_FLOAT, false, s, offsetof(scene::ModelVertex, position));
        gl::vertexAttrib(1, 3, GL_FLOAT, false, s, offsetof(scene::ModelVertex, normal));
        gl::vertexAttrib(2, 2, GL_FLOAT, false, s, offsetof(scene::ModelVertex, uv));
        gl::vertexAttrib(3, 4, GL_UNSIGNED_BYTE, true, s, offsetof(scene::ModelVertex, colour));
        gl::vertexAttribInt(4, 1, GL_UNSIGNED_INT, s, offsetof(scene::ModelVertex, mainJoint));
        gl::vertexAttribInt(11, 4, GL_UNSIGNED_BYTE, s, offsetof(scene::ModelVertex, joints));
        gl::vertexAttrib(12, 4, GL_UNSIGNED_BYTE, true, s, offsetof(scene::ModelVertex, weights));
        p.indices.upload(GL_ELEMENT_ARRAY_BUFFER, idx.data(), GLsizeiptr(idx.size() * 4), GL_STATIC_DRAW);
        glBindVertexArray(0);
        p.part.vertexArray = &p.vao;
        p.part.indexCount = uint32_t(idx.size());
        p.part.indices32 = true;
        p.part.hasNormal = hasNormal;
        p.part.hasColor = hasColor;
        p.part.textured = textured;
        p.part.skinned = skinned;
        return &p.part;
    }

    static MeshInstance instance(const scene::GpuMesh* part, const MeshMaterial* material, uint8_t pass = 0) {
        MeshInstance i;
        i.part = part;
        i.material = material;
        i.pass = DrawPass(pass);
        return i;
    }

    static SceneLight directional(const Vec3& direction, float r, float g, float b) {
        SceneLight l;
        l.type = LightType::Directional;
        l.direction = direction;
        l.diffuse = {r, g, b, 1};
        return l;
    }

    std::deque<TestPart> parts_;
};

// A lit material without specular: diffuse and ambient white unless changed.
MeshMaterial lit() { return MeshMaterial{}; }

ClassicMaterial unlit(const char* name = "test.unlit") { return ClassicMaterial(name); }

int channel(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

} // namespace

TEST_F(ClassicMeshes, ADirectionalLight) {
    RenderWorld world;
    world.ambient = {0.1f, 0.1f, 0.1f};
    MeshMaterial m = lit();
    m.diffuse = {1, 1, 0.5f, 1};
    const float s60 = std::sin(3.14159265f / 3), c60 = 0.5f;
    world.instances.push_back(instance(part({{-1, -1, 0, 1}}), &m));                      // facing the light
    world.instances.push_back(instance(part({{0, -1, 1, 1, 0.5f, {s60, 0, -c60}}}), &m)); // 60 degrees off
    world.lights.push_back(directional({0, 0, 2}, 0.5f, 0.25f, 1)); // shining along +Z, away from the eye
    draw(world);
    EXPECT_TRUE(near(at(-0.5f, 0), Rgba{153, 89, 153, 255}, 1)) << at(-0.5f, 0)[1];
    EXPECT_TRUE(near(at(0.5f, 0), Rgba{89, 57, 89, 255}, 1)) << at(0.5f, 0)[1];

    world.lights[0].enabled = false; // ambient and emissive remain
    m.emissive = {0, 0.2f, 0, 0};
    draw(world);
    EXPECT_TRUE(near(at(-0.5f, 0), Rgba{26, 77, 26, 255}, 1)) << at(-0.5f, 0)[1];

    m.lighting = false; // unlit: the vertex colour
    draw(world);
    EXPECT_EQ(at(-0.5f, 0), (Rgba{255, 255, 255, 255}));
}

// A normal follows the surface, not the world matrix's columns: a part flattened along its
// normal (a decal, a shadow plane: a node scaled to nothing across it) is lit as the same
// part unflattened, and a part stretched sideways takes the normal of the stretched surface.
// The light and material are those of the test above: facing the light gives (153, 89, 153),
// 60 degrees off (89, 57, 89).
TEST_F(ClassicMeshes, AFlattenedOrStretchedPartIsLitByItsSurfacesNormal) {
    RenderWorld world;
    world.ambient = {0.1f, 0.1f, 0.1f};
    MeshMaterial m = lit();
    m.diffuse = {1, 1, 0.5f, 1};
    world.lights.push_back(directional({0, 0, 2}, 0.5f, 0.25f, 1));
    // Flattened along z, its normal, and put back at depth 0.5.
    MeshInstance flat = instance(part({{-1, -1, 0, 1, 0.25f}}), &m);
    flat.world = multiply(scaling({1, 1, 0}), translation({0, 0, 0.5f}));
    world.instances.push_back(flat);
    // Twice as wide: a normal that leans 60 degrees off once the surface is stretched leans
    // less before it (the stretch halves its x part).
    const float s60 = std::sin(3.14159265f / 3), c60 = 0.5f;
    MeshInstance wide = instance(part({{0, -1, 0.5f, 1, 0.5f, normalize(Vec3{2 * s60, 0, -c60})}}), &m);
    wide.world = scaling({2, 1, 1});
    world.instances.push_back(wide);
    draw(world);
    EXPECT_TRUE(near(at(-0.5f, 0), Rgba{153, 89, 153, 255}, 1)) << at(-0.5f, 0)[1];
    EXPECT_TRUE(near(at(0.5f, 0), Rgba{89, 57, 89, 255}, 1)) << at(0.5f, 0)[1];
}

TEST_F(ClassicMeshes, TheVertexSpecularAddsWhereTheMaterialAsksForIt) {
    // No diffuse or ambient colour: what is drawn is the highlight alone (about 0.8 of the
    // light's specular colour at these angles).
    RenderWorld world;
    world.lights.push_back(directional({0, 0, 1}, 0, 0, 0));
    world.lights[0].specular = {0, 1, 0, 1};
    MeshMaterial shiny = lit();
    shiny.diffuse = {0, 0, 0, 1};
    shiny.ambient = {0, 0, 0, 1};
    shiny.specular = {1, 1, 1, 1};
    shiny.power = 1;
    shiny.specularEnable = true;
    MeshMaterial general = shiny; // the same highlight through the general combine
    general.alphaSource = AlphaSource::Texture;
    MeshMaterial off = shiny;
    off.specularEnable = false;
    MeshMaterial dull = shiny;
    dull.power = 0;
    // The two highlights mirror each other across the middle, where their eye directions do.
    const MeshMaterial* materials[] = {&shiny, &off, &dull, &general};
    const float x[] = {-1, -0.5f, 0, 0.5f};
    for (int i = 0; i < 4; ++i)
        world.instances.push_back(instance(part({{x[i], -1, x[i] + 0.5f, 1, 0.5f}}), materials[i]));
    draw(world);
    const Rgba highlight = at(-0.75f, 0);
    EXPECT_EQ(highlight[0], 0);
    EXPECT_GT(highlight[1], 150);
    EXPECT_EQ(highlight[2], 0);
    EXPECT_TRUE(near(at(0.75f, 0), highlight, 1)) << at(0.75f, 0)[1];
    EXPECT_EQ(at(-0.25f, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(0.25f, 0), (Rgba{0, 0, 0, 255}));

    // A part without normals is never lit, so it has no highlight either.
    RenderWorld flatWorld;
    flatWorld.lights = world.lights;
    flatWorld.instances.push_back(instance(part({{-1, -1, 1, 1, 0.5f, {}, 0x204060FFu}}, false), &shiny));
    draw(flatWorld);
    EXPECT_EQ(at(0, 0), (Rgba{0x20, 0x40, 0x60, 255}));
}

TEST_F(ClassicMeshes, EveryProgramDrawsWithItsLayersCamera) {
    // Two materials that draw with different programs: the default modulate and an
    // alpha-tested one, each first used in one layer and then in the other; the modulate one
    // also draws in the main scene in every frame, in one frame in both layers.
    const ClassicMaterial plain = unlit();
    ClassicMaterial tested = unlit("test.tested");
    tested.alphaTest = true;
    RenderWorld world;
    world.topCamera.view = translation({0, 0.5f, 0});
    world.instances.push_back(instance(part({{-1, -0.25f, 0, 0.25f, 0.5f, {}, 0xFF0000FFu}}), &plain));
    world.instances.push_back(instance(part({{-1, -1, 0, -0.5f, 0.5f, {}, 0x0000FFFFu}}), &plain));
    world.topInstances.push_back(instance(part({{0, -0.25f, 1, 0.25f, 0.5f, {}, 0x00FF00FFu}}), &tested));
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        draw(world);
        EXPECT_EQ(at(-0.5f, 0), red);
        EXPECT_EQ(at(-0.5f, 0.5f), black);
        EXPECT_EQ(at(0.5f, 0.5f), green); // moved up by the top layer's camera
        EXPECT_EQ(at(0.5f, 0), black);
        EXPECT_EQ(at(-0.5f, -0.75f), blue);
        EXPECT_EQ(at(-0.5f, -0.25f), black);
        std::swap(world.instances[0].material, world.topInstances[0].material);
    }
}

TEST_F(ClassicMeshes, NamedMaterialsDrawUnlitAndWithoutFog) {
    RenderWorld world;
    world.fogEnabled = true;
    world.fogColor = {0, 0, 1};
    world.fogStart = 0;
    world.fogEnd = 1; // half fog at depth 0.5
    world.lights.push_back(directional({0, 0, 1}, 0.5f, 0.5f, 0.5f));
    const MeshMaterial mesh;                // lit and fogged
    const ClassicMaterial named("test.fx"); // neither
    world.instances.push_back(instance(part({{-1, -1, 0, 1, 0.5f, {0, 0, -1}, 0xFF0000FFu}}), &mesh));
    world.instances.push_back(instance(part({{0, -1, 1, 1, 0.5f, {0, 0, -1}, 0xFF0000FFu}}), &named));
    draw(world);
    EXPECT_TRUE(near(at(-0.5f, 0), Rgba{64, 64, 191, 255}, 1)) << at(-0.5f, 0)[0] << " " << at(-0.5f, 0)[2];
    EXPECT_EQ(at(0.5f, 0), (Rgba{255, 0, 0, 255}));
}

TEST_F(ClassicMeshes, PointAndSpotLightsWithAttenuationAndRange) {
    // Corners at distance 2 from a light on the quad's axis: every vertex is lit alike, with
    // n.L = cos 30 degrees.
    const float h = std::sqrt(3.0f);
    const float nl = h / 2;
    const float deg = 3.14159265f / 180;
    const struct {
        uint8_t type;
        float a0, a1, a2, range, theta, phi, falloff;
        float expected; // share of the light's diffuse
    } cases[] = {
        {1, 1, 0, 0, 1e30f, 0, 0, 1, nl},
        {1, 0, 1, 0, 1e30f, 0, 0, 1, nl / 2},
        {1, 0, 0, 1, 1e30f, 0, 0, 1, nl / 4},
        {1, 0.5f, 0.25f, 0, 1e30f, 0, 0, 1, nl},
        {1, 1, 0, 0, 1.9f, 0, 0, 1, 0}, // out of range
        {1, 1, 0, 0, 2.1f, 0, 0, 1, nl},
        {2, 1, 0, 0, 1e30f, 80 * deg, 100 * deg, 1, nl}, // inside the inner cone
        {2, 1, 0, 0, 1e30f, 40 * deg, 80 * deg, 1,
         nl * (nl - std::cos(40 * deg)) / (std::cos(20 * deg) - std::cos(40 * deg))},
        {2, 1, 0, 0, 1e30f, 40 * deg, 80 * deg, 2,
         nl * std::pow((nl - std::cos(40 * deg)) / (std::cos(20 * deg) - std::cos(40 * deg)), 2.0f)},
        {2, 1, 0, 0, 1e30f, 20 * deg, 50 * deg, 1, 0}, // outside the outer cone
    };
    const scene::GpuMesh* quad = part({{-0.6f, -0.8f, 0.6f, 0.8f, 0.5f}});
    const MeshMaterial m = lit();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " att " << c.a0 << "," << c.a1 << "," << c.a2 << " range "
                                        << c.range << " cone " << c.theta << "," << c.phi << "^" << c.falloff);
        RenderWorld world;
        world.instances.push_back(instance(quad, &m));
        SceneLight l;
        l.type = LightType(c.type);
        l.position = {0, 0, 0.5f - h};
        l.direction = {0, 0, 1};
        l.attenuation0 = c.a0;
        l.attenuation1 = c.a1;
        l.attenuation2 = c.a2;
        l.range = c.range;
        l.theta = c.theta;
        l.phi = c.phi;
        l.falloff = c.falloff;
        world.lights.push_back(l);
        draw(world);
        const int e = channel(c.expected);
        EXPECT_TRUE(near(at(0, 0), Rgba{e, e, e, 255}, 2)) << at(0, 0)[0] << " for " << e;
    }
}

TEST_F(ClassicMeshes, TheFirstEightEnabledLightsLight) {
    const MeshMaterial m = lit();
    RenderWorld world;
    world.instances.push_back(instance(part({{}}), &m));
    for (int i = 0; i < 8; ++i) world.lights.push_back(directional({0, 0, 1}, 0.1f, 0, 0));
    world.lights.push_back(directional({0, 0, 1}, 0, 0, 0.5f)); // the ninth: left out
    draw(world);
    EXPECT_TRUE(near(at(0, 0), Rgba{204, 0, 0, 255}, 1)) << at(0, 0)[0];

    // A disabled light does not use up one of the eight: a disabled green one, seven red
    // and the blue one.
    world.lights.erase(world.lights.begin());
    world.lights.insert(world.lights.begin(), directional({0, 0, 1}, 0, 0.5f, 0));
    world.lights[0].enabled = false;
    ASSERT_EQ(world.lights.size(), 9u);
    draw(world);
    EXPECT_TRUE(near(at(0, 0), Rgba{179, 0, 128, 255}, 1)) << at(0, 0)[0] << " " << at(0, 0)[2];
}

TEST_F(ClassicMeshes, APartWithoutTextureCoordinatesIgnoresTheMaterialsTexture) {
    gl::Texture texture;
    vorn::test::makeTexture(texture, 1, 1, {0x2040C0FFu});
    RenderWorld world;
    ClassicMaterial m = unlit();
    m.texture = &texture;
    world.instances.push_back(instance(part({{-1, -1, 0, 1, 0.5f, {0, 0, -1}, 0xC08040FFu}}, true, true, false), &m));
    world.instances.push_back(instance(part({{0, -1, 1, 1, 0.5f, {0, 0, -1}, 0xC08040FFu}}, true, true, true), &m));
    draw(world);
    EXPECT_EQ(at(-0.5f, 0), (Rgba{0xC0, 0x80, 0x40, 255}));                     // the vertex colour alone
    EXPECT_TRUE(near(at(0.5f, 0), Rgba{24, 32, 48, 255}, 1)) << at(0.5f, 0)[0]; // times the texel
}

TEST_F(ClassicMeshes, TheSphereMapTakesCoordinatesFromTheNormal) {
    gl::Texture strip;
    gl::TextureDesc nearest;
    nearest.linear = false;
    vorn::test::makeTexture(strip, 4, 1, {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}, nearest);
    ClassicMaterial sphere = unlit();
    sphere.sphereMap = true;
    sphere.colorOp = ColorOp::Texture;
    sphere.texture = &strip;
    ClassicMaterial plain = sphere;
    plain.sphereMap = false;

    RenderWorld world;
    // Eye-space normals (0.6, 0, -0.8) and (-0.6, 0, -0.8): u 0.6 and -0.6 (0.4 repeated).
    world.instances.push_back(instance(part({{-1, 0, 0, 1, 0.5f, {0.6f, 0, -0.8f}, 0xFFFFFFFFu, 0.1f}}), &sphere));
    world.instances.push_back(instance(part({{0, 0, 1, 1, 0.5f, {-0.6f, 0, -0.8f}, 0xFFFFFFFFu, 0.1f}}), &sphere));
    world.instances.push_back(instance(part({{-1, -1, 0, 0, 0.5f, {0.6f, 0, -0.8f}, 0xFFFFFFFFu, 0.1f}}), &plain));
    // A part without texture coordinates draws no texture.
    world.instances.push_back(
        instance(part({{0, -1, 1, 0, 0.5f, {0.6f, 0, -0.8f}, 0x808080FFu, 0.1f}}, true, true, false), &plain));
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(0.5f, 0.5f), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(-0.5f, -0.5f), (Rgba{255, 0, 0, 255})); // its own coordinates
    EXPECT_EQ(at(0.5f, -0.5f), (Rgba{255, 255, 255, 255}));

    // The normal goes through the world matrix and then the view: a part turned by the world
    // so that its normal is (0, 0, -1) in the world, seen by a camera turned the other way
    // (the positions cancel out), maps the eye normal (-0.6, 0, -0.8): texel 1.
    const float turn = std::asin(0.6f);
    world.instances.resize(1);
    world.camera.view = rotation(quatFromAxisAngle({0, 1, 0}, turn));
    world.instances[0].world = rotation(quatFromAxisAngle({0, 1, 0}, -turn));
    world.instances[0].part = part({{-1, 0, 0, 1, 0.5f, {-0.6f, 0, -0.8f}, 0xFFFFFFFFu, 0.1f}});
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), (Rgba{0, 255, 0, 255}));
    world.camera.view = Mat4{}; // the world normal itself: u 0
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), (Rgba{255, 0, 0, 255}));
}

TEST_F(ClassicMeshes, ARigidlySkinnedPartFollowsItsJoints) {
    const ClassicMaterial m = unlit();
    const scene::GpuMesh* body = part({{-0.25f, -0.25f, 0.25f, 0.25f, 0.5f, {}, 0xFF0000FFu, 0, 0, 0},
                                       {-0.25f, -0.25f, 0.25f, 0.25f, 0.5f, {}, 0x00FF00FFu, 0, 0, 1}},
                                      false, true, false, true);
    std::vector<Mat4> bones(70);
    bones[0] = translation({-0.5f, 0, 0});
    bones[1] = translation({0.5f, 0, 0});
    RenderWorld world;
    MeshInstance i = instance(body, &m);
    i.world = translation({0, 0.5f, 0}); // not used while the palette places the vertices
    i.bones = bones.data();
    i.boneCount = 2;
    world.instances.push_back(i);
    draw(world);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(at(-0.5f, 0), red);
    EXPECT_EQ(at(0.5f, 0), green);
    EXPECT_EQ(at(0, 0.5f), black);

    bones[1] = translation({0.5f, -0.6f, 0}); // the joint moves, its vertices with it
    world.instances[0].boneCount = 70;        // a longer palette is cut to 64
    draw(world);
    EXPECT_EQ(at(0.5f, -0.6f), green);
    EXPECT_EQ(at(0.5f, 0), black);
    EXPECT_EQ(at(-0.5f, 0), red);

    world.instances[0].bones = nullptr; // without a palette the world matrix places it
    draw(world);
    EXPECT_EQ(at(0, 0.5f), green);
    EXPECT_EQ(at(-0.5f, 0), black);
}

// Parts of one character share its palette, which is sent once; another palette, or the
// same one changed by the next frame, still places its part.
TEST_F(ClassicMeshes, PartsSharingAPaletteAndPartsWithTheirOwn) {
    const ClassicMaterial m = unlit();
    const scene::GpuMesh* left =
        part({{-0.2f, -0.2f, 0.2f, 0.2f, 0.5f, {}, 0xFF0000FFu, 0, 0, 0}}, false, true, false, true);
    const scene::GpuMesh* right =
        part({{-0.2f, -0.2f, 0.2f, 0.2f, 0.5f, {}, 0x00FF00FFu, 0, 0, 1}}, false, true, false, true);
    std::vector<Mat4> shared(2), own(2);
    shared[0] = translation({-0.6f, 0.5f, 0});
    shared[1] = translation({0.6f, 0.5f, 0});
    own[0] = translation({-0.6f, -0.5f, 0});
    own[1] = translation({0.6f, -0.5f, 0});
    RenderWorld world;
    for (const auto& [p, bones] : {std::pair{left, &shared}, {right, &shared}, {left, &own}, {right, &shared}}) {
        MeshInstance i = instance(p, &m);
        i.bones = bones->data();
        i.boneCount = 2;
        world.instances.push_back(i);
    }
    draw(world);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(at(-0.6f, 0.5f), red);
    EXPECT_EQ(at(0.6f, 0.5f), green);
    EXPECT_EQ(at(-0.6f, -0.5f), red);
    EXPECT_EQ(at(0.6f, -0.5f), black);

    shared[1] = translation({0.6f, -0.5f, 0}); // the same palette, posed anew for the next frame
    draw(world);
    EXPECT_EQ(at(0.6f, -0.5f), green);
    EXPECT_EQ(at(0.6f, 0.5f), black);
}

TEST_F(ClassicMeshes, InstancesAndDynamicMeshesInPassOrder) {
    const ClassicMaterial m = unlit();
    RenderWorld world;
    // Left: an opaque instance under an opaque dynamic mesh; middle: a transparent-pass
    // dynamic mesh under a transparent-pass instance; right: that instance under an effect.
    world.instances.push_back(instance(part({{-1, -1, -0.34f, 1, 0.5f, {}, 0xFF0000FFu}}), &m, 0));
    addQuad(world, m, -1, -1, -0.34f, 1, 0.5f, 0xFF00FF00u, 0);
    addQuad(world, m, -0.34f, -1, 0.34f, 1, 0.5f, 0xFFFFFF00u, 1);
    world.instances.push_back(instance(part({{-0.34f, -1, 1, 1, 0.5f, {}, 0x0000FFFFu}}), &m, 1));
    addQuad(world, m, 0.34f, -1, 1, 1, 0.5f, 0xFFFFFFFFu, 2);
    // Skipped: no material; a part whose vertex array was never made.
    world.instances.push_back(instance(part({{-1, -1, 1, 1, 0.1f, {}, 0xFF00FFFFu}}), nullptr, 0));
    scene::GpuMesh unmade;
    world.instances.push_back(instance(&unmade, &m, 0));
    draw(world);
    EXPECT_EQ(at(-0.7f, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(0.7f, 0), (Rgba{255, 255, 255, 255}));

    // A part without vertex colours draws white where lighting is off.
    RenderWorld white;
    white.instances.push_back(instance(part({{-1, -1, 1, 1, 0.5f, {}, 0xFF0000FFu}}, false, false), &m));
    draw(white);
    EXPECT_EQ(at(0, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(ClassicMeshes, TheTopLayerIsDrawnOverThe2DList) {
    const MeshMaterial litWhite = lit();
    MeshMaterial litGrey = lit();
    litGrey.diffuse = {0.5f, 0.5f, 0.5f, 1};
    RenderWorld world;
    world.lights.push_back(directional({0, 0, 1}, 0.5f, 0, 0));
    // The main scene: a lit grey quad on the right, in front of where the top layer draws.
    world.instances.push_back(instance(part({{0, -1, 1, 1, -0.5f}}), &litGrey));
    // The 2D list covers the left half in blue.
    Quad2D q;
    q.pos = {Quad2D::Point{0, 0}, Quad2D::Point{0, 480}, Quad2D::Point{320, 480}, Quad2D::Point{320, 0}};
    q.colour.fill(0xFF0000FFu);
    world.quads.push_back(q);
    // The top layer: a lit quad across the middle, behind the main scene's quad in depth.
    world.topInstances.push_back(instance(part({{-0.5f, -0.25f, 0.5f, 0.25f, 0.9f}}), &litWhite));
    draw(world);
    EXPECT_TRUE(near(at(-0.25f, 0), Rgba{128, 0, 0, 255}, 1)) << at(-0.25f, 0)[0]; // over the 2D list
    EXPECT_TRUE(near(at(0.25f, 0), Rgba{128, 0, 0, 255}, 1));                      // over a cleared depth
    EXPECT_EQ(at(-0.75f, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(near(at(0.75f, 0), Rgba{64, 0, 0, 255}, 1)) << at(0.75f, 0)[0];

    // Top lights add to the main scene's for the top layer only.
    world.topLights.push_back(directional({0, 0, 1}, 0, 0.5f, 0));
    draw(world);
    EXPECT_TRUE(near(at(-0.25f, 0), Rgba{128, 128, 0, 255}, 1)) << at(-0.25f, 0)[1];
    EXPECT_TRUE(near(at(0.75f, 0), Rgba{64, 0, 0, 255}, 1)) << at(0.75f, 0)[1];

    // Its own camera: moved up by half the frame.
    world.topCamera.view = translation({0, 0.5f, 0});
    draw(world);
    EXPECT_TRUE(near(at(-0.25f, 0.5f), Rgba{128, 128, 0, 255}, 1));
    EXPECT_EQ(at(-0.25f, 0), (Rgba{0, 0, 255, 255}));
}

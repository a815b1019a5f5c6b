// The pipeline's own per-draw services: the material, sway, morph and field uniforms read
// back from the scene program after a set-up, the lights of a draw and the switches' texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/switches.h"
#include "gl/texture.h"
#include "remastered/assets/material_library.h"
#include "remastered/pipeline/frame_services.h"
#include "remastered/pipeline/pose_correctives.h"
#include "scene_harness.h"

using namespace vorn;
using namespace vorn::test;
using namespace vorn::remastered;

namespace {

// Reads back the value the program holds, so a test sees what a set-up wrote without drawing
// anything. The array starts at -7 so that a name that was not found, or a component the uniform
// does not have, cannot pass for a plausible 0 or 1. It has four entries because glGetUniformfv
// writes as many floats as the uniform has components, so nothing larger than a vec4 may be asked
// for, and component must lie in 0 to 3.
float uniformFloat(gl::Program& p, const char* name, int component = 0) {
    const GLint at = p.uniform(name);
    EXPECT_GE(at, 0) << name << " is not a uniform of the scene program";
    float v[4] = {-7, -7, -7, -7};
    if (at >= 0) glGetUniformfv(p.id, at, v);
    return v[component];
}

// The integer counterpart, with room for a single value: a vector uniform would be written past v.
// A missing name fails the test and gives -7.
int uniformInt(gl::Program& p, const char* name) {
    const GLint at = p.uniform(name);
    EXPECT_GE(at, 0) << name << " is not a uniform of the scene program";
    GLint v = -7;
    if (at >= 0) glGetUniformiv(p.id, at, &v);
    return v;
}

// The binding query answers for the active unit, so the unit is selected first. Unit 0 is active
// afterwards, whatever was active before the call.
GLuint boundOn(int unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLint t = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &t);
    glActiveTexture(GL_TEXTURE0);
    return GLuint(t);
}

class Services : public SceneHarnessTest {
protected:
    // The harness comes up first because the services are built on its pipeline. The pipeline gets
    // a plain pointer, while the fixture stays the owner.
    void SetUp() override {
        SceneHarnessTest::SetUp();
        services_ = std::make_unique<FrameServices>(pipeline());
        pipeline().setServices(services_.get());
        cube_ = makeCube();
        pipeline().useScene(false, false, false, false);
    }
    // Undoes the set-up in reverse. The pipeline lets go of its pointer before the services are
    // destroyed, and the services and the cube are gone before the harness is.
    void TearDown() override {
        pipeline().setServices(nullptr);
        services_.reset();
        cube_.reset();
        SceneHarnessTest::TearDown();
    }
    gl::Program& program() { return pipeline().sceneProgram(); }
    // Gives the result of setMaterialUniforms, which the tests below find true where a material
    // set was applied and false otherwise. The cube's part goes along because its textured flag
    // decides whether the material's texture counts.
    bool set(const MeshMaterial& m) { return services_->setMaterialUniforms(program(), world(), m, &cube_->part); }

    std::unique_ptr<FrameServices> services_;
    std::unique_ptr<TestMesh> cube_;
};

} // namespace

// The four cases pin down which property drives which value. The dull material gets the same
// roughness, specular and environment as the plain one, since its power is 0, and differs only in
// its weight of 1 against 0.5. Power 30 gives roughness 0.25, which is also what sqrt(2 / (30 +
// 2)) comes to.
TEST_F(Services, TheReflectanceOfTypicalMaterials) {
    MeshMaterial dull, shiny, flat, chrome;
    dull.specularEnable = true; // a bright specular colour without a power: not the power rule
    dull.specular = {1, 1, 1, 1};
    shiny = dull;
    shiny.power = 30;
    chrome.sphereMap = true;
    struct Case {
        const MeshMaterial* m;
        float roughness, metallic, specular, environment, weight;
        const char* what;
    } cases[] = {
        {&dull, 0.75f, 0, 0.5f, 0.12f, 1, "specular, power 0"},
        {&shiny, 0.25f, 0, 1, 0.5f, 1, "specular, power 30"},
        {&flat, 0.75f, 0, 0.5f, 0.12f, 0.5f, "plain"},
        {&chrome, 0.2f, 1, 0.5f, 1, 1, "sphere map"},
    };
    // No material set look-up is installed in this test, so each set-up must return false and the
    // values come from the material's own fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(set(*c.m));
        EXPECT_NEAR(uniformFloat(program(), "uRoughness"), c.roughness, 1e-5f);
        EXPECT_NEAR(uniformFloat(program(), "uMetallic"), c.metallic, 1e-6f);
        EXPECT_NEAR(uniformFloat(program(), "uSpecular"), c.specular, 1e-6f);
        EXPECT_NEAR(uniformFloat(program(), "uEnvStrength"), c.environment, 1e-6f);
        EXPECT_NEAR(uniformFloat(program(), "uSpecWeight"), c.weight, 1e-6f);
    }
    // With a capture of the moving probe the main view raises the environment.
    pipeline().shadingFrame().movingProbeCapture = true;
    set(flat);
    // The same material had 0.12 in the table above; the capture flag is the one thing that
    // changed. The shiny one goes from 0.5 to 1 below.
    EXPECT_NEAR(uniformFloat(program(), "uEnvStrength"), 0.45f, 1e-6f);
    set(shiny);
    EXPECT_NEAR(uniformFloat(program(), "uEnvStrength"), 1.0f, 1e-6f);
}

TEST_F(Services, AFineNetIsAlphaTestedWithoutEnvironment) {
    MeshMaterial leaves;
    leaves.alphaTest = true;
    leaves.twoSided = true;
    const MeshMaterial* net = pipeline().placementMaterials().fineNet(leaves, leaves, FineNetEntry{}, "props/net");
    // The net blends and yet has uAlphaTest at 1 below, so the alpha test does not hang on the
    // AlphaTest blend mode alone. The check is an ASSERT because the later values mean little for
    // another kind of material.
    ASSERT_EQ(net->blend, gl::BlendMode::Alpha);
    // The flag is set before the set-up because it lifts the environment of ordinary materials;
    // the exact 0 expected below shows that the net is exempt.
    pipeline().shadingFrame().movingProbeCapture = true;
    set(*net);
    EXPECT_EQ(uniformInt(program(), "uAlphaTest"), 1);
    EXPECT_EQ(uniformFloat(program(), "uEnvStrength"), 0.0f) << "nor raised by the moving probe";
    EXPECT_EQ(uniformInt(program(), "uFoliage"), 1) << "made from leaves";
    EXPECT_EQ(uniformFloat(program(), "uSpecWeight"), 0.0f);
}

TEST_F(Services, TheClassicColourAndAlphaRules) {
    MeshMaterial m;
    // The factor is packed as alpha, red, green, blue from the top byte down: 0x80 is alpha 128,
    // 0xFF red 255, 0x40 green 64 and 0x00 blue. The uniform holds red first and alpha last, so
    // component 1 is 64/255 and component 3 is 128/255.
    m.textureFactor = 0x80FF4000u;
    // Lies under the floor of 16/255, about 0.0627, so the set-up has to raise it. The 0.3 of the
    // leaf test further down passes unchanged.
    m.alphaRef = 0.01f;
    m.emissive = {0.5f, 0.25f, 0, 1};
    m.colorOp = ColorOp::Diffuse;
    m.alphaSource = AlphaSource::TextureFactor;
    set(m);
    EXPECT_EQ(uniformInt(program(), "uShading"), 1);
    // The enumerators reach the shader as bare numbers, here 2 for Diffuse and 2 for
    // TextureFactor. Renumbering either enum needs the same change in the shader.
    EXPECT_EQ(uniformInt(program(), "uColorOp"), 2);
    EXPECT_EQ(uniformInt(program(), "uAlphaSource"), 2);
    EXPECT_NEAR(uniformFloat(program(), "uTextureFactor", 0), 1.0f, 1e-6f);
    EXPECT_NEAR(uniformFloat(program(), "uTextureFactor", 1), 64.0f / 255, 1e-6f);
    EXPECT_NEAR(uniformFloat(program(), "uTextureFactor", 3), 128.0f / 255, 1e-6f);
    EXPECT_NEAR(uniformFloat(program(), "uAlphaRef"), 0.0627451f, 1e-6f) << "never below 16/255";
    EXPECT_EQ(uniformFloat(program(), "uEmissiveScale"), 2.0f) << "lit";
    EXPECT_NEAR(uniformFloat(program(), "uMatEmissive", 1), 0.25f, 1e-6f);
    EXPECT_EQ(uniformInt(program(), "uAlphaTest"), 0);
    // Unlit: added colour glows 1.6, the rest 1.
    m.lighting = false;
    // The material is changed step by step and keeps its earlier fields, so the move from 2.0 to
    // 1.6 comes from the lighting and the blend mode together.
    m.blend = gl::BlendMode::Add;
    set(m);
    EXPECT_EQ(uniformInt(program(), "uShading"), 0);
    EXPECT_FLOAT_EQ(uniformFloat(program(), "uEmissiveScale"), 1.6f);
    // Only the blend mode changes here. It turns uAlphaTest from the 0 seen above to 1 and takes
    // the glow down from 1.6 to 1.
    m.blend = gl::BlendMode::AlphaTest;
    set(m);
    EXPECT_FLOAT_EQ(uniformFloat(program(), "uEmissiveScale"), 1.0f);
    EXPECT_EQ(uniformInt(program(), "uAlphaTest"), 1);
    // A two-sided material draws both faces.
    m.twoSided = true;
    set(m);
    // Culling is state of the GL context and not of the program, so it outlives the draw. That is
    // why the one-sided material is set again afterwards: it has to switch culling back on by
    // itself.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    m.twoSided = false;
    set(m);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(Services, LeavesTakeTheirHalfAlphaInTheFirstFoliagePass) {
    MeshMaterial leaf;
    leaf.alphaTest = true;
    leaf.alphaRef = 0.3f;
    leaf.blend = gl::BlendMode::Alpha;
    // The material itself asks for no depth writing, so a depth mask that is on in the first pass
    // can only come from the pass.
    leaf.depthWrite = false;
    set(leaf);
    EXPECT_NEAR(uniformFloat(program(), "uAlphaRef"), 0.3f, 1e-6f);
    // The pass number is kept by the services and applies to the set-ups that follow, so the
    // material has to be set again after each change.
    services_->setFoliagePass(1);
    set(leaf);
    EXPECT_NEAR(uniformFloat(program(), "uAlphaRef"), 0.5f, 1e-6f);
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_TRUE(depthWrite) << "the first foliage pass lays the leaves' depth";
    // In the second pass the material's own depthWrite counts again, and the mask must be taken
    // back from the first pass.
    services_->setFoliagePass(2);
    set(leaf);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_FALSE(depthWrite);
}

TEST_F(Services, AMaterialSetsMapsOrNone) {
    auto texture = makeTexture("stone", 4, [](float, float) { return std::array<uint8_t, 4>{200, 200, 200, 255}; });
    auto maps = makeTexture("stone_n", 4, [](float, float) { return std::array<uint8_t, 4>{128, 128, 255, 255}; });
    MeshMaterial m;
    m.texture = texture.get();
    cube_->part.textured = true;
    // Units 5 and 6 are emptied first, so that the zeros expected below do not depend on what an
    // earlier draw left bound there.
    for (int unit : {5, 6}) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(set(m));
    EXPECT_EQ(uniformFloat(program(), "uUvScale"), 1.0f);
    EXPECT_EQ(uniformFloat(program(), "uPlanar", 0), 0.0f);
    EXPECT_EQ(uniformFloat(program(), "uPlanar", 1), 0.0f);
    EXPECT_EQ(uniformInt(program(), "uHasMaps"), 0);
    EXPECT_EQ(boundOn(5), 0u);
    EXPECT_EQ(boundOn(6), 0u);
    EXPECT_EQ(boundOn(0), texture->id);

    MaterialSet s;
    s.albedo = texture.get();
    s.normalHeight = maps.get();
    s.orms = maps.get();
    s.uvScale = 3;
    s.relief = 2;
    // The look-up is keyed by the texture's address and holds references to this test's locals, so
    // it may be called only while the test body runs. It gives null for other textures, which
    // means no set.
    services_->materialSets = [&](const gl::Texture* t) { return t == texture.get() ? &s : nullptr; };
    EXPECT_TRUE(set(m));
    EXPECT_EQ(uniformFloat(program(), "uUvScale"), 3.0f);
    EXPECT_EQ(uniformInt(program(), "uHasMaps"), 1);
    EXPECT_EQ(boundOn(5), maps->id);
    EXPECT_EQ(boundOn(6), maps->id);
    // The set's relief of 2 multiplies the bump from the settings.
    EXPECT_NEAR(uniformFloat(program(), "uBump"), pipeline().settings().bump * 2, 1e-6f);
    // Without texture coordinates the texture is not used, so neither is its set.
    cube_->part.textured = false;
    EXPECT_FALSE(set(m));
    // Unit 0 gets the white texture in place of the material's, so a multiplication by the sampled
    // colour changes nothing.
    EXPECT_EQ(boundOn(0), pipeline().shared().whiteTexture);
}

// A draw without a material set after one with a metallic, occluded part: it keeps no part of
// their part factors (the shader applies them to every lit draw). A character drawn after a
// stage surface's set took its metal and occlusion and went black where only ambient light
// reached him.
TEST_F(Services, ADrawWithoutASetTakesNeutralPartFactors) {
    auto texture = makeTexture("rust", 4, [](float, float) { return std::array<uint8_t, 4>{150, 90, 60, 255}; });
    MeshMaterial rusty, plain;
    rusty.texture = texture.get();
    plain.diffuse = {0.6f, 0.6f, 0.7f, 1};
    // Without this flag the texture would not count, the set would not be found and the ASSERT
    // below would fail.
    cube_->part.textured = true;
    MaterialSet s;
    s.albedo = s.normalHeight = s.orms = texture.get();
    services_->materialSets = [&](const gl::Texture* t) { return t == texture.get() ? &s : nullptr; };
    PartFactors metallic;
    metallic.metal = 0.8f;
    metallic.ao = 0.3f;
    metallic.rough = 0.5f;
    // The factors are found by the material's address, so the same object has to be passed to the
    // set-up; a copy would have none.
    pipeline().partMaterials().factors[&rusty] = metallic;
    ASSERT_TRUE(set(rusty));
    EXPECT_NEAR(uniformFloat(program(), "uPartPbr", 1), 0.8f, 1e-6f);
    // The order matters: the program keeps its uniforms from one draw to the next, so the plain
    // material must write the neutral values itself. Component 1, the metal, is neutral at 0 and
    // the other three at 1.
    EXPECT_FALSE(set(plain));
    EXPECT_EQ(uniformFloat(program(), "uPartPbr", 0), 1.0f);
    EXPECT_EQ(uniformFloat(program(), "uPartPbr", 1), 0.0f);
    EXPECT_EQ(uniformFloat(program(), "uPartPbr", 2), 1.0f);
    EXPECT_EQ(uniformFloat(program(), "uPartPbr", 3), 1.0f);
}

TEST_F(Services, TheFieldUniformsOfTheTitleSceneHaveNoWetness) {
    pipeline().shadingFrame().wetness = 0.8f;
    pipeline().setSceneMode(SceneMode::Main);
    services_->setFieldUniforms(program(), false);
    EXPECT_NEAR(uniformFloat(program(), "uWetness"), 0.8f, 1e-6f);
    EXPECT_EQ(uniformInt(program(), "uAoVolume"), 0) << "no volume was baked";
    EXPECT_EQ(boundOn(9), pipeline().shared().whiteTexture) << "no dirt texture";
    // The wetness stays at 0.8 and the program still holds that value, so the 0 below proves that
    // the title scene writes the uniform and does not just skip it.
    pipeline().setSceneMode(SceneMode::Title);
    services_->setFieldUniforms(program(), false);
    EXPECT_EQ(uniformFloat(program(), "uWetness"), 0.0f);
}

TEST_F(Services, PlantsSwayAndTheRotorOnlyWhenItBlows) {
    MeshMaterial leaf;
    leaf.alphaTest = true;
    render::MeshInstance plant = meshInstance(*cube_, leaf);
    services_->setSwayUniforms(program(), plant, false);
    EXPECT_NEAR(uniformFloat(program(), "uSway"), 0.009f, 1e-7f);
    EXPECT_NEAR(uniformFloat(program(), "uSwayBase"), -0.5f, 1e-6f) << "the box's foot";
    EXPECT_EQ(uniformFloat(program(), "uRotorSway", 3), 0.0f) << "no rotor nearby";
    // A marker value: if the set-up wrote this uniform without a rotor, the 7 would be gone. Once
    // the rotor blows, the same marker shows that it is written.
    program().setVec4("uRotorSway2", 7, 7, 7, 7);
    services_->setSwayUniforms(program(), plant, false);
    EXPECT_EQ(uniformFloat(program(), "uRotorSway2"), 7.0f) << "left as it was";
    // The strength is eased before it reaches the shader: with s = 0.5, (3 - 1) * 0.25 gives 0.5
    // again.
    pipeline().shadingFrame().rotorStrength = 0.5f;
    services_->setSwayUniforms(program(), plant, false);
    EXPECT_NEAR(uniformFloat(program(), "uRotorSway", 3), 0.5f, 1e-6f) << "(3 - 2s) s^2";
    EXPECT_NE(uniformFloat(program(), "uRotorSway2"), 7.0f);
    // The title view, the switch and a plain material do not sway.
    services_->setSwayUniforms(program(), plant, true);
    EXPECT_EQ(uniformFloat(program(), "uSway"), 0.0f);
    MeshMaterial plain;
    render::MeshInstance box = meshInstance(*cube_, plain);
    services_->setSwayUniforms(program(), box, false);
    EXPECT_EQ(uniformFloat(program(), "uSway"), 0.0f);
    // The override holds until the end of its scope, so it comes last; placed earlier it would
    // still the plant in the checks above.
    SwitchOverride still(Switch::NoSway, "1");
    services_->setSwayUniforms(program(), plant, false);
    EXPECT_EQ(uniformFloat(program(), "uSway"), 0.0f);
}

TEST(FrameServicesLooks, TheEyeAndLeafLookTexts) {
    std::array<float, 4> look;
    float fold = 0;
    MaterialLooks::parseLeafLook("0.5", look, fold);
    EXPECT_EQ(look, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(fold, 0.5f);
    // The last number given fills the places after it, so 0.5 and 1 become 0.5, 1, 1, 1. The fold
    // follows the filled-up values: it is 0.5 for the single number and 1 here.
    MaterialLooks::parseLeafLook("0.5,1", look, fold);
    EXPECT_EQ(look, (std::array<float, 4>{0.5f, 1, 1, 1}));
    EXPECT_EQ(fold, 1.0f);
    MaterialLooks::parseLeafLook("leaf", look, fold);
    EXPECT_EQ(look, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(MaterialLooks::parseEyeLook("old")[0], 0.0f);
    EXPECT_EQ(MaterialLooks::parseEyeLook(nullptr), (std::array<float, 4>{1, 0.0012f, 4, 1}));
    // Unlike the leaf look, missing places keep their defaults: 4 and 1 stay from the look that a
    // null text gives.
    EXPECT_EQ(MaterialLooks::parseEyeLook("2,3"), (std::array<float, 4>{2, 3, 4, 1}));
}

TEST(FrameServicesLooks, BlinkAndFlicker) {
    // A period below 0.05 s blinks with 0.05 s.
    for (float t : {0.0f, 0.01f, 0.024f, 0.03f, 0.049f, 0.07f})
        EXPECT_EQ(partGlowFactor(1, 0.02f, 0.5f, 0.1f, t), partGlowFactor(1, 0.05f, 0.5f, 0.1f, t)) << t;
    // On for the first half of a 1 s period, ramping over 0.04 s, down to the low level after.
    EXPECT_NEAR(partGlowFactor(1, 1, 0.5f, 0.2f, 0.3f), 1.0f, 1e-6f);
    // Halfway up the ramp: 0.02 of 0.04 s is 0.5, so the glow has covered half the way from 0.2 to
    // 1 and stands at 0.6.
    EXPECT_NEAR(partGlowFactor(1, 1, 0.5f, 0.2f, 0.02f), 0.2f + 0.8f * 0.5f, 1e-5f);
    EXPECT_NEAR(partGlowFactor(1, 1, 0.5f, 0.2f, 0.8f), 0.2f, 1e-6f);
    // A flicker is either full or low, steady within an eighth of its period.
    const float a = partGlowFactor(2, 1, 0.5f, 0.3f, 0.01f), b = partGlowFactor(2, 1, 0.5f, 0.3f, 0.12f);
    EXPECT_TRUE(a == 1.0f || a == 0.3f);
    EXPECT_EQ(a, b);
    int low = 0;
    // Takes one sample in each eighth of a period, with 0.01 s added to stay clear of the edges.
    // With a share of 0.5 about 100 of the 200 should be low; the wide limits below allow for an
    // uneven spread.
    for (int k = 0; k < 200; ++k) low += partGlowFactor(2, 1, 0.5f, 0.3f, float(k) * 0.125f + 0.01f) == 0.3f;
    EXPECT_GT(low, 60);
    EXPECT_LT(low, 140);
    EXPECT_EQ(partGlowFactor(0, 1, 0.5f, 0.3f, 0.7f), 1.0f);
}

TEST(FrameServicesLights, DirectionalFirstThenByReachAndAtMost64) {
    scene::GpuMesh mesh;
    mesh.boundsMin = {-0.5f, -0.5f, -0.5f};
    mesh.boundsMax = {0.5f, 0.5f, 0.5f};
    render::MeshInstance i;
    i.part = &mesh;
    std::vector<FrameLight> lights;
    auto point = [&](Vec3 at, float range, float flicker = 1) {
        FrameLight f;
        f.light.type = render::LightType::Point;
        f.light.position = at;
        f.light.range = range;
        f.flicker = flicker;
        lights.push_back(f);
    };
    point({3, 0, 0}, 5);
    // The box ends at x = 0.5, so the light is 19.5 away with a range of 5.
    point({20, 0, 0}, 5); // its reach does not touch the instance
    // Stands nearer than the first light but is dimmed to a tenth at this moment. Ranking by the
    // momentary brightness would let the choice of lights change with the flicker.
    point({1.5f, 0, 0}, 5, 0.1f);
    FrameLight sun;
    sun.light.type = render::LightType::Directional;
    // Added last, as index 3, so that its first place in the result cannot come from the order of
    // the list.
    lights.push_back(sun);
    int idx[64];
    float scores[64];
    ASSERT_EQ(drawLights(lights, i, idx, scores), 3);
    EXPECT_EQ(idx[0], 3);
    EXPECT_EQ(idx[1], 2) << "nearer, and its flicker is taken out";
    EXPECT_EQ(idx[2], 0);
    EXPECT_GT(scores[1], scores[2]);
    // Lights of a broken stage file (no real place, a colour past any range) are left out.
    point({std::nanf(""), 0, 0}, 5);
    point({1, 0, 0}, std::nanf(""));
    // Goes onto the light just added, which so has both a range that is not a number and an
    // infinite colour. The count has to stay at 3.
    lights.back().light.diffuse[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(drawLights(lights, i, idx, nullptr), 3);
    lights.clear();
    // The farthest light stands at 6.9 with a range of 10, so all 70 reach the box and only the
    // limit of 64 drops the last six.
    for (int k = 0; k < 70; ++k) point({float(k) * 0.1f, 0, 0}, 10);
    ASSERT_EQ(drawLights(lights, i, idx, nullptr), 64);
    for (int k = 0; k < 64; ++k) EXPECT_LT(idx[k], 64) << "the 64 nearest";
}

TEST(FrameServicesMorph, ABentPairWeighsOne) {
    scene::GpuMesh mesh;
    mesh.corrective.driverCount = 1;
    // Drives the weight by the bend between bones 1 and 0, over a range of 0 to 90 degrees. Equal
    // matrices therefore weigh 0 and the quarter turn about z below weighs 1.
    mesh.corrective.drivers[0] = {1, 0, {1, 0, 0}, {0, 1, 0}, {0, 90}};
    Mat4 palette[2];
    EXPECT_EQ(bonePairMorphWeights(mesh, palette, 2)[0], 0.0f) << "straight";
    palette[1] = Mat4::fromQuat(quatFromAxisAngle({0, 0, 1}, 1.5707963f));
    EXPECT_NEAR(bonePairMorphWeights(mesh, palette, 2)[0], 1.0f, 1e-4f) << "bent a quarter turn";
    // With a palette of one matrix, bone 1 lies outside it; the weight is 0 and the bent matrix
    // behind the count is not used.
    EXPECT_EQ(bonePairMorphWeights(mesh, palette, 1)[0], 0.0f) << "a bone past the palette";
    mesh.corrective.pair = true;
    EXPECT_EQ(bonePairMorphWeights(mesh, palette, 2)[0], 0.0f) << "the product with the unused pair";
}

// The pose pipeline of Character::draw: placement and the pose filter, the head anchor, the
// corpse's cross-fade into its 2001 model, the material fade, and the pose fades.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/pose_fades.h"
#include "gameplay/characters/test_model.h"
#include "render/effects/particle_emitter.h"
#include "render/world/pose_filter.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// The text names the check in the failure message, since a failure is reported at these shared
// lines and not at the caller's.
void expectNear(const Vec3& got, const Vec3& want, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Counts the calls and keeps what the last one was given.
struct RecordingFilter : render::IPoseFilter {
    void apply(render::PoseFilterInput& in) override {
        ++calls;
        // Copied before the lift. The matrices are changed in place through in.world, so the
        // counts and times in last are what the tests read later.
        last = in;
        // Lift the whole body 1 m: the filter's changes reach the drawn pose.
        for (int i = 0; i < in.nodeCount; ++i) in.world[i].m[13] += 1;
    }
    int calls = 0;
    render::PoseFilterInput last;
};

// A fighter of the biped with a 2001 twin of the same skeleton.
struct Corpse {
    // Declared before f, so the fighter is destroyed first, while the world it was built with
    // still exists.
    FighterWorld w;
    // Kept here as well as in the assets, so a test can rename its nodes or add clips after the
    // fighter exists and can recognise its mesh part in a frame.
    std::shared_ptr<scene::Model> twin = bipModel();
    std::unique_ptr<TestFighter> f;
    explicit Corpse(nlohmann::json def = {}) {
        auto a = w.assets(bipModel(), std::move(def));
        a->model2001 = twin;
        f = std::make_unique<TestFighter>(w.world, a);
    }
    // The instances of the frame drawn at this corpse age: {weight of the model or none, weight of the 2001 model or none}.
    std::vector<std::pair<bool, float>> frame(float age) {
        w.frame.clear();
        f->corpseAge = age;
        f->draw(w.frame);
        std::vector<std::pair<bool, float>> out;
        for (const auto& mi : w.frame.instances) out.push_back({mi.part == &twin->meshes[0].parts[0], mi.dither});
        return out;
    }
};

using Drawn = std::vector<std::pair<bool, float>>;

} // namespace

// The drawn pose is the fighter's own pose moved by modelOrigin plus drawOffset: {1, 0, 2} + {0,
// 0.5, 0} = {1, 0.5, 2}. Both matrix lists have to move, since the world matrices place things on
// bones and the skin matrices place the mesh.
TEST(PosePipeline, PlacementWithoutAFilterOnlyTranslates) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    f.applyFacing(0);
    f.modelOrigin = {1, 0, 2};
    f.drawOffset = {0, 0.5f, 0};
    f.lieTime = 1; // lying, but the classic pipeline has no filter
    f.draw(w.frame);
    for (int node : {kPelvis, kLHand, kHead})
        expectNear(translationOf(f.drawPose.world[size_t(node)]),
                   translationOf(f.pose.world[size_t(node)]) + Vec3{1, 0.5f, 2}, f.model()->nodes[size_t(node)].name);
    // The skin matrices move with them: a joint's skin matrix carries its bind position onto
    // the placed joint.
    expectNear(transformPoint(f.drawPose.skin[size_t(jointOfNode(kHead))], bipJoints()[kHead].world),
               translationOf(f.drawPose.world[kHead]), "skin");
    ASSERT_EQ(w.frame.instances.size(), 1u);
    // The instance points into the fighter's own arrays and holds no copy. The fighter must stay
    // alive and must not be posed again until the frame has been rendered.
    EXPECT_EQ(w.frame.instances[0].bones, f.drawPose.skin.data());
    EXPECT_EQ(w.frame.instances[0].boneCount, kBipNodes - 1);
    EXPECT_EQ(w.frame.instances[0].material, &f.materials[0]);
    EXPECT_EQ(w.frame.instances[0].dither, 0);
    EXPECT_EQ(w.frame.instances[0].pass, render::DrawPass::Opaque);
}

// Lying counts from some time before the body is down, as -0.3 shows, while very large negative
// values mean not lying. Rising counts from 0 on. Either one is enough to call the filter.
TEST(PosePipeline, TheFilterSeesOnlyLyingAndRisingBodies) {
    struct Case {
        float lie, rise;
        bool filtered;
    } cases[] = {{Character::kNotLying, -1, false},
                 {-0.3f, -1, true},
                 {Character::kNotLying, 0, true},
                 {2, -1, true},
                 {-2e9f, -0.5f, false}};
    for (const Case& c : cases) {
        FighterWorld w;
        RecordingFilter filter;
        w.frame.poseFilter = &filter;
        TestFighter f(w.world, w.assets(bipModel()));
        f.applyFacing(0);
        f.lieTime = c.lie;
        f.riseTime = c.rise;
        f.lieClock = 4;
        f.shadowHeight = 0.212f;
        f.drawOffset = {0, 0.1f, 0};
        f.draw(w.frame);
        EXPECT_EQ(filter.calls, c.filtered ? 1 : 0) << c.lie << " " << c.rise;
        if (!c.filtered) continue;
        // The floor is passed in the drawn space: the shadow height 0.212 plus the draw offset
        // 0.1, less 0.012, gives 0.3.
        EXPECT_NEAR(filter.last.floor, 0.3f, 1e-6);
        EXPECT_EQ(filter.last.lie, c.lie);
        EXPECT_EQ(filter.last.rise, c.rise);
        EXPECT_EQ(filter.last.clock, 4);
        EXPECT_EQ(filter.last.scratchCount, 72);
        // The filter gets the whole node list, which is longer than the list of skin joints, so
        // the two counts must not be mixed up.
        EXPECT_EQ(filter.last.nodeCount, kBipNodes + 1);
        EXPECT_EQ(filter.last.skinCount, kBipNodes - 1);
        EXPECT_EQ(filter.last.leftLeg[2], kLFoot);
        EXPECT_EQ(filter.last.rightArm[0], kRUpperArm);
        // The scratch numbers belong to the fighter and not to the filter, so one filter can serve
        // several bodies.
        EXPECT_EQ(f.filterScratch.size(), 72u);
        // The pelvis: rest height, the draw offset, and the filter's metre.
        EXPECT_NEAR(f.drawPose.world[kPelvis].m[13], 0.95f + 0.1f + 1, 1e-5);
    }
}

TEST(PosePipeline, TheHeadAnchorRidesAboveAndAheadOfTheHead) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    f.applyFacing(1.5707964f); // facing +x: the model's −z turns onto −x
    f.modelOrigin = {2, 0, 0};
    f.draw(w.frame);
    // The head rests at height 1.55 and the body stands at x = 2. The anchor lies 0.07 above the
    // head and 0.09 along the model's turned -z, at {1.91, 1.62, 0}.
    expectNear(f.headAnchor(), {2 - 0.09f, 1.55f + 0.07f, 0}, "anchor");
    EXPECT_TRUE(w.frame.bloodBursts.empty()); // no particles, no anchor
    // Set before bleed is called, and in the second world below too, so that the blood emitter
    // exists.
    w.settings.violence = 1;
    f.bleed({0, 1, 0}, 0);
    w.frame.clear();
    f.draw(w.frame);
    ASSERT_EQ(w.frame.bloodBursts.size(), 1u);
    // The burst names its emitter by address, so the emitter must outlive the frame.
    EXPECT_EQ(w.frame.bloodBursts[0].emitter, render::EmitterIdentity(f.bloodEmitter.get()));
    expectNear(w.frame.bloodBursts[0].point, f.headAnchor(), "burst");

    // Without a head no anchor; a corpse draws no particles at all.
    FighterWorld v;
    v.settings.violence = 1;
    nlohmann::json bones = bipBones();
    // This fighter bleeds as well, so the missing burst comes from the missing head bone and not
    // from a missing emitter.
    bones.erase("head");
    TestFighter headless(v.world, v.assets(bipModel(), {{"bones", bones}}));
    headless.bleed({0, 1, 0}, 0);
    headless.draw(v.frame);
    EXPECT_TRUE(v.frame.bloodBursts.empty());
    // The emitter made by the earlier bleed is still there, yet neither its burst nor its blood
    // mesh may reach the frame.
    f.isCorpse = true;
    w.frame.clear();
    f.draw(w.frame);
    EXPECT_TRUE(w.frame.bloodBursts.empty());
    for (const auto& d : w.frame.dynamicMeshes) EXPECT_NE(d.material, &f.bloodEmitter->bloodMaterial);
}

// Under the modern pipeline the fade runs from 5.0 to 5.4 s of corpse age, and at both ends one
// model is drawn alone. At 5.2 s the share is (5.2 - 5.0) / 0.4 = 0.5. The outgoing model carries
// it as -0.5 and the incoming one as 0.5, so the sign tells the two halves apart.
TEST(PosePipeline, TheCorpseCrossFadesIntoIts2001Model) {
    {
        Corpse c;
        c.w.frame.modern = true;
        c.f->isCorpse = true;
        // Turns on the trace lines that are counted below.
        SwitchOverride trace(Switch::TraceCorpse, "1");
        LogCapture log;
        EXPECT_EQ(c.frame(4.0f), (Drawn{{false, 0}}));
        EXPECT_EQ(c.frame(5.0f), (Drawn{{false, 0}}));
        const Drawn mid = c.frame(5.2f);
        ASSERT_EQ(mid.size(), 2u);
        EXPECT_FALSE(mid[0].first);
        EXPECT_NEAR(mid[0].second, -0.5f, 1e-5);
        EXPECT_TRUE(mid[1].first);
        EXPECT_NEAR(mid[1].second, 0.5f, 1e-5);
        EXPECT_EQ(c.frame(5.4f), (Drawn{{true, 0}}));
        EXPECT_EQ(c.frame(9.0f), (Drawn{{true, 0}}));
        // The trace reports a change of model and not each frame: 5.4 s and 9.0 s both draw the
        // 2001 model but give one line.
        EXPECT_EQ(log.count("corpse bip: drawn with its 2001 model (12 triangles) after 5.40 s"), 1) << log.all();
        EXPECT_EQ(log.count("corpse bip: drawn with its model"), 1) << log.all();
        EXPECT_EQ(log.count("character bip: its 2001 model (12 triangles, the model's 12), in the model's pose: "
                            "25 of its 25 nodes shared by name"),
                  1)
            << log.all();
    }
    {
        // The classic pipeline switches at once at 5.2 s.
        Corpse c;
        // frame.modern is left as it is by default, which selects the classic way. The switch then
        // falls in the middle of the modern fade.
        c.f->isCorpse = true;
        EXPECT_EQ(c.frame(5.19f), (Drawn{{false, 0}}));
        EXPECT_EQ(c.frame(5.21f), (Drawn{{true, 0}}));
    }
    {
        SwitchOverride never(Switch::NoCorpse2001, "");
        Corpse c;
        c.w.frame.modern = true;
        c.f->isCorpse = true;
        // At 30 s the fade would be long over, so the switch holds the model for good and does not
        // merely delay the change.
        EXPECT_EQ(c.frame(30), (Drawn{{false, 0}}));
        // A living fighter under the classic pipeline is still drawn with its 2001 model.
        Corpse alive;
        // A living fighter's model is chosen by the pipeline setting at each draw, so changing the
        // setting takes effect on the next frame.
        alive.w.settings.renderPipeline = "classic";
        EXPECT_EQ(alive.frame(0), (Drawn{{true, 0}}));
        alive.w.settings.renderPipeline = "modern";
        EXPECT_EQ(alive.frame(0), (Drawn{{false, 0}}));
    }
}

// The first draw as a corpse fixes drawPose. The later move, the bent thigh and the new facing do
// change the fighter's own pose, but none of them may reach what is drawn.
TEST(PosePipeline, ACorpseKeepsItsFirstPose) {
    Corpse c;
    c.f->applyFacing(0);
    c.f->isCorpse = true;
    c.f->draw(c.w.frame);
    const std::vector<Mat4> first = c.f->drawPose.world;
    c.f->modelOrigin = {3, 0, 3};
    c.f->pose.rotations[kLThigh] = quatFromAxisAngle({1, 0, 0}, 1);
    c.f->applyFacing(1);
    c.w.frame.clear();
    c.f->draw(c.w.frame);
    EXPECT_EQ(c.f->drawPose.world, first);
    ASSERT_EQ(c.w.frame.instances.size(), 1u);
    // The frozen pose is still handed over through the same array, so the instance looks like that
    // of a living fighter.
    EXPECT_EQ(c.w.frame.instances[0].bones, c.f->drawPose.skin.data());
}

// The nodes of the two models are paired by name. A paired node takes its place from the drawn
// pose; one without a partner is carried along by its parent.
TEST(PosePipeline, The2001ModelFollowsTheDrawnPoseByName) {
    Corpse c;
    // The twin lacks the fingers and has a node of its own under the head.
    c.twin->nodes[kLFinger].name = "BIP01 L CLAW";
    c.w.settings.renderPipeline = "classic";
    const Quat bent = quatFromAxisAngle({1, 0, 0}, 0.8f);
    // Only the rotation is set here; applyFacing then works it into the world matrices, so it has
    // to come second.
    c.f->pose.rotations[kLForeArm] = bent;
    c.f->applyFacing(0.4f);
    c.f->modelOrigin = {1, 0.3f, -2};
    c.f->draw(c.w.frame);
    ASSERT_NE(c.f->classicModelState, nullptr);
    // The state exists from the first draw on, and the pairing reflects the renamed node although
    // the fighter was built before the rename.
    const ClassicModelState& st = *c.f->classicModelState;
    // classicNodeOf leads from the model to the 2001 model, modelNodeOf the other way. Each gives
    // -1 where the other side has no such name.
    EXPECT_EQ(st.classicNodeOf[kLFinger], -1);
    EXPECT_EQ(st.modelNodeOf[kLHand], kLHand);
    for (int node : {kPelvis, kLHand, kRFoot, kHead, kLForeArm})
        expectNear(translationOf(st.classicPose.world[size_t(node)]), translationOf(c.f->drawPose.world[size_t(node)]),
                   c.twin->nodes[size_t(node)].name, 2e-4f);
    // The claw keeps its rest offset from its posed parent.
    const Mat4 expected = matMul(st.classicPose.world[kLHand], st.restLocal[kLFinger]);
    expectNear(translationOf(st.classicPose.world[kLFinger]), translationOf(expected), "claw");
    ASSERT_EQ(c.w.frame.instances.size(), 1u);
    EXPECT_EQ(c.w.frame.instances[0].part, &c.twin->meshes[0].parts[0]);
    EXPECT_EQ(c.w.frame.instances[0].bones, st.classicPose.skin.data());

    // A twin that shares no name keeps its rest pose, without alignment.
    Corpse other;
    // Renaming every node leaves no pair at all, not even for the root.
    for (auto& n : other.twin->nodes) n.name += " OLD";
    LogCapture log;
    other.w.settings.renderPipeline = "classic";
    other.f->applyFacing(0);
    other.f->modelOrigin = {5, 0, 5};
    other.f->draw(other.w.frame);
    EXPECT_TRUE(log.contains("in the model's pose: 0 of its 25 nodes shared by name")) << log.all();
    // With nothing to follow, the 2001 model is not moved to the origin {5, 0, 5} either, so its
    // hand stays at the biped's rest place.
    expectNear(translationOf(other.f->classicModelState->classicPose.world[kLHand]), bipJoints()[kLHand].world, "rest");
}

// A node named by the prop alias is the exception to following the drawn pose. While the fighter
// lives it takes its rotation from the 2001 model's own clip of the same name.
TEST(PosePipeline, APropNodeFollowsThe2001ClipWhileTheFighterLives) {
    Corpse c({{"bones",
               [] {
                   // The usual aliases plus one that makes the left finger a prop node.
                   nlohmann::json b = bipBones();
                   b["bazooka"] = "BIP01 L FINGER0";
                   return b;
               }()},
              {"anims", {{"aim", {{"end", 1}}}}}});
    const Quat twist = quatFromAxisAngle({0, 1, 0}, 1.2f);
    // The 2001 clip turns the finger and the model's clip of that name has no tracks, so a turned
    // finger can come from the 2001 clip alone.
    c.twin->animations.push_back(testAnimation("aim", {{kLFinger, 1, {0}, {twist}, {}}}));
    c.f->model()->animations.push_back(testAnimation("aim", {}));
    // The clip was added to the model after the fighter had been built, so the link is set by
    // hand.
    c.f->clips[0].modelClip = 0;
    c.w.settings.renderPipeline = "classic";
    // Both clip tables have one entry, so clip 0 of the fighter maps to clip 0 of the 2001 model.
    c.f->poseAt(0, 0);
    c.f->applyFacing(0);
    c.f->draw(c.w.frame);
    // A reference into the state made by the draw above. The second poseAt updates that same
    // state, so the new values can be read through it.
    const ClassicModelState& st = *c.f->classicModelState;
    ASSERT_EQ(st.propNodes, (std::vector<int32_t>{kLFinger}));
    EXPECT_EQ(st.clipMap, (std::vector<int32_t>{0}));
    c.f->poseAt(0, 0.5f); // keeps the 2001 model's own pose sampled
    EXPECT_EQ(st.ownPose.rotations[kLFinger], twist);
    // The facing is 0 and nothing above the finger is turned, so its world rotation equals the
    // clip's 1.2 radians about y.
    const Quat drawnProp = matrixRotation(st.classicPose.world[kLFinger]);
    EXPECT_NEAR(quatAngleDeg(drawnProp, twist), 0, 0.1);
    // As a corpse it follows the remaster model like every other node.
    c.f->isCorpse = true;
    // Posed directly, without a draw. The finger must lose the clip's turn and go back to the
    // identity of the drawn model.
    c.f->poseClassicModel();
    EXPECT_NEAR(quatAngleDeg(matrixRotation(c.f->classicModelState->classicPose.world[kLFinger]), Quat{}), 0, 0.1);
}

// A fade rewrites the fighter's materials in place, and the pristine copies are what brings them
// back. Any material field that a fade changes must therefore be restored from those copies.
TEST(PosePipeline, AFadeDrawsBlendedAndTheMaterialsComeBackAsMade) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    f.model()->materials[0]->textureFactor = 0xFF336699u;
    // The fighter made its materials before the factor was changed, so both lists are built again
    // to hold the new colour.
    f.materials = characterMaterials(*f.model(), nullptr);
    f.pristineMaterials = f.materials;
    f.motionBlurWeight = 0.4f;
    f.setFade(0.5f);
    f.draw(w.frame);
    ASSERT_EQ(w.frame.instances.size(), 1u);
    // This reference is used again after the second draw, which is possible because the materials
    // are restored in place and the list is not replaced.
    const MeshMaterial& m = f.materials[0];
    EXPECT_EQ(w.frame.instances[0].material, &m);
    EXPECT_FALSE(m.depthWrite);
    EXPECT_EQ(m.blend, gl::BlendMode::Alpha);
    EXPECT_EQ(m.alphaSource, AlphaSource::TextureFactor);
    // The top byte is the opacity: 0.5 * 255 = 127.5, cut to 127 or 0x7F. The colour bytes become
    // white, not the material's 336699.
    EXPECT_EQ(m.textureFactor, 0x7FFFFFFFu);
    EXPECT_EQ(w.frame.instances[0].pass, render::DrawPass::Transparent);
    // A blended body gets no motion blur. The weight of 0.4 stays stored in the fighter and
    // returns with the opaque draw.
    EXPECT_EQ(w.frame.instances[0].motionBlur, 0);
    // A negative value ends the fade, unlike 0, which would still be an opacity.
    f.setFade(-1);
    w.frame.clear();
    f.draw(w.frame);
    const MeshMaterial& p = f.pristineMaterials[0];
    EXPECT_EQ(m.depthWrite, p.depthWrite);
    EXPECT_EQ(m.blend, p.blend);
    EXPECT_EQ(m.alphaSource, p.alphaSource);
    EXPECT_EQ(m.textureFactor, 0xFF336699u);
    EXPECT_EQ(w.frame.instances[0].pass, render::DrawPass::Opaque);
    EXPECT_NEAR(w.frame.instances[0].motionBlur, 0.4f, 1e-6);
}

// The lie weight w takes the colour away as 1 - w and darkens as 1 - 0.3 w. For w = 0.5 this gives
// a saturation of 0.5 and a shade of 0.85. A shade given by the switch replaces the 0.7 and is
// held between 0 and 1, so 2 acts as 1 and -1 as 0.
TEST(PosePipeline, TheCorpseShadeAndTheLieFactors) {
    struct Case {
        const char* shadeSwitch;
        const char* pipeline;
        float corpseValue, lieWeight;
        float saturation, shade;
        bool lying, fading;
    } cases[] = {
        {nullptr, "modern", -2, 1, 0, 0.7f, true, false},
        {nullptr, "modern", -2, 0.5f, 0.5f, 0.85f, true, false},
        {nullptr, "modern", -2, 0, 1, 1, false, false},
        {"2", "modern", -2, 1, 0, 1, true, false},
        {"-1", "modern", -2, 1, 0, 0, true, false},
        // Shaded the classic way: corpseValue is the opacity and the body lies unshaded.
        {nullptr, "classic", 0.5f, 1, 1, 1, false, true},
        {nullptr, "modern", 0.5f, 1, 0, 0.7f, true, false},
    };
    for (const Case& c : cases) {
        // A null pointer leaves the switch unset for the case, so the built-in shade is tested.
        SwitchOverride shade(Switch::CorpseShade, c.shadeSwitch);
        FighterWorld w;
        w.settings.renderPipeline = c.pipeline;
        TestFighter f(w.world, w.assets(bipModel()));
        f.corpseValue = c.corpseValue;
        f.lieWeight = c.lieWeight;
        f.draw(w.frame);
        ASSERT_EQ(w.frame.instances.size(), 1u);
        const render::MeshInstance& mi = w.frame.instances[0];
        const std::string what = std::string(c.pipeline) + " " + (c.shadeSwitch ? c.shadeSwitch : "-");
        EXPECT_NEAR(mi.saturation, c.saturation, 1e-6) << what;
        EXPECT_NEAR(mi.shade, c.shade, 1e-6) << what;
        EXPECT_EQ(mi.corpse != 0, c.lying) << what;
        // The same corpseValue of 0.5 blends the body under the classic pipeline and leaves it
        // opaque under the modern one; at -2 it is no opacity at all.
        EXPECT_EQ(mi.pass == render::DrawPass::Transparent, c.fading) << what;
        if (c.fading) {
            EXPECT_EQ(mi.material->textureFactor, 0x7FFFFFFFu);
        }
    }
}

// Place, rotation and scale are blended separately. Halfway the place is {1, 2, 0}, the quarter
// turn has become 45 degrees and the x scale (1 + 3) / 2 = 2. Averaging the matrix elements
// instead would shorten the axes during a turn.
TEST(PoseFades, InterpolateMatrixBlendsRotationScaleAndPlace) {
    const Mat4 a = composeTRS({0, 0, 0}, Quat{}, {1, 1, 1});
    const Mat4 b = composeTRS({2, 4, 0}, quatFromAxisAngle({0, 1, 0}, 1.5707964f), {3, 1, 1});
    EXPECT_EQ(translationOf(interpolateMatrix(a, b, 0)), Vec3{});
    const Mat4 half = interpolateMatrix(a, b, 0.5f);
    expectNear(translationOf(half), {1, 2, 0}, "place");
    EXPECT_NEAR(quatAngleDeg(matrixRotation(half), quatFromAxisAngle({0, 1, 0}, 0.7853982f)), 0, 0.05);
    EXPECT_NEAR(length({half.m[0], half.m[1], half.m[2]}), 2, 1e-5); // x axis length 1 → 3
    const Mat4 end = interpolateMatrix(a, b, 1);
    // At t = 1 the blend must land on the target, or the pose would jump when the fade ends.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(end.m[i], b.m[i], 1e-5) << i;
    EXPECT_EQ(end.m[15], 1);
}

// Blending world places in straight lines would pull limbs off the body. At t = 0.5 the child
// would be about 0.44 from the pelvis instead of 0.5, since it would cut across the 1 radian turn.
// Blending it relative to its parent keeps the distance.
TEST(PoseFades, BelowThePelvisTheBlendFollowsTheParent) {
    // Three nodes in a row: 0 a root, 1 the pelvis, 2 its child. The child does not move
    // against the pelvis, so however far the pelvis moves it stays attached to it.
    const std::vector<int32_t> parents = {-1, 0, 1};
    std::vector<Mat4> from = {Mat4{}, translation({0, 1, 0}), translation({0, 1.5f, 0})};
    std::vector<Mat4> to = {Mat4{}, composeTRS({2, 1, 0}, quatFromAxisAngle({0, 0, 1}, 1.0f), {1, 1, 1}), Mat4{}};
    to[2] = matMul(to[1], translation({0, 0.5f, 0}));
    std::vector<Mat4> out;
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // The last argument is the pelvis index. The nodes below it are blended relative to their
        // parents.
        lerpPoseMatrices(from, to, parents, t, out, 1);
        ASSERT_EQ(out.size(), 3u);
        // Undoes the pelvis matrix, which leaves the child's place as seen from the pelvis.
        const Mat4 local = matMul(inverse(out[1]), out[2]);
        expectNear(translationOf(local), {0, 0.5f, 0}, "child " + std::to_string(t));
        expectNear(translationOf(out[1]), Vec3{2 * t, 1, 0}, "pelvis " + std::to_string(t));
    }
    // With a longer list than the start, the extra nodes are the target's.
    to.push_back(translation({9, 9, 9}));
    // The start has three matrices and the target four. The fourth has nothing to blend from, so
    // it is taken over whole even halfway through.
    lerpPoseMatrices(from, to, {-1, 0, 1, 2}, 0.5f, out, 1);
    EXPECT_EQ(out[3], to[3]);
}

// The blend is eased with 3t² - 2t³, where t is the part of the fade already over. With 0.05 s of
// 0.2 s left, t = 0.75 and the value is 1.6875 - 0.84375 = 0.84375. The start pose stays the one
// drawn at the origin for the whole fade, so x is that same value times the move of 1.
TEST(PoseFades, ARequestedFadeBlendsFromTheLastDrawnPose) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    f.applyFacing(0);
    f.draw(w.frame); // the pose before: at the origin
    f.modelOrigin = {1, 0, 0};
    f.requestPoseFade(0.2f);
    struct Step {
        float left;
        float x;
    } steps[] = {{0.2f, 0}, {0.1f, 0.5f}, {0.05f, 0.84375f}, {0, 1}};
    bool first = true;
    for (const Step& s : steps) {
        // The first step keeps the time that the request itself has set; the later ones set the
        // remaining time by hand to reach fixed points of the curve.
        if (!first) f.fadeTimeLeft = s.left;
        first = false;
        f.prevDrawnWorld.clear();
        w.frame.clear();
        f.draw(w.frame);
        EXPECT_NEAR(f.drawPose.world[kPelvis].m[12], s.x, 1e-4) << s.left;
        // 0.21 is the left hand's x in the rest pose.
        EXPECT_NEAR(f.drawPose.world[kLHand].m[12], 0.21f + s.x, 1e-4) << s.left;
        // The skin matrices must be blended with the world matrices, or the mesh would part from
        // the bones during a fade.
        EXPECT_NEAR(transformPoint(f.drawPose.skin[size_t(jointOfNode(kLHand))], bipJoints()[kLHand].world).x,
                    0.21f + s.x, 1e-4)
            << s.left;
    }
    // The draw uses up the request, while the length stays, as it is needed to work out how much
    // of the fade has passed.
    EXPECT_FALSE(f.fadeRequested);
    EXPECT_EQ(f.fadeLength, 0.2f);

    // The foot-lift switch keeps requested fades from blending.
    SwitchOverride off(Switch::NoFootLift, "");
    f.modelOrigin = {3, 0, 0};
    f.requestPoseFade(0.2f);
    w.frame.clear();
    f.draw(w.frame);
    // The body is at its new place in the first frame, with no trace of the old one.
    EXPECT_NEAR(f.drawPose.world[kPelvis].m[12], 3, 1e-5);
}

TEST(PoseFades, TheJumpFadeStartsOnSmallJumpsOnly) {
    struct Case {
        const char* what;
        float rise;
        bool fade;
        const char* jumpSwitch;
    } cases[] = {
        {"a 2 cm rise", 0.02f, true, nullptr},
        {"a 1 cm rise", 0.01f, false, nullptr},
        {"a 1.2 m rise", 1.2f, false, nullptr},
        {"a 2 cm rise with the switch", 0.02f, false, ""},
    };
    for (const Case& c : cases) {
        SwitchOverride off(Switch::JumpFadeOff, c.jumpSwitch);
        FighterWorld w;
        // The model's extras must ask for heightFromClip; the last part of this test shows that
        // nothing is tracked without it.
        TestFighter f(w.world, w.assets(bipModel({}, R"({"heightFromClip":true})")));
        ASSERT_TRUE(f.heightFromClip);
        f.applyFacing(0);
        for (int i = 0; i < 3; ++i) {
            w.frame.clear();
            f.draw(w.frame); // primes the memory, then two still frames
        }
        ASSERT_TRUE(f.pelvisKnown);
        // The whole body is raised between two draws, which moves the pelvis without any change of
        // clip.
        f.modelOrigin.y += c.rise;
        w.frame.clear();
        f.draw(w.frame);
        EXPECT_EQ(f.fadeTimeLeft > 0, c.fade) << c.what;
        if (c.fade) {
            EXPECT_NEAR(f.fadeLength, 0.07f, 1e-6);
            // The frame that starts the fade already uses one step of it: 0.07 - 0.0125 = 0.0575 s
            // are left.
            EXPECT_NEAR(f.fadeTimeLeft, 0.07f - 0.0125f, 1e-6);
            // The frame that started it is already blended from the frame before.
            EXPECT_LT(f.drawPose.world[kPelvis].m[13], 0.95f + c.rise);
        }
    }
    // Without its clips' own height no fade and no memory.
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    f.applyFacing(0);
    f.draw(w.frame);
    f.modelOrigin.y = 0.02f;
    f.draw(w.frame);
    EXPECT_EQ(f.fadeTimeLeft, 0);
    // The earlier height is not even stored, so the 2 cm rise has nothing to be compared with.
    EXPECT_FALSE(f.jumpPrimed);
}

TEST(PosePipeline, ADegenerateSkeletonStaysFinite) {
    // Every joint on one point and every skin point with it: no limb has a length, no
    // direction can be taken. Each pass leaves the pose as it is rather than produce NaN.
    FighterWorld w;
    w.addFloor(-5, -5, 5, 5, 0);
    // A second floor 0.2 above the first gives the foot lift two heights to deal with.
    w.addFloor(0.02f, -1, 2, 1, 0.2f);
    auto m = bipModel({testAnimation("guard", {})}, R"({"heightFromClip":true})");
    // With every translation zero, each bone has length zero and any direction from parent to
    // child is the zero vector.
    for (auto& n : m->nodes) n.translation = {};
    for (auto& p : m->skinSample) p.position = {};
    for (auto& g : m->skinGroups) g.radius = 0;
    // Gives the head a spring, so the spring code runs on a bone without length as well.
    m->nodes[kHead].extras = R"({"spring":{"freq":3}})";
    RecordingFilter filter;
    w.frame.poseFilter = &filter;
    w.frame.modern = true;
    auto a = w.assets(m, {{"anims", {{"guard", {{"end", 1}}}}}});
    // The 2001 model keeps its normal skeleton, so a sound model is posed from a collapsed one.
    a->model2001 = bipModel();
    TestFighter f(w.world, a);
    // Steps 0 to 5 are drawn living and 6 to 9 as a corpse. The corpse ages of 6 to 9 s are past
    // the end of the fade at 5.4 s, so the 2001 model is drawn then.
    for (int i = 0; i < 10; ++i) {
        w.frame.clear();
        f.poseAt(f.clipIndex("guard"), 0);
        f.applyFacing(0.3f * float(i));
        f.springs.pushTurn(f.facing);
        f.springs.simulate(f.facing);
        f.liftFeet(true, 0, true);
        f.clearCeiling(nullptr, 1, 0.3f, 0.1f);
        // Starts at 0 and grows, which counts as lying from the first step, so the filter takes
        // part.
        f.lieTime = float(i) * 0.1f;
        f.isCorpse = i > 5;
        f.corpseAge = float(i);
        f.draw(w.frame);
        // The fighter's own pose is checked besides the drawn one, as a bad value there would be
        // carried into later steps.
        for (const scene::Pose* p : {&f.pose, &f.drawPose})
            for (const Mat4& mat : p->world) ASSERT_TRUE(finiteMatrix(mat)) << i;
        for (const Mat4& mat : f.drawPose.skin) ASSERT_TRUE(finiteMatrix(mat)) << i;
        // One sum is enough, because a single non-finite term makes the whole of it non-finite.
        ASSERT_TRUE(std::isfinite(f.bodyLift + f.footLift[0] + f.position.y)) << i;
        // The state is made when the 2001 model is first needed, so there may be nothing to check
        // in the early steps.
        if (f.classicModelState) {
            for (const Mat4& mat : f.classicModelState->classicPose.world) ASSERT_TRUE(finiteMatrix(mat)) << i;
        }
    }
    // Shows that the spring was really set up, so the loop did test it.
    EXPECT_EQ(f.springs.chains.size(), 1u);
}

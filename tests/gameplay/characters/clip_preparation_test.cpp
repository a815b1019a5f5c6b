// Clip preparation: clip ends near the guard pose snapped into it.
#include <cmath>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gameplay/characters/test_model.h"
#include "scene/animation.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

constexpr float kDeg = 3.14159265f / 180;

// These bones decide whether a clip end is near the guard. The finger and the root are left out,
// so their larger turns do not stop a snap.
const int kMatched[] = {kSpine, kLThigh, kRThigh, kLUpperArm, kRUpperArm};

// With the defaults the end of "punch" is close enough to be snapped, and a test changes only the
// values it is about.
struct Snap {
    float endDeg = 4;     // every matched bone's turn from the guard at the clip's end
    float fingerDeg = 20; // the finger's (not a matched bone)
    float rootDeg = 10;   // the root's (never rotated)
    float drop = 0.05f;   // how far the root sits lower at the end
    float start = 0, end = 1;
};

// The guard at rest; "punch" starts in the guard pose and ends turned from it.
std::shared_ptr<scene::Model> model(const Snap& s) {
    std::vector<TestTrack> guard, punch;
    for (int node : kMatched) {
        // A track is a node, a kind, key times, rotations and translations; kind 1 fills the
        // rotations and kind 0 the translations.
        guard.push_back({node, 1, {0, 1}, {Quat{}, Quat{}}, {}});
        punch.push_back({node, 1, {0, 1}, {Quat{}, quatFromAxisAngle({1, 0, 0}, s.endDeg * kDeg)}, {}});
    }
    guard.push_back({kLFinger, 1, {0}, {Quat{}}, {}});
    punch.push_back({kLFinger, 1, {0, 1}, {Quat{}, quatFromAxisAngle({0, 0, 1}, s.fingerDeg * kDeg)}, {}});
    guard.push_back({kBip, 1, {0}, {Quat{}}, {}});
    punch.push_back({kBip, 1, {0, 1}, {Quat{}, quatFromAxisAngle({0, 1, 0}, s.rootDeg * kDeg)}, {}});
    guard.push_back({kBip, 0, {0}, {}, {bipLocal(kBip)}});
    // The root rests at a height of 0.95, so the default drop leaves it at 0.90 at the end.
    punch.push_back({kBip, 0, {0, 1}, {}, {bipLocal(kBip), bipLocal(kBip) - Vec3{0, s.drop, 0}}});
    // The order counts: "punch" must stay animation 1, because Prepared::channel and the extra
    // window "combo" refer to it by that index.
    return bipModel({testAnimation("guard", guard), testAnimation("punch", punch)});
}

// The fighter's assets share the model m, and prepareClips rewrites the keys in it, so the tests
// read the result straight from m. The constructor does not prepare the clips; each test calls
// prepareClips itself.
struct Prepared {
    FighterWorld w;
    std::shared_ptr<scene::Model> m;
    std::unique_ptr<TestFighter> f;
    Prepared(const Snap& s, bool on = true) : m(model(s)) {
        w.context.gameplay.guardSnap = on;
        f = std::make_unique<TestFighter>(
            w.world,
            w.assets(m, {{"anims", {{"guard", {{"end", 1}}}, {"punch", {{"start", s.start}, {"end", s.end}}}}}}));
    }
    const scene::Model::Channel& channel(int node, int kind) const {
        for (const auto& c : m->animations[1].channels)
            if (c.node == node && c.kind == kind) return c;
        // The function returns a reference and has nothing to return for a missing channel, so the
        // exception fails the test.
        throw std::runtime_error("no channel");
    }
    // The guard holds every bone at the identity, so 0 degrees means that the bone is fully in the
    // guard.
    float turnAt(int node, float t) const {
        return quatAngleDeg(scene::sampleRotationKeys(channel(node, 1).times, channel(node, 1).rotations, t), Quat{});
    }
};

} // namespace

TEST(ClipPreparation, EndsNearTheGuardAreSnappedOthersListed) {
    struct Case {
        float endDeg;
        std::string line;
    } cases[] = {
        {4, "character bip: 1 clip ends snapped to the guard: punch.end 4.0; heights: punch.end +5.0 cm"},
        {8, "character bip: 0 clip ends snapped to the guard; near, left: punch.end 8.0/8.0"},
        {13, "character bip: 0 clip ends snapped to the guard"},
        {0.01f, "character bip: 0 clip ends snapped to the guard; heights: punch.end +5.0 cm"},
    };
    for (const Case& c : cases) {
        Snap s;
        s.endDeg = c.endDeg;
        LogCapture log;
        Prepared p(s);
        p.f->prepareClips({});
        EXPECT_TRUE(p.f->assets->clipsPrepared);
        const auto lines = log.lines();
        // Only the last line is the summary; other lines may come before it.
        const std::string summary = lines.empty() ? "" : lines.back();
        EXPECT_EQ(summary, "[info ] " + c.line + "\n") << log.all();
        // An end at 0.01 degrees already matches, so the summary does not count it, yet it passes
        // the check for 0 within the tolerance. Its height is still corrected.
        const bool snapped = c.endDeg < 6;
        for (int node : kMatched) EXPECT_NEAR(p.turnAt(node, 1), snapped ? 0 : c.endDeg, 0.05) << c.endDeg;
    }
}

TEST(ClipPreparation, TheBendFadesInOverTheEndsInnerSide) {
    Snap s;
    Prepared p(s);
    p.f->prepareClips({});
    // A one-second clip fades over 0.25 s (0.4 of it, at most fadeS) on its inner side.
    const std::pair<float, float> cases[] = {
        {1, 0}, {0.75f, 0.75f * 4}, {0.5f, 0.5f * 4}, {0.875f, 0.875f * 4 - 4 * 0.5f}};
    // At 0.75 s the fade has not begun and the turn is the original 3 degrees. Half way, at 0.875
    // s, half of the end's 4 degrees is taken from 3.5, which leaves 1.5.
    for (const auto& [t, deg] : cases) EXPECT_NEAR(p.turnAt(kSpine, t), deg, 0.05) << t;
    const auto& times = p.channel(kSpine, 1).times;
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The correction also fades out after the end, so the track gains keys past its original last
    // one at 1 s.
    EXPECT_NEAR(times.back(), 1.25f, 1e-5); // the outer side
    // Sorted times could still hold equal neighbours; inserted keys must also keep a real distance
    // from the existing ones.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 1e-4f);
}

TEST(ClipPreparation, AShortWindowFadesOverItsShareInsideAndTheLongestOutside) {
    Snap s;
    s.start = 0.2f;
    s.end = 0.5f;
    s.endDeg = 5;
    Prepared p(s);
    p.f->prepareClips({});
    // Inner side 0.3 × 0.4 = 0.12 s, outer side 0.25 s around the end at 0.5.
    const float at05 = 0.5f * 5;
    // The track reaches 5 degrees at 1 s and holds them, so at the window's end at 0.5 s the turn
    // to remove is 2.5.
    auto original = [&](float t) { return std::min(t, 1.0f) * 5; };
    EXPECT_NEAR(p.turnAt(kSpine, 0.5f), 0, 0.05);
    EXPECT_NEAR(p.turnAt(kSpine, 0.5f - 0.12f), original(0.38f), 0.05);
    // Half of the correction applies here: 2.2 − 1.25 = 0.95 degrees.
    EXPECT_NEAR(p.turnAt(kSpine, 0.5f - 0.06f), original(0.44f) - at05 * 0.5f, 0.15);
    EXPECT_NEAR(p.turnAt(kSpine, 0.75f), original(0.75f), 0.05);
    EXPECT_NEAR(p.turnAt(kSpine, 0.625f), original(0.625f) - at05 * 0.5f, 0.15);
}

TEST(ClipPreparation, TheRootAndTheLargeTurnsAreLeftAlone) {
    struct Case {
        float fingerDeg;
        bool fingerBent;
    } cases[] = {{20, true}, {50, false}};
    for (const Case& c : cases) {
        Snap s;
        s.fingerDeg = c.fingerDeg;
        Prepared p(s);
        p.f->prepareClips({});
        // The clip's end is snapped in both cases. A bone outside the matched ones follows it only
        // when its own turn is small enough: 20 degrees is bent, 50 is left.
        EXPECT_NEAR(p.turnAt(kLFinger, 1), c.fingerBent ? 0 : c.fingerDeg, 0.05) << c.fingerDeg;
        EXPECT_NEAR(p.turnAt(kBip, 1), 10, 0.05) << "the root is never rotated";
        // Still the two original keys: the fade inserted none into the root's rotation.
        EXPECT_EQ(p.channel(kBip, 1).times.size(), 2u);
    }
}

TEST(ClipPreparation, TheRootsHeightWithinItsLimit) {
    struct Case {
        float drop;
        const char* heightSwitch;
        // The resting height is 0.95. A drop of 0.05 is taken back, one of 0.15 is over the limit
        // and stays at 0.8, and with the switch set even the small one stays at 0.9.
        float endY;
        const char* tail;
    } cases[] = {
        {0.05f, nullptr, 0.95f, "; heights: punch.end +5.0 cm"},
        {0.15f, nullptr, 0.8f, "; near, left: punch.end height +15.0 cm"},
        {0.05f, "", 0.9f, ""},
    };
    for (const Case& c : cases) {
        SwitchOverride noHeight(Switch::GuardSnapNoHeight, c.heightSwitch);
        Snap s;
        s.drop = c.drop;
        LogCapture log;
        Prepared p(s);
        p.f->prepareClips({});
        const auto& ch = p.channel(kBip, 0);
        // The fade adds keys, so the key at the end has to be found by its time and not by a fixed
        // index.
        const scene::KeySegment k = scene::keySegment(ch.times, 1);
        EXPECT_NEAR(ch.values[k.i].y, c.endY, 1e-4) << c.drop;
        EXPECT_TRUE(log.contains(std::string("punch.end 4.0") + c.tail)) << log.all();
    }
}

TEST(ClipPreparation, TwoWindowsOnOneMotionAreNotSnapped) {
    Snap s;
    LogCapture log;
    Prepared p(s);
    // "combo" runs from 0.2 to 0.8 s on animation 1, inside the window of "punch". Bending an end
    // of one would change the motion of the other, so all four ends are only listed.
    p.f->prepareClips({{1, 0.2f, 0.8f, "combo"}});
    EXPECT_TRUE(
        log.contains("character bip: 0 clip ends snapped to the guard; near, left: combo.start (motion "
                     "shared), combo.end (motion shared), punch.start (motion shared), punch.end (motion shared)"))
        << log.all();
    EXPECT_NEAR(p.turnAt(kSpine, 1), 4, 0.05);
}

TEST(ClipPreparation, OncePerCharacterAndOnlyWithTheChange) {
    {
        Snap s;
        LogCapture log;
        Prepared p(s, false);
        p.f->prepareClips({});
        // With the change off, the assets are not marked as prepared either.
        EXPECT_FALSE(p.f->assets->clipsPrepared);
        EXPECT_NEAR(p.turnAt(kSpine, 1), 4, 0.05);
        EXPECT_FALSE(log.contains("snapped")) << log.all();
    }
    Snap s;
    Prepared p(s);
    p.f->prepareClips({});
    // The second fighter uses the same assets, whose clipsPrepared is already set, so its call
    // must leave the keys alone.
    TestFighter second(p.w.world, p.f->assets);
    LogCapture log;
    second.prepareClips({});
    EXPECT_FALSE(log.contains("snapped")) << "the shared clips are prepared once";

    // Without a guard clip nothing changes, and nothing is said.
    FighterWorld w;
    w.context.gameplay.guardSnap = true;
    // The model still has an animation called "guard", but the settings do not list it, and that
    // is what counts.
    TestFighter none(w.world, w.assets(model(s), {{"anims", {{"punch", {{"end", 1}}}}}}));
    LogCapture quiet;
    none.prepareClips({});
    EXPECT_TRUE(none.assets->clipsPrepared);
    EXPECT_TRUE(quiet.lines().empty()) << quiet.all();
}

TEST(ClipPreparation, SettingsOfTheWrongTypeFallBackToTheDefaults) {
    Snap s;
    FighterWorld w;
    w.context.gameplay.guardSnap = true;
    // The capture starts before the fighter is made, so the message is caught whether loading or
    // preparing writes it.
    LogCapture log;
    TestFighter f(w.world, w.assets(model(s), {{"anims", {{"guard", {{"end", 1}}}, {"punch", {{"end", 1}}}}},
                                               {"features", {{"guardSnap", {{"meanDeg", "six"}}}}}}));
    f.prepareClips({});
    EXPECT_TRUE(log.contains("character bip: \"features.guardSnap.meanDeg\" is not usable")) << log.all();
    EXPECT_TRUE(log.contains("1 clip ends snapped to the guard")) << log.all();
}

#include "remastered/effects/hit_looks.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"

using namespace vorn;
using namespace vorn::remastered;

TEST(HitLooks, OnlySpriteExactlyGivesTheSprite) {
    struct Case {
        const char* value;
        HitLook look;
    } cases[] = {{nullptr, HitLook::Remaster},
                 {"", HitLook::Remaster},
                 {"Sprite", HitLook::Remaster},
                 {"sprite", HitLook::Sprite},
                 {"sprites", HitLook::Remaster}};
    for (const Case& c : cases) {
        SwitchOverride look(Switch::HitLook, c.value);
        EXPECT_EQ(defaultHitLook(), c.look) << (c.value ? c.value : "(unset)");
    }
    EXPECT_STREQ(hitLookName(HitLook::Sprite), "sprite");
    EXPECT_STREQ(hitLookName(HitLook::Remaster), "remaster");
    EXPECT_EQ(HitLooks::programText().name, "modern.hit_looks");
}

TEST(HitLooks, AFlashLightsTowardsTheEyeAndFades) {
    HitState hit;
    hit.position = {0, 1, 0};
    Vec3 at;
    // 5 ms in: risen to 92.5 % of exp(-5/70); an ordinary blow's warm colour at peak 6.
    const Vec3 c = hitFlashLight(hit, 0.005f, {0, 1, 10}, at);
    EXPECT_NEAR(at.z, 0.35f, 1e-6f) << "moved towards the eye";
    const float level = std::exp(-0.005f / 0.07f) * (0.005f / 0.008f + 0.3f);
    EXPECT_NEAR(c.x, level * 6, 1e-4f);
    EXPECT_NEAR(c.y, level * 6 * 0.7f, 1e-4f);
    EXPECT_NEAR(c.z, level * 6 * 0.4f, 1e-4f);
    // A strong one is brighter and lasts longer; a blocked one is blue and dimmer.
    HitState strong = hit;
    strong.strong = 2;
    EXPECT_NEAR(hitFlashLight(strong, 0.1f, {0, 1, 10}, at).x, std::exp(-0.1f / 0.098f) * 9.6f, 1e-4f);
    HitState blocked = hit;
    blocked.blocked = 1;
    const Vec3 b = hitFlashLight(blocked, 0.01f, {0, 1, 10}, at);
    EXPECT_GT(b.z, b.x);
    EXPECT_NEAR(b.z, std::exp(-0.01f / 0.07f) * 6 * 0.7f, 1e-4f);
    // Faded under 1 %: no light at all; the eye on the hit: no move.
    EXPECT_EQ(hitFlashLight(hit, 0.4f, {0, 1, 10}, at), (Vec3{0, 0, 0}));
    hitFlashLight(hit, 0.01f, hit.position, at);
    EXPECT_EQ(at, hit.position);
}

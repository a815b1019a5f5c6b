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

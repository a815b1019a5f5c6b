/*
 * Checks the particle emitter through its whole cycle: random spawning inside a cone, ageing and
 * fading, landing on a floor, and drawing as camera-facing quads. Configure sets the mode and
 * colours by particle type, burst or a started rate adds particles, update moves them and appends
 * splashes, and draw fills the emitter's vertex buffer and adds meshes that point into it.
 * Emitters draw from one shared random sequence, while serial numbers are counted per emitter.
 * Since spawn speeds are random, tests read a particle's velocity before the step, overwrite it,
 * or check ranges.
 */
#include "render/effects/particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gl/texture.h"

using namespace vorn;
using namespace vorn::render;

namespace {

// Rounding can push the dot product of two unit vectors slightly past 1, where acos returns NaN,
// hence the clamp. Neither vector may be zero, because both are normalised.
float angleBetween(const Vec3& a, const Vec3& b) {
    return std::acos(std::clamp(dot(normalize(a), normalize(b)), -1.0f, 1.0f));
}

// One particle thrown straight down from a height, for the floor cases.
std::unique_ptr<ParticleEmitter> dropper(int type, int mode) {
    // The start height is 0.05 and the spread 0, so the particle falls straight down at 0.5 to 1
    // unit per second. The mode has to be set after configure, which chooses one by type and would
    // overwrite it.
    auto e = ParticleEmitter::create();
    e->configure(type, 0.05f, {0, 0.05f, 0}, {0, -1, 0}, 0, 0);
    e->setMode(mode);
    e->burst(1);
    return e;
}

} // namespace

// These are the well-known first values of the Microsoft C runtime's rand() after srand(1), so the
// generator must keep that exact arithmetic.
TEST(ParticleRandom, TheSharedSequenceStartsAt41) {
    seedParticles(1);
    EXPECT_EQ(nextParticleRandom(), 41);
    EXPECT_EQ(nextParticleRandom(), 18467);
    EXPECT_EQ(nextParticleRandom(), 6334);
}

// Both emitters have the same settings, so if b had a sequence of its own its first particle,
// first[3], would equal first[0]. Reseeding has to reproduce all five velocities exactly.
TEST(ParticleRandom, EmittersShareOneSequenceThatASeedReplays) {
    auto run = [] {
        auto a = ParticleEmitter::create(), b = ParticleEmitter::create();
        a->burst(3);
        b->burst(2); // b continues a's sequence
        std::vector<Vec3> v;
        for (const auto& p : a->particles) v.push_back(p.velocity);
        for (const auto& p : b->particles) v.push_back(p.velocity);
        return v;
    };
    seedParticles(1234);
    const auto first = run();
    seedParticles(1234);
    EXPECT_EQ(run(), first);
    EXPECT_NE(first[0], first[3]);
}

// A spread of 0.1 means a half angle of 0.1 x pi, or 18 degrees, and speeds run from half to the
// full 4. The directions include +Z, where the cone needs no turning, and -Z, its exact opposite.
TEST(ParticleEmitter, SpawnsInTheConeAtTheSpeedRange) {
    const Vec3 dirs[] = {{0, 0, -1}, {0, 0, 1}, {1, 2, 3}, {0, 1, 0}, {-1, 0, 0}};
    for (const Vec3& d : dirs) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        auto e = ParticleEmitter::create();
        e->configure(ParticleEmitter::kSpark, 0.05f, {1, 2, 3}, normalize(d) * 4, 0.1f, 0);
        e->burst(200);
        float widest = 0;
        for (const auto& p : e->particles) {
            widest = std::max(widest, angleBetween(p.velocity, d));
            EXPECT_GE(length(p.velocity), 4 * 0.5f - 1e-4f);
            EXPECT_LE(length(p.velocity), 4 * 1.0f + 1e-4f);
            EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
            EXPECT_EQ(p.origin, (Vec3{1, 2, 3}));
        }
        EXPECT_LE(widest, 3.1415925f * 0.1f + 1e-4f);
        // With 200 particles the widest should pass 80 percent of the half angle, about 14.4
        // degrees. A cone that came out too narrow would meet the upper bound alone.
        EXPECT_GT(widest, 3.1415925f * 0.1f * 0.8f); // the whole cone is used
    }
}

// For -Z the cross product with +Z is zero and gives no rotation axis, so that direction needs its
// own handling. The x and y checks make sure that the basis is a rotation and does not skew the
// cone.
TEST(ParticleEmitter, TheBasisTurnsPlusZOntoTheDirection) {
    for (const Vec3& d : {Vec3{0, 0, -1}, Vec3{0, 1, 0}, normalize(Vec3{1, -2, 0.5f})}) {
        ParticleEmitter e;
        e.setVelocity(d * 3);
        EXPECT_FLOAT_EQ(e.speed, 3);
        const Vec3 z = rotateVector(e.basis, {0, 0, 1});
        EXPECT_NEAR(z.x, d.x, 1e-5f);
        EXPECT_NEAR(z.y, d.y, 1e-5f);
        EXPECT_NEAR(z.z, d.z, 1e-5f);
        const Vec3 x = rotateVector(e.basis, {1, 0, 0}), y = rotateVector(e.basis, {0, 1, 0});
        EXPECT_NEAR(dot(x, y), 0, 1e-5f);
        EXPECT_NEAR(dot(x, z), 0, 1e-5f);
        EXPECT_NEAR(length(x), 1, 1e-5f);
    }
    // A zero velocity has no direction to normalise. Speed and direction both become zero instead
    // of NaN.
    ParticleEmitter still;
    still.setVelocity({0, 0, 0});
    EXPECT_EQ(still.speed, 0);
    EXPECT_EQ(still.direction, (Vec3{}));
}

TEST(ParticleEmitter, DefaultsAndConfigureByType) {
    ParticleEmitter e;
    EXPECT_EQ(e.direction, (Vec3{0, 1, 0}));
    EXPECT_FLOAT_EQ(e.speed, 5);
    EXPECT_EQ(e.startColour, (Vec3{1, 1, 0.1f}));
    EXPECT_EQ(e.nextSerial(), 1u);
    // 4800 indices are 800 quads of six. The last quad starts at vertex 4 x 799 = 3196 and splits
    // like the first, as 0, 3, 1, 1, 3, 2.
    EXPECT_EQ(e.quadIndices.size(), 4800u);
    EXPECT_EQ(std::vector<uint16_t>(e.quadIndices.end() - 6, e.quadIndices.end()),
              (std::vector<uint16_t>{3196, 3199, 3197, 3197, 3199, 3198}));

    e.configure(ParticleEmitter::kBlood, 0.1f, {1, 1, 1}, {0, 2, 0}, 0.2f, 30);
    EXPECT_EQ(e.mode, ParticleEmitter::kInelastic);
    EXPECT_EQ(e.startColour, (Vec3{0.7f, 0, 0}));
    EXPECT_EQ(e.endColour, (Vec3{0.6f, 0, 0}));
    // Configuring the same emitter again as a spark must replace the mode and colours that blood
    // left behind.
    e.configure(ParticleEmitter::kSpark, 0.1f, {1, 1, 1}, {0, 2, 0}, 0.2f, 30);
    EXPECT_EQ(e.mode, ParticleEmitter::kNoCollision);
    EXPECT_EQ(e.endColour, (Vec3{0.8f, 0.6f, 0.2f}));
    // Times are stored as reciprocals: a lifetime of 0.5 s gives 2 and a fade of 0.2 s gives 5.
    EXPECT_FLOAT_EQ(e.inverseLifetime, 2);
    EXPECT_FLOAT_EQ(e.inverseFadeTime, 5);

    // A fade time of zero has no reciprocal. The large finite value stands in for it and ends a
    // fade within a microsecond.
    e.setFadeTime(0);
    EXPECT_EQ(e.inverseFadeTime, 1000000.0f);
    e.setStartColour(0xFF8000);
    EXPECT_EQ(e.startColour, (Vec3{1, 128 / 255.0f, 0}));
}

// 10 per second over 0.25 s is 2.5 particles: two appear and 0.5 is carried over. The next step
// has 2.5 + 0.5 = 3, which makes five. Without the carry there would be four.
TEST(ParticleEmitter, RateAndCarry) {
    auto e = ParticleEmitter::create();
    e->rate = 10;
    e->start();
    e->update(0.25f);
    EXPECT_EQ(e->count(), 2);
    EXPECT_FLOAT_EQ(e->carry, 0.5f);
    e->update(0.25f);
    EXPECT_EQ(e->count(), 5);
    EXPECT_FLOAT_EQ(e->carry, 0.0f);
    EXPECT_TRUE(e->particles.back().continuous);
    e->stop();
    const int before = e->count();
    // A stopped emitter still ages its particles, so the count may fall but must not rise.
    e->update(0.25f);
    EXPECT_LE(e->count(), before);
}

// The limit of 800 equals the number of quads in the index list. Refused spawns use up no serial
// number, so the next one after a burst of 1000 is 801.
TEST(ParticleEmitter, SpawningStopsAt800) {
    auto e = ParticleEmitter::create();
    e->burst(1000);
    EXPECT_EQ(e->count(), 800);
    e->burst(5);
    EXPECT_EQ(e->count(), 800);
    EXPECT_FALSE(e->particles[0].continuous);
    EXPECT_EQ(e->nextSerial(), 801u);

    auto f = ParticleEmitter::create();
    f->burst(-3);
    EXPECT_EQ(f->count(), 0);
    // A rate of 1e6 over 1 ms asks for 1000 particles, so the limit holds for continuous spawning
    // as well as for bursts.
    f->rate = 1e6f;
    f->start();
    f->update(0.001f);
    EXPECT_EQ(f->count(), 800);
}

// 0.5 s of life and 0.2 s of fade make 0.7 s, or 70 steps, with a tolerance of two and a half
// steps. The colour is read before each update because the particle is gone after the last one.
// The bound of 2 s ends the loop if the particle does not die.
TEST(ParticleEmitter, ASparkWithoutFloorLivesItsLifetimeAndFadeAndEndsBlack) {
    auto e = ParticleEmitter::create();
    e->configure(ParticleEmitter::kSpark, 0.05f, {}, {0, 5, 0}, 0.5f, 0);
    e->burst(1);
    float t = 0;
    Vec3 last;
    bool faded = false;
    while (e->count() > 0 && t < 2) {
        last = e->particles[0].colour;
        faded = faded || e->particles[0].fading;
        e->update(0.01f);
        t += 0.01f;
    }
    EXPECT_TRUE(faded);
    EXPECT_NEAR(t, 0.7f, 0.025f);
    EXPECT_LT(last.x + last.y + last.z, 0.1f);
}

TEST(ParticleEmitter, ColourBlendsFromStartToEnd) {
    auto e = ParticleEmitter::create();
    e->configure(ParticleEmitter::kSpark, 0.05f, {}, {0, 5, 0}, 0.5f, 0);
    e->burst(1);
    // 0.25 s x 2 is a blend of 0.5 between the start (1, 1, 0.4) and the end (0.8, 0.6, 0.2),
    // which gives (0.9, 0.8, 0.3).
    e->update(0.25f); // half of its lifetime
    const Vec3 c = e->particles[0].colour;
    EXPECT_NEAR(c.x, 0.9f, 1e-5f);
    EXPECT_NEAR(c.y, 0.8f, 1e-5f);
    EXPECT_NEAR(c.z, 0.3f, 1e-5f);
}

// A lifetime of zero ends the life but not the fade. Ten particles are still there after 1 ms, now
// heading for black, their colourB.
TEST(ParticleEmitter, LifetimeZeroStartsTheFadeOnTheFirstStep) {
    auto e = ParticleEmitter::create();
    e->setLifetime(0);
    e->burst(10);
    e->update(0.001f);
    ASSERT_EQ(e->count(), 10);
    for (const auto& p : e->particles) {
        EXPECT_TRUE(p.fading);
        EXPECT_EQ(p.colourB, (Vec3{}));
    }
}

TEST(ParticleEmitter, ElasticSparkBouncesAndSplashesUpward) {
    auto e = dropper(ParticleEmitter::kSpark, ParticleEmitter::kElastic);
    // Taken before the update, which overwrites the velocity. Gravity adds -0.981 in 0.1 s, so a
    // start of -1 lands at -1.981 and rebounds at 0.2 x 1.981 = 0.396.
    const float fallSpeed = e->particles[0].velocity.y - 9.81f * 0.1f;
    e->update(0.1f); // falls at least 0.05 to the floor
    ASSERT_EQ(e->count(), 4);
    const Particle& p = e->particles[0];
    EXPECT_TRUE(p.fading);
    EXPECT_EQ(p.position.y, 0.0f);
    EXPECT_NEAR(p.velocity.y, -fallSpeed * 0.2f, 1e-5f);
    EXPECT_EQ(p.colourA, (Vec3{0.8f, 0.6f, 0.2f})); // fades from the end colour
    // A landing spark adds three splashes behind itself, numbered 2 to 4. They start at the
    // landing point in the parent's colour and are already fading.
    for (int i = 1; i < 4; ++i) {
        const Particle& s = e->particles[size_t(i)];
        EXPECT_TRUE(s.fading);
        EXPECT_EQ(s.position, p.position);
        EXPECT_EQ(s.colourA, p.colourA);
        EXPECT_EQ(s.serial, uint32_t(1 + i));
        // The splash speed is 0.2 x the fall speed (negative), mostly along the vertical.
        EXPECT_NEAR(length(s.velocity), std::fabs(0.2f * fallSpeed), 1e-4f);
        EXPECT_LT(s.velocity.y, 0);
    }
}

// The spark loses its vertical speed instead of rebounding. With an impact of -1.981, a splash
// gets 0.1 x 3.92 = 0.392, and flattening leaves at most sin 30 = 0.5 of it, about 0.196.
TEST(ParticleEmitter, InelasticSparkSlidesAndSplashesFlat) {
    auto e = dropper(ParticleEmitter::kSpark, ParticleEmitter::kInelastic);
    const float impact = e->particles[0].velocity.y - 9.81f * 0.1f;
    e->update(0.1f);
    ASSERT_EQ(e->count(), 4);
    EXPECT_EQ(e->particles[0].velocity.y, 0.0f);
    EXPECT_TRUE(e->particles[0].fading);
    for (int i = 1; i < 4; ++i) {
        // 0.1 x the squared impact speed, at most 30 degrees off the vertical, then flattened.
        EXPECT_EQ(e->particles[size_t(i)].velocity.y, 0.0f);
        EXPECT_LE(length(e->particles[size_t(i)].velocity), 0.1f * impact * impact * 0.5f + 1e-5f);
    }
}

// Blood loses its whole velocity on landing and makes no splashes. The three further steps take
// 0.15 s, less than the 0.2 s fade, so particle 0 still exists when its height is read.
TEST(ParticleEmitter, BloodStopsOnTheFloorAndRests) {
    auto e = dropper(ParticleEmitter::kBlood, ParticleEmitter::kInelastic);
    e->update(0.1f);
    ASSERT_EQ(e->count(), 1);
    EXPECT_EQ(e->particles[0].velocity, (Vec3{}));
    EXPECT_TRUE(e->particles[0].fading);
    RenderWorld world;
    e->draw(world);
    ASSERT_EQ(world.bloodParticles.size(), 1u);
    EXPECT_TRUE(world.bloodParticles[0].resting);
    // Serials start at 1 in each emitter, so a published particle is identified by the emitter
    // together with its serial.
    EXPECT_EQ(world.bloodParticles[0].emitter, EmitterIdentity(e.get()));
    EXPECT_EQ(world.bloodParticles[0].serial, 1u);
    for (int i = 0; i < 3; ++i) {
        e->update(0.05f);
        EXPECT_EQ(e->particles[0].position.y, 0.0f);
    }
}

// In a colliding mode the fade waits for the floor, unlike the spark without a floor, which fades
// when its life ends. The colour blend has to stop at its end value, or it would run on past it
// during a long fall.
TEST(ParticleEmitter, AFlyingParticlePastItsLifeKeepsItsColourUntilItLands) {
    auto e = ParticleEmitter::create();
    e->configure(ParticleEmitter::kBlood, 0.05f, {0, 100, 0}, {0, 1, 0}, 0, 0);
    e->burst(1);
    e->update(0.6f); // past the 0.5 s lifetime, still far above the floor
    ASSERT_EQ(e->count(), 1);
    const Vec3 c = e->particles[0].colour;
    EXPECT_FALSE(e->particles[0].fading);
    e->update(0.1f);
    EXPECT_EQ(e->particles[0].colour, c);
}

TEST(ParticleEmitter, NoFloorUnderTheCallbackLetsItFall) {
    auto e = dropper(ParticleEmitter::kBlood, ParticleEmitter::kInelastic);
    Vec3 seenOrigin{9, 9, 9};
    // The callback returns the floor's height, and minus infinity means that there is none to land
    // on. The origin it receives is the point where the particle was spawned.
    e->setCallback([&](const Vec3& origin, const Vec3&, const Vec3&, float) {
        seenOrigin = origin;
        return -std::numeric_limits<float>::infinity();
    });
    e->update(0.1f);
    EXPECT_LT(e->particles[0].position.y, 0);
    EXPECT_FALSE(e->particles[0].fading);
    EXPECT_EQ(seenOrigin, (Vec3{0, 0.05f, 0}));
}

// Moving the emitter affects later spawns and leaves the first particle where it is. If splashes
// were inserted next to their parent, serial 3 would take index 1 from the particle still in the
// air.
TEST(ParticleEmitter, SurvivorsComeFirstThenTheSplashes) {
    auto e = ParticleEmitter::create();
    e->configure(ParticleEmitter::kSpark, 0.05f, {0, 0.05f, 0}, {0, -1, 0}, 0, 0);
    e->setMode(ParticleEmitter::kElastic);
    e->burst(1); // lands in the next step
    e->setPosition({0, 50, 0});
    e->burst(1); // stays in the air
    e->update(0.1f);
    ASSERT_EQ(e->count(), 5);
    EXPECT_EQ(e->particles[0].serial, 1u);
    EXPECT_EQ(e->particles[1].serial, 2u);
    EXPECT_EQ(e->particles[2].serial, 3u);
    EXPECT_EQ(e->particles[4].serial, 5u);
}

TEST(ParticleEmitter, FadeFromMarksLaterSerials) {
    auto e = ParticleEmitter::create();
    e->burst(3);
    // Reading the next serial between two bursts gives a dividing line. Here it is 4, so serials 4
    // and 5 are asked to fade while 1 to 3 are left alone.
    const uint32_t s = e->nextSerial();
    e->burst(2);
    e->fadeFrom(s);
    for (const auto& p : e->particles) EXPECT_EQ(p.fadeRequested, p.serial >= s);
}

TEST(ParticleEmitter, DrawsCameraFacingStreaksInChunks) {
    RenderWorld world; // identity view: right is +X, up +Y
    auto slow = ParticleEmitter::create();
    slow->configure(ParticleEmitter::kSpark, 0.5f, {1, 2, 3}, {0, 0.5f, 0}, 0, 0);
    slow->burst(1);
    slow->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    const DynamicMesh& m = world.dynamicMeshes[0];
    EXPECT_EQ(m.vertexCount, 8); // below speed 1: two quads
    EXPECT_EQ(m.indexCount, 12);
    EXPECT_EQ(m.pass, DrawPass::Effects);
    EXPECT_EQ(m.kind, EffectKind::Sparks);
    EXPECT_EQ(m.material, &slow->sparkMaterial);
    // The head quad is centred on the particle and reaches one size, 0.5, to each side: corner 0
    // is up and left, corner 2 down and right.
    EXPECT_EQ(m.vertices[0].position, (Vec3{0.5f, 2.5f, 3}));
    EXPECT_EQ(m.vertices[2].position, (Vec3{1.5f, 1.5f, 3}));
    EXPECT_EQ(m.vertices[2].u, 1.0f);
    EXPECT_EQ(m.vertices[0].colour, 0xFFFFFF66u); // (1, 1, 0.4) packed opaque
    EXPECT_TRUE(world.bloodParticles.empty());

    const struct {
        float speed;
        int quads;
    } streaks[] = {{0.9f, 2}, {3.9f, 3}, {8, 4}, {12, 5}, {15, 6}, {20, 7}, {21, 8}};
    for (const auto& s : streaks) {
        RenderWorld w;
        auto e = ParticleEmitter::create();
        e->configure(ParticleEmitter::kSpark, 0.1f, {}, {1, 0, 0}, 0, 0);
        e->burst(1);
        // Spawning scales the speed by a random 0.5 to 1, so the velocity is overwritten to hit
        // the intended speed band. At speed 8 there are four quads 0.02 / 4 = 0.005 s apart: the
        // last is 0.015 s behind, centred at -0.12, with its left edge at -0.22.
        e->particles[0].velocity = {s.speed, 0, 0};
        e->draw(w);
        EXPECT_EQ(w.dynamicMeshes[0].vertexCount, 4 * s.quads) << s.speed;
        // The last quad trails by (quads - 1) x 0.02 / quads of the velocity.
        const float trail = float(s.quads - 1) * 0.02f / float(s.quads) * s.speed;
        EXPECT_NEAR(w.dynamicMeshes[0].vertices[4 * (s.quads - 1)].position.x, -trail - 0.1f, 1e-4f);
    }

    RenderWorld many;
    auto fast = ParticleEmitter::create();
    fast->configure(ParticleEmitter::kSpark, 0.1f, {}, {0, 30, 0}, 0, 0);
    fast->burst(800); // eight quads each: 6400 quads in meshes of at most 800
    for (auto& p : fast->particles) p.velocity = {0, 30, 0};
    fast->draw(many);
    ASSERT_EQ(many.dynamicMeshes.size(), 8u);
    for (const auto& d : many.dynamicMeshes) EXPECT_EQ(d.vertexCount, 3200);
    // The meshes point into the emitter's vertex buffer and copy nothing. The emitter has to stay
    // alive, and its buffer unchanged, until the world has been rendered.
    EXPECT_EQ(many.dynamicMeshes[7].vertices, fast->vertices.data() + 7 * 3200);
}

// At 15 to 30 units per second a spark would be a streak of several quads. Blood stays at one
// quad, so three particles make 12 vertices, and it is also listed particle by particle in the
// world.
TEST(ParticleEmitter, BloodDrawsOneQuadEachAndPublishesItsParticles) {
    RenderWorld world;
    auto e = ParticleEmitter::create();
    e->configure(ParticleEmitter::kBlood, 0.1f, {0, 1, 0}, {0, 30, 0}, 0.3f, 0);
    e->burst(3);
    e->draw(world);
    ASSERT_EQ(world.dynamicMeshes.size(), 1u);
    EXPECT_EQ(world.dynamicMeshes[0].vertexCount, 12);
    EXPECT_EQ(world.dynamicMeshes[0].kind, EffectKind::Blood);
    EXPECT_EQ(world.dynamicMeshes[0].material, &e->bloodMaterial);
    ASSERT_EQ(world.bloodParticles.size(), 3u);
    EXPECT_FALSE(world.bloodParticles[0].resting);
    EXPECT_EQ(world.bloodParticles[2].serial, 3u);

    RenderWorld empty;
    ParticleEmitter none;
    none.draw(empty);
    EXPECT_TRUE(empty.dynamicMeshes.empty());
}

// Slot 0 goes to sparks and slot 1 to blood, and slots beyond the given count are null. A null
// list with count 0 clears the materials again.
TEST(ParticleEmitter, TexturesGoToTheirMaterials) {
    ParticleEmitter e;
    gl::Texture spark, blood;
    gl::Texture* list[2] = {&spark, &blood};
    e.setTextures(list, 2);
    EXPECT_EQ(e.sparkMaterial.texture, list[0]);
    EXPECT_EQ(e.bloodMaterial.texture, list[1]);
    EXPECT_EQ(e.textures[2], nullptr);
    EXPECT_EQ(e.sparkMaterial.blend, gl::BlendMode::Add);
    e.setTextures(nullptr, 0);
    EXPECT_EQ(e.sparkMaterial.texture, nullptr);
}

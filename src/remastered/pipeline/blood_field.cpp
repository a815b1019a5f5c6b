/*
 * Keeps the modern blood moving. Once per frame number, update groups particles it has not counted
 * before into spurts by emitter; each spurt becomes a gush, and a large one also a burst. It then
 * shifts bursts and gushes after their wounds, pours drops out of the gushes, moves the drops,
 * turns landings into splats, and last removes what is too old or over the caps. The order
 * matters: a new gush pours in the update that finds it, and landed drops are only marked until
 * the final step erases them.
 */
#include "remastered/pipeline/blood_field.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {
namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kGushSeconds = 0.35f;
constexpr float kMistDelay = 0.175f;
constexpr float kSplatSeconds = 20.0f;

// The multiplication spreads the emitter's value over all 64 bits before the serial is mixed in; a
// plain xor would give emitter 1 with serial 2 and emitter 2 with serial 1 the same key.
uint64_t seenKey(const render::EmitterIdentity& emitter, uint32_t serial) {
    return (uint64_t(emitter.value()) * 0x9E3779B97F4A7C15ull) ^ uint64_t(serial);
}

// Removes the elements that match, keeping the order of the others.
template <class T, class Drop>
void compact(std::vector<T>& list, Drop drop) {
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

// Relies on lists that grow at the back, so the oldest elements stand first: with 3050 drops and a
// cap of 3000, the first 50 go.
template <class T>
void keepNewest(std::vector<T>& list, size_t cap) {
    if (list.size() > cap) list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - cap));
}

const render::BloodAnchor* anchorOf(const render::RenderWorld& world, const render::EmitterIdentity& emitter) {
    for (const render::BloodAnchor& a : world.bloodBursts)
        if (a.emitter == emitter) return &a;
    return nullptr;
}

// Where a burst or gush stands now: from its start towards the wound it follows.
Vec3 following(const Vec3& start, const Vec3& anchor, const Vec3& offset, float follow) {
    // With follow 0.7, a wound that has moved 0.5 m takes the origin 0.35 m along; 0 pins it to
    // the start.
    return start + (anchor + offset - start) * follow;
}

struct Spurt {
    render::EmitterIdentity emitter;
    Vec3 position, velocity; // sums
    int count = 0;
    float floor = 0;
    std::vector<Vec3> velocities;
};

} // namespace

Vec3 BloodField::randomDirection() {
    // An even height and an even angle spread the directions evenly over the sphere. The max below
    // keeps rounding from putting a negative number under the root.
    const float u = 2 * nextRandom(random) - 1;
    const float angle = kTwoPi * nextRandom(random);
    const float ring = std::sqrt(std::max(0.0f, 1 - u * u));
    return {ring * std::cos(angle), u, ring * std::sin(angle)};
}

Vec3 BloodField::randomInBall(float radius) {
    const Vec3 d = randomDirection();
    return d * (radius * nextRandom(random));
}

void BloodField::spawnDrop(const Vec3& P, const Vec3& dir, float floor) {
    BloodDrop d;
    d.position = P + dir * 0.08f;
    d.velocity = dir * 0.6f;
    const float r1 = nextRandom(random);
    const float r2 = nextRandom(random);
    d.size = 0.1f + 0.05f * r1;
    d.life = 0.5f + 0.2f * r2;
    d.floor = floor;
    d.mist = 1;
    drops.push_back(d);
}

void BloodField::addSplat(const Vec3& P, const Vec3& v, float size, float now) {
    BloodSplat s;
    s.position = P;
    const float h = std::sqrt(v.x * v.x + v.z * v.z);
    // At 5 cm/s or less the sideways motion gives no useful direction and the division could meet
    // zero, so a random angle stands in.
    if (h > 0.05f) {
        s.direction[0] = v.x / h;
        s.direction[1] = v.z / h;
    } else {
        const float theta = kTwoPi * nextRandom(random);
        s.direction[0] = std::cos(theta);
        s.direction[1] = std::sin(theta);
    }
    s.size = size;
    // Faster sideways landings leave longer stains: 2 m/s gives 1.6, and from 4 m/s on it stays at
    // 2.2.
    s.stretch = 1 + std::min(1.2f, 0.3f * h);
    s.birth = now;
    s.variant = 97 * nextRandom(random);
    splats.push_back(s);
}

void BloodField::update(const render::RenderWorld& world, const BloodStep& step) {
    // A second call with the same frame number must not advance time twice. updated_ lets the very
    // first call through even when its number equals the initial 0 of frame_.
    if (updated_ && step.frame == frame_) return;
    updated_ = true;
    frame_ = step.frame;
    if (step.stage != stage_) {
        drops.clear();
        splats.clear();
        bursts.clear();
        gushes.clear();
        seen_.clear();
        stage_ = std::string(step.stage);
    }
    // A long frame moves the drops by at most 0.05 s, while ages measured from step.time still see
    // the full time.
    const float dt = std::min(step.step, 0.05f);
    const int droplets = std::clamp(int(std::lround(step.amount)), 0, kMaxBloodDroplets);

    takeNewSpurts(world, step);
    for (BloodBurst& b : bursts)
        if (const render::BloodAnchor* a = anchorOf(world, b.emitter))
            b.origin = following(b.startOrigin, a->point, b.offset, step.follow);
    for (BloodGush& g : gushes) {
        if (const render::BloodAnchor* a = anchorOf(world, g.emitter))
            g.origin = following(g.startOrigin, a->point, g.offset, step.follow);
        pour(g, step, dt, droplets);
    }
    compact(gushes, [](const BloodGush& g) { return g.emitted >= g.velocities.size(); });
    advance(dt, step.time);
    expire(step);

    if (!world.bloodParticles.empty() && step.time - lastSummary_ > 1.0f) {
        lastSummary_ = step.time;
        const auto mist = std::count_if(drops.begin(), drops.end(), [](const BloodDrop& d) { return d.mist != 0; });
        logInfo("modern: blood: {} particles, {} drops, {} mist, {} splats, {} hit bursts so far",
                world.bloodParticles.size(), drops.size() - size_t(mist), mist, splats.size(), hitBursts);
    }
}

void BloodField::takeNewSpurts(const render::RenderWorld& world, const BloodStep& step) {
    std::vector<Spurt> spurts;
    for (const render::BloodParticle& p : world.bloodParticles) {
        if (p.fadeRequested || p.continuous) continue;
        // The entry is made or refreshed before the resting test, so a particle seen only at rest
        // is remembered but not counted, and can still start a spurt once it moves.
        Seen& s = seen_[seenKey(p.emitter, p.serial)];
        s.lastSeen = step.time;
        if (p.resting || s.counted) continue;
        s.counted = true;
        auto it = std::find_if(spurts.begin(), spurts.end(), [&](const Spurt& g) { return g.emitter == p.emitter; });
        if (it == spurts.end()) {
            spurts.push_back({p.emitter, {}, {}, 0, 0, {}});
            it = spurts.end() - 1;
        }
        it->position = it->position + p.position;
        it->velocity = it->velocity + p.velocity;
        it->count += 1;
        it->floor = p.floor;
        it->velocities.push_back(p.velocity);
    }
    for (Spurt& g : spurts) {
        const float n = float(g.count);
        const Vec3 mean = g.position / n;
        const Vec3 v = g.velocity / n;
        Vec3 origin = mean, offset{};
        if (const render::BloodAnchor* a = anchorOf(world, g.emitter)) {
            // A mean more than 0.45 m from the anchor keeps its own place and stores the
            // difference as offset; a nearer one snaps to the anchor with offset zero. Either way
            // anchor plus offset equals the origin, so following begins without a jump.
            if (length(mean - a->point) > 0.45f) offset = mean - a->point;
            else origin = a->point;
        }
        const float speed = length(v);
        const Vec3 direction = speed > 0.2f ? v / speed : Vec3{0, 1, 0};
        const bool burst = g.count > 5;
        if (burst) {
            BloodBurst b;
            b.emitter = g.emitter;
            b.origin = b.startOrigin = origin;
            b.direction = direction;
            b.offset = offset;
            // 20 particles give 0.5; the upper limit is reached at 60.
            b.size = std::clamp(n * 0.005f + 0.4f, 0.4f, 0.7f);
            b.startTime = step.time;
            b.random = nextRandom(random);
            const int variants = step.atlas ? std::max(0, step.atlasVariants) : 0;
            // The remainder catches a draw of exactly 1, whose floor would be one past the last
            // variant; without variants the index is 0.
            b.variant = int32_t(std::floor(nextRandom(random) * float(std::max(1, variants)))) % std::max(1, variants);
            b.mirrored = nextRandom(random) < 0.5f;
            bursts.push_back(b);
            ++hitBursts;
            logDebug("modern: blood burst, {} drops, up {:.2f} (frame {})", g.count, direction.y, step.frame);
            spawnDrop(origin, direction, g.floor);
        }
        BloodGush gush;
        gush.emitter = g.emitter;
        gush.origin = gush.startOrigin = origin;
        gush.offset = offset;
        gush.direction = direction;
        gush.startTime = step.time;
        gush.floor = g.floor;
        gush.velocities = std::move(g.velocities);
        // A burst thus gets two puffs, one at once above and one from pour after kMistDelay. Its
        // six or more particles keep the gush alive long enough: the last of six leaves at 0.243
        // s, after the 0.175 s delay.
        gush.mistPending = burst;
        gushes.push_back(std::move(gush));
    }
}

void BloodField::pour(BloodGush& g, const BloodStep& step, float dt, int droplets) {
    const size_t N = g.velocities.size();
    // Adding dt counts the current step as elapsed, so a gush begun this frame already lets out
    // the particles due within it.
    const float e = step.time - g.startTime + dt;
    if (g.mistPending && e >= kMistDelay) {
        g.mistPending = false;
        spawnDrop(g.origin, g.direction, g.floor);
    }
    // Fast at first: particle i leaves 0.35 (i / N)^2 s after the spurt.
    while (g.emitted < N) {
        // Of ten particles, number 0 leaves at once, number 5 after 0.0875 s and number 9 after
        // 0.2835 s. A slow frame releases several in one pass.
        const float share = float(g.emitted) / float(N);
        if (e < kGushSeconds * share * share) break;
        const Vec3& velocity = g.velocities[g.emitted];
        ++g.emitted;
        BloodDrop d;
        d.position = g.origin + randomInBall(0.03f);
        d.velocity = velocity;
        d.size = 0.007f;
        d.life = 3;
        d.floor = g.floor;
        d.smallSplat = nextRandom(random) < 0.5f;
        drops.push_back(d);
        for (int k = 0; k < droplets; ++k) {
            BloodDrop s;
            const float r = nextRandom(random);
            const float r2 = nextRandom(random);
            // About one droplet in five is large enough, above 0.007, to leave a splat in advance;
            // the finer ones vanish at the floor.
            s.size = r < 0.2f ? 0.008f + 0.006f * r2 : 0.004f + 0.003f * r2;
            s.position = d.position;
            const Vec3 dir = randomDirection();
            const float r3 = nextRandom(random);
            const float r4 = nextRandom(random);
            s.velocity = dir * (0.3f + r3) + velocity * (0.55f + 0.7f * r4);
            s.life = 3;
            s.floor = g.floor;
            drops.push_back(s);
        }
    }
    if (g.emitted >= N)
        logDebug("modern: blood gush, {} particles over {:.3f} s, {:.3f} m off the face, from {:.3f},{:.3f},{:.3f} "
                 "to {:.3f},{:.3f},{:.3f} (frame {})",
                 N, e, length(g.offset), g.startOrigin.x, g.startOrigin.y, g.startOrigin.z, g.origin.x, g.origin.y,
                 g.origin.z, step.frame);
}

void BloodField::advance(float dt, float now) {
    for (BloodDrop& d : drops) {
        d.age += dt;
        if (d.mist) {
            d.velocity = d.velocity * std::exp(-3 * dt);
            d.position = d.position + d.velocity * dt;
            continue;
        }
        const float g = 1 - 0.15f * dt;
        d.velocity = {d.velocity.x * g, (d.velocity.y - 9.81f * dt) * g, d.velocity.z * g};
        d.position = d.position + d.velocity * dt;
        if (d.position.y > d.floor) continue;
        const Vec3 at{d.position.x, d.floor - 0.02f, d.position.z};
        if (d.smallSplat) addSplat(at, d.velocity, 0.02f + 0.02f * nextRandom(random), now);
        else if (d.size > 0.007f) addSplat(at, d.velocity, (2.5f + nextRandom(random)) * d.size, now);
        // Marks the drop for expire, which runs right after; erasing it here would upset the loop.
        d.age = d.life + 1;
    }
}

void BloodField::expire(const BloodStep& step) {
    compact(drops, [](const BloodDrop& d) { return d.age > d.life; });
    keepNewest(drops, kMaxBloodDrops);
    // An atlas burst lasts for one run of its frames, 30 frames at 60 fps being half a second; a
    // rate below 1 counts as 1.
    const float burstLife = step.atlas ? float(step.atlasFrames) / std::max(1.0f, step.atlasFps) : 0.4f;
    compact(bursts, [&](const BloodBurst& b) { return step.time - b.startTime > burstLife; });
    compact(splats, [&](const BloodSplat& s) { return step.time - s.birth > kSplatSeconds; });
    keepNewest(splats, kMaxBloodSplats);
    // takeNewSpurts refreshes these entries. A particle it has not looked at for over a second is
    // forgotten, and the same key would then count as new.
    std::erase_if(seen_, [&](const auto& e) { return step.time - e.second.lastSeen > 1.0f; });
}

} // namespace vorn::remastered

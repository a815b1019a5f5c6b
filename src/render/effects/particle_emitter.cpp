/*
 * Throws particles out in a cone, moves them through a lifetime phase and then a fade phase, and
 * turns them into quads that face the camera. configure resets colours, times, floor and mode to
 * the type's defaults, so the setters for those belong after it. burst adds particles at once,
 * while update adds them at a steady rate and steps the existing ones, whose landing may append
 * splashes. draw builds the quads and, for blood, also hands the world a record of each particle.
 * Random values come from one shared seed, so the number and order of the calls that take them
 * affect every emitter's later particles.
 */
#include "render/effects/particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/effects/effect_geometry.h"

namespace vorn::render {
namespace {

constexpr float kPi = 3.1415925f;
constexpr float kSplashCone = 0.5235987f;
constexpr int kQuadsPerMesh = ParticleEmitter::kMaxParticles;

uint32_t g_seed = 1;

Vec3 rgb(uint32_t value) {
    return {float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f};
}

// Channels are clamped, then truncated rather than rounded: 0.7 becomes 178.
uint32_t packOpaque(const Vec3& c) {
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return 0xFF000000u | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// A time of zero gives a rate so high that any step longer than a microsecond ends the phase,
// without dividing by zero.
float inverseOf(float seconds) { return seconds == 0 ? 1000000.0f : 1.0f / seconds; }

// A direction in the cone around local +Z: phi round the axis, theta away from it.
Vec3 coneDirection(float phi, float theta) {
    return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

// Life starts again at 1 and from now on falls at the fade rate. The target is black, which adds
// nothing in additive blending, so the particle vanishes smoothly.
void startFade(Particle& p, const Vec3& from) {
    p.colourA = from;
    p.colourB = {};
    p.fading = true;
    p.life = 1;
}

// How many quads a spark's streak has at that speed.
int streakQuads(float speed) {
    // Speed 5 is not below 1 or 4 but is below 9, at index 2, and so gives 4 quads.
    static constexpr float kBelow[] = {1, 4, 9, 12.25f, 16, 20.25f};
    for (int i = 0; i < 6; ++i)
        if (speed < kBelow[i]) return i + 2;
    return 8;
}

} // namespace

void seedParticles(int seed) { g_seed = uint32_t(seed); }

// The state relies on unsigned wrap-around, and the result is its bits 16 to 30. From seed 1 the
// state becomes 2745024 and the first value is 41.
int nextParticleRandom() {
    g_seed = g_seed * 214013u + 2531011u;
    return int((g_seed >> 16) & 0x7FFF);
}

ParticleEmitter::ParticleEmitter() {
    setVelocity({0, 5, 0});
    quadIndices.reserve(size_t(kQuadsPerMesh) * 6);
    // One index list serves every mesh, because draw passes each mesh its own first vertex. 800
    // quads need 3200 vertices, well within 16-bit indices.
    for (int q = 0; q < kQuadsPerMesh; ++q) {
        const uint16_t b = uint16_t(4 * q);
        quadIndices.insert(quadIndices.end(),
                           {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)});
    }
}

std::unique_ptr<ParticleEmitter> ParticleEmitter::create() { return std::make_unique<ParticleEmitter>(); }

void ParticleEmitter::configure(int type_, float size_, const Vec3& position_, const Vec3& velocity, float cone_,
                                float rate_) {
    floor = 0;
    position = position_;
    setVelocity(velocity);
    cone = cone_;
    rate = rate_;
    size = size_;
    setLifetime(0.5f);
    setFadeTime(0.2f);
    type = type_;
    if (type == kSpark) {
        startColour = {1, 1, 0.4f};
        endColour = {0.8f, 0.6f, 0.2f};
        mode = kNoCollision;
    } else {
        startColour = {0.7f, 0, 0};
        endColour = {0.6f, 0, 0};
        mode = kInelastic;
    }
    emitting = false;
}

void ParticleEmitter::setVelocity(const Vec3& v) {
    speed = length(v);
    // A zero velocity would divide by zero here; it leaves speed at 0, so spawned particles start
    // at rest.
    direction = speed > 0 ? v / speed : Vec3{};
    const float x = direction.x, y = direction.y, z = direction.z;
    basis = Mat4{};
    Vec3 cx, cy, cz;
    // The general formula divides by 1 + z, which vanishes when the direction is local -Z, so that
    // case uses a half turn about X.
    if (std::fabs(x) <= 1e-4f && std::fabs(y) <= 1e-4f && std::fabs(z + 1) <= 1e-4f) {
        cx = {1, 0, 0};
        cy = {0, -1, 0};
        cz = {0, 0, -1};
    } else {
        // A half turn about the line midway between +Z and the direction, which swaps the two. For
        // direction (0, 1, 0) the columns are (-1, 0, 0), (0, 0, 1) and (0, 1, 0).
        const float k = 1 / (1 + z);
        cx = {x * x * k - 1, x * y * k, x};
        cy = {x * y * k, y * y * k - 1, y};
        cz = {x, y, z};
    }
    const Vec3 cols[3] = {cx, cy, cz};
    for (int c = 0; c < 3; ++c) {
        basis[4 * c] = cols[c].x;
        basis[4 * c + 1] = cols[c].y;
        basis[4 * c + 2] = cols[c].z;
    }
}

void ParticleEmitter::setLifetime(float seconds) {
    lifetime = seconds;
    inverseLifetime = inverseOf(seconds);
}

void ParticleEmitter::setFadeTime(float seconds) {
    fadeTime = seconds;
    inverseFadeTime = inverseOf(seconds);
}

void ParticleEmitter::setStartColour(uint32_t value) { startColour = rgb(value); }
void ParticleEmitter::setEndColour(uint32_t value) { endColour = rgb(value); }

void ParticleEmitter::setTextures(gl::Texture* const* list, int n) {
    for (int i = 0; i < 3; ++i) textures[size_t(i)] = list && i < n ? list[i] : nullptr;
    sparkMaterial.texture = textures[0];
    bloodMaterial.texture = textures[1];
}

void ParticleEmitter::spawn(bool continuous) {
    const float phi = float(nextParticleRandom()) / 32767.0f * kPi * 2;
    const float theta = float(nextParticleRandom()) / 32767.0f * kPi * cone;
    const float s = (float(nextParticleRandom()) / 65534.0f + 0.5f) * speed;
    Particle p;
    p.velocity = rotateVector(basis, coneDirection(phi, theta)) * s;
    p.position = p.origin = position;
    p.colourA = p.colour = startColour;
    p.colourB = endColour;
    p.life = 1;
    p.serial = serial++;
    p.continuous = continuous;
    particles.push_back(p);
}

// Stops at the particle limit, so fewer than n may appear, or none when splashes have already
// filled the list.
void ParticleEmitter::burst(int n) {
    for (int i = 0; i < n && count() < kMaxParticles; ++i) spawn(false);
}

void ParticleEmitter::fadeFrom(uint32_t s) {
    for (Particle& p : particles)
        if (p.serial >= s) p.fadeRequested = true;
}

// The new particles begin in their fade, and only particles not yet fading splash, so splashes
// never cascade. p must not be an element of the list, since push_back may move its storage.
// startFade has to run on p first, because colourA is the splash's starting colour.
void ParticleEmitter::splash(const Particle& p, float s, bool vertical) {
    for (int i = 0; i < 3; ++i) {
        const float phi = float(nextParticleRandom()) / 32767.0f * kPi * 2;
        const float theta = float(nextParticleRandom()) / 32767.0f * kSplashCone;
        Particle q;
        q.fading = true;
        q.life = 1;
        q.position = p.position;
        q.origin = p.origin;
        q.colourA = q.colour = p.colourA;
        q.colourB = {};
        q.fadeRequested = p.fadeRequested;
        q.continuous = p.continuous;
        q.serial = serial++;
        q.velocity = {std::cos(phi) * std::sin(theta) * s, vertical ? std::cos(theta) * s : 0,
                      std::sin(phi) * std::sin(theta) * s};
        particles.push_back(q);
    }
}

// Returns false when the particle is to be removed. The position moves with the velocity from
// before this step's gravity, and the floor test then uses the new position.
bool ParticleEmitter::stepParticle(Particle& p, float dt) {
    const Vec3 old = p.position;
    p.life -= dt * (p.fading ? inverseFadeTime : inverseLifetime);
    p.position += p.velocity * dt;
    p.velocity.y -= (p.fading && type == kSpark ? 5.0f : 9.81f) * dt;

    float under = floor;
    if (floorCallback) under = floorCallback(p.origin, old, p.position, floor);
    const bool noFloor = under == -std::numeric_limits<float>::infinity() || mode == kNoCollision;

    if (noFloor) {
        if (p.life < 0) {
            if (p.fading) return false;
            startFade(p, p.colour);
        }
    } else if (p.fading) {
        if (p.life < 0) return false;
        if (mode == kElastic) {
            if (p.position.y <= under) {
                p.velocity.y = -p.velocity.y;
                p.position.y = under;
                p.velocity *= type == kSpark ? 0.2f : 0.5f;
            }
        } else if (type == kSpark) {
            if (p.position.y <= under) {
                p.position.y = under;
                p.velocity *= 0.8f;
            }
        } else if (p.position.y < under) {
            p.position.y = under;
            p.velocity = {};
        }
    } else if (p.position.y <= under) {
        p.position.y = under;
        if (mode == kElastic) {
            const float k = type == kSpark ? 0.2f : 0.5f;
            const float fallSpeed = p.velocity.y;
            p.velocity.y = -p.velocity.y;
            p.velocity *= k;
            startFade(p, p.colourB);
            splash(p, k * fallSpeed, true);
        } else if (type == kSpark) {
            // Squared speed, taken before the vertical part is cleared. A spark landing at speed 4
            // passes 0.1 x 16 = 1.6, of which at most half, sin(0.5235987), becomes sideways
            // speed.
            const float impact = dot(p.velocity, p.velocity);
            startFade(p, p.colourB);
            p.velocity.y = 0;
            splash(p, 0.1f * impact, false);
        } else {
            p.velocity = {};
            startFade(p, p.colourB);
        }
    } else if (p.life < 0) {
        return true; // flies on in its colour until it lands
    }
    // Life 0.25 mixes a quarter of colourA with three quarters of colourB. The branches above
    // return or restart life at 1 before a negative value can get here.
    p.colour = (p.colourA - p.colourB) * p.life + p.colourB;
    return true;
}

void ParticleEmitter::update(float dt) {
    // Survivors are packed to the front and splashes gather behind this mark, to be stepped from
    // the next update on. With 10 particles, 2 removed and one splash of 3, erasing entries 8 and
    // 9 leaves 11.
    const size_t existing = particles.size();
    size_t kept = 0;
    for (size_t i = 0; i < existing; ++i) {
        Particle p = particles[i]; // a splash may append to the list while it steps
        if (stepParticle(p, dt)) particles[kept++] = p;
    }
    particles.erase(particles.begin() + std::ptrdiff_t(kept), particles.begin() + std::ptrdiff_t(existing));

    if (!emitting) return;
    // The fraction is carried over: at rate 20 and steps of 0.03 s each adds 0.6, so the second
    // step reaches 1.2, spawns one particle and keeps 0.2.
    const float n = rate * dt;
    const float whole = std::floor(n);
    size_t target = particles.size() + size_t(std::max(whole, 0.0f));
    carry += n - whole;
    if (carry >= 1) {
        ++target;
        carry -= 1;
    }
    while (particles.size() < target && count() < kMaxParticles) spawn(true);
}

void ParticleEmitter::addQuad(const Vec3& c, uint32_t colour, const Vec3& right, const Vec3& up) {
    // Corners run top left, bottom left, bottom right, top right, the order quadIndices expects.
    // The texture's u runs down the quad and v across it.
    const Vec3 corners[4] = {(up - right) * size, (-up - right) * size, (right - up) * size, (right + up) * size};
    static constexpr float kU[4] = {0, 1, 1, 0};
    static constexpr float kV[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        DynamicVertex v;
        v.position = c + corners[i];
        v.colour = colour;
        v.u = kU[i];
        v.v = kV[i];
        vertices.push_back(v);
    }
}

void ParticleEmitter::draw(RenderWorld& world) {
    if (particles.empty()) return;
    const Mat4 r = relativeRotation(Mat4{}, world.camera.view);
    const Vec3 right{r[0], r[1], r[2]};
    const Vec3 up{r[4], r[5], r[6]};
    vertices.clear();
    for (const Particle& p : particles) {
        const uint32_t colour = packOpaque(p.colour);
        if (type == kSpark) {
            // The streak reaches back along the current velocity over less than 0.02 s: four quads
            // sit at 0, 0.005, 0.01 and 0.015 s behind the spark.
            const int n = streakQuads(length(p.velocity));
            for (int k = 0; k < n; ++k)
                addQuad(p.position - p.velocity * (float(k) * (0.02f / float(n))), colour, right, up);
        } else {
            addQuad(p.position, colour, right, up);
        }
    }
    if (type == kBlood) {
        for (const Particle& p : particles) {
            BloodParticle b;
            b.emitter = EmitterIdentity(this);
            b.serial = p.serial;
            b.position = p.position;
            b.velocity = p.velocity;
            b.floor = floor;
            b.resting = p.fading && p.velocity == Vec3{};
            b.fadeRequested = p.fadeRequested;
            b.continuous = p.continuous;
            world.bloodParticles.push_back(b);
        }
    }
    const ClassicMaterial& material = type == kSpark ? sparkMaterial : bloodMaterial;
    const int quads = int(vertices.size() / 4);
    // Splits the quads into meshes the shared index list can cover: 1000 quads become 800 and 200.
    // All vertices are in place by now, so the pointers stay valid through the loop.
    for (int first = 0; first < quads; first += kQuadsPerMesh) {
        const int n = std::min(kQuadsPerMesh, quads - first);
        addEffectMesh(world, material, vertices.data() + size_t(first) * 4, n * 4, quadIndices.data(), n * 6, Mat4{},
                      DrawPass::Effects, type == kSpark ? EffectKind::Sparks : EffectKind::Blood);
    }
}

} // namespace vorn::render
